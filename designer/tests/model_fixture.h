// A designer window of its own (not opened: its model is enough) as the
// design target, with a desktop area, and helpers to make bands and frames
// on it as the designer does.
#pragma once

#include <memory>

#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/tests/designer_fixture.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"

namespace kest::designer::testing {

// Bands and frames made here point into the fixture and into each other, so they must not be used
// after TearDown, and a band has to outlive its frames.
class ModelFixture : public DesignerFixture {
 protected:
  void SetUp() override {
    DesignerFixture::SetUp();
    // Control numbers come with building the window from its description, so ?DESKTOP has its
    // number without Open.
    runtime::WindowDesc d;
    d.label = "Design";
    d.at = runtime::Rect{0, 0, 500, 400};
    runtime::AddControl(d, "?DESKTOP", runtime::ControlType::Region, runtime::Rect{50, 10, 390, 300});
    window_ = std::make_unique<runtime::Window>(d);
    desktop_ = window_->Control("?DESKTOP");
    SetDesignWindow(window_.get());
    runtime::SetKeycode(0);
    runtime::SetDropID("");
  }
  void TearDown() override {
    // The design target is a plain pointer to window_, so it is cleared before the window is
    // destroyed.
    SetDesignWindow(nullptr);
    window_.reset();
    DesignerFixture::TearDown();
  }
  std::unique_ptr<ReportBand> MakeBand(Byte type, long start, long height) {
    auto b = std::make_unique<ReportBand>();
    BandInit(*b);
    b->BANDTYPE = type;
    b->STARTPOSITION = start;
    // The band gets addresses, not values: a later change of desktop_, paper_ or reportFont_ shows
    // in bands already made.
    b->PARENTCONTROL = &desktop_;
    b->PAPERWIDTH = &paper_;
    b->REPORTFONT = &reportFont_;
    b->RECTANGLE->PARENTCONTROL = &desktop_;
    b->RECTANGLE->WIDTH = 350;
    b->RECTANGLE->HEIGHT = height;
    return b;
  }
  std::unique_ptr<ReportFrame> MakeFrame(ReportBand& band, long x, long y, long w, long h) {
    auto f = std::make_unique<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    // The address of the band's region number, so the frame follows when that number is set later.
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    return f;
  }
  // The control must exist, because the result is dereferenced unchecked; Shown tests for 0 first.
  const runtime::ControlState& C(long number) const { return *window_->control(static_cast<int>(number)); }
  bool Shown(long number) const { return number != 0 && !C(number).hide; }

  std::unique_ptr<runtime::Window> window_;
  long desktop_ = 0;
  // Shared by the bands through PAPERWIDTH.
  long paper_ = 420;
  ReportFont reportFont_;
};

}  // namespace kest::designer::testing
