// Open modes between processes and threads: each open of a table takes
// shared byte-range locks on a lock file beside the database, one byte for
// each of "reads", "writes", "denies reading", "denies writing". An open
// fails when it wants what another open denies, or denies what another
// holds. Open-file-description locks are used, so two opens in one process
// (two threads, or a second declaration) see each other like two processes.
// The last open of a database removes its lock and presence files, so they
// do not pile up beside closed databases; a lock of a process that died is
// gone with it, and its file is removed by the next last open.
// Each system has its own file of the locks (share_lock_posix.cpp with the
// locks of fcntl, share_lock_win.cpp with LockFileEx); share_lock.cpp
// holds what they share.
#pragma once

#include <cstdint>
#include <string>

namespace kest::files {
// Defined beside the VFS: asks the installed faults about a ShareLock.
int AskShareLockFault(const std::string& path);
}  // namespace kest::files

namespace kest::files::detail {

// Lock and presence files beside a database: no world access, as for the
// data files (docs/files.md, the shared folder).
inline constexpr int kLockFileMode = 0660;

class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;
  ~ShareLock() { Release(); }

  // 0 when taken, 5 when another open's mode conflicts with `mode`; then
  // why says which lock file and, where the kernel tells, which process
  // holds it.
  int Acquire(const std::string& database, const std::string& table, int mode,
              std::string* why = nullptr);
  void Release();
  bool held() const { return fd_ >= 0; }
  // After a refused Acquire: the lock file cannot be used at all (a link,
  // no regular file, one that is there and may not be opened for writing,
  // a read-only share), which no wait mends, rather than held elsewhere.
  bool unusable() const { return unusable_; }

 private:
  int Take(const std::string& database, const std::string& table, int mode, std::string* why);
  std::intptr_t fd_ = -1;  // the descriptor, or on Windows the handle
  int renamed_ = 0;       // lock files found removed under this acquire
  bool unusable_ = false;  // unusable()
  std::string database_;  // the presence this lock keeps up
};

std::string LockFileName(const std::string& database);

// The bytes of the lock file: a guard that makes check-and-take one step,
// then from the table's base one byte each for reading, writing, denying
// reading and denying writing.
inline constexpr std::int64_t kShareGuardByte = 0;
enum : int { kShareReads = 0, kShareWrites = 1, kShareDeniesRead = 2, kShareDeniesWrite = 3 };
std::int64_t ShareTableBase(const std::string& table);
// What an open mode (access in the low four bits, sharing above) takes.
struct ShareWants {
  bool reads = false, writes = false, deny_read = false, deny_write = false;
};
ShareWants WantsOf(int mode);

// Presence of processes: while a process holds any open of a database it
// keeps a process lock on "<database>-users". Process locks never conflict
// within their own process, so another process (station) is seen, and the
// other opens of this process are not.
std::string PresenceFileName(const std::string& database);
bool OtherProcessPresent(const std::string& database);
// Whether this process holds any open of the database.
bool OwnPresence(const std::string& database);

}  // namespace kest::files::detail
