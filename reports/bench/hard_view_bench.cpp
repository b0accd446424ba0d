// The equipment view of the reports over 100,000 items in 1,000
// departments, ordered by serial number: every row delivered, beside one
// plain SQLite join with ORDER BY over the same files. Not a test of the
// default run (label benchmark); it prints both times.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "platform/expr/expr.h"
#include "platform/files/bench/bench_folder.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/files/files.h"
#include "platform/runtime/thread.h"
#include "reports/report_views.h"

namespace kest::reports {
namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kDepartments = 1000;
constexpr int kItemsPerDepartment = 100;

// Four digits with leading zeros make text order agree with number order: 10 gives "0010" and
// 1009, the largest number used here, gives "1009".
std::string Segment(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

// Fills the six data files of the Hard kind in a folder of their own, so the view and the plain
// join in the test read the same records.
class HardViewBench : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string made = bench::MakeBenchFolder("kest-hardview");
    ASSERT_FALSE(made.empty());
    dir_ = made + "/";
    const std::vector<std::pair<std::string*, const char*>> paths = {
        {&core::DataFileName_TREE, "tree.tps"}, {&core::DataFileName_HARD, "hard.tps"},
        {&core::DataFileName_VEND, "vend.tps"}, {&core::DataFileName_TYPE, "type.tps"},
        {&core::DataFileName_ASSET, "asset.tps"}, {&core::DataFileName_USR, "usr.tps"}};
    // The plain join later opens the files through these same variables, so both readings follow
    // the folder chosen here.
    for (const auto& [path, name] : paths) *path = dir_ + name;
    for (const files::Declaration* d : KindFiles(ReportKind::Hard)) {
      files::Create(*d);
      files::Open(*d, files::kShared);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label;
    }
    // Every record below is added between this Logout and the one Commit after the loops, not in a
    // transaction for each record.
    files::Logout(60, {&core::TR, &core::HRD, &core::VND, &core::TYP});
    for (int v = 1; v <= 20; ++v) {
      files::Clear(core::VND);
      files::SetInt(core::VND, "VND:ID", v);
      files::SetString(core::VND, "VND:NAME", "Vendor " + std::to_string(v));
      files::Add(core::VND);
    }
    for (int t = 1; t <= 20; ++t) {
      files::Clear(core::TYP);
      files::SetString(core::TYP, "TYP:ID", Segment(t));
      files::SetString(core::TYP, "TYP:NAME", "Type " + std::to_string(t));
      files::Add(core::TYP);
    }
    long hid = 0;
    for (int d = 0; d < kDepartments; ++d) {
      files::Clear(core::TR);
      files::SetString(core::TR, "TR:ID", Segment(10 + d));
      files::SetString(core::TR, "TR:NAME", "Department " + std::to_string(d));
      files::Add(core::TR);
      for (int i = 0; i < kItemsPerDepartment; ++i) {
        // The number runs on across departments, from 1 to 100,000. The serial number made from it
        // jumps about: item 126 gets S997794 and item 127 gets S5710. As 1000003 is prime and
        // larger than any item number, no two items share a serial number.
        ++hid;
        files::Clear(core::HRD);
        files::SetInt(core::HRD, "HRD:HID", hid);
        // The department's segment comes first, then the item's own: the third item of the first
        // department is "00100012".
        files::SetString(core::HRD, "HRD:ID", Segment(10 + d) + Segment(10 + i));
        files::SetString(core::HRD, "HRD:TREE:ID", Segment(10 + d));
        files::SetString(core::HRD, "HRD:NAME", "Item " + std::to_string(hid));
        // serial numbers in no relation to the walk order
        files::SetString(core::HRD, "HRD:SNO", "S" + std::to_string((hid * 7919) % 1000003));
        // The remainder plus one stays within 1 to 20, the numbers given to vendors and types
        // above, so every item finds both. It is never 0, which the plain join leaves out.
        files::SetInt(core::HRD, "HRD:VEND:ID", 1 + hid % 20);
        files::SetString(core::HRD, "HRD:TYPE:ID", Segment(static_cast<int>(1 + hid % 20)));
        files::Add(core::HRD);
      }
    }
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Commit();
    // The adds are not checked one by one; this count shows whether an item is missing.
    ASSERT_EQ(files::Records(core::HRD), kDepartments * kItemsPerDepartment);
  }
  void TearDown() override {
    for (const files::Declaration* d : KindFiles(ReportKind::Hard)) files::Close(*d);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
};

TEST_F(HardViewBench, EveryRowOrderedBySerialNumber) {
  runtime::BatonLock lock;
  // The names are bound in a scope of their own, which is popped only after the view that was
  // opened with them is closed.
  expr::PushScope();
  BindKindNames(ReportKind::Hard);
  files::View view;
  const auto start = Clock::now();
  OpenKindView(view, ReportKind::Hard, "HRD:SNO", "");
  ASSERT_EQ(files::ErrorCode(), 0);
  const double opened = Ms(Clock::now() - start);
  std::size_t rows = 0;
  // Any error code ends the walk, a failed read as well as the end of the rows; the row count
  // checked below tells the two apart.
  for (view.Next(); files::ErrorCode() == 0; view.Next()) ++rows;
  const double viewMs = Ms(Clock::now() - start);
  view.Close();
  expr::PopScope();
  // Each department has items, so none adds an empty row and the count is exactly 1,000 times 100.
  EXPECT_EQ(rows, static_cast<std::size_t>(kDepartments * kItemsPerDepartment));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(core::DataFileName_TREE.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const auto& [file, as] : {std::pair{core::DataFileName_HARD, "h"}, std::pair{core::DataFileName_VEND, "v"},
                                 std::pair{core::DataFileName_TYPE, "y"}}) {
    const std::string attach = "ATTACH '" + file + "' AS " + as;
    ASSERT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  // every department, its items joined through their indexes (the
  // conditions of partial ones repeated), sorted by the serial number no
  // index holds
  const std::string sql =
      "SELECT t.\"ID\", t.\"NAME\", h.\"HID\", h.\"NAME\", h.\"SNO\", v.\"NAME\", y.\"NAME\" "
      "FROM main.data t LEFT JOIN h.data h ON h.\"k$TREE:ID\" = t.\"k$ID\" AND h.\"k$TREE:ID\" <> '' "
      "LEFT JOIN v.data v ON v.\"ID\" = h.\"VEND:ID\" AND v.\"ID\" <> 0 "
      "LEFT JOIN y.data y ON y.\"k$ID\" = h.\"k$TYPE:ID\" AND y.\"k$ID\" <> '' "
      "ORDER BY h.\"SNO\"";
  // The flags admit the two costs this query cannot avoid: reading the departments whole and
  // sorting by a column without an index.
  EXPECT_EQ(kest::bench::PlanFault(db, sql, kest::bench::kWholeTable | kest::bench::kSorts), "");
  sqlite3_stmt* join = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &join, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The clock starts after opening, attaching and preparing, while the view's time includes its
  // opening. The sort still counts, as it runs within the first step.
  const auto rawStart = Clock::now();
  std::size_t rawRows = 0;
  while (sqlite3_step(join) == SQLITE_ROW) {
    // Fetching all seven columns as text makes SQLite hand over the values, not just count the
    // rows.
    for (int c = 0; c < 7; ++c) (void)sqlite3_column_text(join, c);
    ++rawRows;
  }
  const double rawMs = Ms(Clock::now() - rawStart);
  sqlite3_finalize(join);
  sqlite3_close(db);
  EXPECT_EQ(rawRows, rows);

  std::printf("Hard view, %zu rows by HRD:SNO: opened (walked, filtered, sorted) in %.0f ms, all rows in %.0f ms\n",
              rows, opened, viewMs);
  std::printf("plain SQLite join with ORDER BY: %.0f ms; ratio %.1f\n", rawMs, viewMs / rawMs);
  // Only the view's time has a limit; the ratio to the plain join is printed and not checked.
  EXPECT_LT(viewMs, 3000.0);
}

}  // namespace
}  // namespace kest::reports
