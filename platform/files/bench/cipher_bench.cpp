// An enciphered file against a plain one and raw SQLite, on the same
// records in one run: a keyed GET, a NEXT walk over a key, and ADDs inside
// one LOGOUT. Prints the enciphered file's speed as a share of the plain
// file's (target >= 0.7), and each as a share of raw SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/files/files.h"

namespace {

using namespace kest::files;

constexpr int kRows = 10000;
constexpr int kBatch = 1000;

std::string g_dir, g_plain_path, g_cipher_path, g_owner = "bench-owner";

Declaration Bench(const char* label, std::string* path, unsigned attributes, std::string* owner) {
  auto n = [label](const char* f) {
    static std::map<std::string, std::string> names;
    const std::string key = std::string(label) + ":" + f;
    return names.emplace(key, key).first->second.c_str();
  };
  return Declaration{.label = label,
                     .path = path,
                     .attributes = attributes,
                     .owner = owner,
                     .fields = {{.name = n("ID"), .type = FieldType::Long},
                                {.name = n("NAME"), .type = FieldType::String, .size = 200},
                                {.name = n("CODE"), .type = FieldType::String, .size = 40},
                                {.name = n("VEND"), .type = FieldType::Long}},
                     .keys = {{.name = n("BY_ID"), .flags = kPrimary | kOpt | kNoCase, .components = {n("ID")}},
                              {.name = n("BY_NAME"), .flags = kDup | kOpt | kNoCase, .components = {n("NAME")}}}};
}
const Declaration PLN = Bench("PLN", &g_plain_path, kCreate | kThread, nullptr);
const Declaration ENC = Bench("ENC", &g_cipher_path, kOwner | kEncrypt | kCreate | kThread, &g_owner);

std::string NameOf(int i) { return "Item " + std::to_string((i * 7919) % kRows) + " Системный блок"; }

struct Raw {
  sqlite3* db = nullptr;
  sqlite3_stmt *get = nullptr, *walk = nullptr, *insert = nullptr;
  std::int64_t vend = 0;
  void Open(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE t (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT, code TEXT, vend INTEGER);"
                 "CREATE UNIQUE INDEX t_id ON t(id); CREATE INDEX t_name ON t(name COLLATE NOCASE);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT rid, id, name, code, vend FROM t WHERE id=?1", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "SELECT rid, id, name, code, vend FROM t ORDER BY name COLLATE NOCASE, rid", -1, &walk,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO t (id, name, code, vend) VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
  }
  void Add(int id) {
    const std::string name = NameOf(id);
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, "SN-0001", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 4, id % 13);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  void Close() {
    sqlite3_finalize(get);
    sqlite3_finalize(walk);
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
} g_raw;

void LayerAdd(const Declaration& d, int id) {
  const std::string l = d.label;
  Clear(d);
  SetInt(d, l + ":ID", id);
  SetString(d, l + ":NAME", NameOf(id));
  SetString(d, l + ":CODE", "SN-0001");
  SetInt(d, l + ":VEND", id % 13);
  Add(d);
}

void Setup() {
  char tmpl[] = "/tmp/kest-cipher-bench-XXXXXX";
  g_dir = mkdtemp(tmpl);
  g_plain_path = g_dir + "/plain.tps";
  g_cipher_path = g_dir + "/enciphered.tps";
  for (const Declaration* d : {&PLN, &ENC}) {
    Create(*d);
    Open(*d, kShared);
    Logout(10, {d});
    for (int i = 1; i <= kRows; ++i) LayerAdd(*d, i);
    Commit();
  }
  g_raw.Open(g_dir + "/raw.db");
  sqlite3_exec(g_raw.db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 1; i <= kRows; ++i) g_raw.Add(i);
  sqlite3_exec(g_raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

void Get(benchmark::State& state, const Declaration& d) {
  std::mt19937 rng(1);
  const std::string l = d.label;
  for (auto _ : state) {
    SetInt(d, l + ":ID", static_cast<int>(rng() % kRows) + 1);
    Get(d, l + ":BY_ID");
    benchmark::DoNotOptimize(GetInt(d, l + ":VEND"));
  }
}
void BM_Get_Plain(benchmark::State& state) { Get(state, PLN); }
void BM_Get_Enciphered(benchmark::State& state) { Get(state, ENC); }
void BM_Get_Raw(benchmark::State& state) {
  std::mt19937 rng(1);
  for (auto _ : state) {
    sqlite3_bind_int64(g_raw.get, 1, static_cast<int>(rng() % kRows) + 1);
    if (sqlite3_step(g_raw.get) == SQLITE_ROW) g_raw.vend = sqlite3_column_int64(g_raw.get, 4);
    sqlite3_reset(g_raw.get);
    benchmark::DoNotOptimize(g_raw.vend);
  }
}

void Walk(benchmark::State& state, const Declaration& d) {
  const std::string key = std::string(d.label) + ":BY_NAME";
  for (auto _ : state) {
    int n = 0;
    Set(d, key);
    for (Next(d); ErrorCode() == 0; Next(d)) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_Walk_Plain(benchmark::State& state) { Walk(state, PLN); }
void BM_Walk_Enciphered(benchmark::State& state) { Walk(state, ENC); }
void BM_Walk_Raw(benchmark::State& state) {
  for (auto _ : state) {
    int n = 0;
    while (sqlite3_step(g_raw.walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(g_raw.walk, 2));
      ++n;
    }
    sqlite3_reset(g_raw.walk);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

std::map<const Declaration*, int> g_next;
void AddInLogout(benchmark::State& state, const Declaration& d) {
  int& next = g_next.try_emplace(&d, kRows + 1).first->second;
  for (auto _ : state) {
    Logout(10, {&d});
    for (int i = 0; i < kBatch; ++i) LayerAdd(d, next++);
    Commit();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
void BM_AddInLogout_Plain(benchmark::State& state) { AddInLogout(state, PLN); }
void BM_AddInLogout_Enciphered(benchmark::State& state) { AddInLogout(state, ENC); }
int g_next_raw = kRows + 1;
void BM_AddInLogout_Raw(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3_exec(g_raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int i = 0; i < kBatch; ++i) g_raw.Add(g_next_raw++);
    sqlite3_exec(g_raw.db, "COMMIT", nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_Get_Raw);
BENCHMARK(BM_Get_Plain);
BENCHMARK(BM_Get_Enciphered);
BENCHMARK(BM_Walk_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk_Enciphered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Raw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddInLogout_Enciphered)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nspeed as a share of another (higher is faster; enciphered/plain target >= 0.7):\n");
    std::printf("  %-12s %18s %14s %18s\n", "", "enciphered/plain", "plain/raw", "enciphered/raw");
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      const double raw = Time(what, "Raw"), plain = Time(what, "Plain"), enc = Time(what, "Enciphered");
      if (raw <= 0 || plain <= 0 || enc <= 0) continue;
      std::printf("  %-12s %17.2fx %13.2fx %17.2fx\n", what, plain / enc, raw / plain, raw / enc);
    }
  }

 private:
  double Time(const char* what, const char* kind) const {
    auto it = times_.find(std::string("BM_") + what + "_" + kind);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  Close(PLN);
  Close(ENC);
  g_raw.Close();
  std::filesystem::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
