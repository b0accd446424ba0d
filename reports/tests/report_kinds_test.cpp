// The report launchers as a user meets them: the preview question, the
// print dialog, the preview, a report file of another kind, the designer
// opened on a new or an existing report, one designer at a time.
#include "reports/report_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/journals.h"
#include "core/main_frame.h"
#include "core/procedure_frame.h"
#include "designer/engine/dictionary.h"
#include "platform/expr/expr.h"
#include "platform/runtime/dialogs.h"
#include "reports/archive.h"
#include "reports/archive_view.h"
#include "reports/tests/kinds_fixture.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;

// Each test plays the user against a launcher on a thread of its own. Launch starts it and returns
// once the driver has settled, normally with a question or dialog open. The test then answers by
// control name, waits for all threads to end, and looks at the response, the messages shown and
// the jobs the sink received. DesignTest builds on the same steps, with a designer window in place
// of printing.
class LauncherTest : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    RegisterProceduresOnce();
  }
  // The designer goes first, because the one DesignTest installs captures the test object and must
  // not outlive it.
  void TearDown() override {
    designer::SetReportDesigner(nullptr);
    KindsStation::TearDown();
  }
  // Starts a launch on a new thread; its CallResponse lands in response_.
  void Launch(ReportKind kind, std::string file, bool design = false) {
    // The values are copied into the thread's closure, so they outlive this call, which returns
    // while the launcher may still be waiting for an answer.
    LaunchValues v{std::move(file), ".\\REPORTS", design};
    driver().Start([this, kind, v] {
      RunReportLauncher(kind, v);
      // The response is read on the launcher's own thread, right after the launcher returns. The
      // test may look at response_ only after WaitAllEnded.
      response_ = core::CallResponse();
    });
    ASSERT_TRUE(driver().Settle());
  }
  rt::MessageArgs LastBox() {
    // Gives the latest box shown, answered or not. With no box yet it gives empty arguments, so
    // that a comparison fails instead of back() being called on an empty list.
    auto m = driver().messages();
    return m.empty() ? rt::MessageArgs{} : m.back();
  }
  void FiveDepartments() {
    // Makes the IDs "0011" to "0015" with the names "Отдел 1" to "Отдел 5", so the order by ID and
    // the order by name are the same.
    for (int i = 1; i <= 5; ++i) {
      Department(("001" + std::to_string(i)).c_str(), ("Отдел " + std::to_string(i)).c_str());
    }
  }

  // Tells how the latest finished launch ended: the tests expect 1 after printing or designing and
  // 2 after a cancel or a refusal. The value stays until another launch ends, and -1 means none
  // has ended yet.
  long response_ = -1;
};

TEST_F(LauncherTest, CancelToThePreviewQuestionOpensNothing) {
  // the file does not exist: reading it would warn
  Launch(ReportKind::Tree, "missing.rpt");
  ASSERT_NE(driver().TopMessageBox(), 0u);
  // the designer's texts come from its texts file
  EXPECT_EQ(LastBox().text, Lang(4212));
  EXPECT_EQ(LastBox().caption, Lang(4213));
  EXPECT_EQ(LastBox().icon, rt::icon::Question);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Cancel));
  ASSERT_TRUE(driver().WaitAllEnded());
  // The preview question is the only box, which shows that the launcher asks before it touches the
  // file.
  EXPECT_EQ(driver().messages().size(), 1u);
  EXPECT_EQ(response_, 2);
  EXPECT_TRUE(sink_->jobs.empty());
}

// The same file is launched twice, cancelled in the print dialog and then confirmed there, so the
// two outcomes differ only by the button pressed.
TEST_F(LauncherTest, NoShowsThePrintDialogFirstAndItsCancelRunsNothing) {
  FiveDepartments();
  const std::string file = MakeReport("tree.rpt", kTreeKind, "Отделы");
  Launch(ReportKind::Tree, file);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::No));
  const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(driver().Press(dialog, "?PDWCANCELBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(response_, 2);
  EXPECT_TRUE(sink_->jobs.empty());
  // No progress window is left either, so the cancel came before the report began to run.
  EXPECT_EQ(driver().Find("P20$PROGRESSWINDOW"), 0u);

  // OK there prints straight away, without a preview
  Launch(ReportKind::Tree, file);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::No));
  ASSERT_TRUE(driver().Press(driver().Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(response_, 1);
  EXPECT_EQ(driver().Find("P1$PREVIEW:WINDOW"), 0u);
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"Отдел 1", "Отдел 2", "Отдел 3", "Отдел 4", "Отдел 5"}));
}

// The journals' kinds print their rows in the report's order: a report of
// the equipment movements, one of the software operations.
TEST_F(LauncherTest, TheJournalsKindsPrintTheirRows) {
  // One kind with two records of its journal. The expressions go into the report, while first and
  // second hold the field values under their upper-case names. Two records with two expressions
  // each give the four texts of printed, row by row.
  struct Case {
    ReportKind kind;
    std::string_view name;
    const files::Declaration* file;
    std::vector<std::string> expressions;
    std::vector<std::pair<const char*, const char*>> first, second;
    std::vector<std::string> printed;
  };
  const Case cases[] = {
      {ReportKind::BHard, kBHardKind, &core::BHR, {"BHR:Hard:Name", "BHR:New:Tree:Name"},
       {{"BHR:HARD:NAME", "Celeron"}, {"BHR:NEW:TREE:NAME", "Склад"}},
       {{"BHR:HARD:NAME", "Samsung"}, {"BHR:NEW:TREE:NAME", "Касса"}},
       {"Celeron", "Склад", "Samsung", "Касса"}},
      {ReportKind::BSoft, kBSoftKind, &core::BSF, {"BSF:SSoft:Name", "BSF:Hard:Name"},
       {{"BSF:SSOFT:NAME", "Office"}, {"BSF:HARD:NAME", "Celeron"}},
       {{"BSF:SSOFT:NAME", "Антивирус"}, {"BSF:HARD:NAME", "Pentium"}},
       {"Office", "Celeron", "Антивирус", "Pentium"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KindName(c.kind));
    // The sink keeps the jobs of earlier cases, and the texts compared below must come from this
    // case's job alone.
    sink_->jobs.clear();
    {
      // The records are written under the baton, and both the file and the lock are released
      // before the launcher's thread starts.
      rt::BatonLock lock;
      files::Create(*c.file);
      files::Open(*c.file, files::kShared);
      const std::string label = c.file->label;
      // The IDs and the dates rise together, so the first record comes before the second whichever
      // of the two orders the rows. The c_str() pointers are to temporary strings that live until
      // the whole Put call is over, so they must not be moved into variables of their own.
      Put(*c.file, {{(label + ":ID").c_str(), 1}, {(label + ":DATE").c_str(), 80000}}, c.first);
      Put(*c.file, {{(label + ":ID").c_str(), 2}, {(label + ":DATE").c_str(), 80001}}, c.second);
      files::Close(*c.file);
    }
    // Cuts the 11 characters of "ZRM:Report:" off the kind's name, as "ZRM:Report:Tree" would
    // leave "Tree", which keeps the colons out of the file name.
    const std::string file = MakeReport(std::string(KindName(c.kind).substr(11)) + ".rpt", c.name, "Журнал", c.expressions);
    Launch(c.kind, file);
    ASSERT_TRUE(driver().AnswerMessage(rt::button::No));
    ASSERT_TRUE(driver().Press(driver().Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
    ASSERT_TRUE(driver().WaitAllEnded());
    EXPECT_EQ(response_, 1);
    EXPECT_EQ(PrintedTexts(), c.printed);
  }
}

// A report over no records opens no preview and prints nothing, and says
// so, with a preview asked for or without.
TEST_F(LauncherTest, AReportWithoutRecordsSaysThereIsNothingToPrint) {
  const std::string file = MakeReport("tree.rpt", kTreeKind, "Отделы");
  for (const long preview : {rt::button::Yes, rt::button::No}) {
    SCOPED_TRACE(preview == rt::button::Yes ? "with the preview" : "straight to the printer");
    // The driver counts messages over the whole test, so each round compares with its own starting
    // count: two more here, the preview question and the notice that there is nothing to print.
    const std::size_t told = driver().messages().size();
    Launch(ReportKind::Tree, file);
    ASSERT_TRUE(driver().AnswerMessage(preview));
    // Only the way without a preview passes through the print dialog. With the preview asked for,
    // the notice follows the question at once.
    if (preview == rt::button::No) {
      ASSERT_TRUE(driver().Press(driver().Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
    }
    ASSERT_NE(driver().TopMessageBox(), 0u);
    ASSERT_EQ(driver().messages().size(), told + 2);
    EXPECT_EQ(LastBox().text, Lang(3103));
    EXPECT_EQ(LastBox().caption, "Отделы");
    EXPECT_EQ(driver().Find("P1$PREVIEW:WINDOW"), 0u);
    ASSERT_TRUE(driver().AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(driver().WaitAllEnded());
    EXPECT_TRUE(sink_->jobs.empty());
  }
  // with records, nothing of the kind is said
  Department("0010", "Бухгалтерия");
  const std::size_t told = driver().messages().size();
  Launch(ReportKind::Tree, file);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::No));
  ASSERT_TRUE(driver().Press(driver().Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  // One more message this time, the preview question alone.
  EXPECT_EQ(driver().messages().size(), told + 1);
  EXPECT_EQ(sink_->jobs.size(), 1u);
}

// A hardware report is launched as a software one. A department exists, so the refusal cannot be
// mistaken for the notice about a report without records.
TEST_F(LauncherTest, AReportOfAnotherKindIsRefusedAfterABeep) {
  Department("0010", "Бухгалтерия");
  const std::string file = MakeReport("hard.rpt", kHardKind, "Оборудование");
  const long beeps = driver().beeps();
  Launch(ReportKind::Soft, file);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
  ASSERT_NE(driver().TopMessageBox(), 0u);
  const rt::MessageArgs box = LastBox();
  EXPECT_EQ(driver().beeps(), beeps + 1);
  // Text 3101 names the kind the file holds and 3102 the kind that was launched. In the designer's
  // question further down the file and the launch change places, and so do the two texts.
  EXPECT_EQ(box.text, ".\\REPORTS\\hard.rpt" + std::string(text::Trim(Lang(4214))) + Lang(3101) + Lang(4215) +
                          Lang(3102) + "\"!");
  EXPECT_EQ(box.caption, Lang(4216));
  EXPECT_EQ(box.icon, rt::icon::Hand);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(response_, 2);
  EXPECT_TRUE(sink_->jobs.empty());
  // the launch closed what it opened
  EXPECT_EQ(core::UseCount(core::HRD), 0);
}

// The page folders in the temporary directory; other test programs running
// at the same time make their own, so only this run's are looked at.
std::vector<std::string> PageFolders() {
  std::vector<std::string> names;
  // Comparing rfind from position 0 with 0 is a test for the prefix: it looks at the start of the
  // name only.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (e.path().filename().string().rfind("kest-pages-", 0) == 0) names.push_back(e.path().string());
  // Sorted because the caller searches the list with binary_search, while the directory iterator
  // gives its entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary folder of one test, so that page folders other programs
// on the machine make meanwhile are not taken for this run's.
class OwnTemporaryFolder {
 public:
  // Must be made before the launch, since TMPDIR belongs to the whole process and
  // temp_directory_path reads it at each call. The folder is created first because
  // temp_directory_path reports an error for a path that is not a directory.
  explicit OwnTemporaryFolder(const std::string& path) {
    if (const char* was = std::getenv("TMPDIR")) kept_ = was;
    // Tells a variable that was not set from one set to an empty text: the first is removed again
    // at the end, the second put back as empty.
    had_ = std::getenv("TMPDIR") != nullptr;
    std::filesystem::create_directories(path);
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~OwnTemporaryFolder() {
    if (had_) ::setenv("TMPDIR", kept_.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  // Not copyable, since every copy would put TMPDIR back on its own, the first of them while the
  // test still needs the folder.
  OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
  OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

 private:
  // A copy of the text, because the pointer getenv gives may no longer hold after setenv.
  std::string kept_;
  bool had_ = false;
};

TEST_F(LauncherTest, ThePreviewWithoutArchivingThenThePrintDialogPrintsThePages) {
  const OwnTemporaryFolder temporary(dir_ + "tmp");
  const std::vector<std::string> before = PageFolders();
  FiveDepartments();
  const std::string file = MakeReport("tree.rpt", kTreeKind, "Отделы", {"TR:Name", "TR:ID"});
  Launch(ReportKind::Tree, file);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
  const rt::WindowId preview = driver().Find("P1$PREVIEW:WINDOW");
  ASSERT_NE(preview, 0u);
  EXPECT_EQ(driver().ReadLong(preview, "?ARCHIVREPORTT", rt::Prop::Disable), 1);
  EXPECT_EQ(driver().ReadLong(preview, "?ARCHIVMENU", rt::Prop::Disable), 1);
  ASSERT_TRUE(driver().Press(preview, "?PRINTBUTTON"));
  // the preview's dialog asks which pages, the report's own the copies
  const rt::WindowId pages = driver().Find("P23$REPORTWINDOW");
  ASSERT_NE(pages, 0u);
  EXPECT_EQ(driver().ReadLong(pages, "?COPYREPORT", rt::Prop::Hide), 1);
  EXPECT_EQ(driver().ReadLong(pages, "?COLLATE", rt::Prop::Hide), 1);
  ASSERT_TRUE(driver().Press(pages, "?OKBUTTON"));
  const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
  ASSERT_NE(dialog, 0u);
  // OK in the page dialog has only led on to the report's own dialog, and nothing reaches the sink
  // until that one is confirmed too.
  EXPECT_EQ(driver().Top(), dialog);
  EXPECT_TRUE(sink_->jobs.empty());
  // printed into a file
  ASSERT_TRUE(driver().Press(dialog, "?PDWPRINTTOFILE"));
  // The file choice is queued before OK is pressed, so the answer is ready when the launcher asks
  // for a name.
  driver().QueueFileChoice(dir_ + "tree.pdf");
  ASSERT_TRUE(driver().Press(dialog, "?PDWOKBUTTON"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(response_, 1);
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_TRUE(sink_->jobs[0].toFile);
  EXPECT_EQ(sink_->jobs[0].fileName, dir_ + "tree.pdf");
  const std::vector<std::string> texts = PrintedTexts();
  // Five departments with two expressions make ten texts, names at the even places and IDs at the
  // odd ones: place 8 is the fifth department's name.
  ASSERT_EQ(texts.size(), 10u);
  EXPECT_EQ(texts[0], "Отдел 1");
  EXPECT_EQ(texts[1], "0011");
  EXPECT_EQ(texts[8], "Отдел 5");
  // the page files went with the preview
  for (const std::string& folder : PageFolders())
    EXPECT_TRUE(std::binary_search(before.begin(), before.end(), folder)) << folder;
  // and the report file's lock and presence files with its close: the
  // report folder holds the report alone
  std::vector<std::string> reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    reports.push_back(entry.path().filename().string());
  EXPECT_EQ(reports, std::vector<std::string>{"tree.rpt"});
}

// With [Archive] OnPrint=1 the print dialog's box starts checked, and the
// pages printed are archived as they were printed; unchecked, nothing is.
TEST_F(LauncherTest, ThePrintDialogArchivesThePrintedPagesWhenItsBoxIsChecked) {
  FiveDepartments();
  PutIni("Environment", "DataArchiv", dir_ + "archive/");
  const std::string file = MakeReport("tree.rpt", kTreeKind, "Отделы", {"TR:Name", "TR:ID"});
  for (const bool archive : {true, false}) {
    SCOPED_TRACE(archive ? "archived" : "not archived");
    // The setting is written before the launch, and the box itself is never pressed, so its state
    // in the dialog comes from the setting alone.
    PutIni("Archive", "OnPrint", archive ? "1" : "0");
    Launch(ReportKind::Tree, file);
    ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
    ASSERT_TRUE(driver().Press(driver().Find("P1$PREVIEW:WINDOW"), "?PRINTBUTTON"));
    ASSERT_TRUE(driver().Press(driver().Find("P23$REPORTWINDOW"), "?OKBUTTON"));
    const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(driver().ReadLong(dialog, "?PDWARCHIVE", rt::Prop::Hide), 0);
    EXPECT_EQ(driver().Read(dialog, "?PDWARCHIVE"), archive ? "1" : "0");
    ASSERT_TRUE(driver().Press(dialog, "?PDWPRINTTOFILE"));
    driver().QueueFileChoice(dir_ + "tree.pdf");
    ASSERT_TRUE(driver().Press(dialog, "?PDWOKBUTTON"));
    for (int i = 0; i < 10; ++i) driver().Advance(10);
    ASSERT_TRUE(driver().WaitAllEnded());
    EXPECT_EQ(response_, 1);
  }
  EXPECT_TRUE(std::filesystem::exists(ArchivePageFileName(1, 1)));
  EXPECT_FALSE(std::filesystem::exists(ArchivePageFileName(1, 2)));
  std::vector<std::string> pages;
  const std::string out = dir_ + "back";
  std::filesystem::create_directories(out);
  {
    // The archive is read back on the test's own thread under the baton. The extracted page must
    // hold the printed text, which shows more than the mere presence of an archive file.
    rt::BatonLock lock;
    EXPECT_EQ(ExtractArchive(1, 1, out, pages), "");
  }
  ASSERT_EQ(pages.size(), 1u);
  print::Page page;
  ASSERT_TRUE(print::ReadPageFile(pages[0], page));
  EXPECT_NE(page.Trace().find("Отдел 1"), std::string::npos);
}

// What the preview's print dialog chose is what reaches the printer: the
// marks on the pages, the current page; the copies asked once, in the
// report's own dialog, print the chosen pages that many times and no more.
TEST_F(LauncherTest, ThePagesChosenInThePreviewAreThePagesPrinted) {
  // Seventy departments, "0010" to "0079", fill several pages. Two-digit numbers keep the order of
  // the texts the same as the order of the numbers.
  for (int i = 10; i < 80; ++i) Department(("00" + std::to_string(i)).c_str(), ("Отдел " + std::to_string(i)).c_str());
  const std::string file = MakeReport("tree.rpt", kTreeKind, "Отделы");
  // The first text of every page printed.
  auto firstLines = [this] {
    // Takes the latest job and names each page by its first text, without trailing spaces. The
    // break leaves only the loop over the items, so the next page is still read, and a page
    // without text adds nothing.
    std::vector<std::string> out;
    if (sink_->jobs.empty()) return out;
    for (const auto& p : sink_->jobs.back().pages)
      for (const auto& i : p->items)
        if (i.kind == print::ItemKind::Text) {
          out.emplace_back(text::TrimRight(i.text));
          break;
        }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<const char*> atPreview;  // buttons pressed in the preview first
    const char* option;                  // the page choice of its print dialog
    long copies;
    std::vector<long> printed;           // pages printed, from 1; -1: and every page after the one before
  };
  // The pages start out marked and ?SELPAGEBUTTON turns the current page's mark over, so one press
  // on page 1 unmarks it. The case that prints all pages must stay first, as the others take their
  // expected lines from it.
  const Case cases[] = {
      {"all", {}, "?OPTIONPAGE:RADIO1", 1, {1, -1}},
      {"page 1 unmarked, the marked ones", {"?SELPAGEBUTTON"}, "?OPTIONPAGE:RADIO3", 1, {2, -1}},
      {"page 1 unmarked, the unmarked ones", {"?SELPAGEBUTTON"}, "?OPTIONPAGE:RADIO4", 1, {1}},
      {"none marked, then page 2 marked", {"?UNSELALLPAGE", "?NEXTPAGE", "?SELPAGEBUTTON"}, "?OPTIONPAGE:RADIO3", 1, {2}},
      {"the current page", {"?NEXTPAGE", "?NEXTPAGE"}, "?OPTIONPAGE:RADIO2", 1, {3}},
      {"the marked ones, two copies", {"?SELPAGEBUTTON"}, "?OPTIONPAGE:RADIO3", 2, {2, -1}},
  };
  std::vector<std::string> all;  // the first lines of every page, from the first case
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sink_->jobs.clear();
    Launch(ReportKind::Tree, file);
    ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
    const rt::WindowId preview = driver().Find("P1$PREVIEW:WINDOW");
    ASSERT_NE(preview, 0u);
    for (const char* button : c.atPreview) ASSERT_TRUE(driver().Press(preview, button)) << button;
    ASSERT_TRUE(driver().Press(preview, "?PRINTBUTTON"));
    const rt::WindowId pages = driver().Find("P23$REPORTWINDOW");
    ASSERT_NE(pages, 0u);
    ASSERT_TRUE(driver().Press(pages, c.option));
    ASSERT_TRUE(driver().Press(pages, "?OKBUTTON"));
    const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
    ASSERT_NE(dialog, 0u);
    // Read before OK closes the dialog. It counts the pages chosen and not the copies: in the last
    // case it is the same as for one copy.
    const std::string left = driver().Read(dialog, "?PDWTOTALPAGES");  // the report's dialog counts the pages left
    ASSERT_TRUE(driver().Type(dialog, "?PDWCOPIES", std::to_string(c.copies)));
    ASSERT_TRUE(driver().Press(dialog, "?PDWOKBUTTON"));
    ASSERT_TRUE(driver().WaitAllEnded());
    EXPECT_EQ(response_, 1);
    ASSERT_EQ(sink_->jobs.size(), 1u);
    EXPECT_EQ(sink_->jobs[0].copies, c.copies);
    if (all.empty()) {
      all = firstLines();
      ASSERT_GE(all.size(), 3u) << "the report is meant to fill three pages or more";
      EXPECT_EQ(all[0], "Отдел 10");
    }
    std::vector<std::string> expected;
    // Turns page numbers into first lines. With three pages {2, -1} becomes the lines of pages 2
    // and 3. A -1 must follow a page number, since it continues from the entry before it.
    for (std::size_t i = 0; i < c.printed.size(); ++i) {
      if (c.printed[i] > 0) {
        expected.push_back(all.at(static_cast<std::size_t>(c.printed[i] - 1)));
      } else {
        for (std::size_t page = static_cast<std::size_t>(c.printed[i - 1]) + 1; page <= all.size(); ++page)
          expected.push_back(all.at(page - 1));
      }
    }
    EXPECT_EQ(left, std::to_string(expected.size()));
    EXPECT_EQ(firstLines(), expected);
  }
}

TEST_F(LauncherTest, TwoQuickLaunchesPrintTheirOwnReports) {
  Department("0010", "Бухгалтерия");
  const std::string a = MakeReport("a.rpt", kTreeKind, "A", {"'A:' & TR:Name"});
  const std::string b = MakeReport("b.rpt", kTreeKind, "B", {"'B:' & TR:Name"});
  // Two answers are queued, one for each launcher, because both ask the preview question before
  // the test gets to act again.
  driver().QueueMessageAnswer(rt::button::No);
  driver().QueueMessageAnswer(rt::button::No);
  {
    // Both starts are made under one lock, before the test waits for either, so the second launch
    // must not replace the file of the first.
    rt::BatonLock lock;
    StartReportLauncher(ReportKind::Tree, a, ".\\REPORTS", false);
    StartReportLauncher(ReportKind::Tree, b, ".\\REPORTS", false);
  }
  ASSERT_TRUE(driver().Settle());
  for (int i = 0; i < 2; ++i) {
    const rt::WindowId dialog = driver().Find("P18$PRINTDIALOGWINDOW");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(driver().Press(dialog, "?PDWOKBUTTON"));
  }
  ASSERT_TRUE(driver().WaitAllEnded());
  ASSERT_EQ(sink_->jobs.size(), 2u);
  // Which launcher prints first is not fixed, so the texts are sorted before comparing. The
  // prefixes "A:" and "B:" tell the two reports apart over the same department.
  std::vector<std::string> printed{PrintedTexts(0).at(0), PrintedTexts(1).at(0)};
  std::sort(printed.begin(), printed.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"A:Бухгалтерия", "B:Бухгалтерия"}));
}

// The designer here returns at once and the preview question is answered Cancel in advance, so
// both threads can end unaided and x.rpt need not exist.
TEST_F(LauncherTest, StacksOfPrintAndDesignLaunches) {
  designer::SetReportDesigner([](designer::ReportJob&) {});
  rt::BatonLock lock;
  driver().QueueMessageAnswer(rt::button::Cancel);
  const rt::ThreadId print = StartReportLauncher(ReportKind::Tree, "x.rpt", ".\\REPORTS", false);
  const rt::ThreadId design = StartReportLauncher(ReportKind::Tree, "", ".\\REPORTS", true);
  EXPECT_EQ(rt::StackOf(print), kPrintLaunchStack);
  EXPECT_EQ(rt::StackOf(design), kDesignLaunchStack);
}

// The designer stands in as a window that stays open until closed.
class DesignTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    designer::SetReportDesigner([this](designer::ReportJob& job) {
      seen_.push_back({job.REPORTTYPE, job.REPORTNAME, job.LEVELSTRING, rt::CurrentThread(), core::DesignerThread});
      // The names are kept in the order of BoundNames(), which is the order the tests expect. The
      // list grows with every designer opened in a test.
      for (const BoundName& n : BoundNames()) {
        if (expr::IsBound(n.name)) bound_.push_back(n.name);
      }
      rt::WindowDesc d;
      d.label = "DESIGNER";
      rt::Window w(d);
      w.Open();
      // The loop has nothing to do but keep the window open until the test closes it. Only then is
      // the job's response set and control given back to the launcher.
      while (w.Accept()) {
      }
      w.Close();
      job.RESPONSE = 1;
    });
  }
  struct Seen {
    std::string kind, name, levels;
    rt::ThreadId thread, designerThread;
  };
  std::vector<Seen> seen_;
  std::vector<std::string> bound_;
};

TEST_F(DesignTest, ABlankFileDesignsANewReportOfTheKindOnTheLaunchersThread) {
  Launch(ReportKind::Tree, "", true);
  const rt::WindowId designer = driver().Find("DESIGNER");
  ASSERT_NE(designer, 0u);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].kind, "ZRM:Report:Tree");
  EXPECT_EQ(seen_[0].name, Lang(4211));  // "NewReportName" of the texts file
  EXPECT_EQ(seen_[0].designerThread, seen_[0].thread);
  EXPECT_EQ(core::DesignerThread, seen_[0].thread);
  EXPECT_EQ(seen_[0].levels, TranslateLevelString(ProcessedFilesText(ReportKind::Tree)));
  // of the file fields only the nine department names are bound
  EXPECT_EQ(bound_, (std::vector<std::string>{"TR:ID", "TR:Name", "TR:TreeLevel", "TR:Cab", "TR:Telephone",
                                               "TR:FMan", "TR:Arc", "TR:Is_Op", "TR:Icon"}));

  // a second design start meanwhile does nothing
  Launch(ReportKind::Hard, "", true);
  ASSERT_TRUE(driver().Settle());
  EXPECT_EQ(seen_.size(), 1u);
  EXPECT_EQ(core::DesignerThread, seen_[0].thread);

  // Closing the window ends the first launch, which must free the designer for the next one. The
  // refused launch ended earlier, so the response of 1 below is the first launch's.
  ASSERT_TRUE(driver().Close(designer));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(core::DesignerThread, 0);
  EXPECT_EQ(response_, 1);
}

TEST_F(DesignTest, AnotherKindAnsweredCancelEndsTheLaunchAndYesChangesTheKind) {
  const std::string file = MakeReport("soft.rpt", kSoftKind, "Программы");
  Launch(ReportKind::Hard, file, true);
  ASSERT_NE(driver().TopMessageBox(), 0u);
  EXPECT_EQ(LastBox().text, "Файл .\\REPORTS\\soft.rpt содержит отчет вида \"" + Lang(3102) +
                                "\". Хотите ли Вы изменить вид отчета на \"" + Lang(3101) + "\"?");
  EXPECT_EQ(LastBox().caption, "Другой вид отчета");
  EXPECT_EQ(LastBox().defaultButton, rt::button::Cancel);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Cancel));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(core::DesignerThread, 0);
  EXPECT_EQ(response_, 2);

  // The question comes again for the same file, so Cancel has left its kind as it was. Yes hands
  // the designer the new kind together with the report's old name.
  Launch(ReportKind::Hard, file, true);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].kind, "ZRM:Report:Hard");
  EXPECT_EQ(seen_[0].name, "Программы");
  ASSERT_TRUE(driver().Close(driver().Find("DESIGNER")));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_EQ(core::DesignerThread, 0);
}

// Here the procedure is started by its name and takes its file, folder and mode from the shared
// launch values instead of arguments. The design mode must be back at 0 after the start, or a
// later start by name would open the designer too.
TEST_F(DesignTest, TheLaunchValuesOfTheProcedureNamesAreReadOnce) {
  LaunchReportFile = "";
  LaunchReportFolder = ".\\REPORTS";
  LaunchDesignMode = 1;
  driver().Start("Report:Soft", kDesignLaunchStack);
  ASSERT_TRUE(driver().Settle());
  EXPECT_EQ(LaunchDesignMode, 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].kind, "ZRM:Report:Soft");
  ASSERT_TRUE(driver().Close(driver().Find("DESIGNER")));
  ASSERT_TRUE(driver().WaitAllEnded());
}

// Trailing spaces are dropped from both parts and a backslash already there is not doubled. A
// blank folder leaves the file name alone, and a blank file gives a blank path, never the bare
// folder.
TEST(ReportPath, FolderAndFile) {
  EXPECT_EQ(ReportPath(".\\REPORTS", "a.rpt"), ".\\REPORTS\\a.rpt");
  EXPECT_EQ(ReportPath(".\\REPORTS\\  ", "a.rpt  "), ".\\REPORTS\\a.rpt");
  EXPECT_EQ(ReportPath("", "a.rpt"), "a.rpt");
  EXPECT_EQ(ReportPath(".\\REPORTS", ""), "");
  // Starts as another kind than the one looked up, so that the change to Soft can be seen.
  ReportKind k = ReportKind::Tree;
  EXPECT_TRUE(KindOf("ZRM:Report:Soft  ", k));
  EXPECT_EQ(k, ReportKind::Soft);
  EXPECT_FALSE(KindOf("ZRM:Report:Test", k));
}

}  // namespace
}  // namespace kest::reports
