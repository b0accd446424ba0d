// The machine the Windows polls' benchmarks run on: 3,000 uninstall entries
// over the two registry views and the user's hive, 200 devices more, all
// taken away again when it goes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "collector/machine_tree.h"
#include "collector/registry_win.h"
#include "collector/tests/registry_fixture_win.h"

namespace kest::collector::testing {

class BenchMachine {
 public:
  static constexpr std::size_t kPrograms = 3000;
  static constexpr std::size_t kDevices = 200;
  BenchMachine();

 private:
  RegistryFixture fixture_;
};

// The tree of the uninstall lists alone, as the live view fills it.
struct ListTree : MachineTree {
  explicit ListTree(const std::vector<windows::RegistryReader::List>& lists);
};

// What a competent user of the registry writes to list the same names:
// each list opened, its subkeys enumerated into a fixed buffer, each
// opened below the list's handle and its DisplayName read into a buffer of
// 1024 characters, the names kept. The entries it met.
std::size_t BareLoop(std::vector<std::wstring>* names);

// A fresh folder of the benchmark's own below KEST_BENCH_DIR, else the
// build tree's bench-files (a disk, never memory); empty when it cannot be
// made.
std::filesystem::path BenchDirectory(const std::string& name);
// The file system a path lies on: what Windows calls it, and under wine
// the host's own ("NTFS; under wine ext4 (/dev/vda)").
std::string FileSystemOf(const std::filesystem::path& path);

}  // namespace kest::collector::testing
