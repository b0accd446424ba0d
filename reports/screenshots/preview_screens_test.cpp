// The print preview and the print dialogs as the Qt view draws them
// (offscreen), with pages drawn by the rasteriser.
#include <gtest/gtest.h>

#include <QComboBox>

#include <string>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/lang_text.h"
#include "core/settings_file.h"
#include "designer/engine/print_dialog.h"
#include "platform/print/page.h"
#include "platform/print/picture.h"
#include "platform/print/printer.h"
#include "platform/print/qt/render.h"
#include "reports/preview.h"
#include "reports/preview_dialogs.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// Opens the preview and the print dialogs over prepared pages and saves pictures of them. SetUp
// writes four page files and keeps their paths in pages_; the preview tests pass a copy of that
// list to PreviewReport, while the last test opens the print dialog on a job with only a name set.
// Windows are closed from the innermost outwards, and each test then waits for what it started to
// end.
class PreviewScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    UseProgramTexts();
    print::InstallQtPagePictures();
    for (int i = 1; i <= 4; ++i) {
      print::Page page;
      page.width = 8268;
      page.height = 11693;
      print::Font title{"Arial", 16, 700, 0};
      print::Font body{"Arial", 10, 400, 0};
      page.items.push_back(print::TextItem({600, 500, 7000, 300}, "Оборудование отделов", title, print::Align::Center));
      // The rule runs from 600 to 7668, which leaves 600 free on both sides of a page 8268 wide.
      page.items.push_back(print::LineItem(600, 900, 7668, 900, 20, 0));
      for (int row = 0; row < 30; ++row) {
        // The rows start at 1100, 1400 and so on; the thirtieth starts at 9800 and ends at 10000,
        // clear of the footer at 11000.
        const long y = 1100 + row * 300;
        page.items.push_back(print::TextItem({600, y, 3000, 200}, "Рабочее место " + std::to_string(row + 1), body));
        // A hundred numbers for each page and only 30 rows, so no label repeats: page 1 starts at
        // BUH-100, page 4 ends at BUH-429.
        page.items.push_back(print::TextItem({4000, y, 2500, 200}, "BUH-" + std::to_string(i * 100 + row), body));
      }
      page.items.push_back(print::TextItem({600, 11000, 7000, 200}, "Страница " + std::to_string(i) + " из 4", body,
                                           print::Align::Right));
      // The path is added first because the write below takes it from the end of the list.
      pages_.push_back(dir_ + "page" + std::to_string(i));
      ASSERT_TRUE(print::WritePageFile(page, pages_.back()));
    }
  }
  // The picture maker and the translator are set for the whole process, so they are taken out here
  // before the next test can meet them.
  void TearDown() override {
    print::InstallPagePictureMaker({});
    rt::SetTextTranslator(nullptr);
    ScreenFixture::TearDown();
  }
  std::vector<std::string> pages_;
};

TEST_F(PreviewScreens, OverviewAndOnePage) {
  // The started procedure holds a reference to this copy, so it has to live until WaitAllEnded has
  // returned.
  auto pages = pages_;
  drv_.Start([&pages] { reports::PreviewReport(pages, {}); });
  const rt::WindowId w = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Press(w, "?CHANGEDISPLAYT"));
  const rt::WindowId display = Wait("P22$SELECTWINDOW");
  ASSERT_NE(display, 0u);
  // Two across and two down make room for exactly the four pages SetUp wrote.
  ASSERT_TRUE(drv_.Type(display, "?INPUT:PAGESACROSS", "2"));
  ASSERT_TRUE(drv_.Type(display, "?INPUT:PAGESDOWN", "2"));
  Save(display, "reports_preview_display_dialog.png");
  ASSERT_TRUE(drv_.Press(display, "?OK"));
  Save(w, "reports_preview_overview.png");
  ASSERT_TRUE(drv_.Type(w, "?ZOOMCOMBO", "100%"));
  Save(w, "reports_preview_page_100.png");
  ASSERT_TRUE(drv_.Press(w, "?PRINTBUTTON"));
  const rt::WindowId print = Wait("P23$REPORTWINDOW");
  ASSERT_NE(print, 0u);
  Save(print, "reports_preview_print_dialog.png");
  ASSERT_TRUE(drv_.Press(print, "?CANCELBUTTON"));
  ASSERT_TRUE(drv_.Close(w));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// The print dialog of a preview whose caller asks the copies itself: the
// page choice alone.
TEST_F(PreviewScreens, ThePrintDialogBeforeTheReportsOwn) {
  auto pages = pages_;
  drv_.Start([&pages] {
    reports::PreviewArguments a;
    // The one argument that differs from the defaults. The dialog's label is the same either way,
    // so the difference is seen in the picture.
    a.callerPrintDialog = true;
    reports::PreviewReport(pages, a);
  });
  const rt::WindowId w = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Press(w, "?PRINTBUTTON"));
  const rt::WindowId print = Wait("P23$REPORTWINDOW");
  ASSERT_NE(print, 0u);
  Save(print, "reports_preview_print_pages_dialog.png");
  ASSERT_TRUE(drv_.Press(print, "?CANCELBUTTON"));
  ASSERT_TRUE(drv_.Close(w));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// Every zoom choice shows whole in the drop list.
TEST_F(PreviewScreens, TheZoomListShowsItsLongestChoiceWhole) {
  auto pages = pages_;
  drv_.Start([&pages] { reports::PreviewReport(pages, {}); });
  const rt::WindowId w = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(w, 0u);
  Show();
  // The cast gives null when the control is drawn by some other kind of widget, which the next
  // check reports.
  auto* combo = qobject_cast<QComboBox*>(renderer_->ControlWidget(w, drv_.ControlOf(w, "?ZOOMCOMBO")));
  ASSERT_NE(combo, nullptr);
  // Without a lower bound an empty list would pass, since the loop below would check nothing.
  ASSERT_GE(combo->count(), 8);
  for (int i = 0; i < combo->count(); ++i) {
    combo->setCurrentIndex(i);
    // Checked with each choice current in turn; the message names the choice that doesn't fit.
    EXPECT_GE(combo->width(), combo->sizeHint().width()) << combo->itemText(i).toStdString();
  }
  ASSERT_TRUE(drv_.Close(w));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

TEST_F(PreviewScreens, ReportPrintDialog) {
  print::SetCurrentPrinterName("");
  designer::ReportJob job;
  designer::ReportJobInit(job);
  job.REPORTNAME = "Оборудование отделов";
  drv_.Start([&job] { designer::ReportPrintDialog(job); });
  const rt::WindowId w = Wait("P18$PRINTDIALOGWINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "designer_print_dialog.png");
  ASSERT_TRUE(drv_.Press(w, "?PDWCANCELBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  // Killed only after the wait, as the dialog works on this job by reference.
  designer::ReportJobKill(job);
}

}  // namespace
}  // namespace kest
