// How long a name search over 100,000 items takes in program time (the
// window's timer ticks), limit 10 s, and that ?STOP ends a running search
// at once; then the same search in real time on the folder and on the
// server (at most twice the folder's time, the fastest of three searches
// each), and over 1,000,000 items on the server (under 10 s). Prints its
// times; run it with ctest -L benchmark or by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "inventory/searches.h"
#include "inventory/tests/inventory_fixture.h"
#include "inventory/tests/server_station.h"
#include "platform/files/bench/bench_dir.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;
using rt::Prop;

constexpr long kItems = 100000;

class SearchBench : public InventoryStation {
 protected:
  // kItems items in one department, every thousandth a "Dell", written in
  // one transaction.
  void AddItems() {
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Logout(60, {&HRD});
    for (long hid = 1; hid <= kItems; ++hid) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, hid);
      files::SetString(HRD, HRD_ID, std::to_string(1000000 + hid));
      files::SetString(HRD, HRD_TREE_ID, "0010");
      files::SetString(HRD, HRD_NAME, (hid % 1000 == 0 ? "Dell " : "Item ") + std::to_string(hid));
      files::SetInt(HRD, HRD_TREELEVEL, 1);
      files::Add(HRD);
    }
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(HRD);
  }
  // A search for "dell" run to its end, the timer advanced at once: its
  // real time in seconds, with the results it found.
  double SearchSeconds(std::size_t* found) {
    std::string picked;
    drv().Start([&] { picked = Find_Hard("dell"); });
    EXPECT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find("P21$WINDOW");
    EXPECT_NE(w, 0u);
    if (w == 0) return 0;
    long ticks = 0;
    const auto start = Clock::now();
    while (drv().ReadLong(w, "?STOP", Prop::Hide) == 0 && ticks < 100000) {
      if (!drv().Advance(10)) break;
      ++ticks;
    }
    const double real = std::chrono::duration<double>(Clock::now() - start).count();
    *found = drv().Rows(w, "?LIST1").size();
    EXPECT_TRUE(drv().Press(w, "?CLOSE"));
    EXPECT_TRUE(drv().WaitAllEnded());
    return real;
  }
  // The fastest of three searches: on a machine shared with other work,
  // taken time only ever adds.
  double FastestSearchSeconds(std::size_t* found) {
    double fastest = SearchSeconds(found);
    for (int i = 1; i < kSearches; ++i) fastest = std::min(fastest, SearchSeconds(found));
    return fastest;
  }
  static constexpr int kSearches = 3;
};

TEST_F(SearchBench, ANameSearchOverAHundredThousandItems) {
  AddItems();
  if (HasFatalFailure()) return;
  std::string picked;
  drv().Start([&] { picked = Find_Hard("dell"); });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  long ticks = 0;
  const auto start = Clock::now();
  while (drv().ReadLong(w, "?STOP", Prop::Hide) == 0 && ticks < 100000) {
    ASSERT_TRUE(drv().Advance(10));
    ++ticks;
  }
  const double real = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), static_cast<std::size_t>(kItems / 1000));
  std::printf("name search over %ld items: %ld timer events, %.2f s of program time (limit 10 s), %.2f s real\n", kItems,
              ticks, static_cast<double>(ticks) / 100.0, real);
  EXPECT_LT(ticks, 1000);

  // a second search, stopped after three events: the next event does nothing more
  ASSERT_TRUE(drv().Press(w, "?GO"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(drv().Advance(10));
  ASSERT_TRUE(drv().Press(w, "?STOP"));
  EXPECT_EQ(drv().ReadLong(w, "?STOP", Prop::Hide), 1);
  const std::size_t found = drv().Rows(w, "?LIST1").size();
  ASSERT_TRUE(drv().Advance(10));
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), found);
  std::printf("stopped after 3 timer events with %zu results; none added after the stop\n", found);
  ASSERT_TRUE(drv().Press(w, "?CLOSE"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SearchBench, TheNameSearchOnTheServerBesideTheFolder) {
  KEST_ON_A_BENCHMARK_SERVER();
  AddItems();
  std::size_t found = 0;
  files::bench::PrintWhere("data folder", dir_);
  const double folder = FastestSearchSeconds(&found);
  EXPECT_EQ(found, static_cast<std::size_t>(kItems / 1000));
  files::testing::ServerSchema schema;
  if (MoveDataToServer(schema, {&TR, &HRD, &SFT, &SSFT, &TYP, &AST}).empty()) {
    if (files::testing::SkipWithoutServer()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
    return;
  }
  if (const char* data = std::getenv("KEST_TEST_PG_DATA")) files::bench::PrintWhere("server data folder", data);
  AddItems();
  const double server = FastestSearchSeconds(&found);
  EXPECT_EQ(found, static_cast<std::size_t>(kItems / 1000));
  std::printf(
      "name search over %ld items, real time (fastest of %d): folder %.2f s, server %.2f s, server/folder %.2f "
      "(limit 2)\n",
      kItems, kSearches, folder, server, server / folder);
  EXPECT_LE(server, 2 * folder + 0.05);  // a twentieth of a second for a machine busy elsewhere

  // nine more copies of the items, made on the server in one statement each
  constexpr long kMore = 9;
  const std::string columns = schema.Query(
      "SELECT string_agg(quote_ident(column_name), ', ' ORDER BY ordinal_position) FROM information_schema.columns "
      "WHERE table_schema = current_schema() AND table_name = 'hard.tps' AND column_name NOT IN ('_id', '_rev')");
  ASSERT_EQ(columns.find("error"), std::string::npos) << columns;
  for (long copy = 1; copy <= kMore; ++copy) {
    const std::string offset = std::to_string(copy * kItems);
    std::string values = columns;
    auto replace = [&values](const std::string& column, const std::string& by) {
      const std::size_t at = (", " + values + ",").find(", " + column + ",");
      ASSERT_NE(at, std::string::npos) << column << " in " << values;
      values.replace(at, column.size(), by);
    };
    replace("\"HID\"", "\"HID\" + " + offset);
    replace("\"ID\"", "(\"ID\"::bigint + " + offset + ")::text");
    replace("\"k$ID\"", "(\"k$ID\"::bigint + " + offset + ")::text");
    ASSERT_EQ(schema.Query("INSERT INTO \"hard.tps\" (" + columns + ") SELECT " + values +
                           " FROM \"hard.tps\" WHERE \"HID\" <= " + std::to_string(kItems)),
              "");
  }
  ASSERT_EQ(schema.Query("ANALYZE \"hard.tps\""), "");
  const double million = SearchSeconds(&found);
  EXPECT_EQ(found, static_cast<std::size_t>((kMore + 1) * kItems / 1000));
  std::printf("name search over %ld items on the server, real time: %.2f s (limit 10 s)\n", (kMore + 1) * kItems,
              million);
  EXPECT_LT(million, 10);
  CloseDataFiles();
}

}  // namespace
}  // namespace kest::inventory::testing
