// Open modes on Windows (share_lock.h), with LockFileEx byte-range locks.
// A lock of Windows belongs to the handle that took it, and another handle
// of the same process meets it as another process would: each open has a
// handle of its own, as each has an open file description on Linux.
// Presence is one handle per database and process; since Windows has no
// lock that only other processes meet, this process steps off its own byte
// while it asks whether anyone else is present, under a second byte that
// every asker and every leaver takes first.
//
// A lock or presence file is removed by its last user as on Linux: it is
// marked for deletion through the last handle, and a process that had
// opened it just before then finds it so marked under the guard and opens
// the file again (a new one once the old name is gone).
#include <windows.h>

#include <map>
#include <mutex>

#include "platform/files/faults.h"
#include "platform/files/share_lock.h"
#include "platform/text/wide.h"

namespace kest::files::detail {
namespace {

constexpr DWORD kPresenceByte = 0;  // shared by every process present
constexpr DWORD kAskerByte = 1;     // taken by whoever asks or leaves

HANDLE H(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool Lock(HANDLE h, std::int64_t byte, DWORD length, bool exclusive, bool wait) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(byte >> 32);
  DWORD flags = exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  return ::LockFileEx(h, flags, 0, length, 0, &at) != 0;
}

void Unlock(HANDLE h, std::int64_t byte, DWORD length) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(byte & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(byte >> 32);
  ::UnlockFileEx(h, 0, length, 0, &at);
}

// Whether an open other than this handle holds a lock on the bytes: an
// exclusive lock is had only where nobody else holds one.
bool HeldByOthers(HANDLE h, std::int64_t byte, DWORD length = 1) {
  if (!Lock(h, byte, length, true, false)) return true;
  Unlock(h, byte, length);
  return false;
}

// Whether the file of the handle was marked for deletion by its last user
// (its name goes once every handle on it is closed).
bool Doomed(HANDLE h) {
  FILE_STANDARD_INFO info{};
  return ::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

void MarkForDeletion(HANDLE h) {
  FILE_DISPOSITION_INFO d{};
  d.DeleteFile = TRUE;
  ::SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d);
}

// Opens (makes) a lock or presence file itself, never a link in its
// place; with the right to delete it where the folder gives that.
HANDLE OpenLockFile(const std::string& name, bool create) {
  const std::wstring wide = text::Wide(name);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD how = create ? OPEN_ALWAYS : OPEN_EXISTING;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  // A name marked for deletion refuses opens until its last handle goes: a moment.
  for (int attempt = 0;; ++attempt) {
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr, how, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
      h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, how, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED || attempt >= 200) return h;
    // Refused, and not there at all: a folder we may not make files in.
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetLastError() != ERROR_ACCESS_DENIED) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return h;
    }
    ::Sleep(1);
  }
}

// What is there under the name: a plain file, a link, a folder.
enum class Kind { kFile, kLink, kFolder };
Kind KindOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return Kind::kFile;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Kind::kLink;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::kFolder;
  return Kind::kFile;
}

struct Presence {
  HANDLE h = INVALID_HANDLE_VALUE;
  int count = 0;
};
std::mutex g_presence_mutex;
std::map<std::string, Presence>& PresenceMap() {
  static std::map<std::string, Presence> map;
  return map;
}

void EnterPresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  Presence& p = PresenceMap()[database];
  if (p.count++ > 0) return;
  const std::string name = PresenceFileName(database);
  for (int attempt = 0; attempt < 100; ++attempt) {
    p.h = OpenLockFile(name, true);
    if (p.h == INVALID_HANDLE_VALUE) return;
    // waits out a leaver that is looking whether it is the last (a moment)
    if (Lock(p.h, kPresenceByte, 1, false, true) && !Doomed(p.h)) return;
    ::CloseHandle(p.h);
    p.h = INVALID_HANDLE_VALUE;
  }
}

void LeavePresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  auto it = PresenceMap().find(database);
  if (it == PresenceMap().end()) return;
  if (--it->second.count > 0) return;
  if (HANDLE h = it->second.h; h != INVALID_HANDLE_VALUE) {
    // the last process present removes the file
    if (Lock(h, kAskerByte, 1, true, true)) {
      Unlock(h, kPresenceByte, 1);
      if (!HeldByOthers(h, kPresenceByte)) MarkForDeletion(h);
    }
    ::CloseHandle(h);
  }
  PresenceMap().erase(it);
}

}  // namespace

bool OtherProcessPresent(const std::string& database) {
  if (AskShareLockFault(database) != 0) return true;
  std::lock_guard lock(g_presence_mutex);
  auto it = PresenceMap().find(database);
  if (it != PresenceMap().end() && it->second.h != INVALID_HANDLE_VALUE) {
    HANDLE h = it->second.h;
    if (!Lock(h, kAskerByte, 1, true, true)) return true;
    Unlock(h, kPresenceByte, 1);
    const bool other = HeldByOthers(h, kPresenceByte);
    Lock(h, kPresenceByte, 1, false, true);
    Unlock(h, kAskerByte, 1);
    return other;
  }
  HANDLE h = OpenLockFile(PresenceFileName(database), false);
  if (h == INVALID_HANDLE_VALUE) return false;  // no presence file: nobody has opened it since it was made
  const bool other = HeldByOthers(h, kPresenceByte);
  ::CloseHandle(h);
  return other;
}

bool OwnPresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  return PresenceMap().count(database) != 0;
}

int ShareLock::Take(const std::string& database, const std::string& table, int mode, std::string* why) {
  if (AskShareLockFault(database) != 0) return 5;
  const std::string name = LockFileName(database);
  HANDLE h = OpenLockFile(name, true);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // One that is there and cannot be used would leave the open modes
    // unenforced without a word: refused.
    if (::GetFileAttributesW(text::Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES) {
      *why = name + ": файл блокировки недоступен: " + text::SystemErrorText(error);
      // held open elsewhere for a moment is no lasting refusal
      unusable_ = error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION;
      return 5;
    }
    // A folder we may not write to: without a lock file the open modes
    // cannot be enforced, but the data itself stays guarded by SQLite.
    return 0;
  }
  if (const Kind kind = KindOf(h); kind != Kind::kFile) {
    ::CloseHandle(h);
    *why = name + (kind == Kind::kLink ? ": ссылка вместо файла блокировки" : ": не файл блокировки");
    unusable_ = true;
    return 5;
  }
  const ShareWants w = WantsOf(mode);
  const std::int64_t base = ShareTableBase(table);

  // The guard makes check-and-take one step against other opens.
  bool guarded = false;
  for (int i = 0; i < 200 && !guarded; ++i) {
    guarded = Lock(h, kShareGuardByte, 1, true, false);
    if (!guarded) ::Sleep(1);
  }
  if (!guarded) {
    *why = name + " занят другим открытием";
    ::CloseHandle(h);
    return 5;
  }
  if (Doomed(h)) {
    // its last user removed it meanwhile: the next one made is the one
    ::CloseHandle(h);
    if (++renamed_ > 100) {
      *why = name + ": файл блокировки меняется";
      return 5;
    }
    return Take(database, table, mode, why);
  }
  bool ok = !(w.reads && HeldByOthers(h, base + kShareDeniesRead)) &&
            !(w.writes && HeldByOthers(h, base + kShareDeniesWrite)) &&
            !(w.deny_read && HeldByOthers(h, base + kShareReads)) &&
            !(w.deny_write && HeldByOthers(h, base + kShareWrites));
  if (ok && w.reads) ok = Lock(h, base + kShareReads, 1, false, false);
  if (ok && w.writes) ok = Lock(h, base + kShareWrites, 1, false, false);
  if (ok && w.deny_read) ok = Lock(h, base + kShareDeniesRead, 1, false, false);
  if (ok && w.deny_write) ok = Lock(h, base + kShareDeniesWrite, 1, false, false);
  if (!ok) *why = name + " занят другим открытием";
  Unlock(h, kShareGuardByte, 1);
  if (!ok) {
    ::CloseHandle(h);  // drops whatever was taken
    return 5;
  }
  fd_ = reinterpret_cast<std::intptr_t>(h);
  database_ = database;
  EnterPresence(database_);
  return 0;
}

void ShareLock::Release() {
  if (fd_ < 0) return;
  // The last open removes the lock file, so none stays beside a closed
  // database: under the guard, when no other open holds a byte of it.
  // This open's own locks go first (with its handle), so that only
  // others' are met; a second handle, open before, keeps the file.
  const std::string name = LockFileName(database_);
  HANDLE other = OpenLockFile(name, false);
  ::CloseHandle(H(fd_));
  fd_ = -1;
  if (other != INVALID_HANDLE_VALUE) {
    if (Lock(other, kShareGuardByte, 1, true, false) && !HeldByOthers(other, kShareGuardByte + 1, 0xFFFFFFFF))
      MarkForDeletion(other);
    ::CloseHandle(other);
  }
  LeavePresence(database_);
  database_.clear();
}

}  // namespace kest::files::detail
