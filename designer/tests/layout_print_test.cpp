/*
 * Prints report layouts and a report run and checks the pages that come out. A test builds a
 * report kind from bands and frames, calls PrintLayout or RunOnThread, and then reads the texts
 * and boxes of the page items. PrintLayout leaves its pages in kind.pages, while the run without
 * preview hands its job to an installed sink. Positions are in report units, so designer sizes go
 * through ScaleToReportX or ScaleToReportY before they are compared.
 */
#include "designer/engine/layout_print.h"

#include <gtest/gtest.h>

#include "designer/engine/print_dialog.h"
#include "designer/tests/run_fixture.h"
#include "platform/print/sink.h"

namespace kest::designer::testing {
namespace {

class LayoutPrintTest : public RunFixture {
 protected:
  // The y of every text item on a page, with its text.
  static std::vector<std::pair<std::string, long>> Placed(const print::Page& page) {
    std::vector<std::pair<std::string, long>> out;
    // Trailing blanks are cut so that a text compares equal to what was typed; the items keep the
    // order they have on the page.
    for (const auto& i : page.items)
      if (i.kind == print::ItemKind::Text) out.emplace_back(std::string(text::TrimRight(i.text)), i.box.y);
    return out;
  }
};

TEST_F(LayoutPrintTest, EveryBandOnceWithItsFramesAsTyped) {
  TestKind kind;
  ReportBand& header = AddBand(kind, kPageHeader, 10);
  AddFrame(kind, header, "Отчет");
  ReportBand& detail = AddBand(kind, kDetail, 10);
  AddFrame(kind, detail, "=A & B");
  ReportBand& footer = AddBand(kind, kPageFooter, 10);
  AddFrame(kind, footer, "=Page_Counter");
  PrintLayout(kind);
  EXPECT_EQ(kind.RESPONSE, 1);
  EXPECT_EQ(kind.presented, 1);
  EXPECT_TRUE(kind.PRINTPREVIEWQUEUE.empty());
  ASSERT_EQ(kind.pages.size(), 1u);
  const auto placed = Placed(*kind.pages[0]);
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].first, "Отчет");
  EXPECT_EQ(placed[1].first, "=A & B");  // a formula shows as typed
  EXPECT_EQ(placed[2].first, "=Page_Counter");
  // The header first in the body, the detail below it, the footer at the
  // foot of the paper.
  const long top = ScaleToReportY(kind.TOPINDENT);
  EXPECT_GE(placed[0].second, top);
  EXPECT_GT(placed[1].second, placed[0].second);
  // The footer is 10 designer units high and stands on the bottom indent, so it starts near
  // PAPERHEIGHT - BOTTOMINDENT - 10; the check lets it start up to 50 report units higher.
  EXPECT_GT(placed[2].second, ScaleToReportY(kind.PAPERHEIGHT - kind.BOTTOMINDENT - 10) - 50);
  // The frames keep their designer lines.
  for (const auto& f : kind.OBJECTS) EXPECT_TRUE(f->TEXTLINES != nullptr);
}

TEST_F(LayoutPrintTest, ALayoutTallerThanThePageGoesOn) {
  TestKind kind;
  for (int i = 0; i < 12; ++i) {
    // Twelve bands of an eighth of the paper need about 12 / 8 = 1.5 pages, so one page cannot
    // hold them even without indents.
    ReportBand& b = AddBand(kind, kDetail, kind.PAPERHEIGHT / 8);
    AddFrame(kind, b, "band " + std::to_string(i + 1));
  }
  PrintLayout(kind);
  ASSERT_GE(kind.pages.size(), 2u);
  const auto first = Placed(*kind.pages[0]);
  const auto second = Placed(*kind.pages[1]);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(first.front().first, "band 1");
  // The second page starts at the top of the body again.
  EXPECT_LT(second.front().second, first.back().second);
}

TEST_F(LayoutPrintTest, NarrowBandsStandSideBySide) {
  TestKind kind;
  ReportBand& a = AddBand(kind, kDetail, 10);
  // At width 100 there is room for the second band beside the first: it gets the same y and starts
  // one band width further right.
  a.RECTANGLE->WIDTH = 100;
  AddFrame(kind, a, "left");
  ReportBand& b = AddBand(kind, kDetail, 10);
  b.RECTANGLE->WIDTH = 100;
  AddFrame(kind, b, "right");
  PrintLayout(kind);
  ASSERT_EQ(kind.pages.size(), 1u);
  const auto& items = kind.pages[0]->items;
  // left_y and right_y start unequal, so a page without the two texts fails the comparison instead
  // of passing on the start values.
  long left_x = -1, right_x = -1, left_y = -1, right_y = -2;
  for (const auto& i : items) {
    if (i.kind != print::ItemKind::Text) continue;
    if (text::TrimRight(i.text) == "left") left_x = i.box.x, left_y = i.box.y;
    if (text::TrimRight(i.text) == "right") right_x = i.box.x, right_y = i.box.y;
  }
  EXPECT_EQ(left_y, right_y);
  EXPECT_EQ(right_x - left_x, ScaleToReportX(100));
}

TEST_F(LayoutPrintTest, ARunWithoutPreviewPrintsThePagesTheDialogChose) {
  auto sink = std::make_shared<print::RecordingSink>();
  // The sink must be in place before the run. It is taken out again afterwards so that later tests
  // do not print into it.
  print::InstallPrintSink(sink);
  TestKind kind;
  kind.rows = {{"a", "", 1}, {"b", "", 2}, {"c", "", 3}, {"d", "", 4}};
  ReportBand& detail = AddBand(kind, kDetail, 10);
  detail.PAGEAFTER = 1;  // a page per record
  AddFrame(kind, detail, "=A");
  kind.PRINTPREVIEWFLAG = 0;
  kind.PAGESOPTION = "Pages:";
  // With a page per record, a to d are pages 1 to 4. The range leaves 2, 3 and 4, and the even
  // filter then leaves 2 and 4, which are "b" and "d".
  kind.PAGERANGES = {{2, 4}};
  kind.PARITYOPTION = 3;  // even pages
  kind.COPIES = 2;
  RunOnThread(kind);
  print::InstallPrintSink(nullptr);
  ASSERT_EQ(sink->jobs.size(), 1u);
  std::vector<std::string> printed;
  for (const auto& p : sink->jobs[0].pages) printed.push_back(Texts({p}).front().front());
  EXPECT_EQ(printed, (std::vector<std::string>{"b", "d"}));
  // The copies travel as a number on the job; its two pages are not repeated.
  EXPECT_EQ(sink->jobs[0].copies, 2);
}

}  // namespace
}  // namespace kest::designer::testing
