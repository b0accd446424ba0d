// Layout values beyond what a stored field holds: a model built or changed
// in memory may give any long to the scale, the run's page and the text
// layout, and a report file the widest 32-bit values. The arithmetic stops
// at the bounds of long instead of overflowing (the sanitizer build stops
// at the first signed overflow), and ordinary values come out as before.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "designer/base/layout_math.h"
#include "designer/base/units.h"
#include "designer/base/texts.h"
#include "designer/engine/report_file.h"
#include "designer/engine/run.h"
#include "designer/tests/report_file_fixture.h"
#include "designer/tests/run_fixture.h"

namespace kest::designer {
namespace {

using testing::RecordingJob;
using testing::TestKind;

constexpr long kMax = LONG_MAX, kMin = LONG_MIN;

TEST(LayoutMath, StepsStopAtTheBoundsOfLong) {
  const struct {
    long got, want;
  } cases[] = {
      {SatAdd(kMax, 1), kMax},          {SatAdd(kMin, -1), kMin},      {SatAdd(2, 3), 5},
      {SatSub(kMin, 1), kMin},          {SatSub(kMax, -1), kMax},      {SatSub(2, 3), -1},
      {SatSub(0, kMin), kMax},          {SatMul(kMax, 2), kMax},       {SatMul(kMax, -2), kMin},
      {SatMul(kMin, -1), kMax},         {SatMul(kMin, 2), kMin},       {SatMul(-6, 7), -42},
      {SatAdd(kMax, kMax, kMin), kMin + kMax},                         {SatSub(kMin, 1, -5), kMin + 5},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

class WideValues : public testing::RunFixture {
 protected:
  void TearDown() override {
    PrintFactorX = PrintFactorY = 20;
    Metrics = 0;
    RunFixture::TearDown();
  }
};

TEST_F(WideValues, TheScaleAndThePaperStopAtTheBoundsOfLong) {
  PrintFactorX = PrintFactorY = 50;  // the largest factor a printer setting gives
  EXPECT_EQ(ScaleToReportX(kMax), kMax);
  EXPECT_EQ(ScaleToReportY(kMin), kMin);
  EXPECT_EQ(ScaleToReportX(INT64_C(1) << 40), INT64_C(50) << 40);  // wider than 32 bits, still exact
  EXPECT_EQ(ScaleToReportY(-7), -350);
  for (const long metrics : {0L, 1L}) {
    Metrics = metrics;
    EXPECT_EQ(PaperToReport(kMax), kMax / (metrics != 0 ? 254 : 48)) << metrics;
    EXPECT_LT(PaperToReport(kMin), 0) << metrics;
  }
  Metrics = 1;
  EXPECT_EQ(PaperToReport(420), 8268);  // A4
  EXPECT_EQ(UnitsToInchDisplay(kMax), kMax);
  EXPECT_EQ(UnitsToInchDisplay(kMin), kMin);
  EXPECT_EQ(UnitsToInchDisplay(408), 824);
  EXPECT_EQ(InchDisplayToUnits(kMin), kMin - kMin / 100 * 52);
}

// A run over a page, bands and frames at the bounds of long ends like any
// other: the page is laid out, the rows printed or the run refused, and no
// step of the page's arithmetic overflows.
TEST_F(WideValues, ARunOverValuesAtTheBoundsOfLongEnds) {
  const struct {
    long paper, indent, height, x, width;
  } cases[] = {
      {kMax, kMin, kMax, kMax, kMax},
      {kMin, kMax, kMin, kMin, kMin},
      {kMax, kMax, kMax, kMin, kMax},
      {INT64_C(1) << 40, -(INT64_C(1) << 40), INT64_C(1) << 33, INT64_C(1) << 35, INT64_C(1) << 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.paper) + " " + std::to_string(c.indent) + " " + std::to_string(c.height));
    TestKind kind;
    kind.rows = {{"a", "", 1}, {"b", "", 2}};
    kind.PAPERWIDTH = kind.PAPERHEIGHT = c.paper;
    kind.LEFTINDENT = kind.RIGHTINDENT = kind.TOPINDENT = kind.BOTTOMINDENT = c.indent;
    for (const Byte type : {kPageHeader, kDetail, kPageFooter}) {
      ReportBand& band = AddBand(kind, type, 10);
      ReportFrame& frame = AddFrame(kind, band, type == kDetail ? "=A" : "wide");
      // page bands as high as the page would spread the detail over every
      // page that fits in memory, as a band taller than the page does
      if (type == kDetail) band.RECTANGLE->HEIGHT = c.height;
      band.RECTANGLE->XPOSITION = c.x;
      frame.XPOSITION = frame.YPOSITION = c.x;
      frame.WIDTH = c.width;
      frame.HEIGHT = c.height;
      frame.LINEWIDTH = "9";
      frame.TOPBORDER = frame.BOTTOMBORDER = frame.LEFTBORDER = frame.RIGHTBORDER = 1;
      frame.ALIGNMENTV = 2;
    }
    for (const Byte h : {1, 2, 3, 4}) {
      for (auto& f : kind.OBJECTS) f->ALIGNMENTH = h;
      RunOnThread(kind, {runtime::button::Ok, runtime::button::Ok, runtime::button::Ok});
      EXPECT_NE(kind.RESPONSE, 0) << "alignment " << int{h};
      kind.RESPONSE = 0;
    }
  }
}

// A detail band higher than any paper would spread over pages without end:
// the run stops at the bound of pages one band may take and is a failed
// run for want of memory, said so.
TEST_F(WideValues, ABandNoPaperHoldsIsAFailedRunSaidSo) {
  for (const long height : {kMax, long{INT32_MAX}}) {
    SCOPED_TRACE(height);
    TestKind kind;
    kind.rows = {{"a", "", 1}};
    AddFrame(kind, AddBand(kind, kDetail, height), "=A");
    const auto messages = RunOnThread(kind, {runtime::button::Ok});
    EXPECT_EQ(kind.RESPONSE, 2);
    EXPECT_EQ(kind.presented, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, OutOfMemoryText());
  }
}

class WideStoredValues : public testing::ReportFileFixture {};

// The widest heights a stored band holds, at the most bands a layout may
// have: every band's place on the page is the exact sum above it.
TEST_F(WideStoredValues, BandsOfTheWidestHeightLoadAtTheirExactPlaces) {
  RecordingJob job;
  ReportJobInit(job);
  job.FILENAME = dir_ + "tall.rpt";
  ASSERT_TRUE(ReportFileCreate(job));
  for (long i = 1; i <= 255; ++i) {
    auto b = std::make_shared<ReportBand>();
    BandInit(*b);
    b->BANDID = i;
    b->BANDTYPE = kDetail;
    b->RECTANGLE->HEIGHT = INT32_MAX;
    job.BANDS.push_back(b);
  }
  ASSERT_TRUE(ReportFileSave(job));
  ReportFileClose(job);
  ReportJobKill(job);

  RecordingJob back;
  bool loaded = false;
  ASSERT_NO_FATAL_FAILURE(OpenAndLoad(back, dir_ + "tall.rpt", &loaded));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(back.BANDS.size(), 255u);
  for (std::size_t i = 0; i < back.BANDS.size(); ++i)
    EXPECT_EQ(back.BANDS[i]->STARTPOSITION, static_cast<long>(i) * (long{INT32_MAX} + 8)) << i;
  EXPECT_TRUE(back.warnings.empty());
  ReportJobKill(back);
}

}  // namespace
}  // namespace kest::designer
