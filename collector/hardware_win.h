// The devices of a Windows machine for its live view: the present devices
// of SetupAPI as the device poll lists them, and the machine's parts as
// the Linux view lists its own (machine_parts.h): the firmware identity
// (the registry's BIOS key and the firmware's SMBIOS table), the
// processors, the memory and its modules, the fixed disks and the network
// adapters.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "collector/machine_tree.h"
#include "collector/registry_win.h"

namespace kest::collector::windows {

// What the network adapters take from their device: its maker and the
// service that drives it, by the device's driver key ("{4d36e972-...}\0001",
// case folded).
struct DeviceDriver {
  std::string manufacturer;
  std::string service;
};
using DriverMap = std::map<std::string, DeviceDriver>;

// The present devices (SetupDiGetClassDevsW with DIGCF_ALLCLASSES and
// DIGCF_PRESENT) in SetupAPI's order: key the device node's handle in hex
// (as the configuration manager names its entries), hardware key the
// device instance id, the class, description, maker and driver key of the
// device's registry properties, the problem code of CM_Get_DevNode_Status
// while the device reports one. `drivers` gets each device's driver key.
std::vector<LiveDevice> ReadPresentDevices(RegistryReader& reader, DriverMap* drivers);

// The firmware identity, processors, memory, memory modules, fixed disks
// and network adapters, in that order, with the keys and texts the Linux
// view gives the same parts.
std::vector<LiveDevice> ReadMachineParts(RegistryReader& reader, const DriverMap& drivers);

}  // namespace kest::collector::windows
