// How fast the equipment journal opens on a large history: 1,000,000 rows
// over 20,000 items and three years. Prints its times beside plain SQLite
// reading the same first page from the same file; run it with
// ctest -L benchmark or by hand.
//
//   first page        Browse:BHard opened, newest rows first: under 10 ms
//   item filter       the journal narrowed to one item: under 20 ms
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "core/journals.h"
#include "inventory/tests/inventory_fixture.h"
#include "platform/files/bench/raw_sqlite.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;
// The double keeps fractions of a millisecond: 1,500 microseconds give 1.5, not 1.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr long kRows = 1000000;
// With kRows this leaves 1,000,000 / 20,000 = 50 rows for an item, more than kPage, so an item's
// page is full too.
constexpr long kItems = 20000;
constexpr long kDays = 3 * 365;
constexpr std::size_t kPage = 20;

class JournalBench : public InventoryStation {
 protected:
  // The account's id and family are the ones Populate writes into BHR_USR_ID and BHR_USER of its
  // rows.
  void SetUp() override {
    InventoryStation::SetUp();
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Reports}}});
    LogIn("Петров");
  }
  // Holds the baton throughout and adds the rows between one Logout and one Commit, so the million
  // rows cost a single commit. It returns void because ASSERT_EQ may stand only in such a method.
  void Populate() {
    rt::BatonLock lock;
    files::Create(BHR);
    files::Open(BHR, files::kShared);
    files::Logout(600, {&BHR});
    const long today = datetime::Today();
    for (long id = 1; id <= kRows; ++id) {
      files::Clear(BHR);
      files::SetInt(BHR, BHR_ID, id);
      // The product comes before the division, which drops the fraction: id 1 gives today - 1095,
      // id 500,000 today - 548, id 1,000,000 today. Dates never fall as the id rises.
      files::SetInt(BHR, BHR_DATE, today - kDays + id * kDays / kRows);
      // Stays within 1 to 8,640,000, never 0: id 1,091 gives 8,639,630, then id 1,092 wraps round
      // to 7,549.
      files::SetInt(BHR, BHR_TIME, 1 + (id * 7919) % 8640000);
      files::SetInt(BHR, BHR_OPERATION, hard_operation::Paste);
      // 104729 shares no factor with 20,000, so 20,000 ids in a row reach each item once. Ids 1
      // and 20,001 both give item 4,730, and both get the name ending in 1.
      files::SetInt(BHR, BHR_HARD_ID, 1 + (id * 104729) % kItems);
      files::SetString(BHR, BHR_HARD_NAME, "Компьютер " + std::to_string(id % kItems));
      files::SetString(BHR, BHR_OLD_TREE_ID, "0010");
      files::SetString(BHR, BHR_OLD_TREE_NAME, "Бухгалтерия");
      files::SetString(BHR, BHR_NEW_TREE_ID, "0020");
      files::SetString(BHR, BHR_NEW_TREE_NAME, "Склад");
      files::SetInt(BHR, BHR_USR_ID, 1);
      files::SetString(BHR, BHR_USER, "Петров");
      files::Add(BHR);
      ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    }
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(BHR);
  }
  // Plain SQLite reading the first page, newest first (all of it, or one item's).
  double Raw(long item) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(BHR.path->c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* page = nullptr;
    const std::string columns = "SELECT \"DATE\",\"TIME\",\"OPERATION\",\"HARD:NAME\",\"OLD:TREE:NAME\",\"NEW:TREE:NAME\","
                                "\"USER\",\"STATION\",\"ID\" FROM data ";
    // Item 0 means the whole journal, as item numbers start at 1. HARD:ID leading the second order
    // leaves the result newest first, since WHERE holds it to one value; _id comes last to settle
    // ties.
    const std::string sql =
        item == 0 ? columns + "ORDER BY \"DATE\" DESC,\"TIME\" DESC,\"ID\" DESC,_id DESC LIMIT ?"
                  : columns + "WHERE \"HARD:ID\"=? ORDER BY \"HARD:ID\" DESC,\"DATE\" DESC,\"TIME\" DESC,\"ID\" DESC,_id DESC LIMIT ?";
    EXPECT_EQ(kest::bench::PlanFault(db, sql), "");
    rawDurability_ = kest::bench::RawDurability(db);
    // Opening the file and checking the plan stay outside the time; preparing, binding and reading
    // are inside it.
    const auto start = Clock::now();
    sqlite3_prepare_v2(db, sql.c_str(), -1, &page, nullptr);
    EXPECT_NE(page, nullptr) << sqlite3_errmsg(db);
    // The LIMIT is parameter 1 for the whole journal, but parameter 2 when an item's number is
    // bound before it.
    int n = 1;
    if (item != 0) sqlite3_bind_int64(page, n++, item);
    sqlite3_bind_int64(page, n, static_cast<sqlite3_int64>(kPage));
    std::size_t rows = 0;
    while (page != nullptr && sqlite3_step(page) == SQLITE_ROW) {
      // Reading the values makes their fetching and conversion to text part of the time. The 9
      // must follow the list in columns.
      for (int c = 0; c < 9; ++c) (void)sqlite3_column_text(page, c);
      ++rows;
    }
    const double ms = Ms(Clock::now() - start);
    EXPECT_GT(rows, 0u);
    sqlite3_finalize(page);
    sqlite3_close(db);
    return ms;
  }
  // Set by Raw, so a Raw must have run before it is printed.
  std::string rawDurability_;
};

TEST_F(JournalBench, FirstPageAndAnItemsPageOfAMillionRows) {
  const auto filled = Clock::now();
  Populate();
  std::printf("populated %ld journal rows in %.0f ms\n", kRows, Ms(Clock::now() - filled));

  double openMs = 1e9, itemMs = 1e9, rawOpen = 1e9, rawItem = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    drv().Start("Browse:BHard");
    ASSERT_TRUE(drv().Settle());
    const double ms = Ms(Clock::now() - start);
    const rt::WindowId w = drv().Find("BHARD$BROWSE");
    ASSERT_NE(w, 0u);
    ASSERT_FALSE(drv().Rows(w, "?LIST").empty());
    openMs = std::min(openMs, ms);

    // Gives items 1, 998, 1995, 2992 and 3989, so no round repeats an earlier filter.
    const long item = 1 + round * 997;
    ASSERT_TRUE(drv().Edit(w, "?F:ITEM", std::to_string(item)));
    const auto filtering = Clock::now();
    ASSERT_TRUE(drv().Press(w, "?APPLY"));
    ASSERT_TRUE(drv().Settle());
    itemMs = std::min(itemMs, Ms(Clock::now() - filtering));
    ASSERT_FALSE(drv().Rows(w, "?LIST").empty());
    ASSERT_TRUE(drv().Close(w));
    ASSERT_TRUE(drv().WaitAllEnded());
    rawOpen = std::min(rawOpen, Raw(0));
    rawItem = std::min(rawItem, Raw(item));
  }
  {
    rt::BatonLock lock;
    files::Open(BHR, files::kShared);
    kest::bench::PrintDurability(files::Durability(BHR), rawDurability_);
    files::Close(BHR);
  }
  std::printf("first page: %.2f ms (window opened and filled); plain SQLite %.3f ms; ratio %.1f\n", openMs, rawOpen,
              openMs / rawOpen);
  std::printf("item filter: %.2f ms; plain SQLite %.3f ms; ratio %.1f\n", itemMs, rawItem, itemMs / rawItem);
  // Only these fixed limits can fail the test on speed; the ratios are just printed, and openMs
  // includes the window while rawOpen does not.
  EXPECT_LT(openMs, 10.0);
  EXPECT_LT(itemMs, 20.0);
}

}  // namespace
}  // namespace kest::inventory::testing
