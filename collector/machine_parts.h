// The parts of a machine beyond its bus devices, as both live views show
// them: the firmware identity, the processors, the memory and its modules,
// the disks and the network adapters, one device each, with the classes,
// descriptions and hardware keys that docs/collector.md lists. Linux reads
// them from /sys and /proc (linux_hardware.h), Windows from its registry,
// its firmware tables and its storage and network services
// (hardware_win.h); these are the rules both share.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "collector/machine_tree.h"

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

// What the firmware says of the computer, its board and its BIOS (fillers
// already blank: RealText, RealSerial).
struct FirmwareIdentity {
  std::string vendor, product, serial;
  std::string board_vendor, board, board_serial;
  std::string bios_vendor, bios_version, bios_date;
};
// The rows of the computer (dmi-system: when anything of it is known), of
// its board (dmi-board: when the board is named) and of its BIOS (dmi-bios:
// when its vendor or version is known), in that order.
std::vector<LiveDevice> FirmwareDevices(const FirmwareIdentity& id);

// A maker's text as the firmware holds it, blank when it is one of the
// fillers makers leave ("To Be Filled By O.E.M.", "Default string").
std::string RealText(std::string_view text);

// The maker of a processor by its vendor string ("GenuineIntel"), spelled
// as pci.ids spells the same maker; the vendor string itself when unknown.
std::string ProcessorMaker(std::string_view vendor_id);
// "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz, 4 cores".
std::string ProcessorDescription(std::string_view model, unsigned cores);

struct MemoryModule {
  std::string locator;       // "DIMM A"
  std::string manufacturer;
  std::string part_number;
  std::string serial;
  std::string type;          // "DDR4"
  std::uint64_t size_mb = 0; // 0: the slot is empty
};
// One SMBIOS memory-device structure (type 17) with its strings, as
// /sys/firmware/dmi/entries gives it and as the firmware table holds it;
// false when it is not one or is cut short.
bool ParseMemoryDevice(std::string_view raw, MemoryModule* module);

// "DDR4 8 GB M378A1K43CB2-CTD".
std::string ModuleDescription(const MemoryModule& module);

// The row of the whole memory, MemTotal or the physical total in kB.
LiveDevice MemoryDevice(std::uint64_t kb);
// The row of a module of the firmware's entry `entry` ("17-2"), keyed by
// its locator where it has one; `keys` holds the keys given so far, so that
// two modules of one locator stay two rows.
LiveDevice ModuleDevice(const MemoryModule& module, const std::string& entry, std::set<std::string>& keys);

// A maker's or a device's text as a driver or device gives it, control
// characters as spaces, trimmed.
std::string PrintableText(std::string text);
// Latin capitals in lower case, every other byte as it is.
std::string AsciiLower(std::string_view s);

// One structure of an SMBIOS table: its formatted area and its strings,
// up to and with the two NULs that end them.
struct SmbiosStructure {
  unsigned type = 0;
  std::string_view raw;
};
// The structures of an SMBIOS structure table (the table data of the
// firmware's 'RSMB' table), up to the end-of-table structure (type 127) or
// the first that is cut short.
std::vector<SmbiosStructure> SmbiosStructures(std::string_view table);
// String number `field` of a structure's formatted area (the byte at that
// offset numbers the string from 1), control characters replaced; blank
// when there is none.
std::string SmbiosString(const SmbiosStructure& s, std::size_t field);

}  // namespace kest::collector
