// A full live run of dranvel on this machine (the Linux view, the three
// hand-over files written, the window drawn off screen) beside
// `dpkg-query -W` alone listing the same packages, and the live view on
// its own. The target: a full run under 2 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/live_machine.h"
#include "collector/run_command.h"

// Times three things with Google Benchmark: two programs started and waited for through Spawn, and
// a LiveMachineSource built in this process. Each pass also appends its wall time to a global
// vector, from which main prints medians and ratios after the library's own report. main has to
// fill g_dir and settle the environment before the benchmarks run, because the dranvel path is
// built from g_dir and Spawn hands environ to its children.
extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string g_dir;
std::vector<double> g_run_s, g_dpkg_s, g_view_s;

// Gives the child's exit code, or -1 when it can't be started or ends by a signal, so only 0 means
// success. args is a copy because argv needs writable pointers that stay valid through
// posix_spawn.
int Spawn(const std::string& program, std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string p = program;
  argv.push_back(p.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_DranvelFullLiveRun(benchmark::State& state) {
  const std::string program = g_dir + "/dranvel";
  for (auto _ : state) {
    const auto start = Clock::now();
    if (Spawn(program, {}) != 0) state.SkipWithError("dranvel failed");
    g_run_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
// Real time, because the work happens in a child process, which this process's CPU time leaves
// out.
BENCHMARK(BM_DranvelFullLiveRun)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DpkgQueryAlone(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    if (Spawn("/usr/bin/dpkg-query", {"-W"}) != 0) state.SkipWithError("dpkg-query failed");
    g_dpkg_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_DpkgQueryAlone)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveViewAlone(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    kest::collector::LiveMachineSource source;
    benchmark::DoNotOptimize(source.package_count());
    // Taken while source is still alive, so the time to destroy it is not in this figure.
    g_view_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_LiveViewAlone)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sorts its own copy, leaving the samples in order. Five samples give v[2], the third smallest; an
// even count gives the upper of the middle two. No samples, as when a filter leaves a benchmark
// out, give 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string tmpl = (fs::temp_directory_path() / "kest-livebench-XXXXXX").string();
  // mkdtemp writes the chosen name into tmpl itself, so g_dir can be taken from it afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  g_dir = tmpl;
  fs::copy_file(DRANVEL_EXE, g_dir + "/dranvel");
  fs::permissions(g_dir + "/dranvel", fs::perms::owner_all);
  std::ofstream(g_dir + "/dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << g_dir << "/w.tps\nWSoft=" << g_dir
                                         << "/ws.tps\nWHard=" << g_dir << "/wh.tps\n";
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv(kest::collector::kRootVariable);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const kest::collector::LiveMachineSource source;
  const double run = Median(g_run_s), dpkg = Median(g_dpkg_s), view = Median(g_view_s);
  std::printf("\nlive machine: %zu programs, %zu devices\n", source.package_count(), source.device_count());
  std::printf("full dranvel run (median of %zu): %.3f s  (target < 2 s: %s)\n", g_run_s.size(), run,
              run < 2.0 ? "met" : "NOT met");
  std::printf("dpkg-query -W alone:             %.3f s\n", dpkg);
  std::printf("live view alone (in process):    %.3f s\n", view);
  // A median of 0 means dpkg-query was not timed, and there is nothing to divide by.
  if (dpkg > 0) {
    std::printf("ratio full run / dpkg-query -W:  %.2f\n", run / dpkg);
    std::printf("ratio live view / dpkg-query -W: %.2f\n", view / dpkg);
  }
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
