// The Windows polls under load (ctest -L benchmark; under wine in CI): a
// machine of 3,000 uninstall entries (1,500 in the 64-bit view, 1,000 in
// the 32-bit view, 500 in the user's hive; one in ten without a
// DisplayName) and 200 more present devices. The software poll's reading
// (the live view's uninstall lists and the software list made of them) is
// timed beside a bare loop of the same RegEnumKeyExW / RegQueryValueExW
// calls in the same run, interleaved, the fastest of nine each; the target
// is 2 times the bare loop at most. The whole run's figures are in
// polls_run_bench_win.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "collector/bench/polls_bench_win.h"
#include "collector/machine_tree.h"
#include "collector/registry.h"
#include "collector/registry_win.h"
#include "collector/workstation.h"
#include "platform/text/wide.h"

namespace kest::collector::testing {
namespace {

using Clock = std::chrono::steady_clock;
using windows::RegistryReader;

// What a competent user of the registry writes to list the same names:
// each list opened, its subkeys enumerated into a fixed buffer, each
// opened below the list's handle and its DisplayName read into a buffer of
// 1024 characters, the names kept.
}  // namespace

std::size_t BareLoop(std::vector<std::wstring>* names) {
  std::size_t entries = 0;
  const std::wstring uninstall = text::Wide(kUninstallKey);
  auto list = [&](HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | view, &key) != ERROR_SUCCESS)
      return;
    wchar_t name[256];
    wchar_t data[1024];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY entry = nullptr;
      if (RegOpenKeyExW(key, name, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS) continue;
      DWORD type = 0, size = sizeof data;
      if (RegQueryValueExW(entry, L"DisplayName", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        names->emplace_back(data, size / sizeof(wchar_t));
      RegCloseKey(entry);
      ++entries;
    }
    RegCloseKey(key);
  };
  list(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_64KEY);
  list(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_32KEY);
  wchar_t user[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(HKEY_USERS, i, user, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    list(HKEY_USERS, std::wstring(user, length) + L"\\" + text::Wide(kUserUninstallKey), KEY_WOW64_64KEY);
  }
  return entries;
}

ListTree::ListTree(const std::vector<RegistryReader::List>& lists) {
  for (const RegistryReader::List& list : lists) {
    Make(list.shown);
    for (const RegistryReader::Program& p : list.programs) {
      std::vector<settings::StoreValue> values;
      if (p.display_name) values.push_back(settings::StoreValue::String("DisplayName", *p.display_name));
      AddProgram(list.shown, p.subkey, values);
    }
  }
}

namespace {

std::size_t SoftwareListOfTheLiveView() {
  RegistryReader reader;
  ListTree tree(reader.UninstallLists());
  StoreRegistry reg(tree);
  return ReadSoftwareList(reg).size();
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(WindowsPollsBench, SoftwarePollBesideABareLoopOfTheSameCalls) {
  BenchMachine machine;
  std::vector<double> bare, poll;
  std::mt19937 order(20261225);
  std::size_t bare_entries = 0, listed = 0;
  for (int round = 0; round < 9; ++round) {
    const bool bare_first = order() % 2 == 0;
    for (int side = 0; side < 2; ++side) {
      const auto start = Clock::now();
      if ((side == 0) == bare_first) {
        std::vector<std::wstring> names;
        bare_entries = BareLoop(&names);
        bare.push_back(Seconds(Clock::now() - start));
      } else {
        listed = SoftwareListOfTheLiveView();
        poll.push_back(Seconds(Clock::now() - start));
      }
    }
  }
  EXPECT_GE(bare_entries, BenchMachine::kPrograms);
  EXPECT_GE(listed, BenchMachine::kPrograms);
  const double b = *std::min_element(bare.begin(), bare.end());
  const double p = *std::min_element(poll.begin(), poll.end());
  std::printf("uninstall entries read: %zu (bare loop), %zu rows listed by the poll\n", bare_entries, listed);
  std::printf("bare RegEnumKeyExW/RegQueryValueExW loop: %.4f s (fastest of %zu)\n", b, bare.size());
  std::printf("software poll's reading (live view lists + software list): %.4f s (fastest of %zu)\n", p, poll.size());
  std::printf("ratio poll / bare loop: %.2f (target at most 2)\n", p / b);
}

}  // namespace
}  // namespace kest::collector::testing
