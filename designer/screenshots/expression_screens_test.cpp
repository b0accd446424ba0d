// The message of a report expression that fails, in the program's own
// message box as the Qt view draws it.
#include <gtest/gtest.h>

#include "apps/kest/tests/screen_fixture.h"
#include "core/std_message.h"
#include "designer/base/texts.h"
#include "designer/engine/expressions.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

class ExpressionScreens : public testing::ScreenFixture {};

TEST_F(ExpressionScreens, TheErrorMessageOfAFailedExpression) {
  core::InstallStdMessage();
  designer::ReportKitLanguage = "Russian";
  long aborted = -1;
  drv_.Start([&] {
    designer::EvaluateExpression("SUB(HRD:NAME,1,");
    aborted = designer::EvaluateAborted();
  });
  rt::WindowId box = 0;
  for (int i = 0; i < 200 && box == 0; ++i) {
    Show();
    box = drv_.TopMessageBox();
  }
  ASSERT_NE(box, 0u);
  Save(box, "expression_error_message.png");
  ASSERT_TRUE(drv_.Press(box, "?ABORT"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(aborted, 1);
  rt::SetMessageHandler(nullptr);
  designer::ReportKitLanguage = "English";
}

}  // namespace
}  // namespace kest
