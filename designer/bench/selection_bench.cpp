// Not a test: what one timer tick of a drag costs while 200 selected
// frames follow the mouse, headless: the routines on a designer window's
// model, and the running designer driven as a user drags (each tick with
// the driver's own settling). Built with the label "benchmark", left out of
// the default run; it prints its numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "designer/tests/report_designer_fixture.h"
#include "designer/tests/selection_fixture.h"
#include "designer/windows/designer_selection.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
constexpr int kFrames = 200;
constexpr int kTicks = 200;

// 200 frames of 10 x 6 in rows of 20 on a detail band 300 high.
void AddFrames(testing::SelectionLayout& l) {
  l.detail->RECTANGLE->HEIGHT = 300;
  for (int i = 0; i < kFrames - 3; ++i)
    l.AddFrame(*l.detail, 10 + (i % 20) * 16, 40 + (i / 20) * 12, 10, 6, "x");
}

class SelectionBench : public testing::DesignerFixture {};

TEST_F(SelectionBench, TrackingADragOf200Frames) {
  rt::Window w(testing::SelectionWindowDesc());
  SetDesignWindow(&w);
  testing::SelectionLayout l;
  l.Build(w);
  AddFrames(l);
  ElementRefresh(*l.detail->RECTANGLE);
  for (auto& f : l.job.OBJECTS) {
    ElementToAbsolute(*f);
    rt::SetKeycode(l.job.SELOBJECTS.empty() ? rt::key::MouseLeft : rt::key::Ctrl | rt::key::MouseLeft);
    rt::SetMousePosition(f->ABSXPOSITION + 1, f->ABSYPOSITION + 1);
    SelectAtMouse(l.job);
  }
  ASSERT_EQ(l.job.SELOBJECTS.size(), static_cast<size_t>(kFrames));
  const ReportFrame& first = *l.job.SELOBJECTS.back();
  PressedControl = first.REGIONCONTROL;
  PressedMouseX = first.ABSXPOSITION + 1;
  PressedMouseY = first.ABSYPOSITION + 1;
  rt::SetKeycode(rt::key::MouseLeft);
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < kTicks; ++t) {
    rt::SetMousePosition(PressedMouseX + t % 7, PressedMouseY + t % 5);
    TrackDrag(l.job);
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kTicks;
  rt::SetDropID(std::string(kDropName));
  FinishDrag(l.job);
  l.Dispose();
  SetDesignWindow(nullptr);
  std::printf("a drag of %d selected frames: %.3f ms a timer tick (limit 5)\n", kFrames, ms);
  EXPECT_LT(ms, 5.0);
}

class DesignerDragBench : public testing::ReportDesignerFixture {};

TEST_F(DesignerDragBench, DraggingASelectionOf200FramesInTheRunningDesigner) {
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  ReportBand& detail = AddBand(kDetail, 300);
  AddBand(kPageFooter, 20);
  for (int i = 0; i < kFrames; ++i) AddFrame(detail, 10 + (i % 20) * 16, 40 + (i / 20) * 12, 10, 6, "x");
  StartDesigner();
  ASSERT_NE(designer, 0u);
  // the frames' window places: the detail area at 50, 18
  for (int i = 0; i < kFrames; ++i)
    ASSERT_TRUE(drv.Click(designer, 50 + 10 + (i % 20) * 16 + 1, 18 + 40 + (i / 20) * 12 + 1,
                          i == 0 ? rt::key::MouseLeft : rt::key::Ctrl | rt::key::MouseLeft));
  ASSERT_EQ(job->SELOBJECTS.size(), static_cast<size_t>(kFrames));
  const long x = 61, y = 59;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(drv.Drag(designer, x, y, x + 3, y + 2, kTicks));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kTicks;
  EXPECT_EQ(job->OBJECTS[0]->XPOSITION, 13);
  std::printf("the running designer, %d selected frames dragged: %.3f ms a tick with the driver's move and settle\n",
              kFrames, ms);
}

}  // namespace
}  // namespace kest::designer
