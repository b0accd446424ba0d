// The running designer under the Qt view while the user selects: three
// frames picked with Ctrl+clicks (each with its marker boxes, the drag
// handles on the last one picked, the hot lines on the rulers), then the
// detail band with its handles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMouseEvent>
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
    kest::testing::SettleAndSync(drv, *renderer, 3);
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
  // The widget that shows the designer's page, and a point on it in
  // window units.
  QWidget* Client() {
    auto* sub = qobject_cast<QMdiSubWindow*>(renderer->WidgetOf(designer));
    if (!sub) return nullptr;
    auto* body = qobject_cast<QMainWindow*>(sub->widget());
    if (!body) return nullptr;
    QWidget* central = body->centralWidget();
    if (central && central->layout() && central->layout()->count() == 2) return central->layout()->itemAt(1)->widget();
    return central;
  }
  // A mouse event as Qt delivers it: to the widget under the press point
  // (the page's surface), which keeps the mouse until the release.
  void Send(QWidget* to, QEvent::Type type, long x, long y, Qt::MouseButtons held) {
    QWidget* client = Client();
    const QPoint at = to->mapFrom(client, QPoint(static_cast<int>(x * 2), static_cast<int>(y * 2)));
    QMouseEvent e(type, at, to->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(to, &e);
  }
  void Settled() { kest::testing::SettleAndSync(drv, *renderer); }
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

// A frame dragged with the mouse on the Qt view: the press on the page,
// moves with the button held (the drag timer ticking between them) and the
// release on the page move it; released beyond the window, it goes back.
TEST_F(SelectionScreens, AFrameDraggedWithTheMouse) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\nShowPropertyBox=No\n");
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  ReportBand& detail = AddBand(kDetail, 48);
  AddBand(kPageFooter, 20);
  ReportFrame& a = AddFrame(detail, 10, 5, 50, 10, "Name");
  StartDesigner();
  ASSERT_NE(designer, 0u);
  Settled();
  QWidget* client = Client();
  ASSERT_NE(client, nullptr);
  QWidget* page = client->childAt(140, 50);
  if (!page) page = client;
  Send(page, QEvent::MouseButtonPress, 70, 25, Qt::LeftButton);
  Settled();
  ASSERT_EQ(job->SELOBJECTS.size(), 1u);
  for (auto [x, y] : {std::pair<long, long>{80, 26}, {90, 28}}) {
    Send(page, QEvent::MouseMove, x, y, Qt::LeftButton);
    Settled();
    ASSERT_TRUE(drv.Advance(10));
  }
  Send(page, QEvent::MouseButtonRelease, 90, 28, Qt::NoButton);
  Settled();
  EXPECT_EQ(a.XPOSITION, 30);
  EXPECT_EQ(a.YPOSITION, 8);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  // beyond the window's left edge: put back
  Send(page, QEvent::MouseButtonPress, 90, 30, Qt::LeftButton);
  Settled();
  for (auto [x, y] : {std::pair<long, long>{40, 30}, {-20, 30}}) {
    Send(page, QEvent::MouseMove, x, y, Qt::LeftButton);
    Settled();
    ASSERT_TRUE(drv.Advance(10));
  }
  Send(page, QEvent::MouseButtonRelease, -20, 30, Qt::NoButton);
  Settled();
  EXPECT_EQ(a.XPOSITION, 30);
  EXPECT_EQ(a.YPOSITION, 8);
}

}  // namespace
}  // namespace kest::designer
