/*
 * Checks the path from the print dialog's entries to the job that reaches the printer, with a
 * recording sink in place of a real one. Page texts are first parsed on their own; the dialog
 * tests then prepare numbered pages, open the dialog through the headless driver, fill it in, and
 * read the outcome from the sink, the report job and the dialog's result. The dialog must have
 * ended before these are read. The last test covers replacing a mark inside a file, which shares
 * only the base fixture with the rest.
 */
#include "designer/engine/print_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/lang_text.h"
#include "core/tests/refusal_check.h"
#include "designer/tests/designer_fixture.h"
#include "platform/print/sink.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Writes the ranges as one string so a case can state them in a line; a single page shows as a
// range with equal ends, so "1,3" becomes "1-1 3-3".
std::string Ranges(const std::vector<PageRange>& ranges) {
  std::string out;
  for (const PageRange& r : ranges)
    out += (out.empty() ? "" : " ") + std::to_string(r.LOWERRANGE) + "-" + std::to_string(r.UPPERRANGE);
  return out;
}

TEST(PageText, RangesAndRefusals) {
  struct Case {
    const char* text;
    bool ok;
    const char* ranges;
    std::size_t position;
  };
  // The position counts from 1 and names the offending character: in "1,,2" it is 3, the second
  // comma. It is 0 on success and also for refusals that have no single place, such as "5-3" or
  // blanks alone. Order and repeats are kept, one trailing comma is allowed, and a blank inside
  // the text is not.
  const Case cases[] = {
      {"1,3,5-12", true, "1-1 3-3 5-12", 0},
      {"5-3", false, "", 0},
      {"0", false, "", 0},
      {"1,,2", false, "", 3},
      {",1", false, "", 1},
      {"1,", true, "1-1", 0},
      {"3,1", true, "3-3 1-1", 0},
      {"1,1", true, "1-1 1-1", 0},
      {"70000", true, "70000-70000", 0},
      {"1234567890", false, "", 10},
      {"1 - 4", false, "", 3},
      {"1 ,2", false, "", 3},
      {"2a", false, "", 2},
      {"   ", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<PageRange> ranges;
    // A value that no case expects, so the parser has to set the position on success too.
    std::size_t position = 99;
    EXPECT_EQ(ParsePageRanges(c.text, ranges, position), c.ok);
    // A refused text must leave no ranges, even when a good part came first, as the 1 in "1,,2"
    // does.
    EXPECT_EQ(Ranges(ranges), c.ranges);
    EXPECT_EQ(position, c.position);
  }
}

// The fixture shares ownership of the installed sink, so a test can read its jobs and make it
// refuse. The sink is global to the print module and is taken out again in TearDown.
class PrintDialogTest : public testing::DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    sink_ = std::make_shared<print::RecordingSink>();
    print::InstallPrintSink(sink_);
    ReportJobInit(job_);
    job_.REPORTNAME = "Оборудование";
  }
  void TearDown() override {
    print::InstallPrintSink(nullptr);
    ReportJobKill(job_);
    DesignerFixture::TearDown();
  }
  // Pages are added to the queue, not put in place of what is there, so a test that prepares twice
  // clears the queue first. Each page carries its number as its first item, which is what Printed
  // reads back.
  void Prepare(int pages) {
    for (int i = 1; i <= pages; ++i) {
      auto p = std::make_shared<print::Page>();
      p->width = 8268;
      p->height = 11693;
      p->items.push_back(print::TextItem({}, std::to_string(i), {}));
      job_.PRINTPREVIEWQUEUE.push_back(p);
    }
  }
  // The dialog function runs through the driver while the test works the window. result_ starts at
  // -1, a value no test expects, and is set when the dialog returns.
  rt::WindowId Open() {
    drv_.Start([this] { result_ = ReportPrintDialog(job_); });
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find("P18$PRINTDIALOGWINDOW");
  }
  // Joins the page numbers in printing order, so "31" means page 3 and then page 1. It needs an
  // item on every page, and at() throws if the job was not recorded.
  std::string Printed(std::size_t job = 0) {
    std::string out;
    for (const auto& p : sink_->jobs.at(job).pages) out += p->items.front().text;
    return out;
  }

  rt::HeadlessDriver drv_;
  std::shared_ptr<print::RecordingSink> sink_;
  ReportJob job_;
  long result_ = -1;
};

TEST_F(PrintDialogTest, ChosenPagesAndParityReachThePrinter) {
  print::SetCurrentPrinterName("Office");
  Prepare(6);
  struct Case {
    const char* pages;
    const char* parity;
    const char* printed;
  };
  // Parity is applied to the chosen pages: 1-5 with even numbers leaves 2 and 4. The typed order
  // is the printing order, a repeated page is printed twice, and page 9 of 6 is dropped without a
  // refusal.
  const Case cases[] = {{"1-5", "Even page numbers", "24"},
                        {"3,1", "All selected pages", "31"},
                        {"1,1,9", "All selected pages", "11"},
                        {"", "Odd page numbers", "135"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    // Only the recorded jobs are cleared; the six prepared pages stay in the queue after printing
    // and serve all the cases.
    sink_->jobs.clear();
    const rt::WindowId w = Open();
    ASSERT_NE(w, 0u);
    // The last case leaves the page choice untouched and relies on the dialog opening with all
    // pages selected, although the rounds before it chose a page text.
    if (*c.pages != '\0') {
      ASSERT_TRUE(drv_.Press(w, "?PDWPAGESOPTION:RADIO2"));
      ASSERT_TRUE(drv_.Type(w, "?PDWPAGESSTRING", c.pages));
    }
    ASSERT_TRUE(drv_.Type(w, "?PDWPARITYOPTION", c.parity));
    ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(result_, 1);
    ASSERT_EQ(sink_->jobs.size(), 1u);
    EXPECT_EQ(Printed(), c.printed);
    EXPECT_EQ(sink_->jobs[0].printer, "Office");
    EXPECT_EQ(sink_->jobs[0].title, "Оборудование");
  }
}

TEST_F(PrintDialogTest, CopiesCollationAndWhatASecondOpeningShows) {
  print::SetCurrentPrinterName("Office");
  rt::WindowId w = Open();
  // no pages yet: no count, rather than "0 pages"
  EXPECT_EQ(drv_.ReadLong(w, "?PDWTOTALPAGES", rt::Prop::Hide), 1);
  EXPECT_EQ(drv_.ReadLong(w, "?PDWTOTALPAGESSTRING", rt::Prop::Hide), 1);
  // Collation is closed at the opening and becomes available once 3 copies are typed, so the
  // copies have to be entered before it can be pressed.
  EXPECT_EQ(drv_.ReadLong(w, "?PDWCOLLATECOPIES", rt::Prop::Disable), 1);
  EXPECT_EQ(drv_.Read(w, "?PDWPRINTERBUTTON"), "Office");
  ASSERT_TRUE(drv_.Type(w, "?PDWCOPIES", "3"));
  EXPECT_EQ(drv_.ReadLong(w, "?PDWCOLLATECOPIES", rt::Prop::Disable), 0);
  ASSERT_TRUE(drv_.Press(w, "?PDWCOLLATECOPIES"));
  ASSERT_TRUE(drv_.Press(w, "?PDWPAGESOPTION:RADIO2"));
  ASSERT_TRUE(drv_.Type(w, "?PDWPAGESSTRING", "2-3"));
  ASSERT_TRUE(drv_.Type(w, "?PDWPARITYOPTION", "Odd page numbers"));
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_TRUE(sink_->jobs.empty());  // no pages yet: the options are for the run
  EXPECT_EQ(job_.COPIES, 3);
  EXPECT_EQ(job_.COLLATECOPIES, 1);

  Prepare(4);
  w = Open();
  EXPECT_EQ(drv_.Read(w, "?PDWTOTALPAGES"), "4");
  EXPECT_EQ(drv_.Read(w, "?PDWCOPIES"), "3");
  EXPECT_EQ(drv_.Read(w, "?PDWCOLLATECOPIES"), "1");
  EXPECT_EQ(drv_.Read(w, "?PDWPAGESSTRING"), "2-3");
  // Copies, collation and the page text come back, but the page choice and parity start again at
  // all. So "2-3" is shown without being applied, and all four pages are printed below.
  EXPECT_EQ(drv_.Read(w, "?PDWPAGESOPTION"), "All");
  EXPECT_EQ(drv_.Read(w, "?PDWPARITYOPTION"), "All selected pages");
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_EQ(Printed(), "1234");
  // The copies travel as a number in the job; the pages themselves are sent once.
  EXPECT_EQ(sink_->jobs[0].copies, 3);
  EXPECT_TRUE(sink_->jobs[0].collate);
}

// The count of prepared pages in the words of the designer's language:
// "1 страница", "2 страницы", "5 страниц", "21 страница"; "1 page", "21
// pages"; a thousand and more grouped as the language groups them.
TEST_F(PrintDialogTest, ThePagesAreCountedInTheWordsOfTheLanguage) {
  const std::string word = ReportKitLanguage;
  // In Russian, 11 takes the same form as 5 although it ends in 1, while 21 and 1001 take the form
  // of 1, and 24 that of 2.
  const struct {
    const char* language;
    int pages;
    const char* shown;
  } cases[] = {{"Russian", 1, "1 страница"},   {"Russian", 2, "2 страницы"}, {"Russian", 5, "5 страниц"},
               {"Russian", 11, "11 страниц"},  {"Russian", 21, "21 страница"}, {"Russian", 24, "24 страницы"},
               {"Russian", 1001, "1 001 страница"}, {"English", 1, "1 page"},  {"English", 21, "21 pages"},
               {"English", 1001, "1,001 pages"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.pages));
    // The language is held in two globals, a name and a number, and both are set before the dialog
    // opens. The number is put back in each round, the name after the loop.
    ReportKitLanguage = c.language;
    const long language = core::LanguageNumber;
    core::LanguageNumber = std::string(c.language) == "Russian" ? 1 : 2;
    job_.PRINTPREVIEWQUEUE.clear();
    Prepare(c.pages);
    const rt::WindowId w = Open();
    ASSERT_NE(w, 0u);
    // one text, the count with its noun; the count's own string keeps the number
    EXPECT_EQ(drv_.Read(w, "?PDWTOTALPAGESSTRING"), c.shown);
    EXPECT_EQ(drv_.ReadLong(w, "?PDWTOTALPAGESSTRING", rt::Prop::Hide), 0);
    // Cuts at the last blank because the grouped number can hold one itself: "1 001 страница" must
    // give "1 001", not "1".
    EXPECT_EQ(drv_.Read(w, "?PDWTOTALPAGES"), std::string(c.shown).substr(0, std::string(c.shown).rfind(' ')));
    ASSERT_TRUE(drv_.Press(w, "?PDWCANCELBUTTON"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    core::LanguageNumber = language;
  }
  ReportKitLanguage = word;
}

// "Печать в файл" is remembered at the station for every report, and the
// file is first offered in the user's documents folder under the report's
// name.
TEST_F(PrintDialogTest, PrintToFileIsRememberedAndOfferedInTheDocumentsFolder) {
  print::SetCurrentPrinterName("Office");
  const char* home = std::getenv("HOME");
  // The value is copied because the setenv call that follows may invalidate the pointer from
  // getenv. After that the pointer only tells whether HOME was set at all.
  const std::string keptHome = home ? home : "";
  ::setenv("HOME", dir_.c_str(), 1);
  std::filesystem::create_directories(dir_ + "Documents");
  Prepare(1);
  rt::WindowId w = Open();
  EXPECT_EQ(drv_.Read(w, "?PDWPRINTTOFILE"), "0");
  ASSERT_TRUE(drv_.Press(w, "?PDWPRINTTOFILE"));
  // The answer is queued before OK is pressed, since the file dialog comes up while that press is
  // handled.
  drv_.QueueFileChoice(dir_ + "out.pdf");
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  ASSERT_EQ(drv_.fileDialogs().size(), 1u);
  EXPECT_EQ(drv_.fileDialogs()[0].initial, dir_ + "Documents/Оборудование.pdf");
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_TRUE(sink_->jobs[0].toFile);

  // another report opens the dialog with the choice of this station
  ReportJobKill(job_);
  ReportJobInit(job_);
  job_.REPORTNAME = "Программы";
  w = Open();
  EXPECT_EQ(drv_.Read(w, "?PDWPRINTTOFILE"), "1");
  ASSERT_TRUE(drv_.Press(w, "?PDWPRINTTOFILE"));  // off again, and so remembered
  // This job has no pages, so OK prints nothing and asks for no file, but it still stores the
  // choice.
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  w = Open();
  EXPECT_EQ(drv_.Read(w, "?PDWPRINTTOFILE"), "0");
  ASSERT_TRUE(drv_.Press(w, "?PDWCANCELBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  if (home) ::setenv("HOME", keptHome.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST_F(PrintDialogTest, RefusedPageTextsAndAMissingPrinter) {
  Prepare(2);
  rt::WindowId w = Open();
  ASSERT_TRUE(drv_.Press(w, "?PDWPAGESOPTION:RADIO2"));
  const struct {
    const char* text;
    const char* cursor;
  } refused[] = {{"", nullptr}, {"1,,2", "3"}, {",1", "1"}, {"5-3", nullptr}};
  // No printer is set up in these rounds either, yet the refusal is 8026 and not 8027: the page
  // text is checked before the printer.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    const long beeps = drv_.beeps();
    ASSERT_TRUE(drv_.Type(w, "?PDWPAGESSTRING", r.text));
    const core::testing::RefusalBox box(drv_);
    ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
    EXPECT_TRUE(drv_.IsOpen(w));
    EXPECT_EQ(drv_.beeps(), beeps + 1);
    EXPECT_TRUE(box.Said(RefusalText(8026)));
    // The cursor goes to the position the parser reports. An empty text and "5-3" have no such
    // place, so nothing is expected of the cursor there.
    if (r.cursor != nullptr) {
      EXPECT_EQ(drv_.Read(w, "?PDWPAGESSTRING", rt::Prop::SelStart), r.cursor);
    }
  }
  // No printer is set up: the pages can only go into a file.
  ASSERT_TRUE(drv_.Type(w, "?PDWPAGESSTRING", "1"));
  const long beeps = drv_.beeps();
  const core::testing::RefusalBox box(drv_);
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  EXPECT_TRUE(drv_.IsOpen(w));
  EXPECT_EQ(drv_.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8027)));
  ASSERT_TRUE(drv_.Press(w, "?PDWPRINTTOFILE"));
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));  // the file dialog is cancelled: the dialog stays
  ASSERT_EQ(drv_.fileDialogs().size(), 1u);
  EXPECT_EQ(drv_.fileDialogs()[0].title, "Define output file name");
  EXPECT_EQ(drv_.fileDialogs()[0].patterns, "All files|*.*");
  EXPECT_TRUE(drv_.IsOpen(w));
  // With a choice queued, the same press of OK now goes through, which shows that the cancelled
  // file dialog left the entries as they were.
  drv_.QueueFileChoice(dir_ + "out.pdf");
  ASSERT_TRUE(drv_.Press(w, "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_TRUE(sink_->jobs[0].toFile);
  EXPECT_EQ(sink_->jobs[0].fileName, dir_ + "out.pdf");
  EXPECT_EQ(Printed(), "1");
}

// A report kind that keeps the warnings it is asked to show.
struct WarnedJob : ReportJob {
  long WarnHook(long number, std::string_view text) override {
    // Number and text are joined into one string, so the test can compare the whole list at once,
    // for example with "30 Office".
    warnings.push_back(std::to_string(number) + " " + std::string(text));
    return 1;
  }
  std::vector<std::string> warnings;
};

TEST_F(PrintDialogTest, AJobTheSinkRefusesIsReportedNotPrinted) {
  print::SetCurrentPrinterName("Office");
  sink_->refuse = true;
  WarnedJob job;
  ReportJobInit(job);
  // One page is needed for the sink to be asked at all, since OK on an empty queue sends nothing.
  // It can stay without items because Printed is not used here.
  job.PRINTPREVIEWQUEUE.push_back(std::make_shared<print::Page>());
  long result = -1;
  // The job and the result are locals captured by reference, so the run must have ended before
  // this test returns.
  drv_.Start([&] { result = ReportPrintDialog(job); });
  ASSERT_TRUE(drv_.Settle());
  ASSERT_TRUE(drv_.Press(drv_.Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(job.warnings, (std::vector<std::string>{"30 Office"}));
  ReportJobKill(job);
}

TEST_F(PrintDialogTest, CancelKeepsTheOptions) {
  job_.COPIES = 2;
  const rt::WindowId w = Open();
  // The typed 5 stays in the window: the job's COPIES is written on OK, and Cancel leaves it at 2.
  ASSERT_TRUE(drv_.Type(w, "?PDWCOPIES", "5"));
  ASSERT_TRUE(drv_.Press(w, "?PDWCANCELBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(job_.COPIES, 2);
}

class ReplaceInFileTest : public testing::DesignerFixture {};

TEST_F(ReplaceInFileTest, TheMarkAcrossAChunkBoundaryAndTheMissingFile) {
  const std::string path = dir_ + "page";
  // The mark begins two bytes before the end of a chunk of 36862 bytes, so two of its four bytes
  // fall into the next one. A search within single chunks would miss it.
  std::string content(36862 - 2, 'x');
  content += "#??#";  // straddles the first chunk's end
  content += std::string(100, 'y') + "#??#";
  WriteFile(path, content);
  ASSERT_TRUE(ReplaceInFile(path, "#??#", "12"));
  std::string expected(36862 - 2, 'x');
  // The replacement is filled with blanks to the length of the mark, so "12" takes four bytes and
  // the file keeps its size. The second mark, at the very end of the file, is replaced as well.
  expected += "12  " + std::string(100, 'y') + "12  ";
  EXPECT_EQ(ReadFile(path), expected);
  // A search text longer than a chunk still ends.
  const std::string long_mark(40000, 'm');
  WriteFile(path, "a" + long_mark + "b");
  ASSERT_TRUE(ReplaceInFile(path, long_mark, "Z"));
  // One character stands for a mark of 40000, so 39999 blanks follow it.
  EXPECT_EQ(ReadFile(path), "aZ" + std::string(39999, ' ') + "b");

  rt::HeadlessDriver drv;
  // A missing file brings up a message that waits for an answer. The call therefore runs through a
  // driver with the answer queued beforehand; the earlier calls show no message and run directly.
  drv.QueueMessageAnswer(rt::button::Ok);
  // Starts as true so that the false expected below can only come from the call.
  bool ok = true;
  drv.Start([&] { ok = ReplaceInFile(dir_ + "missing", "#??#", "1"); });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_FALSE(ok);
  ASSERT_EQ(drv.messages().size(), 1u);
  EXPECT_EQ(drv.messages()[0].text, "File can not be opened: \"" + dir_ + "missing\"");
  EXPECT_EQ(drv.messages()[0].caption, "File Error");
}

}  // namespace
}  // namespace kest::designer
