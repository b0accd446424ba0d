#include "reports/progress_bar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/runtime/describe.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/window.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;

// Runs body on a logical thread with a window holding one progress
// control of the given size.
void WithBar(rt::Rect at, const std::function<void(rt::Window&, int)>& body) {
  rt::HeadlessDriver driver;
  driver.Start([&] {
    rt::WindowDesc d;
    d.label = "BAR";
    d.at = {0, 0, 200, 60};
    rt::AddControl(d, "?PROGRESS", rt::ControlType::Progress, at);
    rt::Window w(d);
    w.Open();
    body(w, w.Control("?PROGRESS"));
    w.Close();
  });
  ASSERT_TRUE(driver.WaitAllEnded());
}

TEST(ProgressBar, FillFollowsTheValue) {
  WithBar({22, 16, 116, 12}, [](rt::Window& w, int control) {
    long value = 0;
    ProgressBar bar;
    bar.Init(w, ProgressBar::kPercentText, value, control);
    EXPECT_EQ(w.GetLong(control, rt::Prop::Hide), 1);
    EXPECT_EQ(w.GetLong(bar.borderControl(), rt::Prop::Type), static_cast<long>(rt::ControlType::Panel));
    EXPECT_EQ(w.GetPosition(bar.borderControl()), (rt::Rect{22, 16, 116, 12}));
    EXPECT_EQ(w.GetPosition(bar.fillControl()).w, 0);
    EXPECT_EQ(w.Get(bar.percentControl(), rt::Prop::Text), "0%");
    value = 50;
    bar.Update();
    // Half of the control less the unit the sunken border keeps.
    EXPECT_EQ(w.GetPosition(bar.fillControl()), (rt::Rect{23, 17, 57, 11}));
    EXPECT_EQ(w.Get(bar.percentControl(), rt::Prop::Text), " 50%");
    // An unchanged value draws nothing.
    w.SetPosition(bar.fillControl(), {23, 17, 1, 11});
    bar.Update();
    EXPECT_EQ(w.GetPosition(bar.fillControl()).w, 1);
    // Above the range: set back now, drawn by the next update.
    value = 150;
    bar.Update();
    EXPECT_EQ(value, 100);
    EXPECT_EQ(w.GetPosition(bar.fillControl()).w, 1);
    bar.Update();
    EXPECT_EQ(w.GetPosition(bar.fillControl()).w, 115);
    EXPECT_EQ(w.Get(bar.percentControl(), rt::Prop::Text), "100%");
  });
}

TEST(ProgressBar, BoxBorderAndASmallPercentage) {
  WithBar({10, 10, 80, 10}, [](rt::Window& w, int control) {
    long value = 0;
    ProgressBar bar;
    bar.Init(w, ProgressBar::kBoxBorder | ProgressBar::kPercentText, value, control);
    EXPECT_EQ(w.GetLong(bar.borderControl(), rt::Prop::Type), static_cast<long>(rt::ControlType::Box));
    EXPECT_EQ(w.GetPosition(bar.fillControl()), (rt::Rect{10, 10, 0, 10}));
    // th = 8: a font of 8 - 2 - 3 = 3 points is too small, so "Small Fonts" at 6
    EXPECT_EQ(w.Get(bar.percentControl(), rt::Prop::Font, 1), "Small Fonts");
    EXPECT_EQ(w.Get(bar.percentControl(), rt::Prop::Font, 2), "6");
    value = 25;
    bar.Update();
    EXPECT_EQ(w.GetPosition(bar.fillControl()).w, 20);
  });
}

}  // namespace
}  // namespace kest::reports
