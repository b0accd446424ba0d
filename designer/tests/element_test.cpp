#include "designer/model/element.h"

#include "designer/tests/model_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class Elements : public testing::ModelFixture {
 protected:
  // An element on the desktop area (window x 50, y 10) at 20, 30, 40 x 20.
  ReportElement Element() {
    ReportElement e;
    ElementInit(e);
    e.PARENTCONTROL = &desktop_;
    e.XPOSITION = 20;
    e.YPOSITION = 30;
    e.WIDTH = 40;
    e.HEIGHT = 20;
    return e;
  }
  // A drag of handle from the press point to (mx, my), then the drop.
  void Drag(ReportElement& e, int handle, long px, long py, long mx, long my, const char* drop) {
    ElementDragStart(e, px, py);
    rt::SetKeycode(rt::key::MouseLeft);
    rt::SetMousePosition(mx, my);
    ElementDragMove(e, handle, px, py);
    rt::SetDropID(drop);
    ElementDragEnd(e);
  }
};

TEST_F(Elements, HandlePlaces) {
  const struct {
    int handle;
    long x, y;
  } cases[] = {{1, 10, 20}, {2, 10, 24}, {3, 10, 28}, {4, 11, 28}, {5, 13, 28},
               {6, 13, 24}, {7, 13, 20}, {8, 11, 20}, {0, 0, 0},   {9, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(HandleX(c.handle, 10, 5), c.x) << c.handle;   // w = 5: a half of 2.5 gives x + 1
    EXPECT_EQ(HandleY(c.handle, 20, 10), c.y) << c.handle;
  }
}

TEST_F(Elements, DesignControlsAndHandlesFollowThePlace) {
  ReportElement e = Element();
  ElementCreateControls(e);
  ElementShowHandles(e);
  EXPECT_EQ(e.CONTROLSCREATED, 1);
  EXPECT_EQ(C(e.REGIONCONTROL).type, rt::ControlType::Region);
  EXPECT_EQ(window_->Get(static_cast<int>(e.REGIONCONTROL), rt::Prop::DragID, 1), "DropName");
  EXPECT_EQ(C(e.REGIONCONTROL).at, (rt::Rect{70, 40, 40, 20}));
  EXPECT_EQ(C(e.RIGHTLINECONTROL).at, (rt::Rect{110, 40, 0, 20}));
  EXPECT_EQ(C(e.BOTTOMLINECONTROL).at, (rt::Rect{70, 60, 40, 0}));
  EXPECT_EQ(C(e.SIZERCONTROL[4]).at, (rt::Rect{108, 58, 2, 2}));  // bottom right
  ElementPlace(e, 0, 0);
  EXPECT_EQ(C(e.SIZERCONTROL[0]).at, (rt::Rect{50, 10, 2, 2}));
  const long region = e.REGIONCONTROL;
  ElementRecreateRegion(e);
  EXPECT_EQ(e.REGIONCONTROL, region);
  EXPECT_EQ(C(region).type, rt::ControlType::Region);
  EXPECT_TRUE(Shown(region));
  ElementDestroyControls(e);
  EXPECT_EQ(e.HIGHLIGHTED, 0);
  EXPECT_EQ(e.CONTROLSCREATED, 0);
  EXPECT_EQ(C(region).type, rt::ControlType::None);
}

TEST_F(Elements, FillAndBordersShowAsSet) {
  ReportElement e = Element();
  ElementCreateControls(e);
  ElementRefresh(e);
  EXPECT_FALSE(Shown(e.BOXCONTROL));  // fill -1: no box
  for (long l : {e.LEFTLINECONTROL, e.RIGHTLINECONTROL, e.TOPLINECONTROL, e.BOTTOMLINECONTROL}) EXPECT_TRUE(Shown(l));
  e.TOPBORDER = 0;
  e.FILLCOLOR = 0xC0C0C0;
  ElementRefresh(e);
  EXPECT_TRUE(Shown(e.BOXCONTROL));
  EXPECT_EQ(window_->GetLong(static_cast<int>(e.BOXCONTROL), rt::Prop::Fill), 0xC0C0C0);
  EXPECT_FALSE(Shown(e.TOPLINECONTROL));  // only that line
  for (long l : {e.LEFTLINECONTROL, e.RIGHTLINECONTROL, e.BOTTOMLINECONTROL}) EXPECT_TRUE(Shown(l));
}

TEST_F(Elements, ResizePastTheOppositeCornerLeavesTheSmallestSize) {
  // bottom-right handle up and left beyond the top-left corner: 6 x 6 at the old corner
  ReportElement e = Element();
  Drag(e, 5, 110, 60, 40, 20, "DropName");
  EXPECT_EQ(e.XPOSITION, 20);
  EXPECT_EQ(e.YPOSITION, 30);
  EXPECT_EQ(e.WIDTH, 6);
  EXPECT_EQ(e.HEIGHT, 6);
  // top-left handle down and right past the bottom-right corner: 6 x 6 with the old bottom-right
  ReportElement g = Element();
  Drag(g, 1, 70, 40, 150, 100, "DropName");
  EXPECT_EQ(g.WIDTH, 6);
  EXPECT_EQ(g.HEIGHT, 6);
  EXPECT_EQ(g.XPOSITION + g.WIDTH, 60);
  EXPECT_EQ(g.YPOSITION + g.HEIGHT, 50);
}

TEST_F(Elements, DragStaysInsideItsParent) {
  // the parent here is a band rectangle: window 60, 30, 200 x 40
  const int rect = window_->CreateControl(rt::ControlType::Region);
  window_->SetPosition(rect, rt::Rect{60, 30, 200, 40});
  long parent = rect;
  ReportElement e;
  ElementInit(e);
  e.PARENTCONTROL = &parent;
  e.XPOSITION = 10;
  e.YPOSITION = 5;
  e.WIDTH = 50;
  e.HEIGHT = 20;
  // moved partly out to the right and below: pushed back inside
  Drag(e, 0, 80, 40, 280, 70, "DropName");
  EXPECT_EQ(e.XPOSITION, 150);
  EXPECT_EQ(e.YPOSITION, 20);
  // moved out to the left and above
  Drag(e, 0, 210, 50, 40, 10, "DropName");
  EXPECT_EQ(e.XPOSITION, 0);
  EXPECT_EQ(e.YPOSITION, 0);
  // wider than the band: it stands at the band's right edge minus its width
  e.WIDTH = 250;
  Drag(e, 9, 70, 35, 90, 35, "DropName");
  EXPECT_EQ(e.XPOSITION, 200 - 250);
}

TEST_F(Elements, DropOnNothingPutsTheElementBack) {
  ReportElement e = Element();
  ElementCreateControls(e);
  Drag(e, 5, 110, 60, 200, 150, "");
  EXPECT_EQ(e.XPOSITION, 20);
  EXPECT_EQ(e.YPOSITION, 30);
  EXPECT_EQ(e.WIDTH, 40);
  EXPECT_EQ(e.HEIGHT, 20);
  EXPECT_EQ(C(e.REGIONCONTROL).at, (rt::Rect{70, 40, 40, 20}));
  EXPECT_EQ(window_->GetLong(static_cast<int>(e.REGIONCONTROL), rt::Prop::Color), -1);
  // a move without the left button does nothing
  ElementDragStart(e, 70, 40);
  rt::SetKeycode(rt::key::MouseRight);
  rt::SetMousePosition(90, 90);
  ElementDragMove(e, 0, 70, 40);
  EXPECT_EQ(e.ABSXPOSITION, 70);
}

TEST_F(Elements, HitTestIncludesTheEdges) {
  ReportElement e = Element();
  EXPECT_TRUE(ElementHitTest(e, 70, 40));
  EXPECT_TRUE(ElementHitTest(e, 110, 60));
  EXPECT_FALSE(ElementHitTest(e, 111, 60));
  EXPECT_FALSE(ElementHitTest(e, 70, 39));
}

}  // namespace
}  // namespace kest::designer
