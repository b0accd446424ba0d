// Compressing a page file of 10 MB (not a test: run by hand).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "reports/compress.h"

namespace {

void BM_CompressTenMegabytes(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kest-compress-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string source = (dir / "page").string();
  {
    // A page file is mostly repeated drawing records with varying numbers.
    std::ofstream out(source, std::ios::binary);
    std::mt19937 random(1);
    std::string record = "TEXT 1200 3400 Arial 10 400 ";
    for (std::size_t written = 0; written < 10u * 1024 * 1024; written += record.size() + 8) {
      out << record << (random() % 100000000u) << '\n';
    }
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(kest::reports::CompressFile(source, (dir / "packed").string()));
  }
  state.counters["packed %"] = 100.0 * static_cast<double>(kest::reports::FileSizeOf((dir / "packed").string())) /
                               static_cast<double>(kest::reports::FileSizeOf(source));
  fs::remove_all(dir);
}
BENCHMARK(BM_CompressTenMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
