// The file layer against raw SQLite on the same records, in one run:
// a keyed GET, a NEXT walk over a key, and ADDs inside one LOGOUT. Prints
// for each the layer's speed as a share of raw SQLite's (1.0 = as fast).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/files/bench/bench_table.h"
#include "platform/files/files.h"

namespace {

using namespace kest::files;

constexpr int kRows = 10000;
constexpr int kBatch = 1000;

std::string g_dir;
using bench::BEN;
using bench::BenchPath;
std::string NameOf(int i) { return bench::NameOf(i, kRows); }

// The same records, written the way one would with SQLite alone.
struct Raw {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* walk = nullptr;
  sqlite3_stmt* insert = nullptr;
  struct Row {
    std::int64_t id = 0, vend = 0;
    std::string name, code;
  } row;
  void Open(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS t (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT, "
                 "code TEXT, vend INTEGER);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS t_id ON t(id);"
                 "CREATE INDEX IF NOT EXISTS t_name ON t(name COLLATE NOCASE);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT rid, id, name, code, vend FROM t WHERE id=?1", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "SELECT rid, id, name, code, vend FROM t ORDER BY name COLLATE NOCASE, rid",
                       -1, &walk, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t (id, name, code, vend) VALUES (?1, ?2, ?3, ?4)", -1,
                       &insert, nullptr);
  }
  void Read(sqlite3_stmt* st) {
    row.id = sqlite3_column_int64(st, 1);
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    row.code = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    row.vend = sqlite3_column_int64(st, 4);
  }
  void Add(int id) {
    std::string name = NameOf(id);
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "SN-0001", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, id % 13);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
} g_raw;

void LayerAdd(int id) {
  Clear(BEN);
  SetInt(BEN, "BEN:ID", id);
  SetString(BEN, "BEN:NAME", NameOf(id));
  SetString(BEN, "BEN:CODE", "SN-0001");
  SetInt(BEN, "BEN:VEND", id % 13);
  Add(BEN);
}

void Setup() {
  char tmpl[] = "/tmp/kest-files-bench-XXXXXX";
  g_dir = mkdtemp(tmpl);
  BenchPath = g_dir + "/layer.tps";
  Create(BEN);
  Open(BEN, kShared);
  Logout(10, {&BEN});
  for (int i = 1; i <= kRows; ++i) LayerAdd(i);
  Commit();
  g_raw.Open(g_dir + "/raw.db");
  sqlite3_exec(g_raw.db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 1; i <= kRows; ++i) g_raw.Add(i);
  sqlite3_exec(g_raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_Get_Layer(benchmark::State& state) {
  std::mt19937 rng(1);
  for (auto _ : state) {
    SetInt(BEN, "BEN:ID", static_cast<int>(rng() % kRows) + 1);
    Get(BEN, "BEN:BY_ID");
    benchmark::DoNotOptimize(GetInt(BEN, "BEN:VEND"));
  }
}
void BM_Get_Raw(benchmark::State& state) {
  std::mt19937 rng(1);
  for (auto _ : state) {
    sqlite3_bind_int64(g_raw.get, 1, static_cast<int>(rng() % kRows) + 1);
    if (sqlite3_step(g_raw.get) == SQLITE_ROW) g_raw.Read(g_raw.get);
    sqlite3_reset(g_raw.get);
    benchmark::DoNotOptimize(g_raw.row.vend);
  }
}
void BM_Walk_Layer(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    Set(BEN, "BEN:BY_NAME");
    for (Next(BEN); ErrorCode() == 0; Next(BEN)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_Walk_Raw(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    while (sqlite3_step(g_raw.walk) == SQLITE_ROW) {
      g_raw.Read(g_raw.walk);
      ++n;
    }
    sqlite3_reset(g_raw.walk);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
int g_next_layer = kRows + 1, g_next_raw = kRows + 1;
void BM_AddInLogout_Layer(benchmark::State& state) {
  for (auto _ : state) {
    Logout(10, {&BEN});
    for (int i = 0; i < kBatch; ++i) LayerAdd(g_next_layer++);
    Commit();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
void BM_AddInLogout_Raw(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3_exec(g_raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kBatch; ++i) g_raw.Add(g_next_raw++);
    sqlite3_exec(g_raw.db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Get_Layer);
BENCHMARK(BM_Get_Raw);
BENCHMARK(BM_Walk_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Raw)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nlayer speed as a share of raw SQLite (target >= 0.5):\n");
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      auto layer = times_.find(std::string("BM_") + what + "_Layer");
      auto raw = times_.find(std::string("BM_") + what + "_Raw");
      if (layer == times_.end() || raw == times_.end() || layer->second <= 0) continue;
      std::printf("  %-12s %.2fx\n", what, raw->second / layer->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  Close(BEN);
  sqlite3_finalize(g_raw.get);
  sqlite3_finalize(g_raw.walk);
  sqlite3_finalize(g_raw.insert);
  sqlite3_close(g_raw.db);
  std::filesystem::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
