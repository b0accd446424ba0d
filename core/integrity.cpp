// Key snapshots, positions and the pieces the integrity routines share.
#include "core/integrity.h"

#include <climits>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity_internal.h"
#include "core/warnings.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::core {

namespace integrity_detail {

// Stops at the first file that cannot be opened. The constructor still completes, so the
// destructor runs and closes those opened before it; callers must ask ok() before they go on.
ChildFiles::ChildFiles(const std::vector<const files::Declaration*>& files) {
  for (const files::Declaration* file : files) {
    if (FileOpenCounted(*file) != 0) {
      ok_ = false;  // the open has told the user
      return;
    }
    opened_.push_back(file);
  }
}

ChildFiles::~ChildFiles() {
  for (const files::Declaration* file : opened_) FileCloseCounted(*file);
}

bool BeginTransaction(const IntegrityFile& routine, const char* operation,
                      const std::vector<const files::Declaration*>& files) {
  // There is no limit on the tries: each waits up to kIntegrityTimeout, and only the user's answer
  // ends the loop without a transaction.
  for (;;) {
    files::Logout(kIntegrityTimeout, files);
    if (files::ErrorCode() == 0) return true;
    SaveFileError();
    if (ShowWarning(34, routine.name, operation) != runtime::button::Retry) return false;
  }
}

bool CommitTransaction(const IntegrityFile& routine, const char* operation) {
  files::Commit();
  if (files::ErrorCode() == 0) return true;
  SaveFileError();
  ShowWarning(102, routine.name, operation);
  return false;
}

// A field that is not found answers false, so the callers here treat it as a number.
bool IsTextField(const files::Declaration& file, const char* field) {
  files::FieldRef ref = files::FindField(file, field);
  return ref.valid() &&
         file.fields[static_cast<std::size_t>(ref.field)].type == files::FieldType::String;
}

Identifier ReadIdentifier(const files::Declaration& file, const char* field) {
  Identifier id;
  id.isText = IsTextField(file, field);
  if (id.isText) {
    // Trimmed so that a field of blanks becomes an empty text, which Blank() and
    // KeySnapshot::Taken() take as no identifier.
    id.text = std::string(text::TrimRight(files::GetString(file, field)));
  } else {
    id.number = files::GetInt(file, field);
  }
  return id;
}

void WriteIdentifier(const files::Declaration& file, const char* field, const Identifier& value) {
  // The field's own type decides, not value.isText. A default Identifier thus clears either kind:
  // it writes "" to a text field and 0 to a number.
  if (IsTextField(file, field)) {
    files::SetString(file, field, value.text);
  } else {
    files::SetInt(file, field, value.number);
  }
}

bool SameIdentifier(const Identifier& a, const Identifier& b) {
  // A number and a text never match, even when they would print alike.
  if (a.isText != b.isText) return false;
  return a.isText ? text::KeyEqual(a.text, b.text) : a.number == b.number;
}

// Reads no row; the caller goes on with Next and must check each row's reference. With parent 7
// and a numeric second component, the walk starts at (7, INT32_MIN): if no row refers to 7, the
// first one read may belong to 9, and only that check stops the walk.
void EnterChildKey(const Relation& relation, const Identifier& value) {
  const files::Declaration& child = *relation.child;
  files::Clear(child);
  WriteIdentifier(child, relation.reference, value);
  if (relation.secondComponent != nullptr) {
    // the walk starts at the parent's first row whatever its second value
    if (IsTextField(child, relation.secondComponent)) {
      files::SetString(child, relation.secondComponent, "");
    } else {
      // Starting at 0 would pass over rows whose second value is negative.
      files::SetInt(child, relation.secondComponent, INT32_MIN);
    }
  }
  files::SetFrom(child, relation.childKey);
}

}  // namespace integrity_detail

KeySnapshot TakeKeySnapshot(const IntegrityFile& file) {
  KeySnapshot snapshot;
  // The empty snapshot returned here is never Taken(), so it starts no cascade.
  if (!file.hasSnapshot || file.identifier == nullptr) return snapshot;
  const integrity_detail::Identifier id =
      integrity_detail::ReadIdentifier(*file.file, file.identifier);
  snapshot.file = file.file;
  snapshot.isText = id.isText;
  snapshot.number = id.number;
  snapshot.text = id.text;
  return snapshot;
}

namespace {
// An unknown name gives an empty snapshot instead of a failure.
KeySnapshot SnapshotOf(const char* name) {
  const IntegrityFile* file = FindIntegrityFile(name);
  return file != nullptr ? TakeKeySnapshot(*file) : KeySnapshot{};
}
}  // namespace

KeySnapshot KeySnapshot_Vend() { return SnapshotOf("Vend"); }
KeySnapshot KeySnapshot_USR_() { return SnapshotOf("USR_"); }
KeySnapshot KeySnapshot_Type() { return SnapshotOf("Type"); }
KeySnapshot KeySnapshot_Tree() { return SnapshotOf("Tree"); }
KeySnapshot KeySnapshot_TTYPES() { return SnapshotOf("TTYPES"); }
KeySnapshot KeySnapshot_SSoft() { return SnapshotOf("SSoft"); }
KeySnapshot KeySnapshot_Hard() { return SnapshotOf("Hard"); }

files::Position RecordPosition(const files::Declaration& file, const char* key) {
  // Without a key the position is that of the record itself, which suits a file that has no
  // primary key to name.
  return key != nullptr ? files::GetPosition(file, key) : files::GetPosition(file);
}

}  // namespace kest::core
