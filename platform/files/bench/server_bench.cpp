// The server back end against raw libpq doing the same work on the same
// server in the same run: a keyed GET, a NEXT walk over a key, ADDs inside
// one LOGOUT. Prints each as a share of raw libpq's speed (1.0 = as fast).
// Then the first page of a browse over a million rows, and ten station
// processes editing the same records and drawing one counter, on the
// server and on the shared folder.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "platform/files/bench/bench_dir.h"
#include "platform/files/bench/bench_table.h"
#include "platform/files/files.h"
#include "platform/files/tests/server_schema.h"
#include "platform/text/text.h"
#include "platform/files/bench/bench_folder.h"

namespace kest::files {
namespace {

constexpr int kRows = 5000;

using bench::BEN;
using bench::BenchPath;
std::string NameOf(int i) { return bench::NameOf(i, kRows); }

double Seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Raw {
  PGconn* c = nullptr;
  explicit Raw(const std::string& conninfo) { c = PQconnectdb(conninfo.c_str()); }
  ~Raw() { PQfinish(c); }
  void Exec(const char* sql) { PQclear(PQexec(c, sql)); }
  void Prepare(const char* name, const char* sql) { PQclear(PQprepare(c, name, sql, 0, nullptr)); }
  PGresult* Run(const char* name, std::initializer_list<std::string> params) {
    std::vector<const char*> v;
    for (const std::string& p : params) v.push_back(p.c_str());
    return PQexecPrepared(c, name, static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0);
  }
};

void Print(const char* what, int n, double layer, double raw) {
  std::printf("%-34s %6d ops  layer %8.1f µs/op  raw libpq %8.1f µs/op  ratio %.2f\n", what, n, layer * 1e6 / n,
              raw * 1e6 / n, raw / layer);
}
double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Rounds of one measure, the layer's and raw libpq's taken one right after
// the other: the ratio is the median of the rounds' ratios, so a machine
// busy with other work for a while weighs on both sides of a round alike.
struct Measure {
  std::vector<double> layer, raw;
  void Print(const char* what, int n) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < layer.size() && i < raw.size(); ++i) ratios.push_back(raw[i] / layer[i]);
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("%-34s %6d ops  layer %8.1f µs/op  raw libpq %8.1f µs/op  ratio %.2f (median of %zu rounds, "
                "%.2f..%.2f)\n",
                what, n, Best(layer) * 1e6 / n, Best(raw) * 1e6 / n, median, ratios.size(), ratios.front(),
                ratios.back());
  }
};

// Each measure is taken in several rounds, the layer and raw libpq by
// turns (so neither always meets the warmer server), each round on fresh
// tables, and the best round of each is compared. Raw libpq works on a
// table made LIKE the layer's (the same columns, the same indexes, the
// folded key column it fills itself): the same records stored and found
// the same way, without the layer.
TEST(ServerBench, LayerBesideRawLibpq) {
  KEST_ON_A_BENCHMARK_SERVER();
  testing::ServerSchema schema;
  const std::string folder = schema.Make();
  if (folder.empty()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
  Raw raw(schema.Settings());
  ASSERT_EQ(PQstatus(raw.c), CONNECTION_OK);

  constexpr int kRounds = 9;
  Measure adds, gets, walks;
  std::mt19937 rng(7);
  std::vector<int> ids(kRows);
  for (int& id : ids) id = static_cast<int>(rng() % kRows) + 1;
  for (int round = 0; round < kRounds; ++round) {
    const std::string n = std::to_string(round);
    const std::string table = "bench" + n + ".tps";
    BenchPath = folder + "/" + table;
    Create(BEN);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    Open(BEN, kShared);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    const std::string t = "t" + n;
    raw.Exec(("CREATE TABLE " + t + " (LIKE \"" + table + "\" INCLUDING ALL)").c_str());
    const std::string ins = "ins" + n, get = "get" + n, next = "next" + n;
    raw.Prepare(ins.c_str(), ("INSERT INTO " + t + " (\"_rev\", \"ID\", \"NAME\", \"CODE\", \"VEND\", \"k$NAME\") "
                              "VALUES (1, $1, $2, $3, $4, $5) RETURNING \"_id\"").c_str());
    raw.Prepare(get.c_str(), ("SELECT * FROM " + t + " WHERE \"ID\"=$1 AND \"ID\" <> 0").c_str());
    raw.Prepare(next.c_str(), ("SELECT * FROM " + t + " WHERE \"k$NAME\" <> '' AND (\"k$NAME\", \"_id\") > ($1, $2) "
                               "ORDER BY \"k$NAME\", \"_id\" LIMIT 1").c_str());

    // ADDs inside one transaction.
    auto layer_adds = [&] {
      adds.layer.push_back(Seconds([] {
        Logout(10, {&BEN});
        for (int i = 1; i <= kRows; ++i) {
          Clear(BEN);
          SetInt(BEN, "BEN:ID", i);
          SetString(BEN, "BEN:NAME", NameOf(i));
          SetString(BEN, "BEN:CODE", "C" + std::to_string(i));
          SetInt(BEN, "BEN:VEND", i % 50);
          Add(BEN);
        }
        Commit();
      }));
      ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    };
    auto raw_adds = [&] {
      adds.raw.push_back(Seconds([&] {
        raw.Exec(("BEGIN; LOCK TABLE " + t + " IN SHARE ROW EXCLUSIVE MODE").c_str());
        for (int i = 1; i <= kRows; ++i) {
          const std::string name = NameOf(i);
          PQclear(raw.Run(ins.c_str(), {std::to_string(i), name, "C" + std::to_string(i),
                                        std::to_string(i % 50), text::FoldKey(name)}));
        }
        raw.Exec("COMMIT");
      }));
    };
    auto layer_gets = [&] {
      gets.layer.push_back(Seconds([&] {
        for (int id : ids) {
          SetInt(BEN, "BEN:ID", id);
          Get(BEN, "BEN:BY_ID");
        }
      }));
    };
    auto raw_gets = [&] {
      gets.raw.push_back(Seconds([&] {
        for (int id : ids) PQclear(raw.Run(get.c_str(), {std::to_string(id)}));
      }));
    };
    auto layer_walk = [&] {
      int walked = 0;
      walks.layer.push_back(Seconds([&] {
        Set(BEN, "BEN:BY_NAME");
        for (Next(BEN); ErrorCode() == 0; Next(BEN)) ++walked;
      }));
      EXPECT_EQ(walked, kRows);
    };
    auto raw_walk = [&] {
      walks.raw.push_back(Seconds([&] {
        std::string name, rid = "0";
        for (int i = 0; i < kRows; ++i) {
          PGresult* r = raw.Run(next.c_str(), {name, rid});
          if (PQntuples(r) == 1) {
            rid = PQgetvalue(r, 0, PQfnumber(r, "\"_id\""));
            name = PQgetvalue(r, 0, PQfnumber(r, "\"k$NAME\""));
          }
          PQclear(r);
        }
      }));
    };
    // By turns: the layer first in even rounds, raw libpq first in odd ones.
    auto both = [&](const std::function<void()>& layer, const std::function<void()>& raw_side) {
      if (round % 2 == 0) {
        layer();
        raw_side();
      } else {
        raw_side();
        layer();
      }
    };
    both(layer_adds, raw_adds);
    raw.Exec(("ANALYZE " + t + "; ANALYZE \"" + table + "\"").c_str());
    both(layer_gets, raw_gets);
    both(layer_walk, raw_walk);
    Close(BEN);
  }
  adds.Print("ADD in one LOGOUT", kRows);
  gets.Print("keyed GET", kRows);
  walks.Print("NEXT walk beside one-row statements", kRows);
  const double raw_scan = Seconds([&] { raw.Exec("SELECT * FROM t0 ORDER BY \"k$NAME\", \"_id\""); });
  Print("NEXT walk beside one raw query, 5000", kRows, Best(walks.layer), raw_scan);
}

// Where the server keeps what the benchmarks write.
void PrintServerFolder() {
  if (const char* data = std::getenv("KEST_TEST_PG_DATA")) bench::PrintWhere("server data folder", data);
}

// A NEXT walk by name over 100,000 rows, every field of every row taken,
// beside one raw libpq query reading the same rows in the same order and
// taking every field of each. Target: the walk at 0.5 of the raw query's
// speed or better.
TEST(ServerBench, NextWalkOverAHundredThousandRowsBesideOneRawQuery) {
  KEST_ON_A_BENCHMARK_SERVER();
  testing::ServerSchema schema;
  const std::string folder = schema.Make();
  if (folder.empty()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
  PrintServerFolder();
  constexpr int kWalked = 100000;
  BenchPath = folder + "/walk.tps";
  Create(BEN);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  ASSERT_EQ(schema.Query("INSERT INTO \"walk.tps\" (\"ID\", \"NAME\", \"k$NAME\", \"CODE\", \"VEND\") "
                         "SELECT i, 'Item ' || ((i * 7919) % 100000), 'ITEM ' || ((i * 7919) % 100000), 'C' || i, "
                         "i % 50 FROM generate_series(1::bigint, 100000) i; ANALYZE \"walk.tps\""),
            "");
  Open(BEN, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Raw raw(schema.Settings());
  ASSERT_EQ(PQstatus(raw.c), CONNECTION_OK);
  raw.Prepare("all", "SELECT \"_id\", \"_rev\", \"ID\", \"NAME\", \"CODE\", \"VEND\", \"k$NAME\" FROM \"walk.tps\" "
                     "WHERE \"k$NAME\" <> '' ORDER BY \"k$NAME\", \"_id\"");
  struct Item {
    std::int64_t id = 0, vend = 0;
    std::string name, code;
  } item;
  // the fields found once, as a caller walking many rows does
  const FieldRef id = FindField(BEN, "BEN:ID"), name = FindField(BEN, "BEN:NAME"),
                 code = FindField(BEN, "BEN:CODE"), vend = FindField(BEN, "BEN:VEND");
  Measure walk;
  for (int round = 0; round < 7; ++round) {
    auto layer = [&] {
      int n = 0;
      walk.layer.push_back(Seconds([&] {
        Set(BEN, "BEN:BY_NAME");
        for (Next(BEN); ErrorCode() == 0; Next(BEN), ++n) {
          item.id = std::get<std::int64_t>(GetValue(id));
          item.name = std::get<std::string>(GetValue(name));
          item.code = std::get<std::string>(GetValue(code));
          item.vend = std::get<std::int64_t>(GetValue(vend));
        }
      }));
      EXPECT_EQ(n, kWalked);
    };
    auto raw_query = [&] {
      int n = 0;
      walk.raw.push_back(Seconds([&] {
        PGresult* r = raw.Run("all", {});
        for (int row = 0; row < PQntuples(r); ++row, ++n) {
          item.id = std::strtoll(PQgetvalue(r, row, 2), nullptr, 10);
          item.name.assign(PQgetvalue(r, row, 3), static_cast<std::size_t>(PQgetlength(r, row, 3)));
          item.code.assign(PQgetvalue(r, row, 4), static_cast<std::size_t>(PQgetlength(r, row, 4)));
          item.vend = std::strtoll(PQgetvalue(r, row, 5), nullptr, 10);
        }
        PQclear(r);
      }));
      EXPECT_EQ(n, kWalked);
    };
    if (round % 2 == 0) {
      layer();
      raw_query();
    } else {
      raw_query();
      layer();
    }
  }
  walk.Print("NEXT walk beside one raw query", kWalked);
  std::printf("(target: NEXT walk beside one raw query >= 0.5)\n");
  Close(BEN);
}

// The first page of a browse (a SET on a key and 25 NEXTs) over 1,000,000
// rows, made on the server in one statement.
TEST(ServerBench, FirstPageOfAMillionRowBrowse) {
  KEST_ON_A_BENCHMARK_SERVER();
  testing::ServerSchema schema;
  const std::string folder = schema.Make();
  if (folder.empty()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
  BenchPath = folder + "/big.tps";
  Create(BEN);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  ASSERT_EQ(schema.Query("INSERT INTO \"big.tps\" (\"ID\", \"NAME\", \"k$NAME\", \"CODE\", \"VEND\") "
                         "SELECT i, 'Item ' || ((i * 7919) % 1000000), 'ITEM ' || ((i * 7919) % 1000000), 'C' || i, "
                         "i % 50 FROM generate_series(1::bigint, 1000000) i; ANALYZE \"big.tps\""),
            "");
  Open(BEN, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    best = std::min(best, Seconds([] {
      Clear(BEN);
      SetString(BEN, "BEN:NAME", "Item 5");
      SetFrom(BEN, "BEN:BY_NAME");
      for (int i = 0; i < 25; ++i) Next(BEN);
    }));
    ASSERT_EQ(ErrorCode(), 0);
  }
  std::printf("first page of a 1M-row browse: %.2f ms (target < 5 ms)\n", best * 1e3);
  Close(BEN);
}

// ---- ten stations on the same records

constexpr int kStations = 10;
constexpr int kEditsPerStation = 1000;
std::string g_edits_path;
const Declaration EDT{
    .label = "EDT",
    .path = &g_edits_path,
    .attributes = kCreate | kThread,
    .fields = {{.name = "EDT:ID", .type = FieldType::Long}, {.name = "EDT:VALUE", .type = FieldType::Long}},
    .keys = {{.name = "EDT:BY_ID", .flags = kPrimary | kNoCase, .components = {"EDT:ID"}}}};
constexpr int kRecords = 10;  // records 1..10 are edited; record 0 is the counter

// One station: kEditsPerStation watched edits (tried again when another
// station changed the record meanwhile) and as many counter draws, each in
// a LOGOUT; the values drawn go to <out>.
TEST(EditStation, Run) {
  const char* folder = std::getenv("KEST_EDIT_FOLDER");
  const char* out = std::getenv("KEST_EDIT_OUT");
  if (folder == nullptr || out == nullptr) GTEST_SKIP() << "a station of the ten-station benchmark";
  g_edits_path = std::string(folder) + "/edits.tps";
  SetBusyTimeout(30000);
  // Ten stations opening at once may find the open-mode lock busy for a
  // moment, as the programs' openers do; they try again.
  for (int tries = 0; tries < 100; ++tries) {
    Open(EDT, kShared);
    if (ErrorCode() != kAccessDenied) break;
    usleep(100000);
  }
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  std::vector<std::int64_t> drawn;
  std::mt19937 rng(static_cast<unsigned>(getpid()));
  for (int i = 0; i < kEditsPerStation; ++i) {
    const int id = static_cast<int>(rng() % kRecords) + 1;
    for (;;) {
      Clear(EDT);
      SetInt(EDT, "EDT:ID", id);
      Watch(EDT);
      Get(EDT, "EDT:BY_ID");
      ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
      SetInt(EDT, "EDT:VALUE", GetInt(EDT, "EDT:VALUE") + 1);
      Put(EDT);
      if (ErrorCode() == 0) break;
      ASSERT_TRUE(ErrorCode() == kChanged || ErrorCode() == kAccessDenied) << ErrorCode() << FileErrorText();
    }
    for (;;) {
      Logout(30, {&EDT});
      ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
      Clear(EDT);
      SetInt(EDT, "EDT:ID", 0);
      Get(EDT, "EDT:BY_ID");
      const std::int64_t value = GetInt(EDT, "EDT:VALUE") + 1;
      SetInt(EDT, "EDT:VALUE", value);
      Put(EDT);
      Commit();
      if (ErrorCode() == 0) {
        drawn.push_back(value);
        break;
      }
    }
  }
  std::ofstream o(out);
  for (std::int64_t v : drawn) o << v << "\n";
}

extern "C" char** environ;

// Runs the ten stations on a folder (a directory or a server's) and checks
// that no edit and no counter value was lost; prints the throughput.
void TenStations(const std::string& folder, const std::string& marks, const char* what) {
  g_edits_path = folder + "/edits.tps";
  Create(EDT);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Open(EDT, kShared);
  for (int id = 0; id <= kRecords; ++id) {
    Clear(EDT);
    SetInt(EDT, "EDT:ID", id);
    Add(EDT);
  }
  Close(EDT);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::vector<pid_t> pids;
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kStations; ++s) {
    std::vector<std::string> env = {"KEST_EDIT_FOLDER=" + folder, "KEST_EDIT_OUT=" + marks + "/s" + std::to_string(s)};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=EditStation.Run";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::set<std::int64_t> values;
  std::size_t draws = 0;
  for (int s = 0; s < kStations; ++s) {
    std::ifstream in(marks + "/s" + std::to_string(s));
    for (std::int64_t v; in >> v; ++draws) values.insert(v);
  }
  EXPECT_EQ(draws, static_cast<std::size_t>(kStations * kEditsPerStation));
  EXPECT_EQ(values.size(), draws) << "every counter value distinct";
  Open(EDT, kShared);
  std::int64_t sum = 0;
  for (int id = 1; id <= kRecords; ++id) {
    Clear(EDT);
    SetInt(EDT, "EDT:ID", id);
    Get(EDT, "EDT:BY_ID");
    sum += GetInt(EDT, "EDT:VALUE");
  }
  Close(EDT);
  EXPECT_EQ(sum, kStations * kEditsPerStation) << "no edit lost";
  std::printf("%-14s %d stations x %d watched edits and counter draws: %.2f s, %.0f edits+draws/s\n", what,
              kStations, kEditsPerStation, seconds, 2.0 * kStations * kEditsPerStation / seconds);
}

TEST(ServerBench, TenStationsOnTheSameRecords) {
  KEST_ON_A_BENCHMARK_SERVER();
  testing::ServerSchema schema;
  const std::string server = schema.Make();
  if (server.empty()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
  const std::string dir = kest::bench::MakeBenchFolder("kest-stations");
  ASSERT_FALSE(dir.empty());
  std::filesystem::create_directory(dir + "/marks");
  TenStations(server, dir + "/marks", "server");
  std::filesystem::create_directory(dir + "/folder");
  TenStations(dir + "/folder", dir + "/marks", "shared folder");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kest::files
