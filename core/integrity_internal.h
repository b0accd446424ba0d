// Pieces shared by the delete and update routines of the integrity files.
// Not for use outside them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/integrity.h"
#include "platform/files/declaration.h"

namespace kest::core::integrity_detail {

// The child files of one call: opened through their counted open routines
// in order, closed again in the same order when the call ends, so every
// use count is left as it was. Only the opens that succeeded are closed.
class ChildFiles {
 public:
  explicit ChildFiles(const std::vector<const files::Declaration*>& files);
  ~ChildFiles();
  ChildFiles(const ChildFiles&) = delete;
  ChildFiles& operator=(const ChildFiles&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<const files::Declaration*> opened_;
  bool ok_ = true;
};

// Begins the transaction over files. When it cannot begin in time the
// error is saved and warning 34 is shown with the routine's name and the
// operation; Retry tries again, any other answer gives up (false).
// The files of a routine followed by the journal files its writes add to.
inline std::vector<const files::Declaration*> Joined(const std::vector<const files::Declaration*>& files,
                                                     const std::vector<const files::Declaration*>& more) {
  std::vector<const files::Declaration*> all = files;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

bool BeginTransaction(const IntegrityFile& routine, const char* operation,
                      const std::vector<const files::Declaration*>& files);

// Commits. A commit that fails is rolled back and reported (warning 102);
// false then.
bool CommitTransaction(const IntegrityFile& routine, const char* operation);

// An identifier value: a LONG or a STRING(40).
struct Identifier {
  bool isText = false;
  std::int64_t number = 0;
  std::string text;  // without trailing blanks
  bool Blank() const { return isText ? text.empty() : number == 0; }
};

bool IsTextField(const files::Declaration& file, const char* field);
Identifier ReadIdentifier(const files::Declaration& file, const char* field);
void WriteIdentifier(const files::Declaration& file, const char* field, const Identifier& value);
// LONGs as numbers; strings without regard to letter case and trailing
// blanks, as the keys compare them.
bool SameIdentifier(const Identifier& a, const Identifier& b);

// Clears the child's buffer, sets its reference to value (and a second key
// component to its lowest value) and positions the child's walk there.
void EnterChildKey(const Relation& relation, const Identifier& value);

}  // namespace kest::core::integrity_detail
