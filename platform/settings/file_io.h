// The file work shared by settings files and the machine store: whole-file
// reads, an exclusive lock between processes, and atomic replacement.
// Each system has its own file of it (file_io_posix.cpp, file_io_win.cpp);
// names are UTF-8 on both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kest::settings::detail {

enum class ReadStatus { kOk, kMissing, kFailed };
// Reads the whole file into out (cleared first).
ReadStatus ReadWholeFile(const std::string& path, std::string& out);

// Reads a file of one user's secrets (a station's key file). One that
// others could read (a mode wider than 0600) is first made 0600, and a
// folder of it that others could write (another user could put a key
// file of theirs in its place) 0700, each with a warning that names it;
// one that cannot be made so, or that belongs to another user, is not
// read (kFailed, with a warning). why, when given, then says what kept
// the file from being read.
ReadStatus ReadPrivateFile(const std::string& path, std::string& out, std::string* why = nullptr);

// Where warnings about the station's own files go (standard error
// unless set; an empty function sets that again).
void SetWarningSink(std::function<void(const std::string&)> sink);
void Warn(const std::string& text);

// How long a write waits for the lock of its file (5 s, the file layer's
// busy wait; tests shorten it), and the pause between two attempts.
int LockWaitMs();
void SetLockWaitMs(int milliseconds);
inline constexpr int kLockPauseMs = 10;

// An exclusive flock on "<file>.lock" beside the file written (a link's
// target, see WriteTarget), held while the object lives. The lock file
// stays: removing it would let two writers lock different files. It is
// never opened through a link. Not locked after LockWaitMs(): busy().
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }
  bool busy() const { return busy_; }

 private:
  std::intptr_t fd_ = -1;  // the descriptor, or on Windows the handle
  bool busy_ = false;
};

// The file a write of path changes: path, or the file its links lead to.
std::string WriteTarget(const std::string& path);

// Writes content to a temporary file made with mkstemp in the folder of
// the file written (WriteTarget), flushes it to disk and renames it over
// that file, so a reader sees the old or the new file, never a part. An
// existing file keeps its permission bits; a new one gets 0660 less the
// umask (no world access under the recommended umask 007). False on any
// failure; the file is then untouched.
bool ReplaceFile(const std::string& path, std::string_view content);

// A file of one user's secrets (a station's keys): written as ReplaceFile
// writes, but always with mode 0600, over path itself (never through a
// link), with the folder synced after the rename so that the new file is
// on disk before the caller goes on. content is wiped. False on any
// failure; the file is then untouched.
bool ReplacePrivateFile(const std::string& path, std::string content);

// Every byte in lower-case hex, and back (false on anything else): a
// secret kept in a line-based file can then never break its layout.
std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string& out);

// Creates the directory and its missing parents; true when it exists
// after. What it makes is 0700, whatever the umask: settings and key
// folders are the user's alone. Folders there already are left as they are.
bool MakeDirectories(const std::string& dir);

// The directory part of a path ("." when it has none; on Windows a
// backslash parts it too).
std::string DirectoryOf(const std::string& path);

// What a file is now, "missing" when it is not there: a text that changes
// whenever it is replaced or written (its identity, size and time).
std::string FileStamp(const std::string& path);
// Whether something (a file, a folder) is there under the name.
bool PathExists(const std::string& path);
// Whether path is a regular file that this process may write (a file
// marked read-only is not).
bool WritableFile(const std::string& path);
// Whether this process may make files in the directory.
bool WritableDirectory(const std::string& dir);

// Where a station keeps a key file of its user's: the file the variable
// names, else name beside the machine store named by its variable, else
// name in $XDG_CONFIG_HOME/kest or ~/.config/kest (on Windows, where the
// collector runs as the system: %ProgramData%\kest).
std::string StationKeyFilePath(const char* variable, const std::string& name);

}  // namespace kest::settings::detail
