/*
 * Checks what the collector reads from a registry: the system text, the computer name, single
 * values, the software list and the device list. Each test fills an in-memory store, by hand or
 * with a ready-made workstation, and reads it through a StoreRegistry over the same store. Absent
 * keys and values matter as much as present ones, because the readers must still give a defined
 * result for them.
 */
#include <gtest/gtest.h>

#include <optional>

#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "collector/workstation.h"
#include "platform/settings/machine_store.h"

namespace kest::collector {
namespace {

using testing::Repeat;
using testing::StoreBuilder;

// The source comes first because members are initialized in declaration order and the other two
// are built from it. Tests write after reg exists, so they rely on reg seeing later writes.
struct Store {
  settings::MemoryStoreSource source;
  StoreBuilder build{source};
  StoreRegistry reg{source};
};

TEST(OsText, TableOfCases) {
  struct Case {
    const char* name;
    // Whether the key exists is separate from its values, so a row can describe a key that is
    // present but empty.
    bool first_key;
    std::optional<std::string> product, version;
    bool nt_key;
    std::optional<std::string> nt_version, csd;
    std::string expected;
  };
  // With a space and the first four characters of "4.10.2222" this makes 35 + 1 + 4 = 40, so the
  // cut falls after "4.10".
  const std::string second_edition = "Microsoft Windows 98 Second Edition";  // 35 characters
  // Product and version together win over the NT key. With the version missing, an NT version
  // replaces even a product that was found. A missing first half leaves its joining space, as in "
  // 4.00.950", and the limit of 40 counts characters, so a Cyrillic letter counts as one.
  const Case cases[] = {
      {"9x", true, "Microsoft Windows 98", "4.10.1998", false, {}, {}, "Microsoft Windows 98 4.10.1998"},
      {"9x values win over the NT key", true, "Windows 95", "4.00.950", true, "4.0", "SP6",
       "Windows 95 4.00.950"},
      {"NT: first key without values", true, {}, {}, true, "4.0", "Service Pack 6",
       "Windows NT 4.0 Service Pack 6"},
      {"NT: first key missing", false, {}, {}, true, "5.0", "Service Pack 2",
       "Windows NT 5.0 Service Pack 2"},
      {"product only, no NT key", true, "Windows 95", {}, false, {}, {}, "Windows 95"},
      {"product only, NT key without values", true, "Windows 95", {}, true, {}, {}, "Windows 95"},
      {"product only, NT version replaces it", true, "Windows 95", {}, true, "4.0", {},
       "Windows NT 4.0"},
      {"version only", true, {}, "4.00.950", false, {}, {}, " 4.00.950"},
      {"service pack only", false, {}, {}, true, {}, "Service Pack 3", " Service Pack 3"},
      {"nothing at all", false, {}, {}, false, {}, {}, ""},
      {"cut at 40 after the version", true, second_edition, "4.10.2222", false, {}, {},
       "Microsoft Windows 98 Second Edition 4.10"},
      {"product longer than 40", true, Repeat("Виндоус ", 50), "1.0", false, {}, {},
       Repeat("Виндоус ", 40)},
      {"NT cut at 40", false, {}, {}, true, "5.1", "Service Pack 2 build 2600.xpsp_sp2_rtm",
       "Windows NT 5.1 Service Pack 2 build 2600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each row keeps one row's keys from reaching the next.
    Store s;
    if (c.first_key) s.build.Key(Hive::kLocalMachine, kWindowsVersionKey);
    if (c.product) s.build.Text(Hive::kLocalMachine, kWindowsVersionKey, "ProductName", *c.product);
    if (c.version) s.build.Text(Hive::kLocalMachine, kWindowsVersionKey, "VersionNumber", *c.version);
    if (c.nt_key) s.build.Key(Hive::kLocalMachine, kWindowsNtVersionKey);
    if (c.nt_version) {
      s.build.Text(Hive::kLocalMachine, kWindowsNtVersionKey, "CurrentVersion", *c.nt_version);
    }
    if (c.csd) s.build.Text(Hive::kLocalMachine, kWindowsNtVersionKey, "CSDVersion", *c.csd);
    EXPECT_EQ(BuildOsText(s.reg), c.expected);
  }
}

// A name longer than 40 characters is shortened with its hash (as
// computer_name_test.cpp tells), not cut.
TEST(ComputerName, ReadShortenedOrUnknown) {
  struct Case {
    std::optional<std::string> value;
    std::string expected;
  };
  // The shortened name is 31 characters plus a tilde and eight hash digits, 40 in all. A value of
  // blanks counts as no name. The length 13 keeps the NUL and the text after it in the stored
  // value, so the reader has to stop there itself.
  const Case cases[] = {
      {"ALPHA-PC", "ALPHA-PC"},
      {std::nullopt, "***unknown***"},
      {"   ", "***unknown***"},
      {"", "***unknown***"},
      {Repeat("N", 50), Repeat("N", 31) + "~39f4600d"},
      {std::string("SHORT\0GARBAGE", 13), "SHORT"},
  };
  for (const Case& c : cases) {
    Store s;
    // The key is present in every row, so the row without a value tests a missing value, not a
    // missing key.
    s.build.Key(Hive::kLocalMachine, kComputerNameKey);
    if (c.value) s.build.Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", *c.value);
    EXPECT_EQ(ReadComputerName(s.reg), c.expected);
  }
}

// Numbers are read from the low byte up, from at most four bytes: 01 02 gives 0x0201, and the
// fifth byte of "Five" is ignored, leaving ff ff ff ff, which is -1 as a signed number.
TEST(RegistryReads, TextStopsAtNulAndNumbersAreZeroExtended) {
  Store s;
  s.build.Bytes(Hive::kDynData, "K", "One", std::string("\x05", 1))
      .Bytes(Hive::kDynData, "K", "Two", std::string("\x01\x02", 2))
      .Bytes(Hive::kDynData, "K", "Five", std::string("\xff\xff\xff\xff\x07", 5))
      .Bytes(Hive::kDynData, "K", "Empty", "")
      .Number(Hive::kDynData, "K", "Dword", 0x12345678)
      .Text(Hive::kDynData, "K", "Long", Repeat("x", 1500));
  // Starts at a value no read below expects, so a read that succeeds without storing anything is
  // noticed.
  std::int32_t n = 99;
  ASSERT_TRUE(ReadLong(s.reg, Hive::kDynData, "K", "One", &n));
  EXPECT_EQ(n, 5);
  ASSERT_TRUE(ReadLong(s.reg, Hive::kDynData, "K", "Two", &n));
  EXPECT_EQ(n, 0x0201);
  ASSERT_TRUE(ReadLong(s.reg, Hive::kDynData, "K", "Five", &n));
  EXPECT_EQ(n, -1);
  // An empty value is a successful read of 0, unlike the missing value and missing key below,
  // which return false. The -1 left by the read before shows that 0 was really stored.
  ASSERT_TRUE(ReadLong(s.reg, Hive::kDynData, "K", "Empty", &n));
  EXPECT_EQ(n, 0);
  ASSERT_TRUE(ReadLong(s.reg, Hive::kDynData, "K", "Dword", &n));
  EXPECT_EQ(n, 0x12345678);
  EXPECT_FALSE(ReadLong(s.reg, Hive::kDynData, "K", "Missing", &n));
  EXPECT_FALSE(ReadLong(s.reg, Hive::kDynData, "NoKey", "One", &n));
  std::string t;
  ASSERT_TRUE(ReadText(s.reg, Hive::kDynData, "K", "Long", &t));
  // Of the 1,500 characters stored, 1,023 are returned, and the read still succeeds.
  EXPECT_EQ(t.size(), 1023u);
}

TEST(SoftwareList, SortedBySubkeyWithDisplayNames) {
  Store s;
  testing::BuildAlpha(s.source);
  const std::vector<SoftwareEntry> list = ReadSoftwareList(s.reg);
  // Stops the test here on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(list.size(), 4u);
  // Case is ignored in the order: by plain byte values "acrobat" would come after "Office" and
  // "WinZip". The brace sorts after the letters, so that subkey is last, and it stays in the list
  // without a display name.
  EXPECT_EQ(list[0].subkey, "acrobat");
  EXPECT_EQ(list[0].display_name, "Adobe Acrobat Reader 5.0");
  EXPECT_EQ(list[1].subkey, "Office");
  EXPECT_EQ(list[2].subkey, "WinZip");
  EXPECT_EQ(list[3].subkey, "{5A1B2C3D-0000}");
  EXPECT_EQ(list[3].display_name, "");
}

TEST(SoftwareList, MissingUninstallKeyGivesNoEntries) {
  Store s;
  EXPECT_TRUE(ReadSoftwareList(s.reg).empty());
}

// An entry with no hardware key is still listed, with an empty description, so the list shows
// every device enumerated here.
TEST(DeviceList, EnumerationOrderProblemsAndHardwareKeys) {
  Store s;
  testing::BuildAlpha(s.source);
  const std::vector<DeviceEntry> list = ReadDeviceList(s.reg);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].key, "C29A1000");
  EXPECT_EQ(list[0].problem, 0);
  EXPECT_EQ(list[0].device_class, "System");
  EXPECT_EQ(list[0].driver, "System\\0001");
  EXPECT_EQ(list[1].key, "C29A2000");
  EXPECT_EQ(list[1].problem, 22);
  EXPECT_EQ(list[1].description, "HP LaserJet 4L");
  EXPECT_EQ(list[2].key, "C29A3000");
  EXPECT_EQ(list[2].hardware_key, "");
  EXPECT_EQ(list[2].description, "");
  EXPECT_EQ(list[3].description.size(), 255u);
  EXPECT_EQ(list[3].manufacturer, "NVIDIA");
}

// A blank hardware key and one that leads nowhere differ: the blank one reads the values of "Enum"
// itself, while the missing one keeps its key text and gets an empty description.
TEST(DeviceList, ShortProblemAndBlankHardwareKey) {
  Store s;
  testing::BuildBeta(s.source);
  const std::vector<DeviceEntry> list = ReadDeviceList(s.reg);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].problem, 28);
  EXPECT_EQ(list[1].hardware_key, "");
  EXPECT_EQ(list[1].driver, "enum-root");  // the values of "Enum" itself
  EXPECT_EQ(list[1].device_class, "");
  EXPECT_EQ(list[2].description, "Монитор Plug and Play");
  EXPECT_EQ(list[3].hardware_key, "ROOT\\MISSING\\0000");
  EXPECT_EQ(list[3].description, "");
}

TEST(DeviceList, NoDynamicDataGivesNoEntries) {
  Store s;
  // Puts something in the store, so the empty list comes from the absent dynamic data and not from
  // an empty registry.
  s.build.Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", "NT-ONLY");
  EXPECT_TRUE(ReadDeviceList(s.reg).empty());
}

}  // namespace
}  // namespace kest::collector
