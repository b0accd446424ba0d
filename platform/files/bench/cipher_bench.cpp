// An enciphered file against a plain one and raw SQLite, on the same
// records in one run: a keyed GET, a NEXT walk over a key, and ADDs inside
// one LOGOUT. Prints the enciphered file's speed as a share of the plain
// file's (target >= 0.7), and each as a share of raw SQLite's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <vector>
#include <map>
#include <string>

#include "platform/files/bench/bench_records.h"

namespace {

using namespace kest::files;
using namespace kest::files::bench;

std::string g_dir, g_plain_path, g_cipher_path, g_plain_add_path, g_cipher_add_path, g_owner = "bench-owner";

const Declaration PLN = BenchDeclaration("PLN", &g_plain_path, kCreate | kThread);
const Declaration ENC = BenchDeclaration("ENC", &g_cipher_path, kOwner | kEncrypt | kCreate | kThread, &g_owner);
const Declaration PLNA = BenchDeclaration("PLNA", &g_plain_add_path, kCreate | kThread);
const Declaration ENCA = BenchDeclaration("ENCA", &g_cipher_add_path, kOwner | kEncrypt | kCreate | kThread, &g_owner);

Raw g_raw, g_raw_add;

// Raw SQLite stepping one statement over the plain file's own table, in the
// walk's key order, reading the same columns: the walk's rows exactly as
// they are stored, beside the raw table laid out for SQLite alone.
struct OwnTable {
  sqlite3* db = nullptr;
  sqlite3_stmt* walk = nullptr;
  Raw::Row row;
  void Open(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    walk = kest::bench::PrepareRaw(db,
                                   "SELECT \"_id\", \"ID\", \"NAME\", \"CODE\", \"VEND\" FROM \"data\" "
                                   "WHERE \"k$NAME\" <> '' ORDER BY \"k$NAME\", \"_id\"");
  }
  void Close() {
    sqlite3_finalize(walk);
    sqlite3_close(db);
  }
} g_own;

void Setup() {
  g_dir = MakeFolder("kest-cipher-bench");  // says where, and on what file system
  g_plain_path = g_dir + "/plain.tps";
  g_cipher_path = g_dir + "/enciphered.tps";
  g_plain_add_path = g_dir + "/plain-adds.tps";
  g_cipher_add_path = g_dir + "/enciphered-adds.tps";
  for (const Declaration* d : {&PLN, &ENC, &PLNA, &ENCA}) FillLayer(*d);
  g_raw.Make(g_dir + "/raw.db");
  g_raw_add.Make(g_dir + "/raw-adds.db");
  g_own.Open(g_plain_path);
  kest::bench::PrintDurability(Durability(ENCA), kest::bench::RawDurability(g_raw_add.db));
}

int g_next_plain = kRows + 1, g_next_enciphered = kRows + 1, g_next_raw = kRows + 1;
void BM_Get_Plain(benchmark::State& state) { TimeGet(state, PLN); }
void BM_Get_Enciphered(benchmark::State& state) { TimeGet(state, ENC); }
void BM_Get_Raw(benchmark::State& state) { TimeGet(state, g_raw); }
void BM_Walk_Plain(benchmark::State& state) { TimeWalk(state, PLN); }
void BM_Walk_Enciphered(benchmark::State& state) { TimeWalk(state, ENC); }
void BM_Walk_Raw(benchmark::State& state) { TimeWalk(state, g_raw); }
int WalkOwnTable() {
  int n = 0;
  while (sqlite3_step(g_own.walk) == SQLITE_ROW) {
    g_own.row.id = sqlite3_column_int64(g_own.walk, 1);
    g_own.row.name = reinterpret_cast<const char*>(sqlite3_column_text(g_own.walk, 2));
    g_own.row.code = reinterpret_cast<const char*>(sqlite3_column_text(g_own.walk, 3));
    g_own.row.vend = sqlite3_column_int64(g_own.walk, 4);
    ++n;
  }
  sqlite3_reset(g_own.walk);
  return n;
}
void BM_Walk_RawOwnTable(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WalkOwnTable());
  state.SetItemsProcessed(state.iterations() * kRows);
}
void BM_AddInLogout_Plain(benchmark::State& state) { TimeAddInLogout(state, PLNA, g_next_plain); }
void BM_AddInLogout_Enciphered(benchmark::State& state) { TimeAddInLogout(state, ENCA, g_next_enciphered); }
void BM_AddInLogout_Raw(benchmark::State& state) { TimeAddInLogout(state, g_raw_add, g_next_raw); }

KEST_FILES_BENCHMARK(BM_Get_Raw);
KEST_FILES_BENCHMARK(BM_Get_Plain);
KEST_FILES_BENCHMARK(BM_Get_Enciphered);
KEST_FILES_BENCHMARK(BM_Walk_Raw)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_Walk_RawOwnTable)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_Walk_Plain)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_Walk_Enciphered)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_AddInLogout_Raw)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_AddInLogout_Plain)->Unit(benchmark::kMillisecond);
KEST_FILES_BENCHMARK(BM_AddInLogout_Enciphered)->Unit(benchmark::kMillisecond);

class RatioReporter : public TimesReporter {
 public:
  void PrintRatios() const {
    std::printf("\nspeed as a share of another (higher is faster; enciphered/plain target >= 0.7):\n");
    std::printf("  %-12s %18s %14s %18s\n", "", "enciphered/plain", "plain/raw", "enciphered/raw");
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      const double raw = Time(what, "Raw"), plain = Time(what, "Plain"), enc = Time(what, "Enciphered");
      if (raw <= 0 || plain <= 0 || enc <= 0) continue;
      std::printf("  %-12s %17.2fx %13.2fx %17.2fx\n", what, plain / enc, raw / plain, raw / enc);
    }
    const double own = Time("Walk", "RawOwnTable"), plain = Time("Walk", "Plain");
    if (own > 0 && plain > 0)
      std::printf("  Walk beside raw SQLite stepping over the plain file's own table: %.2fx\n", own / plain);
  }
};

// Paired rounds: in each, raw SQLite, the plain file and the enciphered
// one do the same work back to back, in an order drawn for the round, so
// that a stretch of a loaded machine weighs on the three alike; each
// round's ratios set them side by side, and their median is the figure
// (with the least and the most). The shares are speeds (higher is faster).
constexpr int kRounds = 31;
constexpr int kRoundGets = 2000, kRoundWalks = 4, kRoundBatches = 2;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void PairedRounds() {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](auto&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  std::mt19937 order(7), rng(3);
  struct Shares {
    std::vector<double> plainRaw, encipheredRaw, encipheredPlain, ownTableRaw;
  };
  std::map<std::string, Shares> shares;
  for (int round = 0; round < kRounds; ++round) {
    for (const char* what : {"Get", "Walk", "AddInLogout"}) {
      const std::string w = what;
      auto side = [&](int which) {
        // 0 raw SQLite, 1 the plain file, 2 the enciphered one
        if (w == "Get") {
          return seconds([&] {
            for (int i = 0; i < kRoundGets; ++i)
              benchmark::DoNotOptimize(which == 0 ? GetOne(g_raw, rng) : GetOne(which == 1 ? PLN : ENC, rng));
          });
        }
        if (w == "Walk") {
          return seconds([&] {
            for (int i = 0; i < kRoundWalks; ++i) {
              if (which == 3) {
                benchmark::DoNotOptimize(WalkOwnTable());
              } else {
                benchmark::DoNotOptimize(which == 0 ? WalkOnce(g_raw) : WalkOnce(which == 1 ? PLN : ENC));
              }
            }
          });
        }
        return seconds([&] {
          for (int i = 0; i < kRoundBatches; ++i) {
            if (which == 0) AddBatch(g_raw_add, g_next_raw);
            if (which == 1) AddBatch(PLNA, g_next_plain);
            if (which == 2) AddBatch(ENCA, g_next_enciphered);
          }
        });
      };
      // the walk also by raw SQLite over the plain file's own table (3): the
      // layer's table as it is stored, read by one statement
      std::vector<int> sides{0, 1, 2};
      if (w == "Walk") sides.push_back(3);
      std::shuffle(sides.begin(), sides.end(), order);
      double t[4] = {0, 0, 0, 0};
      for (int which : sides) t[which] = side(which);
      Shares& sh = shares[w];
      sh.plainRaw.push_back(t[0] / t[1]);
      sh.encipheredRaw.push_back(t[0] / t[2]);
      sh.encipheredPlain.push_back(t[1] / t[2]);
      if (w == "Walk") sh.ownTableRaw.push_back(t[0] / t[3]);
    }
  }
  std::printf("\npaired rounds (%d; in each, the same work of each side back to back, in a drawn order): the median of "
              "the rounds' shares of speed (least-most)\n",
              kRounds);
  std::printf("  %-12s %24s %24s %24s\n", "", "enciphered/raw", "plain/raw", "enciphered/plain");
  for (const char* what : {"Get", "Walk", "AddInLogout"}) {
    const Shares& sh = shares[what];
    auto cell = [](const std::vector<double>& v) {
      char text[64];
      std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", Median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    std::printf("  %-12s %24s %24s %24s\n", what, cell(sh.encipheredRaw).c_str(), cell(sh.plainRaw).c_str(),
                cell(sh.encipheredPlain).c_str());
    if (!sh.ownTableRaw.empty())
      std::printf("  %-12s raw SQLite over the plain file's own table, beside raw SQLite over its own: %s\n", "",
                  cell(sh.ownTableRaw).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Interleaved(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  Setup();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PairedRounds();
  for (const Declaration* d : {&PLN, &ENC, &PLNA, &ENCA}) Close(*d);
  g_raw.Close();
  g_raw_add.Close();
  g_own.Close();
  std::filesystem::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
