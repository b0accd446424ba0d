/*
 * Reads a workstation's name, operating-system text, programs and devices through a Registry view
 * and returns them as plain values. A failed read does not stop a function: the field stays blank
 * or at its default, or another source is tried. Subkey names are clipped, and the path to a
 * subkey is built from its clipped, right-trimmed name. The software list is gathered, sorted and
 * then merged; the device list takes its entries first and follows their hardware keys afterwards.
 */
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

// Trims only to test for blankness: a name of nothing but spaces becomes kUnknownComputer just as
// a missing one does, since a failed read gives an empty text.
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
  // One missing value is enough to turn to the NT key, and a readable CurrentVersion replaces what
  // the first key gave. If only CSDVersion can be read, it is appended to that earlier text
  // instead.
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
  struct Found {
    SoftwareEntry entry;
    // Points into lists, which must stay unchanged while found is in use.
    const UninstallList* list;
    std::string folded;  // the name as keys compare it
  };
  const std::vector<UninstallList> lists = UninstallLists(reg);
  std::vector<Found> found;
  for (const UninstallList& l : lists) {
    for (const std::string& name : reg.SubKeys(l.hive, l.path)) {
      std::string subkey = text::Clip(name, kSubKeyBuffer - 1);
      // Folded after the clipping and before the move below takes subkey away, so sorting and
      // grouping work on the name that is returned.
      std::string folded = text::FoldKey(subkey);
      found.push_back({{std::move(subkey), std::string()}, &l, std::move(folded)});
    }
  }
  // Case ignored first, then exact; stable, so a subkey in several lists
  // keeps the lists' order. The folded names are made once, not at every
  // comparison: a list of thousands is sorted in a few milliseconds.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const int c = a.folded.compare(b.folded);
    return c != 0 ? c < 0 : text::Compare(a.entry.subkey, b.entry.subkey) < 0;
  });
  for (Found& f : found) {
    const std::string path = f.list->path + "\\" + std::string(text::TrimRight(f.entry.subkey));
    std::string value;
    if (ReadText(reg, f.list->hive, path, "DisplayName", &value)) f.entry.display_name = value;
  }
  // A program that several lists name alike (a per-machine and a per-user
  // install, a hive seen twice) is one program. Registry names ignore case.
  std::vector<SoftwareEntry> list;
  // Sorting has put equal folded names side by side, so a duplicate is looked for only from group
  // on. A name with "Twin Tool (64-bit)" in one list and "Twin Tool (32-bit)" in another keeps two
  // entries; with the same display name in both, only the first stays.
  std::size_t group = 0;           // where the entries of the current subkey name begin
  const std::string* group_name = nullptr;  // their folded name
  for (Found& f : found) {
    if (group_name == nullptr || *group_name != f.folded) {
      group = list.size();
      group_name = &f.folded;
    }
    const bool seen = std::any_of(list.begin() + static_cast<std::ptrdiff_t>(group), list.end(),
                                  [&f](const SoftwareEntry& e) { return e.display_name == f.entry.display_name; });
    // Moves the entry alone, because group_name may still point at f.folded.
    if (!seen) list.push_back(std::move(f.entry));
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
    // Without the key the device stays in the list, with its four Enum texts blank.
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
