/*
 * Checks the description builders by value. Control and Button each return a ControlDesc whose
 * fields not passed in stay at their defaults, while AddControl appends to a WindowDesc and
 * returns a reference through which further fields are set in place.
 */
#include <gtest/gtest.h>

#include "platform/runtime/describe.h"

namespace kest::runtime {
namespace {

TEST(Describe, BuildersFillTheirFieldsAndLeaveTheRestAtTheirDefaults) {
  const ControlDesc prompt = Control("?NAME:PROMPT", ControlType::Prompt, {4, 8, 60, 10}, "Имя:(1504)", 1504);
  EXPECT_EQ(prompt.use, "?NAME:PROMPT");
  EXPECT_EQ(prompt.type, ControlType::Prompt);
  EXPECT_EQ(prompt.at.x, 4);
  EXPECT_EQ(prompt.at.h, 10);
  EXPECT_EQ(prompt.text, "Имя:(1504)");
  EXPECT_EQ(prompt.textNumber, 1504);
  EXPECT_TRUE(prompt.icon.empty());
  EXPECT_FALSE(prompt.hide);
  // A non-zero default: it shows that the builder keeps the field's own initial value instead of
  // zeroing it.
  EXPECT_EQ(prompt.rangeHigh, 100);

  const ControlDesc ok = Button("?OK", {118, 84, 46, 14}, "OK(1)", 1, "ok.gif");
  EXPECT_EQ(ok.type, ControlType::Button);
  EXPECT_EQ(ok.icon, "ok.gif");
  EXPECT_EQ(ok.textNumber, 1);
  EXPECT_FALSE(ok.defaultButton);
}

TEST(Describe, AddControlAppendsInOrderAndHandsBackTheNewOne) {
  WindowDesc d;
  AddControl(d, "?IMAGE1", ControlType::Image, {6, 6, 20, 20}).icon = "Wait.ico";
  // The reference is used before any further append, so the test does not depend on it staying
  // valid while d.controls grows.
  ControlDesc& name = AddControl(d, "?LOC:NAME", ControlType::String, {30, 6, 100, 10}, "—");
  name.picture = "@s20";
  ASSERT_EQ(d.controls.size(), 2u);
  EXPECT_EQ(d.controls[0].icon, "Wait.ico");
  EXPECT_EQ(d.controls[1].use, "?LOC:NAME");
  EXPECT_EQ(d.controls[1].text, "—");
  EXPECT_EQ(d.controls[1].picture, "@s20");
}

}  // namespace
}  // namespace kest::runtime
