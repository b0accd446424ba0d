// How fast the directories are on large data. Prints its times; run it
// with ctest -L benchmark or by hand.
//
//   kind page   10,000 types in 100 kinds: choosing a kind of 3 types
//               shows its first page in under 5 ms
//   re-stamp    a type's new icon reaches its 10,000 items in under 1 s,
//               within 3 times plain SQLite updating the same rows in one
//               transaction (the best of three runs of each)
//   merge       a vendor of 10,000 items and 1,000 mapping rows merged into
//               another in under 2 s, within 3 times plain SQLite updating
//               the same rows in one transaction
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "inventory/tests/directory_fixture.h"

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
  // Every column of the file's table but the record number, each set to
  // itself: the rest of a record as the driver writes it back.
  std::string Unchanged(const files::Declaration& d, const std::string& except) {
    std::string set;
    for (const std::string& c : Query(d, "SELECT name FROM pragma_table_info('data') WHERE name <> '_id'"))
      if (c != except && c != "_rev") set += ", \"" + c + "\" = \"" + c + "\"";
    return set;
  }
  // Plain SQLite: one prepared update per row, in one transaction.
  double RawUpdates(const files::Declaration& d, const std::string& select, const std::string& update) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(std::string(text::TrimRight(*d.path)).c_str(), &db), SQLITE_OK);
    std::vector<std::int64_t> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, select.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, update.c_str(), -1, &st, nullptr);
    for (std::int64_t r : rows) {
      sqlite3_bind_int64(st, 1, r);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = Ms(Clock::now() - start);
    sqlite3_close(db);
    return ms;
  }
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
  const std::string rows = "SELECT _id FROM data WHERE rtrim(\"TYPE:ID\") = '10' AND \"ICON\" < 0";
  double column = 1e9, record = 1e9;
  for (int run = 0; run < 3; ++run) {
    column = std::min(column, RawUpdates(core::HRD, rows, "UPDATE data SET \"ICON\" = -" + std::to_string(20 + run) +
                                                               ", _rev = _rev + 1 WHERE _id = ?"));
    record = std::min(record, RawUpdates(core::HRD, rows,
                                         "UPDATE data SET \"ICON\" = -" + std::to_string(30 + run) + ", _rev = _rev + 1" +
                                             Unchanged(core::HRD, "ICON") + " WHERE _id = ?"));
  }
  std::printf("re-stamp: 10,000 items in %.1f ms (limit 1000 ms); plain SQLite %.1f ms for the whole records "
              "(ratio %.2f, limit 3), %.1f ms for the icon column alone (ratio %.2f)\n",
              ours, record, ours / record, column, ours / column);
  EXPECT_LT(ours, 1000.0);
  EXPECT_LT(ours, 3 * record);
}

TEST_F(DirectoriesBench, TheMergeOfAVendorOfTenThousandItems) {
  Bulk({&core::VND, &core::HRD, &core::HWIZ}, [] {
    for (long v : {10L, 11L}) {
      files::Clear(core::VND);
      files::SetInt(core::VND, core::VND_ID, v);
      files::SetString(core::VND, core::VND_NAME, v == 10 ? "Dell" : "Dell Inc.");
      files::Add(core::VND);
    }
    for (long n = 1; n <= 10000; ++n) AddItem(n, "", 0, 10);
    for (long n = 10001; n <= 12000; ++n) AddItem(n, "", 0, 11);
    for (long m = 1; m <= 1000; ++m) {
      files::Clear(core::HWIZ);
      files::SetString(core::HWIZ, core::HWIZ_NAME, "DELL " + std::to_string(m));
      files::SetInt(core::HWIZ, core::HWIZ_VENDID, 10);
      files::Add(core::HWIZ);
    }
  });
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
  const double ours = Ms(Clock::now() - start);
  ASSERT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(Query(core::HRD, "SELECT count(*) FROM data WHERE \"VEND:ID\" = 11"), std::vector<std::string>{"12000"});
  EXPECT_EQ(Query(core::HWIZ, "SELECT count(*) FROM data WHERE \"VENDID\" = 11"), std::vector<std::string>{"1000"});
  ASSERT_TRUE(drv().Close(list));
  ASSERT_TRUE(drv().WaitAllEnded());
  CloseFiles();
  // the same rows moved back by plain SQLite, the key columns with them
  const std::string items = "SELECT _id FROM data WHERE \"VEND:ID\" = 11 AND _id <= 10000";
  const std::string mapping = "SELECT _id FROM data WHERE \"VENDID\" = 11";
  const double column =
      RawUpdates(core::HRD, items, "UPDATE data SET \"VEND:ID\" = 10, _rev = _rev + 1 WHERE _id = ?") +
      RawUpdates(core::HWIZ, mapping, "UPDATE data SET \"VENDID\" = 10, _rev = _rev + 1 WHERE _id = ?");
  const double record =
      RawUpdates(core::HRD, "SELECT _id FROM data WHERE \"VEND:ID\" = 10",
                 "UPDATE data SET \"VEND:ID\" = 11, _rev = _rev + 1" + Unchanged(core::HRD, "VEND:ID") + " WHERE _id = ?") +
      RawUpdates(core::HWIZ, "SELECT _id FROM data WHERE \"VENDID\" = 10",
                 "UPDATE data SET \"VENDID\" = 11, _rev = _rev + 1" + Unchanged(core::HWIZ, "VENDID") + " WHERE _id = ?");
  std::printf("merge: 10,000 items and 1,000 mapping rows in %.1f ms (limit 2000 ms); plain SQLite %.1f ms for the "
              "whole records (ratio %.2f, limit 3), %.1f ms for the reference columns alone (ratio %.2f)\n",
              ours, record, ours / record, column, ours / column);
  EXPECT_LT(ours, 2000.0);
  EXPECT_LT(ours, 3 * record);
}

}  // namespace
}  // namespace kest::inventory
