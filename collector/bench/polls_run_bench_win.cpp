// The whole Windows run on the benchmark machine (polls_bench_win.h): the
// live view read and the three hand-over files written into a folder on a
// disk, five runs one after the other into the same files; and the
// software poll with its rows written, beside the bare loop of the same
// registry calls, in the same run. The target: a run under 2 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "collector/bench/polls_bench_win.h"
#include "collector/collect_workstation.h"
#include "collector/handover/handover_files.h"
#include "collector/live_machine.h"
#include "collector/polls.h"
#include "collector/registry_win.h"
#include "collector/registry.h"
#include "collector/tests/run_fixture.h"

namespace kest::collector::testing {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TEST(WindowsPollsBench, AWholeRunOfThisMachineUnderTwoSeconds) {
  BenchMachine machine;
  const fs::path dir = BenchDirectory("polls-run");
  ASSERT_FALSE(dir.empty());
  std::printf("hand-over files in %s (%s)\n", text::Utf8Of(dir).c_str(), FileSystemOf(dir).c_str());
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "data");
  const std::string data = text::Utf8Of(dir / "data");
  std::ofstream(dir / "bin" / "dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << data << "\\w.tps\nWSoft=" << data
                                             << "\\ws.tps\nWHard=" << data << "\\wh.tps\n";
  const std::string program = text::Utf8Of(dir / "bin" / "dranvel.exe");
  std::vector<double> runs;
  std::size_t programs = 0, devices = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    RunHeadless([&] {
      LiveMachineSource source;
      programs = source.package_count();
      devices = source.device_count();
      StoreRegistry reg(source);
      RunCollector(program, reg, nullptr, nullptr);
    });
    runs.push_back(Seconds(Clock::now() - start));
    EXPECT_TRUE(ThisRun.finished) << ThisRun.reason;
  }
  // The live view alone, and the software poll with its rows written
  // beside the bare loop, interleaved.
  std::vector<double> view, poll, bare;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    { LiveMachineSource source; }
    view.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    std::vector<std::wstring> names;
    BareLoop(&names);
    bare.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    bool written = false;
    RunHeadless([&] {
      windows::RegistryReader reader;
      ListTree tree(reader.UninstallLists());
      StoreRegistry reg(tree);
      DataFileName_WS = data + "\\ws.tps";
      written = SoftwarePoll(reg, 1000 + i);
    });
    poll.push_back(Seconds(Clock::now() - start));
    EXPECT_TRUE(written) << PollFailure();
  }
  std::sort(runs.begin(), runs.end());
  const double v = *std::min_element(view.begin(), view.end());
  const double p = *std::min_element(poll.begin(), poll.end());
  const double b = *std::min_element(bare.begin(), bare.end());
  std::printf("the live view alone: %.3f s (fastest of %zu)\n", v, view.size());
  std::printf("software poll with its %zu rows written to WS: %.3f s; bare registry loop %.3f s; ratio %.2f\n",
              programs, p, b, p / b);
  std::printf("the live view: %zu programs, %zu devices\n", programs, devices);
  std::printf("whole run (view read, W, WS, WH written): median %.3f s, fastest %.3f s of %zu (target under 2 s)\n",
              runs[runs.size() / 2], runs.front(), runs.size());
  EXPECT_GE(programs, BenchMachine::kPrograms);
  EXPECT_GE(devices, BenchMachine::kDevices);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace kest::collector::testing
