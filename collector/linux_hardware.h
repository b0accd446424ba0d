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
#include "collector/live_machine.h"
#include "collector/sys_reader.h"

namespace kest::collector {

// Device classes of these parts.
inline constexpr const char* kComputerClass = "Computer";
inline constexpr const char* kBoardClass = "Motherboard";
inline constexpr const char* kBiosClass = "BIOS";
inline constexpr const char* kProcessorClass = "Processor";
inline constexpr const char* kMemoryClass = "Memory";
inline constexpr const char* kMemoryModuleClass = "Memory module";
inline constexpr const char* kDiskClass = "Disk drive";
inline constexpr const char* kOpticalClass = "CD-ROM drive";
inline constexpr const char* kNetworkClass = "Network adapter";

// A serial number as the firmware holds it, blank when it is one of the
// fillers makers leave ("To Be Filled By O.E.M.", "0123456789", "00000000").
std::string RealSerial(std::string_view serial);

// "16 GB" for a size in bytes (decimal units, as disks are sold).
std::string DiskSizeText(std::uint64_t bytes);
// "16 GB" for MemTotal in kB (binary units, rounded up to a whole GB).
std::string MemorySizeText(std::uint64_t kb);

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

struct MemoryModule {
  std::string locator;       // "DIMM A"
  std::string manufacturer;
  std::string part_number;
  std::string serial;
  std::string type;          // "DDR4"
  std::uint64_t size_mb = 0; // 0: the slot is empty
};
// One SMBIOS memory-device structure (type 17) as /sys/firmware/dmi/entries
// gives it; false when it is not one or is cut short.
bool ParseMemoryDevice(std::string_view raw, MemoryModule* module);

// Firmware identity, processors, memory, disks and network adapters, in
// that order. `pci` and `usb` name the makers of the adapters and disks.
std::vector<LiveDevice> ReadMachineParts(SysReader& reader, const IdNames& pci, const IdNames& usb);

}  // namespace kest::collector
