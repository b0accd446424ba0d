// From a workstation to the inventory: the collector records a run, the
// import maps its names through the in-line wizards and writes the
// computer, its devices and its programs.
#include <gtest/gtest.h>

#include <fstream>

#include "collector/collect_workstation.h"
#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "import/tests/import_fixture.h"

namespace kest::import {
namespace {

using core::HRD;
using core::SFT;
using testing::ImportStation;
namespace rt = kest::runtime;
using collector::Hive;

// Sets up one workstation with two programs and two devices, the counts the test checks after
// collecting. A device is split over two places: an entry under the configuration manager key in
// kDynData names a path, and the class, description and maker stand at that path under the
// enumeration key in kLocalMachine.
void BuildGamma(settings::StoreSource& source) {
  collector::testing::StoreBuilder b(source);
  const std::string uninstall = std::string(collector::kUninstallKey) + "\\";
  const std::string config = std::string(collector::kConfigManagerEnumKey) + "\\";
  const std::string devices = std::string(collector::kEnumKey) + "\\";
  b.Text(Hive::kLocalMachine, collector::kComputerNameKey, "ComputerName", "GAMMA-PC");
  b.Text(Hive::kLocalMachine, collector::kWindowsVersionKey, "ProductName", "Microsoft Windows 98");
  b.Text(Hive::kLocalMachine, uninstall + "Office", "DisplayName", "Microsoft Office 97");
  b.Text(Hive::kLocalMachine, uninstall + "Zip", "DisplayName", "WinZip 8.0");
  // The value repeats the key path of the three lines below, without the kEnumKey prefix, so the
  // two must change together.
  b.Text(Hive::kDynData, config + "0000", "HardWareKey", "PCI\\VEN_8086\\0");
  b.Text(Hive::kLocalMachine, devices + "PCI\\VEN_8086\\0", "Class", "System");
  b.Text(Hive::kLocalMachine, devices + "PCI\\VEN_8086\\0", "DeviceDesc", "Intel 82443BX");
  b.Text(Hive::kLocalMachine, devices + "PCI\\VEN_8086\\0", "Mfg", "Intel");
  b.Text(Hive::kDynData, config + "0001", "HardWareKey", "MONITOR\\DEFAULT\\0001");
  b.Text(Hive::kLocalMachine, devices + "MONITOR\\DEFAULT\\0001", "Class", "Monitor");
  b.Text(Hive::kLocalMachine, devices + "MONITOR\\DEFAULT\\0001", "DeviceDesc", "Монитор Plug and Play");
  b.Text(Hive::kLocalMachine, devices + "MONITOR\\DEFAULT\\0001", "Mfg", "(Стандартные мониторы)");
}

TEST_F(ImportStation, ACollectedWorkstationBecomesInventoryThroughTheInLineWizards) {
  const std::string program = dir_ + "dranvel";
  // The temporary stream closes at the end of the statement, so the settings are on disk before
  // the collector starts. They name the station's own paths, the ones All() reads back.
  std::ofstream(program + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << collector::DataFileName_W
                                  << "\nWSoft=" << collector::DataFileName_WS << "\nWHard=" << collector::DataFileName_WH
                                  << "\n";
  settings::MemoryStoreSource store;
  BuildGamma(store);
  collector::StoreRegistry registry(store);
  // The thread holds program and registry by reference, and ThisRun is read only after
  // WaitAllEnded.
  drv().Start([&] { collector::CollectWorkstation(program, registry); });
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_TRUE(collector::ThisRun.finished) << collector::ThisRun.reason;
  ASSERT_EQ(All(collector::WS).size(), 2u);
  ASSERT_EQ(All(collector::WH).size(), 2u);

  long result = 0;
  // An ASSERT inside the helper leaves only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(ImportTheOnlyRunThroughTheInLineWizards(result));

  // Key order puts the computer first: its number "0010" is the beginning of its devices' numbers,
  // "0010" + "0010" and "0010" + "0011".
  const auto items = All(HRD, core::HRD_BY_ID);
  ASSERT_EQ(items.size(), 3u);
  // the attempts that stopped at the unmapped names drew no counters: the
  // names are looked up before anything is numbered
  EXPECT_EQ(items[0].at("HRD:ID"), "0010");
  EXPECT_EQ(items[0].at("HRD:COMPUTERNAME"), "GAMMA-PC");
  // HRD:HID runs on through computer and devices alike: 10, then 11 and 12.
  EXPECT_EQ(items[0].at("HRD:HID"), "10");
  EXPECT_EQ(items[1].at("HRD:ID"), "00100010");
  EXPECT_EQ(items[1].at("HRD:REM"), "Intel 82443BX");
  EXPECT_EQ(items[1].at("HRD:NAME"), "Intel 82443BX");
  // The types continue beside the computer type 1 the helper put on record: 10 here, 11 for the
  // monitor.
  EXPECT_EQ(items[1].at("HRD:TYPE:ID"), "10");
  EXPECT_EQ(items[1].at("HRD:VEND:ID"), "10");
  EXPECT_EQ(items[1].at("HRD:HID"), "11");
  EXPECT_EQ(items[2].at("HRD:ID"), "00100011");
  EXPECT_EQ(items[2].at("HRD:REM"), "Монитор Plug and Play");
  EXPECT_EQ(items[2].at("HRD:TYPE:ID"), "11");
  EXPECT_EQ(items[2].at("HRD:HID"), "12");
  const auto software = All(SFT, core::SFT_BY_ID);
  ASSERT_EQ(software.size(), 2u);
  EXPECT_EQ(Column(software, "SFT:ID"), (std::vector<std::string>{"10", "11"}));
  EXPECT_EQ(Column(software, "SFT:SSOFT:ID"), (std::vector<std::string>{"10", "11"}));
  // Programs point at the computer by its HRD:HID, "10", not by its HRD:ID, "0010".
  for (const auto& s : software) EXPECT_EQ(s.at("SFT:HARD:ID"), "10");
}

}  // namespace
}  // namespace kest::import
