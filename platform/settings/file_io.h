// The file work shared by settings files and the machine store: whole-file
// reads, an exclusive lock between processes, and atomic replacement.
#pragma once

#include <string>
#include <string_view>

namespace kest::settings::detail {

enum class ReadStatus { kOk, kMissing, kFailed };
// Reads the whole file into out (cleared first).
ReadStatus ReadWholeFile(const std::string& path, std::string& out);

// An exclusive flock on "<path>.lock", held while the object lives. The lock
// file stays: removing it would let two writers lock different files.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes content to a temporary file beside path, flushes it to disk and
// renames it over path, so a reader sees the old or the new file, never a
// part. An existing file keeps its permission bits. False on any failure;
// path is then untouched.
bool ReplaceFile(const std::string& path, std::string_view content);

// Creates the directory and its missing parents; true when it exists after.
bool MakeDirectories(const std::string& dir);

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

}  // namespace kest::settings::detail
