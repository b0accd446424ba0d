#include "platform/files/share_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/files/faults.h"
#include "platform/text/text.h"

namespace kest::files::detail {
namespace {

constexpr off_t kGuardByte = kShareGuardByte;

bool SetLock(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Who holds a conflicting lock on the byte, as far as the kernel says: a
// process lock names its process, an open-file-description lock does not.
std::string Holder(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK && fl.l_pid > 0) {
    return "процессом " + std::to_string(fl.l_pid);
  }
  return "другим открытием";
}

// True when an open other than ours holds a lock on the byte.
bool HeldByOthers(int fd, off_t byte) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// One process lock on the presence file per database while this process
// has any open of it. Its descriptor is the only one the process keeps on
// that file: closing any other would drop the process's locks on it.
struct Presence {
  int fd = -1;
  int count = 0;
};
std::mutex g_presence_mutex;
std::map<std::string, Presence>& PresenceMap() {
  static std::map<std::string, Presence> map;
  return map;
}

bool ProcessLock(int fd, short type, int command) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  return fcntl(fd, command, &fl) == 0;
}

// Whether the descriptor is still the file the name leads to: the last
// user of a lock or presence file removes it, and one who opened it just
// before then holds a file nobody else can find.
bool StillNamed(int fd, const std::string& name) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Removes the file while the lock on it (taken by the caller, so nobody
// else holds one) keeps everyone else waiting; they find it gone and make
// a new one.
void RemoveIfStillNamed(int fd, const std::string& name) {
  if (StillNamed(fd, name)) ::unlink(name.c_str());
}

void EnterPresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  Presence& p = PresenceMap()[database];
  if (p.count++ > 0) return;
  const std::string name = PresenceFileName(database);
  for (int attempt = 0; attempt < 100; ++attempt) {
    p.fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (p.fd < 0) return;
    // waits out a last user that is removing the file (a moment)
    if (ProcessLock(p.fd, F_RDLCK, F_SETLKW) && StillNamed(p.fd, name)) return;
    ::close(p.fd);
    p.fd = -1;
  }
}

void LeavePresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  auto it = PresenceMap().find(database);
  if (it == PresenceMap().end()) return;
  if (--it->second.count > 0) return;
  if (it->second.fd >= 0) {
    // the last process present removes the file: a write lock is only
    // had when no other process keeps its read lock
    if (ProcessLock(it->second.fd, F_WRLCK, F_SETLK)) RemoveIfStillNamed(it->second.fd, PresenceFileName(database));
    ::close(it->second.fd);
  }
  PresenceMap().erase(it);
}

}  // namespace

bool OtherProcessPresent(const std::string& database) {
  if (AskShareLockFault(database) != 0) return true;
  std::lock_guard lock(g_presence_mutex);
  auto it = PresenceMap().find(database);
  int fd = it != PresenceMap().end() ? it->second.fd : -1;
  const bool own = fd >= 0;
  if (!own) fd = ::open(PresenceFileName(database).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // no presence file: nobody has opened it since it was made
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
  const bool other = fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  if (!own) ::close(fd);
  return other;
}

bool OwnPresence(const std::string& database) {
  std::lock_guard lock(g_presence_mutex);
  return PresenceMap().count(database) != 0;
}

int ShareLock::Take(const std::string& database, const std::string& table, int mode,
                    std::string* why) {
  if (AskShareLockFault(database) != 0) return 5;
  std::string name = LockFileName(database);
  // Never through a link planted in the shared folder: a collector run by
  // an administrator would make or lock whatever file it points at.
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) {
      *why = name + ": ссылка вместо файла блокировки";
      unusable_ = true;
      return 5;
    }
    // One that is there and cannot be used (a folder, a file someone else
    // made in a sticky folder, one left on a share mounted read-only since)
    // would leave the open modes unenforced without a word: refused.
    if (struct stat st {}; ::lstat(name.c_str(), &st) == 0) {
      *why = name + ": файл блокировки недоступен: " + std::strerror(error);
      unusable_ = true;
      return 5;
    }
    // A directory we may not write to: without a lock file the open modes
    // cannot be enforced, but the data itself stays guarded by SQLite.
    return 0;
  }
  if (struct stat st {}; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *why = name + ": не файл блокировки";
    unusable_ = true;
    return 5;
  }
  const ShareWants w = WantsOf(mode);
  const bool reads = w.reads, writes = w.writes, deny_read = w.deny_read, deny_write = w.deny_write;
  const off_t base = ShareTableBase(table);

  // The guard makes check-and-take one step against other opens.
  bool guarded = false;
  for (int i = 0; i < 200 && !guarded; ++i) {
    guarded = SetLock(fd, F_WRLCK, kGuardByte, 1);
    if (!guarded) usleep(1000);
  }
  if (!guarded) {
    *why = name + " занят " + Holder(fd, kGuardByte);
    ::close(fd);
    return 5;
  }
  if (!StillNamed(fd, name)) {
    // its last user removed it meanwhile: the next one made is the one
    ::close(fd);
    if (++renamed_ > 100) {
      *why = name + ": файл блокировки меняется";
      return 5;
    }
    return Take(database, table, mode, why);
  }
  off_t conflict = -1;
  if (reads && HeldByOthers(fd, base + kShareDeniesRead)) conflict = base + kShareDeniesRead;
  else if (writes && HeldByOthers(fd, base + kShareDeniesWrite)) conflict = base + kShareDeniesWrite;
  else if (deny_read && HeldByOthers(fd, base + kShareReads)) conflict = base + kShareReads;
  else if (deny_write && HeldByOthers(fd, base + kShareWrites)) conflict = base + kShareWrites;
  bool ok = conflict < 0;
  if (ok && reads) ok = SetLock(fd, F_RDLCK, base + kShareReads, 1);
  if (ok && writes) ok = SetLock(fd, F_RDLCK, base + kShareWrites, 1);
  if (ok && deny_read) ok = SetLock(fd, F_RDLCK, base + kShareDeniesRead, 1);
  if (ok && deny_write) ok = SetLock(fd, F_RDLCK, base + kShareDeniesWrite, 1);
  if (!ok) *why = name + " занят " + Holder(fd, conflict >= 0 ? conflict : base);
  SetLock(fd, F_UNLCK, kGuardByte, 1);
  if (!ok) {
    ::close(fd);  // drops whatever was taken
    return 5;
  }
  fd_ = fd;
  database_ = database;
  EnterPresence(database_);
  return 0;
}

void ShareLock::Release() {
  if (fd_ >= 0) {
    // The last open removes the lock file, so none stays beside a closed
    // database: under the guard, when no other open holds a byte of it.
    if (SetLock(fd_, F_WRLCK, kGuardByte, 1)) {
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 0;
      if (fcntl(fd_, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK) RemoveIfStillNamed(fd_, LockFileName(database_));
    }
    ::close(fd_);
    fd_ = -1;
    LeavePresence(database_);
    database_.clear();
  }
}

}  // namespace kest::files::detail
