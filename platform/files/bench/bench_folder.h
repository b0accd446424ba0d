// Where the benchmarks write: a folder on a disk, so that every sync a
// figure stands for reaches the disk as it does on a user's shared folder.
// Linked into a benchmark, the folder is made before main runs and taken
// for the temporary folder (TMPDIR), so every fixture that makes its files
// in the temporary folder makes them there; the file system it lies on is
// printed first.
//
//   KEST_BENCH_DIR=/some/folder   the folder (default: bench-files in the
//                                 build tree)
#pragma once

#include <string>

namespace kest::bench {

// The benchmarks' folder, made when missing.
const std::string& BenchFolder();

// The name of the file system path lies on ("ext4", "tmpfs", "nfs", ...;
// "0x..." for one this list does not name), "?" when it cannot be told.
std::string FileSystemType(const std::string& path);

// A fresh folder of its own in the benchmarks' folder, named name-XXXXXX:
// its path with no trailing slash, empty when it could not be made.
std::string MakeBenchFolder(const std::string& name);

}  // namespace kest::bench
