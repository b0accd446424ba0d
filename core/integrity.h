// Referential integrity of the data files.
//
// Records refer to one another by identifier (an item to its vendor, type
// and department, an installed-software row to its item, catalogue entry
// and person ...); the driver enforces none of it. A record that others
// refer to is deleted, or gets a new identifier, only through the routine
// of its file, which refuses, clears or cascades child by child as the
// relation table says, inside one transaction with a 5 second time-out:
//
//   IntegrityDelete_Vend ... (or IntegrityDelete("Vend") by the file's name)
//     delete the current record of the file; 0 done and committed, 1
//     nothing changed (a warning told the user why).
//   KeySnapshot_Vend ...
//     the identifier of the record in the buffer, taken when a form takes
//     the record for change; the edit keeps it and hands it to the update.
//   IntegrityUpdate_Vend ...
//     write the changed record back; when its identifier is no longer the
//     snapshot's, re-point every child. 0 written and committed, 1 nothing
//     changed (warning shown), 2 another station changed or deleted the
//     record since it was read: nothing written, warning shown, the buffer
//     holds the record as now stored and the snapshot follows it.
//
// The routines run on the caller's thread with its record buffers; the
// caller has the file open and the record read (for an update, with WATCH
// armed). They open the child files they need themselves and leave every
// use count as they found it. A form keeps its snapshot with its own state,
// for example:
//
//   KeySnapshot snapshot;
//   desc.snapshot = [&] { snapshot = KeySnapshot_Vend(); };
//   desc.update = [&](int fromForm) { return IntegrityUpdate_Vend(fromForm, snapshot); };
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/declaration.h"
#include "platform/files/files.h"

namespace kest::core {

// Transaction time-out of every integrity routine, in seconds.
inline constexpr double kIntegrityTimeout = 5;
// The conflict text of an update that was not called from a form.
inline constexpr const char* kChangedElsewhereText = "Запись изменена/удалена с другой станции";

// ---- The relation table ------------------------------------------------------

enum class DeleteRule {
  Restrict,  // the parent may not be deleted while a child refers to it
  Clear,     // the child's reference becomes 0 / blank
  Cascade,   // the child is deleted with the parent
};

// One reference of a child file to a parent. A parent's rows stand in the
// order in which its delete applies them and its update re-points them.
struct Relation {
  const char* parent;                // the parent's name in messages ("Vend")
  int number;                        // place among the parent's children, from 1
  const files::Declaration* child;   // the child's name in messages is its message_name
  const char* childKey;              // the key through which the referring rows are found
  const char* reference;             // the child's field holding the parent's identifier
  const char* secondComponent;       // nullptr, or the key's second field, entered lowest
  DeleteRule rule;
};
std::span<const Relation> Relations();

// A file with integrity routines, and what they work over.
struct IntegrityFile {
  const char* name;                 // name in messages: "Vend"
  const files::Declaration* file;
  const char* identifier;           // "VND:ID"; nullptr when the file has none (HWiz)
  const char* positionKey;          // primary key; nullptr: the record's identity (HWiz)
  bool hasDelete;
  bool hasUpdate;
  bool hasSnapshot;
  std::vector<const files::Declaration*> deleteOpens;        // child files, in order
  std::vector<const files::Declaration*> deleteTransaction;  // in order
  std::vector<const files::Declaration*> updateOpens;
  std::vector<const files::Declaration*> updateTransaction;
};
std::span<const IntegrityFile> IntegrityFiles();
// By name in messages ("Vend", "vend"); nullptr when the file has no routines.
const IntegrityFile* FindIntegrityFile(std::string_view name);

// ---- Key snapshots -----------------------------------------------------------

// A record's identifier as it was when the record was taken for change.
// It belongs to the edit that took it; an empty one (nothing taken, or a
// blank or 0 identifier) never starts a cascade.
struct KeySnapshot {
  const files::Declaration* file = nullptr;  // whose identifier; nullptr: none taken
  bool isText = false;
  std::int64_t number = 0;
  std::string text;  // without trailing blanks
  bool Taken() const { return file != nullptr && (isText ? !text.empty() : number != 0); }
};

// The identifier of the record in file's buffer on the calling thread.
KeySnapshot TakeKeySnapshot(const IntegrityFile& file);

KeySnapshot KeySnapshot_Vend();
KeySnapshot KeySnapshot_USR_();
KeySnapshot KeySnapshot_Type();
KeySnapshot KeySnapshot_Tree();
KeySnapshot KeySnapshot_TTYPES();
KeySnapshot KeySnapshot_SSoft();
KeySnapshot KeySnapshot_Hard();

// ---- Positions -----------------------------------------------------------------

// The place of the current record of file's buffer: in key, or by the
// record's identity when key is nullptr. Each routine keeps its own for
// the length of one call.
files::Position RecordPosition(const files::Declaration& file, const char* key);

// ---- Deletes ---------------------------------------------------------------------

// The delete routine of the file named (name in messages); 1 with nothing
// done for a file without one.
long IntegrityDelete(std::string_view name);

long IntegrityDelete_Vend();
long IntegrityDelete_USR_();
long IntegrityDelete_Type();
long IntegrityDelete_Tree();
long IntegrityDelete_TTYPES();
long IntegrityDelete_Soft();
long IntegrityDelete_SSoft();
long IntegrityDelete_Hard();
long IntegrityDelete_HWiz();

// ---- Updates ---------------------------------------------------------------------

// fromForm: 1 from a form (a conflict shows warning 38), 0 otherwise
// (warning 15 with kChangedElsewhereText). snapshot: the edit's snapshot
// of the record's identifier, nullptr for a file without one; after a
// result 0 it holds the identifier written, after a result 2 the stored
// one.
long IntegrityUpdate(std::string_view name, long fromForm, KeySnapshot* snapshot);

long IntegrityUpdate_Vend(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_USR_(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_Type(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_Tree(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_TTYPES(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_SSoft(long fromForm, KeySnapshot& snapshot);
long IntegrityUpdate_Hard(long fromForm, KeySnapshot& snapshot);
// The same with more writes in its transaction (an item's asset record):
// also runs after the item and its cascades are written, before the
// commit; a result other than 0 has rolled back and told (SaveFileError),
// and is the result.
long IntegrityUpdate_Hard(long fromForm, KeySnapshot& snapshot, const std::function<long()>& also);
long IntegrityUpdate_Soft(long fromForm);
long IntegrityUpdate_STP(long fromForm);
long IntegrityUpdate_HWiz(long fromForm);

}  // namespace kest::core
