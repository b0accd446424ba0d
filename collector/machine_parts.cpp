/*
 * Turns raw facts about a machine's firmware, processors, memory and disks into uniform texts and
 * LiveDevice rows. Firmware memory data goes through in steps: SmbiosStructures cuts a table into
 * structures, ParseMemoryDevice can decode one into a MemoryModule, and ModuleDevice makes that a
 * row with ModuleDescription. The structures are views into the caller's table, which must outlive
 * them. Nothing here keeps state between calls; the set of device keys belongs to the caller.
 */
#include "collector/machine_parts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "collector/handover/handover_files.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace {

// Texts the firmware leaves where a maker did not fill a field in.
bool Filler(std::string_view s) {
  // Entries must be lower case, since the lookup text is trimmed and lowered first.
  static const std::set<std::string, std::less<>> kFillers = {
      "to be filled by o.e.m.", "to be filled by oem", "default string", "not specified",
      "not applicable", "not available", "none", "n/a", "na", "system serial number",
      "chassis serial number", "base board serial number", "serial number", "0123456789",
      "1234567890", "123456789", "unknown", "undefined", "no dimm", "empty", "invalid",
      "system product name", "system manufacturer", "oem", "o.e.m."};
  const std::string t = AsciiLower(text::Trim(s));
  if (t.empty() || kFillers.count(t) != 0) return true;
  // "00000000", "FFFFFFFF", "........": one character repeated
  return t.size() > 1 && std::all_of(t.begin(), t.end(), [&](char c) { return c == t.front(); }) &&
         (t.front() == '0' || t.front() == 'f' || t.front() == '.' || t.front() == ' ' || t.front() == 'x');
}


std::string Join(std::initializer_list<std::string_view> parts, std::string_view sep) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

std::string RealText(std::string_view s) { return Filler(s) ? std::string() : std::string(text::Trim(s)); }

std::string RealSerial(std::string_view serial) { return RealText(serial); }

std::string DiskSizeText(std::uint64_t bytes) {
  char buf[64];
  // The unit is chosen before rounding: 1,000,204,886,016 bytes gives "1.0 TB" and 500,107,862,016
  // gives "500 GB".
  if (bytes >= 1000ull * 1000 * 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.1f TB", static_cast<double>(bytes) / 1e12);
  } else if (bytes >= 1000ull * 1000 * 1000) {
    std::snprintf(buf, sizeof buf, "%.0f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1e6);
  }
  return buf;
}

std::string MemorySizeText(std::uint64_t kb) {
  // The kernel keeps some memory for itself and the firmware, so MemTotal
  // is always a little below what is installed: round up.
  constexpr std::uint64_t kGb = 1024 * 1024;
  // Whole gigabytes start above 786,432 kB, three quarters of one: 16,303,428 kB becomes "16 GB"
  // and 800,000 kB "1 GB", while 786,432 kB itself stays "768 MB".
  if (kb > kGb - kGb / 4) return std::to_string((kb + kGb - 1) / kGb) + " GB";
  return std::to_string((kb + 1023) / 1024) + " MB";
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

LiveDevice MemoryDevice(std::uint64_t kb) {
  LiveDevice d;
  d.key = "memory";
  d.hardware_key = "MEMORY\\" + std::to_string(kb) + " kB";
  d.device_class = kMemoryClass;
  d.description = "System memory, " + MemorySizeText(kb);
  return d;
}

LiveDevice ModuleDevice(const MemoryModule& module, const std::string& entry, std::set<std::string>& keys) {
  const std::string& place = module.locator.empty() ? entry : module.locator;
  LiveDevice d;
  d.key = "memory-" + place;
  // The insert fails when the place was already used, and the entry then tells the two apart: a
  // second "DIMM A" becomes "memory-DIMM A-17-2". The suffixed key is not added to the set, so
  // entries must differ.
  if (!keys.insert(d.key).second) d.key += "-" + entry;
  d.hardware_key = "MEMORY\\" + place + "\\" + module.serial;
  d.device_class = kMemoryModuleClass;
  d.description = ModuleDescription(module);
  d.manufacturer = module.manufacturer;
  return d;
}

std::string PrintableText(std::string text) {
  for (char& c : text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative and
    // be blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return std::string(text::Trim(text));
}

std::vector<LiveDevice> FirmwareDevices(const FirmwareIdentity& id) {
  std::vector<LiveDevice> out;
  // One known field is enough for a row; a missing product name falls back to "Computer", and a
  // missing serial leaves the hardware key at its bare prefix.
  if (!id.vendor.empty() || !id.product.empty() || !id.serial.empty()) {
    LiveDevice d;
    d.key = kSystemDeviceKey;
    d.hardware_key = kSystemHardwarePrefix + id.serial;
    d.device_class = kComputerClass;
    d.description = id.product.empty() ? "Computer" : id.product;
    d.manufacturer = id.vendor;
    out.push_back(std::move(d));
  }
  if (!id.board.empty()) {
    LiveDevice d;
    d.key = "dmi-board";
    d.hardware_key = "DMI\\BOARD\\" + id.board_serial;
    d.device_class = kBoardClass;
    d.description = id.board;
    d.manufacturer = id.board_vendor;
    out.push_back(std::move(d));
  }
  if (!id.bios_vendor.empty() || !id.bios_version.empty()) {
    LiveDevice d;
    d.key = "dmi-bios";
    // The version changes with every update; the name that is mapped must not.
    d.hardware_key = "DMI\\BIOS\\" + id.bios_version + "\\" + id.bios_date;
    d.device_class = kBiosClass;
    d.description = "BIOS";
    d.manufacturer = id.bios_vendor;
    out.push_back(std::move(d));
  }
  return out;
}

std::string ProcessorMaker(std::string_view vendor_id) {
  static const std::map<std::string, std::string, std::less<>> kNames = {
      {"GenuineIntel", "Intel Corporation"}, {"AuthenticAMD", "Advanced Micro Devices, Inc. [AMD]"},
      {"0x41", "ARM"}, {"0x42", "Broadcom"}, {"0x43", "Cavium"}, {"0x48", "HiSilicon"},
      {"0x4e", "NVIDIA"}, {"0x51", "Qualcomm"}, {"0x61", "Apple"}, {"0xc0", "Ampere"}};
  const auto n = kNames.find(vendor_id);
  return n != kNames.end() ? n->second : std::string(text::Trim(vendor_id));
}

std::string ProcessorDescription(std::string_view model, unsigned cores) {
  return (model.empty() ? std::string("Processor") : std::string(model)) + ", " + std::to_string(cores) +
         (cores == 1 ? " core" : " cores");
}

bool ParseMemoryDevice(std::string_view raw, MemoryModule* m) {
  auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(raw[at])); };
  // 0x15 bytes cover the fixed fields read below without a further check, the last being the type
  // at 0x12.
  if (raw.size() < 0x15 || byte(0) != 17) return false;
  const std::size_t length = byte(1);
  if (length < 0x15 || length > raw.size()) return false;
  auto word = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
  // The strings follow the formatted area, numbered from 1.
  std::vector<std::string> strings;
  // Each string ends in a NUL and an empty one ends the list. Every failing return comes before
  // the first write to m, so a rejected structure leaves it untouched.
  for (std::size_t pos = length; pos < raw.size() && raw[pos] != '\0';) {
    const std::size_t end = raw.find('\0', pos);
    if (end == std::string_view::npos) return false;
    strings.emplace_back(raw.substr(pos, end - pos));
    pos = end + 1;
  }
  auto str = [&](std::size_t at) -> std::string {
    // Structures may be shorter than the fields asked for: with a length of 0x15 the maker, serial
    // and part number lie past the end and come out blank instead of being read from the strings.
    if (at >= length) return {};
    const unsigned n = byte(at);
    if (n == 0 || n > strings.size()) return {};
    std::string s = strings[n - 1];
    for (char& c : s) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return RealText(s);
  };
  const unsigned size = word(0x0C);
  // The order of these tests matters, because 0xFFFF also has the kB bit 0x8000 set. 0xFFFF means
  // the size is unknown, and it gives 0 just as an empty slot does.
  if (size == 0 || size == 0xFFFF) {
    m->size_mb = 0;
  } else if (size == 0x7FFF) {
    // 0x7FFF points to the 32-bit size at 0x1C, in MB with the top bit masked off; a structure too
    // short to hold it gives 0.
    m->size_mb = length >= 0x20 ? (word(0x1C) | static_cast<std::uint64_t>(word(0x1E)) << 16) & 0x7FFFFFFFu : 0;
  } else if (size & 0x8000) {
    m->size_mb = (size & 0x7FFF) / 1024;  // given in kB
  } else {
    m->size_mb = size;
  }
  m->locator = str(0x10);
  static const std::map<unsigned, const char*> kTypes = {
      {0x07, "RAM"},    {0x0F, "SDRAM"},  {0x12, "DDR"},    {0x13, "DDR2"},   {0x18, "DDR3"},
      {0x1A, "DDR4"},   {0x1B, "LPDDR"},  {0x1C, "LPDDR2"}, {0x1D, "LPDDR3"}, {0x1E, "LPDDR4"},
      {0x20, "HBM"},    {0x21, "HBM2"},   {0x22, "DDR5"},   {0x23, "LPDDR5"}, {0x24, "HBM3"}};
  const auto t = kTypes.find(byte(0x12));
  m->type = t != kTypes.end() ? t->second : "";
  m->manufacturer = str(0x17);
  m->serial = str(0x18);
  m->part_number = str(0x1A);
  return true;
}

std::string ModuleDescription(const MemoryModule& m) {
  // sizes of modules are binary: 16384 MB is "16 GB"
  const std::string size = m.size_mb % 1024 == 0 ? std::to_string(m.size_mb / 1024) + " GB"
                                                 : std::to_string(m.size_mb) + " MB";
  return Join({m.type.empty() ? std::string_view("Memory module") : std::string_view(m.type), size, m.part_number},
              " ");
}

std::vector<SmbiosStructure> SmbiosStructures(std::string_view table) {
  std::vector<SmbiosStructure> out;
  std::size_t pos = 0;
  while (pos + 4 <= table.size()) {
    const unsigned type = static_cast<unsigned char>(table[pos]);
    const std::size_t length = static_cast<unsigned char>(table[pos + 1]);
    // A length under 4 cannot cover the header, and one past the table means the structure is cut
    // short.
    if (length < 4 || pos + length > table.size()) break;
    // The strings end with two NULs; a structure without strings has the
    // two NULs alone.
    const std::size_t end = table.find(std::string_view("\0\0", 2), pos + length);
    if (end == std::string_view::npos) break;
    // The view takes in both NULs: a 4-byte structure without strings yields 6 bytes, and the next
    // begins right after.
    out.push_back({type, table.substr(pos, end + 2 - pos)});
    if (type == 127) break;
    pos = end + 2;
  }
  return out;
}

// A number beyond the last string ends the loop and gives blank. Fillers come back as they are,
// unlike in ParseMemoryDevice, so RealText is left to the caller.
std::string SmbiosString(const SmbiosStructure& s, std::size_t field) {
  // The raw view must hold its whole formatted area, as those from SmbiosStructures do, since
  // field is checked against the length byte alone.
  const std::size_t length = s.raw.size() >= 2 ? static_cast<unsigned char>(s.raw[1]) : 0;
  if (field >= length) return {};
  const unsigned n = static_cast<unsigned char>(s.raw[field]);
  if (n == 0) return {};
  std::size_t pos = length;
  for (unsigned i = 1; pos < s.raw.size() && s.raw[pos] != '\0'; ++i) {
    const std::size_t end = s.raw.find('\0', pos);
    if (end == std::string_view::npos) return {};
    if (i == n) {
      std::string out(s.raw.substr(pos, end - pos));
      for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      return out;
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace kest::collector
