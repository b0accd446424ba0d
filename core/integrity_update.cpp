// The update routines: IntegrityUpdate_Vend and its siblings.
#include <functional>
#include <optional>

#include "core/data_dictionary.h"
#include "core/integrity.h"
#include "core/integrity_internal.h"
#include "core/journals.h"
#include "core/warnings.h"
#include "platform/files/files.h"

namespace kest::core {

namespace {

using integrity_detail::Identifier;

Identifier FromSnapshot(const KeySnapshot& snapshot) {
  Identifier id;
  id.isText = snapshot.isText;
  id.number = snapshot.number;
  id.text = snapshot.text;
  return id;
}

// Re-points every child row of the old identifier to the new one. Each row
// is written once: a rewritten row leaves the part of the key the walk
// follows, and the walk does not meet it again.
bool Cascade(const Relation& r, const Identifier& from, const Identifier& to) {
  const files::Declaration& child = *r.child;
  integrity_detail::EnterChildKey(r, from);
  for (;;) {
    files::Next(child);
    if (files::ErrorCode() == files::kNoRecord) return true;
    if (files::ErrorCode() != 0) {
      SaveFileError();
      ShowWarning(35, r.child->message_name);
      return false;
    }
    if (!integrity_detail::SameIdentifier(integrity_detail::ReadIdentifier(child, r.reference),
                                          from)) {
      return true;
    }
    integrity_detail::WriteIdentifier(child, r.reference, to);
    files::Put(child);
    if (files::ErrorCode() != 0) {
      SaveFileError();
      ShowWarning(15, r.child->message_name);
      return false;
    }
  }
}

long RunUpdate(const IntegrityFile& routine, long fromForm, KeySnapshot* snapshot,
               const std::function<long()>* also = nullptr) {
  const files::Declaration& file = *routine.file;
  const std::vector<const files::Declaration*> journals = JournalFilesFor(routine, false);
  integrity_detail::ChildFiles children(integrity_detail::Joined(routine.updateOpens, journals));
  if (!children.ok()) return 1;
  if (!integrity_detail::BeginTransaction(routine, "Update", integrity_detail::Joined(routine.updateTransaction, journals)))
    return 1;

  // Kept for this call only: where to read the record again after a
  // refused write.
  const files::Position position = RecordPosition(file, routine.positionKey);
  const JournalStored stored = JournalBeforeUpdate(routine, position);
  // A write rolled back later leaves the record watched as it was read, so
  // that a second try is not refused as a change made elsewhere.
  std::optional<files::KeepRecord> read(std::in_place, file);
  files::Put(file);
  if (files::ErrorCode() != 0) {
    const int code = files::ErrorCode();
    read.reset();
    SaveFileError();
    if (code != files::kChanged) {
      ShowWarning(15, routine.name);
      return 1;
    }
    if (fromForm == 1) {
      ShowWarning(38);
    } else {
      ShowWarning(15, kChangedElsewhereText);
    }
    // The caller shows the record as stored now, and a further save
    // detects any newer change.
    files::Watch(file);
    files::Reget(file, position);
    if (files::ErrorCode() == 0 && snapshot != nullptr) *snapshot = TakeKeySnapshot(routine);
    return 2;
  }

  if (routine.identifier != nullptr && snapshot != nullptr && snapshot->Taken() &&
      snapshot->file == &file) {
    const Identifier from = FromSnapshot(*snapshot);
    const Identifier to = integrity_detail::ReadIdentifier(file, routine.identifier);
    if (!integrity_detail::SameIdentifier(from, to)) {
      for (const Relation& r : Relations()) {
        if (std::string_view(r.parent) != routine.name) continue;
        if (!Cascade(r, from, to)) return 1;
      }
    }
  }
  if (also != nullptr && *also) {
    if (const long r = (*also)(); r != 0) return r;
  }
  if (!JournalAfterUpdate(routine, stored)) return 1;
  if (!integrity_detail::CommitTransaction(routine, "Update")) return 1;
  read->Release();
  if (snapshot != nullptr && routine.hasSnapshot) *snapshot = TakeKeySnapshot(routine);
  return 0;
}

}  // namespace

long IntegrityUpdate(std::string_view name, long fromForm, KeySnapshot* snapshot) {
  const IntegrityFile* routine = FindIntegrityFile(name);
  if (routine == nullptr || !routine->hasUpdate) return 1;
  return RunUpdate(*routine, fromForm, snapshot);
}

long IntegrityUpdate_Vend(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("Vend", fromForm, &snapshot);
}
long IntegrityUpdate_USR_(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("USR_", fromForm, &snapshot);
}
long IntegrityUpdate_Type(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("Type", fromForm, &snapshot);
}
long IntegrityUpdate_Tree(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("Tree", fromForm, &snapshot);
}
long IntegrityUpdate_TTYPES(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("TTYPES", fromForm, &snapshot);
}
long IntegrityUpdate_SSoft(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("SSoft", fromForm, &snapshot);
}
long IntegrityUpdate_Hard(long fromForm, KeySnapshot& snapshot) {
  return IntegrityUpdate("Hard", fromForm, &snapshot);
}
long IntegrityUpdate_Hard(long fromForm, KeySnapshot& snapshot, const std::function<long()>& also) {
  const IntegrityFile* routine = FindIntegrityFile("Hard");
  return routine == nullptr ? 1 : RunUpdate(*routine, fromForm, &snapshot, &also);
}
long IntegrityUpdate_Soft(long fromForm) { return IntegrityUpdate("Soft", fromForm, nullptr); }
long IntegrityUpdate_STP(long fromForm) { return IntegrityUpdate("STP", fromForm, nullptr); }
long IntegrityUpdate_HWiz(long fromForm) { return IntegrityUpdate("HWiz", fromForm, nullptr); }

}  // namespace kest::core
