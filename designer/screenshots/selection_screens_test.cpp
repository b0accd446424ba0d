// The running designer under the Qt view while the user selects: three
// frames picked with Ctrl+clicks (each with its marker boxes, the drag
// handles on the last one picked, the hot lines on the rulers), then the
// detail band with its handles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/tests/report_designer_fixture.h"
#include "platform/print/qt/measurer.h"
#include "platform/qt/qt.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class SelectionScreens : public testing::ReportDesignerFixture {
 protected:
  void SetUp() override {
    kest::testing::ScreenApp();
    print::InstallQtMeasurer();
    ReportDesignerFixture::SetUp();
    renderer = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    ReportDesignerFixture::TearDown();
    renderer.reset();
    print::InstallMeasurer(nullptr);
  }
  // The designer's page as far as the page footer, as the user sees it.
  void Save(const char* name) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(drv.Settle());
      renderer->Sync();
      QApplication::processEvents();
    }
    QWidget* widget = renderer->WidgetOf(designer);
    ASSERT_NE(widget, nullptr);
    QImage image = widget->grab().toImage();
    image = image.copy(0, 0, image.width(), std::min(image.height(), 260));
    EXPECT_TRUE(image.save(QString::fromStdString(kest::testing::Out(name))));
  }
  // The selected element's handles and hot lines as the view paints them
  // (the designer's page has no widget per handle or line: its surface
  // paints them from the model).
  void ExpectMarks() {
    rt::BatonLock lock;
    rt::Window& w = Frame();
    for (long h : job->SIZERCONTROL) {
      EXPECT_EQ(renderer->ControlWidget(designer, static_cast<int>(h)), nullptr);
      EXPECT_TRUE(w.Shown(static_cast<int>(h)));
      EXPECT_GT(w.GetPosition(static_cast<int>(h)).w, 0);
    }
    for (long line : job->HOTLINE) {
      EXPECT_TRUE(w.Shown(static_cast<int>(line)));
      EXPECT_EQ(w.GetLong(static_cast<int>(line), rt::Prop::Color), 0xFF0000);
    }
  }
  std::unique_ptr<qt::Renderer> renderer;
};

TEST_F(SelectionScreens, ThreeFramesThenABand) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\nShowPropertyBox=No\n");
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  ReportBand& detail = AddBand(kDetail, 48);
  ReportBand& footer = AddBand(kPageFooter, 20);
  AddFrame(detail, 10, 5, 50, 10, "Name");
  AddFrame(detail, 100, 5, 30, 10, "Number");
  AddFrame(detail, 200, 20, 40, 10, "=HRD:COST");
  AddFrame(footer, 250, 5, 90, 10, "=Page_Counter");
  StartDesigner();
  ASSERT_NE(designer, 0u);
  ASSERT_TRUE(drv.Click(designer, 70, 25));
  ASSERT_TRUE(drv.Click(designer, 160, 25, rt::key::Ctrl | rt::key::MouseLeft));
  ASSERT_TRUE(drv.Click(designer, 260, 40, rt::key::Ctrl | rt::key::MouseLeft));
  ASSERT_EQ(job->SELOBJECTS.size(), 3u);
  Save("designer_selection_frames.png");
  ExpectMarks();
  ASSERT_TRUE(drv.Click(designer, 320, 55));
  ASSERT_EQ(job->SELECTEDTYPE, 2);
  Save("designer_selection_band.png");
  ExpectMarks();
}

}  // namespace
}  // namespace kest::designer
