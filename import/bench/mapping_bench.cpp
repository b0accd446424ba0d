// The mapping browse over 100,000 rows: the time to the first page, and a
// page down near the start beside one near the end (the joined names are
// read for the page's rows only, so both cost the same).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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
using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
std::string g_dir;
// Milliseconds for the first page, the page down near the start and the one near the end, kept for
// the line main prints.
double g_first_ms = 0, g_start_ms = 0, g_end_ms = 0;

// The zero padding makes text order equal number order: "Row 000007" sorts before "Row 000010".
// The browse can thus be moved near the end by typing a name.
std::string NameOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Row %06d", i);
  return buf;
}

void Setup() {
  g_dir = FreshDataDir("mapping-bench");
  files::Create(core::STR);
  // Wraps Fill so that each row starts from a cleared buffer and is added after row(i) has set its
  // fields; row sets fields only.
  auto fill = [](const files::Declaration& d, int n, auto row) {
    Fill(d, [&] {
      for (int i = 0; i < n; ++i) {
        files::Clear(d);
        row(i);
        files::Add(d);
      }
    });
  };
  fill(core::TYP, 100, [](int i) {
    files::SetString(core::TYP, core::TYP_ID, std::to_string(i + 1));
    files::SetString(core::TYP, core::TYP_NAME, "Type " + std::to_string(i));
  });
  fill(core::VND, 100, [](int i) {
    files::SetInt(core::VND, core::VND_ID, i + 1);
    files::SetString(core::VND, core::VND_NAME, "Vendor " + std::to_string(i));
  });
  fill(core::SSFT, 100, [](int i) {
    files::SetInt(core::SSFT, core::SSFT_ID, i + 1);
    files::SetString(core::SSFT, core::SSFT_NAME, "Program " + std::to_string(i));
  });
  // i % 100 + 1 stays within 1 to 100, the IDs filled above, so every mapping row finds its type,
  // vendor and program: row 99999 gets 100.
  fill(core::HWIZ, kRows, [](int i) {
    files::SetString(core::HWIZ, core::HWIZ_NAME, NameOf(i));
    files::SetString(core::HWIZ, core::HWIZ_TYPEID, std::to_string(i % 100 + 1));
    files::SetInt(core::HWIZ, core::HWIZ_VENDID, i % 100 + 1);
    files::SetInt(core::HWIZ, core::HWIZ_SOFTID, i % 100 + 1);
  });
  import::RegisterImportProcedures();
}

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// The first page is timed from the start of the browse procedure until it has settled. The two
// page downs are timed alone, with the move between them left out.
void BM_MappingBrowse(benchmark::State& state) {
  for (auto _ : state) {
    rt::HeadlessDriver drv;
    auto t = Clock::now();
    drv.Start("Browse:HWiz");
    drv.Settle();
    g_first_ms = Ms(t);
    const rt::WindowId w = drv.Find("P1$QUICKWINDOW");
    t = Clock::now();
    drv.Scroll(w, "?BROWSE:1", rt::EventCode::PageDown);
    g_start_ms = Ms(t);
    // Types "Row 099900", which leaves 99 rows after it, so the page down still has rows to move
    // to.
    drv.Type(w, "?HWIZ:NAME", NameOf(kRows - 100));
    t = Clock::now();
    drv.Scroll(w, "?BROWSE:1", rt::EventCode::PageDown);
    g_end_ms = Ms(t);
    drv.Close(w);
    drv.WaitAllEnded();
    // The benchmark's own time is the first page only, in seconds as SetIterationTime expects; the
    // page downs appear just in main's line.
    state.SetIterationTime(g_first_ms / 1000.0);
  }
}

// A single iteration, so the printed values come from one run and not from the last of several.
BENCHMARK(BM_MappingBrowse)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Printed after the benchmarks because they fill the three values; the 10 ms limit is text and
  // does not affect the exit code.
  std::printf("%d mapping rows: first page %.2f ms (limit 10 ms); page down at the start %.2f ms, near the end %.2f ms\n",
              kRows, g_first_ms, g_start_ms, g_end_ms);
  DropDataDir(g_dir);
  return 0;
}
