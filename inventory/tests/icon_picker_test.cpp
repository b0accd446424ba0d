// The icon picker: the library's pictures in a list, the chosen number
// back, 0 for a closed picker and without a window when icons are off.
#include "inventory/icon_picker.h"

#include <gtest/gtest.h>

#include "inventory/tests/inventory_fixture.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// Runs Browse_Icon under the headless driver and checks what it lists, how its window resizes and
// which number it hands back. Start leaves the answer in picked_ and response_, which are set only
// when the picker returns, so a test has to pass WaitAllEnded before reading them.
class IconPickerTest : public InventoryStation {
 protected:
  // Starts the picker on a thread of its own; the answer lands in picked_.
  rt::WindowId Start() {
    drv().Start([this] {
      CallRequest() = request::Select;
      picked_ = Browse_Icon();
      response_ = CallResponse();
    });
    EXPECT_TRUE(drv().Settle());
    return drv().Find("ICON$WINDOW");
  }
  // No test expects -1, so a picker that never returned is told apart from one that answered 0.
  long picked_ = -1;
  long response_ = 0;
};

TEST_F(IconPickerTest, ListsTheLibraryAndReturnsTheChosenNumber) {
  const rt::WindowId w = Start();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), "Иконки");
  EXPECT_EQ(drv().Read(w, "?BUTTON1", Prop::Text), "&Выбрать");
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::Format), "56L(2)I~Номер~@n-14@");
  ASSERT_EQ(drv().Rows(w, "?LIST1").size(), 106u);
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 1), Library(1));
  // The first and the last entry are compared, so a list shifted by one would show.
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 106), Library(106));
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?BUTTON1"));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 17));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, 17);
  // The response is Cancelled here just as after the close box; only the returned number tells a
  // choice from none.
  EXPECT_EQ(response_, response::Cancelled);
  EXPECT_NE(Ini("Browse:Icon", "Width"), "<none>");
}

TEST_F(IconPickerTest, ResizedItKeepsItsLimitsAndItsListAndButtonInside) {
  const rt::WindowId w = Start();
  ASSERT_NE(w, 0u);
  // The width comes out as 100 whatever is asked, while the height is held between 200 and 1200:
  // 80 becomes 200, 400 stays, 5000 becomes 1200.
  const struct {
    rt::Rect asked;
    long width, height;
  } cases[] = {{{0, 0, 30, 80}, 100, 200},
               {{0, 0, 140, 400}, 100, 400},
               {{0, 0, 900, 300}, 100, 300},
               {{0, 0, 100, 1200}, 100, 1200},
               {{0, 0, 90, 5000}, 100, 1200}};
  for (const auto& c : cases) {
    ASSERT_TRUE(drv().Resize(w, c.asked));
    // Taken after Resize and released at the end of each pass, so the driver's calls run without
    // the baton held here.
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    ASSERT_NE(win, nullptr);
    const rt::Rect at = win->GetPosition(0);
    EXPECT_EQ(at.w, c.width) << c.asked.w;
    EXPECT_EQ(at.h, c.height) << c.asked.h;
    const rt::Rect list = win->GetPosition(win->Control("?LIST1"));
    const rt::Rect button = win->GetPosition(win->Control("?BUTTON1"));
    // A margin of 4 is kept: at 100 by 200 the list ends at 96 across and the button at 196 down.
    EXPECT_EQ(list.x + list.w, at.w - 4);
    EXPECT_LT(list.y + list.h, button.y);  // the button below the list, not over it
    EXPECT_EQ(button.y + button.h, at.h - 4);
  }
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(IconPickerTest, ADoubleClickChoosesTheRow) {
  const rt::WindowId w = Start();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 42, rt::key::MouseLeftDouble));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, 42);
}

TEST_F(IconPickerTest, TheCloseBoxReturnsNothing) {
  const rt::WindowId w = Start();
  // A row is chosen first, so the 0 below shows that closing drops the selection.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 5));
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, 0);
  EXPECT_EQ(response_, response::Cancelled);
}

TEST_F(IconPickerTest, WithIconsOffNoWindowOpensAndTheAnswerIsNothing) {
  ShowIcons = 0;
  // Find has no window to give, hence 0; picked_ going from -1 to 0 shows that Browse_Icon still
  // ran and returned.
  EXPECT_EQ(Start(), 0u);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, 0);
  EXPECT_EQ(response_, response::Cancelled);
}

TEST_F(IconPickerTest, TheMenuEntryOnlyBrowses) {
  drv().Start("Start:Browse:Icon");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("ICON$WINDOW");
  ASSERT_NE(w, 0u);
  // Started by name and not through Start, so no answer is kept; the button only has to end the
  // procedure.
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
