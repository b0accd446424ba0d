// The file layer's calls to a POSIX system (system_files.h, and the names
// of driver.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/driver.h"
#include "platform/files/system_files.h"

namespace kest::files::detail {

namespace {

// A data file made by the layer: no world access (docs/files.md, the
// shared folder); journals take the database's mode.
constexpr mode_t kDataFileMode = 0660;

}  // namespace

bool IsDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
// A folder counts as absent here, and size is written only when the result is true.
bool Exists(const std::string& p, std::int64_t* size) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (size != nullptr) *size = st.st_size;
  return true;
}
// A file not made yet has no real path, so its folder is resolved and the last name part put back:
// with /data/link leading to /srv, /data/link/new.db becomes /srv/new.db. If the folder cannot be
// resolved either, the name comes back unchanged.
std::string Canonical(const std::string& file) {
  char buf[PATH_MAX];
  if (::realpath(file.c_str(), buf) != nullptr) return buf;
  PhysicalName n = SplitName(file);
  if (::realpath(n.directory.c_str(), buf) != nullptr) {
    std::size_t slash = file.rfind('/');
    return std::string(buf) + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
  }
  return file;
}

int RefuseOutsideLink(const PhysicalName& pn) {
  struct stat st {};
  // lstat looks at the link itself, not its target; a missing name or a plain file passes.
  if (::lstat(pn.file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
  char target[PATH_MAX], folder[PATH_MAX];
  if (::realpath(pn.file.c_str(), target) == nullptr || ::realpath(pn.directory.c_str(), folder) == nullptr) {
    return FailFinal(kAccessDenied, pn.file + ": ссылка никуда не ведёт");
  }
  const std::string t = target;
  const std::size_t slash = t.rfind('/');
  // For a target such as /a.db the slash is at 0 and the cut would leave an empty string, so the
  // root is spelled out.
  const std::string parent = slash == 0 ? "/" : t.substr(0, slash);
  // The target must lie directly in the folder: for /data, a link to /data/sub/a.db is refused
  // too.
  if (parent != folder) return FailFinal(kAccessDenied, pn.file + ": ссылка ведёт за пределы папки, на " + t);
  return 0;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Best effort: a failed open or flush is not reported to the caller. Syncing the folder is what
// makes a rename or removal in it last through a power loss.
void SyncPath(const std::string& path, bool directory) {
  const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool RemoveFile(const std::string& path, std::string* why) {
  if (::unlink(path.c_str()) == 0) return true;
  if (why != nullptr) *why = std::strerror(errno);
  return false;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* why) {
  // rename replaces an existing target atomically, but only within one file system; across two it
  // fails and leaves both files as they were.
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (why != nullptr) *why = std::strerror(errno);
  return false;
}

void CopyAccess(const std::string& original, const std::string& copy) {
  struct stat st {};
  if (::stat(original.c_str(), &st) != 0) return;
  ::chmod(copy.c_str(), st.st_mode & 0777);
  // An owner of -1 leaves the owner alone, so only the group changes.
  if (::chown(copy.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Another group needs rights the user may lack: the folder's setgid bit gives it anyway.
  }
}

std::int64_t FileSizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

int PrepareForOpen(const char* name, int flags) {
  if (name == nullptr) return SQLITE_OK;  // a temporary file of SQLite's own
  struct stat st {};
  // With lstat even a link that leads nowhere counts as existing, so it reaches the journal check
  // below.
  const bool exists = ::lstat(name, &st) == 0;
  const bool journal = (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL |
                                 SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL)) != 0;
  if (exists && S_ISLNK(st.st_mode) && journal) return SQLITE_CANTOPEN;
  // Only a new main database is made here, as an empty file, which SQLite takes for a new
  // database; its mode is thus set before SQLite opens it.
  if (!exists && (flags & SQLITE_OPEN_CREATE) != 0 && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
    // O_EXCL fails if another process made the file since the lstat; that is no error here, and
    // SQLite goes on to open the file that is there.
    const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDataFileMode);
    if (fd >= 0) ::close(fd);
  }
  return SQLITE_OK;
}

}  // namespace kest::files::detail
