// A Linux workstation from the collector to the inventory: the real
// program reads a laptop's fixture tree with every package system, the
// import maps its names through the in-line wizards, and the computer shows
// its maker and model, its serial number, its parts and all its programs.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

#include "collector/handover/computer_name.h"
#include "collector/live_machine.h"
#include "collector/tests/machine_fixtures.h"
#include "collector/tests/workstations.h"
#include "import/tests/import_fixture.h"
#include "platform/settings/machine_store.h"

namespace kest::import {
namespace {

using core::HRD;
using core::SFT;
using testing::ImportStation;
namespace rt = kest::runtime;
namespace fs = std::filesystem;

// Runs a copy of dranvel beside its settings with the machine under `root`.
int RunCollector(const std::string& dir, const std::string& root) {
  const std::string program = dir + "dranvel";
  fs::copy_file(DRANVEL_EXE, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(program + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << collector::DataFileName_W
                                  << "\nWSoft=" << collector::DataFileName_WS << "\nWHard=" << collector::DataFileName_WH
                                  << "\n";
  return collector::testing::RunCollectorProgram(
      program, collector::testing::CollectorEnvironment({settings::kMachineStoreVariable, collector::kRootVariable},
                                                        {std::string(collector::kRootVariable) + "=" + root}));
}

TEST_F(ImportStation, ALinuxWorkstationArrivesWithItsIdentityPartsAndPrograms) {
  collector::testing::FixtureTree laptop;
  collector::testing::BuildLaptop(laptop);
  collector::testing::AddEveryPackageSystem(laptop);
  ASSERT_EQ(RunCollector(dir_, laptop.root()), 0);
  const auto collected = All(collector::WH);
  ASSERT_EQ(collected.size(), collector::testing::LaptopDevices().size());

  long result = 0;
  ASSERT_NO_FATAL_FAILURE(ImportTheOnlyRunThroughTheInLineWizards(result));
  EXPECT_EQ(result, 1);

  const auto items = All(HRD, core::HRD_BY_ID);
  ASSERT_FALSE(items.empty());
  const auto& pc = items[0];
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(pc.at("HRD:COMPUTERNAME"), collector::ShortComputerName(host));
  EXPECT_EQ(pc.at("HRD:SNO"), "PF2ABCDE");  // the serial number on the sticker

  // every part, in the order collected, under the computer
  std::vector<std::string> parts;
  for (const auto& d : collector::testing::LaptopDevices()) parts.push_back(d.description);
  const std::vector<testing::Record> children(items.begin() + 1, items.end());
  EXPECT_EQ(Column(children, "HRD:REM"), parts);
  std::map<std::string, std::string> vendors;
  for (const auto& v : All(core::VND)) vendors[v.at("VND:ID")] = v.at("VND:NAME");
  auto maker = [&](const std::string& rem) {
    for (const auto& c : children) {
      if (c.at("HRD:REM") == rem) return vendors[c.at("HRD:VEND:ID")];
    }
    return std::string("(no such part)");
  };
  EXPECT_EQ(children[0].at("HRD:REM"), "20S0005RGE");  // the model, made by
  EXPECT_EQ(maker("20S0005RGE"), "LENOVO");
  EXPECT_EQ(maker("Intel(R) Core(TM) i7-10510U CPU @ 1.80GHz, 4 cores"), "Intel Corporation");
  EXPECT_EQ(maker("DDR4 8 GB M471A1K43DB1-CWE"), "Samsung");
  EXPECT_EQ(maker("SAMSUNG MZVLB512HBJQ-000L7, 512 GB, SSD"), "Samsung Electronics Co Ltd");
  EXPECT_EQ(maker("Ethernet Connection (5) I219-LM"), "Intel Corporation");
  for (const auto& c : children) EXPECT_EQ(c.at("HRD:SNO"), "") << c.at("HRD:REM");

  // the programs of dpkg, RPM, Flatpak and Snap, by name without version
  std::set<std::string> names;
  for (const auto& p : All(core::SSFT)) names.insert(p.at("SSFT:NAME"));
  EXPECT_EQ(names, (std::set<std::string>{"bash", "Firefox", "Freedesktop Platform", "core22", "glibc-devel", "htop",
                                          "libc6", "libssl-dev", "telegram-desktop", "vim", "vim-common"}));
  const auto software = All(SFT, core::SFT_BY_ID);
  EXPECT_EQ(software.size(), names.size());
  for (const auto& p : software) EXPECT_EQ(p.at("SFT:HARD:ID"), pc.at("HRD:HID"));
}

}  // namespace
}  // namespace kest::import
