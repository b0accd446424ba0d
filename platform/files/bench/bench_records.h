// What the file layer's benchmarks share: the records they write, the same
// records in a table of raw SQLite, and a reporter that keeps the time of
// every run for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/files/bench/bench_dir.h"
#include "platform/files/bench/bench_table.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/files/files.h"

namespace kest::files::bench {

inline constexpr int kRows = 10000;
inline constexpr int kBatch = 1000;

inline std::string NameOf(int i) { return NameOf(i, kRows); }

// A declaration of the bench records with fields named <label>:ID, :NAME,
// :CODE, :VEND, for a file at *path. The ADDs write into files of their
// own, so the GETs and walks always meet the same kRows records whatever
// order the runs come in.
inline Declaration BenchDeclaration(const char* label, std::string* path, unsigned attributes,
                                    std::string* owner = nullptr) {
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

// One record through the layer, the fields named <label>:ID, :NAME, :CODE, :VEND.
inline void LayerAdd(const Declaration& d, int id) {
  const std::string l = d.label;
  Clear(d);
  SetInt(d, l + ":ID", id);
  SetString(d, l + ":NAME", NameOf(id));
  SetString(d, l + ":CODE", "SN-0001");
  SetInt(d, l + ":VEND", id % 13);
  Add(d);
}

// kRows records written into d in one transaction.
inline void FillLayer(const Declaration& d) {
  Create(d);
  Open(d, kShared);
  Logout(10, {&d});
  for (int i = 1; i <= kRows; ++i) LayerAdd(d, i);
  Commit();
}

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
  // Made at path with kRows records.
  void Make(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS t (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT, "
                 "code TEXT, vend INTEGER);"
                 "CREATE UNIQUE INDEX IF NOT EXISTS t_id ON t(id);"
                 "CREATE INDEX IF NOT EXISTS t_name ON t(name COLLATE NOCASE);",
                 nullptr, nullptr, nullptr);
    // the reads through the indexes, their plans checked
    get = kest::bench::PrepareRaw(db, "SELECT rid, id, name, code, vend FROM t WHERE id=?1");
    walk = kest::bench::PrepareRaw(db, "SELECT rid, id, name, code, vend FROM t ORDER BY name COLLATE NOCASE, rid");
    sqlite3_prepare_v2(db, "INSERT INTO t (id, name, code, vend) VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= kRows; ++i) Add(i);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  void Read(sqlite3_stmt* st) {
    row.id = sqlite3_column_int64(st, 1);
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    row.code = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    row.vend = sqlite3_column_int64(st, 4);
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
    db = nullptr;
  }
};

// The work measured, the same for every file and for raw SQLite: a keyed
// GET of a random record, a NEXT walk over the name key, ADDs of kBatch
// records in one LOGOUT (next: the number of the next record).
inline std::int64_t GetOne(const Declaration& d, std::mt19937& rng) {
  const std::string l = d.label;
  SetInt(d, l + ":ID", static_cast<int>(rng() % kRows) + 1);
  Get(d, l + ":BY_ID");
  return GetInt(d, l + ":VEND");
}
inline std::int64_t GetOne(Raw& raw, std::mt19937& rng) {
  sqlite3_bind_int64(raw.get, 1, static_cast<int>(rng() % kRows) + 1);
  if (sqlite3_step(raw.get) == SQLITE_ROW) raw.Read(raw.get);
  sqlite3_reset(raw.get);
  return raw.row.vend;
}
inline int WalkOnce(const Declaration& d) {
  int n = 0;
  Set(d, std::string(d.label) + ":BY_NAME");
  for (Next(d); ErrorCode() == 0; Next(d)) ++n;
  return n;
}
inline int WalkOnce(Raw& raw) {
  int n = 0;
  while (sqlite3_step(raw.walk) == SQLITE_ROW) {
    raw.Read(raw.walk);
    ++n;
  }
  sqlite3_reset(raw.walk);
  return n;
}
inline void AddBatch(const Declaration& d, int& next) {
  Logout(10, {&d});
  for (int i = 0; i < kBatch; ++i) LayerAdd(d, next++);
  Commit();
}
inline void AddBatch(Raw& raw, int& next) {
  sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < kBatch; ++i) raw.Add(next++);
  sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

// The same as benchmarks, for a file or raw SQLite.
template <class Side>
void TimeGet(benchmark::State& state, Side& side) {
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(GetOne(side, rng));
}
template <class Side>
void TimeWalk(benchmark::State& state, Side& side) {
  for (auto _ : state) benchmark::DoNotOptimize(WalkOnce(side));
  state.SetItemsProcessed(state.iterations() * kRows);
}
template <class Side>
void TimeAddInLogout(benchmark::State& state, Side& side, int& next) {
  for (auto _ : state) AddBatch(side, next);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// A folder of the benchmark's own, on disk (bench_dir.h), said with its
// file system.
inline std::string MakeFolder(const char* name) {
  const std::string folder = DiskFolder(name);
  if (!folder.empty()) PrintWhere("benchmark folder", folder);
  return folder;
}

// The way these benchmarks run unless told otherwise: every benchmark
// 15 times, the repetitions of all of them in a random order, so a
// stretch of a loaded or throttled machine falls on all of them alike and
// the ratios compare runs made side by side.
inline void Interleaved(int* argc, char*** argv) {
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  bool told = false;
  for (int i = 1; i < *argc; ++i) {
    const std::string a = (*argv)[i];
    told = told || a.rfind("--benchmark_repetitions", 0) == 0 || a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
  }
  if (!told) {
    static char repetitions[] = "--benchmark_repetitions=15";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char min_time[] = "--benchmark_min_time=0.05";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleaving, min_time, aggregates});
  }
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// The least of a benchmark's repetitions, reported beside the mean and the
// median: on a machine shared with other work, time taken away only ever
// adds, so the fastest repetition is the closest to the work itself.
inline double Least(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
// A benchmark registered with its least repetition reported.
#define KEST_FILES_BENCHMARK(f) BENCHMARK(f)->ComputeStatistics("min", ::kest::files::bench::Least)

// Keeps the time per iteration of every run, for the ratios: a benchmark's
// time is the least of its repetitions (Least), else their median, else
// the time of its one run.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration) {
        times_[r.run_name.str()].push_back(r.GetAdjustedRealTime());
      } else if (r.aggregate_name == "min" || (r.aggregate_name == "median" && !least_.count(r.run_name.str()))) {
        least_[r.run_name.str()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // BM_<what>_<kind>'s time, 0 when it did not run.
  double Time(const char* what, const char* kind) const {
    const std::string name = std::string("BM_") + what + "_" + kind;
    if (auto m = least_.find(name); m != least_.end()) return m->second;
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    std::vector<double> t = it->second;
    std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
    return t[t.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> least_;
};

}  // namespace kest::files::bench
