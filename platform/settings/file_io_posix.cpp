/*
 * Does whole-file reads, locking and replacement through POSIX descriptors. Both replacing
 * functions follow one path: a temporary file in the destination's folder is written, synced,
 * closed and renamed over the destination, or unlinked if a step fails. FileLock and ReplaceFile
 * both resolve links through WriteTarget, so writers that reach one file by different links
 * contend for the same lock file. Neither replacing function takes the lock; a caller that reads,
 * changes and writes back has to hold a FileLock around the whole sequence.
 */
#include "platform/settings/file_io.h"

#include "platform/settings/machine_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace kest::settings::detail {

ReadStatus ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOTDIR counts as missing too: a parent in the path is a plain file, so nothing can exist
  // under it.
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::kMissing : ReadStatus::kFailed;
  struct stat st {};
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ReadStatus::kFailed;
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // A partial read is dropped, so a failure never leaves half a file in out.
      out.clear();
      return ReadStatus::kFailed;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ReadStatus::kOk;
}

namespace {

// The mask drops the file type bits: a regular file's st_mode of 0100644 prints as "0644".
std::string Octal(mode_t mode) {
  char out[8];
  std::snprintf(out, sizeof out, "%04o", static_cast<unsigned>(mode & 07777));
  return out;
}

}  // namespace

ReadStatus ReadPrivateFile(const std::string& path, std::string& out, std::string* why) {
  out.clear();
  auto refuse = [&](std::string reason, bool warn) {
    if (warn) Warn("файл ключей " + path + " " + reason + ": он не читается");
    if (why != nullptr) *why = std::move(reason);
    return ReadStatus::kFailed;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return ReadStatus::kMissing;
    return refuse(std::strerror(error), false);
  }
  struct stat st {};
  // Checks from here on use the open descriptor, so the file judged is the file read even if the
  // name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("не обычный файл", false);
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    return refuse("принадлежит другому пользователю (uid " + std::to_string(st.st_uid) + ")", true);
  }
  // 077 covers group and others: 0640 leaves 040 and is narrowed, while 0600 and 0400 pass
  // untouched.
  if ((st.st_mode & 077) != 0) {
    if (::fchmod(fd, 0600) != 0) {
      ::close(fd);
      return refuse("доступен другим (права " + Octal(st.st_mode) + "), и сузить их не удалось", true);
    }
    Warn("файл ключей " + path + " был доступен другим (права " + Octal(st.st_mode) + "): права сужены до 0600");
  }
  const std::string dir = DirectoryOf(path);
  struct stat ds {};
  // Mode 0775 leaves 020 under the mask and is narrowed. A sticky folder (1777) is left alone,
  // since others cannot rename or remove files there that they do not own.
  if (::stat(dir.c_str(), &ds) == 0 && S_ISDIR(ds.st_mode) && ds.st_uid == ::geteuid() && (ds.st_mode & 022) != 0 &&
      (ds.st_mode & S_ISVTX) == 0) {
    if (::chmod(dir.c_str(), 0700) == 0) {
      Warn("папка файла ключей " + dir + " была открыта для записи другим (права " + Octal(ds.st_mode) +
           "): права сужены до 0700");
    } else {
      ::close(fd);
      return refuse("лежит в папке " + dir + ", открытой для записи другим (права " + Octal(ds.st_mode) +
                        "), и сузить её права не удалось",
                    true);
    }
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno before the reason is built.
      const int error = errno;
      ::explicit_bzero(buffer, sizeof buffer);
      ::close(fd);
      if (!out.empty()) ::explicit_bzero(out.data(), out.size());
      out.clear();
      return refuse(std::strerror(error), false);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::explicit_bzero(buffer, sizeof buffer);
  ::close(fd);
  return ReadStatus::kOk;
}

FileLock::FileLock(const std::string& path) {
  std::string lock_path = WriteTarget(path) + ".lock";
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  // Here locked() and busy() are both false, which tells a lock file that cannot be opened from
  // one that is held.
  if (fd < 0) return;
  // Anyone who can open the lock file can hold it, write permission or
  // not: wait a bounded time, as the file layer waits for a busy file, and
  // then report the file busy rather than hang.
  for (int waited = 0;; waited += kLockPauseMs) {
    // flock belongs to the open file description, so a second FileLock on the same file conflicts
    // even within one process; nesting them waits out the limit and ends busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    if (errno == EINTR) continue;
    // With the default 5000 ms and 10 ms pauses, an uninterrupted wait makes 501 attempts; a limit
    // of 0 makes one.
    if (errno != EWOULDBLOCK || waited >= LockWaitMs()) {
      busy_ = errno == EWOULDBLOCK;
      ::close(fd);
      return;
    }
    ::usleep(kLockPauseMs * 1000);
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(static_cast<int>(fd_));  // closing releases the lock
}

static bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the data: if 4 of 10 bytes go out, the next round starts at the
    // fifth.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

namespace {

// The process's umask, read without changing it (umask() would change it
// for every thread for a moment).
mode_t CurrentUmask() {
  std::string status;
  if (ReadWholeFile("/proc/self/status", status) == ReadStatus::kOk) {
    const std::size_t at = status.find("Umask:");
    // Skips the six characters of "Umask:"; strtoul passes over the blank and reads octal.
    if (at != std::string::npos) return static_cast<mode_t>(std::strtoul(status.c_str() + at + 6, nullptr, 8));
  }
  // Used when /proc gives no answer; a new file then gets 0660 & ~022, which is 0640.
  return 022;
}

}  // namespace

std::string WriteTarget(const std::string& path) {
  std::string target = path;
  // The bound ends a cycle of links, which would otherwise loop forever.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A name that does not exist is returned as it is, so a new file, or the absent target of a
    // link, is created there.
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char buf[4096];
    const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return target;
    std::string next(buf, static_cast<std::size_t>(n));
    // A relative link counts from its own folder: "/etc/a" pointing to "../b" becomes "/etc/../b".
    target = next.front() == '/' ? next : DirectoryOf(target) + "/" + next;
  }
  return target;
}

bool ReplaceFile(const std::string& path, std::string_view content) {
  // A link (kest.INI kept elsewhere) is written through: replacing the link
  // by a plain file would leave its target without the settings.
  const std::string target = WriteTarget(path);
  const std::size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Placed beside the target because rename cannot cross file systems: "conf/kest.ini" gives
  // "conf/.kest.ini.XXXXXX".
  std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + ".XXXXXX";
  // A name nobody can guess or plant beforehand, made by us alone.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  struct stat st {};
  // mkstemp creates the file 0600 and fchmod ignores the umask, so the mode is worked out here and
  // the umask applied by hand.
  const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0660 & ~CurrentUmask());
  bool ok = ::fchmod(fd, mode) == 0;
  // Synced before the rename; otherwise a crash could leave the new name on a file whose data
  // never reached the disk.
  ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
  // close stands first so that the descriptor is released even after a failed step, and its own
  // error still counts.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool ReplacePrivateFile(const std::string& path, std::string content) {
  const std::string dir = DirectoryOf(path);
  bool ok = MakeDirectories(dir);
  // Without a slash, rfind gives npos and npos + 1 is 0, so the whole name is used: "key" becomes
  // "./.key.XXXXXX".
  std::string temp = dir + "/." + path.substr(path.rfind('/') + 1) + ".XXXXXX";
  const int fd = ok ? ::mkstemp(temp.data()) : -1;  // 0600
  ok = fd >= 0;
  if (ok) {
    ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
  }
  // Wipes this function's own copy, on failure as well; a caller that did not move its string in
  // still has to wipe its own.
  if (!content.empty()) ::explicit_bzero(content.data(), content.size());
  if (ok) {
    // The rename changes the folder's entries, which syncing the file does not cover.
    if (const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
  return ok;
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = dir;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  auto slash = parent.rfind('/');
  // Parents are made first by recursion: "/a/b/c" asks for "/a/b", which asks for "/a"; slash > 0
  // stops it there.
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(parent.substr(0, slash))) {
    return false;
  }
  // Made 0700 and then set so: mkdir takes the umask away, and a umask
  // wider than 077 would leave the folder without a right of its owner's.
  if (::mkdir(dir.c_str(), 0700) == 0) return ::chmod(dir.c_str(), 0700) == 0;
  // Another process may have made the folder since the stat, which counts as success.
  return errno == EEXIST;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  // A replacement by rename shows a new inode even when the size is unchanged. stat follows links,
  // so the stamp is the target's.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool WritableFile(const std::string& path) {
  struct stat st {};
  // Root passes access() whatever the mode bits say, so the 0222 test is what catches a read-only
  // file for it.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         ::access(path.c_str(), W_OK) == 0;
}

bool WritableDirectory(const std::string& dir) { return ::access(dir.c_str(), W_OK) == 0; }

std::string StationKeyFilePath(const char* variable, const std::string& name) {
  // An empty variable counts as unset here and below.
  if (const char* v = std::getenv(variable); v != nullptr && *v != '\0') return v;
  if (const char* v = std::getenv(kMachineStoreVariable); v != nullptr && *v != '\0') return DirectoryOf(v) + "/" + name;
  // A relative XDG_CONFIG_HOME is ignored, so the result does not depend on the working directory;
  // a HOME that is unset or relative falls back to ".".
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v != nullptr && *v == '/') return std::string(v) + "/kest/" + name;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && *home == '/' ? home : ".") + "/.config/kest/" + name;
}

}  // namespace kest::settings::detail
