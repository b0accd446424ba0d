#include "collector/workstation.h"

#include <algorithm>

#include "collector/handover/computer_name.h"
#include "collector/handover/handover_files.h"
#include "platform/text/text.h"

namespace kest::collector {

std::string CollectedText(std::string_view text) { return HandOverClean(text); }

std::string ReadWholeComputerName(const Registry& reg) {
  std::string value;
  if (!ReadText(reg, Hive::kLocalMachine, kComputerNameKey, "ComputerName", &value)) return {};
  return std::string(text::TrimRight(CollectedText(value)));
}

std::string ReadComputerName(const Registry& reg) {
  std::string name = ShortComputerName(ReadWholeComputerName(reg));
  if (text::TrimRight(name).empty()) name = kUnknownComputer;
  return name;
}

std::string BuildOsText(const Registry& reg) {
  std::string os;
  int failures = 0;
  std::string value;
  if (!reg.HasKey(Hive::kLocalMachine, kWindowsVersionKey)) {
    ++failures;
  } else {
    if (ReadText(reg, Hive::kLocalMachine, kWindowsVersionKey, "ProductName", &value)) {
      os = text::Clip(value, kOsWidth);
    } else {
      ++failures;
    }
    if (ReadText(reg, Hive::kLocalMachine, kWindowsVersionKey, "VersionNumber", &value)) {
      os = text::Clip(std::string(text::TrimRight(os)) + " " + std::string(text::TrimRight(value)),
                      kOsWidth);
    } else {
      ++failures;
    }
  }
  if (failures != 0 && reg.HasKey(Hive::kLocalMachine, kWindowsNtVersionKey)) {
    if (ReadText(reg, Hive::kLocalMachine, kWindowsNtVersionKey, "CurrentVersion", &value)) {
      os = text::Clip("Windows NT " + value, kOsWidth);
    }
    if (ReadText(reg, Hive::kLocalMachine, kWindowsNtVersionKey, "CSDVersion", &value)) {
      os = text::Clip(std::string(text::TrimRight(os)) + " " + value, kOsWidth);
    }
  }
  return os;
}

std::vector<SoftwareEntry> ReadSoftwareList(const Registry& reg) {
  std::vector<SoftwareEntry> list;
  for (const std::string& name : reg.SubKeys(Hive::kLocalMachine, kUninstallKey)) {
    list.push_back({text::Clip(name, kSubKeyBuffer - 1), std::string()});
  }
  std::stable_sort(list.begin(), list.end(), [](const SoftwareEntry& a, const SoftwareEntry& b) {
    const int c = text::KeyCompare(a.subkey, b.subkey);
    return c != 0 ? c < 0 : text::Compare(a.subkey, b.subkey) < 0;
  });
  for (SoftwareEntry& e : list) {
    const std::string path =
        std::string(kUninstallKey) + "\\" + std::string(text::TrimRight(e.subkey));
    std::string value;
    if (ReadText(reg, Hive::kLocalMachine, path, "DisplayName", &value)) e.display_name = value;
  }
  return list;
}

std::vector<DeviceEntry> ReadDeviceList(const Registry& reg) {
  std::vector<DeviceEntry> list;
  for (const std::string& name : reg.SubKeys(Hive::kDynData, kConfigManagerEnumKey)) {
    DeviceEntry e;
    e.key = text::Clip(name, kDeviceValueLimit);
    list.push_back(std::move(e));
  }
  for (DeviceEntry& e : list) {
    const std::string path =
        std::string(kConfigManagerEnumKey) + "\\" + std::string(text::TrimRight(e.key));
    std::int32_t problem = 0;
    if (ReadLong(reg, Hive::kDynData, path, "Problem", &problem)) e.problem = problem;
    std::string value;
    if (ReadText(reg, Hive::kDynData, path, "HardWareKey", &value)) {
      e.hardware_key = text::Clip(value, kDeviceValueLimit);
    }
  }
  for (DeviceEntry& e : list) {
    // A blank hardware key reads the values of "Enum" itself.
    const std::string path =
        std::string(kEnumKey) + "\\" + std::string(text::TrimRight(e.hardware_key));
    if (!reg.HasKey(Hive::kLocalMachine, path)) continue;
    std::string value;
    if (ReadText(reg, Hive::kLocalMachine, path, "Driver", &value)) {
      e.driver = text::Clip(value, kDeviceValueLimit);
    }
    if (ReadText(reg, Hive::kLocalMachine, path, "Class", &value)) {
      e.device_class = text::Clip(value, kDeviceValueLimit);
    }
    if (ReadText(reg, Hive::kLocalMachine, path, "DeviceDesc", &value)) {
      e.description = text::Clip(value, kDeviceValueLimit);
    }
    if (ReadText(reg, Hive::kLocalMachine, path, "Mfg", &value)) {
      e.manufacturer = text::Clip(value, kDeviceValueLimit);
    }
  }
  return list;
}

}  // namespace kest::collector
