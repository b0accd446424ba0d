// Asset records over 100,000 items: the search by inventory number
// (target < 50 ms) and the warranty check of the login (target < 100 ms),
// each beside raw SQLite doing the same work on the same files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "inventory/assets.h"
#include "inventory/tests/inventory_fixture.h"
#include "inventory/warranty.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/datetime/datetime.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;
// Keeps the fractions of a millisecond, which the raw lookups need.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kItems = 100000;
constexpr int kRuns = 5;  // the best of them counts

// Seven digits give the numbers one length, as in INV-0054321, so none is the beginning of another
// and a search for a full number finds one item.
std::string Number(long n) { return FormatInventoryNumber("INV-#######", n); }

class AssetsBench : public InventoryStation {
 protected:
  void Populate() {
    rt::BatonLock lock;
    files::CreateIfMissing(VND);
    for (const files::Declaration* d : {&HRD, &AST}) files::Open(*d, files::kShared);
    // One transaction spans both files, so that the 200,000 adds don't each pay for a commit.
    // Filling is not part of the measured time.
    files::Logout(120, {&HRD, &AST});
    const long today = datetime::Today();
    for (long hid = 1; hid <= kItems; ++hid) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, hid);
      // 100000 + hid has six digits from the first item to the last (100001 to 200000), so the ids
      // are distinct and of one length.
      files::SetString(HRD, HRD_ID, "0010" + std::to_string(100000 + hid));
      files::SetString(HRD, HRD_TREE_ID, "0010");
      files::SetString(HRD, HRD_NAME, "Item " + std::to_string(hid));
      files::SetInt(HRD, HRD_TREELEVEL, 2);
      // every tenth item written off
      files::SetInt(HRD, HRD_ARC, hid % 10 == 0 ? today - 100 : 0);
      files::Add(HRD);
      files::Clear(AST);
      files::SetInt(AST, AST_HID, hid);
      files::SetString(AST, AST_INVNO, Number(hid));
      // warranties spread over three years from a year ago
      files::SetInt(AST, AST_WARRANTY, today - 365 + (hid * 7919) % 1095);
      files::SetInt(AST, AST_VEND_ID, 1 + hid % 20);
      files::Add(AST);
      // Stops at the first failed add, so that ErrorCode still holds its error for the assertion
      // after the loop.
      if (files::ErrorCode() != 0) break;
    }
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    for (const files::Declaration* d : {&HRD, &AST}) files::Close(*d);
  }
};

// Fills the files, times both lookups through the program's own routines, then repeats them on a
// plain SQLite connection. The hit counts of both sides are compared, so that the ratio speaks of
// equal work.
TEST_F(AssetsBench, SearchByInventoryNumberAndTheWarrantyCheck) {
  Populate();
  const long today = datetime::Today();
  const long days = WarrantyDays();

  // Higher than any real run, so the first measurement replaces it.
  double searchMs = 1e9, checkMs = 1e9;
  std::size_t found = 0;
  long ending = 0;
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : {&HRD, &AST, &AVND, &USR_, &TR}) files::Open(*d, files::kShared);
    for (int run = 0; run < kRuns; ++run) {
      const auto start = Clock::now();
      AssetCriteria c;
      // Each run asks for another number, 54321 to 54325, so no run repeats the search before it.
      c.number = Number(54321 + run);
      const std::vector<long> hits = ItemsByAssets(c);
      // as the search window does: each found item read for its row
      for (const long hid : hits) {
        files::Clear(HRD);
        files::SetInt(HRD, HRD_HID, hid);
        files::Get(HRD, HRD_BY_HID);
      }
      searchMs = std::min(searchMs, Ms(Clock::now() - start));
      found = hits.size();
    }
    for (int run = 0; run < kRuns; ++run) {
      const auto start = Clock::now();
      ending = CountWarrantiesEnding(today, today + days);
      checkMs = std::min(checkMs, Ms(Clock::now() - start));
    }
    for (const files::Declaration* d : {&HRD, &AST, &AVND, &USR_, &TR}) files::Close(*d);
  }
  EXPECT_EQ(found, 1u);
  EXPECT_GT(ending, 0);

  // raw SQLite: the same lookups on the same files, through the same
  // indexes (partial ones: the conditions of their OPT keys are repeated)
  sqlite3* db = nullptr;
  // Read-only, so the comparison can't alter the files it measures.
  ASSERT_EQ(sqlite3_open_v2(AST.path->c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const std::string attach = "ATTACH DATABASE '" + *HRD.path + "' AS h";
  ASSERT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // each through its index, the plan checked
  auto prepare = [db](const std::string& sql) {
    // EXPECT is used here because ASSERT returns without a value, which a lambda that yields a
    // statement can't do. A failed prepare leaves a null pointer, and the assertion below the
    // three statements ends the test.
    EXPECT_EQ(kest::bench::PlanFault(db, sql), "");
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    return st;
  };
  sqlite3_stmt* byNumber =
      prepare("SELECT \"HID\",\"INVNO\" FROM main.data WHERE \"k$INVNO\">=?1 AND \"k$INVNO\"<?2 AND \"k$INVNO\"<>''");
  sqlite3_stmt* item = prepare("SELECT * FROM h.data WHERE \"HID\"=?1 AND \"HID\"<>0");
  // BETWEEN takes in both ends, today and today + days. The join to the items drops those written
  // off, whose ARC is not 0.
  sqlite3_stmt* warranty =
      prepare("SELECT count(*) FROM main.data a JOIN h.data b ON b.\"HID\"=a.\"HID\" AND b.\"HID\"<>0 "
              "WHERE a.\"WARRANTY\" BETWEEN ?1 AND ?2 AND a.\"WARRANTY\"<>0 AND b.\"ARC\"=0");
  ASSERT_TRUE(byNumber != nullptr && item != nullptr && warranty != nullptr);
  const std::string rawDurability = kest::bench::RawDurability(db);
  double rawSearchMs = 1e9, rawCheckMs = 1e9;
  long rawFound = 0, rawEnding = 0;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    const std::string number = Number(54321 + run);
    std::string past = number;
    // Raising the last character gives the upper end of the prefix range: from INV-0054321 up to,
    // but without, INV-0054322. This matches the search by beginning in ItemsByAssets.
    past.back() = static_cast<char>(past.back() + 1);
    // SQLITE_TRANSIENT makes SQLite copy the text, since both strings end with this run while the
    // statement lives on.
    sqlite3_bind_text(byNumber, 1, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(byNumber, 2, past.c_str(), -1, SQLITE_TRANSIENT);
    rawFound = 0;
    while (sqlite3_step(byNumber) == SQLITE_ROW) {
      sqlite3_bind_int64(item, 1, sqlite3_column_int64(byNumber, 0));
      while (sqlite3_step(item) == SQLITE_ROW) {
        // Each column is fetched, so that the raw side also pays for reading the whole row, as the
        // other side does with its Get.
        for (int c = 0; c < sqlite3_column_count(item); ++c) (void)sqlite3_column_text(item, c);
      }
      // A statement must be reset before it takes new values; without this the next bind would be
      // refused.
      sqlite3_reset(item);
      ++rawFound;
    }
    sqlite3_reset(byNumber);
    rawSearchMs = std::min(rawSearchMs, Ms(Clock::now() - start));
  }
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    sqlite3_bind_int64(warranty, 1, today);
    sqlite3_bind_int64(warranty, 2, today + days);
    if (sqlite3_step(warranty) == SQLITE_ROW) rawEnding = sqlite3_column_int64(warranty, 0);
    sqlite3_reset(warranty);
    rawCheckMs = std::min(rawCheckMs, Ms(Clock::now() - start));
  }
  // The statements go first: sqlite3_close refuses to close a connection that still has some.
  sqlite3_finalize(byNumber);
  sqlite3_finalize(item);
  sqlite3_finalize(warranty);
  sqlite3_close(db);
  EXPECT_EQ(rawFound, 1);
  EXPECT_EQ(rawEnding, ending) << "both count the same items";

  {
    rt::BatonLock lock;
    files::Open(AST, files::kShared);
    kest::bench::PrintDurability(files::Durability(AST), rawDurability);
    files::Close(AST);
  }
  // The raw time is held to at least 0.001 ms in the ratio, so that a run too short to measure
  // can't divide by zero.
  std::printf("search by inventory number over %d items: %.2f ms (limit 50); raw SQLite: %.3f ms; ratio %.1f\n", kItems,
              searchMs, rawSearchMs, searchMs / std::max(rawSearchMs, 1e-3));
  std::printf("warranty check at login over %d items (%ld ending within %ld days): %.2f ms (limit 100); raw SQLite: "
              "%.3f ms; ratio %.1f\n",
              kItems, ending, days, checkMs, rawCheckMs, checkMs / std::max(rawCheckMs, 1e-3));
  // The limits come after the printing, and EXPECT lets the test go on, so one slow lookup hides
  // neither figure.
  EXPECT_LT(searchMs, 50.0);
  EXPECT_LT(checkMs, 100.0);
}

}  // namespace
}  // namespace kest::inventory::testing
