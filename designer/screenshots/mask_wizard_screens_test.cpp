// The picture wizard in Russian as the Qt view draws it: the picture type,
// numeric pages with the sample in the caption, the date list and the
// pattern with its legend.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include <QFontMetrics>
#include <QPainter>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/windows/mask_wizard_window.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::designer;

// Gives each test its own profile folder, driver and renderer. The language, the module state and
// the wizard's record are global, so both SetUp and TearDown set them, and no test sees what
// another left.
class MaskWizardScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ScreenApp();
    char tmpl[] = "/tmp/kest-wizard-screens-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    profile_ = tmpl;
    ::setenv("KEST_PROFILE_DIR", profile_.c_str(), 1);
    ReportKitModuleInit(false);
    ReportKitLanguage = "Russian";
    // The record is kept outside the window, so an empty one makes the wizard start from the
    // picture it is given.
    SetMaskWizardRecord(datetime::PictureRecord{});
    drv_ = std::make_unique<rt::HeadlessDriver>();
    renderer_ = std::make_unique<qt::Renderer>(/*take_dialogs=*/false);
  }
  void TearDown() override {
    // A failed assertion may leave a wizard open, and its function would then never end. Windows
    // are closed from the top down; the loop stops when one refuses to close, or it would run
    // forever.
    for (rt::WindowId w = drv_->Top(); w != 0 && drv_->IsOpen(w); w = drv_->Top())
      if (!drv_->Close(w)) break;
    drv_->WaitAllEnded();
    // The renderer shows the driver's windows, so it goes first, in reverse order of creation.
    renderer_.reset();
    drv_.reset();
    SetMaskWizardRecord(datetime::PictureRecord{});
    ReportKitModuleInit(true);
    ReportKitLanguage = "English";
    ::unsetenv("KEST_PROFILE_DIR");
    std::filesystem::remove_all(profile_);
  }
  void Show() { testing::SettleAndSync(*drv_, *renderer_); }
  // Gives the window time to appear: up to 200 rounds of settling and drawing, then 0, which
  // callers must check.
  rt::WindowId Wait() {
    rt::WindowId w = 0;
    for (int i = 0; i < 200 && w == 0; ++i) {
      Show();
      w = drv_->Find(kMaskWizardLabel);
    }
    return w;
  }
  // The window with its caption drawn above it, as a window system would:
  // the caption carries the sample.
  void Save(rt::WindowId w, const char* file) {
    Show();
    QWidget* widget = renderer_->WidgetOf(w);
    ASSERT_NE(widget, nullptr) << file;
    const QPixmap body = widget->grab();
    // The bar is the font height plus 8. With a font 16 high it is 24, so the image is 24 taller
    // than the body, which is drawn from y = 24 down.
    const int bar = QFontMetrics(widget->font()).height() + 8;
    QImage img(body.width(), body.height() + bar, QImage::Format_RGB32);
    img.fill(QColor(60, 90, 150));
    QPainter p(&img);
    p.setPen(Qt::white);
    p.setFont(widget->font());
    p.drawText(QRect(6, 0, body.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft, widget->windowTitle());
    p.drawPixmap(0, bar, body);
    // The painter must let go of the image before it is saved.
    p.end();
    EXPECT_TRUE(img.save(QString::fromStdString(testing::Out(file)))) << file;
  }
  // Settles first, so the caption reflects the last key press; a window without a widget gives an
  // empty string.
  std::string Title(rt::WindowId w) {
    Show();
    QWidget* widget = renderer_->WidgetOf(w);
    return widget != nullptr ? widget->windowTitle().toStdString() : std::string();
  }

  std::string profile_;
  std::unique_ptr<rt::HeadlessDriver> drv_;
  std::unique_ptr<qt::Renderer> renderer_;
};

// Runs the wizard three times on one string held by reference. Each run must have ended before the
// string gets its next picture, hence WaitAllEnded between them.
TEST_F(MaskWizardScreens, NumericDateAndPatternPages) {
  std::string picture = "@N-14.2";
  drv_->Start([&] { MaskWizardWindow(picture, 20); });
  rt::WindowId w = Wait();
  ASSERT_NE(w, 0u);
  Save(w, "designer_mask_wizard_type.png");
  // The sample is 14 characters wide, as the picture asks: a minus, eight whole digits, two
  // commas, a point and two decimals.
  EXPECT_EQ(Title(w), "Маска  -<<,<<<,<<#.##");
  ASSERT_TRUE(drv_->Press(w, "?NEXT"));
  Save(w, "designer_mask_wizard_numeric_size.png");
  ASSERT_TRUE(drv_->Press(w, "?NEXT"));
  Save(w, "designer_mask_wizard_numeric_sign.png");
  // Two presses have led to page 3, the sign page. Four more, for pages 4 to 7, reach the currency
  // page.
  for (int page = 4; page <= 7; ++page) ASSERT_TRUE(drv_->Press(w, "?NEXT"));
  ASSERT_TRUE(drv_->Press(w, "?NUMERIC:CURRENCY:RADIO3"));
  Save(w, "designer_mask_wizard_numeric_currency.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_->WaitAllEnded());

  picture = "@D6";
  drv_->Start([&] { MaskWizardWindow(picture, 20); });
  w = Wait();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_->Press(w, "?NEXT"));
  Save(w, "designer_mask_wizard_date_format.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_->WaitAllEnded());

  picture = "@P<<<-##-##P";
  drv_->Start([&] { MaskWizardWindow(picture, 20); });
  w = Wait();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_->Press(w, "?NEXT"));
  Save(w, "designer_mask_wizard_pattern.png");
  ASSERT_TRUE(drv_->Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_->WaitAllEnded());
}

}  // namespace
}  // namespace kest
