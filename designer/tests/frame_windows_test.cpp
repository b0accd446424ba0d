#include "designer/windows/frame_windows.h"

#include <atomic>

#include "core/main_frame.h"
#include "core/settings_file.h"
#include "designer/base/startup.h"
#include "designer/tests/designer_fixture.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class FrameWindows : public testing::DesignerFixture {
 protected:
  void SetUp() override {
    testing::DesignerFixture::SetUp();
    RegisterDesignerProcedures();
    ReportKitModuleInit(false);
  }
  void TearDown() override {
    refuse_ = false;
    // Top is asked again after a close, since another window is then on top. A window that refuses
    // to close ends the loop, which would otherwise go on asking the same one.
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    drv_.WaitAllEnded();
    core::DesignerThread = 0;
    ReportKitModuleInit(true);
    testing::DesignerFixture::TearDown();
  }
  // The designer frame opened and translated as the designer does it.
  rt::WindowId OpenFrame() {
    // The empty Accept loop keeps the window open on its thread while the test reads it; Close
    // runs once Accept gives false.
    drv_.Start([] {
      rt::Window& w = *RFormatter;
      w.Open();
      TranslateDesignerFrame(w);
      while (w.Accept()) {
      }
      w.Close();
    });
    EXPECT_TRUE(drv_.Settle());
    // Gives 0 when the frame did not open, which the callers check before they read a control.
    return drv_.Find("$RFORMATTER");
  }
  // Stands in for the designer: counts the EVENT:CloseWindow posted to it
  // and stays open; ends at close-down.
  void StartDesigner() {
    // The id from Start goes into DesignerThread, the place where the windows under test find whom
    // to tell. TearDown sets it back to 0 after the thread has ended.
    core::DesignerThread = drv_.Start([this] {
      rt::WindowDesc d;
      d.label = "Designer";
      rt::Window w(d);
      w.Open();
      while (w.Accept()) {
        // Once refuse_ is false the event is neither counted nor refused, so the close in TearDown
        // goes through and the loop can end.
        if (w.event().code == rt::EventCode::CloseWindow && refuse_) {
          ++told_;
          w.RefuseClose();
        }
      }
      w.Close();
    });
    ASSERT_TRUE(drv_.Settle());
  }
  rt::HeadlessDriver drv_;
  std::atomic<int> told_{0};
  std::atomic<bool> refuse_{true};  // until the test ends
};

TEST_F(FrameWindows, OtherWordWithoutDeskTopEntriesShowsEnglishAndFillsTheFile) {
  ReportKitLanguage = "Other";
  // The file starts with one section the frame does not use. Opening the frame must add the
  // DeskTop and BandTypes texts (41 + 8 = 49, the size of DesignerFrameTexts) and leave the Align
  // entry as it was.
  WriteFile(TextsFile(), "[Align]\nAlignLeft=Влево\n");
  const rt::WindowId w = OpenFrame();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "?MENUFILE", rt::Prop::Text), "&File");
  EXPECT_EQ(drv_.Read(w, "?MENUFILESAVEAS", rt::Prop::Text), "Save &As ...");
  EXPECT_EQ(drv_.Read(w, "?MENUBANDCREATEGROUPBREAK", rt::Prop::Text), "Sorting Band");
  EXPECT_EQ(drv_.Read(w, "?SHOWPROPERTYBOX", rt::Prop::Text), "&Property Box");
  EXPECT_EQ(drv_.Read(w, "?TOOLFILEOPEN", rt::Prop::Tip), "Open file");
  EXPECT_EQ(drv_.Read(w, "?TOOLBORDERCOLOR", rt::Prop::Tip), "Border color");
  EXPECT_EQ(settings::ProfileKeys("DeskTop", "ZRM_NLS.ini").size(), 41u);
  EXPECT_EQ(settings::ProfileKeys("BandTypes", "ZRM_NLS.ini").size(), 8u);
  EXPECT_EQ(core::GETINI("Align", "AlignLeft", "", "ZRM_NLS.ini"), "Влево");
  // ShowPropertyBox and ShowMask missing: both on, neither written
  EXPECT_EQ(drv_.Read(w, "?SHOWPROPERTYBOX", rt::Prop::Checked), "1");
  EXPECT_EQ(drv_.Read(w, "?SHOWMASK", rt::Prop::Checked), "1");
  EXPECT_EQ(ShowPropertyBox, 1);
  EXPECT_EQ(ShowMask, 1);
  // "missing" is the default handed in; getting it back shows that opening wrote no entry for the
  // absent switch.
  EXPECT_EQ(core::GETINI("Vantrelle", "ShowPropertyBox", "missing", ""), "missing");
  // Metrics went through LoadMetricsSetting: "Yes" under the word "Other"
  EXPECT_EQ(drv_.Read(w, "?METRICS", rt::Prop::Checked), "1");
  EXPECT_EQ(core::GETINI("Vantrelle", "Metrics", "", ""), "Yes");
}

TEST_F(FrameWindows, TextsFromTheFileAndTheSwitchesAsStored) {
  ReportKitLanguage = "Other";
  WriteFile(TextsFile(), "[DeskTop]\nMenuFile=Файл отчета\nToolFont=Гарнитура\n");
  // Three stored forms: 0 gives an unchecked mark, 1 a checked one, and the word "no" reads as
  // unchecked for Metrics.
  WriteFile(SystemProfile(), "[Vantrelle]\nShowPropertyBox=0\nShowMask=1\nMetrics=no\n");
  const rt::WindowId w = OpenFrame();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "?MENUFILE", rt::Prop::Text), "Файл отчета");
  EXPECT_EQ(drv_.Read(w, "?TOOLFONT", rt::Prop::Tip), "Гарнитура");
  EXPECT_EQ(drv_.Read(w, "?SHOWPROPERTYBOX", rt::Prop::Checked), "0");
  EXPECT_EQ(drv_.Read(w, "?SHOWMASK", rt::Prop::Checked), "1");
  EXPECT_EQ(drv_.Read(w, "?METRICS", rt::Prop::Checked), "0");
}

TEST_F(FrameWindows, RussianWordKeepsTheDescriptionsTexts) {
  ReportKitLanguage = "Russian";
  const rt::WindowId w = OpenFrame();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "?MENUOPTIONS", rt::Prop::Text), "&Вид");
  EXPECT_EQ(drv_.Read(w, "?SHOWPROPERTYBOX", rt::Prop::Text), "Окошко \"Свойства\"");
  EXPECT_EQ(drv_.Read(w, "?TOOLFILLCOLOR", rt::Prop::Tip), "Цвет заполнения");
  // Under the Russian word the texts file is not even created, whereas "Other" fills it.
  EXPECT_FALSE(Exists(TextsFile()));
}

TEST_F(FrameWindows, FrameDescriptionHasItsToolsAndDesktop) {
  const rt::WindowDesc d = RFormatterDesc();
  EXPECT_EQ(d.kind, rt::WindowKind::MdiChild);
  EXPECT_EQ(DesignerFrameTexts().size(), 49u);
  // A window built from the description is enough to look controls up by name, so nothing is
  // opened here. Control gives 0 for a name it does not have.
  rt::Window w(d);
  for (const FrameText& t : DesignerFrameTexts()) EXPECT_NE(w.Control(t.use), 0) << t.use;
  // the alignment and border buttons: an image, then its region
  const char* toggles[] = {"ALIGNLEFT",   "ALIGNCENTER", "ALIGNRIGHT", "ALIGNBOTH",  "ALIGNTOP",  "ALIGNMIDDLE",
                           "ALIGNBOTTOM", "ALIGNSPREAD", "BORDERLEFT", "BORDERRIGHT", "BORDERTOP", "BORDERBOTTOM"};
  for (const char* t : toggles) {
    // For "ALIGNLEFT" the pair is ?TOOLALIGNLEFTIMAGE with number n and ?TOOLALIGNLEFT with n + 1,
    // so the order of the controls in the description counts.
    const int image = w.Control(std::string("?TOOL") + t + "IMAGE");
    ASSERT_NE(image, 0) << t;
    EXPECT_EQ(w.control(image)->type, rt::ControlType::Image);
    EXPECT_EQ(w.Control(std::string("?TOOL") + t), image + 1);
    EXPECT_EQ(w.control(image + 1)->type, rt::ControlType::Region);
  }
  EXPECT_EQ(w.control(w.Control("?TOOLALIGNLEFTIMAGE"))->icon, "A1LEFT.ICO");
  EXPECT_EQ(w.control(w.Control("?TOOLFILECREATE"))->icon, "NEWFILE.ICO");
  EXPECT_NE(w.Control("?STATICDESKTOPCONTROL"), 0);
  for (int i = 1; i <= 6; ++i) EXPECT_NE(w.Control("?HOTLINE" + std::to_string(i)), 0);
}

TEST_F(FrameWindows, MDIFrameWindowTellsTheDesignerWhenItOpensAndClosesDown) {
  StartDesigner();
  // Started by its name, which relies on RegisterDesignerProcedures in SetUp.
  drv_.Start("MDIFrameWindow", 2500);
  ASSERT_TRUE(drv_.Settle());
  const rt::WindowId frame = drv_.Find("P6$MDIFRAMEWINDOW");
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(told_.load(), 1);
  ASSERT_TRUE(drv_.Post(frame, rt::EventCode::CloseDown));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(told_.load(), 2);
}

TEST_F(FrameWindows, PropertyBoxShowsNothingAndItsThreadEnds) {
  // The procedure returns by itself without leaving a window, so after settling its thread is no
  // longer alive and an event posted to it is turned down with false.
  const rt::ThreadId t = drv_.Start("PropertyBoxWindow");
  ASSERT_TRUE(drv_.Settle());
  EXPECT_EQ(drv_.Find("P8$PROPERTYBOXWINDOW"), 0u);
  EXPECT_FALSE(rt::ThreadAlive(t));
  EXPECT_FALSE(rt::PostEvent(rt::EventCode::CloseWindow, 0, t));
}

TEST_F(FrameWindows, AboutWindowClosesOnAClick) {
  drv_.Start(&ShowDesignerAbout);
  ASSERT_TRUE(drv_.Settle());
  const rt::WindowId about = drv_.Find("$ABOUTWINDOW");
  ASSERT_NE(about, 0u);
  EXPECT_EQ(drv_.Read(about, "?ABOUTVERSION"), "Version 1.2");
  // The empty control name sends the click to the window itself.
  ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
  EXPECT_FALSE(drv_.IsOpen(about));
}

}  // namespace
}  // namespace kest::designer
