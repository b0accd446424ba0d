// How fast the structure window is on a large enterprise: 100,000 items in
// 1,000 departments (9,091 of them top-level), one department of 2,000
// items, a tenth of them computers with software. Prints its times; run it
// with ctest -L benchmark or by hand.
//
//   department list   a rebuild of the department list (a refresh seen on
//                     a department without items), under 50 ms
//   select            selecting the large department, which rebuilds both
//                     item lists, under 300 ms and within 3 times the time
//                     that plain SQLite takes to read the same rows
//   computers         a department of 300 computers with 1,000 programs
//                     each, selected in the window, on the folder and on the
//                     server: under 2 s on the server
//   refresh           another station saves an item in the large department
//                     this window shows: the next key here rebuilds, reading
//                     what one rebuild of the department list plus one read
//                     of the department's items read, and nothing else
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "inventory/tests/inventory_fixture.h"
#include "inventory/tests/server_station.h"
#include "platform/files/bench/bench_dir.h"
#include "platform/files/bench/raw_sqlite.h"
#include "inventory/tree.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kDepartments = 1000;
constexpr int kItems = 100000;
constexpr int kLargeItems = 2000;
constexpr int kLargeComputers = 100;  // top-level, each with 19 parts
constexpr int kProgramsPerComputer = 5;
constexpr int kTopPerDepartment = 9;

std::string Segment(long n) {
  char s[24];
  std::snprintf(s, sizeof s, "%04ld", n);
  return s;
}

class TreeBench : public InventoryStation {
 protected:
  // The enterprise, written in a few large transactions.
  void Populate() {
    rt::BatonLock lock;
    for (const files::Declaration* d : {&TR, &HRD, &SFT, &SSFT, &TYP}) files::Open(*d, files::kShared);
    files::Logout(60, {&TR, &HRD, &SFT, &SSFT, &TYP});
    auto type = [](const char* id, const char* name, int software, long icon) {
      files::Clear(TYP);
      files::SetString(TYP, TYP_ID, id);
      files::SetString(TYP, TYP_NAME, name);
      files::SetInt(TYP, TYP_SOFTREQUIRED, software);
      files::SetInt(TYP, TYP_ICON, icon);
      files::Add(TYP);
    };
    type("PC", "Компьютер", 1, 5);
    type("PART", "Деталь", 0, 60);
    for (long c = 1; c <= 50; ++c) {
      files::Clear(SSFT);
      files::SetInt(SSFT, SSFT_ID, c);
      files::SetString(SSFT, SSFT_NAME, "Программа " + std::to_string(c));
      files::Add(SSFT);
    }
    long top = 10;  // the counter "H"
    long hid = 0;
    long sft = 0;
    auto item = [&](const std::string& id, const std::string& department, long level, const char* typeId) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, ++hid);
      files::SetString(HRD, HRD_ID, id);
      files::SetString(HRD, HRD_TREE_ID, department);
      files::SetString(HRD, HRD_NAME, "Item " + std::to_string(hid));
      files::SetInt(HRD, HRD_TREELEVEL, level);
      files::SetString(HRD, HRD_TYPE_ID, typeId);
      files::SetInt(HRD, HRD_ICON, level == 1 ? -5 : -60);
      files::SetString(HRD, HRD_COMPUTERNAME, level == 1 ? "PC-" + std::to_string(hid) : "");
      files::Add(HRD);
    };
    for (int d = 0; d < kDepartments; ++d) {
      const std::string id = Segment(10 + d);
      files::Clear(TR);
      files::SetString(TR, TR_ID, id);
      files::SetString(TR, TR_NAME, "Отдел " + std::to_string(d + 1));
      files::SetInt(TR, TR_TREELEVEL, 1);
      files::SetInt(TR, TR_ICON, 1 + d % 20);
      files::Add(TR);
      // the first department is the large one, the last has no items
      int count = d == 0 ? kLargeItems : d == kDepartments - 1 ? 0 : (kItems - kLargeItems) / (kDepartments - 2);
      if (d == 1) count += (kItems - kLargeItems) % (kDepartments - 2);
      const int tops = d == 0 ? kLargeComputers : kTopPerDepartment;
      std::vector<std::string> parents;
      for (int t = 0; t < tops && t < count; ++t) {
        parents.push_back(Segment(top++));
        item(parents.back(), id, 1, "PC");
        if (d == 0)
          for (int p = 0; p < kProgramsPerComputer; ++p) {
            files::Clear(SFT);
            files::SetInt(SFT, SFT_ID, ++sft);
            files::SetInt(SFT, SFT_HARD_ID, hid);
            files::SetInt(SFT, SFT_SSOFT_ID, 1 + (sft % 50));
            files::SetInt(SFT, SFT_DATE_REV, 20240000 + p);
            files::Add(SFT);
          }
      }
      for (int c = static_cast<int>(parents.size()); c < count; ++c) {
        const std::size_t parent = static_cast<std::size_t>(c) % parents.size();
        item(parents[parent] + Segment(10 + c / static_cast<int>(parents.size())), id, 2, "PART");
      }
      if (files::ErrorCode() != 0) break;
    }
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    ASSERT_EQ(files::Records(HRD), kItems);
    ASSERT_LE(top - 10, 9990);
    for (const files::Declaration* d : {&TR, &HRD, &SFT, &SSFT, &TYP}) files::Close(*d);
  }

  // Plain SQLite reading what a rebuild of the large department reads: its
  // items in department order, each item's type, the software of each
  // computer and each program's catalogue entry; the fastest of `rounds`
  // reads on the same connections, as the program reads on its own.
  std::string rawDurability_;
  double RawRead(std::size_t& rows, int rounds) {
    // one connection, the files attached: the items' query holds one read
    // transaction over all of them while the others run beside it
    sqlite3* hrd = nullptr;
    sqlite3_open_v2(HRD.path->c_str(), &hrd, SQLITE_OPEN_READONLY, nullptr);
    for (auto [file, schema] : {std::pair{&TYP, "t"}, std::pair{&SFT, "s"}, std::pair{&SSFT, "c"}}) {
      const std::string attach = "ATTACH DATABASE '" + *file->path + "' AS " + schema;
      EXPECT_EQ(sqlite3_exec(hrd, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(hrd);
    }
    sqlite3 *typ = hrd, *sftDb = hrd, *ssft = hrd;
    // each through its index (the conditions of partial ones repeated), the plan checked
    auto prepare = [](sqlite3* db, const std::string& sql) {
      EXPECT_EQ(kest::bench::PlanFault(db, sql), "");
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
      return st;
    };
    sqlite3_stmt* items =
        prepare(hrd,
                "SELECT \"HID\",\"ID\",\"TREE:ID\",\"NAME\",\"TREELEVEL\",\"ICON\",\"TYPE:ID\",\"COMPUTERNAME\" "
                "FROM data WHERE \"k$TREE:ID\"=? AND \"k$TREE:ID\"<>'' ORDER BY \"k$TREE:ID\", _id");
    sqlite3_stmt* type = prepare(typ, "SELECT \"NAME\",\"SOFTREQUIRED\" FROM t.data WHERE \"k$ID\"=? AND \"k$ID\"<>''");
    sqlite3_stmt* soft = prepare(
        sftDb, "SELECT \"ID\",\"SSOFT:ID\" FROM s.data WHERE \"HARD:ID\"=? ORDER BY \"HARD:ID\",\"DATE_REV\",_id");
    sqlite3_stmt* cat = prepare(ssft, "SELECT \"NAME\" FROM c.data WHERE \"ID\"=? AND \"ID\"<>0");
    rawDurability_ = kest::bench::RawDurability(hrd);
    EXPECT_TRUE(items && type && soft && cat) << sqlite3_errmsg(hrd);
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
    rows = 0;
    const auto start = Clock::now();
    if (items && type && soft && cat) {
      sqlite3_bind_text(items, 1, "0010", -1, SQLITE_STATIC);
      while (sqlite3_step(items) == SQLITE_ROW) {
        ++rows;
        const std::string typeId(reinterpret_cast<const char*>(sqlite3_column_text(items, 6)));
        sqlite3_bind_text(type, 1, typeId.c_str(), -1, SQLITE_TRANSIENT);
        bool software = false;
        if (sqlite3_step(type) == SQLITE_ROW) software = sqlite3_column_int(type, 1) != 0;
        sqlite3_reset(type);
        if (!software) continue;
        sqlite3_bind_int64(soft, 1, sqlite3_column_int64(items, 0));
        while (sqlite3_step(soft) == SQLITE_ROW) {
          ++rows;
          sqlite3_bind_int64(cat, 1, sqlite3_column_int64(soft, 1));
          if (sqlite3_step(cat) == SQLITE_ROW) (void)sqlite3_column_text(cat, 0);
          sqlite3_reset(cat);
        }
        sqlite3_reset(soft);
      }
    }
    best = std::min(best, Ms(Clock::now() - start));
    }
    for (sqlite3_stmt* s : {items, type, soft, cat}) sqlite3_finalize(s);
    sqlite3_close(hrd);
    return best;
  }
};

TEST_F(TreeBench, DepartmentListAndALargeDepartment) {
  const auto filled = Clock::now();
  Populate();
  std::printf("populated %d items in %d departments in %.0f ms\n", kItems, kDepartments, Ms(Clock::now() - filled));

  const auto opening = Clock::now();
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  std::printf("open with the large department selected: %.1f ms\n", Ms(Clock::now() - opening));
  ASSERT_EQ(drv().Rows(w, "?LIST1").size(), static_cast<std::size_t>(kDepartments));
  ASSERT_EQ(drv().Rows(w, "?LIST2").size(), static_cast<std::size_t>(kLargeItems + 1));

  // the department list: a refresh seen on the department without items
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", kDepartments));
  ASSERT_EQ(drv().Rows(w, "?LIST2").size(), 1u);
  double listMs = 1e9;
  for (int round = 0; round < 5; ++round) {
    RaiseRefresh();
    const auto start = Clock::now();
    drv().QueuePopupChoice(0);  // a popup opened and closed
    ASSERT_TRUE(drv().Key(w, "?LIST2", rt::key::MouseRight));
    listMs = std::min(listMs, Ms(Clock::now() - start));
  }
  double keyMs = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    drv().QueuePopupChoice(0);  // a popup opened and closed
    ASSERT_TRUE(drv().Key(w, "?LIST2", rt::key::MouseRight));
    keyMs = std::min(keyMs, Ms(Clock::now() - start));
  }
  std::printf("department list rebuilt (%d rows): %.1f ms (limit 50); the same key without a refresh: %.1f ms\n",
              kDepartments, listMs, keyMs);

  // selecting the large department: both item lists rebuilt, by turns with
  // plain SQLite's read of the same rows, so that a stretch of a loaded
  // machine falls on both sides alike; the fastest of each (of 25: under a
  // load the fastest of fewer was often one side's lucky moment alone)
  double selectMs = 1e9;
  std::size_t rawRows = 0;
  double rawMs = 1e9;
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", kDepartments));
    const auto start = Clock::now();
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
    selectMs = std::min(selectMs, Ms(Clock::now() - start));
    rawMs = std::min(rawMs, RawRead(rawRows, 2));
  }
  const std::size_t software = drv().Rows(w, "?LIST3").size();
  {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    kest::bench::PrintDurability(files::Durability(HRD), rawDurability_);
    files::Close(HRD);
  }
  std::printf("large department selected (%d items, %zu software rows): %.1f ms (limit 300)\n", kLargeItems,
              software, selectMs);
  std::printf("plain SQLite reading the same %zu rows: %.1f ms; ratio %.2f (limit 3)\n", rawRows, rawMs,
              selectMs / rawMs);
  EXPECT_LT(listMs, 50);
  EXPECT_LT(selectMs, 300);
  EXPECT_LT(selectMs, 3 * rawMs);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// A department of kComputers computers with kPrograms programs each, beside
// one without items, written in one transaction.
constexpr int kComputers = 300;
constexpr int kPrograms = 1000;
void PopulateComputers() {
  rt::BatonLock lock;
  for (const files::Declaration* d : {&TR, &HRD, &SFT, &SSFT, &TYP}) files::Open(*d, files::kShared);
  files::Logout(600, {&TR, &HRD, &SFT, &SSFT, &TYP});
  files::Clear(TYP);
  files::SetString(TYP, TYP_ID, "PC");
  files::SetString(TYP, TYP_NAME, "Компьютер");
  files::SetInt(TYP, TYP_SOFTREQUIRED, 1);
  files::SetInt(TYP, TYP_ICON, 5);
  files::Add(TYP);
  for (long c = 1; c <= 50; ++c) {
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, c);
    files::SetString(SSFT, SSFT_NAME, "Программа " + std::to_string(c));
    files::Add(SSFT);
  }
  for (const char* id : {"0010", "0011"}) {
    files::Clear(TR);
    files::SetString(TR, TR_ID, id);
    files::SetString(TR, TR_NAME, std::string("Отдел ") + id);
    files::SetInt(TR, TR_TREELEVEL, 1);
    files::Add(TR);
  }
  long sft = 0;
  for (long hid = 1; hid <= kComputers; ++hid) {
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::SetString(HRD, HRD_ID, Segment(9 + hid));
    files::SetString(HRD, HRD_TREE_ID, "0010");
    files::SetString(HRD, HRD_NAME, "Item " + std::to_string(hid));
    files::SetInt(HRD, HRD_TREELEVEL, 1);
    files::SetString(HRD, HRD_TYPE_ID, "PC");
    files::SetInt(HRD, HRD_ICON, -5);
    files::SetString(HRD, HRD_COMPUTERNAME, "PC-" + std::to_string(hid));
    files::Add(HRD);
    for (int p = 0; p < kPrograms; ++p) {
      files::Clear(SFT);
      files::SetInt(SFT, SFT_ID, ++sft);
      files::SetInt(SFT, SFT_HARD_ID, hid);
      files::SetInt(SFT, SFT_SSOFT_ID, 1 + (sft % 50));
      files::SetInt(SFT, SFT_DATE_REV, 20240000 + p);
      files::Add(SFT);
    }
  }
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  files::Commit();
  ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  for (const files::Declaration* d : {&TR, &HRD, &SFT, &SSFT, &TYP}) files::Close(*d);
}

TEST_F(TreeBench, ADepartmentOfThreeHundredComputersOnTheFolderAndOnTheServer) {
  KEST_ON_A_BENCHMARK_SERVER();
  // The department selected in the window: the best of five selections.
  auto selectMs = [this] {
    const rt::WindowId w = OpenTree();
    EXPECT_NE(w, 0u);
    double best = 1e9;
    for (int round = 0; round < 5 && w != 0; ++round) {
      EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
      const auto start = Clock::now();
      EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
      best = std::min(best, Ms(Clock::now() - start));
    }
    EXPECT_EQ(drv().Rows(w, "?LIST2").size(), static_cast<std::size_t>(kComputers + 1));
    EXPECT_EQ(drv().Rows(w, "?LIST3").size(), static_cast<std::size_t>(kComputers * (kPrograms + 1)));
    EXPECT_TRUE(drv().Close(w));
    EXPECT_TRUE(drv().WaitAllEnded());
    return best;
  };
  files::bench::PrintWhere("data folder", dir_);
  PopulateComputers();
  const double folder = selectMs();
  files::testing::ServerSchema schema;
  if (MoveDataToServer(schema, {&TR, &HRD, &SFT, &SSFT, &TYP, &AST}).empty()) {
    if (files::testing::SkipWithoutServer()) GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
    return;
  }
  if (const char* data = std::getenv("KEST_TEST_PG_DATA")) files::bench::PrintWhere("server data folder", data);
  const auto filled = Clock::now();
  PopulateComputers();
  std::printf("populated %d computers with %d programs each on the server in %.0f ms\n", kComputers, kPrograms,
              Ms(Clock::now() - filled));
  const double server = selectMs();
  std::printf("department of %d computers with %d programs each selected: folder %.0f ms, server %.0f ms "
              "(limit 2000 on the server)\n",
              kComputers, kPrograms, folder, server);
  EXPECT_LT(server, 2000);
  CloseDataFiles();
}

// Records read from each file the window uses, by one action.
struct Reads {
  std::vector<std::pair<const char*, std::int64_t>> files;
  static Reads Now() {
    Reads r;
    for (const files::Declaration* d : {&TR, &ATR, &HRD, &AHRD, &SFT, &SSFT, &TYP, &ID})
      r.files.emplace_back(d->label, files::RecordsRead(*d));
    return r;
  }
  Reads operator-(const Reads& before) const {
    Reads r = *this;
    for (std::size_t i = 0; i < r.files.size(); ++i) r.files[i].second -= before.files[i].second;
    return r;
  }
  std::int64_t Of(const char* label) const {
    for (const auto& [l, n] : files)
      if (std::string(l) == label) return n;
    return 0;
  }
  std::string Text() const {
    std::string out;
    for (const auto& [l, n] : files)
      if (n != 0) out += std::string(out.empty() ? "" : ", ") + l + " " + std::to_string(n);
    return out.empty() ? "nothing" : out;
  }
};

TEST_F(TreeBench, ARefreshSeenCostsOneDepartmentListAndOneDepartmentRead) {
  Populate();
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  ASSERT_EQ(drv().ReadLong(w, "?LIST1", rt::Prop::Selected), 1);
  auto key = [&] {
    drv().QueuePopupChoice(0);  // a popup opened and closed
    ASSERT_TRUE(drv().Key(w, "?LIST1", rt::key::MouseRight));
  };
  double rebuildMs = 1e9, listMs = 1e9, itemsMs = 1e9, keyMs = 1e9;
  Reads rebuild, list, items, plain;
  for (int round = 0; round < 5; ++round) {
    // the other station's item form: its record, then the counter
    AddItem({.hid = 200000 + round, .id = "99" + Segment(10 + round).substr(2), .department = "0010",
             .name = "Новый " + std::to_string(round), .type = "PC", .icon = -5});
    RaiseRefresh();
    Reads before = Reads::Now();
    auto start = Clock::now();
    key();
    rebuildMs = std::min(rebuildMs, Ms(Clock::now() - start));
    rebuild = Reads::Now() - before;
    ASSERT_EQ(drv().Rows(w, "?LIST2").size(), static_cast<std::size_t>(kLargeItems + round + 2));

    // the same key when nothing changed
    before = Reads::Now();
    start = Clock::now();
    key();
    keyMs = std::min(keyMs, Ms(Clock::now() - start));
    plain = Reads::Now() - before;

    // the department list alone: a refresh seen on the department without items
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", kDepartments));
    RaiseRefresh();
    before = Reads::Now();
    start = Clock::now();
    key();
    listMs = std::min(listMs, Ms(Clock::now() - start));
    list = Reads::Now() - before;

    // the department's items alone: selecting it again
    before = Reads::Now();
    start = Clock::now();
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
    itemsMs = std::min(itemsMs, Ms(Clock::now() - start));
    items = Reads::Now() - before;
  }
  std::printf("refresh seen on the large department: %.1f ms, read %s\n", rebuildMs, rebuild.Text().c_str());
  std::printf("  department list (refresh on a department without items): %.1f ms, read %s\n", listMs,
              list.Text().c_str());
  std::printf("  department items (selecting the large department): %.1f ms, read %s\n", itemsMs,
              items.Text().c_str());
  std::printf("  list + items: %.1f ms; ratio %.2f; the key without a refresh: %.1f ms, read %s\n", listMs + itemsMs,
              rebuildMs / (listMs + itemsMs), keyMs, plain.Text().c_str());
  // The department file as the list rebuild reads it, the item files as
  // the department's read does, the counter as a plain key does and once
  // more for the check that ends every read of the items: no more.
  for (const char* f : {"TR", "ATR"}) EXPECT_EQ(rebuild.Of(f), list.Of(f)) << f;
  for (const char* f : {"HRD", "AHRD", "SFT", "SSFT", "TYP"}) EXPECT_EQ(rebuild.Of(f), items.Of(f)) << f;
  EXPECT_EQ(rebuild.Of("ID"), plain.Of("ID") + 1);
  EXPECT_LT(rebuildMs, 1.5 * (listMs + itemsMs));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
