#include "designer/base/tool_buttons.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/runtime/describe.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Four picture buttons (image and region) and one button of the window
// that is none of them.
rt::WindowDesc ButtonsDesc() {
  rt::WindowDesc d;
  d.label = "Buttons";
  for (const char* name : {"LEFT", "CENTER", "RIGHT", "BOTH"}) {
    rt::AddControl(d, std::string("?") + name + "IMAGE", rt::ControlType::Image, rt::Rect{0, 0, 14, 14});
    rt::AddControl(d, std::string("?") + name, rt::ControlType::Region, rt::Rect{0, 0, 14, 14});
  }
  rt::AddControl(d, "?OTHER", rt::ControlType::Button, rt::Rect{0, 20, 40, 14}, "Other");
  return d;
}

std::string Pic(int level, const char* name) { return "~A" + std::to_string(level) + name + ".ICO"; }

// A window with one group over its four buttons, run on a logical thread:
// every accepted control goes to the group, the results are kept.
struct GroupWindow {
  explicit GroupWindow(bool independent) : independent_(independent) {}

  void Run() {
    rt::Window w(ButtonsDesc());
    ToolGroupInit(group, &w);
    group.INDEPENDENT = independent_ ? 1 : 0;
    const char* names[] = {"LEFT", "CENTER", "RIGHT", "BOTH"};
    for (int i = 0; i < 4; ++i)
      ToolGroupAdd(group, 2 * i + 2, 2 * i + 1, static_cast<Byte>(independent_ ? 0 : i + 1), Pic(1, names[i]),
                   Pic(2, names[i]), Pic(3, names[i]));
    if (independent_)
      for (int i = 0; i < 4; ++i) (*group.BTRIGGERS)[static_cast<size_t>(i)]->BTRIGGER->USEDVARIABLE = &borders[i];
    else
      group.CHOICE = &choice;
    ToolGroupEnableAll(group);
    ToolGroupRefresh(group);
    w.Open();
    while (w.Accept()) {
      if (w.event().code == rt::EventCode::Accepted) results.push_back(ToolGroupTakeEvent(group));
      if (w.event().code == rt::EventCode::User) {  // the test's request: do `step` here
        step(w);
      }
    }
    w.Close();
    ToolGroupDispose(group);
  }

  bool independent_;
  ToolButtonGroup group;
  Byte choice = 3;
  Byte borders[4] = {1, 0, 1, 1};
  std::vector<bool> results;
  std::function<void(rt::Window&)> step;
};

class ToolButtons : public ::testing::Test {
 protected:
  rt::WindowId StartGroup(GroupWindow& g) {
    drv_.Start([&g] { g.Run(); });
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find("Buttons");
  }
  std::string Image(rt::WindowId w, const char* use) { return drv_.Read(w, use, rt::Prop::Text); }
  void Do(rt::WindowId w, GroupWindow& g, std::function<void(rt::Window&)> step) {
    g.step = std::move(step);
    ASSERT_TRUE(drv_.Post(w, rt::EventCode::User));
  }
  rt::HeadlessDriver drv_;
};

TEST_F(ToolButtons, OneOfGroupShowsItsChoice) {
  GroupWindow g(false);
  const rt::WindowId w = StartGroup(g);
  ASSERT_NE(w, 0u);
  // choice 3: the third button on, the others off
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(1, "LEFT"));
  EXPECT_EQ(Image(w, "?CENTERIMAGE"), Pic(1, "CENTER"));
  EXPECT_EQ(Image(w, "?RIGHTIMAGE"), Pic(2, "RIGHT"));
  EXPECT_EQ(Image(w, "?BOTHIMAGE"), Pic(1, "BOTH"));
  // pressing the pressed one keeps it pressed and the choice
  ASSERT_TRUE(drv_.Press(w, "?RIGHT"));
  EXPECT_EQ(g.choice, 3);
  EXPECT_EQ(Image(w, "?RIGHTIMAGE"), Pic(2, "RIGHT"));
  // another one takes over
  ASSERT_TRUE(drv_.Press(w, "?LEFT"));
  EXPECT_EQ(g.choice, 1);
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(2, "LEFT"));
  EXPECT_EQ(Image(w, "?RIGHTIMAGE"), Pic(1, "RIGHT"));
  // a control that is none of the group's changes nothing
  ASSERT_TRUE(drv_.Press(w, "?OTHER"));
  EXPECT_EQ(g.choice, 1);
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(2, "LEFT"));
  EXPECT_EQ(g.results, (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(drv_.Close(w));
}

TEST_F(ToolButtons, BorderButtonToggles) {
  GroupWindow g(true);
  const rt::WindowId w = StartGroup(g);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(2, "LEFT"));
  EXPECT_EQ(Image(w, "?CENTERIMAGE"), Pic(1, "CENTER"));
  ASSERT_TRUE(drv_.Press(w, "?LEFT"));
  EXPECT_EQ(g.borders[0], 0);
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(1, "LEFT"));
  EXPECT_EQ(g.borders[2], 1);  // the others untouched
  ASSERT_TRUE(drv_.Press(w, "?LEFT"));
  EXPECT_EQ(g.borders[0], 1);  // twice: back to the first value
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(2, "LEFT"));
  ASSERT_TRUE(drv_.Close(w));
}

TEST_F(ToolButtons, DisabledGroupShowsDisabledPicturesAndRefusesClicks) {
  GroupWindow g(false);
  const rt::WindowId w = StartGroup(g);
  ASSERT_NE(w, 0u);
  Do(w, g, [&g](rt::Window&) {
    ToolGroupDisableAll(g.group);
    ToolGroupRefresh(g.group);
  });
  for (const char* name : {"LEFT", "CENTER", "RIGHT", "BOTH"})
    EXPECT_EQ(Image(w, (std::string("?") + name + "IMAGE").c_str()), Pic(3, name));
  ASSERT_TRUE(drv_.Press(w, "?LEFT"));
  EXPECT_EQ(g.results, std::vector<bool>{false});
  EXPECT_EQ(g.choice, 3);
  Do(w, g, [&g](rt::Window&) {
    ToolGroupEnableAll(g.group);
    ToolGroupRefresh(g.group);
  });
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(1, "LEFT"));
  EXPECT_EQ(Image(w, "?RIGHTIMAGE"), Pic(2, "RIGHT"));
  ASSERT_TRUE(drv_.Close(w));
}

TEST_F(ToolButtons, UnchangedStateDoesNotSetTheImageAgain) {
  GroupWindow g(false);
  const rt::WindowId w = StartGroup(g);
  ASSERT_NE(w, 0u);
  // a picture put on by hand stays when the state did not change
  Do(w, g, [&g](rt::Window& win) {
    win.Set(win.Control("?LEFTIMAGE"), rt::Prop::Text, "marked");
    ToolGroupRefresh(g.group);
  });
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), "marked");
  Do(w, g, [&g](rt::Window&) {
    g.choice = 1;
    ToolGroupRefresh(g.group);
  });
  EXPECT_EQ(Image(w, "?LEFTIMAGE"), Pic(2, "LEFT"));
  ASSERT_TRUE(drv_.Close(w));
}

TEST(ToolButton, NewButtonStartsDisabledOnADummy) {
  ToolButton b;
  ToolButtonInit(b);
  EXPECT_EQ(b.DISABLE, 1);
  ASSERT_NE(b.USEDVARIABLE, nullptr);
  EXPECT_EQ(*b.USEDVARIABLE, 0);
  ToolButtonShowState(b);  // no window: the state is kept all the same
  EXPECT_EQ(b.STATUS, 3);
}

}  // namespace
}  // namespace kest::designer
