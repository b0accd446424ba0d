/*
 * Checks where a report band puts its bar, caption and area, which points pick it, what its
 * caption says and how its rulers are drawn. A case makes a band, creates its controls and then
 * reads places, colours and texts back from the window, or goes through the recorded drawing. The
 * controls must exist before a case reads or refreshes them, and each case destroys them at its
 * end. Units and language are globals that a case sets before the calls that depend on them.
 */
#include "designer/model/band.h"

#include <algorithm>

#include "designer/tests/model_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class Bands : public testing::ModelFixture {
 protected:
  std::string Caption(const ReportBand& b) { return window_->Get(static_cast<int>(b.STRINGCONTROL), rt::Prop::Text); }
};

TEST_F(Bands, DefaultsAndPlace) {
  auto b = MakeBand(kDetail, 30, 40);
  EXPECT_EQ(b->RECTANGLE->BORDERCOLOR, 0xC0C0C0);
  EXPECT_EQ(b->RECTANGLE->LEFTBORDER, 1);
  ASSERT_TRUE(b->FONT);
  EXPECT_EQ(b->FONT->SIZE, 0);
  BandCreateControls(*b);
  // the bar on the desktop's row, the area right below it
  EXPECT_EQ(C(b->SEPARATORCONTROL).at, (rt::Rect{10, 40, 430, 8}));
  EXPECT_EQ(C(b->STRINGCONTROL).at.x, 10);
  // Counted from the desktop, which starts at y 10: the band's 30 plus the bar's 8 is 38, so on
  // the window the area starts at 48.
  EXPECT_EQ(b->RECTANGLE->YPOSITION, 38);
  EXPECT_EQ(C(b->RECTANGLE->REGIONCONTROL).at, (rt::Rect{50, 48, 350, 40}));
  EXPECT_EQ(window_->Get(static_cast<int>(b->STRINGCONTROL), rt::Prop::Font, 4), "700");
  EXPECT_TRUE(BandHitTest(*b, 20, 44));   // on the bar
  EXPECT_TRUE(BandHitTest(*b, 100, 60));  // in the area
  // The area runs from 48 to 88, so 100 is below it.
  EXPECT_FALSE(BandHitTest(*b, 100, 100));
  BandDestroyControls(*b);
  EXPECT_EQ(b->CONTROLSCREATED, 0);
  // Releases the rectangle, so it comes after the controls, whose numbers the rectangle partly
  // holds, are destroyed.
  BandDispose(*b);
  EXPECT_FALSE(b->RECTANGLE);
}

TEST_F(Bands, SortingBandIsOnlyAGreyBarWithAWhiteCaption) {
  auto b = MakeBand(kGroupBreak, 0, 30);
  b->BREAKLEVEL = 1;
  BandCreateControls(*b);
  // MakeBand was given 30; creating the controls of a sorting band sets it to 0.
  EXPECT_EQ(b->RECTANGLE->HEIGHT, 0);
  EXPECT_EQ(window_->GetLong(static_cast<int>(b->SEPARATORCONTROL), rt::Prop::Fill), 0x808080);
  EXPECT_EQ(window_->GetLong(static_cast<int>(b->STRINGCONTROL), rt::Prop::FontColor), 0xFFFFFF);
  EXPECT_FALSE(Shown(b->RECTANGLE->REGIONCONTROL));
  // The bar covers 10 to 18, so y 30 could hit only an area, while 12 below is on the bar.
  EXPECT_FALSE(BandHitTest(*b, 100, 30));  // no area to pick
  EXPECT_TRUE(BandHitTest(*b, 100, 12));
  BandDestroyControls(*b);
}

TEST_F(Bands, Captions) {
  // Shows what a caption takes in: the level for group footers and sorting bands but not for a
  // detail band, the expression in brackets without its trailing blanks, and a trailing text after
  // nine blanks.
  const struct {
    Byte type;
    Byte level;
    const char* trailing;
    const char* expression;
    std::string caption;
  } cases[] = {
      {kGroupFooter, 1, "'Итого: ' & CNT", "", "Group Footer 1" + std::string(9, ' ') + "Trailing Text = 'Итого: ' & CNT"},
      {kGroupBreak, 2, "", "HRD:TYPE:ID  ", "Sorting Band 2 (HRD:TYPE:ID)"},
      {kDetail, 3, "", "", "Detail"},
      {kPageHeader, 0, "", "PAGE() > 1", "Page Header (PAGE() > 1)"},
  };
  for (const auto& c : cases) {
    auto b = MakeBand(c.type, 0, 20);
    b->BREAKLEVEL = c.level;
    b->TRAILINGTEXT = c.trailing;
    b->BANDEXPRESSION = c.expression;
    BandCreateControls(*b);
    BandRefresh(*b);
    EXPECT_EQ(Caption(*b), c.caption);
    BandDestroyControls(*b);
  }
  // a band of type 9 keeps its caption text and gets the rest
  auto b = MakeBand(9, 0, 20);
  BandCreateControls(*b);
  window_->Set(static_cast<int>(b->STRINGCONTROL), rt::Prop::Text, "Old");
  b->BANDEXPRESSION = "X";
  BandRefresh(*b);
  EXPECT_EQ(Caption(*b), "Old (X)");
  // under "Russian" the Russian type names
  ReportKitLanguage = "Russian";
  b->BANDTYPE = kReportFooter;
  // Cleared so that the caption is the bare type name, without brackets.
  b->BANDEXPRESSION.clear();
  BandRefresh(*b);
  EXPECT_EQ(Caption(*b), "Итоги общие");
  BandDestroyControls(*b);
}

TEST_F(Bands, MetricRulersTickEveryTwoUnits) {
  Metrics = 1;
  auto b = MakeBand(kDetail, 0, 40);
  BandCreateControls(*b);
  window_->DrawBlank();
  BandDrawRuler(*b);
  const auto& ops = window_->drawing();
  const long top = 10 + 8;  // desktop y + the bar
  long ticks = 0, longTicks = 0;
  std::vector<std::string> labels;
  for (const auto& op : ops) {
    // Flat lines starting at x 0 are the left ruler's ticks; the right ruler's start at 440.
    if (op.kind == rt::DrawOp::Kind::Line && op.at.h == 0 && op.at.x == 0) {
      ++ticks;
      EXPECT_EQ((op.at.y - top) % 2, 0);
      if (op.at.w == 8) ++longTicks;
    }
    if (op.kind == rt::DrawOp::Kind::Text && op.at.x == 3) labels.push_back(op.text);
  }
  EXPECT_EQ(ticks, 21);     // 0, 2, ... 40
  EXPECT_EQ(longTicks, 3);  // 0, 20, 40
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2"}));
  // the right ruler at paper width + 20, ticks pointing left
  EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [](const rt::DrawOp& op) {
    return op.kind == rt::DrawOp::Kind::Line && op.at.x == 440 && op.at.w == -8;
  }));
  BandDestroyControls(*b);
}

TEST_F(Bands, InchRulers) {
  Metrics = 0;
  auto b = MakeBand(kDetail, 0, 48);
  BandCreateControls(*b);
  window_->DrawBlank();
  BandDrawRuler(*b);
  std::vector<long> lengths;
  for (const auto& op : window_->drawing())
    if (op.kind == rt::DrawOp::Kind::Line && op.at.h == 0 && op.at.x == 0) lengths.push_back(op.at.w);
  // Index i lies 3 * i units down, so index 8 is at 24. The length tells the step: 9 at 0 and 48,
  // 7 at 24, 5 at 12, 3 at 6 and 2 at 3.
  ASSERT_EQ(lengths.size(), 17u);  // every 3 units, 0 to 48
  EXPECT_EQ(lengths[0], 9);
  EXPECT_EQ(lengths[2], 3);   // 6
  EXPECT_EQ(lengths[4], 5);   // 12
  EXPECT_EQ(lengths[8], 7);   // 24
  EXPECT_EQ(lengths[1], 2);   // 3
  EXPECT_EQ(lengths[16], 9);  // 48
  BandDestroyControls(*b);
}

}  // namespace
}  // namespace kest::designer
