// The report designer in kest's frame as the Qt view draws it: the page of a
// report with its bands, frames and rulers in Russian, the report menu of a
// right click on the empty desktop, and kest's close while the report is
// designed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>

#include <atomic>
#include <fstream>

#include "apps/kest/tests/screen_fixture.h"
#include "core/main_frame.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/windows/report_designer.h"
#include "platform/print/measure.h"
#include "platform/print/qt/measurer.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using designer::ReportBand;
using designer::ReportFrame;

// The hook answers 1 at once and shows nothing, so a warning raised during the test never waits
// for somebody to answer it.
class ScreenKindJob : public designer::ReportJob {
 public:
  long WarnHook(long, std::string_view) override { return 1; }
};

// Two programs run side by side under drv_: kest's own, started by StartMainFrame, and the
// designer, started by StartDesigner. MakeJob has to run before StartDesigner, whose lambda
// dereferences job_.
class DesignerPageScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    testing::ScreenFixture::SetUp();
    designer::RegisterDesignerProcedures();
    print::InstallQtMeasurer();
    designer::ReportKitModuleInit(false);
    designer::ReportKitLanguage = "Russian";
    // An ofstream does not create missing folders; without this line the profile would silently
    // not be written.
    std::filesystem::create_directories(dir_ + "profile");
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // a program starts.
    std::ofstream(dir_ + "profile/win.ini") << "[Vantrelle]\nMetrics=Yes\nShowPropertyBox=0\nShowMask=0\n";
  }
  void TearDown() override {
    // The base is torn down while job_ still exists, because the designer's lambda refers to the
    // job; the job is killed afterwards.
    testing::ScreenFixture::TearDown();
    core::DesignerThread = 0;
    // A test that stops on a failed ASSERT before MakeJob leaves job_ empty.
    if (job_) designer::ReportJobKill(*job_);
    designer::ReportKitModuleInit(true);
    designer::ReportKitLanguage = "English";
    print::InstallMeasurer(nullptr);
  }
  // Goes through the opening windows as a user would: a click on the about window, then the name
  // and OK on the first-account window. The checks are EXPECT because ASSERT needs a function
  // returning void; the caller tests the returned id for 0.
  rt::WindowId StartMainFrame() {
    drv_.Start(&core::StartProgram);
    const rt::WindowId about = Wait("About");
    EXPECT_NE(about, 0u);
    EXPECT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
    const rt::WindowId first = Wait("FIRST$ACCOUNT");
    EXPECT_NE(first, 0u);
    EXPECT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
    EXPECT_TRUE(drv_.Press(first, "?OK"));
    return Wait("P7$APPFRAME");
  }
  // Needs the paper width and indents set first: 420 - 40 - 30 makes every band 350 wide. The id
  // is taken before the push, so ids count from 1 and match the place in BANDS. The returned
  // reference stays good as BANDS grows, because the list holds shared pointers.
  ReportBand& AddBand(designer::Byte type, long height, std::string expression = {}) {
    auto b = designer::NewJobBand(*job_);
    b->BANDTYPE = type;
    b->BANDEXPRESSION = std::move(expression);
    b->BANDID = static_cast<long>(job_->BANDS.size()) + 1;
    b->RECTANGLE->WIDTH = job_->PAPERWIDTH - job_->LEFTINDENT - job_->RIGHTINDENT;
    b->RECTANGLE->HEIGHT = height;
    job_->BANDS.push_back(b);
    return *b;
  }
  // Keeps plain pointers to the band and to its region control's field, so the band must outlive
  // the frame. Positions count from the band's area: the last detail frame ends at 216 + 100 =
  // 316, inside the 350 of the band.
  void AddFrame(ReportBand& band, long x, long y, long w, long h, std::string contents, long fill = -1) {
    auto f = std::make_shared<ReportFrame>();
    designer::FrameInit(*f);
    f->PARENTBAND = &band;
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    f->FILLCOLOR = fill;
    f->CONTENTS = std::move(contents);
    job_->OBJECTS.push_back(f);
  }
  void MakeJob() {
    job_ = std::make_unique<ScreenKindJob>();
    // The fields follow the init call, so the values given here are the ones that stand.
    designer::ReportJobInit(*job_);
    job_->REPORTTYPE = "ZRM:Report:Hard";
    job_->REPORTNAME = "Оборудование по отделам";
    job_->FILENAME = dir_ + "REPORTS/hard.rpt";
    job_->PAPERWIDTH = 420;
    job_->PAPERHEIGHT = 594;
    job_->LEFTINDENT = 40;
    job_->RIGHTINDENT = 30;
    job_->TOPINDENT = 20;
    job_->BOTTOMINDENT = 20;
    ReportBand& header = AddBand(designer::kPageHeader, 30);
    AddFrame(header, 60, 6, 230, 16, "Оборудование по отделам", 0xE0F0FF);
    ReportBand& group = AddBand(designer::kGroupHeader, 20);
    AddFrame(group, 4, 4, 200, 12, "=TR:NAME");
    ReportBand& detail = AddBand(designer::kDetail, 24);
    AddFrame(detail, 4, 4, 120, 12, "=HRD:NAME");
    AddFrame(detail, 130, 4, 80, 12, "Инв. номер");
    AddFrame(detail, 216, 4, 100, 12, "=HRD:SNO");
    ReportBand& footer = AddBand(designer::kPageFooter, 20);
    AddFrame(footer, 250, 4, 90, 12, "Страница");
  }
  rt::WindowId StartDesigner() {
    drv_.Start(
        [this] {
          // Taken inside the lambda, since it must be the designer's thread and not the test's.
          core::DesignerThread = rt::CurrentThread();
          designer::EditReport(*job_);
          core::DesignerThread = 0;
          // Set last: once it reads true, EditReport has returned and DesignerThread is 0 again.
          ended_ = true;
        },
        50000);
    return Wait("$RFORMATTER");
  }

  std::unique_ptr<ScreenKindJob> job_;
  // Written on the designer's thread and read by the test, hence atomic.
  std::atomic<bool> ended_{false};
};

TEST_F(DesignerPageScreens, TheDesignerInKestsFrameWithItsReportMenuAndKestsClose) {
  const rt::WindowId frame = StartMainFrame();
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(drv_.Resize(frame, rt::Rect{0, 0, 640, 420}));
  MakeJob();
  const rt::WindowId designerFrame = StartDesigner();
  ASSERT_NE(designerFrame, 0u);
  Show();
  EXPECT_EQ(drv_.Read(designerFrame, "?MENUFILE", rt::Prop::Text), "&Файл");
  {
    // Windows and the job are touched directly only under the baton, and the block ends before the
    // next drv_ call.
    rt::BatonLock b;
    EXPECT_EQ(rt::FindWindow(designerFrame)->title(),
              "Редактор отчетов \"ZRM:Report:Hard\" (HARD.RPT) - Оборудование по отделам");
    EXPECT_EQ(rt::FindWindow(frame)->title().find("Редактор отчетов"), std::string::npos);
  }
  QWidget* page = renderer_->WidgetOf(designerFrame);
  ASSERT_NE(page, nullptr);
  Save(designerFrame, "report_designer_page.png");

  // a right click on the empty desktop below the bands: the report menu
  ASSERT_TRUE(drv_.RightClick(designerFrame, 200, 250));
  ASSERT_EQ(drv_.popups().size(), 1u);
  // A copy, so the items stay as they were at the click while the menu is drawn from them.
  const std::vector<rt::PopupItem> items = drv_.popups()[0];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "&Свойства отчета");
  // The loop below relies on these children: they become the submenu that bands points to.
  EXPECT_EQ(items[2].children.size(), 8u);
  Show();
  QWidget* main = renderer_->WidgetOf(frame);
  ASSERT_NE(main, nullptr);
  // A grab holds the widget and its children only. The menus are windows of their own, so they are
  // grabbed apart and painted into this image.
  QImage shot = main->grab().toImage();
  {
    // the menu as the view would open it at the click, with its band submenu
    QMenu menu;
    QMenu* bands = nullptr;
    for (const rt::PopupItem& it : items) {
      if (it.submenu()) {
        bands = menu.addMenu(QString::fromStdString(it.text));
        for (const rt::PopupItem& c : it.children) bands->addAction(QString::fromStdString(c.text))->setEnabled(!c.disabled);
      } else {
        menu.addAction(QString::fromStdString(it.text));
      }
    }
    menu.setActiveAction(menu.actions().back());
    // popup returns at once where exec would wait for a choice; the event round after it lets the
    // menu lay itself out and paint.
    menu.popup(QPoint(0, 0));
    QApplication::processEvents();
    bands->popup(QPoint(0, 0));
    QApplication::processEvents();
    // The click at (200, 250) in window units is pixel (400, 500) on the page, at two pixels a
    // unit. mapTo needs the page to lie inside main.
    const QPoint at = page->mapTo(main, QPoint(400, 500));
    QPainter p(&shot);
    const QImage m = menu.grab().toImage();
    p.drawImage(at, m);
    // Sets the submenu beside the last item, overlapping by 4 pixels. For a 160 by 70 menu with a
    // last item 22 high the offset is (156, 44).
    p.drawImage(at + QPoint(m.width() - 4, m.height() - menu.actionGeometry(menu.actions().back()).height() - 4),
                bands->grab().toImage());
    bands->hide();
    menu.hide();
  }
  // The painter has gone with the block above, so nothing is still drawing on the image when it is
  // saved.
  EXPECT_TRUE(shot.save(QString::fromStdString(testing::Out("report_designer_in_kest.png"))));

  // kest's close while the report is designed: the designer asks, Cancel
  // keeps both
  {
    rt::BatonLock b;
    // Marks the report as changed by hand, which is what brings up the save question on closing.
    job_->MODIFIEDFLAG = 1;
  }
  ASSERT_TRUE(drv_.Close(frame));
  rt::WindowId box = drv_.TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(drv_.Read(box, "", rt::Prop::Text), "Выход из редактора");
  EXPECT_EQ(drv_.Read(box, "?TARGETTEXT"), "HARD.RPT  Файл был изменен. Хотите ли Вы сохранить изменения?");
  Save(box, "report_designer_save_question.png");
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Cancel));
  EXPECT_TRUE(drv_.IsOpen(frame));
  EXPECT_TRUE(drv_.IsOpen(designerFrame));
  // No ends the designer; kest stays until it is closed again
  ASSERT_TRUE(drv_.Close(frame));
  // Cancel left the change flag alone, so the second close asks again.
  box = drv_.TopMessageBox();
  ASSERT_NE(box, 0u);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::No));
  EXPECT_FALSE(drv_.IsOpen(designerFrame));
  EXPECT_TRUE(ended_);
  EXPECT_TRUE(drv_.IsOpen(frame));
  {
    rt::BatonLock b;
    EXPECT_EQ(rt::FindWindow(frame)->title(), "kest - учет оборудования");
  }
  // With the designer gone this third close reaches kest itself, and both programs can end.
  ASSERT_TRUE(drv_.Close(frame));
  EXPECT_TRUE(drv_.WaitAllEnded());
  EXPECT_FALSE(drv_.IsOpen(frame));
}

}  // namespace
}  // namespace kest
