// The two journals: the equipment movement journal BHR (bhard.tps), one
// row for every change of an item's department or parent item, and the
// software operations journal BSF (bsoft.tps), one row for every install,
// removal, change or deletion of an installed program.
//
// A journal row is written in the same transaction as the change it
// records, so it stands exactly when the change does. The caller puts the
// journal files into its transaction (JournalFilesFor) and calls the write
// routine after each change, with the changed record in the buffer.
//
// Rows are never changed or deleted by the program. They carry their own
// copies of what they name (the item's number, identifier and name, the
// departments' identifiers and names, the account's name): a row that names
// a deleted item, department or account still reads whole. No relation
// of the integrity routines points at them, so they restrict no delete and
// are never cascaded.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files/files.h"
#include <string_view>
#include <vector>

#include "platform/files/declaration.h"
#include "platform/files/files.h"

namespace kest::core {

struct IntegrityFile;

extern const files::Declaration BHR;  // equipment movement journal
extern const files::Declaration BSF;  // software operations journal

// BHR
inline constexpr char BHR_ID[] = "BHR:ID";
inline constexpr char BHR_DATE[] = "BHR:DATE";
inline constexpr char BHR_TIME[] = "BHR:TIME";
inline constexpr char BHR_OPERATION[] = "BHR:OPERATION";
inline constexpr char BHR_USR_ID[] = "BHR:USR:ID";
inline constexpr char BHR_USER[] = "BHR:USER";
inline constexpr char BHR_STATION[] = "BHR:STATION";
inline constexpr char BHR_HARD_ID[] = "BHR:HARD:ID";      // HRD:HID
inline constexpr char BHR_HARD_CODE[] = "BHR:HARD:CODE";  // HRD:ID after the change (before a deletion)
inline constexpr char BHR_HARD_NAME[] = "BHR:HARD:NAME";
inline constexpr char BHR_OLD_TREE_ID[] = "BHR:OLD:TREE:ID";
inline constexpr char BHR_OLD_TREE_NAME[] = "BHR:OLD:TREE:NAME";
inline constexpr char BHR_NEW_TREE_ID[] = "BHR:NEW:TREE:ID";
inline constexpr char BHR_NEW_TREE_NAME[] = "BHR:NEW:TREE:NAME";
inline constexpr char BHR_OLD_PARENT[] = "BHR:OLD:PARENT";       // the parent item's HRD:ID
inline constexpr char BHR_OLD_PARENT_NAME[] = "BHR:OLD:PARENT:NAME";
inline constexpr char BHR_NEW_PARENT[] = "BHR:NEW:PARENT";
inline constexpr char BHR_NEW_PARENT_NAME[] = "BHR:NEW:PARENT:NAME";
inline constexpr char BHR_BY_ID[] = "BHR:BY_ID";
inline constexpr char BHR_BY_DATE[] = "BHR:BY_DATE";
inline constexpr char BHR_BY_HARD[] = "BHR:BY_HARD";
inline constexpr char BHR_BY_USR[] = "BHR:BY_USR";
// BSF
inline constexpr char BSF_ID[] = "BSF:ID";
inline constexpr char BSF_DATE[] = "BSF:DATE";
inline constexpr char BSF_TIME[] = "BSF:TIME";
inline constexpr char BSF_OPERATION[] = "BSF:OPERATION";
inline constexpr char BSF_SOURCE[] = "BSF:SOURCE";
inline constexpr char BSF_USR_ID[] = "BSF:USR:ID";
inline constexpr char BSF_USER[] = "BSF:USER";
inline constexpr char BSF_STATION[] = "BSF:STATION";
inline constexpr char BSF_HARD_ID[] = "BSF:HARD:ID";
inline constexpr char BSF_HARD_CODE[] = "BSF:HARD:CODE";
inline constexpr char BSF_HARD_NAME[] = "BSF:HARD:NAME";
inline constexpr char BSF_TREE_ID[] = "BSF:TREE:ID";
inline constexpr char BSF_TREE_NAME[] = "BSF:TREE:NAME";
inline constexpr char BSF_SFT_ID[] = "BSF:SFT:ID";
inline constexpr char BSF_SSOFT_ID[] = "BSF:SSOFT:ID";
inline constexpr char BSF_SSOFT_NAME[] = "BSF:SSOFT:NAME";
inline constexpr char BSF_DATE_IN[] = "BSF:DATE_IN";
inline constexpr char BSF_DATE_OUT[] = "BSF:DATE_OUT";
inline constexpr char BSF_BY_ID[] = "BSF:BY_ID";
inline constexpr char BSF_BY_DATE[] = "BSF:BY_DATE";
inline constexpr char BSF_BY_HARD[] = "BSF:BY_HARD";
inline constexpr char BSF_BY_USR[] = "BSF:BY_USR";

// BHR:OPERATION
namespace hard_operation {
inline constexpr int Paste = 1;   // cut and paste in the structure window
inline constexpr int Form = 2;    // a new department or parent given in the item's form
inline constexpr int Import = 3;  // a computer import or re-import
inline constexpr int Delete = 4;  // the item was deleted
}  // namespace hard_operation

// BSF:OPERATION
namespace soft_operation {
inline constexpr int Install = 1;
inline constexpr int Remove = 2;   // SFT:DATE_OUT given
inline constexpr int Change = 3;
inline constexpr int Delete = 4;   // the row deleted (by hand, or with its item)
}  // namespace soft_operation

// BSF:SOURCE
inline constexpr int kByHand = 0;
inline constexpr int kByImport = 1;

// The counters of the journals' row numbers.
inline constexpr char kHardJournalCounter[] = "BHR:ID";
inline constexpr char kSoftJournalCounter[] = "BSF:ID";

// Numbers for the journal rows a long write (a computer's import) is about
// to add, drawn in one committed block per journal instead of one draw per
// row. While one lives on this thread, the rows of that journal take their
// numbers from it, the block drawn at the first of them; once a block is
// spent the rows draw one by one again. Numbers left unused when it ends
// are a gap, as a roll-back leaves. Reservations nest: the inner one
// stands while it lives. Its rows read the program names they copy from
// the catalogue together (files::ReadTogether), and take the station's
// name once.
class JournalNumbers {
 public:
  JournalNumbers(long itemRows, long softwareRows);
  ~JournalNumbers();
  JournalNumbers(const JournalNumbers&) = delete;
  JournalNumbers& operator=(const JournalNumbers&) = delete;

  // The next number of the item journal (true) or the software journal.
  long take(bool items);
  const std::string& station() const { return station_; }

  struct Block {
    const char* counter;
    long wanted;
    long next = 0;
    long left = 0;
  };

 private:
  Block items_, software_;
  JournalNumbers* outer_;
  std::string station_;
  files::ReadTogether names_;
};

// The station's name as the journals record it (the host name).
std::string StationName();

// Opens and closes both journals with the counted routines (each is made
// when missing). 0 when both are open.
int OpenJournals();
void CloseJournals();

// ---- Equipment ---------------------------------------------------------------

// Where an item stood: its identifier and department, and the names that
// go with them, read from the record in AHRD's or HRD's buffer.
struct ItemPlace {
  std::int64_t hid = 0;
  std::string code;        // HRD:ID
  std::string name;        // HRD:NAME, else HRD:COMPUTERNAME, else HRD:REM
  std::string department;  // HRD:TREE:ID
};
// The place of the item in HRD's buffer.
ItemPlace PlaceOfItem();
// The parent item's identifier of an item identifier (its last four
// characters off; blank for a top item).
std::string ParentCode(std::string_view code);

// Writes one row of BHR in the calling thread's transaction: the item in
// HRD's buffer now stands where it does, and stood at before (a blank
// before: it arrived, a blank after: it was deleted). Nothing is written
// when neither the department nor the parent changed. False after a write
// error (the caller rolls back).
bool JournalItemMove(int operation, const ItemPlace& before, const ItemPlace& after);

// The item just added to HRD by a computer import arrived where it stands
// (the import's transaction must hold BHR). False after a write error,
// shown and rolled back.
bool JournalImportedItem();

// Why the calling thread's last journal row could not be written: the
// driver's text with its detail and the journal's file (the warning a
// failed row shows names only the journal).
std::string JournalFailure();

// ---- Software ------------------------------------------------------------------

// The installed-software row in SFT's buffer was installed, removed,
// changed or deleted; source kByHand or kByImport. Reads the item, its
// department and the catalogue entry for their names. False after a write
// error.
bool JournalSoftware(int operation, int source);
// The row just added to SFT by a computer import was installed (the
// import's transaction must hold BSF).
bool JournalImportedSoftware();
// Adds the installed-software row in SFT's buffer with its install row, in
// one transaction of their own. 0, or the error code of the failed step
// (SFT's add first: 40 for a duplicate).
int AddSoftwareJournaled(int source);
// The operation a change of an installed-software row is: Remove when its
// removal date was given now, else Change.
int SoftwareChangeOperation(std::int64_t dateOutBefore, std::int64_t dateOutAfter);

// ---- The integrity routines' hooks --------------------------------------------

// The journal files a routine's transaction holds besides its own, for the
// files that have journals ("Hard", "Soft"); empty for the others.
std::vector<const files::Declaration*> JournalFilesFor(const IntegrityFile& routine, bool forDelete);
// Before the update's write: the record as stored now (read again at
// position without disturbing the buffer). After it: the rows the change
// makes. False after a write error; the routine then rolls back.
struct JournalStored {
  bool taken = false;
  ItemPlace place;
  std::int64_t dateOut = 0;
};
JournalStored JournalBeforeUpdate(const IntegrityFile& routine, const files::Position& position);
bool JournalAfterUpdate(const IntegrityFile& routine, const JournalStored& stored);
// Before a delete, with the record as stored in the buffer: the deletion's
// rows (an item's with every program installed on it).
bool JournalBeforeDelete(const IntegrityFile& routine);

}  // namespace kest::core
