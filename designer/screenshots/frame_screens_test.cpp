// The designer frame and the designer's about window as the Qt view draws
// them, saved into the test output folder: kest starts on a fresh data
// directory, the first account is made, and the designer frame opens as an
// MDI child of the main frame with its English texts.
#include <gtest/gtest.h>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/windows/frame_windows.h"
#include "platform/print/qt/measurer.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

class DesignerScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    testing::ScreenFixture::SetUp();
    designer::RegisterDesignerProcedures();
    print::InstallQtMeasurer();
    designer::ReportKitModuleInit(false);
    designer::ReportKitLanguage = "English";
  }
  void TearDown() override {
    testing::ScreenFixture::TearDown();
    designer::ReportKitModuleInit(true);
    print::InstallMeasurer(nullptr);
  }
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
};

TEST_F(DesignerScreens, DesignerFrameInTheMainFrameAndTheAboutWindow) {
  const rt::WindowId frame = StartMainFrame();
  ASSERT_NE(frame, 0u);
  drv_.Start([] {
    rt::Window& w = *designer::RFormatter;
    w.Open();
    designer::TranslateDesignerFrame(w);
    while (w.Accept()) {
      if (w.event().code == rt::EventCode::Accepted && w.event().control == w.Control("?MENUHELPABOUT"))
        designer::ShowDesignerAbout();
    }
    w.Close();
  });
  const rt::WindowId designerFrame = Wait("$RFORMATTER");
  ASSERT_NE(designerFrame, 0u);
  EXPECT_EQ(drv_.Read(designerFrame, "?MENUFILE", rt::Prop::Text), "&File");
  Save(designerFrame, "designer_frame.png");
  Save(frame, "designer_frame_in_main.png");

  ASSERT_TRUE(drv_.ChooseMenu(designerFrame, "?MENUHELPABOUT"));
  const rt::WindowId about = Wait("$ABOUTWINDOW");
  ASSERT_NE(about, 0u);
  Save(about, "designer_about.png");
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  ASSERT_TRUE(drv_.Close(designerFrame));
}

}  // namespace
}  // namespace kest
