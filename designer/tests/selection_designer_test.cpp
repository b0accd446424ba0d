// Selecting, dragging, nudging and aligning in the running designer, as a
// user does it: an A4 page with metric units, a detail band (its area at
// window 50, 18, 350 x 48) above a page footer, frames A (10, 5, 50 x 10),
// B (100, 5, 30 x 10) and C (200, 20, 40 x 10) on the detail band.
#include <gtest/gtest.h>

#include "designer/tests/report_designer_fixture.h"
#include "core/tests/refusal_check.h"
#include "designer/windows/designer_selection.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using rt::key::Ctrl;
using rt::key::Shift;
constexpr rt::KeyCode kCtrlLeft = Ctrl | rt::key::MouseLeft;

class DesignerSelection : public testing::ReportDesignerFixture {
 protected:
  void SetUp() override {
    ReportDesignerFixture::SetUp();
    WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\nShowPropertyBox=No\n");
    StartHostFrame("kest");
    ASSERT_TRUE(drv.Settle());
    NewJob();
    ReportBand& detail = AddBand(kDetail, 48);
    AddBand(kPageFooter, 20);
    a = &AddFrame(detail, 10, 5, 50, 10, "A");
    b = &AddFrame(detail, 100, 5, 30, 10, "B");
    c = &AddFrame(detail, 200, 20, 40, 10, "C");
  }
  void Start() {
    StartDesigner();
    ASSERT_NE(designer, 0u);
  }
  rt::Rect At(long control) {
    rt::BatonLock lock;
    return Frame().GetPosition(static_cast<int>(control));
  }
  bool Shown(long control) {
    rt::BatonLock lock;
    return Frame().GetLong(static_cast<int>(control), rt::Prop::Hide) == 0;
  }
  std::vector<ReportFrame*> Sel() {
    rt::BatonLock lock;
    return job->SELOBJECTS;
  }
  std::string Pic(const std::string& tool) { return drv.Read(designer, "?TOOL" + tool + "IMAGE", rt::Prop::Text); }
  bool Key(rt::KeyCode k) { return drv.Key(designer, "", k); }
  long Handle(int n) const { return job->SIZERCONTROL[n - 1]; }
  ReportBand& Band(int n) { return *job->BANDS[static_cast<size_t>(n - 1)]; }

  ReportFrame *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(DesignerSelection, AClickShowsTheHandlesAndHotLinesAndCtrlClicksBuildTheSelection) {
  Start();
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  EXPECT_EQ(job->SELECTEDTYPE, 1);
  EXPECT_EQ(At(Handle(4)), (rt::Rect{84, 31, 2, 2}));
  EXPECT_EQ(At(Handle(7)), (rt::Rect{108, 23, 2, 2}));
  EXPECT_TRUE(Shown(Handle(1)));
  EXPECT_EQ(At(job->HOTLINE[0]).x, 60);
  EXPECT_EQ(At(job->HOTLINE[1]).x, 110);
  EXPECT_EQ(At(job->HOTLINE[2]).y, 23);
  EXPECT_EQ(At(job->HOTLINE[3]).y, 33);
  EXPECT_TRUE(Shown(job->HOTLINE[0]));

  ASSERT_TRUE(drv.Click(designer, 160, 25, kCtrlLeft));
  ASSERT_TRUE(drv.Click(designer, 260, 40, kCtrlLeft));
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{c, b, a}));
  ASSERT_TRUE(drv.Click(designer, 160, 25));  // a plain click on one of three
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{c, b, a}));
  ASSERT_TRUE(drv.Click(designer, 260, 40, kCtrlLeft));
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{b, a}));
  EXPECT_EQ(c->HIGHLIGHTED, 0);
  // Ctrl+click on an empty place: nothing selected, nothing stays marked
  ASSERT_TRUE(drv.Click(designer, 200, 400, kCtrlLeft));
  EXPECT_EQ(job->SELECTEDTYPE, 0);
  EXPECT_TRUE(Sel().empty());
  EXPECT_EQ(a->HIGHLIGHTED, 0);
  EXPECT_EQ(b->HIGHLIGHTED, 0);
  EXPECT_FALSE(Shown(Handle(1)));
  // Ctrl+click on the only selected frame changes nothing
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  ASSERT_TRUE(drv.Click(designer, 70, 25, kCtrlLeft));
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{a});
  EXPECT_EQ(job->SELECTEDTYPE, 1);
}

TEST_F(DesignerSelection, TheRightClickOnSeveralFramesOffersTheAlignments) {
  c->XPOSITION = 200;
  Start();
  auto select3 = [&] {
    EXPECT_TRUE(drv.Click(designer, 70, 25));
    EXPECT_TRUE(drv.Click(designer, 160, 25, kCtrlLeft));
    EXPECT_TRUE(drv.Click(designer, 260, 40, kCtrlLeft));
  };
  select3();
  drv.QueuePopupChoice(1);  // "Align left"
  ASSERT_TRUE(drv.RightClick(designer, 160, 25));
  ASSERT_FALSE(drv.popups().empty());
  const auto items = drv.popups().back();
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(items[0].text, "Align left");
  EXPECT_EQ(items[7].text, "Spread horizontally");
  EXPECT_EQ(items[12].text, "Center vertically");
  EXPECT_EQ(a->XPOSITION, 200);
  EXPECT_EQ(b->XPOSITION, 200);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  EXPECT_EQ(Sel().size(), 3u);  // the right click kept the selection

  // spread: A 0/20, B 37/21, C 101/20 -> B at 50 (the gap 30, cut)
  {
    rt::BatonLock lock;
    a->WIDTH = 20, b->WIDTH = 21, c->WIDTH = 20;
    a->MoveTo(0, 5);
    b->MoveTo(37, 5);
    c->MoveTo(101, 20);
  }
  drv.QueuePopupChoice(kSpreadH);
  ASSERT_TRUE(drv.RightClick(designer, 55, 25));
  EXPECT_EQ(b->XPOSITION, 50);
  EXPECT_EQ(Sel().size(), 3u);

  // join with C 300 wide: 10 + 380 > 350, refused with its reason and nothing moves
  {
    rt::BatonLock lock;
    a->WIDTH = 50, b->WIDTH = 30, c->WIDTH = 300;
    a->MoveTo(10, 5);
    b->MoveTo(100, 5);
    c->MoveTo(40, 35);
  }
  const long beeps = drv.beeps();
  const core::testing::RefusalBox box(drv);
  drv.QueuePopupChoice(kJoinH);
  ASSERT_TRUE(drv.RightClick(designer, 70, 25));
  EXPECT_EQ(drv.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8038)));
  EXPECT_EQ(a->XPOSITION, 10);
  EXPECT_EQ(b->XPOSITION, 100);
  EXPECT_EQ(c->XPOSITION, 40);
}

TEST_F(DesignerSelection, DraggingFramesAndTheirHandles) {
  Start();
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  // released without a move: no change
  ASSERT_TRUE(drv.MouseUp(designer, 70, 25));
  EXPECT_EQ(job->MODIFIEDFLAG, 0);
  // released beyond the window: back with its size
  ASSERT_TRUE(drv.Drag(designer, 70, 25, -30, 25));
  EXPECT_EQ(a->XPOSITION, 10);
  EXPECT_EQ(a->YPOSITION, 5);
  EXPECT_EQ(a->WIDTH, 50);
  EXPECT_EQ(job->MODIFIEDFLAG, 0);
  EXPECT_EQ(At(a->REGIONCONTROL), (rt::Rect{60, 23, 50, 10}));
  // by (+20, +3), released inside
  ASSERT_TRUE(drv.Drag(designer, 70, 25, 90, 28));
  EXPECT_EQ(a->XPOSITION, 30);
  EXPECT_EQ(a->YPOSITION, 8);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  EXPECT_EQ(job->DRAGGINGMODE, 0);
  EXPECT_EQ(At(Handle(1)), (rt::Rect{80, 26, 2, 2}));
  EXPECT_TRUE(Shown(Handle(1)));
  {
    rt::BatonLock lock;
    EXPECT_EQ(Frame().timer(), 0);  // the drag's timer stopped
  }

  // handle 5 up and left past the top-left corner: 6 x 6 where it was
  ASSERT_TRUE(drv.Drag(designer, 128, 34, 50, 10));
  EXPECT_EQ(a->WIDTH, 6);
  EXPECT_EQ(a->HEIGHT, 6);
  EXPECT_EQ(a->XPOSITION, 30);
  EXPECT_EQ(a->YPOSITION, 8);
}

TEST_F(DesignerSelection, AMovedSelectionIsAChangeEvenWhenItsReferenceStayed) {
  a->XPOSITION = 0;
  Start();
  ASSERT_TRUE(drv.Click(designer, 160, 25));
  ASSERT_TRUE(drv.Click(designer, 55, 25, kCtrlLeft));  // A at the band's left edge is the reference
  ASSERT_EQ(Sel(), (std::vector<ReportFrame*>{a, b}));
  ASSERT_TRUE(drv.Drag(designer, 160, 25, 140, 25));
  EXPECT_EQ(a->XPOSITION, 0);
  EXPECT_EQ(b->XPOSITION, 80);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
}

TEST_F(DesignerSelection, ResizingABandRestacksThePageOnlyWhenItsHeightChanged) {
  Start();
  ReportBand& footer = Band(2);
  ASSERT_EQ(footer.STARTPOSITION, 56);
  ASSERT_TRUE(drv.Click(designer, 300, 50));
  ASSERT_EQ(job->SELECTEDTYPE, 2);
  ASSERT_TRUE(drv.Drag(designer, 224, 64, 224, 24));  // the bottom handle 40 up
  EXPECT_EQ(Band(1).RECTANGLE->HEIGHT, 30);           // C's bottom
  EXPECT_EQ(footer.STARTPOSITION, 38);                // 18 up
  EXPECT_EQ(At(footer.RECTANGLE->REGIONCONTROL).y, 56);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  // the right handle: only the width changes, the footer stays
  ASSERT_TRUE(drv.Drag(designer, 398, 32, 350, 32));
  EXPECT_EQ(Band(1).RECTANGLE->WIDTH, 302);
  EXPECT_EQ(Band(1).RECTANGLE->HEIGHT, 30);
  EXPECT_EQ(footer.STARTPOSITION, 38);
}

TEST_F(DesignerSelection, KeysWalkAndNudge) {
  Start();
  ASSERT_TRUE(drv.Click(designer, 260, 40));
  ASSERT_TRUE(Key(rt::key::Tab));  // after the last frame of OBJECTS the first
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{a});
  ASSERT_TRUE(Key(Shift | rt::key::Tab));
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{c});
  // Ctrl+Down: every selected frame one down, never past the band's bottom
  ASSERT_TRUE(drv.Click(designer, 70, 25, kCtrlLeft));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Key(Ctrl | rt::key::Down));
  EXPECT_EQ(c->YPOSITION, 38);
  EXPECT_EQ(a->YPOSITION, 25);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  // bands: Ctrl+Tab to the first, Ctrl+Shift+Tab on the first is the last
  ASSERT_TRUE(Key(Ctrl | rt::key::Tab));
  EXPECT_EQ(job->SELECTEDTYPE, 2);
  EXPECT_EQ(job->CURRENTBAND, 1u);
  EXPECT_TRUE(Sel().empty());
  ASSERT_TRUE(Key(Ctrl | Shift | rt::key::Tab));
  EXPECT_EQ(job->CURRENTBAND, 2u);
  ASSERT_TRUE(Key(Ctrl | (rt::key::F1 + 5)));
  EXPECT_EQ(job->CURRENTBAND, 1u);
  EXPECT_EQ(At(Handle(5)), (rt::Rect{398, 64, 2, 2}));
}

TEST_F(DesignerSelection, ToolButtonsFollowTheReferenceFrame) {
  a->ALIGNMENTH = 3;
  a->SPLITENABLE = 0;
  Start();
  EXPECT_EQ(Pic("ALIGNCENTER"), "~A3CENTER.ICO");  // nothing selected yet
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  EXPECT_EQ(Pic("ALIGNRIGHT"), "~A2RIGHT.ICO");
  EXPECT_EQ(Pic("ALIGNLEFT"), "~A1LEFT.ICO");
  EXPECT_EQ(Pic("ALIGNCENTER"), "~A1CENTER.ICO");
  EXPECT_EQ(Pic("ALIGNBOTH"), "~A1BOTH.ICO");
  const long lineX = At(a->TEXTLINES->front().STRINGCONTROL).x;
  ASSERT_TRUE(Choose("?TOOLALIGNCENTER"));
  EXPECT_EQ(a->ALIGNMENTH, 2);
  EXPECT_LT(At(a->TEXTLINES->front().STRINGCONTROL).x, lineX);  // laid out again
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  EXPECT_EQ(Pic("ALIGNCENTER"), "~A2CENTER.ICO");
  EXPECT_EQ(Pic("ALIGNRIGHT"), "~A1RIGHT.ICO");
  // spread, while the frame does not split its text: shown disabled, refused
  EXPECT_EQ(Pic("ALIGNSPREAD"), "~A3SPREAD.ICO");
  ASSERT_TRUE(Choose("?TOOLALIGNSPREAD"));
  EXPECT_EQ(a->ALIGNMENTV, 1);
  // the left border twice: back at 1
  ASSERT_TRUE(Choose("?TOOLBORDERLEFT"));
  EXPECT_EQ(a->LEFTBORDER, 0);
  EXPECT_FALSE(Shown(a->LEFTLINECONTROL));
  ASSERT_TRUE(Choose("?TOOLBORDERLEFT"));
  EXPECT_EQ(a->LEFTBORDER, 1);
  EXPECT_TRUE(Shown(a->LEFTLINECONTROL));
  // a click on the empty desktop: every button disabled
  ASSERT_TRUE(drv.Click(designer, 200, 400));
  for (const char* tool : {"ALIGNLEFT", "ALIGNCENTER", "ALIGNRIGHT", "ALIGNBOTH", "ALIGNTOP", "ALIGNMIDDLE",
                           "ALIGNBOTTOM", "ALIGNSPREAD", "BORDERLEFT", "BORDERRIGHT", "BORDERTOP", "BORDERBOTTOM"})
    EXPECT_EQ(Pic(tool).substr(2, 1), "3") << tool;
  EXPECT_EQ(job->TOOLALIGNH->CHOICE, &job->TOOLALIGNH->dummyChoice);
}

TEST_F(DesignerSelection, ToolGroupsNeverPointAtADeletedFrame) {
  Start();
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  ASSERT_EQ(job->TOOLALIGNH->CHOICE, &a->ALIGNMENTH);
  ASSERT_TRUE(Choose("?MENUOBJECTDELETE"));
  ASSERT_EQ(job->OBJECTS.size(), 2u);
  EXPECT_EQ(job->TOOLALIGNH->CHOICE, &job->TOOLALIGNH->dummyChoice);
  EXPECT_EQ(job->TOOLALIGNV->CHOICE, &job->TOOLALIGNV->dummyChoice);
  for (auto& e : *job->TOOLBORDERS->BTRIGGERS) EXPECT_EQ(e->BTRIGGER->USEDVARIABLE, &e->BTRIGGER->dummy);
  // a click on a button now is refused and touches nothing
  job->MODIFIEDFLAG = 0;
  ASSERT_TRUE(Choose("?TOOLBORDERLEFT"));
  ASSERT_TRUE(Choose("?TOOLALIGNRIGHT"));
  EXPECT_EQ(job->MODIFIEDFLAG, 0);
  EXPECT_EQ(job->TOOLALIGNH->dummyChoice, 0);
}

}  // namespace
}  // namespace kest::designer
