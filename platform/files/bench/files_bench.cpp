// The file layer against raw SQLite on the same records, in one run:
// a keyed GET, a NEXT walk over a key, and ADDs inside one LOGOUT. Prints
// for each the layer's speed as a share of raw SQLite's (1.0 = as fast).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files/bench/bench_records.h"

namespace {

using namespace kest::files;
using namespace kest::files::bench;

std::string g_dir, g_add_path;
// The ADDs go to tables of their own, so the GET and walk measures keep reading tables that those
// ADDs do not grow.
Raw g_raw, g_raw_add;
// Holds the address of g_add_path, not its text: the path may be filled in later, but before the
// first use of BEA.
const Declaration BEA = BenchDeclaration("BEA", &g_add_path, kCreate | kThread);

void Setup() {
  g_dir = MakeFolder("kest-files-bench");
  // Both paths must be set before FillLayer, which works on the files they name.
  BenchPath = g_dir + "/layer.tps";
  g_add_path = g_dir + "/layer-adds.tps";
  FillLayer(BEN);
  FillLayer(BEA);
  g_raw.Make(g_dir + "/raw.db");
  g_raw_add.Make(g_dir + "/raw-adds.db");
}

// One counter for each side, so the ADDs of one never move the other's next number.
int g_next_layer = kRows + 1, g_next_raw = kRows + 1;
void BM_Get_Layer(benchmark::State& state) { TimeGet(state, BEN); }
void BM_Get_Raw(benchmark::State& state) { TimeGet(state, g_raw); }
void BM_Walk_Layer(benchmark::State& state) { TimeWalk(state, BEN); }
void BM_Walk_Raw(benchmark::State& state) { TimeWalk(state, g_raw); }
void BM_AddInLogout_Layer(benchmark::State& state) { TimeAddInLogout(state, BEA, g_next_layer); }
void BM_AddInLogout_Raw(benchmark::State& state) { TimeAddInLogout(state, g_raw_add, g_next_raw); }

KEST_FILES_BENCHMARK(BM_Get_Layer);
KEST_FILES_BENCHMARK(BM_Get_Raw);
KEST_FILES_BENCHMARK(BM_Walk_Layer)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_Walk_Raw)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_AddInLogout_Layer)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_AddInLogout_Raw)->Unit(benchmark::kMillisecond);

class RatioReporter : public TimesReporter {
 public:
  void PrintRatios() const {
    std::printf("\nlayer speed as a share of raw SQLite (target >= 0.5):\n");
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      const double layer = Time(what, "Layer"), raw = Time(what, "Raw");
      // A measure lacking a positive time on either side gets no line; this also keeps zero out of
      // the divisor.
      if (layer <= 0 || raw <= 0) continue;
      // Times turn into speeds by inversion: raw 2 ms against layer 4 ms prints 0.50x.
      std::printf("  %-12s %.2fx\n", what, raw / layer);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Gets the arguments by address, so it comes before Initialize reads them.
  Interleaved(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  Setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  // Both sides are closed before their folder is removed.
  Close(BEN);
  Close(BEA);
  g_raw.Close();
  g_raw_add.Close();
  std::filesystem::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
