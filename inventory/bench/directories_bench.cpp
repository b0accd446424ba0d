// How fast the directories are on large data. Prints its times; run it
// with ctest -L benchmark or by hand.
//
//   kind page   10,000 types in 100 kinds: choosing a kind of 3 types
//               shows its first page in under 5 ms
//   re-stamp    a type's new icon reaches its 10,000 items in under 1 s,
//               within 3 times plain SQLite saving the type and updating the
//               items' icon column, one row at a time (the best of three
//               runs of each)
//   merge       a vendor of 10,000 items and 1,000 mapping rows merged into
//               another in under 2 s, within 3 times plain SQLite updating
//               the vendor column of the same rows, one row at a time, in
//               one transaction over the same files (the best of three
//               merges of each)
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "inventory/tests/directory_fixture.h"
#include "platform/files/bench/raw_sqlite.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;
using testing::DirectoryStation;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long g_icon = 7;
long PickSeven() { return g_icon; }

class DirectoriesBench : public DirectoryStation {
 protected:
  // Writes many records in one transaction on the test's thread.
  template <class F>
  void Bulk(std::initializer_list<const files::Declaration*> decls, F&& fill) {
    rt::BatonLock lock;
    for (const files::Declaration* d : decls) ASSERT_EQ(core::FileOpenCounted(*d), 0);
    files::Logout(60, std::vector<const files::Declaration*>(decls));
    fill();
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0);
    for (const files::Declaration* d : decls) core::FileCloseCounted(*d);
  }
  static void AddType(const std::string& id, const std::string& name, long icon, long kind) {
    files::Clear(core::TYP);
    files::SetString(core::TYP, core::TYP_ID, id);
    files::SetString(core::TYP, core::TYP_NAME, name);
    files::SetInt(core::TYP, core::TYP_ICON, icon);
    files::SetInt(core::TYP, core::TYP_TYPES, kind);
    files::Add(core::TYP);
  }
  static void AddItem(long n, const std::string& type, long icon, long vendor) {
    files::Clear(core::HRD);
    files::SetInt(core::HRD, core::HRD_HID, n);
    char id[48];
    std::snprintf(id, sizeof id, "%04ld%04ld", 10 + n / 9000, 10 + n % 9000);
    files::SetString(core::HRD, core::HRD_ID, id);
    files::SetString(core::HRD, core::HRD_TREE_ID, "0010");
    files::SetString(core::HRD, core::HRD_NAME, "Item " + std::to_string(n));
    files::SetString(core::HRD, core::HRD_TYPE_ID, type);
    files::SetInt(core::HRD, core::HRD_ICON, icon);
    files::SetInt(core::HRD, core::HRD_VEND_ID, vendor);
    files::Add(core::HRD);
  }
  // Plain SQLite doing the same change as a user of SQLite writes it, in
  // one transaction over the same files (main: the first, a1.. the
  // others): each change either one UPDATE of the column that changes over
  // the rows a query finds (`rows` given: the query through the index of
  // that column, the condition of its partial index repeated, then a
  // prepared UPDATE of that column for each row found, its record number
  // bound), or one statement as it is (`rows` empty). Every plan checked.
  // Its milliseconds, the commit's sync included.
  struct RawStep {
    std::string rows;       // SELECT of the record numbers, or ""
    std::string statement;  // the UPDATE of one row (?1 its number), or the statement
  };
  double RawChange(std::initializer_list<const files::Declaration*> files, const std::vector<RawStep>& steps) {
    sqlite3* db = nullptr;
    const std::vector<const files::Declaration*> all(files);
    EXPECT_EQ(sqlite3_open(std::string(text::TrimRight(*all[0]->path)).c_str(), &db), SQLITE_OK);
    for (std::size_t i = 1; i < all.size(); ++i) {
      const std::string attach =
          "ATTACH DATABASE '" + std::string(text::TrimRight(*all[i]->path)) + "' AS a" + std::to_string(i);
      EXPECT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    auto prepare = [db](const std::string& sql) {
      EXPECT_EQ(kest::bench::PlanFault(db, sql), "");
      sqlite3_stmt* st = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      return st;
    };
    std::vector<std::pair<sqlite3_stmt*, sqlite3_stmt*>> prepared;
    for (const RawStep& step : steps)
      prepared.emplace_back(step.rows.empty() ? nullptr : prepare(step.rows), prepare(step.statement));
    rawDurability_ = kest::bench::RawDurability(db);
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto [rows, statement] : prepared) {
      if (rows == nullptr) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        continue;
      }
      std::vector<std::int64_t> found;
      while (sqlite3_step(rows) == SQLITE_ROW) found.push_back(sqlite3_column_int64(rows, 0));
      for (std::int64_t r : found) {
        sqlite3_bind_int64(statement, 1, r);
        sqlite3_step(statement);
        sqlite3_reset(statement);
      }
    }
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const double ms = Ms(Clock::now() - start);
    for (auto [rows, statement] : prepared) {
      sqlite3_finalize(rows);
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return ms;
  }
  // Both sides' durability, the program's read through an open of HRD.
  void PrintDurability() {
    rt::BatonLock lock;
    core::FileOpenCounted(core::HRD);
    const std::string ours = files::Durability(core::HRD);
    core::FileCloseCounted(core::HRD);
    kest::bench::PrintDurability(ours, rawDurability_);
  }
  std::string rawDurability_;
};

TEST_F(DirectoriesBench, TheFirstPageOfASmallKind) {
  Bulk({&core::TTYP, &core::TYP}, [] {
    for (long k = 0; k < 100; ++k) {
      files::Clear(core::TTYP);
      files::SetInt(core::TTYP, core::TTYP_ID, 10 + k);
      files::SetString(core::TTYP, core::TTYP_NAME, "Вид " + std::to_string(1000 + k));
      files::Add(core::TTYP);
    }
    // kind 10 gets 3 types; the others share the rest
    for (long t = 0; t < 10000; ++t) {
      const long kind = t < 3 ? 10 : 11 + t % 99;
      AddType(std::to_string(100 + t), "Тип " + std::to_string(100000 + (t * 7919) % 100000), 5, kind);
    }
  });
  drv().Start("Browse:Type");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId list = drv().Find("P47$QUICKWINDOW");
  ASSERT_TRUE(drv().ChooseTab(list, "?CURRENTTAB", 2));
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const char* kind = run % 2 == 0 ? "Вид 1000" : "Вид 1050";
    const auto start = Clock::now();
    ASSERT_TRUE(drv().Type(list, "?TEMP:TTYP", kind));
    const double ms = Ms(Clock::now() - start);
    if (run % 2 == 0) {
      EXPECT_EQ(drv().Rows(list, "?BROWSE:1").size(), 3u);
      best = std::min(best, ms);
    }
  }
  std::printf("kind page: first page of a kind of 3 types among 10,000 in %.2f ms (limit 5 ms)\n", best);
  EXPECT_LT(best, 5.0);
}

TEST_F(DirectoriesBench, TheReStampOfTenThousandItems) {
  Kind(10, "Принтеры");
  Bulk({&core::TYP, &core::HRD}, [] {
    AddType("10", "Принтер", 5, 10);
    AddType("11", "Сканер", 5, 10);
    for (long n = 1; n <= 10000; ++n) AddItem(n, "10", -5, 0);
    for (long n = 10001; n <= 12000; ++n) AddItem(n, "11", -5, 0);
  });
  SetIconPicker(&PickSeven);
  drv().Start("Browse:Type");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId list = drv().Find("P47$QUICKWINDOW");
  // the best of three icon changes, each re-stamping all 10,000 items
  double ours = 1e9;
  for (long icon : {7L, 9L, 11L}) {
    g_icon = icon;
    ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
    ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
    const rt::WindowId form = drv().Find("P35$QUICKWINDOW");
    ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
    const auto start = Clock::now();
    ASSERT_TRUE(drv().Press(form, "?OK"));
    ours = std::min(ours, Ms(Clock::now() - start));
    for (const auto& m : drv().messages()) ADD_FAILURE() << m.text;
    ASSERT_FALSE(drv().IsOpen(form));
    EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE \"ICON\" = " + std::to_string(-icon)),
              std::vector<std::string>{"10000"});
  }
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());
  CloseFiles();
  // The type's record saved, then the icon of its items that follow it:
  // one UPDATE a row, and (for the note) one of all of them.
  const std::string type = "UPDATE data SET \"ICON\" = 9, \"_rev\" = \"_rev\" + 1 WHERE \"k$ID\" = '10' AND \"k$ID\" <> ''";
  const std::string items = " WHERE \"k$TYPE:ID\" = '10' AND \"k$TYPE:ID\" <> '' AND \"ICON\" < 0";
  double raw = 1e9, once = 1e9;
  for (int run = 0; run < 3; ++run) {
    const std::string set = "UPDATE data SET \"ICON\" = -" + std::to_string(20 + run) + ", \"_rev\" = \"_rev\" + 1";
    raw = std::min(raw, RawChange({&core::TYP}, {{"", type}}) +
                            RawChange({&core::HRD}, {{"SELECT _id FROM data" + items, set + " WHERE _id = ?1"}}));
    once = std::min(once, RawChange({&core::TYP}, {{"", type}}) + RawChange({&core::HRD}, {{"", set + items}}));
  }
  EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE \"ICON\" = -22"), std::vector<std::string>{"10000"});
  PrintDurability();
  std::printf("re-stamp: 10,000 items in %.1f ms (limit 1000 ms); plain SQLite updating their icon column %.1f ms "
              "(ratio %.2f, limit 3), in one UPDATE of all %.1f ms (ratio %.2f)\n",
              ours, raw, ours / raw, once, ours / once);
  EXPECT_LT(ours, 1000.0);
  EXPECT_LT(ours, 3 * raw);
  EXPECT_LT(ours, 3 * once);
}

TEST_F(DirectoriesBench, TheMergeOfAVendorOfTenThousandItems) {
  // The two vendors, made again where a merge deleted one.
  auto vendors = [] {
    for (long v : {10L, 11L}) {
      files::Clear(core::VND);
      files::SetInt(core::VND, core::VND_ID, v);
      files::Get(core::VND, core::VND_BY_ID);
      if (files::ErrorCode() == 0) continue;
      files::Clear(core::VND);
      files::SetInt(core::VND, core::VND_ID, v);
      files::SetString(core::VND, core::VND_NAME, v == 10 ? "Dell" : "Dell Inc.");
      files::Add(core::VND);
    }
  };
  Bulk({&core::VND, &core::HRD, &core::HWIZ}, [&] {
    vendors();
    for (long n = 1; n <= 10000; ++n) AddItem(n, "", 0, 10);
    for (long n = 10001; n <= 12000; ++n) AddItem(n, "", 0, 11);
    for (long m = 1; m <= 1000; ++m) {
      files::Clear(core::HWIZ);
      files::SetString(core::HWIZ, core::HWIZ_NAME, "DELL " + std::to_string(m));
      files::SetInt(core::HWIZ, core::HWIZ_VENDID, 10);
      files::Add(core::HWIZ);
    }
  });
  // The same merge by plain SQLite, moving the same rows back (vendor 11
  // into 10), or (for the note) forth again in one UPDATE a file: the rows
  // found through the vendor's index (counted for the question as they are
  // found), the vendor's column of the items and the mapping changed and
  // the vendor deleted, in one transaction over the merge's files.
  auto rawMerge = [&](int from, int to, bool once) {
    const std::string f = std::to_string(from), t = std::to_string(to);
    const std::string items = " WHERE \"VEND:ID\" = " + f + " AND \"VEND:ID\" <> 0 AND _id <= 10000";
    const std::string mapping = " WHERE \"VENDID\" = " + f + " AND \"VENDID\" <> 0";
    const std::string setItems = "UPDATE main.data SET \"VEND:ID\" = " + t + ", \"_rev\" = \"_rev\" + 1";
    const std::string setMapping = "UPDATE a1.data SET \"VENDID\" = " + t + ", \"_rev\" = \"_rev\" + 1";
    const RawStep vendor{"", "DELETE FROM a2.data WHERE \"ID\" = " + f + " AND \"ID\" <> 0"};
    if (once) {
      return RawChange({&core::HRD, &core::HWIZ, &core::VND, &core::AST},
                       {{"", "SELECT count(*) FROM main.data" + items}, {"", "SELECT count(*) FROM a1.data" + mapping},
                        {"", setItems + items}, {"", setMapping + mapping}, vendor});
    }
    return RawChange({&core::HRD, &core::HWIZ, &core::VND, &core::AST},
                     {{"SELECT _id FROM main.data" + items, setItems + " WHERE _id = ?1"},
                      {"SELECT _id FROM a1.data" + mapping, setMapping + " WHERE _id = ?1"}, vendor});
  };
  // the best of three merges of each (six of the one UPDATE a file)
  double ours = 1e9, raw = 1e9, once = 1e9;
  for (int round = 0; round < 3; ++round) {
    if (round > 0) Bulk({&core::VND}, vendors);
    drv().Start("Browse:Vend");
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId list = drv().Find("P8$QUICKWINDOW");
    ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
    ASSERT_TRUE(drv().Press(list, "?SELECT:3"));
    const rt::WindowId merge = drv().Find("P1$WINDOW");
    ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
    // The merge asks first and tells what it did after: both answered.
    drv().QueueMessageAnswer(rt::button::Yes);
    drv().QueueMessageAnswer(rt::button::Ok);
    const auto start = Clock::now();
    ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
    ASSERT_TRUE(drv().Settle());
    ours = std::min(ours, Ms(Clock::now() - start));
    ASSERT_FALSE(drv().IsOpen(merge));
    EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE \"VEND:ID\" = 11"), std::vector<std::string>{"12000"});
    EXPECT_EQ(Query(core::HWIZ, "SELECT count(*) FROM data WHERE \"VENDID\" = 11"), std::vector<std::string>{"1000"});
    ASSERT_TRUE(drv().Close(list));
    ASSERT_TRUE(drv().WaitAllEnded());
    CloseFiles();
    raw = std::min(raw, rawMerge(11, 10, false));
    EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE \"VEND:ID\" = 10"), std::vector<std::string>{"10000"});
    EXPECT_EQ(Query(core::HWIZ, "SELECT count(*) FROM data WHERE \"VENDID\" = 10"), std::vector<std::string>{"1000"});
    // and in one UPDATE a file, forth and back, each vendor made again
    // before the merge that deletes it
    for (const auto& [from, to] : {std::pair{10, 11}, std::pair{11, 10}}) {
      Bulk({&core::VND}, vendors);
      CloseFiles();
      once = std::min(once, rawMerge(from, to, true));
      EXPECT_EQ(Query(core::HWIZ, "SELECT count(*) FROM data WHERE \"VENDID\" = " + std::to_string(to)),
                std::vector<std::string>{"1000"});
    }
  }
  PrintDurability();
  std::printf("merge: 10,000 items and 1,000 mapping rows in %.1f ms (limit 2000 ms); plain SQLite updating their "
              "vendor column %.1f ms (ratio %.2f, limit 3), in one UPDATE a file %.1f ms (ratio %.2f, limit 3); the "
              "best of three of each (of six of the one UPDATE)\n",
              ours, raw, ours / raw, once, ours / once);
  EXPECT_LT(ours, 2000.0);
  EXPECT_LT(ours, 3 * raw);
  EXPECT_LT(ours, 3 * once);
}

}  // namespace
}  // namespace kest::inventory
