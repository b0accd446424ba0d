// Not a test: how long the designer takes to open a report of 40 bands and
// 2,000 frames (RebuildLayout and RedrawPage at its opening), headless, and
// how long the Qt view takes to paint that page. Built with the label
// "benchmark", left out of the default run; it prints its numbers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "core/main_frame.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/windows/report_designer.h"
#include "platform/expr/expr.h"
#include "platform/print/measure.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"
#include "platform/settings/profile.h"
#include "platform/files/bench/bench_folder.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// 40 bands of 50 frames each (a page header, sorting-free detail bands and
// a page footer), on A4 in half millimetres.
void FillJob(ReportJob& job) {
  ReportJobInit(job);
  job.REPORTTYPE = "ZRM:Report:Test";
  job.REPORTNAME = "Bench";
  job.PAPERWIDTH = 420;
  job.PAPERHEIGHT = 594;
  job.LEFTINDENT = 40;
  job.RIGHTINDENT = 30;
  job.TOPINDENT = 20;
  job.BOTTOMINDENT = 20;
  for (int b = 0; b < 40; ++b) {
    auto band = NewJobBand(job);
    band->BANDTYPE = b == 0 ? kPageHeader : b == 39 ? kPageFooter : kDetail;
    band->BANDID = b + 1;
    band->RECTANGLE->WIDTH = 350;
    band->RECTANGLE->HEIGHT = 60;
    job.BANDS.push_back(band);
    for (int i = 0; i < 50; ++i) {
      auto f = std::make_shared<ReportFrame>();
      FrameInit(*f);
      f->PARENTBAND = band.get();
      f->PARENTCONTROL = &band->RECTANGLE->REGIONCONTROL;
      f->XPOSITION = (i % 10) * 34 + 2;
      f->YPOSITION = (i / 10) * 11 + 2;
      f->WIDTH = 32;
      f->HEIGHT = 10;
      f->CONTENTS = "Инв. " + std::to_string(b * 50 + i);
      job.OBJECTS.push_back(f);
    }
  }
}

TEST(ReportDesignerBench, FortyBandsAndTwoThousandFrames) {
  static int argc = 1;
  static char name[] = "report_designer_bench";
  static char* argv[] = {name, nullptr};
  // Left to the end of the process, as in every Qt test here: a static
  // application is destroyed by exit() after Qt's own icon cache, and its
  // clean-up then walks into the destroyed cache.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  const std::string made = bench::MakeBenchFolder("kest-designer-bench");
  ASSERT_FALSE(made.empty());
  const std::string dir = made + "/";
  ::setenv(settings::kProfileDirVariable, (dir + "profile").c_str(), 1);
  ReportKitLanguage = "English";
  print::InstallMeasurer(nullptr);
  RegisterDesignerProcedures();
  ReportKitModuleInit(false);

  double open = 0, paint = 0;
  {
    rt::HeadlessDriver drv;
    auto renderer = std::make_unique<qt::Renderer>(false);
    ReportJob job;
    FillJob(job);
    std::atomic<bool> ended{false};
    const auto start = Clock::now();
    drv.Start([&] {
      core::DesignerThread = rt::CurrentThread();
      ReportDesigner(job);
      core::DesignerThread = 0;
      ended = true;
    });
    ASSERT_TRUE(drv.Settle());
    open = Ms(start);
    const rt::WindowId designer = drv.Find("$RFORMATTER");
    ASSERT_NE(designer, 0u);
    renderer->Sync();
    QApplication::processEvents();
    QWidget* page = renderer->WidgetOf(designer);
    ASSERT_NE(page, nullptr);
    page->grab();  // the first paint sets up fonts and caches
    const auto painting = Clock::now();
    const QImage shot = page->grab().toImage();
    paint = Ms(painting);
    EXPECT_FALSE(shot.isNull());
    ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
    EXPECT_TRUE(ended);
    renderer.reset();
    drv.WaitAllEnded();
    ReportJobKill(job);
  }
  ReportKitModuleInit(true);
  expr::UnbindAll();
  ::unsetenv(settings::kProfileDirVariable);
  std::filesystem::remove_all(dir);
  std::printf("40 bands, 2,000 frames: opened (RebuildLayout, RedrawPage) in %.1f ms (limit 500), "
              "painted by the Qt view in %.1f ms (limit 100)\n",
              open, paint);
  EXPECT_LT(open, 500.0);
  EXPECT_LT(paint, 100.0);
}

}  // namespace
}  // namespace kest::designer
