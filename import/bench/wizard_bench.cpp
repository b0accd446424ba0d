// The software-list wizard without questions over 20,000 collected rows
// that hold 2,000 distinct names, beside raw SQLite doing the same look-ups
// and inserts (mapping by name, catalogue entry, mapping row, counters) in
// one transaction. Prints both times and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "import/bench/bench_data.h"
#include "import/import.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using namespace kest;
using namespace kest::import::bench;

constexpr int kRows = 20000;
constexpr int kNames = 2000;

// 7919 and 2,000 have no common factor, so any 2,000 rows in a row give each name once, in mixed
// order: row 0 gives 0, row 1 gives 1919, row 2 gives 1838. Row 2000 gives 0 again, so the first
// 2,000 rows bring all the names and the other 18,000 repeat them. The largest product, 19999 *
// 7919, fits an int.
std::string NameOf(int row) { return "Program " + std::to_string((row * 7919) % kNames) + " (x86) Версия"; }

std::string g_dir;
// Filled by the benchmarks and printed by main. The index of g_raw_s is the variant; a value stays
// 0 if its benchmark did not run.
double g_wizard_s = 0, g_raw_s[2] = {0, 0};
std::string g_raw_durability;

// Runs once before the benchmarks. It makes the data directory, fills the collected rows and
// registers the import's procedures, so none of this is timed.
void Setup() {
  g_dir = FreshDataDir("wizard-bench-layer");
  Fill(core::STR, [] {
    files::Clear(core::STR);
    files::SetInt(core::STR, core::STR_ID, 2140);
    files::SetInt(core::STR, core::STR_LANG, 1);
    files::SetString(core::STR, core::STR_DATA, "Наименование");
    files::Add(core::STR);
  });
  collector::DataFileName_WS = g_dir + "ws.tps";
  Fill(collector::WS, [] {
    for (int i = 0; i < kRows; ++i) {
      files::Clear(collector::WS);
      // A hundred rows share a run number, so the rows belong to runs 1 to 200. The raw table is
      // filled by the same formula.
      files::SetInt(collector::WS, "WS:ID", 1 + i / 100);
      files::SetString(collector::WS, "WS:NAME", NameOf(i));
      files::Add(collector::WS);
    }
  });
  import::RegisterImportProcedures();
}

void BM_WizardWithoutQuestions(benchmark::State& state) {
  for (auto _ : state) {
    long result = 0;
    g_wizard_s =
        TimeWizardStep(&import::Wizard_Software, "P33$WINDOW", [](rt::HeadlessDriver&, rt::WindowId) {}, "?NEXT1", result);
    state.SetIterationTime(g_wizard_s);
    // A result other than 1 marks the benchmark as failed, so a short time from an unfinished
    // wizard is not taken for a good one.
    if (result != 1) state.SkipWithError("the wizard did not finish");
  }
}

// The same work with SQLite alone: for every row the mapping is looked up by
// name; an unknown name draws its counter, adds the catalogue entry and the
// mapping row. Variant 0 keeps the counters in the run's transaction;
// variant 1 draws each in a committed transaction of its own in a counter
// database, as counters shared by stations must be.
void BM_RawSqlite(benchmark::State& state) {
  const bool apart = state.range(0) == 1;
  for (auto _ : state) {
    // Each pass starts with a new directory, so the mapping is empty and all 2,000 names have to
    // be added.
    const std::string dir = FreshDir("wizard-bench-raw");
    sqlite3* db = nullptr;
    sqlite3_open((dir + "raw.db").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE ws (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT);"
                 "CREATE INDEX ws_id ON ws(id);"
                 "CREATE TABLE hwiz (rid INTEGER PRIMARY KEY, name TEXT, softid INTEGER);"
                 "CREATE UNIQUE INDEX hwiz_name ON hwiz(name COLLATE NOCASE);"
                 "CREATE TABLE ssft (rid INTEGER PRIMARY KEY, id INTEGER, name TEXT);"
                 "CREATE UNIQUE INDEX ssft_name ON ssft(name COLLATE NOCASE);"
                 "CREATE TABLE counters (name TEXT PRIMARY KEY COLLATE NOCASE, value INTEGER);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ws (id, name) VALUES (?1, ?2)", -1, &add, nullptr);
    // The rows are loaded in one transaction before the clock starts.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const std::string n = NameOf(i);
      sqlite3_bind_int(add, 1, 1 + i / 100);
      sqlite3_bind_text(add, 2, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(add);
      sqlite3_reset(add);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt *entry = nullptr, *map = nullptr, *draw = nullptr;
    // the reads through their indexes, their plans checked
    sqlite3_stmt* walk = kest::bench::PrepareRaw(db, "SELECT name FROM ws ORDER BY id, rid");
    sqlite3_stmt* find = kest::bench::PrepareRaw(db, "SELECT rid FROM hwiz WHERE name = ?1 COLLATE NOCASE");
    g_raw_durability = kest::bench::RawDurability(db);
    sqlite3_prepare_v2(db, "INSERT INTO ssft (id, name) VALUES (?1, ?2)", -1, &entry, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO hwiz (name, softid) VALUES (?1, ?2)", -1, &map, nullptr);
    // In variant 0 this is the same connection, so a draw belongs to the run's transaction. In
    // variant 1 it is replaced by a second database with a counters table of its own.
    sqlite3* cdb = db;
    if (apart) {
      sqlite3_open((dir + "counters.db").c_str(), &cdb);
      sqlite3_exec(cdb, "CREATE TABLE counters (name TEXT PRIMARY KEY COLLATE NOCASE, value INTEGER);", nullptr,
                   nullptr, nullptr);
    }
    // The first draw stores 10 and each later one adds 1, so the 2,000 names get 10 to 2009.
    sqlite3_prepare_v2(cdb, "INSERT INTO counters VALUES (?1, 10) ON CONFLICT(name) DO UPDATE SET value = value + 1", -1,
                       &draw, nullptr);
    sqlite3_stmt* value = kest::bench::PrepareRaw(cdb, "SELECT value FROM counters WHERE name = ?1");
    const auto start = std::chrono::steady_clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Rows come by run number and then in the order they were added, which is the order of NameOf.
    // The walk stays open while the loop adds to other tables.
    while (sqlite3_step(walk) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(walk, 0));
      sqlite3_bind_text(find, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      const bool found = sqlite3_step(find) == SQLITE_ROW;
      // Reset at once, as the statement can take the next name only after a reset.
      sqlite3_reset(find);
      if (found) continue;
      // Only the separate database gets its own transaction. In variant 0 the run's transaction is
      // already open on this connection, and SQLite does not nest BEGIN.
      if (apart) sqlite3_exec(cdb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_text(draw, 1, "SSOFT", -1, SQLITE_STATIC);
      sqlite3_step(draw);
      sqlite3_reset(draw);
      if (apart) sqlite3_exec(cdb, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_bind_text(value, 1, "SSOFT", -1, SQLITE_STATIC);
      sqlite3_step(value);
      const std::int64_t id = sqlite3_column_int64(value, 0);
      sqlite3_reset(value);
      sqlite3_bind_int64(entry, 1, id);
      sqlite3_bind_text(entry, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(entry);
      sqlite3_reset(entry);
      sqlite3_bind_text(map, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(map, 2, id);
      sqlite3_step(map);
      sqlite3_reset(map);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double& took = g_raw_s[apart ? 1 : 0];
    took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(took);
    // Every statement is finalized before its connection is closed. The second connection is
    // closed only if there is one, as otherwise cdb is db and would be closed twice.
    for (sqlite3_stmt* st : {add, walk, find, entry, map, draw, value}) sqlite3_finalize(st);
    if (apart) sqlite3_close(cdb);
    sqlite3_close(db);
    fs::remove_all(dir);
  }
}

// One iteration, since Setup fills the wizard's data only once. The reported time is the one
// handed to SetIterationTime, so building and removing the raw database does not count.
BENCHMARK(BM_WizardWithoutQuestions)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlite)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Setup();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Opened again because its durability is asked for outside the wizard.
  files::Open(core::HWIZ, files::kShared);
  kest::bench::PrintDurability(files::Durability(core::HWIZ), g_raw_durability);
  files::Close(core::HWIZ);
  std::printf("software wizard, %d rows, %d names: %.3f s (limit 5 s)\n", kRows, kNames, g_wizard_s);
  // A variant left out by a filter on the command line has time 0; the ratio is then printed as
  // 0.0 instead of dividing by zero.
  std::printf("raw SQLite, counters in the run's transaction: %.3f s (wizard/raw %.1f)\n", g_raw_s[0],
              g_raw_s[0] > 0 ? g_wizard_s / g_raw_s[0] : 0.0);
  std::printf("raw SQLite, each counter committed on its own: %.3f s (wizard/raw %.1f)\n", g_raw_s[1],
              g_raw_s[1] > 0 ? g_wizard_s / g_raw_s[1] : 0.0);
  DropDataDir(g_dir);
  // The limit is only reported: the program returns 0 either way, so a script has to read this
  // line.
  std::printf("%s\n", g_wizard_s < 5.0 ? "within the limit" : "OVER the limit");
  return 0;
}
