#include "designer/windows/designer_selection.h"

#include <functional>
#include <mutex>

#include "core/tests/refusal_check.h"
#include "designer/tests/designer_fixture.h"
#include "designer/tests/selection_fixture.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/thread.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using rt::key::Ctrl;
using rt::key::Shift;

// The routines on a designer window's model (not opened): the mouse and
// key code are the test thread's, as the window's loop would leave them.
class Selection : public testing::DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    window_ = std::make_unique<rt::Window>(testing::SelectionWindowDesc());
    SetDesignWindow(window_.get());
    l_.Build(*window_);
    rt::SetKeycode(0);
    rt::SetDropID("");
    PressedControl = PressedMouseX = PressedMouseY = 0;
  }
  void TearDown() override {
    l_.Dispose();
    SetDesignWindow(nullptr);
    window_.reset();
    DesignerFixture::TearDown();
  }
  ReportJob& job() { return l_.job; }
  // A press at (x, y) as the window takes it: the key code, the mouse, the
  // pressed control (the topmost there) kept, then SelectAtMouse.
  void Click(long x, long y, rt::KeyCode key = rt::key::MouseLeft) {
    rt::SetKeycode(key);
    rt::SetMousePosition(x, y);
    if (key == rt::key::MouseLeft) {
      PressedControl = window_->ControlAt(x, y);
      PressedMouseX = x;
      PressedMouseY = y;
    }
    SelectAtMouse(job());
  }
  // A left press at (x, y), the timer ticking at each of the points, the
  // release on the window (drop "DropName") or beyond it (blank).
  void Drag(long x, long y, std::initializer_list<std::pair<long, long>> path, bool dropped = true) {
    Click(x, y);
    for (auto [mx, my] : path) {
      rt::SetMousePosition(mx, my);
      TrackDrag(job());
    }
    rt::SetDropID(dropped ? std::string(kDropName) : std::string());
    FinishDrag(job());
  }
  rt::Rect At(long control) const { return window_->GetPosition(static_cast<int>(control)); }
  bool Shown(long control) const { return window_->GetLong(static_cast<int>(control), rt::Prop::Hide) == 0; }
  std::vector<ReportFrame*> Sel() { return job().SELOBJECTS; }
  std::string Pic(const char* tool) {
    return window_->Get(window_->Control(std::string("?TOOL") + tool + "IMAGE"), rt::Prop::Text);
  }

  std::unique_ptr<rt::Window> window_;
  testing::SelectionLayout l_;
};

TEST_F(Selection, AClickOnAFrameSelectsItWithItsHandlesAndHotLines) {
  ReportFrame& a = *l_.a;
  Click(70, 25);
  EXPECT_EQ(job().SELECTEDTYPE, 1);
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&a});
  EXPECT_EQ(a.HIGHLIGHTED, 1);  // its own marker boxes
  EXPECT_EQ(At(job().SIZERCONTROL[3]), (rt::Rect{84, 31, 2, 2}));
  EXPECT_EQ(At(job().SIZERCONTROL[6]), (rt::Rect{108, 23, 2, 2}));
  for (long h : job().SIZERCONTROL) EXPECT_TRUE(Shown(h));
  EXPECT_EQ(At(job().HOTLINE[0]), (rt::Rect{60, 0, 0, 10}));
  EXPECT_EQ(At(job().HOTLINE[1]), (rt::Rect{110, 0, 0, 10}));
  EXPECT_EQ(At(job().HOTLINE[2]), (rt::Rect{0, 23, 10, 0}));
  EXPECT_EQ(At(job().HOTLINE[3]), (rt::Rect{0, 33, 10, 0}));
  EXPECT_EQ(At(job().HOTLINE[4]), (rt::Rect{430, 23, 10, 0}));
  EXPECT_EQ(At(job().HOTLINE[5]), (rt::Rect{430, 33, 10, 0}));
  for (long h : job().HOTLINE) EXPECT_TRUE(Shown(h));
  // the handles lie above the frame and band regions: a press there reaches them
  EXPECT_EQ(window_->ControlAt(85, 32), job().SIZERCONTROL[3]);

  // the band's area and its bar select the band; a bare place nothing
  Click(300, 50);
  EXPECT_EQ(job().SELECTEDTYPE, 2);
  EXPECT_EQ(job().CURRENTBAND, 1u);
  EXPECT_TRUE(Sel().empty());
  EXPECT_EQ(a.HIGHLIGHTED, 0);
  EXPECT_EQ(At(job().SIZERCONTROL[4]), (rt::Rect{398, 64, 2, 2}));  // on the band's area
  Click(30, 70);  // the footer's bar
  EXPECT_EQ(job().CURRENTBAND, 2u);
  Click(200, 300);
  EXPECT_EQ(job().SELECTEDTYPE, 0);
  for (long h : job().SIZERCONTROL) EXPECT_FALSE(Shown(h));
  for (long h : job().HOTLINE) EXPECT_FALSE(Shown(h));
}

TEST_F(Selection, CtrlClicksAddAndRemoveFramesTheLastBeingTheReference) {
  ReportFrame &a = *l_.a, &b = *l_.b, &c = *l_.c;
  Click(70, 25);
  Click(160, 25, Ctrl | rt::key::MouseLeft);
  Click(260, 40, Ctrl | rt::key::MouseLeft);
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{&c, &b, &a}));
  EXPECT_EQ(At(job().HOTLINE[0]).x, 250);  // the reference frame: C
  // a plain click on one of them keeps all three
  Click(160, 25);
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{&c, &b, &a}));
  Click(260, 40, Ctrl | rt::key::MouseLeft);
  EXPECT_EQ(Sel(), (std::vector<ReportFrame*>{&b, &a}));
  EXPECT_EQ(c.HIGHLIGHTED, 0);
  EXPECT_EQ(At(job().HOTLINE[0]).x, 150);  // B now
  Click(160, 25, Ctrl | rt::key::MouseLeft);
  Click(70, 25, Ctrl | rt::key::MouseLeft);  // the last one stays
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&a});
  EXPECT_EQ(job().SELECTEDTYPE, 1);
  EXPECT_EQ(a.HIGHLIGHTED, 1);
}

TEST_F(Selection, NothingSelectedLeavesNoFrameMarked) {
  ReportFrame &a = *l_.a, &b = *l_.b;
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Ctrl+click on a bare place", [&] { Click(200, 300, Ctrl | rt::key::MouseLeft); }},
      {"Ctrl+click on the band beside the frames", [&] { Click(300, 50, Ctrl | rt::key::MouseLeft); }},
      {"Tab with two frames", [&] { SelectByKey(job(), rt::key::Tab); }},
      {"Shift+Tab with two frames", [&] { SelectByKey(job(), Shift | rt::key::Tab); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Click(70, 25);
    Click(160, 25, Ctrl | rt::key::MouseLeft);
    ASSERT_EQ(Sel().size(), 2u);
    c.act();
    EXPECT_EQ(job().SELECTEDTYPE, 0);
    EXPECT_TRUE(Sel().empty());
    EXPECT_EQ(a.HIGHLIGHTED, 0);
    EXPECT_EQ(b.HIGHLIGHTED, 0);
    // a click on one of them selects it again
    Click(160, 25);
    EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&b});
    EXPECT_EQ(job().SELECTEDTYPE, 1);
  }
}

TEST_F(Selection, KeysWalkThroughFramesAndBands) {
  ReportFrame &a = *l_.a, &b = *l_.b, &c = *l_.c;
  Click(260, 40);
  SelectByKey(job(), rt::key::Tab);  // after the last frame the first
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&a});
  EXPECT_EQ(c.HIGHLIGHTED, 0);
  SelectByKey(job(), Shift | rt::key::Tab);
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&c});
  SelectByKey(job(), Shift | rt::key::Tab);
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&b});
  EXPECT_EQ(At(job().SIZERCONTROL[0]), (rt::Rect{150, 23, 2, 2}));

  // bands: Ctrl+Tab and Ctrl+F6 on, with Shift back; the first's back is the last
  SelectByKey(job(), Ctrl | rt::key::Tab);
  EXPECT_EQ(job().SELECTEDTYPE, 2);
  EXPECT_TRUE(Sel().empty());
  EXPECT_EQ(job().CURRENTBAND, 1u);
  SelectByKey(job(), Ctrl | (rt::key::F1 + 5));
  EXPECT_EQ(job().CURRENTBAND, 2u);
  SelectByKey(job(), Ctrl | rt::key::Tab);
  EXPECT_EQ(job().CURRENTBAND, 1u);
  SelectByKey(job(), Ctrl | Shift | rt::key::Tab);
  EXPECT_EQ(job().CURRENTBAND, 2u);
  SelectByKey(job(), Ctrl | Shift | (rt::key::F1 + 5));
  EXPECT_EQ(job().CURRENTBAND, 1u);

  // Tab with nothing selected: the frame the last walk over the frames stood at
  Click(160, 25);
  Click(200, 300);
  SelectByKey(job(), rt::key::Tab);
  EXPECT_EQ(Sel(), std::vector<ReportFrame*>{&c});
  EXPECT_EQ(job().SELECTEDTYPE, 1);
}

TEST_F(Selection, CtrlArrowsNudgeEverySelectedFrameWithinItsBand) {
  ReportFrame &a = *l_.a, &c = *l_.c;
  NudgeSelection(job(), Ctrl | rt::key::Down);  // nothing selected: nothing
  EXPECT_EQ(job().MODIFIEDFLAG, 0);
  Click(70, 25);
  Click(260, 40, Ctrl | rt::key::MouseLeft);
  NudgeSelection(job(), Ctrl | rt::key::Down);
  EXPECT_EQ(a.YPOSITION, 6);
  EXPECT_EQ(c.YPOSITION, 21);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  EXPECT_EQ(At(c.REGIONCONTROL).y, 39);
  EXPECT_EQ(At(job().SIZERCONTROL[0]).y, 39);  // the handles follow the reference frame
  for (int i = 0; i < 40; ++i) NudgeSelection(job(), Ctrl | rt::key::Down);
  EXPECT_EQ(c.YPOSITION, 38);  // the band's bottom: 48 - 10
  EXPECT_EQ(a.YPOSITION, 38);
  for (int i = 0; i < 15; ++i) NudgeSelection(job(), Ctrl | rt::key::Left);
  EXPECT_EQ(a.XPOSITION, 0);
  EXPECT_EQ(c.XPOSITION, 185);
  NudgeSelection(job(), Ctrl | rt::key::Right);
  NudgeSelection(job(), Ctrl | rt::key::Up);
  EXPECT_EQ(a.XPOSITION, 1);
  EXPECT_EQ(a.YPOSITION, 37);
}

TEST_F(Selection, DraggingAFrameKeepsOrPutsBackItsPlace) {
  ReportFrame& a = *l_.a;
  Drag(70, 25, {{80, 26}, {90, 28}, {90, 28}});
  EXPECT_EQ(a.XPOSITION, 30);
  EXPECT_EQ(a.YPOSITION, 8);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  EXPECT_EQ(job().DRAGGINGMODE, 0);
  EXPECT_EQ(At(a.REGIONCONTROL), (rt::Rect{80, 26, 50, 10}));
  EXPECT_EQ(At(job().SIZERCONTROL[0]), (rt::Rect{80, 26, 2, 2}));
  EXPECT_TRUE(Shown(job().SIZERCONTROL[0]));
  EXPECT_EQ(window_->GetLong(static_cast<int>(a.REGIONCONTROL), rt::Prop::Color), -1);

  // released beyond the window: back with its size
  job().MODIFIEDFLAG = 0;
  Drag(85, 30, {{300, 100}}, /*dropped=*/false);
  EXPECT_EQ(a.XPOSITION, 30);
  EXPECT_EQ(a.YPOSITION, 8);
  EXPECT_EQ(a.WIDTH, 50);
  EXPECT_EQ(job().MODIFIEDFLAG, 0);
  // released where it was pressed
  Drag(85, 30, {{85, 30}});
  EXPECT_EQ(job().MODIFIEDFLAG, 0);

  // during the drag the handles hide, the outline and the hot lines follow
  Click(85, 30);
  rt::SetMousePosition(95, 30);
  TrackDrag(job());
  EXPECT_EQ(job().DRAGGINGMODE, 9);
  EXPECT_FALSE(Shown(job().SIZERCONTROL[0]));
  EXPECT_EQ(At(a.REGIONCONTROL).x, 90);
  EXPECT_EQ(At(a.BOXCONTROL).x, 80);
  EXPECT_EQ(At(job().HOTLINE[0]).x, 90);
  EXPECT_EQ(window_->GetLong(static_cast<int>(a.REGIONCONTROL), rt::Prop::Color), 255);
  rt::SetDropID(std::string(kDropName));
  FinishDrag(job());
  EXPECT_EQ(a.XPOSITION, 40);
}

TEST_F(Selection, HandlesResizeTheReferenceFrameDownToItsMinimum) {
  ReportFrame& a = *l_.a;
  Click(70, 25);
  // handle 5 (bottom right, 108, 31) up and left past the top-left corner
  Drag(108, 31, {{80, 25}, {40, 10}});
  EXPECT_EQ(a.WIDTH, 6);
  EXPECT_EQ(a.HEIGHT, 6);
  EXPECT_EQ(a.XPOSITION, 10);
  EXPECT_EQ(a.YPOSITION, 5);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  // handle 6 (middle right) makes it wider only
  Drag(64, 25, {{100, 40}});
  EXPECT_EQ(a.WIDTH, 42);
  EXPECT_EQ(a.HEIGHT, 6);
}

TEST_F(Selection, MovingSeveralFramesMarksTheChangeWhenOnlyOthersMoved) {
  ReportFrame &a = *l_.a, &b = *l_.b, &c = *l_.c;
  a.MoveTo(0, 5);
  Click(160, 25);
  Click(55, 25, Ctrl | rt::key::MouseLeft);  // A, at the band's left edge, is the reference
  ASSERT_EQ(Sel(), (std::vector<ReportFrame*>{&a, &b}));
  Drag(160, 25, {{150, 25}, {140, 25}});
  EXPECT_EQ(a.XPOSITION, 0);
  EXPECT_EQ(b.XPOSITION, 80);
  EXPECT_EQ(c.XPOSITION, 200);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  // the marker boxes went along
  EXPECT_EQ(At(b.SIZERCONTROL[0]).x, 130);
}

TEST_F(Selection, BandHandlesStopAtTheFramesItHolds) {
  ReportElement& rect = *l_.detail->RECTANGLE;
  const ReportBand& footer = *l_.footer;
  Click(300, 50);
  ASSERT_EQ(job().SELECTEDTYPE, 2);
  // the bottom handle (4, at 224, 64) 40 up: C's bottom (30) holds it, and
  // the bands below move up with it
  Drag(224, 64, {{224, 44}, {224, 24}});
  EXPECT_EQ(rect.HEIGHT, 30);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  EXPECT_EQ(footer.STARTPOSITION, 38);
  EXPECT_EQ(At(footer.RECTANGLE->REGIONCONTROL).y, 56);
  EXPECT_EQ(l_.c->YPOSITION, 20);
  EXPECT_EQ(At(job().SIZERCONTROL[3]), (rt::Rect{224, 46, 2, 2}));
  // the right handle (6, 398, 32) far left: C's right edge (240) holds it;
  // the height stays and so do the bands below
  Drag(399, 32, {{100, 32}});
  EXPECT_EQ(rect.WIDTH, 240);
  EXPECT_EQ(rect.HEIGHT, 30);
  EXPECT_EQ(footer.STARTPOSITION, 38);
  EXPECT_EQ(At(l_.c->REGIONCONTROL), (rt::Rect{250, 38, 40, 10}));
  // the top handle (8, 169, 18) down: A's and B's top (5) holds it; the
  // frames keep their place on the page until the page is stacked again
  Drag(169, 18, {{169, 40}});
  EXPECT_EQ(rect.HEIGHT, 25);
  EXPECT_EQ(l_.a->YPOSITION, 0);
  EXPECT_EQ(l_.c->YPOSITION, 15);
  EXPECT_EQ(footer.STARTPOSITION, 33);
  // the body slides sideways only and stays within the desktop area
  job().MODIFIEDFLAG = 0;
  Drag(200, 30, {{180, 60}});
  EXPECT_EQ(rect.XPOSITION, 0);
  EXPECT_EQ(rect.YPOSITION, 8);
  EXPECT_EQ(job().MODIFIEDFLAG, 0);
  EXPECT_EQ(rect.VALIDAREA[2], 0);
}

TEST_F(Selection, AlignmentCommandsActOnTheSelectionAgainstTheReference) {
  ReportFrame &a = *l_.a, &b = *l_.b, &c = *l_.c;
  const auto texts = AlignmentMenuTexts();
  ASSERT_EQ(texts.size(), 13u);
  EXPECT_EQ(texts.front(), "Align left");
  EXPECT_EQ(texts.back(), "Center vertically");
  auto select3 = [&] {
    a.WIDTH = 50, b.WIDTH = 30, c.WIDTH = 40;
    a.HEIGHT = b.HEIGHT = c.HEIGHT = 10;
    a.MoveTo(10, 5);
    b.MoveTo(100, 5);
    c.MoveTo(200, 20);
    Click(200, 300);
    Click(70, 25);
    Click(160, 25, Ctrl | rt::key::MouseLeft);
    Click(260, 40, Ctrl | rt::key::MouseLeft);  // C is the reference
    job().MODIFIEDFLAG = 0;
  };
  struct Case {
    int item;
    long ax, ay, aw, ah, bx, by, bw, bh;
  };
  const Case cases[] = {
      {kAlignLeft, 200, 5, 50, 10, 200, 5, 30, 10},   {kAlignRight, 190, 5, 50, 10, 210, 5, 30, 10},
      {kAlignTop, 10, 20, 50, 10, 100, 20, 30, 10},   {kAlignBottom, 10, 20, 50, 10, 100, 20, 30, 10},
      {kSameSize, 10, 5, 40, 10, 100, 5, 40, 10},     {kSameWidth, 10, 5, 40, 10, 100, 5, 40, 10},
      {kSameHeight, 10, 5, 50, 10, 100, 5, 30, 10},   {kJoinH, 10, 5, 50, 10, 60, 5, 30, 10},
      {kSpreadH, 10, 5, 50, 10, 115, 5, 30, 10},      {kCenterH, 60, 5, 50, 10, 150, 5, 30, 10},
      {kJoinV, 10, 15, 50, 10, 100, 5, 30, 10},       {kSpreadV, 10, 13, 50, 10, 100, 5, 30, 10},
      {kCenterV, 10, 11, 50, 10, 100, 11, 30, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(texts[static_cast<size_t>(k.item - 1)]);
    select3();
    AlignSelection(job(), k.item);
    EXPECT_EQ(job().MODIFIEDFLAG, 1);
    EXPECT_EQ((std::vector<long>{a.XPOSITION, a.YPOSITION, a.WIDTH, a.HEIGHT}),
              (std::vector<long>{k.ax, k.ay, k.aw, k.ah}));
    EXPECT_EQ((std::vector<long>{b.XPOSITION, b.YPOSITION, b.WIDTH, b.HEIGHT}),
              (std::vector<long>{k.bx, k.by, k.bw, k.bh}));
    EXPECT_EQ(At(b.REGIONCONTROL).x, 50 + b.XPOSITION);  // moved on the window too
  }
  // spread: the middle frame in the middle of the free room, the gap cut
  select3();
  a.WIDTH = 20, b.WIDTH = 21, c.WIDTH = 20;
  a.MoveTo(0, 5);
  b.MoveTo(37, 5);
  c.MoveTo(101, 20);
  AlignSelection(job(), kSpreadH);
  EXPECT_EQ(b.XPOSITION, 50);
  EXPECT_EQ(a.XPOSITION, 0);
  EXPECT_EQ(c.XPOSITION, 101);
  // joining past the band's width: a beep and the reason, nothing moves
  // (the flag is set)
  select3();
  c.WIDTH = 300;
  const long beeps = rt::BeepCount();
  {
    rt::HeadlessDriver answers;  // takes the reason's box
    const core::testing::RefusalBox box(answers);
    AlignSelection(job(), kJoinH);
    EXPECT_TRUE(box.Said(RefusalText(8038)));
  }
  EXPECT_EQ(rt::BeepCount(), beeps + 1);
  EXPECT_EQ(b.XPOSITION, 100);
  EXPECT_EQ(c.XPOSITION, 200);
  EXPECT_EQ(job().MODIFIEDFLAG, 1);
  // nothing selected: nothing
  Click(200, 300);
  job().MODIFIEDFLAG = 0;
  AlignSelection(job(), kAlignLeft);
  EXPECT_EQ(job().MODIFIEDFLAG, 0);
}

TEST_F(Selection, ToolGroupsPointAtTheReferenceFrameOrAtNothing) {
  ReportFrame &a = *l_.a, &b = *l_.b;
  for (const char* tool : {"ALIGNLEFT", "ALIGNSPREAD", "BORDERTOP"})
    EXPECT_EQ(Pic(tool).substr(0, 3), std::string(tool).rfind("BORDER", 0) == 0 ? "~L3" : "~A3") << tool;
  a.ALIGNMENTH = 3;
  a.SPLITENABLE = 0;
  a.TOPBORDER = 0;
  Click(70, 25);
  EXPECT_EQ(Pic("ALIGNRIGHT"), "~A2RIGHT.ICO");
  EXPECT_EQ(Pic("ALIGNLEFT"), "~A1LEFT.ICO");
  EXPECT_EQ(Pic("ALIGNCENTER"), "~A1CENTER.ICO");
  EXPECT_EQ(Pic("ALIGNTOP"), "~A2TOP.ICO");
  EXPECT_EQ(Pic("ALIGNSPREAD"), "~A3SPREAD.ICO");
  EXPECT_EQ(Pic("BORDERLEFT"), "~L2LEFT.ICO");
  EXPECT_EQ(Pic("BORDERTOP"), "~L1TOP.ICO");
  EXPECT_EQ(*job().TOOLALIGNH->CHOICE, 3);
  EXPECT_EQ(job().TOOLALIGNH->CHOICE, &a.ALIGNMENTH);
  // another frame as the reference
  b.SPLITENABLE = 1;
  Click(160, 25, Ctrl | rt::key::MouseLeft);
  EXPECT_EQ(job().TOOLALIGNV->CHOICE, &b.ALIGNMENTV);
  EXPECT_EQ(Pic("ALIGNSPREAD"), "~A1SPREAD.ICO");
  EXPECT_EQ(Pic("ALIGNLEFT"), "~A2LEFT.ICO");
  EXPECT_EQ(Pic("BORDERTOP"), "~L2TOP.ICO");
  // a band, then nothing: dummies, every button disabled
  for (auto [x, y] : {std::pair<long, long>{300, 50}, {200, 300}}) {
    Click(x, y);
    EXPECT_EQ(job().TOOLALIGNH->CHOICE, &job().TOOLALIGNH->dummyChoice);
    EXPECT_EQ(job().TOOLALIGNV->CHOICE, &job().TOOLALIGNV->dummyChoice);
    for (auto& e : *job().TOOLBORDERS->BTRIGGERS) EXPECT_EQ(e->BTRIGGER->USEDVARIABLE, &e->BTRIGGER->dummy);
    for (const char* tool : testing::kToolNames) EXPECT_EQ(Pic(tool).substr(2, 1), "3") << tool;
  }
}

// The tool buttons clicked on a running window: each accepted control goes
// to TakeToolButton, else to SelectAtMouse.
TEST(SelectionTools, ClickedButtonsChangeTheReferenceFrameOnly) {
  rt::HeadlessDriver drv;
  testing::SelectionLayout l;
  std::mutex m;
  std::vector<std::string> lines;  // what the reference frame's text lines stood at after each click
  drv.Start([&] {
    rt::Window w(testing::SelectionWindowDesc());
    SetDesignWindow(&w);
    l.Build(w);
    l.a->SPLITENABLE = 0;
    l.a->ALIGNMENTH = 3;
    FrameLayoutText(*l.a, nullptr);
    w.Open();
    while (w.Accept()) {
      if (w.event().code != rt::EventCode::Accepted) continue;
      if (!TakeToolButton(l.job, w.event().control)) SelectAtMouse(l.job);
    }
    l.Dispose();
    SetDesignWindow(nullptr);
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  const rt::WindowId w = drv.Find("Selection");
  auto click = [&](const char* tool) { return drv.Press(w, std::string("?TOOL") + tool); };
  auto pic = [&](const char* tool) { return drv.Read(w, std::string("?TOOL") + tool + "IMAGE", rt::Prop::Text); };
  // nothing selected: refused
  ASSERT_TRUE(click("ALIGNCENTER"));
  EXPECT_EQ(l.job.MODIFIEDFLAG, 0);
  EXPECT_EQ(pic("ALIGNCENTER"), "~A3CENTER.ICO");
  ASSERT_TRUE(drv.Mouse(w, "?DESKTOP", rt::EventCode::Accepted, 70, 25));
  ASSERT_EQ(l.job.SELECTEDTYPE, 1);
  const auto lineAt = [&] {
    rt::BatonLock b;
    return rt::FindWindow(w)->GetPosition(static_cast<int>(l.a->TEXTLINES->front().STRINGCONTROL)).x;
  };
  const long rightX = lineAt();
  ASSERT_TRUE(click("ALIGNCENTER"));
  EXPECT_EQ(l.a->ALIGNMENTH, 2);
  EXPECT_EQ(l.job.MODIFIEDFLAG, 1);
  EXPECT_EQ(pic("ALIGNCENTER"), "~A2CENTER.ICO");
  EXPECT_EQ(pic("ALIGNRIGHT"), "~A1RIGHT.ICO");
  EXPECT_LT(lineAt(), rightX);  // laid out again, centred
  // the spread button of a frame that does not split its text refuses
  l.job.MODIFIEDFLAG = 0;
  EXPECT_EQ(pic("ALIGNSPREAD"), "~A3SPREAD.ICO");
  ASSERT_TRUE(click("ALIGNSPREAD"));
  EXPECT_EQ(l.a->ALIGNMENTV, 1);
  EXPECT_EQ(l.job.MODIFIEDFLAG, 0);
  // a border twice: off, then on again
  ASSERT_TRUE(click("BORDERLEFT"));
  EXPECT_EQ(l.a->LEFTBORDER, 0);
  {
    rt::BatonLock b;
    EXPECT_NE(rt::FindWindow(w)->GetLong(static_cast<int>(l.a->LEFTLINECONTROL), rt::Prop::Hide), 0);
  }
  EXPECT_EQ(l.job.MODIFIEDFLAG, 1);
  ASSERT_TRUE(click("BORDERLEFT"));
  EXPECT_EQ(l.a->LEFTBORDER, 1);
  EXPECT_EQ(pic("BORDERLEFT"), "~L2LEFT.ICO");
  // only the reference frame changes
  ASSERT_TRUE(drv.Mouse(w, "?DESKTOP", rt::EventCode::Accepted, 160, 25, Ctrl | rt::key::MouseLeft));
  ASSERT_TRUE(click("BORDERBOTTOM"));
  EXPECT_EQ(l.b->BOTTOMBORDER, 0);
  EXPECT_EQ(l.a->BOTTOMBORDER, 1);
  // the empty desktop: every button disabled
  ASSERT_TRUE(drv.Mouse(w, "?DESKTOP", rt::EventCode::Accepted, 200, 300));
  for (const char* tool : testing::kToolNames) EXPECT_EQ(pic(tool).substr(2, 1), "3") << tool;
  ASSERT_TRUE(drv.Close(w));
  ASSERT_TRUE(drv.WaitAllEnded());
}

}  // namespace
}  // namespace kest::designer
