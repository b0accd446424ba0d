// The live view of this Windows machine: what it takes from the registry's
// two views, the user hives and the device tree, and the registry it
// refuses to stand for (a name of the wrong type, of enormous size, a key
// closed to the collector), naming the key. Wine keeps the keys' access
// lists, so a key closed to everyone is refused there as on Windows.
#include <gtest/gtest.h>

#include <algorithm>

#include "collector/handover/handover_files.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/tests/registry_fixture_win.h"
#include "collector/tests/workstations.h"
#include "collector/workstation.h"
#include "platform/text/text.h"

namespace kest::collector::testing {
namespace {

using windows::View;

const std::string kEntry = std::string(kUninstallKey) + "\\KestFixture";
const std::string kDeviceKey = "SYSTEM\\CurrentControlSet\\Enum\\ROOT\\KESTFIXTURE\\0000";

std::vector<DeviceEntry> Devices(const LiveMachineSource& source) {
  StoreRegistry reg(const_cast<LiveMachineSource&>(source));
  return ReadDeviceList(reg);
}

const DeviceEntry* Find(const std::vector<DeviceEntry>& list, std::string_view hardware_key) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const DeviceEntry& e) { return e.hardware_key == hardware_key; });
  return it == list.end() ? nullptr : &*it;
}

TEST(WindowsLiveView, TheSystemOfTheSixtyFourBitViewNeverItsMirror) {
  RegistryFixture f;
  for (View view : {View::k64, View::k32}) {
    const bool real = view == View::k64;
    f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "ProductName", real ? "Windows 10 Pro" : "Windows 7 Mirror", view);
    f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "DisplayVersion", real ? "22H2" : "SP9", view);
    f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "CurrentBuildNumber", real ? "22631" : "7601", view);
    f.Dword(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "UBR", real ? 2861 : 1, view);
  }
  f.Text(HKEY_LOCAL_MACHINE, kComputerNameKey, "ComputerName", "WS-ТЕСТ-01");
  LiveMachineSource source;
  EXPECT_EQ(source.refusal(), "");
  StoreRegistry reg(source);
  EXPECT_EQ(BuildOsText(reg), "Windows 11 Pro 22H2 22631.2861");
  EXPECT_EQ(ReadComputerName(reg), "WS-ТЕСТ-01");
}

TEST(WindowsLiveView, PresentDevicesWithTheirPropertiesAndTheMachinesParts) {
  RegistryFixture f;
  f.Text(HKEY_LOCAL_MACHINE, kDeviceKey, "Class", "Printer");
  f.Text(HKEY_LOCAL_MACHINE, kDeviceKey, "ClassGUID", "{4d36e979-e325-11ce-bfc1-08002be10318}");
  f.Text(HKEY_LOCAL_MACHINE, kDeviceKey, "DeviceDesc", "HP LaserJet 4L " + Repeat("0123456789", 40));
  f.Text(HKEY_LOCAL_MACHINE, kDeviceKey, "Mfg", "Hewlett-Packard");
  f.Text(HKEY_LOCAL_MACHINE, kDeviceKey, "Driver", "{4d36e979-e325-11ce-bfc1-08002be10318}\\0007");
  LiveMachineSource source;
  EXPECT_EQ(source.refusal(), "");
  const std::vector<DeviceEntry> devices = Devices(source);
  const DeviceEntry* printer = Find(devices, "ROOT\\KESTFIXTURE\\0000");
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->device_class, "Printer");
  EXPECT_EQ(printer->description, text::Clip("HP LaserJet 4L " + Repeat("0123456789", 40), 255));
  EXPECT_EQ(printer->manufacturer, "Hewlett-Packard");
  EXPECT_EQ(printer->driver, "{4d36e979-e325-11ce-bfc1-08002be10318}\\0007");
  EXPECT_EQ(printer->problem, 0);  // Wine reports no problem for any device
  EXPECT_EQ(printer->key.size(), 8u) << printer->key;  // the device node in hex
  // The machine's parts come first, as on Linux: a processor and the memory at least.
  ASSERT_GE(devices.size(), 3u);
  EXPECT_TRUE(devices[0].key.starts_with("dmi-") || devices[0].key.starts_with("cpu-")) << devices[0].key;
  const auto memory = std::find_if(devices.begin(), devices.end(), [](const DeviceEntry& e) { return e.key == "memory"; });
  ASSERT_NE(memory, devices.end());
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(memory->hardware_key, "MEMORY\\" + std::to_string(status.ullTotalPhys / 1024) + " kB");
  EXPECT_TRUE(memory->description.starts_with("System memory, ")) << memory->description;
  EXPECT_NE(std::find_if(devices.begin(), devices.end(), [](const DeviceEntry& e) { return e.key.starts_with("cpu-"); }),
            devices.end());
}

// A registry the view cannot stand for: the run is refused, naming the key
// and what is wrong, and nothing is collected.
TEST(WindowsLiveView, BadInputIsRefusedNamingTheKey) {
  struct Case {
    const char* what;
    void (*write)(RegistryFixture&);
    std::string said;
  };
  const Case cases[] = {
      {"a DisplayName of the wrong type",
       [](RegistryFixture& f) { f.Dword(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", 7); },
       "HKEY_LOCAL_MACHINE\\" + kEntry + ": значение DisplayName: REG_DWORD вместо строки"},
      {"a binary DisplayName in the 32-bit view",
       [](RegistryFixture& f) {
         f.Value(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", REG_BINARY, std::string("\x41\x00\x42\x00", 4), View::k32);
       },
       "HKEY_LOCAL_MACHINE\\" + kEntry + " (32-разрядное представление): значение DisplayName: REG_BINARY вместо строки"},
      {"an enormous DisplayName",
       [](RegistryFixture& f) { f.Text(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", std::string(40000, 'x')); },
       "HKEY_LOCAL_MACHINE\\" + kEntry + ": значение DisplayName: 80002 байт, больше 65536"},
      {"an uninstall entry closed to everyone",
       [](RegistryFixture& f) {
         f.Text(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", "Closed");
         f.Deny(HKEY_LOCAL_MACHINE, kEntry);
       },
       "HKEY_LOCAL_MACHINE\\" + kEntry + ": ключ не открыт: "},
      {"a computer name of the wrong type",
       [](RegistryFixture& f) { f.Dword(HKEY_LOCAL_MACHINE, kComputerNameKey, "ComputerName", 1); },
       "HKEY_LOCAL_MACHINE\\" + std::string(kComputerNameKey) + ": значение ComputerName: REG_DWORD вместо строки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegistryFixture f;
    c.write(f);
    LiveMachineSource source;
    EXPECT_NE(source.refusal().find(c.said), std::string::npos) << source.refusal();
    StoreRegistry reg(source);
    EXPECT_EQ(reg.Problem(), source.refusal());
    f.Undo();
    LiveMachineSource again;  // everything put back: nothing to refuse
    EXPECT_EQ(again.refusal(), "");
  }
}

// Parts of the machine are not the run's own values: one that cannot be
// read is left out and named, and the run goes on.
TEST(WindowsLiveView, AnUnreadablePartIsNamedAndLeftOut) {
  RegistryFixture f;
  f.Dword(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemManufacturer", 5);
  f.Text(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", Repeat("Длинное имя ", 2000));  // 48,002 bytes: cut, not refused
  LiveMachineSource source;
  EXPECT_EQ(source.refusal(), "");
  const auto& notes = source.problems();
  EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                         [](const std::string& n) { return n.find("SystemManufacturer: REG_DWORD вместо строки") != std::string::npos; }),
            notes.end());
  StoreRegistry reg(source);
  const std::vector<SoftwareEntry> list = ReadSoftwareList(reg);
  const auto entry = std::find_if(list.begin(), list.end(), [](const SoftwareEntry& e) { return e.subkey == "KestFixture"; });
  ASSERT_NE(entry, list.end());
  EXPECT_EQ(entry->display_name, Repeat("Длинное имя ", 1023));
}

// A user's own list is seen while his hive is loaded and open to the
// collector, as Windows keeps it: one closed to the collector is named and
// left out, and the machine's programs are collected.
TEST(WindowsLiveView, AUsersListClosedToTheCollectorIsNamedAndLeftOut) {
  RegistryFixture f;
  f.Text(HKEY_LOCAL_MACHINE, kEntry, "DisplayName", "Machine's own");
  f.Text(HKEY_CURRENT_USER, std::string(kUserUninstallKey) + "\\Mine", "DisplayName", "Mine");
  f.Deny(HKEY_CURRENT_USER, kUserUninstallKey);
  LiveMachineSource source;
  EXPECT_EQ(source.refusal(), "");
  const auto& notes = source.problems();
  EXPECT_NE(std::find_if(notes.begin(), notes.end(),
                         [](const std::string& n) {
                           return n.starts_with("HKEY_USERS\\") &&
                                  n.find(std::string(kUserUninstallKey) + ": список программ не прочитан: ") != std::string::npos;
                         }),
            notes.end());
  StoreRegistry reg(source);
  const std::vector<SoftwareEntry> list = ReadSoftwareList(reg);
  EXPECT_NE(std::find_if(list.begin(), list.end(), [](const SoftwareEntry& e) { return e.display_name == "Machine's own"; }),
            list.end());
  EXPECT_EQ(std::find_if(list.begin(), list.end(), [](const SoftwareEntry& e) { return e.display_name == "Mine"; }),
            list.end());
}

}  // namespace
}  // namespace kest::collector::testing
