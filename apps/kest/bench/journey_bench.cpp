// The journey's import and report steps over a large data set: 100
// collected computers of 99 devices and 1,000 programs each, imported one
// after the other through the computer import (every name already mapped),
// make 10,000 items and 100,000 installed-software rows; then the equipment
// and the software report run from the report manager, printed without the
// preview. Each step's time is printed beside raw SQLite reading the same
// rows. Not a test of the default run (label benchmark).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/kest/tests/journey_reports.h"
#include "apps/kest/tests/screen_fixture.h"
#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/std_message.h"
#include "designer/base/startup.h"
#include "import/import.h"
#include "inventory/inventory.h"
#include "platform/files/bench/bench_folder.h"
#include "platform/files/bench/raw_sqlite.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/print/printer.h"
#include "platform/print/sink.h"
#include "reports/report_kinds.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;
using rt::Prop;

// These counts also bound the numbers in the names: computers run from 1 to 100, devices from 0 to
// 98 and programs from 0 to 999. MakeData writes the rows from them and the test expects its
// totals from them, so both change together.
constexpr int kComputers = 100;
constexpr int kDevices = 99;     // per computer: 100 x (1 + 99) = 10,000 items
constexpr int kPrograms = 1000;  // per computer: 100,000 installed-software rows

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Pads with zeros so that names sort as text in the order of their numbers: Number(7, 3) gives
// "007", Number(42, 4) gives "0042". A number with more digits than the width is written whole and
// breaks that order.
std::string Number(int n, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

// An enciphered data file, copied plain beside itself (through the file
// layer's VFS, which this process gave the key): what the stock library
// can read. A plain file is used as it is.
std::string PlainCopy(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  // The header of a plain SQLite file is 16 bytes, its closing zero included, so both strings are
  // built with an explicit length; without one the comparison would stop at the zero. A file
  // shorter than that leaves zeros in head and takes the copying path below.
  if (std::string(head, sizeof head) == std::string("SQLite format 3\0", 16)) return path;
  const std::string copy = path + ".plain";
  // VACUUM INTO refuses a target that already holds data, so a copy left by an earlier call has to
  // go first.
  fs::remove(copy);
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, files::VfsName()), SQLITE_OK) << path;
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + copy + "'").c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << path << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  return copy;
}

// Raw SQLite over the data files: one connection with the files attached,
// plain copies of the enciphered ones, so that it reads what the program
// reads without deciphering it.
class Raw {
 public:
  // The second string of each pair becomes the schema name the queries use, as in ws.data. Copies
  // lie at a fixed name beside their file, so two Raw objects alive together must not share an
  // enciphered file: the later one would replace the copy under the earlier, and the first
  // destroyed would delete it. The two in the test below name different files.
  explicit Raw(const std::vector<std::pair<std::string, std::string>>& files) {
    sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE, nullptr);
    for (const auto& [path, as] : files) {
      const std::string plain = PlainCopy(path);
      // Only the copies are remembered for deletion; a file that was plain already is the
      // program's own data and must outlive this object.
      if (plain != path) copies_.push_back(plain);
      const std::string attach = "ATTACH '" + plain + "' AS " + as;
      EXPECT_EQ(sqlite3_exec(db_, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    }
  }
  ~Raw() {
    // The connection is closed first, so no copy is still attached when it is deleted.
    sqlite3_close(db_);
    for (const std::string& copy : copies_) fs::remove(copy);
  }
  // The seconds a query takes to hand every row, every column read; the
  // rows. Its plan is checked: its tables read through their indexes (the
  // conditions of partial ones repeated), but for its outermost one when
  // it reads that whole (kWholeTable).
  double Time(const char* sql, long& rows, unsigned plan = kest::bench::kIndexed) {
    EXPECT_EQ(kest::bench::PlanFault(db_, sql, plan), "");
    sqlite3_stmt* s = nullptr;
    // Stays -1 when the statement cannot be prepared, which tells a failed query from one that
    // found no rows.
    rows = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_);
      return 0;
    }
    rows = 0;
    // The clock starts after the plan check and the preparation, so the time covers stepping and
    // reading columns only.
    const auto start = Clock::now();
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) (void)sqlite3_column_text(s, c);
      ++rows;
    }
    const double t = Seconds(Clock::now() - start);
    sqlite3_finalize(s);
    return t;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<std::string> copies_;
};

// Gives the test a data folder of its own: SetUp points the machine store's paths at it before the
// program starts, and TearDown deletes it. Pages go to a recording sink, so no printer is needed
// and finished jobs can be counted.
class JourneyBench : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    const std::string made = bench::MakeBenchFolder("kest-journey-bench");
    ASSERT_FALSE(made.empty());
    data_ = made + "/";
    settings::MachineStore machine = settings::Machine();
    settings::StoreKey key;
    ASSERT_EQ(machine.CreateKey(settings::Root::kLocalMachine, "SOFTWARE\\KRMSystem\\Revizovur\\Paths", key), 0);
    for (const auto& v : core::DataPathValues())
      ASSERT_EQ(machine.SetString(key, v.value_name, data_ + std::string(v.default_name)), 0);
    inventory::RegisterInventoryProcedures();
    import::RegisterImportProcedures();
    designer::RegisterDesignerProcedures();
    reports::RegisterReportProcedures();
    // Paired with the call passing true in TearDown.
    designer::ReportKitModuleInit(false);
    core::InstallStdMessage();
    // the pages are kept by a recording printer: the time is the run's
    sink_ = std::make_shared<print::RecordingSink>();
    print::InstallPrintSink(sink_);
    print::SetCurrentPrinterName("Office");
  }
  void TearDown() override {
    print::InstallPrintSink(nullptr);
    print::SetCurrentPrinterName("");
    ScreenFixture::TearDown();
    designer::ReportKitModuleInit(true);
    // data_ is still empty when SetUp stopped before the folder was made; then there is nothing to
    // delete.
    if (!data_.empty()) fs::remove_all(data_);
  }

  // Writes one file's rows in a single transaction, from Logout to Commit, so the 100,000 rows of
  // WS cost one commit and not one each. The file is created only when it cannot be opened, since
  // the program is already running and may have made it. The callback must leave the file open and
  // not commit by itself.
  static void Fill(const files::Declaration& d, const std::function<void()>& rows) {
    files::Open(d, files::kShared);
    if (files::ErrorCode() != 0) {
      files::Create(d);
      files::Open(d, files::kShared);
    }
    ASSERT_EQ(files::ErrorCode(), 0) << d.label;
    files::Logout(60, {&d});
    rows();
    ASSERT_EQ(files::ErrorCode(), 0) << d.label << ": " << files::ErrorText();
    files::Commit();
    files::Close(d);
  }
  static void Add(const files::Declaration& d, std::initializer_list<std::pair<const char*, std::string>> strings,
                  std::initializer_list<std::pair<const char*, long>> numbers) {
    // The record buffer keeps the values of the row before, so it is cleared: a field not named in
    // this call must not inherit them.
    files::Clear(d);
    for (const auto& [f, v] : strings) files::SetString(d, f, v);
    for (const auto& [f, v] : numbers) files::SetInt(d, f, v);
    files::Add(d);
  }

  // What the collectors and the wizards left: the runs, the directories and
  // the mapping of every collected name.
  void MakeData() {
    // The program's own threads are running by now, so the test's thread takes the baton before it
    // touches the file layer, as it does again when it counts the rows.
    rt::BatonLock lock;
    // The hand-over declarations take their paths from these variables, so they are set before the
    // first Fill. The test types the same three paths into the wizard and gives them to Raw.
    collector::DataFileName_W = data_ + "w.tps";
    collector::DataFileName_WS = data_ + "ws.tps";
    collector::DataFileName_WH = data_ + "wh.tps";
    // Run numbers start at 1 and are written in order, so that the test can choose run r as row r
    // of the wizard's list.
    Fill(collector::W, [] {
      for (int r = 1; r <= kComputers; ++r)
        Add(collector::W, {{"W:COMPUTERNAME", "PC-" + Number(r, 3)}, {"W:OS", "Debian GNU/Linux 12"}},
            {{"W:ID", r}, {"W:RETURNCODE", 0}});
    });
    // Every computer has the same 1,000 program names, so 100,000 rows need only 1,000 entries in
    // the mapping. The devices below repeat in the same way, 99 names for 9,900 rows.
    Fill(collector::WS, [] {
      for (int r = 1; r <= kComputers; ++r)
        for (int p = 0; p < kPrograms; ++p) Add(collector::WS, {{"WS:NAME", "Program " + Number(p, 4)}}, {{"WS:ID", r}});
    });
    Fill(collector::WH, [] {
      for (int r = 1; r <= kComputers; ++r)
        for (int d = 0; d < kDevices; ++d)
          Add(collector::WH, {{"WH:DEVICEDESC", "Device " + Number(d, 2)}, {"WH:MFG", "Vendor"}}, {{"WH:ID", r}});
    });
    // A program's directory number is 10 + p, and the mapping below repeats the formula: "Program
    // 0007" has number 17 in both. Changing one without the other would map names to missing or
    // wrong entries.
    Fill(core::SSFT, [] {
      for (int p = 0; p < kPrograms; ++p) Add(core::SSFT, {{"SSFT:NAME", "Program " + Number(p, 4)}}, {{"SSFT:ID", 10 + p}});
    });
    Fill(core::HWIZ, [] {
      for (int p = 0; p < kPrograms; ++p) Add(core::HWIZ, {{"HWIZ:NAME", "Program " + Number(p, 4)}}, {{"HWIZ:SOFTID", 10 + p}});
      // Devices map to type 11 and vendor 10, which the next two Fill calls create. With the 1,000
      // programs this makes 1,099 mapping rows.
      for (int d = 0; d < kDevices; ++d)
        Add(core::HWIZ, {{"HWIZ:NAME", "Device " + Number(d, 2)}, {"HWIZ:TYPEID", "11"}}, {{"HWIZ:VENDID", 10}});
    });
    Fill(core::VND, [] { Add(core::VND, {{"VND:NAME", "Vendor"}}, {{"VND:ID", 10}}); });
    Fill(core::TYP, [] {
      Add(core::TYP, {{"TYP:ID", "10"}, {"TYP:NAME", "Компьютер"}}, {{"TYP:ICON", 5}, {"TYP:SOFTREQUIRED", 1}});
      Add(core::TYP, {{"TYP:ID", "11"}, {"TYP:NAME", "Устройство"}}, {{"TYP:ICON", 62}});
    });
    Fill(core::TR, [] { Add(core::TR, {{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}}, {{"TR:TREELEVEL", 1}}); });
  }

  std::string data_;
  // Shared with the print layer: the test watches its jobs to learn when a report has been
  // printed.
  std::shared_ptr<print::RecordingSink> sink_;
};

// Asserts row counts and the course of the windows, but no time limit: the times are only printed,
// so a slow machine does not fail the test for its speed alone. The steps depend on each other,
// since the reports print the items the import has just made.
TEST_F(JourneyBench, ImportAndReportsOverTenThousandItems) {
  drv_.Start(&core::StartProgram);
  const rt::WindowId about = Wait("About");
  ASSERT_NE(about, 0u);
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  const rt::WindowId first = Wait("FIRST$ACCOUNT");
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
  ASSERT_TRUE(drv_.Press(first, "?OK"));
  const rt::WindowId frame = Wait("P7$APPFRAME");
  ASSERT_NE(frame, 0u);
  // Comes after the start, when the frame window is up, and before the first wizard opens.
  MakeData();

  // ---- the import, one computer after the other, as the journey does it
  double importing = 0;
  // Two times are kept: this one covers the whole loop with its windows, while importing sums only
  // the stretch from the press of ?NEXT3 until the program is idle.
  const auto all = Clock::now();
  for (int r = 1; r <= kComputers; ++r) {
    ASSERT_TRUE(drv_.ChooseMenu(frame, "?CWIZ"));
    const rt::WindowId w = Wait("P48$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv_.Type(w, "?W:FILE", data_ + "w.tps"));
    ASSERT_TRUE(drv_.Type(w, "?WHARD:FILE", data_ + "wh.tps"));
    ASSERT_TRUE(drv_.Type(w, "?WSOFT:FILE", data_ + "ws.tps"));
    ASSERT_TRUE(drv_.Press(w, "?NEXT1"));
    ASSERT_TRUE(drv_.ChooseRow(w, "?LIST1", r));
    ASSERT_TRUE(drv_.Press(w, "?NEXT2"));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv_.ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    const auto start = Clock::now();
    ASSERT_TRUE(drv_.Press(w, "?NEXT3"));
    // The import may outlast the key press, so its end is awaited here, within the measured time.
    ASSERT_TRUE(drv_.Settle(std::chrono::seconds(300)));
    importing += Seconds(Clock::now() - start);
    // The sheet standing on its fifth tab is the sign that the wizard got through the import;
    // ?FINISH is pressed only then.
    ASSERT_EQ(drv_.ReadLong(w, "?SHEET", Prop::Selected), 5) << "run " << r;
    ASSERT_TRUE(drv_.Press(w, "?FINISH"));
  }
  const double wholeImport = Seconds(Clock::now() - all);
  long items = 0, installed = 0;
  {
    rt::BatonLock lock;
    files::Open(core::HRD, files::kShared);
    items = static_cast<long>(files::Records(core::HRD));
    files::Close(core::HRD);
    files::Open(core::SFT, files::kShared);
    installed = static_cast<long>(files::Records(core::SFT));
    files::Close(core::SFT);
  }
  // Each computer is an item itself beside its devices: 100 x (1 + 99) = 10,000.
  EXPECT_EQ(items, kComputers * (1 + kDevices));
  EXPECT_EQ(installed, kComputers * kPrograms);

  // the same rows read by raw SQLite: every collected row with its mapping
  Raw raw({{data_ + "ws.tps", "ws"}, {data_ + "wh.tps", "wh"}, {data_ + "hwiz.tps", "hw"}, {data_ + "w.tps", "w"}});
  long rawImportRows = 0, n = 0;
  // Each call of Time sets n anew, so it is added to the total after every query. With one mapping
  // row for each name the sum is 100 + 100,000 + 9,900 = 110,000 rows.
  double rawImport = raw.Time("SELECT r.\"COMPUTERNAME\" FROM w.data r", n, kest::bench::kWholeTable);
  rawImportRows += n;
  // The mapping's key column holds the name in capitals without trailing blanks, so the collected
  // name is brought to that form: "Program 0007" is looked up as "PROGRAM 0007". SQLite's own
  // upper changes ASCII letters only, which is enough for the names MakeData writes. The left join
  // keeps a row whose name has no mapping.
  rawImport += raw.Time("SELECT s.\"ID\", s.\"NAME\", m.\"SOFTID\", m.\"TYPEID\" FROM ws.data s "
                        "LEFT JOIN hw.data m ON m.\"k$NAME\" = upper(rtrim(s.\"NAME\")) AND m.\"k$NAME\" <> '' "
                        "WHERE s.\"ID\" <> 0 ORDER BY s.\"ID\"",
                        n);
  rawImportRows += n;
  rawImport += raw.Time("SELECT d.\"ID\", d.\"DEVICEDESC\", m.\"SOFTID\", m.\"TYPEID\", m.\"VENDID\" FROM wh.data d "
                        "LEFT JOIN hw.data m ON m.\"k$NAME\" = upper(rtrim(d.\"DEVICEDESC\")) AND m.\"k$NAME\" <> '' "
                        "WHERE d.\"ID\" <> 0 ORDER BY d.\"ID\"",
                        n);
  rawImportRows += n;

  // ---- the reports, from the report manager, printed without the preview
  const std::string folder = dir_ + "REPORTS/";
  fs::create_directories(folder);
  // The report files are made before the manager opens, so that its list can show them.
  ASSERT_TRUE(testing::MakeJourneyReports(folder));
  ASSERT_TRUE(drv_.ChooseMenu(frame, "?ZRM:MAN"));
  const rt::WindowId manager = Wait("P1$WINDOW");
  ASSERT_NE(manager, 0u);
  // Prints one report and returns the seconds from the Enter key until its job reaches the sink,
  // the preview question and the print dialog included. The manager window stays open between
  // calls.
  auto run = [&](const std::string& file, std::size_t& pages) {
    long row = 0;
    const auto rows = drv_.Rows(manager, "?TREECONTROL");
    // Rows are chosen counting from 1, so index i becomes row i + 1 and 0 is left to mean that the
    // report is not listed.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].fields.empty() && rows[i].fields[0] == file) row = static_cast<long>(i) + 1;
    EXPECT_NE(row, 0) << file;
    EXPECT_TRUE(drv_.ChooseRow(manager, "?TREECONTROL", row));
    // The sink keeps the jobs of earlier reports, so the end of this one is seen as a change in
    // the count: the second report waits for it to go from 1 to 2.
    const std::size_t printed = sink_->jobs.size();
    const auto start = Clock::now();
    EXPECT_TRUE(drv_.Key(manager, "?TREECONTROL", rt::key::Enter));
    EXPECT_NE(drv_.TopMessageBox(), 0u) << "the preview question";
    EXPECT_TRUE(drv_.AnswerMessage(rt::button::No));
    const rt::WindowId dialog = drv_.Find("P18$PRINTDIALOGWINDOW");
    EXPECT_NE(dialog, 0u);
    // a long run outlasts the driver's settling: the job is awaited below
    (void)drv_.Press(dialog, "?PDWOKBUTTON");
    // Stops at the first new job, or after 6,000 advances, so a report that never prints fails the
    // count below instead of hanging the test.
    for (int i = 0; i < 6000 && sink_->jobs.size() == printed; ++i) drv_.Advance(100);
    const double t = Seconds(Clock::now() - start);
    EXPECT_EQ(sink_->jobs.size(), printed + 1);
    pages = sink_->jobs.empty() ? 0 : sink_->jobs.back().pages.size();
    // The time is already taken; this lets the program come to rest before the manager is used
    // again.
    drv_.Settle(std::chrono::seconds(60));
    return t;
  };
  std::size_t hardPages = 0, softPages = 0;
  const double hard = run("hard.rpt", hardPages);
  const double soft = run("soft.rpt", softPages);
  Raw files({{data_ + "tree.tps", "t"}, {data_ + "hard.tps", "h"}, {data_ + "vend.tps", "v"}, {data_ + "type.tps", "y"},
             {data_ + "soft.tps", "s"}, {data_ + "usr.tps", "u"}, {data_ + "ssoft.tps", "c"}});
  long hardRows = 0, softRows = 0;
  // Starts from the departments and joins outward, so a department without items still gives one
  // row and one with ten items gives ten. Vendor and type are left joins too: an item lacking
  // either is kept.
  const double rawHard = files.Time(
      "SELECT tr.\"NAME\", hd.\"HID\", hd.\"NAME\", hd.\"REM\", vd.\"NAME\", ty.\"NAME\" FROM t.data tr "
      "LEFT JOIN h.data hd ON hd.\"k$TREE:ID\" = tr.\"k$ID\" AND hd.\"k$TREE:ID\" <> '' "
      "LEFT JOIN v.data vd ON vd.\"ID\" = hd.\"VEND:ID\" AND vd.\"ID\" <> 0 "
      "LEFT JOIN y.data ty ON ty.\"k$ID\" = hd.\"k$TYPE:ID\" AND ty.\"k$ID\" <> '' "
      "WHERE tr.\"k$NAME\" <> '' ORDER BY tr.\"k$NAME\"",
      hardRows);
  // Joining the installed software multiplies the items: one with 1,000 programs gives 1,000 rows,
  // one with none gives a single row. The query has no condition or order on the departments, so
  // that table is read whole and the plan check is told so.
  const double rawSoft = files.Time(
      "SELECT tr.\"NAME\", hd.\"HID\", hd.\"NAME\", vd.\"NAME\", sf.\"ID\", ty.\"NAME\", us.\"FAMILY\", "
      "ca.\"NAME\" FROM t.data tr LEFT JOIN h.data hd ON hd.\"k$TREE:ID\" = tr.\"k$ID\" AND hd.\"k$TREE:ID\" <> '' "
      "LEFT JOIN v.data vd ON vd.\"ID\" = hd.\"VEND:ID\" AND vd.\"ID\" <> 0 "
      "LEFT JOIN s.data sf ON sf.\"HARD:ID\" = hd.\"HID\" "
      "LEFT JOIN y.data ty ON ty.\"k$ID\" = hd.\"k$TYPE:ID\" AND ty.\"k$ID\" <> '' "
      "LEFT JOIN u.data us ON us.\"ID\" = sf.\"SPC:ID\" AND us.\"ID\" <> 0 "
      "LEFT JOIN c.data ca ON ca.\"ID\" = sf.\"SSOFT:ID\" AND ca.\"ID\" <> 0",
      softRows, kest::bench::kWholeTable);
  ASSERT_TRUE(drv_.Press(manager, "?CLOSE"));

  std::printf("data: %ld items, %ld installed-software rows, in %s\n", items, installed, data_.c_str());
  // Time returns 0 for a query that could not be prepared; the ratio is then given as 0 and not
  // divided by zero.
  auto ratio = [](double ours, double plain) { return plain > 0 ? ours / plain : 0.0; };
  // The ratio uses the time in the imports alone, without the handling of the wizard's windows: 50
  // s against 0.5 s would print as 100.
  std::printf("import of %d computers (%d devices, %d programs each): %.2f s in the imports, %.2f s with the "
              "wizard windows; raw SQLite reading the same %ld rows with their mapping: %.3f s (ratio %.0f)\n",
              kComputers, kDevices, kPrograms, importing, wholeImport, rawImportRows, rawImport,
              ratio(importing, rawImport));
  std::printf("equipment report, %zu pages: %.2f s; raw SQLite join of the same %ld rows: %.3f s (ratio %.0f)\n",
              hardPages, hard, hardRows, rawHard, ratio(hard, rawHard));
  std::printf("software report, %zu pages: %.2f s; raw SQLite join of the same %ld rows: %.3f s (ratio %.0f)\n",
              softPages, soft, softRows, rawSoft, ratio(soft, rawSoft));
}

}  // namespace
}  // namespace kest
