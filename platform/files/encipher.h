// Bringing the files declared ENCRYPT under their owner password: a plain
// file (made before the driver enciphered) is enciphered, and pages still
// under a previous password are written again under the current one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::files {

struct EncipherResult {
  int code = 0;         // 0 every file done; 5 a file open elsewhere or busy; 47 damaged; 90 SQLite
  std::string detail;   // what stopped it, for the message
  std::string file;     // the file concerned
  // What stopped it, for a message that says it: the file open or busy
  // elsewhere (then whether it was still plain), under a password none of
  // the given ones is, damaged, or another failure.
  enum class Refusal { kNone, kInUse, kWrongPassword, kDamaged, kFailed } refusal = Refusal::kNone;
  bool plain = false;
  int enciphered = 0;   // plain files enciphered
  int pages = 0;        // pages written again under the current password
};

// The physical files of the ENCRYPT owner declarations among files that
// are still plain.
std::vector<std::string> PlainFiles(const std::vector<const Declaration*>& files);

// Enciphers each plain one and catches up the others. A plain file is
// copied enciphered beside itself and the copy takes its place in one
// rename: at every moment the file is either the whole plain one or the
// whole enciphered one. It needs the file to itself: another station with
// it open, or an open of this process, refuses it (5) and it stays plain
// until the next call. progress(done, total, file) is called before each
// file; the call goes on past a refused file and reports the first one.
// Which of passwords the file of d is under, read from its first page
// alone (no SQLite connection, no lock): what a program tells before it
// opens a file it may hold no key of.
struct FileKey {
  enum Kind { kMissing, kPlain, kUnder, kUnderNone, kDamaged, kNotCiphered } kind = kMissing;
  int index = -1;  // kUnder: which of passwords
  std::string file;
};
FileKey FirstPageKey(const Declaration& d, const std::vector<std::string>& passwords);

EncipherResult EncipherOwnerFiles(const std::vector<const Declaration*>& files,
                                  const std::function<void(int, int, const std::string&)>& progress = {});

}  // namespace kest::files
