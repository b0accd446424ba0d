// Not a test: how long laying out 10,000 split frames of 255 characters
// takes with the fixed measurer and with the Qt one. Built with the label
// "benchmark", left out of the default run; it prints its numbers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "designer/base/startup.h"
#include "designer/bench/bench_application.h"
#include "designer/model/frame.h"
#include "platform/print/qt/measurer.h"

namespace kest::designer {
namespace {

double LayoutMs() {
  ReportBand band;
  BandInit(band);
  ReportFont font;
  band.REPORTFONT = &font;
  std::string text;
  while (text.size() < 255) text += "Inventory number 1024 of the main office ";
  text.resize(255);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10000; ++i) {
    ReportFrame f;
    FrameInit(f);
    f.PARENTBAND = &band;
    f.WIDTH = 150;
    f.HEIGHT = 60;
    f.SPLITENABLE = 1;
    f.CONTENTS = text;
    FrameLayoutText(f, nullptr);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST(LayoutBench, TenThousandSplitFrames) {
  bench::BenchApplication();
  ReportKitModuleInit(false);
  print::InstallMeasurer(nullptr);
  const double fixed = LayoutMs();
  print::InstallQtMeasurer();
  const double qt = LayoutMs();
  print::InstallMeasurer(nullptr);
  ReportKitModuleInit(true);
  std::printf("10,000 split frames of 255 characters: fixed measurer %.1f ms (limit 100), Qt measurer %.1f ms (limit 1000)\n",
              fixed, qt);
  EXPECT_LT(fixed, 100.0);
  EXPECT_LT(qt, 1000.0);
}

}  // namespace
}  // namespace kest::designer
