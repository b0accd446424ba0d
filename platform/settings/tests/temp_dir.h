// For tests that work on real files: a fresh directory of their own under
// /tmp, and whole-file reads and writes to set up and check what they find.
#pragma once

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace kest::test_files {

// "/tmp/<prefix>-XXXXXX" made anew; empty when it could not be made.
inline std::string MakeTempDir(std::string_view prefix) {
  std::string path = "/tmp/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) return {};
  return path;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace kest::test_files
