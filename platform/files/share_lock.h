// Open modes between processes and threads: each open of a table takes
// shared byte-range locks on a lock file beside the database, one byte for
// each of "reads", "writes", "denies reading", "denies writing". An open
// fails when it wants what another open denies, or denies what another
// holds. Open-file-description locks are used, so two opens in one process
// (two threads, or a second declaration) see each other like two processes.
// The last open of a database removes its lock and presence files, so they
// do not pile up beside closed databases; a lock of a process that died is
// gone with it, and its file is removed by the next last open.
#pragma once

#include <string>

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
  int fd_ = -1;
  int renamed_ = 0;       // lock files found removed under this acquire
  bool unusable_ = false;  // unusable()
  std::string database_;  // the presence this lock keeps up
};

std::string LockFileName(const std::string& database);

// Presence of processes: while a process holds any open of a database it
// keeps a process lock on "<database>-users". Process locks never conflict
// within their own process, so another process (station) is seen, and the
// other opens of this process are not.
std::string PresenceFileName(const std::string& database);
bool OtherProcessPresent(const std::string& database);
// Whether this process holds any open of the database.
bool OwnPresence(const std::string& database);

}  // namespace kest::files::detail
