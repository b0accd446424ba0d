// Where the benchmarks that write keep their files: a folder on disk
// (never a memory file system), KEST_BENCH_DIR or by default a folder
// under the build tree, and the type of its file system, printed with the
// figures.
#pragma once

#include <stdlib.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kest::files::bench {

// The name of the file system that holds path ("ext4", "tmpfs", ...; its
// magic number in hex when it is none of the usual ones).
inline std::string FileSystemType(const std::string& path) {
  struct statfs s {};
  if (statfs(path.c_str(), &s) != 0) return "unknown";
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794C7630: return "overlayfs";
    case 0x6969: return "nfs";
    case 0xFF534D42: return "cifs";
    case 0x65735546: return "fuse";
    default: {
      char hex[24];
      std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(s.f_type));
      return hex;
    }
  }
}

// A fresh folder of the benchmark's own under KEST_BENCH_DIR (else under
// the build tree's bench-files), made anew; "" when it cannot be made.
inline std::string DiskFolder(const char* name) {
  const char* base = std::getenv("KEST_BENCH_DIR");
#ifdef KEST_BENCH_DEFAULT_DIR
  const std::string root = base != nullptr && *base != '\0' ? base : KEST_BENCH_DEFAULT_DIR;
#else
  const std::string root = base != nullptr && *base != '\0' ? base : "bench-data";
#endif
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::string tmpl = root + "/" + name + "-XXXXXX";
  return mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

// Says where a benchmark writes and on what.
inline void PrintWhere(const char* what, const std::string& path) {
  std::printf("%s: %s (%s)\n", what, path.c_str(), FileSystemType(path).c_str());
}

}  // namespace kest::files::bench
