/*
 * Finds the directory the program runs from, splits paths into directory and file name, and puts
 * relative names under that directory. The directory set by SetProgramDirectory is the only shared
 * state, guarded by g_mutex; while it is empty, each request reads /proc/self/exe anew.
 */
#include "core/paths.h"

#include <unistd.h>

#include <mutex>
#include <string>

#include "platform/text/text.h"

namespace kest::core {
namespace {

std::mutex g_mutex;
std::string g_program_dir;  // set by SetProgramDirectory; empty: take /proc/self/exe

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string ExecutableDirectory() {
  std::string buffer(4096, '\0');
  // readlink writes no terminating zero and returns the number of bytes written, so the buffer is
  // cut to n below.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return "./";
  buffer.resize(static_cast<std::size_t>(n));
  auto slash = buffer.rfind('/');
  if (slash == std::string::npos) return "./";
  return buffer.substr(0, slash + 1);
}

}  // namespace

std::string ProgramDirectory() {
  std::lock_guard lock(g_mutex);
  if (g_program_dir.empty()) return ExecutableDirectory();
  return g_program_dir;
}

void SetProgramDirectory(std::string_view dir) {
  std::lock_guard lock(g_mutex);
  g_program_dir = dir.empty() ? std::string() : WithSlash(NormalizeSeparators(dir));
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string SplitFilePath(std::string_view path, std::string& file_name, int slash_flag,
                          std::size_t file_name_size) {
  auto p = path.find_last_of("/\\");
  std::size_t after = p == std::string_view::npos ? 0 : p + 1;
  file_name = text::Clip(text::TrimRight(path.substr(after)), file_name_size);
  if (p == std::string_view::npos) return std::string();
  // For "a\b\c.jpg" flag 1 gives "a/b/" and flag 0 gives "a/b". For "/c.jpg" flag 0 gives "", the
  // same as for a path without a separator.
  return NormalizeSeparators(path.substr(0, slash_flag == 1 ? p + 1 : p));
}

std::string PathDir(std::string_view path, int slash_flag) {
  std::string file_name;
  return SplitFilePath(path, file_name, slash_flag);
}

std::string PathFile(std::string_view path, int slash_flag) {
  std::string file_name;
  SplitFilePath(path, file_name, slash_flag);
  return file_name;
}

std::string ProgramPath(std::string_view name) {
  std::string path = NormalizeSeparators(text::TrimRight(name));
  // Returning here keeps a blank name from turning into the program directory itself, and front()
  // below from meeting an empty string.
  if (text::Trim(path).empty()) return std::string();
  if (path.front() == '/') return path;
  return ProgramDirectory() + path;
}

}  // namespace kest::core
