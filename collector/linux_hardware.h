// The parts of a Linux machine beyond its PCI and USB devices: the firmware
// identity, the processors, the memory, the disks and the network adapters,
// as devices of the live view (docs/collector.md says which hand-over field
// carries what).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "collector/handover/handover_files.h"
#include "collector/linux_devices.h"
#include "collector/live_machine.h"
#include "collector/machine_parts.h"
#include "collector/sys_reader.h"

namespace kest::collector {

struct Processor {
  std::string vendor_id;  // "GenuineIntel"
  std::string model;      // "model name"
  std::string package;    // "physical id"
  unsigned cores = 0;
  unsigned threads = 0;
};
// The physical processors of /proc/cpuinfo, in package order.
std::vector<Processor> ParseCpuInfo(std::string_view text);

// MemTotal of /proc/meminfo in kB; 0 when absent.
std::uint64_t ParseMemTotal(std::string_view text);

// Firmware identity, processors, memory, disks and network adapters, in
// that order. `pci` and `usb` name the makers of the adapters and disks.
std::vector<LiveDevice> ReadMachineParts(SysReader& reader, const IdNames& pci, const IdNames& usb);

}  // namespace kest::collector
