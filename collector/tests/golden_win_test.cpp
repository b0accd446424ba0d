// GAMMA-W10 of the golden table (workstations.h) written into this
// machine's own registry, in both views and the user's hive, and collected
// through the live view as dranvel.exe collects: the run record and the
// software rows are those of the golden file. (The devices are this
// machine's own: SetupAPI's and its parts.)
#include <gtest/gtest.h>

#include "collector/dump.h"
#include "collector/live_machine.h"
#include "collector/tests/registry_fixture_win.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"

namespace kest::collector::testing {
namespace {

// The part of a dump from its [W] line up to its [WH] line.
std::string RunsAndSoftware(const std::string& dump) {
  const std::size_t devices = dump.find("[WH]");
  return dump.substr(0, devices == std::string::npos ? dump.size() : devices);
}

TEST_F(CollectorRun, TheGoldenWindowsWorkstationFromTheRealRegistry) {
  const GammaFacts& g = Gamma();
  RegistryFixture f;
  f.Text(HKEY_LOCAL_MACHINE, kComputerNameKey, "ComputerName", g.computer);
  f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "ProductName", g.product_name);
  f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "DisplayVersion", g.display_version);
  f.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "CurrentBuildNumber", g.build);
  f.Dword(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, "UBR", g.ubr);
  for (const GammaProgram& p : g.programs) {
    const bool user = p.list == GammaProgram::List::kUser;
    const windows::View view = p.list == GammaProgram::List::kMachine32 ? windows::View::k32 : windows::View::k64;
    const std::string path = std::string(user ? kUserUninstallKey : kUninstallKey) + "\\" + p.subkey;
    const HKEY root = user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    f.Key(root, path, view);
    if (p.display_name != nullptr) f.Text(root, path, "DisplayName", p.display_name, view);
  }
  UseDataDir();
  RememberNames();
  const std::string program = program_;
  Outcome o = RunHeadless([&] {
    LiveMachineSource source;
    EXPECT_EQ(source.refusal(), "");
    StoreRegistry reg(source);
    CollectWorkstation(program, reg);
  });
  EXPECT_TRUE(o.messages.empty());
  EXPECT_TRUE(ThisRun.finished) << ThisRun.reason;
  const std::string golden = ReadAll(fs::path(KEST_SOURCE_DIR) / "collector/tests/golden/windows_workstation.txt");
  EXPECT_EQ(RunsAndSoftware(DumpHandoverFiles()), RunsAndSoftware(golden));
}

}  // namespace
}  // namespace kest::collector::testing
