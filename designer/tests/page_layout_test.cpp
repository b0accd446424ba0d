/*
 * Drives the page layout window without a screen and checks which sizes, margins and title it
 * writes back into the report job; the inch text routines are then tested on their own. A window
 * test sets Metrics, opens the window on the fixture's job, types or presses in it, then saves or
 * cancels. Job measures are half millimetres under Metrics 1 and 48ths of an inch under Metrics 0.
 * The window's result is 1 where the measures changed and 0 where only the title or the paper kind
 * did; MODIFIEDFLAG covers both.
 */
#include "designer/base/startup.h"
#include "core/tests/refusal_check.h"
#include "designer/tests/designer_fixture.h"
#include "designer/windows/property_windows.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Metrics lives outside the fixture and is not set here, so a test sets it before Open, with job
// values in the matching unit.
class PageLayout : public testing::DesignerFixture {
 protected:
  void SetUp() override {
    testing::DesignerFixture::SetUp();
    ReportKitModuleInit(false);
    job_.PAPERWIDTH = 420;
    job_.PAPERHEIGHT = 594;
    job_.LEFTINDENT = 40;
    job_.RIGHTINDENT = 30;
    job_.TOPINDENT = 20;
    job_.BOTTOMINDENT = 20;
    job_.PAPERSIZECHOICE = 9;
    job_.REPORTNAME = "Оборудование";
  }
  void TearDown() override {
    // A test that stops early can leave the window open while its function still uses job_ and
    // result_, so the run must end before the fixture goes. The break prevents an endless loop
    // when Close fails and Top keeps giving the same window.
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    drv_.WaitAllEnded();
    ReportKitModuleInit(true);
    testing::DesignerFixture::TearDown();
  }
  // The window function runs through the driver while the test goes on, so result_ holds its
  // answer only after WaitAllEnded, which Save calls.
  rt::WindowId Open() {
    drv_.Start([this] { result_ = PageLayoutWindow(job_); });
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find("P39$PAGELAYOUTWINDOW");
  }
  long Save(rt::WindowId w) {
    EXPECT_TRUE(drv_.Press(w, "?RPWOKBUTTON"));
    EXPECT_TRUE(drv_.WaitAllEnded());
    return result_;
  }
  std::string R(rt::WindowId w, const char* use) { return drv_.Read(w, use); }

  rt::HeadlessDriver drv_;
  ReportJob job_;
  long result_ = -1;
};

TEST_F(PageLayout, MetricSizesAndSavesThatChangeNothing) {
  Metrics = 1;
  rt::WindowId w = Open();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Report properties");
  EXPECT_EQ(R(w, "?PAPERWIDTHM"), "210");
  EXPECT_EQ(R(w, "?PAPERHEIGHTM"), "297");
  EXPECT_EQ(drv_.Read(w, "?PAPERWIDTHI", rt::Prop::Hide), "1");
  EXPECT_EQ(R(w, "?RPWPAPERSIZE"), "A4 210 x 297 mm");
  EXPECT_EQ(Save(w), 0);
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);
  // the title alone: 0, but modified
  w = Open();
  ASSERT_TRUE(drv_.Type(w, "?LOC:REPORTNAME", "Техника"));
  EXPECT_EQ(Save(w), 0);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  EXPECT_EQ(job_.REPORTNAME, "Техника");
}

TEST_F(PageLayout, LandscapeSwapsAndKeepsTheOpeningSize) {
  Metrics = 1;
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv_.Press(w, "?LOC:LANDSCAPEFLAG"));
  EXPECT_EQ(R(w, "?PAPERWIDTHM"), "297");
  EXPECT_EQ(R(w, "?PAPERHEIGHTM"), "210");
  ASSERT_TRUE(drv_.Type(w, "?RPWPAPERSIZE", "A5 148 x 210 mm"));
  // Sizes are listed upright, but one chosen while landscape is on is taken turned: 148 x 210
  // gives a width of 210.
  EXPECT_EQ(R(w, "?PAPERWIDTHM"), "210");
  EXPECT_EQ(R(w, "?PAPERHEIGHTM"), "148");
  ASSERT_TRUE(drv_.Press(w, "?LOC:LANDSCAPEFLAG"));
  EXPECT_EQ(R(w, "?PAPERWIDTHM"), "148");
  EXPECT_EQ(R(w, "?PAPERHEIGHTM"), "210");
  ASSERT_TRUE(drv_.Type(w, "?RPWPAPERSIZE", "A4 210 x 297 mm"));
  ASSERT_TRUE(drv_.Press(w, "?LOC:LANDSCAPEFLAG"));
  EXPECT_EQ(Save(w), 1);
  EXPECT_EQ(job_.LANDSCAPEFLAG, 1);
  EXPECT_EQ(job_.PAPERWIDTH, 594);
  EXPECT_EQ(job_.PAPERHEIGHT, 420);
  EXPECT_EQ(job_.PAPERSIZECHOICE, 9);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
}

TEST_F(PageLayout, InchEntriesAndTheCustomSize) {
  Metrics = 0;
  job_.PAPERWIDTH = 408;
  job_.PAPERHEIGHT = 528;
  job_.PAPERSIZECHOICE = 1;
  const rt::WindowId w = Open();
  EXPECT_EQ(R(w, "?PAPERWIDTHI"), "8  24/48\"");
  EXPECT_EQ(R(w, "?PAPERHEIGHTI"), "11  0/48\"");
  EXPECT_EQ(drv_.Read(w, "?PAPERWIDTHI", rt::Prop::Disable), "1");  // a named size
  ASSERT_TRUE(drv_.Type(w, "?RPWPAPERSIZE", "Custom size"));
  EXPECT_EQ(drv_.Read(w, "?PAPERWIDTHI", rt::Prop::Disable), "0");
  EXPECT_EQ(drv_.Read(w, "?PAPERHEIGHTI", rt::Prop::Disable), "0");
  // More than 47 48ths are carried over, not refused: 8 x 48 + 50 = 434. The indent below is 1 x
  // 48 + 2 = 50.
  ASSERT_TRUE(drv_.Type(w, "?PAPERWIDTHI", "8  50/48\""));
  ASSERT_TRUE(drv_.Type(w, "?LEFTINDENTI", "1 2"));  // inches and 48ths, blank between
  EXPECT_EQ(Save(w), 1);
  EXPECT_EQ(job_.PAPERWIDTH, 434);
  EXPECT_EQ(job_.LEFTINDENT, 50);
  EXPECT_EQ(job_.PAPERSIZECHOICE, 0);
}

TEST_F(PageLayout, PaperKindAloneIsKept) {
  Metrics = 1;
  const rt::WindowId w = Open();
  ASSERT_TRUE(drv_.Type(w, "?RPWPAPERSIZE", "A4 Small 210 x 297 mm"));  // the same size
  EXPECT_EQ(Save(w), 0);
  EXPECT_EQ(job_.PAPERSIZECHOICE, 10);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
}

TEST_F(PageLayout, ImpossiblePagesAreRefused) {
  Metrics = 1;
  // In the last case 300 mm is 600 units and 600 + 20 > 594. The focus goes to the top indent, the
  // first of the pair, although the bottom one was typed.
  const struct {
    const char* use;
    const char* value;
    const char* focus;  // the first entry of what does not fit
    long why;
  } cases[] = {{"?LEFTINDENTM", "200", "?LEFTINDENTM", 8037},  // 400 + 30 > 420
               {"?TOPINDENTM", "-1", "?TOPINDENTM", 8036},
               {"?PAPERWIDTHM", "0", "?PAPERWIDTHM", 8035},
               {"?BOTTOMINDENTM", "300", "?TOPINDENTM", 8037}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.use);
    job_.PAPERSIZECHOICE = 0;  // custom: the size entries are open
    const rt::WindowId w = Open();
    const long beeps = drv_.beeps();
    ASSERT_TRUE(drv_.Type(w, c.use, c.value));
    // The entry keeps the impossible value as typed; the refusal comes only with OK.
    EXPECT_EQ(R(w, c.use), c.value);
    const core::testing::RefusalBox box(drv_);
    ASSERT_TRUE(drv_.Press(w, "?RPWOKBUTTON"));
    EXPECT_TRUE(drv_.IsOpen(w));
    EXPECT_EQ(drv_.beeps(), beeps + 1);
    EXPECT_TRUE(box.Said(RefusalText(c.why)));
    {
      // The window object is read directly here, past the driver, hence the lock; its block ends
      // before the driver is used again.
      rt::BatonLock lock;
      rt::Window* win = rt::FindWindow(w);
      EXPECT_EQ(win->Focus(), win->Control(c.focus));
    }
    EXPECT_EQ(job_.PAPERWIDTH, 420);
    EXPECT_EQ(job_.LEFTINDENT, 40);
    EXPECT_EQ(job_.MODIFIEDFLAG, 0);
    ASSERT_TRUE(drv_.Press(w, "?RPWCANCELBUTTON"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(result_, 0);
  }
}

// The held form is inches x 100 plus 48ths, so 824 is 8 24/48, unlike the job's plain 48ths, where
// the same width is 408. The slash part and the quote may be left out, but a denominator other
// than 48 or a third number is refused.
TEST(InchText, ShownAndTakenBack) {
  EXPECT_EQ(InchText(824), "8  24/48\"");
  EXPECT_EQ(InchText(1100), "11  0/48\"");
  const struct {
    const char* text;
    bool ok;
    long held;
  } cases[] = {{"8  24/48\"", true, 824}, {"8 24", true, 824}, {"11", true, 1100}, {" 8  50/48\" ", true, 850},
               {"8 24/47", false, 0},    {"abc", false, 0},   {"", false, 0},     {"8 2 4", false, 0}};
  for (const auto& c : cases) {
    long held = 0;
    EXPECT_EQ(ParseInchText(c.text, held), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(held, c.held) << c.text;
    }
  }
}

}  // namespace
}  // namespace kest::designer
