// What the collector reads of a workstation: its name, its operating-system
// text, its uninstall list and its device list. Pure reads of the registry
// view; the polls write what these return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collector/registry.h"

namespace kest::collector {

// A collected text as it is stored: every control character (00h-1Fh and
// 7Fh) becomes "?". Names and values come from whoever can write the
// workstation's registry; they end up in files read by kest and printed by
// the dump tool, where a control character would act instead of show.
std::string CollectedText(std::string_view text);

// The computer name as the registry holds it, control characters replaced;
// blank when it cannot be read.
std::string ReadWholeComputerName(const Registry& reg);
// The computer name as W keeps it: the whole name shortened to 40
// characters when longer (collector/handover/computer_name.h),
// "***unknown***" when missing or blank.
std::string ReadComputerName(const Registry& reg);

// The operating-system text (at most 40 characters): the product name and
// version number of the first version key; where one of those cannot be
// read, "Windows NT " with the NT version and its service-pack text, when
// the NT key supplies them.
std::string BuildOsText(const Registry& reg);

struct SoftwareEntry {
  std::string subkey;        // name below the uninstall key
  std::string display_name;  // "DisplayName"; blank when absent
};

// One entry per uninstall subkey of every uninstall list of the machine
// (UninstallLists: the machine's, its 32-bit programs', each user's), in
// ascending order of subkey name (case ignored first, then exact; a name in
// several lists in the lists' order), each with its display name. Subkeys
// of the same name (case ignored) with the same display name are one entry:
// the first.
std::vector<SoftwareEntry> ReadSoftwareList(const Registry& reg);

struct DeviceEntry {
  std::string key;           // subkey name below "Config Manager\Enum"
  std::string hardware_key;  // its "HardWareKey"
  std::int32_t problem = 0;  // its "Problem"; 0 when absent
  std::string device_class;  // "Class" of the hardware key below "Enum"
  std::string description;   // "DeviceDesc"
  std::string manufacturer;  // "Mfg"
  std::string driver;        // "Driver"
};

// One entry per configuration-manager subkey, in enumeration order; every
// text cut to 255 characters.
std::vector<DeviceEntry> ReadDeviceList(const Registry& reg);

}  // namespace kest::collector
