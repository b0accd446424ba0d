// The delete routines: IntegrityDelete_Vend and its siblings.
#include "core/data_dictionary.h"
#include "core/integrity.h"
#include "core/integrity_internal.h"
#include "core/journals.h"
#include "core/warnings.h"
#include "platform/files/files.h"

namespace kest::core {

namespace {

using integrity_detail::Identifier;

const char* ChildName(const Relation& r) { return r.child->message_name; }

// A child file that cannot be read: anything but the end of the walk.
bool ReadFailed(const Relation& r) {
  if (files::ErrorCode() == files::kNoRecord) return false;
  SaveFileError();
  ShowWarning(35, ChildName(r));
  return true;
}

// Each rule answers true when the delete may go on; a rule that refuses
// has rolled the transaction back (SaveFileError) and shown its warning.
bool ApplyRule(const Relation& r, const Identifier& parent) {
  const files::Declaration& child = *r.child;
  integrity_detail::EnterChildKey(r, parent);
  for (;;) {
    files::Next(child);
    if (files::ErrorCode() != 0) return !ReadFailed(r);
    if (!integrity_detail::SameIdentifier(integrity_detail::ReadIdentifier(child, r.reference),
                                          parent)) {
      return true;  // the first row at or after the parent belongs to another one
    }
    switch (r.rule) {
      case DeleteRule::Restrict:
        // Nothing failed: the roll-back leaves no error behind for the
        // warning or the caller.
        SaveFileError();
        ShowWarning(13, ChildName(r));
        return false;
      case DeleteRule::Clear: {
        Identifier empty;
        empty.isText = parent.isText;
        integrity_detail::WriteIdentifier(child, r.reference, empty);
        files::Put(child);
        if (files::ErrorCode() != 0) {
          SaveFileError();
          ShowWarning(15, ChildName(r));
          return false;
        }
        break;  // the walk goes on from where the row was
      }
      case DeleteRule::Cascade:
        files::Delete(child);
        if (files::ErrorCode() != 0) {
          SaveFileError();
          ShowWarning(17, ChildName(r));
          return false;
        }
        break;
    }
  }
}

long RunDelete(const IntegrityFile& routine) {
  const files::Declaration& file = *routine.file;
  // Kept for this call only.
  const files::Position position = RecordPosition(file, routine.positionKey);

  const std::vector<const files::Declaration*> journals = JournalFilesFor(routine, true);
  integrity_detail::ChildFiles children(integrity_detail::Joined(routine.deleteOpens, journals));
  if (!children.ok()) return 1;
  if (!integrity_detail::BeginTransaction(routine, "Delete", integrity_detail::Joined(routine.deleteTransaction, journals)))
    return 1;

  // The rules and the delete work on the record as stored now; when another
  // station has deleted it meanwhile there is nothing to delete.
  files::Reget(file, position);
  if (files::ErrorCode() != 0) {
    SaveFileError();
    ShowWarning(17, routine.name);
    return 1;
  }
  if (!JournalBeforeDelete(routine)) return 1;
  if (routine.identifier != nullptr) {
    const Identifier parent = integrity_detail::ReadIdentifier(file, routine.identifier);
    for (const Relation& r : Relations()) {
      if (std::string_view(r.parent) != routine.name) continue;
      if (!ApplyRule(r, parent)) return 1;
    }
  }
  files::Delete(file);
  if (files::ErrorCode() != 0) {
    SaveFileError();
    ShowWarning(17, routine.name);
    return 1;
  }
  return integrity_detail::CommitTransaction(routine, "Delete") ? 0 : 1;
}

}  // namespace

long IntegrityDelete(std::string_view name) {
  const IntegrityFile* routine = FindIntegrityFile(name);
  if (routine == nullptr || !routine->hasDelete) return 1;
  return RunDelete(*routine);
}

long IntegrityDelete_Vend() { return IntegrityDelete("Vend"); }
long IntegrityDelete_USR_() { return IntegrityDelete("USR_"); }
long IntegrityDelete_Type() { return IntegrityDelete("Type"); }
long IntegrityDelete_Tree() { return IntegrityDelete("Tree"); }
long IntegrityDelete_TTYPES() { return IntegrityDelete("TTYPES"); }
long IntegrityDelete_Soft() { return IntegrityDelete("Soft"); }
long IntegrityDelete_SSoft() { return IntegrityDelete("SSoft"); }
long IntegrityDelete_Hard() { return IntegrityDelete("Hard"); }
long IntegrityDelete_HWiz() { return IntegrityDelete("HWiz"); }

}  // namespace kest::core
