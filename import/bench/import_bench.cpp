// The computer import of a mapped run of 500 programs and 200 devices,
// beside the time its numbers would take drawn one by one: the same number
// of NextCounter calls (two for the computer, one per program, two per
// device) is timed on its own afterwards. The import reserves them in one
// block per counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "import/bench/bench_data.h"
#include "import/import.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using namespace kest;
using namespace kest::import::bench;

constexpr int kPrograms = 500;
constexpr int kDevices = 200;

std::string g_dir;
// Seconds measured by the two benchmarks and printed by main after both have run.
double g_import_s = 0, g_counters_s = 0;

void Add(const files::Declaration& d, std::initializer_list<std::pair<const char*, std::string>> strings,
         std::initializer_list<std::pair<const char*, long>> numbers) {
  // The record buffer is cleared first, so a field that a row does not name cannot keep the value
  // of the row before.
  files::Clear(d);
  for (const auto& [f, v] : strings) files::SetString(d, f, v);
  for (const auto& [f, v] : numbers) files::SetInt(d, f, v);
  files::Add(d);
}

// FreshDataDir comes first because it points the core files at the new directory. The three
// handover files are given their paths separately, before the fills that create them.
void Setup() {
  g_dir = FreshDataDir("import-bench");
  Fill(core::STR, [] { Add(core::STR, {{"STR:DATA", "Готово"}}, {{"STR:ID", 2106}, {"STR:LANG", 1}}); });
  collector::DataFileName_W = g_dir + "w.tps";
  collector::DataFileName_WS = g_dir + "ws.tps";
  collector::DataFileName_WH = g_dir + "wh.tps";
  Fill(collector::W, [] {
    Add(collector::W, {{"W:COMPUTERNAME", "BENCH-PC"}, {"W:OS", "Windows 98"}}, {{"W:ID", 1}, {"W:RETURNCODE", 0}});
  });
  // The program and device rows carry the ID 1 of the single W row, which ties them to that
  // computer.
  Fill(collector::WS, [] {
    for (int i = 0; i < kPrograms; ++i) Add(collector::WS, {{"WS:NAME", "Program " + std::to_string(i)}}, {{"WS:ID", 1}});
  });
  Fill(collector::WH, [] {
    for (int i = 0; i < kDevices; ++i) Add(collector::WH, {{"WH:DEVICEDESC", "Device " + std::to_string(i)}}, {{"WH:ID", 1}});
  });
  // Every program and device name above gets a mapping row under exactly the same name, which is
  // what makes the run a mapped one. "Program 7" maps to SOFTID 107, and each device to type 10,
  // which is added to TYP below.
  Fill(core::HWIZ, [] {
    for (int i = 0; i < kPrograms; ++i) Add(core::HWIZ, {{"HWIZ:NAME", "Program " + std::to_string(i)}}, {{"HWIZ:SOFTID", 100 + i}});
    for (int i = 0; i < kDevices; ++i)
      Add(core::HWIZ, {{"HWIZ:NAME", "Device " + std::to_string(i)}, {"HWIZ:TYPEID", "10"}}, {{"HWIZ:VENDID", 3}});
  });
  Fill(core::TR, [] { Add(core::TR, {{"TR:ID", "0010"}, {"TR:NAME", "Отдел"}}, {{"TR:TREELEVEL", 1}}); });
  Fill(core::TYP, [] {
    Add(core::TYP, {{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}}, {{"TYP:ICON", 5}});
    Add(core::TYP, {{"TYP:ID", "10"}, {"TYP:NAME", "Устройство"}}, {{"TYP:ICON", 7}});
  });
  import::RegisterImportProcedures();
}

// The earlier wizard pages are passed untimed, taking the first computer and the first department
// by double click; only the press of "?NEXT3" and the settling after it are measured. An answer
// other than 1 marks the benchmark as failed.
void BM_ImportMappedRun(benchmark::State& state) {
  for (auto _ : state) {
    long result = 0;
    g_import_s = TimeWizardStep(
        &import::Wizard_Revizovur, "P48$WINDOW",
        [](rt::HeadlessDriver& drv, rt::WindowId w) {
          drv.Press(w, "?NEXT1");
          drv.Press(w, "?NEXT2");
          drv.ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble);
          drv.ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble);
        },
        "?NEXT3", result);
    state.SetIterationTime(g_import_s);
    if (result != 1) state.SkipWithError("the import did not finish");
  }
}

// The clock starts and stops inside the driver's thread, so starting and ending the driver is not
// counted. The calls number 2 + 500 + 2 * 200 = 902, and the loops must follow the import's use of
// counters for the comparison to hold.
void BM_SameCounters(benchmark::State& state) {
  for (auto _ : state) {
    rt::HeadlessDriver drv;
    drv.Start([] {
      const auto start = std::chrono::steady_clock::now();
      core::NextCounter("H");
      core::NextCounter("HRD:HID");
      for (int i = 0; i < kPrograms; ++i) core::NextCounter("Soft");
      for (int i = 0; i < kDevices; ++i) {
        core::NextCounter("H0099");
        core::NextCounter("HRD:HID");
      }
      g_counters_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    // g_counters_s is written by the driver's thread, so it is read only after that thread has
    // ended.
    drv.WaitAllEnded(std::chrono::seconds(300));
    state.SetIterationTime(g_counters_s);
  }
}

// Benchmarks run in the order registered, so the import goes first. Manual time makes the report
// use the measured step alone, and one iteration means the globals hold that single run.
BENCHMARK(BM_ImportMappedRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameCounters)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The limit is only reported in this line; the program returns 0 either way.
  std::printf("import of %d programs and %d devices: %.3f s (limit 5 s), %s\n", kPrograms, kDevices, g_import_s,
              g_import_s < 5.0 ? "within the limit" : "OVER the limit");
  // The guard prints 0.0 instead of dividing by zero when the import was not timed, for instance
  // under a benchmark filter.
  std::printf("the same %d numbers drawn one by one: %.3f s, %.1f times the import that reserves them in blocks\n",
              2 + kPrograms + 2 * kDevices, g_counters_s, g_import_s > 0 ? g_counters_s / g_import_s : 0.0);
  // Comes last, after both benchmarks have ended their drivers, because it closes the shared files
  // and deletes the directory.
  DropDataDir(g_dir);
  return 0;
}
