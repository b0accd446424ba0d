// Stacking of controls, mouse moves and drags, as the view and the driver
// deliver them.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/headless.h"
#include "platform/runtime/input.h"
#include "platform/runtime/runtime.h"

namespace kest::runtime {
namespace {

// Builds a bare region; the drag and drop identifiers are set later on the live window.
ControlDesc RegionAt(const char* use, Rect at) {
  ControlDesc c;
  c.use = use;
  c.type = ControlType::Region;
  c.at = at;
  return c;
}

TEST(RuntimeStacking, MadeAndRaisedControlsLieOnTop) {
  WindowDesc d;
  d.label = "Stack";
  d.controls.push_back(RegionAt("?LOW", Rect{0, 0, 100, 100}));
  d.controls.push_back(RegionAt("?HIGH", Rect{0, 0, 50, 50}));
  Window w(d);
  // Hide is cleared explicitly, so the hit tests below do not hang on the default.
  w.Set(1, Prop::Hide, 0L);
  w.Set(2, Prop::Hide, 0L);
  EXPECT_EQ(w.ControlAt(10, 10), 2);  // description order
  // The point 10,10 lies inside both regions, so only the stacking order decides which one
  // ControlAt returns.
  w.RaiseControl(1);
  EXPECT_EQ(w.ControlAt(10, 10), 1);
  const int made = w.CreateControl(ControlType::Region);
  // The new region covers 0 to 20 both ways and so also holds the point 10,10.
  w.SetPosition(made, Rect{0, 0, 20, 20});
  w.Set(made, Prop::Hide, 0L);
  EXPECT_EQ(w.ControlAt(10, 10), made);
  w.RaiseControl(2);
  EXPECT_EQ(w.ControlAt(10, 10), 2);
  // The list runs from bottom to top: the control raised last stands at the end.
  EXPECT_EQ(w.Stacking(), (std::vector<int>{1, made, 2}));
  // made again under its own number: on top again
  w.DestroyControl(made);
  // The third argument asks for a particular number, here the one just freed. The control does not
  // get its old place in the stack back.
  EXPECT_EQ(w.CreateControl(ControlType::Region, 0, made), made);
  w.SetPosition(made, Rect{0, 0, 20, 20});
  w.Set(made, Prop::Hide, 0L);
  EXPECT_EQ(w.ControlAt(10, 10), made);
}

// A window with a drag source, a control that takes its drops, one that
// takes other things, on a window of 300 x 200 that takes them too when
// `windowTakes`.
struct DragWindow {
  HeadlessDriver drv;
  // Guards seen and ticks, which the window's loop fills while the test body reads copies of them.
  std::mutex m;
  std::vector<std::string> seen;
  // The mouse position at each timer event, kept apart from seen so that ticks do not disturb the
  // expected event lists.
  std::vector<std::string> ticks;
  WindowId id = 0;

  explicit DragWindow(bool windowTakes) {
    drv.Start([this, windowTakes] {
      WindowDesc d;
      d.label = "Drags";
      d.at = Rect{0, 0, 300, 200};
      d.controls.push_back(RegionAt("?SOURCE", Rect{10, 10, 20, 20}));
      d.controls.push_back(RegionAt("?TARGET", Rect{100, 10, 50, 50}));
      d.controls.push_back(RegionAt("?OTHER", Rect{200, 10, 50, 50}));
      Window w(d);
      // Controls are numbered from 1 in description order, and 0 means the window itself. Source
      // and target share the name "DropName"; the third control takes only "Files".
      w.Set(1, Prop::DragID, "DropName", 1);
      w.Set(2, Prop::DropID, "DropName", 1);
      w.Set(3, Prop::DropID, "Files", 1);
      if (windowTakes) w.Set(0, Prop::DropID, "DropName", 1);
      w.Open();
      while (w.Accept()) {
        const Event& e = w.event();
        std::lock_guard lk(m);
        // Ticks are handled first and skip the rest of the loop, so they never reach seen.
        if (e.code == EventCode::Timer) {
          ticks.push_back(std::to_string(MouseX()) + "," + std::to_string(MouseY()));
          continue;
        }
        // The timer runs only between Dragging and Drag, so the number of ticks tells how many
        // steps passed during a drag.
        if (e.code == EventCode::Dragging) w.Set(0, Prop::Timer, 1L);
        if (e.code == EventCode::Drag) w.Set(0, Prop::Timer, 0L);
        if (e.code == EventCode::OpenWindow) continue;
        // One line holds the event, the control's name, the mouse position, the key code and the
        // drop identifier, as in "EVENT:Drag ?SOURCE 120,30 1 [DropName]". For the window itself
        // the name reads "Drags".
        seen.push_back(std::string(EventName(e.code)) + " " + w.Get(e.control, Prop::Use) + " " +
                       std::to_string(MouseX()) + "," + std::to_string(MouseY()) + " " + std::to_string(Keycode()) +
                       " [" + DropID() + "]");
      }
      w.Close();
    });
    // The window has to be open before Find can look it up by its label.
    EXPECT_TRUE(drv.Settle());
    id = drv.Find("Drags");
  }
  // Closing the window is what ends the Accept loop started in the constructor.
  ~DragWindow() { drv.Close(id); }
  std::vector<std::string> Seen() {
    std::lock_guard lk(m);
    return seen;
  }
  std::vector<std::string> Ticks() {
    std::lock_guard lk(m);
    return ticks;
  }
};

TEST(RuntimeDrags, MovesFollowThePressAndTheReleaseLandsWhereTaken) {
  DragWindow t(false);
  ASSERT_TRUE(t.drv.Mouse(t.id, "?SOURCE", EventCode::Accepted, 15, 15));
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 40, 20));
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 90, 25));
  ASSERT_TRUE(t.drv.Advance(10));
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 120, 30));
  ASSERT_TRUE(t.drv.Advance(10));
  // 120,30 lies inside the target, which spans 100 to 150 across and 10 to 60 down. The source
  // hears of the release first through Drag, then the target gets Drop.
  ASSERT_TRUE(t.drv.MouseUp(t.id, 120, 30));
  // one Dragging at the first move; later moves only move the position
  EXPECT_EQ(t.Seen(), (std::vector<std::string>{"EVENT:Accepted ?SOURCE 15,15 1 []",
                                                 "EVENT:Dragging ?SOURCE 40,20 1 []",
                                                 "EVENT:Drag ?SOURCE 120,30 1 [DropName]",
                                                 "EVENT:Drop ?TARGET 120,30 1 [DropName]"}));
  // One tick for each Advance, showing the latest position although the later moves raised no
  // event of their own.
  EXPECT_EQ(t.Ticks(), (std::vector<std::string>{"90,25", "120,30"}));
}

TEST(RuntimeDrags, ReleasedOnNothingThatTakesItOrOutsideTheWindow) {
  struct Case {
    const char* name;
    bool windowTakes;
    long x, y;
    std::string last;
  };
  // The point 220,20 lies on ?OTHER, which takes only "Files". The drop then falls through to the
  // window if that takes "DropName". Otherwise Drag comes last, with an empty drop identifier
  // telling the source that nobody took it. Outside the window nobody takes it, even when the
  // window would.
  const Case cases[] = {
      {"on a control taking other things", false, 220, 20, "EVENT:Drag ?SOURCE 220,20 1 []"},
      {"on that control, on a window that takes it", true, 220, 20, "EVENT:Drop Drags 220,20 1 [DropName]"},
      {"on the bare window, which takes nothing", false, 60, 150, "EVENT:Drag ?SOURCE 60,150 1 []"},
      {"on the bare window, which takes it", true, 60, 150, "EVENT:Drop Drags 60,150 1 [DropName]"},
      {"beyond the window", true, 400, 20, "EVENT:Drag ?SOURCE 400,20 1 []"},
      {"left of the window", true, -5, 20, "EVENT:Drag ?SOURCE -5,20 1 []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DragWindow t(c.windowTakes);
    ASSERT_TRUE(t.drv.Drag(t.id, 15, 15, c.x, c.y));
    const auto seen = t.Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.last);
    EXPECT_EQ(t.Ticks().size(), 4u);  // the driver's four steps, each a tick
  }
}

TEST(RuntimeDrags, NoDragWithoutAMoveOrFromAPlainControlOrTheRightButton) {
  // The window takes drops here, so a drag begun by mistake would show up as extra lines in the
  // list.
  DragWindow t(true);
  // pressed and released in place: the press only
  ASSERT_TRUE(t.drv.Mouse(t.id, "?SOURCE", EventCode::Accepted, 15, 15));
  ASSERT_TRUE(t.drv.MouseUp(t.id, 15, 15));
  // a control without drag identifiers, and the right button on the source
  ASSERT_TRUE(t.drv.Mouse(t.id, "?TARGET", EventCode::Accepted, 110, 20));
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 130, 40));
  ASSERT_TRUE(t.drv.MouseUp(t.id, 130, 40));
  ASSERT_TRUE(t.drv.Mouse(t.id, "?SOURCE", EventCode::Accepted, 15, 15, key::MouseRight));
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 120, 20));
  ASSERT_TRUE(t.drv.MouseUp(t.id, 120, 20));
  // a move with no button still moves the position
  ASSERT_TRUE(t.drv.MoveMouse(t.id, 77, 88));
  // This event makes the position visible in seen. It passes 0 as the key, and the key code still
  // reads 2 from the right button's press.
  ASSERT_TRUE(t.drv.Mouse(t.id, "", EventCode::Selected, 77, 88, 0));
  EXPECT_EQ(t.Seen(), (std::vector<std::string>{"EVENT:Accepted ?SOURCE 15,15 1 []",
                                                 "EVENT:Accepted ?TARGET 110,20 1 []",
                                                 "EVENT:Accepted ?SOURCE 15,15 2 []",
                                                 "EVENT:Selected Drags 77,88 2 []"}));
}

}  // namespace
}  // namespace kest::runtime
