// Bands and frames on the designer frame as the Qt view draws them: a page
// header, a sorting band and a detail band with three frames, one of them
// selected with its eight handles, and the rulers beside the bands.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/windows/frame_windows.h"
#include "platform/print/qt/measurer.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::designer;

// Owns the bands and frames of the picture. Bands keep pointers to desktop, paper and font in this
// object, and frames keep pointers to their band, so a Layout must stay where it is. The vectors
// hold unique_ptr so that bands and frames keep their addresses when a vector grows.
struct Layout {
  long desktop = 0;
  long paper = 390;
  ReportFont font;
  std::vector<std::unique_ptr<ReportBand>> bands;
  std::vector<std::unique_ptr<ReportFrame>> frames;

  // Makes a band ready to show. BandInit comes first because RECTANGLE is used right after it, and
  // the parent pointers are set before the controls are created.
  ReportBand& Band(Byte type, long start, long height, Byte level) {
    auto b = std::make_unique<ReportBand>();
    BandInit(*b);
    b->BANDTYPE = type;
    b->STARTPOSITION = start;
    b->BREAKLEVEL = level;
    b->PARENTCONTROL = &desktop;
    b->PAPERWIDTH = &paper;
    b->REPORTFONT = &font;
    b->RECTANGLE->PARENTCONTROL = &desktop;
    b->RECTANGLE->WIDTH = 320;
    b->RECTANGLE->HEIGHT = height;
    BandCreateControls(*b);
    BandRefresh(*b);
    bands.push_back(std::move(b));
    return *bands.back();
  }
  // The parent control is the band's own region, so x and y count from the band's area, and the
  // band must already have its controls.
  ReportFrame& Frame(ReportBand& band, long x, long y, long w, long h, const char* contents, Byte align) {
    auto f = std::make_unique<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    f->CONTENTS = contents;
    f->ALIGNMENTH = align;
    FrameCreateControls(*f);
    FrameRefresh(*f);
    // The move leaves f empty, so the reference returned comes from the vector.
    frames.push_back(std::move(f));
    return *frames.back();
  }
  // Has to be called by hand while the design window is still set and open; frames go before the
  // bands that hold their regions.
  void Clear() {
    for (auto& f : frames) FrameDestroyControls(*f);
    for (auto& b : bands) BandDestroyControls(*b);
  }
};

TEST(DesignerModelScreens, BandsFramesHandlesAndRulers) {
  testing::ScreenApp();
  // the designer's settings go to a profile of the test's own
  char tmpl[] = "/tmp/kest-designer-screens-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string profile = tmpl;
  ::setenv("KEST_PROFILE_DIR", profile.c_str(), 1);
  print::InstallQtMeasurer();
  ReportKitModuleInit(false);
  ReportKitLanguage = "English";
  {
    rt::HeadlessDriver drv;
    qt::Renderer renderer(/*take_dialogs=*/false);
    drv.Start([] {
      rt::Window& w = *RFormatter;
      w.Open();
      TranslateDesignerFrame(w);
      SetDesignWindow(&w);
      Layout layout;
      // Bands point to this field, so it gets its value before the first band creates its
      // controls.
      layout.desktop = w.Control("?STATICDESKTOPCONTROL");
      w.SetPosition(static_cast<int>(layout.desktop), rt::Rect{40, kToolStripHeight + 10, 330, 240});
      // Each start is the end of the band before plus 8: the header ends at 30, so sorting starts
      // at 38, and as that has no height, the detail band starts at 46.
      ReportBand& header = layout.Band(kPageHeader, 0, 30, 0);
      ReportBand& sorting = layout.Band(kGroupBreak, 38, 0, 1);
      sorting.BANDEXPRESSION = "HRD:TYPE:ID";
      // Band() already drew it without an expression, so it is refreshed to show the new text.
      BandRefresh(sorting);
      ReportBand& detail = layout.Band(kDetail, 46, 40, 2);
      layout.Frame(header, 60, 8, 200, 14, "Equipment by type", 2);
      layout.Frame(detail, 10, 10, 120, 12, "=HRD:NAME", 1);
      layout.Frame(detail, 140, 10, 60, 12, "=HRD:SNO", 3);
      // Created as a single line, then split and refreshed, which lays the text out again.
      // Alignment 4 stretches lines to both edges, and 210 + 90 = 300 keeps the frame within the
      // band's 320.
      ReportFrame& selected = layout.Frame(detail, 210, 6, 90, 24, "Notes about the item, split into lines", 4);
      selected.SPLITENABLE = 1;
      FrameRefresh(selected);
      ElementShowHandles(selected);
      // Holds the window open until the test body has saved the picture and closes it. The layout
      // lives in this function, so it exists for as long as the window is shown.
      while (w.Accept()) {
      }
      layout.Clear();
      SetDesignWindow(nullptr);
      w.Close();
    });
    ASSERT_TRUE(drv.Settle());
    const rt::WindowId w = drv.Find("$RFORMATTER");
    ASSERT_NE(w, 0u);
    // Saving comes after the drawing has caught up with the window, or the picture could miss the
    // last changes.
    testing::SettleAndSync(drv, renderer, 3);
    testing::SaveWindow(renderer, w, "designer_bands_and_frames.png");
    ASSERT_TRUE(drv.Close(w));
    drv.WaitAllEnded();
  }
  // Runs after the inner block, when the driver and renderer are already gone.
  ReportKitModuleInit(true);
  print::InstallMeasurer(nullptr);
  ::unsetenv("KEST_PROFILE_DIR");
  std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace kest
