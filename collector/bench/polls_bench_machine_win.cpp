#include "collector/bench/polls_bench_win.h"

#include <cstdio>
#include <string>

#include "collector/registry.h"

namespace kest::collector::testing {

BenchMachine::BenchMachine() {
  char name[64];
  for (std::size_t i = 0; i < kPrograms; ++i) {
    const bool user = i >= 2500;
    const windows::View view = i >= 1500 && i < 2500 ? windows::View::k32 : windows::View::k64;
    std::snprintf(name, sizeof name, "{B3C4D5E6-%04zu-4F00-A000-%012zu}", i, i * 7919);
    const std::string path = std::string(user ? kUserUninstallKey : kUninstallKey) + "\\" + name;
    const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    if (i % 10 == 9) {
      fixture_.Key(root, path, view);
    } else {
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

}  // namespace kest::collector::testing
