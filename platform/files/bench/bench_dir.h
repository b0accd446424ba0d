// The file layer's benchmarks' names for the shared benchmark folder
// (bench_folder.h): a folder of their own in it, and where they write
// said with its file system.
#pragma once

#include <cstdio>
#include <string>

#include "platform/files/bench/bench_folder.h"

namespace kest::files::bench {

using kest::bench::FileSystemType;

// A fresh folder of the benchmark's own in the benchmarks' folder; "" when
// it cannot be made.
inline std::string DiskFolder(const char* name) { return kest::bench::MakeBenchFolder(name); }

// Says where a benchmark writes and on what.
inline void PrintWhere(const char* what, const std::string& path) {
  std::printf("%s: %s (%s)\n", what, path.c_str(), FileSystemType(path).c_str());
}

}  // namespace kest::files::bench
