// Not a test: how long inserting and deleting a band takes on the designer
// frame (headless) in a layout of 40 bands and 2,000 frames, the page laid
// out again each time. Built with the label "benchmark", left out of the
// default run; it prints its numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "designer/tests/designer_commands_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

class BandsBench : public testing::DesignerCommands {};

TEST_F(BandsBench, InsertAndDeleteInFortyBandsAndTwoThousandFrames) {
  double detailIn = 0, detailOut = 0, footerIn = 0, footerOut = 0;
  std::size_t bands = 0, frames = 0;
  Do([&, this] {
    // page and report header, ten nested groups with header and footer,
    // six detail bands, report and page footer
    std::vector<Byte> types = {kPageHeader, kReportHeader};
    for (int g = 0; g < 10; ++g) {
      types.push_back(kGroupBreak);
      types.push_back(kGroupHeader);
    }
    for (int d = 0; d < 6; ++d) types.push_back(kDetail);
    for (int g = 0; g < 10; ++g) types.push_back(kGroupFooter);
    types.push_back(kReportFooter);
    types.push_back(kPageFooter);
    long sorting = 0, inner = 0;
    std::vector<long> sortings;
    for (Byte type : types) {
      auto b = NewJobBand(job_);
      b->BANDTYPE = type;
      b->RECTANGLE->WIDTH = 300;
      b->RECTANGLE->HEIGHT = 24;
      const long position = static_cast<long>(job_.BANDS.size()) + 1;
      b->BANDID = position;
      if (type == kGroupBreak) {
        b->PARENTID = sorting;
        sorting = position;
        sortings.push_back(position);
        b->CHILDHEADER = b->CHILDFOOTER = 1;
      } else if (type == kGroupHeader) {
        b->PARENTID = sorting;
      } else if (type == kDetail && inner == 0) {
        b->PARENTID = inner = sorting;
      } else if (type == kGroupFooter) {
        b->PARENTID = sortings.back();
        sortings.pop_back();
      }
      BandCreateControls(*b);
      job_.BANDS.push_back(b);
    }
    RenumberBands(job_);
    std::size_t n = 0;
    while (n < 2000) {
      for (const auto& b : job_.BANDS) {
        if (b->BANDTYPE == kGroupBreak || n == 2000) continue;
        auto f = std::make_shared<ReportFrame>();
        FrameInit(*f);
        f->PARENTBAND = b.get();
        f->PARENTCONTROL = &b->RECTANGLE->REGIONCONTROL;
        f->XPOSITION = static_cast<long>(n % 7) * 40;
        f->YPOSITION = 2;
        f->WIDTH = 38;
        f->HEIGHT = 10;
        f->CONTENTS = "Frame " + std::to_string(n);
        FrameCreateControls(*f);
        job_.OBJECTS.push_back(f);
        ++n;
      }
    }
    bands = job_.BANDS.size();
    frames = job_.OBJECTS.size();
    RefreshNewBandCommands(job_);

    Clock::time_point start = Clock::now();
    InsertBand(job_, kDetail);
    detailIn = Ms(start);
    start = Clock::now();
    DeleteBand(job_);
    detailOut = Ms(start);

    // a footer for a new outer group: pointed at its sorting band
    job_.BANDS[2]->CHILDFOOTER = 0;
    InsertBand(job_, kGroupFooter);
    const rt::Rect bar = RFormatter->GetPosition(static_cast<int>(job_.BANDS[2]->SEPARATORCONTROL));
    rt::SetMousePosition(bar.x + 10, bar.y + 2);
    rt::SetKeycode(rt::key::MouseLeft);
    start = Clock::now();
    InsertBand(job_, job_.FINDTARGETMODE);
    footerIn = Ms(start);
    start = Clock::now();
    DeleteBand(job_);
    footerOut = Ms(start);
  });
  std::printf("%zu bands, %zu frames: insert detail %.1f ms, delete it %.1f ms; insert group footer %.1f ms, "
              "delete it %.1f ms (limit 100 each)\n",
              bands, frames, detailIn, detailOut, footerIn, footerOut);
  EXPECT_EQ(bands, 40u);
  EXPECT_EQ(frames, 2000u);
  EXPECT_LT(detailIn, 100.0);
  EXPECT_LT(detailOut, 100.0);
  EXPECT_LT(footerIn, 100.0);
  EXPECT_LT(footerOut, 100.0);
}

}  // namespace
}  // namespace kest::designer
