// The standard reports over 10,000 items (100 computers of 99 parts in 10
// departments) and 100,000 installed programs (1,000 on each computer):
// for each report the time from the answer to the preview question to the
// preview showing its first page (the run, its pages, the page files), and
// the CSV export of the 100,000 records of the software report from the
// preview; each beside raw SQLite reading the same rows in the same run.
// Not a test of the default run (label benchmark); it prints the figures.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/journals.h"
#include "platform/expr/expr.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/runtime/dialogs.h"
#include "reports/report_kinds.h"
#include "reports/report_views.h"
#include "reports/standard_reports.h"
#include "reports/tests/kinds_fixture.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kDepartments = 10;
constexpr int kComputers = 100;
constexpr int kParts = 99;
constexpr int kPrograms = 1000;

std::string Segment(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

// When the preview got its first page: the page file it shows first,
// written into a page folder of the temporary directory as it opens,
// looked for every millisecond from a thread of its own.
class FirstPageWatch {
 public:
  FirstPageWatch() {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
      before_.insert(e.path());
    thread_ = std::thread([this] {
      while (!stop_) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
          if (before_.count(e.path()) != 0 || e.path().filename().string().rfind("kest-pages-", 0) != 0) continue;
          if (std::filesystem::exists(e.path() / "page1.pg", ec)) {
            seen_ = Clock::now();
            return;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~FirstPageWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  FirstPageWatch(const FirstPageWatch&) = delete;
  FirstPageWatch& operator=(const FirstPageWatch&) = delete;
  std::optional<Clock::time_point> Seen() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return seen_;
  }

 private:
  std::set<std::filesystem::path> before_;
  std::atomic<bool> stop_{false};
  std::optional<Clock::time_point> seen_;
  std::thread thread_;
};

class StandardBench : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    RegisterProceduresOnce();
    rt::BatonLock lock;
    files::Logout(60, {&core::TR, &core::HRD, &core::VND, &core::TYP, &core::SFT, &core::SSFT});
    Put(core::VND, {{"VND:ID", 10}}, {{"VND:NAME", "Vendor"}});
    Put(core::TYP, {{"TYP:SOFTREQUIRED", 1}}, {{"TYP:ID", "10"}, {"TYP:NAME", "Компьютер"}});
    Put(core::TYP, {}, {{"TYP:ID", "11"}, {"TYP:NAME", "Устройство"}});
    for (int d = 0; d < kDepartments; ++d) {
      const std::string id = Segment(10 + d), name = "Отдел " + std::to_string(d);
      Put(core::TR, {{"TR:TREELEVEL", 1}}, {{"TR:ID", id.c_str()}, {"TR:NAME", name.c_str()}, {"TR:CAB", "101"}});
    }
    long hid = 0, sft = 0;
    for (int p = 0; p < kPrograms; ++p) {
      const std::string name = "Program " + Segment(p);
      Put(core::SSFT, {{"SSFT:ID", 10 + p}}, {{"SSFT:NAME", name.c_str()}});
    }
    for (int c = 0; c < kComputers; ++c) {
      const std::string tree = Segment(10 + c % kDepartments), top = Segment(10 + c);
      const std::string pc = "PC-" + Segment(c), sno = "SN" + Segment(c);
      const long computer = ++hid;
      Put(core::HRD, {{"HRD:HID", computer}, {"HRD:TREELEVEL", 1}, {"HRD:VEND:ID", 10}},
          {{"HRD:ID", top.c_str()}, {"HRD:TREE:ID", tree.c_str()}, {"HRD:TYPE:ID", "10"}, {"HRD:NAME", pc.c_str()},
           {"HRD:SNO", sno.c_str()}});
      for (int k = 0; k < kParts; ++k) {
        const std::string id = top + Segment(10 + k), name = "Device " + Segment(k), psno = sno + "-" + Segment(k);
        Put(core::HRD, {{"HRD:HID", ++hid}, {"HRD:TREELEVEL", 2}, {"HRD:VEND:ID", 10}, {"HRD:ARC", k == 0 ? 80000 : 0}},
            {{"HRD:ID", id.c_str()}, {"HRD:TREE:ID", tree.c_str()}, {"HRD:TYPE:ID", "11"}, {"HRD:NAME", name.c_str()},
             {"HRD:SNO", psno.c_str()}});
      }
      for (int p = 0; p < kPrograms; ++p)
        Put(core::SFT, {{"SFT:ID", ++sft}, {"SFT:HARD:ID", computer}, {"SFT:SSOFT:ID", 10 + p}, {"SFT:DATE_IN", 79000}},
            {});
    }
    files::Commit();
    // an asset record for every computer and part (a warranty for every
    // second), a movement journal row for every item, an install row for
    // every installed program
    for (const files::Declaration* journal : {&core::BHR, &core::BSF}) {
      files::Create(*journal);
      files::Open(*journal, files::kShared);
    }
    files::Logout(60, {&core::AST, &core::BHR, &core::BSF});
    for (long h = 1; h <= hid; ++h) {
      const std::string number = "INV-" + std::to_string(h), price = std::to_string(100 + h % 900) + ".50";
      files::Clear(core::AST);
      files::SetInt(core::AST, "AST:HID", h);
      files::SetString(core::AST, "AST:INVNO", number);
      files::SetInt(core::AST, "AST:PURCHASED", 79000 + h % 365);
      files::SetString(core::AST, "AST:PRICE", price);
      files::SetInt(core::AST, "AST:WARRANTY", h % 2 == 0 ? 80000 + h % 1000 : 0);
      files::Add(core::AST);
      Put(core::BHR, {{"BHR:ID", h}, {"BHR:DATE", 80000 + h / 100}, {"BHR:OPERATION", 1}},
          {{"BHR:HARD:NAME", number.c_str()}, {"BHR:NEW:TREE:NAME", "Отдел"}});
    }
    for (long s = 1; s <= sft; ++s)
      Put(core::BSF, {{"BSF:ID", s}, {"BSF:DATE", 80000 + s / 1000}, {"BSF:OPERATION", 1}},
          {{"BSF:HARD:NAME", "PC"}, {"BSF:SSOFT:NAME", "Program"}});
    files::Commit();
    for (const files::Declaration* journal : {&core::BHR, &core::BSF}) files::Close(*journal);
    ASSERT_EQ(files::Records(core::HRD), kComputers * (1 + kParts));
    ASSERT_EQ(files::Records(core::SFT), kComputers * kPrograms);
    for (const StandardReport& r : StandardReports()) ASSERT_TRUE(WriteStandardReport(r, folder_));
  }

  // The seconds a query takes to hand every row, every column read. Its
  // plan is checked: every table read through its indexes (the conditions
  // of partial ones repeated), but for the outermost one of a query that
  // reads it whole, and sorted only where no index orders the rows.
  double Raw(const char* sql, long& rows, unsigned plan) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const auto& [file, as] : {std::pair{core::DataFileName_TREE, "t"}, std::pair{core::DataFileName_HARD, "h"},
                                   std::pair{core::DataFileName_VEND, "v"}, std::pair{core::DataFileName_TYPE, "y"},
                                   std::pair{core::DataFileName_SOFT, "s"}, std::pair{core::DataFileName_SSOFT, "c"},
                                   std::pair{core::DataFileName_BHARD, "j"}, std::pair{core::DataFileName_BSOFT, "k"}}) {
      const std::string attach = "ATTACH '" + file + "' AS " + as;
      sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(kest::bench::PlanFault(db, sql, plan), "");
    sqlite3_stmt* s = nullptr;
    rows = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db);
      sqlite3_close(db);
      return 0;
    }
    rows = 0;
    const auto start = Clock::now();
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) (void)sqlite3_column_text(s, c);
      ++rows;
    }
    const double t = Seconds(Clock::now() - start);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return t;
  }
};

constexpr const char* kTreeSql =
    "SELECT t.\"ID\", t.\"NAME\", t.\"CAB\", t.\"FMAN\" FROM t.data t WHERE t.\"k$ID\" <> '' ORDER BY t.\"k$ID\"";
// a department's items ordered by their numbers, which no index of the
// department's order holds: sorted
constexpr const char* kHardSql =
    "SELECT t.\"NAME\", h.\"NAME\", h.\"SNO\", h.\"FMAN\", v.\"NAME\", y.\"NAME\" FROM t.data t "
    "LEFT JOIN h.data h ON h.\"k$TREE:ID\" = t.\"k$ID\" AND h.\"k$TREE:ID\" <> '' "
    "LEFT JOIN v.data v ON v.\"ID\" = h.\"VEND:ID\" AND v.\"ID\" <> 0 "
    "LEFT JOIN y.data y ON y.\"k$ID\" = h.\"k$TYPE:ID\" AND y.\"k$ID\" <> '' "
    "WHERE t.\"k$ID\" <> '' ORDER BY t.\"k$ID\", h.\"k$ID\"";
constexpr const char* kSoftSql =
    "SELECT t.\"NAME\", h.\"NAME\", s.\"ID\", s.\"DATE_IN\", c.\"NAME\" FROM t.data t "
    "LEFT JOIN h.data h ON h.\"k$TREE:ID\" = t.\"k$ID\" AND h.\"k$TREE:ID\" <> '' "
    "LEFT JOIN s.data s ON s.\"HARD:ID\" = h.\"HID\" "
    "LEFT JOIN c.data c ON c.\"ID\" = s.\"SSOFT:ID\" AND c.\"ID\" <> 0 "
    "WHERE t.\"k$ID\" <> '' ORDER BY t.\"k$ID\", h.\"k$ID\", upper(c.\"NAME\")";

// the journals' rows in the order they were written
constexpr const char* kMovesSql = "SELECT * FROM j.data ORDER BY rowid";
constexpr const char* kOperationsSql = "SELECT * FROM k.data ORDER BY rowid";

TEST_F(StandardBench, FirstPreviewPageOfEachReportAndTheExportOfOneHundredThousandRecords) {
  std::printf("data: %d items, %d installed programs\n", kComputers * (1 + kParts), kComputers * kPrograms);
  std::map<ReportKind, std::pair<double, long>> raw;
  struct Query {
    ReportKind kind;
    const char* sql;
    unsigned plan;
  };
  for (const Query& q : {Query{ReportKind::Tree, kTreeSql, kest::bench::kIndexed},
                         Query{ReportKind::Hard, kHardSql, kest::bench::kSorts},
                         Query{ReportKind::Soft, kSoftSql, kest::bench::kSorts},
                         Query{ReportKind::BHard, kMovesSql, kest::bench::kWholeTable},
                         Query{ReportKind::BSoft, kOperationsSql, kest::bench::kWholeTable}}) {
    const ReportKind kind = q.kind;
    long rows = 0;
    const double t = Raw(q.sql, rows, q.plan);
    raw[kind] = {t, rows};
  }
  {
    // where a report of the software kind spends its time: the kind's view
    // of seven files, walked alone, then with the licence report's filter
    // and order
    rt::BatonLock lock;
    expr::PushScope();
    BindKindNames(ReportKind::Soft);
    const char* filter = "SFT:ID > 0 AND SFT:Date_Out = 0 AND SFT:SSoft:ID > 0";
    const char* order = "UPPER(SSft:Name) & ' #' & SFT:SSoft:ID,HRD:HID";
    for (const auto& [sort, keep] : {std::pair{"", ""}, std::pair{order, filter}}) {
      files::View view;
      const auto start = Clock::now();
      OpenKindView(view, ReportKind::Soft, sort, keep);
      long n = 0;
      for (view.Next(); files::ErrorCode() == 0; view.Next()) ++n;
      std::printf("software view alone (order '%s', filter '%s'): %ld rows in %.3f s; raw SQLite %.3f s; ratio %.1f\n",
                  sort, keep, n, Seconds(Clock::now() - start), raw[ReportKind::Soft].first,
                  Seconds(Clock::now() - start) / raw[ReportKind::Soft].first);
      view.Close();
    }
    expr::PopScope();
  }
  for (const StandardReport& r : StandardReports()) {
    // KEST_BENCH_REPORT=std-software.rpt: that report alone (for a profiler)
    if (const char* only = std::getenv("KEST_BENCH_REPORT"); only && r.file != only) continue;
    LaunchValues v{std::string(r.file), ".\\REPORTS", false};
    driver().Start([v, &r] { RunReportLauncher(r.kind, v); });
    ASSERT_TRUE(driver().Settle());
    FirstPageWatch watch;
    const auto start = Clock::now();
    ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
    rt::WindowId preview = 0;
    for (int i = 0; i < 6000 && preview == 0; ++i) {
      preview = driver().Find("P1$PREVIEW:WINDOW");
      if (preview == 0) driver().Advance(10);
    }
    // the headless driver settles only when the preview has laid out the
    // whole run; the first page was there when its page file was
    const auto whole = Clock::now();
    const double all = Seconds(whole - start);
    const double t = Seconds(watch.Seen().value_or(whole) - start);
    ASSERT_NE(preview, 0u) << r.file;
    const std::string status = driver().Read(preview, "", rt::Prop::Status, 2);
    const auto [rawTime, rawRows] = raw[r.kind];
    std::printf("%-24s first preview page %.3f s, all pages %.3f s (%s); raw SQLite reading the kind's %ld rows: "
                "%.3f s; ratio %.1f (all pages %.1f)\n",
                std::string(r.file).c_str(), t, all, status.c_str(), rawRows, rawTime, rawTime > 0 ? t / rawTime : 0.0,
                rawTime > 0 ? all / rawTime : 0.0);
    EXPECT_LT(t, 1.0) << r.file << ": the first preview page";
    if (r.file == "std-software.rpt") {
      const std::string csv = dir_ + "software.csv";
      driver().QueueFileChoice(csv);
      const auto exportStart = Clock::now();
      ASSERT_TRUE(driver().Press(preview, "?EXPORTCSVBUTTON"));
      const double e = Seconds(Clock::now() - exportStart);
      const auto size = std::filesystem::file_size(csv);
      std::printf("CSV export of the software report's records (%ju bytes): %.3f s; raw SQLite reading the same "
                  "%ld rows: %.3f s; ratio %.1f\n",
                  static_cast<std::uintmax_t>(size), e, rawRows, rawTime, rawTime > 0 ? e / rawTime : 0.0);
      EXPECT_LT(e, 2.0) << "the CSV export of 100,000 records";
    }
    ASSERT_TRUE(driver().Press(preview, "?EXITBUTTON"));
    ASSERT_TRUE(driver().WaitAllEnded());
  }
}

}  // namespace
}  // namespace kest::reports
