// The process the Windows kill sweep stops (import/tests/
// windows_workstation_test.cpp drives it under wine from Linux): one run
// of the collector as dranvel.exe makes it, with the live view of this
// machine, into the hand-over files of KEST_SWEEP_DIR, ended at once at
// write or sync number KEST_SWEEP_AT of the data files, as a power cut
// or a killed task ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "collector/collect_workstation.h"
#include "collector/handover/handover_files.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/tests/registry_fixture_win.h"
#include "collector/tests/run_fixture.h"
#include "platform/files/faults.h"
#include "platform/text/system.h"

namespace kest::collector::testing {
namespace {

// The status of a process the sweep ended.
constexpr UINT kKilled = 137;

struct KillAtStep : files::Faults {
  explicit KillAtStep(int n) : at(n) {}
  int Before(files::FaultOp op, std::string_view, std::int64_t, std::int64_t) override {
    if (op != files::FaultOp::Write && op != files::FaultOp::Sync) return 0;
    // Nothing of the process runs on: no destructor, no flush.
    if (++seen == at) TerminateProcess(GetCurrentProcess(), kKilled);
    return 0;
  }
  int at;
  int seen = 0;
};

TEST(WindowsSweepProcess, OneRun) {
  const std::optional<std::string> dir = text::GetEnv("KEST_SWEEP_DIR");
  const std::optional<std::string> at = text::GetEnv("KEST_SWEEP_AT");
  if (!dir || !at) GTEST_SKIP() << "a process of the Windows collector's kill sweep";
  // dranvel.ini beside the program names the files, as for dranvel.exe.
  const std::string program = *dir + "\\bin\\dranvel.exe";
  KillAtStep faults(std::atoi(at->c_str()));
  files::SetFaults(&faults);
  RunHeadless([&] {
    LiveMachineSource source;
    StoreRegistry reg(source);
    RunCollector(program, reg, nullptr, nullptr);
  });
  files::SetFaults(nullptr);
  std::fflush(nullptr);
  // Every write done and the run not finished: say why, with a status of
  // its own.
  if (!ThisRun.finished) std::fprintf(stderr, "sweep run: %s\n", ThisRun.reason.c_str());
  ExitProcess(ThisRun.finished ? 0 : 3);
}

// Closes the key KEST_CLOSE_KEY (below HKEY_LOCAL_MACHINE) to everyone, for
// the run of dranvel.exe that follows on the same machine (the Windows
// workstation's bad input); regedit cannot write an access list.
TEST(WindowsFixtureProcess, CloseAKeyToEveryone) {
  const std::optional<std::string> key = text::GetEnv("KEST_CLOSE_KEY");
  if (!key) GTEST_SKIP() << "a helper of the Windows workstation's tests";
  RegistryFixture f;
  f.Deny(HKEY_LOCAL_MACHINE, *key);
  ExitProcess(HasFailure() ? 1 : 0);  // kept closed: the fixture is not undone
}

}  // namespace
}  // namespace kest::collector::testing
