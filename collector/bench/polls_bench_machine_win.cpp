/*
 * Fills the registry with made-up uninstall entries and devices for the Windows benchmarks, and
 * helps them choose a working folder and name the file system under it. The constructor writes
 * everything through fixture_, which stays a member so that the entries last as long as the
 * machine does. The two path functions share no state with it and report failure by value, an
 * empty path or "?".
 */
#include "collector/bench/polls_bench_win.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "collector/registry.h"
#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::collector::testing {

BenchMachine::BenchMachine() {
  char name[64];
  // The index picks the place: 0 to 1499 go to the 64-bit view, 1500 to 2499 to the 32-bit view,
  // 2500 to 2999 to the user's hive. It is also part of the subkey, so no two entries share one.
  for (std::size_t i = 0; i < kPrograms; ++i) {
    const bool user = i >= 2500;
    const windows::View view = i >= 1500 && i < 2500 ? windows::View::k32 : windows::View::k64;
    std::snprintf(name, sizeof name, "{B3C4D5E6-%04zu-4F00-A000-%012zu}", i, i * 7919);
    const std::string path = std::string(user ? kUserUninstallKey : kUninstallKey) + "\\" + name;
    const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (i % 10 == 9) {
      fixture_.Key(root, path, view);
    } else {
      // Names repeat after 2000, so entries 0 and 2000 carry the same DisplayName under different
      // subkeys.
      fixture_.Text(root, path, "DisplayName", "Программа для испытаний " + std::to_string(i % 2000) + " (x64)", view);
    }
  }
  for (std::size_t i = 0; i < kDevices; ++i) {
    std::snprintf(name, sizeof name, "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\KESTBENCH\\%04zu", i);
    fixture_.Text(HKEY_LOCAL_MACHINE, name, "Class", "System");
    fixture_.Text(HKEY_LOCAL_MACHINE, name, "ClassGUID", "{4d36e97d-e325-11ce-bfc1-08002be10318}");
    fixture_.Text(HKEY_LOCAL_MACHINE, name, "DeviceDesc", "Устройство для испытаний " + std::to_string(i));
    fixture_.Text(HKEY_LOCAL_MACHINE, name, "Mfg", "Kest Test Devices");
    fixture_.Text(HKEY_LOCAL_MACHINE, name, "Driver", "{4d36e97d-e325-11ce-bfc1-08002be10318}\\" + std::to_string(1000 + i));
  }
}

std::filesystem::path BenchDirectory(const std::string& name) {
  const std::optional<std::string> chosen = text::GetEnv("KEST_BENCH_DIR");
  const std::filesystem::path base = text::PathOf(chosen && !chosen->empty() ? *chosen : KEST_BENCH_DEFAULT_DIR);
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    const std::filesystem::path dir = base / (name + "-" + std::to_string(random()));
    // True only when the folder is newly made; a name already taken leads to another random
    // number, up to 100 tries.
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  return {};
}

std::string FileSystemOf(const std::filesystem::path& path) {
  const std::wstring full = std::filesystem::absolute(path).wstring();
  // Under wine the folder is a folder of the host: its own file system is
  // the one the figures stand for.
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) {
    wchar_t root[MAX_PATH] = {}, name[MAX_PATH] = {};
    if (GetVolumePathNameW(full.c_str(), root, MAX_PATH) &&
        GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH)) {
      return text::Narrow(name);
    }
    return "?";
  }
  char* host = unix_name(full.c_str());
  if (host == nullptr) return "?";
  const std::string host_path = host;
  // The returned string lies on the process heap and is the caller's to free, hence the copy
  // first.
  HeapFree(GetProcessHeap(), 0, host);
  std::ifstream mounts("Z:\\proc\\self\\mounts");
  std::string line, best_point, best_type, best_device;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    fields >> device >> point >> type;
    // The added slash keeps /home from matching /homework; the root already ends in one.
    const bool under = host_path == point || host_path.starts_with(point == "/" ? point : point + "/");
    // The longest mount point wins, so /home beats / for /home/x. On equal length the later line
    // wins, as a later mount covers an earlier one at the same point.
    if (under && point.size() >= best_point.size()) {
      best_point = point;
      best_type = type;
      best_device = device;
    }
  }
  if (best_type.empty()) return "?";
  return best_type + " (" + best_device + " on " + best_point + ", under wine)";
}

}  // namespace kest::collector::testing
