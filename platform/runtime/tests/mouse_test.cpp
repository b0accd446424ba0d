// Mouse presses at points, the drawing layer, cursors, window units and the
// windows of other threads: what a drawing editor needs of the runtime.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/headless.h"
#include "platform/runtime/input.h"
#include "platform/runtime/runtime.h"

namespace kest::runtime {
namespace {

struct Seen {
  EventCode code;
  int control;
  KeyCode key;
  long x, y;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// A drawing surface: a region with a box and a string over it, a button,
// an entry, and a region made at run time above the others; the right
// button and the double click are alerted for the whole window.
class Surface : public ::testing::Test {
 protected:
  void SetUp() override {
    drv.Start([this] {
      WindowDesc d;
      d.label = "Surface";
      d.kind = WindowKind::MdiChild;
      d.unit = WindowUnit::Layout;
      d.at = Rect{0, 0, 400, 300};
      d.controls.push_back(ControlDesc{});
      d.controls.back().use = "?DESK";
      d.controls.back().type = ControlType::Region;
      d.controls.back().at = Rect{50, 10, 300, 280};
      d.controls.push_back(ControlDesc{});
      d.controls.back().use = "?OK";
      d.controls.back().type = ControlType::Button;
      d.controls.back().text = "OK";
      d.controls.back().at = Rect{360, 10, 30, 12};
      d.controls.push_back(ControlDesc{});
      d.controls.back().use = "?ENTRY";
      d.controls.back().type = ControlType::Entry;
      d.controls.back().at = Rect{360, 30, 30, 12};
      Window win(d);
      win.Open();
      win.Alert(0, key::MouseRight);
      win.Alert(0, key::MouseLeftDouble);
      // made at run time: a frame's region, with its box and caption over it
      region = win.CreateControl(ControlType::Region);
      win.SetPosition(region, Rect{100, 50, 60, 20});
      win.Set(region, Prop::Hide, 0L);
      const int box = win.CreateControl(ControlType::Box);
      win.SetPosition(box, Rect{100, 50, 60, 20});
      win.Set(box, Prop::Hide, 0L);
      const int caption = win.CreateControl(ControlType::String);
      win.SetPosition(caption, Rect{100, 50, 60, 10});
      win.Set(caption, Prop::Hide, 0L);
      while (win.Accept()) {
        std::lock_guard lk(m);
        seen.push_back(Seen{win.event().code, win.event().control, Keycode(), MouseX(), MouseY()});
      }
      win.Close();
    });
    ASSERT_TRUE(drv.Settle());
    w = drv.Find("Surface");
    clear();
  }
  std::vector<Seen> take() {
    std::lock_guard lk(m);
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.code != EventCode::Selected) out.push_back(s);
    seen.clear();
    return out;
  }
  void clear() {
    std::lock_guard lk(m);
    seen.clear();
  }

  std::mutex m;
  std::vector<Seen> seen;
  WindowId w = 0;
  int region = 0;
  HeadlessDriver drv;  // last: it ends the window's thread before the rest goes
};

TEST_F(Surface, APressReachesTheTopmostControlThatTakesTheMouse) {
  const int desk = drv.ControlOf(w, "?DESK"), ok = drv.ControlOf(w, "?OK");
  const struct {
    long x, y;
    KeyCode key;
    std::vector<Seen> expected;
  } cases[] = {
      // box and string lie over the new region and let the press through
      {110, 55, key::MouseLeft, {{EventCode::Accepted, region, key::MouseLeft, 110, 55}}},
      {60, 200, key::MouseLeft, {{EventCode::Accepted, desk, key::MouseLeft, 60, 200}}},
      // Ctrl and Shift stay in the key code
      {110, 55, key::Ctrl | key::MouseLeft, {{EventCode::Accepted, region, key::Ctrl | key::MouseLeft, 110, 55}}},
      // alerted keys: AlertKey on what lies there, the window's own alert off any control
      {60, 200, key::MouseRight, {{EventCode::AlertKey, desk, key::MouseRight, 60, 200}}},
      {10, 5, key::MouseRight, {{EventCode::AlertKey, 0, key::MouseRight, 10, 5}}},
      {10, 5, key::MouseLeft, {}},
      // a button is pressed by the left button only
      {365, 15, key::MouseLeft, {{EventCode::Accepted, ok, key::MouseLeft, 365, 15}}},
      {365, 15, key::Shift | key::MouseLeft, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " key " + std::to_string(c.key));
    ASSERT_TRUE(drv.Click(w, c.x, c.y, c.key));
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(Surface, RightAndDoubleClicksAndWhatSwallowsAPress) {
  ASSERT_TRUE(drv.RightClick(w, 120, 60, key::Ctrl));
  EXPECT_EQ(take(), (std::vector<Seen>{}));  // Ctrl+right is not alerted; a region is accepted by the left button
  ASSERT_TRUE(drv.RightClick(w, 120, 60));
  EXPECT_EQ(take(), (std::vector<Seen>{{EventCode::AlertKey, region, key::MouseRight, 120, 60}}));
  ASSERT_TRUE(drv.DoubleClick(w, 120, 60));
  EXPECT_EQ(take(), (std::vector<Seen>{{EventCode::Accepted, region, key::MouseLeft, 120, 60},
                                        {EventCode::AlertKey, region, key::MouseLeftDouble, 120, 60}}));
  // a hidden control lets the press through to what lies under it, a
  // disabled one swallows it
  {
    BatonLock b;
    FindWindow(w)->Set(region, Prop::Hide, 1L);
  }
  ASSERT_TRUE(drv.Click(w, 110, 55));
  EXPECT_EQ(take(), (std::vector<Seen>{{EventCode::Accepted, drv.ControlOf(w, "?DESK"), key::MouseLeft, 110, 55}}));
  {
    BatonLock b;
    FindWindow(w)->Set(drv.ControlOf(w, "?DESK"), Prop::Disable, 1L);
  }
  ASSERT_TRUE(drv.Click(w, 110, 55));
  EXPECT_TRUE(take().empty());
  // the entry gets the focus, nothing more
  ASSERT_TRUE(drv.Click(w, 365, 35));
  EXPECT_TRUE(take().empty());
  {
    BatonLock b;
    EXPECT_EQ(FindWindow(w)->Focus(), drv.ControlOf(w, "?ENTRY"));
  }
}

TEST_F(Surface, ANewControlLiesAboveTheOthersAlsoUnderAGivenNumber) {
  BatonLock b;
  Window* win = FindWindow(w);
  // a free number given: the control takes it and lies above those before it
  const int high = win->CreateControl(ControlType::Region, 0, 40);
  ASSERT_EQ(high, 40);
  EXPECT_EQ(win->CreateControl(ControlType::Region, 0, 40), 0);  // taken
  win->SetPosition(high, Rect{100, 50, 10, 10});
  win->Set(high, Prop::Hide, 0L);
  EXPECT_EQ(win->ControlAt(105, 55), 40);
  win->DestroyControl(40);
  EXPECT_EQ(win->ControlAt(105, 55), region);
}

TEST_F(Surface, CursorsOnTheWindowAndItsControls) {
  BatonLock b;
  Window* win = FindWindow(w);
  EXPECT_EQ(win->Get(0, Prop::Cursor), "");
  win->Set(0, Prop::Cursor, cursor::Wait);
  win->Set(region, Prop::Cursor, cursor::SizeNWSE);
  EXPECT_EQ(win->Get(0, Prop::Cursor), "Wait");
  EXPECT_EQ(win->cursor(), "Wait");
  EXPECT_EQ(win->Get(region, Prop::Cursor), "SizeNWSE");
  EXPECT_EQ(win->control(region)->cursor, "SizeNWSE");
  EXPECT_EQ(PropByName("PROP:Cursor"), Prop::Cursor);
}

TEST(DrawingLayer, AnEqualDrawingIsNotAddedTwice) {
  HeadlessDriver drv;
  std::vector<size_t> sizes;
  drv.Start([&] {
    WindowDesc d;
    d.label = "Paper";
    Window w(d);
    w.Open();
    for (int pass = 0; pass < 3; ++pass) {  // rulers drawn again and again
      w.DrawBox(0, 0, 10, 100, 0xC0C0C0, 0xC0C0C0);
      w.DrawLine(10, 0, 200, 0, 0);
      w.DrawText(11, 2, "0", 0);
    }
    sizes.push_back(w.drawing().size());
    w.DrawLine(10, 0, 200, 0, 0xFF);  // another colour is another drawing
    w.DrawBox(0, 0, 10, 100, 0xC0C0C0, -1);
    w.DrawText(11, 2, "1", 0);
    sizes.push_back(w.drawing().size());
    w.DrawBlank();
    w.DrawLine(10, 0, 200, 0, 0);  // blanked: drawn anew
    sizes.push_back(w.drawing().size());
    w.Close();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 6, 1}));
}

TEST(MadeControls, AWindowOpenedAgainKeepsWhatWasMadeWhileItWasOpen) {
  HeadlessDriver drv;
  std::vector<int> types;
  drv.Start([&] {
    WindowDesc d;
    d.label = "Again";
    d.controls.push_back(ControlDesc{});
    d.controls.back().use = "?TITLE";
    d.controls.back().type = ControlType::String;
    d.controls.back().text = "Заголовок(7)";
    d.controls.back().textNumber = 7;
    Window w(d);
    w.Open();
    for (int i = 0; i < 40; ++i) w.CreateControl(ControlType::Line);
    w.Post(EventCode::CloseWindow);
    while (w.Accept()) {
    }
    w.Close();
    w.Open();  // the made controls have no description to translate
    types.push_back(static_cast<int>(w.control(1)->type));
    types.push_back(static_cast<int>(w.control(41)->type));
    // the close that ended the first opening does not end this one
    int events = 0;
    while (w.Accept()) {
      ++events;
      if (w.event().code == EventCode::OpenWindow) w.Post(EventCode::CloseWindow);
    }
    types.push_back(events);
    w.Close();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(types, (std::vector<int>{static_cast<int>(ControlType::String), static_cast<int>(ControlType::Line), 2}));
}

TEST(WindowUnits, LayoutUnitsAreTwoPixelsEachWay) {
  EXPECT_EQ(UnitToPxX(WindowUnit::Layout, 420), 840);
  EXPECT_EQ(UnitToPxY(WindowUnit::Layout, 1196), 2392);
  EXPECT_EQ(PxToUnitX(WindowUnit::Layout, 841), 420);
  EXPECT_EQ(PxToUnitY(WindowUnit::Layout, -3), -2);
  EXPECT_EQ(UnitToPxX(WindowUnit::Dialog, 100), DuToPxX(100));
  EXPECT_EQ(PxToUnitY(WindowUnit::Dialog, 130), PxToDuY(130));
}

TEST(OtherThreads, EveryThreadWithAWindowAndItsTopWindowAreFound) {
  HeadlessDriver drv;
  auto plain = [](std::string label, bool second) {
    return [label, second] {
      WindowDesc d;
      d.label = label;
      d.at = Rect{-5, -5, 100, 50};
      Window w(d);
      w.Open();
      std::unique_ptr<Window> over;
      if (second) {
        WindowDesc o;
        o.label = label + "+";
        over = std::make_unique<Window>(o);
        over->Open();
        while (over->Accept()) {
        }
        over->Close();
      }
      while (w.Accept()) {
      }
      w.Close();
    };
  };
  const ThreadId a = drv.Start(plain("A", false));
  const ThreadId gone = drv.Start([] {});
  const ThreadId b = drv.Start(plain("B", true));
  ASSERT_TRUE(drv.Settle());
  std::vector<ThreadId> threads;
  std::string tops;
  {
    BatonLock l;
    threads = WindowThreads();
    for (ThreadId t : threads) tops += TopWindowOf(t)->desc().label + ";";
    EXPECT_EQ(TopWindowOf(gone), nullptr);
    // another thread's window is read and changed like one's own
    Window* wa = TopWindowOf(a);
    wa->Set(0, Prop::Maximize, 1L);
    wa->Set(0, Prop::Xpos, 0L);
    EXPECT_EQ(wa->GetLong(0, Prop::Maximize), 1);
    EXPECT_EQ(wa->position().x, 0);
  }
  EXPECT_EQ(threads, (std::vector<ThreadId>{a, b}));
  EXPECT_EQ(tops, "A;B+;");
}

}  // namespace
}  // namespace kest::runtime
