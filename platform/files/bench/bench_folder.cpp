/*
 * Settles one folder for the whole run and points TMPDIR at it while static objects are
 * initialized, before main. The initializer of g_announced drives this: BenchFolder makes the
 * folder first, because statfs can only tell the file system of a path that exists.
 * MakeBenchFolder later cuts uniquely named folders out of the same place.
 */
#include "platform/files/bench/bench_folder.h"

#include <sys/vfs.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kest::bench {

namespace {

// A variable that is set but empty counts as not set.
std::string ChosenFolder() {
  const char* chosen = std::getenv("KEST_BENCH_DIR");
  return chosen != nullptr && *chosen != '\0' ? chosen : KEST_BENCH_DEFAULT_DIR;
}

}  // namespace

const std::string& BenchFolder() {
  // Built on the first call and kept, so it works during static initialization, and a later change
  // of KEST_BENCH_DIR has no effect.
  static const std::string folder = [] {
    const std::string dir = ChosenFolder();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
  }();
  return folder;
}

std::string FileSystemType(const std::string& path) {
  struct statfs s {};
  if (::statfs(path.c_str(), &s) != 0) return "?";
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0xEF53UL: return "ext4";  // ext2, ext3 and ext4 share the number
    case 0x01021994UL: return "tmpfs";
    case 0x858458F6UL: return "ramfs";
    case 0x58465342UL: return "xfs";
    case 0x9123683EUL: return "btrfs";
    case 0x2FC12FC1UL: return "zfs";
    case 0xF2F52010UL: return "f2fs";
    case 0x6969UL: return "nfs";
    case 0xFF534D42UL: return "cifs";
    case 0xFE534D42UL: return "smb2";
    case 0x794C7630UL: return "overlayfs";
    case 0x65735546UL: return "fuse";
    case 0x01021997UL: return "9p";
    default: break;
  }
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(s.f_type));
  return hex;
}

std::string MakeBenchFolder(const std::string& name) {
  // mkdtemp replaces the six X's inside this string, so after success pattern holds the real path.
  std::string pattern = (std::filesystem::path(BenchFolder()) / (name + "-XXXXXX")).string();
  return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

namespace {

// Before main: the folder made, taken for the temporary folder, and named
// with its file system.
[[maybe_unused]] const bool g_announced = [] {
  const std::string& dir = BenchFolder();
  ::setenv("TMPDIR", dir.c_str(), 1);
  const std::string type = FileSystemType(dir);
  std::printf("benchmark files in %s (file system %s)\n", dir.c_str(), type.c_str());
  if (type == "tmpfs" || type == "ramfs")
    std::printf("note: %s is in memory: no figure below includes a sync to a disk\n", dir.c_str());
  // Pushes the lines out now, ahead of whatever the benchmarks print or a crash would lose.
  std::fflush(stdout);
  return true;
}();

}  // namespace

}  // namespace kest::bench
