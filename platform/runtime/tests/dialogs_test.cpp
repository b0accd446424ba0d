/*
 * Opens message boxes through a headless driver and reads the button texts they show, with the
 * built-in words and with a comma-separated list from SetButtonTexts. That list is shared state,
 * so the fixture clears it after each test. A box holds up the code that opened it, so each test
 * starts that code through the driver, lets it settle, reads the box and then answers it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/runtime/dialogs.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"

namespace kest::runtime {
namespace {

// Help is left out because Shown does not look for a Help control; its text is checked through
// ButtonText instead.
constexpr long kAllButtons = button::Ok | button::Yes | button::No | button::Abort | button::Retry |
                             button::Ignore | button::Cancel;

// Each test leaves the built-in texts behind it.
class ButtonTexts : public ::testing::Test {
 protected:
  // An empty list brings back every built-in text, as the first case of the gaps test shows.
  void TearDown() override { SetButtonTexts(""); }

  // The texts the runtime's own box shows, OK to Cancel.
  static std::string Shown(long buttons) {
    HeadlessDriver drv;
    drv.Start([buttons] { ShowMessage("Текст", "Заголовок", "", buttons); });
    EXPECT_TRUE(drv.Settle());
    const WindowId box = drv.TopMessageBox();
    EXPECT_NE(box, 0u);
    std::string shown;
    for (const char* use : {"?OK", "?YES", "?NO", "?ABORT", "?RETRY", "?IGNORE", "?CANCEL"}) {
      // A button not asked for has no control in the box, so Yes and No alone give two texts
      // joined by one comma.
      if (drv.ControlOf(box, use) == 0) continue;
      if (!shown.empty()) shown += ",";
      shown += drv.Read(box, use, Prop::Text);
    }
    // The texts are read before this answer, while the box is still open.
    EXPECT_TRUE(drv.AnswerMessage(0));
    EXPECT_TRUE(drv.WaitAllEnded());
    return shown;
  }
};

TEST_F(ButtonTexts, BuiltInUntilTheLocaleGivesOthers) {
  EXPECT_EQ(Shown(kAllButtons), "OK,Да,Нет,Прервать,Повторить,Пропустить,Отмена");
  EXPECT_EQ(ButtonText(button::Help), "Справка");
  // Only a single button has a text: no button and a combination of two both give an empty string.
  EXPECT_EQ(ButtonText(0), "");
  EXPECT_EQ(ButtonText(button::Yes | button::No), "");
}

TEST_F(ButtonTexts, TheLocaleListNamesThemInItsOwnOrder) {
  // OK, Yes, No, Abort, Retry, Ignore, Cancel, Help
  SetButtonTexts("&Хорошо,&Ага,Н&ет,Сто&п,Ещё раз,Мимо,Не надо,Помощь");
  EXPECT_EQ(Shown(kAllButtons), "&Хорошо,&Ага,Н&ет,Сто&п,Ещё раз,Мимо,Не надо");
  EXPECT_EQ(Shown(button::Yes | button::No), "&Ага,Н&ет");
  EXPECT_EQ(ButtonText(button::Cancel), "Не надо");
  EXPECT_EQ(ButtonText(button::Help), "Помощь");
}

TEST_F(ButtonTexts, GapsAndAShortListKeepTheBuiltInTexts) {
  struct Case {
    const char* list;
    const char* shown;
  } cases[] = {
      {"", "OK,Да,Нет,Прервать,Повторить,Пропустить,Отмена"},
      {"Ладно", "Ладно,Да,Нет,Прервать,Повторить,Пропустить,Отмена"},
      {",,,,,,Стоп", "OK,Да,Нет,Прервать,Повторить,Пропустить,Стоп"},
      {"Ладно  ,   ,Нет уж", "Ладно,Да,Нет уж,Прервать,Повторить,Пропустить,Отмена"},
      {"1,2,3,4,5,6,7,8,9,10", "1,2,3,4,5,6,7"},
  };
  for (const Case& c : cases) {
    // Position decides the button, so six commas before a word reach Cancel. Blanks around an
    // entry are dropped and a blank entry counts as a gap: "Ладно  ,   ,Нет уж" changes OK and No
    // but leaves Yes. Entries past the eighth have no button.
    SetButtonTexts(c.list);
    EXPECT_EQ(Shown(kAllButtons), c.shown) << '"' << c.list << '"';
  }
}

TEST_F(ButtonTexts, TheStopBoxAsksWithThem) {
  SetButtonTexts("Ладно,Завершить,Продолжить");
  HeadlessDriver drv;
  SetStopResponder(nullptr);  // the runtime's own box, not the driver's answers
  // Atomic because the started code sets it and the test body reads it.
  std::atomic<bool> returned{false};
  drv.Start([&] {
    StopBox("Сбой");
    returned = true;
  });
  ASSERT_TRUE(drv.Settle());
  const WindowId box = drv.TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(drv.Read(box, "?YES", Prop::Text), "Завершить");
  EXPECT_EQ(drv.Read(box, "?NO", Prop::Text), "Продолжить");
  ASSERT_TRUE(drv.AnswerMessage(button::No));
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_TRUE(returned);
  // Answering No lets StopBox return to its caller, and no halt is recorded.
  EXPECT_TRUE(drv.halts().empty());
}

}  // namespace
}  // namespace kest::runtime
