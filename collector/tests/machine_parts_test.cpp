// The rules both live views share for a machine's parts: the firmware's
// structure table as Windows hands it over whole.
#include <gtest/gtest.h>

#include <string>

#include "collector/machine_parts.h"

namespace kest::collector {
namespace {

// A structure: type, formatted bytes after the header, then its strings.
std::string Structure(unsigned type, std::string formatted, std::initializer_list<std::string> strings) {
  std::string s;
  s += static_cast<char>(type);
  s += static_cast<char>(formatted.size() + 4);
  s += std::string("\x01\x00", 2);  // handle
  s += formatted;
  for (const std::string& t : strings) s += t + std::string(1, '\0');
  if (strings.size() == 0) s += '\0';
  s += '\0';
  return s;
}

std::string MemoryDevice(char locator, char maker, char serial, char part, unsigned size_mb) {
  std::string f(0x28 - 4, '\0');
  f[0x0C - 4] = static_cast<char>(size_mb & 0xFF);
  f[0x0D - 4] = static_cast<char>(size_mb >> 8);
  f[0x10 - 4] = locator;
  f[0x12 - 4] = 0x1A;  // DDR4
  f[0x17 - 4] = maker;
  f[0x18 - 4] = serial;
  f[0x1A - 4] = part;
  return f;
}

TEST(Smbios, StructuresStringsAndModules) {
  std::string system(0x1B - 4, '\0');
  system[0x04 - 4] = 1;  // manufacturer
  system[0x05 - 4] = 2;  // product
  system[0x07 - 4] = 3;  // serial
  const std::string table = Structure(1, system, {"LENOVO", "20L6S0KL00", "PF1A2B3C"}) +
                            Structure(17, MemoryDevice(1, 2, 3, 4, 8192), {"DIMM A", "Samsung", "12345678", "M378A1K43CB2-CTD"}) +
                            Structure(17, MemoryDevice(1, 0, 0, 0, 0), {"DIMM B"}) +
                            Structure(32, std::string(7, '\0'), {}) + Structure(127, "", {}) +
                            Structure(17, MemoryDevice(1, 0, 0, 0, 4096), {"after the end"});
  const std::vector<SmbiosStructure> s = SmbiosStructures(table);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].type, 1u);
  EXPECT_EQ(SmbiosString(s[0], 0x07), "PF1A2B3C");
  EXPECT_EQ(SmbiosString(s[0], 0x04), "LENOVO");
  EXPECT_EQ(SmbiosString(s[0], 0x06), "");   // string number 0: none
  EXPECT_EQ(SmbiosString(s[0], 0x40), "");   // beyond the formatted area
  EXPECT_EQ(s[3].type, 32u);                 // a structure without strings
  EXPECT_EQ(s[4].type, 127u);
  MemoryModule m;
  ASSERT_TRUE(ParseMemoryDevice(s[1].raw, &m));
  EXPECT_EQ(ModuleDescription(m), "DDR4 8 GB M378A1K43CB2-CTD");
  EXPECT_EQ(m.locator, "DIMM A");
  EXPECT_EQ(m.serial, "12345678");
  ASSERT_TRUE(ParseMemoryDevice(s[2].raw, &m));
  EXPECT_EQ(m.size_mb, 0u);  // an empty slot

  // Cut short anywhere: the whole structures before the cut, nothing read past it.
  for (std::size_t cut = 0; cut < table.size(); ++cut) {
    const std::vector<SmbiosStructure> part = SmbiosStructures(std::string_view(table).substr(0, cut));
    for (const SmbiosStructure& p : part) {
      EXPECT_LE(p.raw.data() + p.raw.size(), table.data() + cut);
      if (p.type == 17) ParseMemoryDevice(p.raw, &m);
      SmbiosString(p, 0x07);
    }
  }
  // A control character in a string is shown, not acted on.
  const std::string bad = Structure(1, system, {"A\x1b[2J", "B", "C\nD"});
  EXPECT_EQ(SmbiosString(SmbiosStructures(bad)[0], 0x04), "A?[2J");
  EXPECT_EQ(SmbiosString(SmbiosStructures(bad)[0], 0x07), "C?D");
}

}  // namespace
}  // namespace kest::collector
