// The wizard menu: its buttons run the wizards on the menu's own thread,
// the menu answers again once a wizard has closed (also one that failed to
// open its file), its size is fixed and its place kept.
#include <gtest/gtest.h>

#include "core/window_place.h"
#include "import/tests/import_fixture.h"

namespace kest::import {
namespace {

using testing::ImportStation;
namespace rt = kest::runtime;

// Drives the wizard menu through the test driver: each test opens it with Menu(), works its
// buttons or moves its window, then waits until all threads have ended. Window ids are passed
// around rather than pointers, and a window itself is looked up only under the baton lock.
class MenuWizardTest : public ImportStation {
 protected:
  // Matches the title as well as the label, because the hardware wizard's window is also labelled
  // P1$WINDOW. Gives 0 when no such window is open.
  rt::WindowId Menu() {
    drv().Start("Menu:Wizard");
    EXPECT_TRUE(drv().Settle());
    rt::BatonLock lock;
    for (auto* w : rt::OpenWindows())
      if (w->desc().label == "P1$WINDOW" && w->title() == Lang(1024)) return w->id();
    return 0;
  }
  rt::ThreadId ThreadOf(rt::WindowId id) {
    rt::BatonLock lock;
    rt::Window* w = rt::FindWindow(id);
    return w ? w->thread() : 0;
  }
};

TEST_F(MenuWizardTest, EachButtonRunsItsWizardOnTheMenusThread) {
  Devices({});
  Programs({});
  Runs({});
  const rt::WindowId menu = Menu();
  ASSERT_NE(menu, 0u);
  EXPECT_EQ(drv().Read(menu, "?SHOWMASTERS"), "1");
  const struct {
    const char* button;
    const char* label;
  } wizards[] = {{"?SOFTWARE", "P33$WINDOW"}, {"?HARDWARE", "P1$WINDOW"}, {"?COMPUTER", "P48$WINDOW"}};
  for (const auto& wz : wizards) {
    SCOPED_TRACE(wz.button);
    // The letter after the question mark picks the tab: "?SOFTWARE" gives 2, "?HARDWARE" 3 and
    // "?COMPUTER" 4.
    ASSERT_TRUE(drv().ChooseTab(menu, "?SHEET", wz.button[1] == 'S' ? 2 : wz.button[1] == 'H' ? 3 : 4));
    ASSERT_TRUE(drv().Press(menu, wz.button));
    const rt::WindowId w = drv().Top(ThreadOf(menu));
    ASSERT_NE(w, menu);
    EXPECT_EQ(ThreadOf(w), ThreadOf(menu));
    // the menu waits under the wizard
    EXPECT_FALSE(drv().Press(menu, "?CLOSE"));
    // The wizard must be gone before the next round, as the menu refuses presses beneath it.
    drv().Close(w);
    EXPECT_EQ(drv().Top(ThreadOf(menu)), menu);
  }
  // the check box only holds its value
  ASSERT_TRUE(drv().Press(menu, "?SHOWMASTERS"));
  EXPECT_EQ(ShowWizardMenu, 0);
  // The press took the box from 1 to 0; the variable outlives the window, so the 1 is put back.
  ShowWizardMenu = 1;
  ASSERT_TRUE(drv().Press(menu, "?CLOSE"));
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MenuWizardTest, AWizardThatCannotOpenItsFileReturnsToTheMenu) {
  collector::DataFileName_WS = dir_ + "missing/ws.tps";
  const rt::WindowId menu = Menu();
  ASSERT_TRUE(drv().Press(menu, "?SOFTWARE"));
  const rt::WindowId w = drv().Find("P33$WINDOW");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  AnswerOk();
  // Nothing here closes the wizard: it has to end by itself once its message is answered.
  EXPECT_FALSE(drv().IsOpen(w));
  EXPECT_TRUE(drv().IsOpen(menu));
  EXPECT_EQ(drv().Top(ThreadOf(menu)), menu);
  ASSERT_TRUE(drv().Press(menu, "?CLOSE"));
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(MenuWizardTest, TheSizeIsFixedAndThePlaceKept) {
  rt::WindowId menu = Menu();
  // The lambda holds the baton for this one read and gives it back before the driver is called
  // again.
  const rt::Rect designed = [&] {
    rt::BatonLock lock;
    return rt::FindWindow(menu)->position();
  }();
  EXPECT_EQ(drv().Read(menu, "", rt::Prop::Resize), "0");
  // Width and height stay as designed, so only the place changes.
  ASSERT_TRUE(drv().Resize(menu, rt::Rect{30, 20, designed.w, designed.h}));
  ASSERT_TRUE(drv().Close(menu));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(Ini("Menu:Wizard", "XPosit"), "30");
  EXPECT_EQ(Ini("Menu:Wizard", "YPosit"), "20");
  // A second opening has to take its place from the saved 30 and 20.
  menu = Menu();
  rt::BatonLock lock;
  const rt::Rect at = rt::FindWindow(menu)->position();
  EXPECT_EQ(at.x, 30);
  EXPECT_EQ(at.y, 20);
  EXPECT_EQ(at.w, designed.w);
  EXPECT_EQ(at.h, designed.h);
}

}  // namespace
}  // namespace kest::import
