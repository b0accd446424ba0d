// A workstation described as machine-store content, as the collector reads
// it: its name, the display names of its programs and its devices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "platform/settings/machine_store.h"

namespace kest::import::testing {

// Devices and manufacturers belong together by position; the second list may be shorter or left
// out.
struct Workstation {
  std::string name;
  std::vector<std::string> programs;
  std::vector<std::pair<std::string, std::string>> devices;  // description, class
  std::vector<std::string> manufacturers{};  // per device; "Intel Corporation" past its end
};

// Writes the workstation into the store under the keys the collector reads. Programs and devices
// are numbered by position, so two with the same name keep separate keys.
inline void Describe(settings::StoreSource& store, const Workstation& ws) {
  using collector::Hive;
  collector::testing::StoreBuilder b(store);
  const std::string uninstall = std::string(collector::kUninstallKey) + "\\";
  const std::string config = std::string(collector::kConfigManagerEnumKey) + "\\";
  const std::string devices = std::string(collector::kEnumKey) + "\\";
  b.Text(Hive::kLocalMachine, collector::kComputerNameKey, "ComputerName", ws.name);
  b.Text(Hive::kLocalMachine, collector::kWindowsVersionKey, "ProductName", "Microsoft Windows 98");
  for (size_t i = 0; i < ws.programs.size(); ++i)
    b.Text(Hive::kLocalMachine, uninstall + "P" + std::to_string(i), "DisplayName", ws.programs[i]);
  for (size_t i = 0; i < ws.devices.size(); ++i) {
    // This key ties the two halves of a device together: the entry under the configuration key
    // names it in HardWareKey, and the details stand under the same key in the enumeration. The
    // first device has the entry 1000 and the key PCI\DEV_0\0. If the two differ, the entry points
    // at a key without details.
    const std::string key = "PCI\\DEV_" + std::to_string(i) + "\\0";
    b.Text(Hive::kDynData, config + std::to_string(1000 + i), "HardWareKey", key);
    b.Text(Hive::kLocalMachine, devices + key, "Class", ws.devices[i].second);
    b.Text(Hive::kLocalMachine, devices + key, "DeviceDesc", ws.devices[i].first);
    b.Text(Hive::kLocalMachine, devices + key, "Mfg",
           i < ws.manufacturers.size() ? ws.manufacturers[i] : std::string("Intel Corporation"));
  }
}

}  // namespace kest::import::testing
