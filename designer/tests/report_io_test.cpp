// Reading and writing report files: a round trip of every band type,
// frames and variables; the reset levels the dictionary gives; the faults
// that make a load or a save fail.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <functional>

#include "designer/engine/dictionary.h"
#include "designer/engine/report_file.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/tests/report_file_fixture.h"
#include "platform/files/faults.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

using testing::RecordingJob;

// Saves reports, reads the stored records back and loads them again, then makes saves and loads
// fail to see what survives. The Add helpers fill a job in memory, Save and Load run the whole
// open, transfer and close sequence, and Stored lists the file's records as text without going
// through ReportFileLoad. A test can therefore tell a wrong record from a wrong load. File
// dialogs, the clock and write faults are process-wide hooks that tests replace; what they install
// refers to test locals, so it has to be removed again.
class ReportIoTest : public testing::ReportFileFixture {
 protected:
  // The responder outlives the test body, and the lambdas capture its locals by reference, so it
  // is dropped before anything else is torn down.
  void TearDown() override {
    runtime::SetFileDialogResponder(nullptr);
    ReportFileFixture::TearDown();
  }

  static ReportBand& AddBand(ReportJob& job, Byte type, long parent = 0, Byte level = 0, long height = 20,
                             std::string expression = {}, std::string trailing = {}) {
    auto b = std::make_shared<ReportBand>();
    BandInit(*b);
    // Identifiers count from 1 in the order of adding, so a parent argument of 2 means the second
    // band added. The returned reference stays good as more bands come, because the vector moves
    // the shared pointers and not the bands.
    b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    b->PARENTID = parent;
    b->BANDTYPE = type;
    b->BREAKLEVEL = level;
    b->RECTANGLE->XPOSITION = 0;
    b->RECTANGLE->WIDTH = 400;
    b->RECTANGLE->HEIGHT = height;
    b->BANDEXPRESSION = std::move(expression);
    b->TRAILINGTEXT = std::move(trailing);
    job.BANDS.push_back(b);
    return *b;
  }
  static ReportFrame& AddFrame(ReportJob& job, ReportBand& band, std::string contents, std::string picture = {},
                               Byte image = 0) {
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    // A frame refers to its band by plain address, so the band must be one that the job already
    // holds.
    f->PARENTBAND = &band;
    f->XPOSITION = 10;
    f->YPOSITION = 2;
    f->WIDTH = 100;
    f->HEIGHT = 10;
    f->CONTENTS = std::move(contents);
    f->PICTURE = std::move(picture);
    f->IMAGEFRAME = image;
    // A name that must not reach the file: saving replaces it with IMAGE for a picture frame and
    // with nothing for the others.
    f->NAME = "whatever";
    job.OBJECTS.push_back(f);
    return *f;
  }
  static void AddVariable(ReportJob& job, std::string name, std::string picture, long reset, long evaluate = 1) {
    auto v = std::make_unique<ReportVariable>();
    v->FIELDNAME = std::move(name);
    v->FIELDPICTURE = std::move(picture);
    v->FIELDTOTOTAL = "HRD:HID";
    v->TOTALTYPE = 1;
    v->EVALUATEON = evaluate;
    v->RESETON = reset;
    AddUserVariable(job, std::move(v));
  }
  bool Save(RecordingJob& job) {
    if (!ReportFileCreate(job)) return false;
    // The result is kept until after the close, so a failed save does not leave the tables open
    // for the next test.
    const bool ok = ReportFileSave(job);
    ReportFileClose(job);
    return ok;
  }
  bool Load(RecordingJob& job) {
    if (!ReportFileOpen(job, kReportReadMode)) return false;
    const bool ok = ReportFileLoad(job);
    ReportFileClose(job);
    return ok;
  }
  // The stored records, one line each, as the file layer reads them back.
  std::vector<std::string> Stored(const std::string& file) {
    RecordingJob reader;
    reader.FILENAME = file;
    std::vector<std::string> out;
    // EXPECT and not ASSERT, since a fatal assertion can't return from a method that gives back a
    // value.
    EXPECT_TRUE(ReportFileOpen(reader, kReportReadMode));
    files::Set(PRO);
    files::Next(PRO);
    // The report kinds used here are 15 characters long, so the cut drops only what pads the
    // field.
    out.push_back("PRO " + files::GetString(PRO, "PRO::REPORTTYPE").substr(0, 15) + " flag " +
                  std::to_string(files::GetInt(PRO, "PRO::LANDSCAPEFLAG")));
    files::Set(BAN, kBandsKey);
    // The Next that runs past the last record sets the error code, and that ends the loop; an
    // empty table gives no lines.
    for (files::Next(BAN); files::ErrorCode() == 0; files::Next(BAN)) {
      std::string e(text::TrimRight(files::GetString(BAN, "BAN::BANDEXPRESSION")));
      for (char& c : e) {
        // A zero byte parts the band's expression from its trailing text inside one field. It is
        // shown as #, so X>0 with its text reads X>0#Итого по отделу.
        if (c == '\0') c = '#';
      }
      out.push_back("BAN " + std::to_string(files::GetInt(BAN, "BAN::BANDID")) + " type " +
                    std::to_string(files::GetInt(BAN, "BAN::BANDTYPE")) + " '" + e + "'");
    }
    files::Set(OBJ, kObjectsKey);
    for (files::Next(OBJ); files::ErrorCode() == 0; files::Next(OBJ)) {
      out.push_back("OBJ " + std::to_string(files::GetInt(OBJ, "OBJ::BANDID")) + "/" +
                    std::to_string(files::GetInt(OBJ, "OBJ::OBJECTID")) + " '" +
                    std::string(text::TrimRight(files::GetString(OBJ, "OBJ::NAME"))) + "' '" +
                    std::string(text::TrimRight(files::GetString(OBJ, "OBJ::PICTURE"))) + "'");
    }
    files::Set(VAR, kVariablesKey);
    for (files::Next(VAR); files::ErrorCode() == 0; files::Next(VAR)) {
      out.push_back("VAR " + std::string(text::TrimRight(files::GetString(VAR, "VAR::FIELDNAME"))) + " reset " +
                    std::to_string(files::GetInt(VAR, "VAR::RESETON")));
    }
    ReportFileClose(reader);
    return out;
  }
};

TEST_F(ReportIoTest, ARoundTripOfEveryBandTypeFramesAndVariables) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "all.rpt";
  job.REPORTTYPE = "ZRM:Report:Hard";
  job.REPORTNAME = "Оборудование";
  job.LANDSCAPEFLAG = 1;
  job.PAPERSIZECHOICE = 9;
  AddBand(job, kPageHeader);
  AddBand(job, kGroupBreak, 0, 1, 0, "HRD:TREE:ID");
  AddBand(job, kGroupFooter, 2, 1, 20, "X>0", "Итого по отделу");
  ReportBand& detail = AddBand(job, kDetail, 2, 2);
  AddBand(job, kReportHeader);
  AddBand(job, kGroupHeader, 2, 1);
  AddBand(job, kReportFooter);
  ReportBand& footer = AddBand(job, kPageFooter);
  footer.FIXEDPOSITION = 1;
  AddFrame(job, detail, "=HRD:NAME", "@s40");
  AddFrame(job, detail, "logo.jpg", "N8", 1);
  AddFrame(job, footer, "=Page_Counter", "@N3");
  AddVariable(job, "Total", "@N8", 0);
  AddVariable(job, "Plain", "N8", -1);
  AddVariable(job, "a@b", "", 2);
  ASSERT_TRUE(Save(job));
  EXPECT_EQ(job.RESPONSE, 1);
  EXPECT_TRUE(job.warnings.empty());
  // Several values share a field in the file. Flag 19 carries both landscape 1 and paper size 9,
  // and the footer's type 136 carries its fixed position too. Object numbers run through the whole
  // report, not per band: 4/1, 4/2, 8/3. The picture N8 has no leading @ and is dropped, while @N8
  // is joined to its name as Total@N8.
  EXPECT_EQ(Stored(job.FILENAME),
            (std::vector<std::string>{"PRO ZRM:Report:Hard flag 19", "BAN 1 type 1 ''", "BAN 2 type 3 'HRD:TREE:ID'",
                                      "BAN 3 type 6 'X>0#Итого по отделу'", "BAN 4 type 5 ''", "BAN 5 type 2 ''",
                                      "BAN 6 type 4 ''", "BAN 7 type 7 ''", "BAN 8 type 136 ''",
                                      "OBJ 4/1 '' '@s40'", "OBJ 4/2 'IMAGE' ''", "OBJ 8/3 '' '@N3'",
                                      "VAR Plain reset -1", "VAR Total@N8 reset 0", "VAR a@b reset 2"}));
  ReportJobKill(job);
  // With the bindings cleared, Total can be bound further down only because the load did it.
  expr::UnbindAll();

  RecordingJob back;
  ReportJobInit(back);
  back.FILENAME = dir_ + "all.rpt";
  RecordingJob other;  // another report in hand keeps its own paper kind
  ReportJobInit(other);
  other.PAPERSIZECHOICE = 5;
  ASSERT_TRUE(Load(back));
  EXPECT_EQ(back.REPORTNAME, "Оборудование");
  EXPECT_EQ(back.LANDSCAPEFLAG, 1);
  EXPECT_EQ(back.PAPERSIZECHOICE, 9);
  EXPECT_EQ(other.PAPERSIZECHOICE, 5);
  ReportJobKill(other);
  ASSERT_EQ(back.BANDS.size(), 8u);
  EXPECT_EQ(back.BANDS[2]->BANDEXPRESSION, "X>0");
  EXPECT_EQ(back.BANDS[2]->TRAILINGTEXT, "Итого по отделу");
  EXPECT_EQ(back.BANDS[1]->CHILDFOOTER, 1);  // band 3 is a group footer of band 2
  EXPECT_EQ(back.BANDS[1]->CHILDHEADER, 1);
  EXPECT_EQ(back.BANDS[7]->BANDTYPE, kPageFooter);
  EXPECT_EQ(back.BANDS[7]->FIXEDPOSITION, 1);
  // The sum of the three bands above, each with its height plus 8: page header 20 + 8, group break
  // 0 + 8, group footer 20 + 8, which makes 64.
  EXPECT_EQ(back.BANDS[3]->STARTPOSITION, 20 + 8 + 0 + 8 + 20 + 8);
  ASSERT_EQ(back.OBJECTS.size(), 3u);
  EXPECT_EQ(back.OBJECTS[0]->NAME, "");
  EXPECT_EQ(back.OBJECTS[1]->NAME, "IMAGE");
  EXPECT_EQ(back.OBJECTS[1]->IMAGEFRAME, 1);
  EXPECT_EQ(back.OBJECTS[1]->PICTURE, "");
  EXPECT_EQ(back.OBJECTS[0]->PARENTBAND, back.BANDS[3].get());
  EXPECT_EQ(back.OBJECTS[2]->CONTENTS, "=Page_Counter");
  std::vector<std::string> vars;
  for (const auto& v : back.USERVARIABLES) {
    vars.push_back(v.USERVARIABLE->FIELDNAME + "|" + v.USERVARIABLE->FIELDPICTURE + "|" + std::to_string(v.SORTFIELD));
  }
  // The highest reset level comes first. A name that holds an @ doesn't survive the trip: a@b is
  // split at the sign and comes back as name a with picture @b.
  EXPECT_EQ(vars, (std::vector<std::string>{"a|@b|2", "Total|@N8|0", "Plain||-1"}));
  EXPECT_TRUE(expr::IsBound("Total"));
  EXPECT_TRUE(back.warnings.empty());
  ReportJobKill(back);
  // Killing the job also takes its variables out of the expression binder.
  EXPECT_FALSE(expr::IsBound("Total"));
}

TEST_F(ReportIoTest, ResetLevelsComeFromWhereTheVariablesStandInTheDictionary) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "levels.rpt";
  AddUserVariableGroups(job.LEVELQUEUE);  // User Variables, Calculated, Gather, Grand, Page
  auto& q = job.LEVELQUEUE;
  // Two group lines between "Gather Totals" and "Grand Totals", the deepest first.
  AddDictionaryEntry(q, GroupTotalsText(), "B", "", "", 2, 4, 4);
  // The last argument is a place counted from 1: B at 4 and A at 5 land at indexes 3 and 4,
  // pushing Grand and Page to 5 and 6.
  AddDictionaryEntry(q, GroupTotalsText(), "A", "", "", 2, 3, 5);
  const auto variableLine = [&](std::size_t at, const char* name) {
    DictionaryEntry e;
    e.ICON = 5;
    e.owned = std::make_unique<ReportVariable>();
    e.owned->FIELDNAME = name;
    e.owned->RESETON = 99;  // what the dictionary says wins
    // The entry both owns the variable and points at it. Moving the entry into the queue leaves
    // the variable at its address, so the plain pointer stays valid.
    e.USERVARIABLE = e.owned.get();
    q.insert(q.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
  };
  // Calculated(1) Gather(2) B(3) A(4) Grand(5) Page(6), placed from the end.
  variableLine(7, "PageSum");
  variableLine(6, "GrandSum");
  variableLine(5, "OuterSum");
  variableLine(4, "InnerSum");
  variableLine(2, "Calc");
  AddVariable(job, "Loose", "", 7);  // not in the tree: its own level
  ASSERT_TRUE(Save(job));
  const auto stored = Stored(job.FILENAME);
  // Stored puts variables last, so the final six lines are theirs.
  const std::vector<std::string> vars(stored.end() - 6, stored.end());
  // The heading above a variable decides its level, and the 99 is lost: Page gives -1, Grand 0,
  // the outer group A 1, the inner group B 2, and Calculated 4.
  EXPECT_EQ(vars, (std::vector<std::string>{"VAR PageSum reset -1", "VAR GrandSum reset 0", "VAR OuterSum reset 1",
                                            "VAR InnerSum reset 2", "VAR Calc reset 4", "VAR Loose reset 7"}));
  ReportJobKill(job);
}

TEST_F(ReportIoTest, WhatTheTablesCannotHoldIsRefusedAndNothingIsWritten) {
  MakeReport(dir_ + "keep.rpt", "ZRM:Report:Tree", "Прежний");
  struct Case {
    const char* what;
    std::function<void(ReportJob&)> make;
  };
  // Each case goes just past one limit or well over it: 100 + 200 characters and the byte between
  // them, 60 + 7 = 67 characters against 64, and 256 bands against 255.
  const Case cases[] = {
      {"trailing text beyond the field",
       [](ReportJob& j) { AddBand(j, kDetail, 0, 1, 20, std::string(100, 'e'), std::string(200, 't')); }},
      {"a name with its picture beyond 64", [](ReportJob& j) { AddVariable(j, std::string(60, 'n'), "@N-14.2", 0); }},
      {"more than 255 bands",
       [](ReportJob& j) {
         for (int i = 0; i < 256; ++i) AddBand(j, kDetail, 0, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingJob job;
    ReportJobInit(job);
    job.FILENAME = dir_ + "keep.rpt";
    job.REPORTTYPE = "ZRM:Report:Hard";
    job.MODIFIEDFLAG = 1;
    c.make(job);
    // Save calls ReportFileCreate on a file that already exists, so this also shows that creating
    // leaves the old records in place until the save succeeds.
    EXPECT_FALSE(Save(job));
    EXPECT_EQ(job.Numbers(), std::vector<long>{34});
    EXPECT_EQ(job.RESPONSE, 2);
    EXPECT_EQ(Stored(dir_ + "keep.rpt")[0], "PRO ZRM:Report:Tree flag 0");
    ReportJobKill(job);
  }
}

TEST_F(ReportIoTest, ASaveThatMeetsAnotherHoldFailsAfterOneSecondAndKeepsTheFile) {
  MakeReport(dir_ + "held.rpt", "ZRM:Report:Tree", "Прежний");
  std::int64_t now = 0;
  // Waiting only moves this counter forward, so the one-second timeout passes without real delay
  // and can be measured exactly.
  files::SetClock([&] { return now; }, [&](int ms) { now += ms; });
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  std::thread peer([&] {  // another station in the middle of its own save
    RecordingJob other;
    other.FILENAME = dir_ + "held.rpt";
    ASSERT_TRUE(ReportFileOpen(other, kReportReadMode));
    // The hold on all four tables lasts until the Rollback, so the other save runs entirely inside
    // it.
    files::Logout(1.0, {&PRO, &BAN, &OBJ, &VAR});
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    std::unique_lock lock(m);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    files::Rollback();
    ReportFileClose(other);
  });
  {
    std::unique_lock lock(m);
    // The predicate covers a peer that signals before this wait begins. The save must not start
    // until the hold is in place.
    cv.wait(lock, [&] { return holding; });
  }
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "held.rpt";
  job.REPORTTYPE = "ZRM:Report:Hard";
  job.MODIFIEDFLAG = 1;
  AddBand(job, kDetail, 0, 1);
  ASSERT_TRUE(ReportFileOpen(job, kReportWriteMode));
  const std::int64_t before = now;
  EXPECT_FALSE(ReportFileSave(job));
  ReportFileClose(job);
  // At least one full timeout but less than two: the save waits once and doesn't start over.
  EXPECT_GE(now - before, 1000);
  EXPECT_LT(now - before, 2000);
  EXPECT_EQ(job.Numbers(), std::vector<long>{34});
  // The job still counts as modified, since nothing of it was stored.
  EXPECT_EQ(job.MODIFIEDFLAG, 1);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  peer.join();
  // The clock functions refer to a local counter, so they are removed once the peer, which may use
  // them too, has finished.
  files::SetClock({}, {});
  EXPECT_EQ(Stored(dir_ + "held.rpt"), std::vector<std::string>{"PRO ZRM:Report:Tree flag 0"});
  ReportJobKill(job);
}

// Fails every write to one database file (its journal is let through).
class FailWrites : public files::Faults {
 public:
  explicit FailWrites(std::string path) : path_(std::move(path)) {}
  // Zero lets the operation through, and another value is the error it fails with. Paths are
  // compared as whole strings, so the journal, which has another name, passes; the path given must
  // be spelled exactly as the file layer spells it or no fault happens.
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    return op == files::FaultOp::Write && path == path_ ? 778 /* SQLITE_IOERR_WRITE */ : 0;
  }

 private:
  std::string path_;
};

TEST_F(ReportIoTest, SaveAsOntoAnotherReportWithAFailedWriteLeavesThatReportIntact) {
  MakeReport(dir_ + "other.rpt", "ZRM:Report:Soft", "Чужой отчет");
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "mine.rpt";
  job.REPORTTYPE = "ZRM:Report:Hard";
  job.MODIFIEDFLAG = 1;
  AddBand(job, kDetail, 0, 1);
  runtime::SetFileDialogResponder(
      [&](const runtime::FileDialogArgs&) -> std::optional<std::string> { return dir_ + "other.rpt"; });
  FailWrites faults(dir_ + "other.rpt");
  // Set only around the save, after MakeReport has written its record, and removed before the
  // local object goes out of scope.
  files::SetFaults(&faults);
  EXPECT_FALSE(SaveReportAs(job));
  files::SetFaults(nullptr);
  EXPECT_EQ(job.MODIFIEDFLAG, 1);
  EXPECT_EQ(job.Numbers(), std::vector<long>{34});
  // The old record is still there, so a write failing partway has not replaced any of the report
  // chosen as the target.
  EXPECT_EQ(Stored(dir_ + "other.rpt"), std::vector<std::string>{"PRO ZRM:Report:Soft flag 0"});
  ReportJobKill(job);
}

TEST_F(ReportIoTest, AnotherThreadsTableNamesDoNotRedirectAnOpenReport) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "x.rpt";
  job.REPORTTYPE = "ZRM:Report:Hard";
  AddBand(job, kDetail, 0, 1);
  ASSERT_TRUE(ReportFileCreate(job));
  // Another launcher names its own report meanwhile.
  std::thread([&] { SetReportTableNames(dir_ + "y.rpt"); }).join();
  EXPECT_TRUE(ReportFileSave(job));
  ReportFileClose(job);
  // The data went to the file opened at the start, and the other name did not even bring a file
  // into being.
  EXPECT_EQ(Stored(dir_ + "x.rpt"), (std::vector<std::string>{"PRO ZRM:Report:Hard flag 2", "BAN 1 type 5 ''"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "y.rpt"));
  ReportJobKill(job);
}

TEST_F(ReportIoTest, AFileWithoutItsPropertiesRecordLoadsNothing) {
  RecordingJob maker;
  maker.FILENAME = dir_ + "empty.rpt";
  // Creating makes the tables but adds no record, which leaves a file that opens well and has
  // nothing to load.
  ASSERT_TRUE(ReportFileCreate(maker));
  ReportFileClose(maker);
  RecordingJob job;
  bool loaded = true;
  // A failed ASSERT inside the helper leaves only the helper; this wrapper stops the test as well.
  // Since loaded starts as true, the false below must come from the load.
  ASSERT_NO_FATAL_FAILURE(OpenAndLoad(job, dir_ + "empty.rpt", &loaded));
  EXPECT_FALSE(loaded);
  EXPECT_EQ(job.Numbers(), std::vector<long>{26});
  EXPECT_EQ(job.warnings[0].text, dir_ + "empty.rpt");
  EXPECT_TRUE(job.BANDS.empty());
  ReportJobKill(job);
}

TEST_F(ReportIoTest, SaveAsStartsInTheReportFolderAndACancelKeepsTheName) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "old.rpt";
  job.SEARCHPATH = ".\\REPORTS\\";
  job.REPORTTYPE = "ZRM:Report:Hard";
  job.MODIFIEDFLAG = 1;
  std::vector<runtime::FileDialogArgs> asked;
  runtime::SetFileDialogResponder([&](const runtime::FileDialogArgs& a) -> std::optional<std::string> {
    asked.push_back(a);
    // No value stands for a cancelled dialog.
    return std::nullopt;
  });
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_FALSE(SaveReportAs(job));
  ASSERT_EQ(asked.size(), 1u);
  // The relative search path is resolved against the program directory, which the fixture sets to
  // its temporary folder, and not against the current one. Only the file name is taken from
  // FILENAME.
  EXPECT_EQ(asked[0].initial, dir_ + "REPORTS/old.rpt");
  EXPECT_EQ(asked[0].title, "Save report \"ZRM:Report:Hard\" as...") << "a report without a name: its kind";
  EXPECT_EQ(asked[0].patterns, "Report Files (*.rpt)|*.rpt");
  EXPECT_EQ(job.FILENAME, dir_ + "old.rpt");
  EXPECT_EQ(job.MODIFIEDFLAG, 1);
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
  // The folder is made before the dialog is shown, so it exists even after a cancel.
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "REPORTS"));

  runtime::SetFileDialogResponder(
      [&](const runtime::FileDialogArgs&) -> std::optional<std::string> { return dir_ + "REPORTS/new.txt"; });
  AddBand(job, kDetail, 0, 1);
  EXPECT_TRUE(SaveReportAs(job));
  // The answer's .txt is replaced with .rpt before the save, and the job takes the new name.
  EXPECT_EQ(job.FILENAME, dir_ + "REPORTS/new.rpt");
  EXPECT_EQ(job.MODIFIEDFLAG, 0);
  EXPECT_EQ(job.OPENEDFILE, "");
  EXPECT_EQ(Stored(job.FILENAME).size(), 2u);
  ReportJobKill(job);
}

// The save dialog names the report as its user knows it, not by its
// kind's internal name.
TEST_F(ReportIoTest, SaveAsNamesTheReportByItsOwnName) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "tree.rpt";
  job.REPORTTYPE = "ZRM:Report:Tree";
  // The trailing blanks are there to be trimmed: the title below closes its quotes right after the
  // last word.
  job.REPORTNAME = "Структура предприятия   ";
  std::vector<runtime::FileDialogArgs> asked;
  runtime::SetFileDialogResponder([&](const runtime::FileDialogArgs& a) -> std::optional<std::string> {
    asked.push_back(a);
    return std::nullopt;
  });
  EXPECT_FALSE(SaveReportAs(job));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Save report \"Структура предприятия\" as...");
  ReportJobKill(job);
}

}  // namespace
}  // namespace kest::designer
