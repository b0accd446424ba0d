// The report run over an in-memory report kind: records and their
// counter, group breaks, totals, formulas, page numbers, the ways a run
// ends, and the page composition's rules.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "designer/tests/run_fixture.h"
#include "platform/print/sink.h"
#include "platform/runtime/dialogs.h"

namespace kest::designer {
namespace {

using testing::Row;
using testing::TestKind;

class RunTest : public testing::RunFixture {};

TEST_F(RunTest, WithoutSortingBandsEveryRecordCountsAndTheFooterHasTheLast) {
  TestKind kind;
  kind.rows = {{"a", "", 5}, {"b", "", 7}, {"c", "", 2}};
  AddFrame(kind, AddBand(kind, kReportHeader), "Header");
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "='R' & Record_Counter & ' ' & A");
  AddFrame(kind, AddBand(kind, kReportFooter), "='F' & Record_Counter");
  RunOnThread(kind);
  EXPECT_EQ(kind.ORDER, "");
  EXPECT_EQ(kind.RESPONSE, 1);
  EXPECT_EQ(kind.presented, 1);
  EXPECT_EQ(kind.opened, 1);
  EXPECT_EQ(kind.closed, 1);
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"Header", "R1 a", "R2 b", "R3 c", "F3"}));
  EXPECT_TRUE(kind.PRINTPREVIEWQUEUE.empty());  // the run's pages went to the preview
}

// The pages are the paper itself: A4 in 0.5 mm units is 8268 x 11693
// thousandths of an inch (595 x 842 points), Letter in 1/48 inch 8500 x
// 11000, not the paper at the printer's scale (8400 x 11880 for A4).
TEST_F(RunTest, PagesAreThePapersOwnSize) {
  const struct {
    long metrics, width, height, pageWidth, pageHeight;
  } cases[] = {{1, 420, 594, 8268, 11693}, {0, 408, 528, 8500, 11000}, {1, 594, 420, 11693, 8268}};
  const long metrics = Metrics;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    TestKind kind;
    Metrics = c.metrics;  // the job reads the setting when it is made
    kind.PAPERWIDTH = c.width;
    kind.PAPERHEIGHT = c.height;
    kind.rows = {{"a", "", 1}};
    AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=A");
    RunOnThread(kind);
    ASSERT_FALSE(kind.pages.empty());
    EXPECT_EQ(kind.pages.front()->width, c.pageWidth);
    EXPECT_EQ(kind.pages.front()->height, c.pageHeight);
  }
  Metrics = metrics;
}

// A frame the run cannot evaluate asks once per run, not at every record:
// skipped, it stays empty to the end while the other frames print.
TEST_F(RunTest, AnExpressionThatFailsAsksOncePerRun) {
  TestKind kind;
  kind.rows = {{"a", "", 1}, {"b", "", 2}, {"c", "", 3}};
  ReportBand& detail = AddBand(kind, kDetail, 10, 1);
  AddFrame(kind, detail, "=A");
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=SQRT(-4)");
  const std::vector<runtime::MessageArgs> boxes = RunOnThread(kind, {runtime::button::Ignore});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, runtime::icon::Hand);
  EXPECT_EQ(kind.RESPONSE, 1);
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RunTest, GroupBreaksPrintFootersInnerFirstAndHeadersOuterFirst) {
  TestKind kind;
  kind.rows = {{"1", "x", 1}, {"1", "y", 2}, {"2", "y", 4}};
  AddBand(kind, kGroupBreak, 0, 1, 0, "A");
  AddBand(kind, kGroupBreak, 0, 2, 1, "B");
  AddFrame(kind, AddBand(kind, kGroupHeader, 10, 1, 1), "='H1 ' & A");
  AddFrame(kind, AddBand(kind, kGroupHeader, 10, 2, 2), "='H2 ' & B");
  AddFrame(kind, AddBand(kind, kDetail, 10, 3, 2), "='D ' & X");
  AddFrame(kind, AddBand(kind, kGroupFooter, 10, 2, 2), "='F2 ' & S2");
  AddFrame(kind, AddBand(kind, kGroupFooter, 10, 1, 1), "='F1 ' & S1");
  AddVariable(kind, "S2", 1, "X", 3, 2);  // each record, reset with group 2
  AddVariable(kind, "S1", 1, "X", 3, 1);  // each record, reset with group 1
  RunOnThread(kind);
  EXPECT_EQ(kind.ORDER, "A,B");
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"H1 1", "H2 x", "D 1", "F2 1", "H2 y", "D 2", "F2 2",
                                                            "F1 3", "H1 2", "H2 y", "D 4", "F2 4", "F1 4"}));
}

TEST_F(RunTest, TotalsOfFiveSevenAndTwo) {
  TestKind kind;
  kind.rows = {{"", "", 5}, {"", "", 7}, {"", "", 2}};
  AddBand(kind, kDetail, 10, 1);
  ReportBand& footer = AddBand(kind, kReportFooter, 60);
  const char* names[] = {"Sum", "Avg", "Cnt", "Min", "Max"};
  for (Byte t = 1; t <= 5; ++t) AddVariable(kind, names[t - 1], t, "X", 1, 2);
  const char* shown[] = {"=Sum", "=Avg", "=Cnt", "=Min", "=Max"};
  for (int i = 0; i < 5; ++i) {
    ReportFrame& f = AddFrame(kind, footer, shown[i], i == 1 ? "@N6.2" : "");
    f.YPOSITION = 10 * i;
    f.HEIGHT = 10;
  }
  RunOnThread(kind);
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"14", "  4.67", "3", "2", "7"}));
}

TEST_F(RunTest, ATotalOfTheInnerGroupsRestartsWithEachOuterGroup) {
  TestKind kind;
  kind.rows = {{"1", "a", 1}, {"1", "b", 2}, {"2", "a", 4}, {"2", "b", 8}};
  AddBand(kind, kGroupBreak, 0, 1, 0, "A");
  AddBand(kind, kGroupBreak, 0, 2, 1, "B");
  AddBand(kind, kDetail, 10, 3, 2);
  AddVariable(kind, "Inner", 1, "X", 2, 1);  // evaluated at the end of group 2, reset at 1
  AddFrame(kind, AddBand(kind, kGroupFooter, 10, 1, 1), "='G' & CLIP(A) & '=' & Inner");
  RunOnThread(kind);
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"G1=3", "G2=12"}));
}

TEST_F(RunTest, PageCounterThroughItsPictureOrAsTyped) {
  TestKind kind;
  kind.rows = {{"", "", 1}};
  ReportBand& d = AddBand(kind, kDetail, 30, 1);
  for (auto [y, contents, picture] : {std::tuple{0L, "=Page_Counter", "@N3"}, std::tuple{10L, "=Page_Counter", "@S20"},
                                      std::tuple{20L, "Page_Counter", "@N3"}}) {
    ReportFrame& f = AddFrame(kind, d, contents, picture);
    f.YPOSITION = y;
    f.HEIGHT = 10;
  }
  RunOnThread(kind);
  ASSERT_EQ(kind.pages.size(), 1u);
  std::map<long, std::string> byRow;
  for (const auto& i : kind.pages[0]->items) byRow[i.box.y] = i.text;
  std::vector<std::string> raw;
  for (const auto& [y, t] : byRow) raw.push_back(t);
  EXPECT_EQ(raw, (std::vector<std::string>{"  1", "1", "Page_Counter"}));
}

TEST_F(RunTest, NoRecordMakesNoPageAndClosesTheSourceOnce) {
  TestKind kind;
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "x");
  RunOnThread(kind);
  EXPECT_EQ(kind.RESPONSE, 2);
  EXPECT_EQ(kind.presented, 0);
  EXPECT_EQ(kind.opened, 1);
  EXPECT_EQ(kind.closed, 1);
}

TEST_F(RunTest, AReadErrorWarnsAndEndsTheReportWithWhatWasRead) {
  TestKind kind;
  for (long i = 1; i <= 6; ++i) kind.rows.push_back({"", "", i});
  kind.failAt = 4;
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=X");
  RunOnThread(kind);
  EXPECT_EQ(kind.warnings, std::vector<std::string>{"35 ZRM:Report:Test"});
  EXPECT_EQ(kind.RESPONSE, 1);
  EXPECT_EQ(kind.presented, 1);
  EXPECT_EQ(AllTexts(kind.pages), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(kind.closed, 1);
}

TEST_F(RunTest, StopOrClosingTheWindowShowsNothing) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "stopped");
    TestKind kind;
    for (long i = 1; i <= 100; ++i) kind.rows.push_back({"", "", i});
    AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=X");
    kind.onFetch = [close](std::size_t n) {
      if (n != 30) return;
      runtime::Window* w = runtime::ThreadContext::current().topWindow();
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->desc().label, kProgressWindowLabel);
      if (close) {
        w->Post(runtime::EventCode::CloseWindow);
      } else {
        w->Post(runtime::EventCode::Accepted, w->Control("?PROGRESS:CANCEL"));
      }
    };
    RunOnThread(kind);
    EXPECT_EQ(kind.RESPONSE, 2);
    EXPECT_EQ(kind.presented, 0);
    EXPECT_EQ(kind.closed, 1);
    EXPECT_LT(kind.next, 100u);
  }
}

TEST_F(RunTest, AnAbortedExpressionEndsTheRunAtOnce) {
  TestKind kind;
  kind.rows = {{"", "", 9}, {"", "", -1}, {"", "", 4}};
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=SQRT(X)");
  const auto boxes = RunOnThread(kind, {runtime::button::Abort});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "There is an error in expression: SQRT(X)");
  EXPECT_EQ(kind.presented, 0);
  EXPECT_EQ(kind.RESPONSE, 2);
  EXPECT_EQ(kind.closed, 1);
}

TEST_F(RunTest, ABandTallerThanTheWholeBodyAsksAboutThePrematureOverflow) {
  for (long answer : {runtime::button::Ignore, runtime::button::Abort}) {
    SCOPED_TRACE(answer);
    TestKind kind;
    kind.rows = {{"", "", 1}, {"", "", 2}};
    AddFrame(kind, AddBand(kind, kDetail, 600, 1), "=X");  // 12,000 report units; the body has 9,598
    const auto boxes = RunOnThread(kind, {answer, answer, answer, answer});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Premature Page Overflow. Do you want to cancel process?");
    EXPECT_EQ(boxes[0].caption, "Internal Error");
    EXPECT_EQ(kind.presented, answer == runtime::button::Ignore ? 1 : 0);
    EXPECT_EQ(kind.closed, 1);
  }
}

TEST_F(RunTest, TheTotalPagesMarkBecomesTheCount) {
  TestKind kind;
  for (long i = 1; i <= 12; ++i) kind.rows.push_back({"", "", i});
  ReportBand& d = AddBand(kind, kDetail, 10, 1);
  d.PAGEAFTER = 1;
  AddFrame(kind, d, "=Page_Counter & '/' & Total_Of_Pages & '.'");
  RunOnThread(kind);
  ASSERT_EQ(kind.pages.size(), 12u);
  EXPECT_EQ(kind.pages[0]->items[0].text, "1/12  .");
  EXPECT_EQ(kind.pages[11]->items[0].text, "12/12  .");
}

// A kind that shows pages as they come gets the first page as soon as it
// is laid out, its total of pages not known yet, and the rest while it
// shows them; once the run has ended the pages have their total, as those
// of a run that ended first. Left at once, the run ends there and closes
// its source.
TEST_F(RunTest, AnEarlyPreviewHasTheFirstPageAtOnceAndTheTotalAtTheEnd) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left at once" : "shown to the end");
    TestKind kind;
    kind.early.wanted = true;
    kind.early.leave = leave;
    for (long i = 1; i <= 60; ++i) kind.rows.push_back({"", "", i});
    ReportBand& d = AddBand(kind, kDetail, 10, 1);
    d.PAGEAFTER = 1;
    AddFrame(kind, d, "=Page_Counter & '/' & Total_Of_Pages & '.'");
    RunOnThread(kind);
    EXPECT_EQ(kind.presented, 1);
    // the pages of the first batch of records
    EXPECT_EQ(kind.early.shown, static_cast<std::size_t>(kRecordsPerBatch));
    EXPECT_EQ(kind.early.first, "1/\xE2\x80\xA6.");
    EXPECT_EQ(kind.closed, 1);
    if (leave) {
      EXPECT_EQ(kind.RESPONSE, 2);
      EXPECT_EQ(kind.pages.size(), static_cast<std::size_t>(kRecordsPerBatch));
      continue;
    }
    EXPECT_EQ(kind.early.last, 0);
    EXPECT_EQ(kind.RESPONSE, 1);
    ASSERT_EQ(kind.pages.size(), 60u);
    EXPECT_EQ(kind.pages[0]->items[0].text, "1/60  .");
    EXPECT_EQ(kind.pages[59]->items[0].text, "60/60  .");
  }
}

TEST_F(RunTest, PageCounterGoesBeyondSixteenBits) {
  TestKind kind;
  kind.rows.resize(70000);
  ReportBand& d = AddBand(kind, kDetail, 10, 1);
  d.PAGEAFTER = 1;
  AddFrame(kind, d, "=Page_Counter");
  const auto boxes = RunOnThread(kind);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(kind.pages.size(), 70000u);
  EXPECT_EQ(kind.pages.back()->items[0].text, "70000");
}

TEST_F(RunTest, PageBandsAndTheRowLayout) {
  TestKind kind;
  for (long i = 1; i <= 3; ++i) kind.rows.push_back({"", "", i});
  AddFrame(kind, AddBand(kind, kPageHeader, 10), "Head");
  ReportBand& left = AddBand(kind, kDetail, 10, 1);
  left.RECTANGLE->WIDTH = 150;  // 3 inches
  AddFrame(kind, left, "='L' & X");
  ReportBand& right = AddBand(kind, kDetail, 10, 1);
  right.RECTANGLE->WIDTH = 150;
  AddFrame(kind, right, "='R' & X");
  ReportBand& third = AddBand(kind, kDetail, 10, 1);
  third.RECTANGLE->WIDTH = 150;
  AddFrame(kind, third, "='T' & X");
  AddFrame(kind, AddBand(kind, kPageFooter, 10), "='Foot ' & Page_Counter");
  RunOnThread(kind);
  ASSERT_EQ(kind.pages.size(), 1u);
  // Two 3-inch bands side by side in a 7-inch body, the third in the next row.
  std::map<std::string, print::Box> at;
  for (const auto& i : kind.pages[0]->items) at[std::string(text::TrimRight(i.text))] = i.box;
  EXPECT_EQ(at["L1"].y, at["R1"].y);
  EXPECT_GT(at["R1"].x, at["L1"].x);
  EXPECT_GT(at["T1"].y, at["L1"].y);
  EXPECT_EQ(at["T1"].x, at["L1"].x);
  EXPECT_LT(at["Head"].y, at["L1"].y);
  // The last page's footer stands at the foot of the page.
  EXPECT_GT(at["Foot 1"].y, at["T3"].y + 2000);
}

TEST_F(RunTest, APageBeforeOnAnEmptyPageMakesNoBlankPage) {
  TestKind kind;
  kind.rows = {{"", "", 1}, {"", "", 2}};
  ReportBand& d = AddBand(kind, kDetail, 10, 1);
  d.PAGEBEFORE = 1;
  AddFrame(kind, d, "=X");
  RunOnThread(kind);
  EXPECT_EQ(Texts(kind.pages), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

// Detail bands 100 units high (2,001 report units printed) on a body of
// 9,396 below a page footer: four fit on a page, the fifth does not.
TEST_F(RunTest, ThePageFooterFollowsTheLastBandOrStandsAtTheFoot) {
  TestKind kind;
  for (long i = 1; i <= 6; ++i) kind.rows.push_back({"", "", i});
  ReportBand& d = AddBand(kind, kDetail, 100, 1, 0, "X <> 6");  // record 6 is not printed
  AddFrame(kind, d, "='D' & X");
  ReportBand& foot = AddBand(kind, kPageFooter, 10);
  AddFrame(kind, foot, "='Foot ' & Page_Counter");
  RunOnThread(kind);
  ASSERT_EQ(kind.pages.size(), 2u);
  EXPECT_EQ(Texts(kind.pages), (std::vector<std::vector<std::string>>{{"D1", "D2", "D3", "D4", "Foot 1"},
                                                                      {"D5", "Foot 2"}}));
  const auto yOf = [&](std::size_t page, const std::string& t) {
    for (const auto& i : kind.pages[page]->items) {
      if (text::TrimRight(i.text) == t) return i.box.y;
    }
    return -1L;
  };
  EXPECT_EQ(yOf(0, "Foot 1"), 480 + 4 * 2001);  // right after the fourth band
  EXPECT_EQ(yOf(1, "Foot 2"), 20 * (528 - 24 - 10));  // the last page: at the foot
}

TEST_F(RunTest, AHeaderWithItsNextBandMovesOnTogether) {
  for (Byte withNext : {Byte{0}, Byte{1}}) {
    SCOPED_TRACE(static_cast<int>(withNext));
    TestKind kind;
    for (long i = 1; i <= 5; ++i) kind.rows.push_back({i <= 4 ? "1" : "2", "", i});
    AddBand(kind, kGroupBreak, 0, 1, 0, "A");
    ReportBand& head = AddBand(kind, kGroupHeader, 10, 1, 1);
    head.WITHNEXT = withNext;
    AddFrame(kind, head, "='H' & CLIP(A)");
    AddFrame(kind, AddBand(kind, kDetail, 100, 2, 1), "='D' & X");
    AddFrame(kind, AddBand(kind, kPageFooter, 10), "='Foot ' & Page_Counter");
    RunOnThread(kind);
    ASSERT_EQ(kind.pages.size(), 2u);
    const auto pages = Texts(kind.pages);
    if (withNext == 1) {
      EXPECT_EQ(pages[0], (std::vector<std::string>{"H1", "D1", "D2", "D3", "D4", "Foot 1"}));
      EXPECT_EQ(pages[1], (std::vector<std::string>{"H2", "D5", "Foot 2"}));
      // The page it leaves has its footer at the foot.
      EXPECT_EQ(kind.pages[0]->items.back().box.y, 20 * (528 - 24 - 10));
    } else {
      EXPECT_EQ(pages[0], (std::vector<std::string>{"H1", "D1", "D2", "D3", "D4", "H2", "Foot 1"}));
      EXPECT_EQ(pages[1], (std::vector<std::string>{"D5", "Foot 2"}));
    }
  }
}

// A formula frame that splits its value into lines, taller than its band:
// the band takes the height this record's lines need, so the next band
// follows below them instead of over them; a record of one line keeps the
// band's own height; a record whose lines no longer fit on the page goes
// to the next one whole.
TEST_F(RunTest, ABandGrowsForTheLinesOfItsSplitValueRecordByRecord) {
  TestKind kind;
  // the fixed measurer: 80 report units a 10-point character, lines of 10
  // layout units; a frame of 100 units holds 24 characters a line
  kind.rows = {{"short", "", 1}, {"long", "", 2}, {"short", "", 3}};
  ReportBand& d = AddBand(kind, kDetail, 12, 1);
  ReportFrame& f = AddFrame(kind, d, "=CHOOSE(X = 2,ALL('word ',150),'one line ' & X)");
  f.WIDTH = 100;
  f.HEIGHT = 200;  // room for every line
  f.SPLITENABLE = 1;
  f.ALIGNMENTV = 1;
  AddFrame(kind, AddBand(kind, kPageFooter, 10), "='Foot ' & Page_Counter");
  RunOnThread(kind);
  ASSERT_EQ(kind.pages.size(), 1u);
  std::vector<long> tops;  // of the lines, top down
  long one = -1, three = -1;
  for (const auto& i : kind.pages[0]->items) {
    const std::string t(text::TrimRight(i.text));
    if (t == "one line 1") one = i.box.y;
    if (t == "one line 3") three = i.box.y;
    if (t.rfind("word", 0) == 0) tops.push_back(i.box.y);
  }
  ASSERT_GE(one, 0);
  ASSERT_GE(tops.size(), 3u) << "a value of 100 characters (a frame holds no more) in lines of 24";
  EXPECT_EQ(tops.front(), one + 241) << "the second record follows the first one's own height";
  EXPECT_GT(three, tops.back() + 200) << "the third record prints below the second one's last line";

  // many long records: each of them whole on a page
  TestKind many;
  for (long i = 1; i <= 12; ++i) many.rows.push_back({"", "", 2});
  ReportBand& md = AddBand(many, kDetail, 12, 1);
  ReportFrame& mf = AddFrame(many, md, "=ALL('word ',150)");
  mf.WIDTH = 100;
  mf.HEIGHT = 200;
  mf.SPLITENABLE = 1;
  mf.ALIGNMENTV = 1;
  AddFrame(many, AddBand(many, kPageFooter, 10), "='Foot ' & Page_Counter");
  RunOnThread(many);
  ASSERT_GT(many.pages.size(), 1u);
  for (const auto& p : many.pages) {
    long words = 0, foot = 0, lowest = 0;
    for (const auto& i : p->items) {
      if (i.text.rfind("word", 0) == 0) {
        ++words;
        lowest = std::max(lowest, i.box.y + i.box.h);
      }
      if (i.text.rfind("Foot", 0) == 0) foot = i.box.y;
    }
    EXPECT_EQ(words % static_cast<long>(tops.size()), 0) << "a record split over two pages";
    EXPECT_LE(lowest, foot) << "lines over the page footer";
  }
}

TEST_F(RunTest, ATrailingTextPrintsARowPerLineAcrossAPageEnd) {
  TestKind kind;
  for (long i = 1; i <= 4; ++i) kind.rows.push_back({"", "", i});
  AddFrame(kind, AddBand(kind, kDetail, 100, 1), "='D' & X");
  ReportBand& end = AddBand(kind, kReportFooter, 40);
  end.TRAILINGTEXT = "'one' & CHR(13) & CHR(10) & 'two' & CHR(10) & 'three'";
  AddFrame(kind, end, "End");
  AddBand(kind, kPageFooter, 10);
  RunOnThread(kind);
  EXPECT_EQ(Texts(kind.pages), (std::vector<std::vector<std::string>>{{"D1", "D2", "D3", "D4", "End", "one", "two"},
                                                                      {"three"}}));
  // Each line is a row of the line height x 1.2 (a 10-point line is 240).
  long one = 0, two = 0;
  for (const auto& i : kind.pages[0]->items) {
    if (i.text == "one") one = i.box.y;
    if (i.text == "two") two = i.box.y;
  }
  EXPECT_EQ(two - one, 288);
}

TEST_F(RunTest, WithoutThePreviewThePagesGoToThePrintSink) {
  auto sink = std::make_shared<print::RecordingSink>();
  print::InstallPrintSink(sink);
  TestKind kind;
  kind.rows = {{"", "", 1}};
  kind.PRINTPREVIEWFLAG = 0;
  kind.COPIES = 2;
  kind.COLLATECOPIES = 1;
  AddFrame(kind, AddBand(kind, kDetail, 10, 1), "=X");
  RunOnThread(kind);
  print::InstallPrintSink(nullptr);
  ASSERT_EQ(sink->jobs.size(), 1u);
  EXPECT_EQ(sink->jobs[0].pages.size(), 1u);
  EXPECT_EQ(sink->jobs[0].copies, 2);
  EXPECT_TRUE(sink->jobs[0].collate);
  EXPECT_EQ(kind.presented, 0);
}

TEST_F(RunTest, ThePercentageIsSafeWithoutABaseAndNotBounded) {
  EXPECT_EQ(ProgressPercent(10, 0), 0);
  EXPECT_EQ(ProgressPercent(150, 50), 300);
  EXPECT_EQ(ProgressPercent(1, 3), 33);
}

}  // namespace
}  // namespace kest::designer
