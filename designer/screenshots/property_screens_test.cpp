// The property windows in Russian as the Qt view draws them: the frame
// window, a group footer's band window, the sort-expression window and
// both tabs of the report properties.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/windows/property_windows.h"
#include "platform/print/qt/measurer.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::designer;

// Sets up a fresh profile, Russian texts and a driver with its renderer for the property windows.
// Metrics and the language are globals that later tests in the same program would inherit, so
// TearDown puts them back.
class PropertyScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ScreenApp();
    char tmpl[] = "/tmp/kest-property-screens-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    profile_ = tmpl;
    ::setenv("KEST_PROFILE_DIR", profile_.c_str(), 1);
    ReportKitModuleInit(false);
    ReportKitLanguage = "Russian";
    Metrics = 1;
    drv_ = std::make_unique<rt::HeadlessDriver>();
    renderer_ = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    // Ends whatever a test left open, since WaitAllEnded below needs every window's function to
    // return. A window that will not close breaks the loop instead of repeating it endlessly.
    for (rt::WindowId w = drv_->Top(); w != 0 && drv_->IsOpen(w); w = drv_->Top())
      if (!drv_->Close(w)) break;
    drv_->WaitAllEnded();
    renderer_.reset();
    drv_.reset();
    ReportKitModuleInit(true);
    ReportKitLanguage = "English";
    Metrics = 0;
    ::unsetenv("KEST_PROFILE_DIR");
    std::filesystem::remove_all(profile_);
  }
  // Looks a window up by label, drawing between tries. After 200 tries it returns 0, so callers
  // assert on the result.
  rt::WindowId Wait(const char* label) {
    rt::WindowId w = 0;
    for (int i = 0; i < 200 && w == 0; ++i) {
      Show();
      w = drv_->Find(label);
    }
    return w;
  }
  void Show() { testing::SettleAndSync(*drv_, *renderer_); }
  void Save(rt::WindowId w, const char* file) {
    Show();
    testing::SaveWindow(*renderer_, w, file);
  }

  // The windows take the dictionary, position and modified flag by reference. As members these
  // last until TearDown has closed the windows and waited for them.
  std::string profile_;
  std::unique_ptr<rt::HeadlessDriver> drv_;
  std::unique_ptr<qt::Renderer> renderer_;
  std::vector<DictionaryEntry> dictionary_;
  long position_ = 0, modified_ = 0;
};

// Opens four windows in turn, saves each and cancels it. The windows work on local objects by
// reference, so the closing WaitAllEnded must come before those go out of scope.
TEST_F(PropertyScreens, FrameBandSortAndReportProperties) {
  ReportFrame frame;
  FrameInit(frame);
  frame.CONTENTS = "=HRD:NAME";
  frame.PICTURE = "@s40";
  frame.SPLITENABLE = 1;
  frame.ALIGNMENTH = 2;
  drv_->Start([&] { ObjectPropertiesWindow(frame, dictionary_, position_, modified_); });
  rt::WindowId w = Wait("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "designer_frame_properties.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));

  // The same GroupPropertiesWindow call serves both bands, and BANDTYPE picks the window: a group
  // footer opens the one with the group label, a sorting band the one with the break label. That
  // is why the labels waited for differ.
  ReportBand footer;
  BandInit(footer);
  footer.BANDTYPE = kGroupFooter;
  footer.BANDEXPRESSION = "RECORDS() > 0";
  footer.TRAILINGTEXT = "'Всего: ' & CNT";
  drv_->Start([&] { GroupPropertiesWindow(footer, dictionary_, position_, modified_); });
  w = Wait("P32$GROUPPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "designer_band_properties.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));

  ReportBand sorting;
  BandInit(sorting);
  sorting.BANDTYPE = kGroupBreak;
  sorting.BANDEXPRESSION = "HRD:TYPE:ID";
  drv_->Start([&] { GroupPropertiesWindow(sorting, dictionary_, position_, modified_); });
  w = Wait("P32$BREAKPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "designer_sort_expression.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));

  // The indents are taken from the paper size: 420 - 40 - 30 leaves 350 across and 594 - 20 - 20
  // leaves 554 down.
  ReportJob job;
  job.REPORTNAME = "Оборудование по подразделениям";
  job.FILTER = "HRD:ARC = 0";
  job.PAPERWIDTH = 420;
  job.PAPERHEIGHT = 594;
  job.LEFTINDENT = 40;
  job.RIGHTINDENT = 30;
  job.TOPINDENT = 20;
  job.BOTTOMINDENT = 20;
  job.PAPERSIZECHOICE = 9;
  drv_->Start([&] { PageLayoutWindow(job); });
  w = Wait("P39$PAGELAYOUTWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "designer_report_properties_general.png");
  // Both pictures come from one window, so the first is saved before the tab is changed.
  ASSERT_TRUE(drv_->ChooseTab(w, "?RPWSHEET", 2));
  Save(w, "designer_report_properties_page.png");
  ASSERT_TRUE(drv_->Press(w, "?RPWCANCELBUTTON"));
  ASSERT_TRUE(drv_->WaitAllEnded());
}

}  // namespace
}  // namespace kest
