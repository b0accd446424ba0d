/*
 * Checks the program's message box on two levels: the functions that turn a caller's text, buttons
 * and icon into what is shown, and the box itself, opened through the headless driver. Showing a
 * box holds its thread until the answer comes, so each box gets a thread of its own while the test
 * waits for it to settle, reads its controls, answers it and waits for the thread to end before
 * looking at the result. The text lookup, the warning texts, the height measurer, the desktop area
 * and the settings path are process-wide, so they are cleared or restored after use.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>

#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/std_message.h"
#include "core/warnings.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/text_fit.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
namespace fs = std::filesystem;

// Number 22 gives "T22" and two blanks, so an expected "T22" proves both that the lookup was asked
// and that its answer was trimmed.
std::string TestTexts(int n) { return "T" + std::to_string(n) + "  "; }  // trailing blanks are dropped

class StdMessageTexts : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageTextLookup(&TestTexts); }
  void TearDown() override { SetMessageTextLookup(nullptr); }
};

TEST_F(StdMessageTexts, TextNumbersAreTranslatedOnlyWhereTheBracketsHoldDigits) {
  // The first pair of brackets holding only digits counts, and its text replaces the whole string:
  // "a(12)b(13)" becomes "T12" and the words around the brackets are lost. Doubled brackets, a
  // blank inside, a missing end or ten digits leave the string as it came.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Обычный текст", "Обычный текст"},
      {"(22)Внимание!", "T22"},
      {"Необходимо перезапустить программу. Продолжать?(1100)", "T1100"},
      {"Message:(22)", "T22"},
      {"((22)) как есть", "((22)) как есть"},
      {"a(12)b(13)", "T12"},
      {"(0)", "T0"},
      // brackets around anything but digits are part of the text
      {"C:\\Program Files (x86)\\kest\\hard.tps", "C:\\Program Files (x86)\\kest\\hard.tps"},
      {"Файл (копия) не найден", "Файл (копия) не найден"},
      {"()", "()"},
      {"(12", "(12"},
      {"( 12)", "( 12)"},
      {"(1234567890)", "(1234567890)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateNumbered(c.in), c.out) << c.in;
}

TEST_F(StdMessageTexts, LookupSeamIsReplaceableAndHasRussianDefaults) {
  EXPECT_EQ(MessageText(5), "T5");
  SetMessageTextLookup(nullptr);
  // without a lookup of its own the box asks the windows' translator, with
  // its Russian defaults
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 22})
    EXPECT_EQ(MessageText(n), std::string(text::TrimRight(rt::TranslateText(n, DefaultMessageText(n))))) << n;
  EXPECT_EQ(DefaultMessageText(1), "ОК");
  EXPECT_EQ(DefaultMessageText(2), "Отменить");
  EXPECT_EQ(DefaultMessageText(3), "Да");
  EXPECT_EQ(DefaultMessageText(4), "Нет");
  EXPECT_EQ(DefaultMessageText(22), "Внимание!");
  // An unknown number gives a text that names it, so a missing string shows up in the box instead
  // of leaving it blank.
  EXPECT_EQ(DefaultMessageText(9999), "INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999");
}

TEST(StdMessagePieces, BarBecomesALineBreak) {
  // Each bar gives a break of its own; two in a row leave an empty line between the parts.
  EXPECT_EQ(MessageDisplayText("Строка 1|Строка 2"), "Строка 1\r\nСтрока 2");
  EXPECT_EQ(MessageDisplayText("a||b"), "a\r\n\r\nb");
  EXPECT_EQ(MessageDisplayText("без переноса"), "без переноса");
}

TEST(StdMessagePieces, ButtonsDefaultToOk) {
  // A zero, an empty or an unreadable value falls back to 1, the OK button. The omitted flag goes
  // before the value: "6" counts as 6 only when the flag is off.
  struct Case {
    const char* buttons;
    bool omitted;
    long expected;
  } cases[] = {{"", false, 1}, {"0", false, 1}, {"6", true, 1}, {"6", false, 6}, {"129", false, 129}, {"abc", false, 1}};
  for (const auto& c : cases) {
    rt::MessageArgs a;
    a.buttons = c.buttons;
    a.buttonsOmitted = c.omitted;
    EXPECT_EQ(MessageButtons(a), c.expected) << c.buttons;
  }
}

TEST(StdMessagePieces, IconCodesChooseTheirPictures) {
  EXPECT_EQ(MessageIconPicture(rt::icon::Hand), "Msgbox01.ico");
  EXPECT_EQ(MessageIconPicture(rt::icon::Question), "Msgbox02.ico");
  EXPECT_EQ(MessageIconPicture(rt::icon::Exclamation), "Msgbox03.ico");
  EXPECT_EQ(MessageIconPicture(rt::icon::Asterisk), "Msgbox04.ico");
  // An empty or unknown code gives no picture at this level; the box itself then falls back to
  // Msgbox01.ico, as a later test shows.
  EXPECT_EQ(MessageIconPicture(""), "");
  EXPECT_EQ(MessageIconPicture("ICON:Other"), "");
}

// --- the box itself, through the headless driver -------------------------------------

struct LayoutCase {
  const char* buttons;  // as the caller passes them
  // One button value, which need not be the first button shown; 0 leaves the box without a
  // default.
  long defaultButton;
  std::vector<std::pair<const char*, long>> shown;  // use, x
  const char* defaultUse;                           // nullptr: none
};

// The buttons value is a sum of single buttons: 70 is 2 + 4 + 64, Yes, No and Cancel. The last one
// shown stands at x 195 and each one before it 50 further left, so three take 95, 145 and 195. The
// 128 in 129 adds no button.
const LayoutCase kLayouts[] = {
    {"6", 4, {{"?YES", 145}, {"?NO", 195}}, "?NO"},
    {"70", 64, {{"?YES", 95}, {"?NO", 145}, {"?CANCEL", 195}}, "?CANCEL"},
    {"9", 0, {{"?OK", 145}, {"?ABORT", 195}}, nullptr},
    {"129", 1, {{"?OK", 195}}, "?OK"},
    {"", 0, {{"?OK", 195}}, nullptr},
    {"0", 0, {{"?OK", 195}}, nullptr},
    {"56", 16, {{"?ABORT", 95}, {"?RETRY", 145}, {"?IGNORE", 195}}, "?RETRY"},
};

// All buttons the box owns, so that a layout is also checked for those that must stay hidden.
const char* const kAllButtons[] = {"?OK", "?YES", "?NO", "?ABORT", "?RETRY", "?IGNORE", "?CANCEL", "?HELP"};

class StdMessageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run side by side out of each other's
    // settings file.
    dir_ = fs::temp_directory_path() / ("kest_std_message_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A settings file left by an earlier run would give the box a stored place, so the directory
    // starts empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    savedSettings_ = SettingsFile;
    SettingsFile = (dir_ / "kest.INI").string();
    InstallStdMessage();
  }
  void TearDown() override {
    rt::SetMessageHandler(nullptr);
    SettingsFile = savedSettings_;
    fs::remove_all(dir_);
  }

  // Shows one box on a thread of its own; the answer comes from the test.
  struct Shown {
    // Written on the box's thread and read by the test, hence atomic. They start at -1 because 0
    // is a real answer, that of the close box.
    std::atomic<long> result{-1}, request{-1}, response{-1};
  };
  // The thread keeps a reference to out but its own copy of args. A caller therefore has to wait
  // for WaitAllEnded before its Shown goes out of scope.
  void Show(Shown& out, rt::MessageArgs args, bool composed = false) {
    drv_.Start([&out, args, composed] {
      // Set to values other than the expected 0 and 2, so that finding those afterwards proves
      // that the box has set them.
      CallRequest() = 2;
      CallResponse() = 1;
      // ShowMessage goes through the installed handler, which translates text numbers; the
      // composed way shows text and caption as they are.
      out.result = composed ? ShowComposedMessage(args) : rt::ShowMessage(args);
      out.request = CallRequest();
      out.response = CallResponse();
    });
    ASSERT_TRUE(drv_.Settle());
    box_ = drv_.TopMessageBox();
    ASSERT_NE(box_, 0u);
  }

  rt::HeadlessDriver drv_;
  rt::WindowId box_ = 0;
  fs::path dir_;
  std::string savedSettings_;
};

TEST_F(StdMessageBox, ButtonsStandRightAlignedAsTheTableSays) {
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(std::string("buttons ") + c.buttons);
    Shown s;
    rt::MessageArgs a;
    a.text = "Текст";
    a.buttons = c.buttons;
    a.defaultButton = c.defaultButton;
    Show(s, a);
    for (const char* use : kAllButtons) {
      const auto it = std::find_if(c.shown.begin(), c.shown.end(), [&](const auto& p) { return std::string(p.first) == use; });
      const bool shown = it != c.shown.end();
      // A button that is not wanted is hidden, not absent, so its property can be read like the
      // others.
      EXPECT_EQ(drv_.ReadLong(box_, use, rt::Prop::Hide), shown ? 0 : 1) << use;
      if (shown) {
        EXPECT_EQ(drv_.ReadLong(box_, use, rt::Prop::Xpos), it->second) << use;
      }
      EXPECT_EQ(drv_.ReadLong(box_, use, rt::Prop::Default), c.defaultUse && std::string(c.defaultUse) == use ? 1 : 0) << use;
    }
    // The answer 0 presses no button and is what the caller gets back.
    ASSERT_TRUE(drv_.AnswerMessage(0));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(s.result, 0);
  }
}

TEST_F(StdMessageBox, ThePressedButtonIsTheAnswerAndTheCallValuesAreZeroAndTwo) {
  struct Case {
    const char* buttons;
    long press;
  } cases[] = {{"70", rt::button::Yes}, {"70", rt::button::No}, {"70", rt::button::Cancel}, {"1", rt::button::Ok},
               {"56", rt::button::Ignore}};
  // The box is opened anew for each press, as an answer ends it together with its thread.
  for (const auto& c : cases) {
    Shown s;
    rt::MessageArgs a;
    a.text = "Вопрос?";
    a.buttons = c.buttons;
    Show(s, a);
    ASSERT_TRUE(drv_.AnswerMessage(c.press));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(s.result, c.press);
    EXPECT_EQ(s.request, 0);
    EXPECT_EQ(s.response, 2);
  }
}

TEST_F(StdMessageBox, TheCloseBoxAnswersZero) {
  Shown s;
  rt::MessageArgs a;
  a.text = "Закрыть крестиком";
  a.buttons = "70";
  Show(s, a);
  // Cancel is among the buttons here, yet closing the window gives 0 and not the value of Cancel.
  ASSERT_TRUE(drv_.Close(box_));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.request, 0);
  EXPECT_EQ(s.response, 2);
}

TEST_F(StdMessageBox, ShowsIconTitleAndTextWithLineBreaks) {
  SetMessageTextLookup(&TestTexts);
  struct Case {
    const char* icon;
    const char* picture;
  } cases[] = {{rt::icon::Hand, "Msgbox01.ico"},
               {rt::icon::Question, "Msgbox02.ico"},
               {rt::icon::Exclamation, "Msgbox03.ico"},
               {rt::icon::Asterisk, "Msgbox04.ico"},
               {"", "Msgbox01.ico"},
               {"ICON:Unknown", "Msgbox01.ico"}};
  for (const auto& c : cases) {
    Shown s;
    rt::MessageArgs a;
    a.text = "Первая строка|Вторая строка";
    // The caption holds a number, so "T22" replaces all of it, while the text without one only
    // gets its line break. The OK button takes its words from the same lookup, under number 1.
    a.caption = "Заголовок(22)";
    a.icon = c.icon;
    Show(s, a);
    EXPECT_EQ(drv_.Read(box_, "?IMAGE1", rt::Prop::Text), c.picture);
    EXPECT_EQ(drv_.Read(box_, "?TARGETTEXT", rt::Prop::Text), "Первая строка\r\nВторая строка");
    EXPECT_EQ(drv_.Read(box_, "", rt::Prop::Text), "T22");
    EXPECT_EQ(drv_.Read(box_, "?OK", rt::Prop::Text), "T1");
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  SetMessageTextLookup(nullptr);
}

TEST_F(StdMessageBox, ComposedTextsAndTextsWithOtherBracketsShowAsTheyAre) {
  SetMessageTextLookup(&TestTexts);
  {
    Shown s;
    rt::MessageArgs a;
    a.text = "Ошибка(5) файла hard.tps";
    a.caption = "(22)Внимание!";
    // Sent the ordinary way, this text would become "T5" and the caption "T22".
    Show(s, a, /*composed=*/true);
    EXPECT_EQ(drv_.Read(box_, "?TARGETTEXT", rt::Prop::Text), "Ошибка(5) файла hard.tps");
    EXPECT_EQ(drv_.Read(box_, "", rt::Prop::Text), "(22)Внимание!");
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  {
    Shown s;
    rt::MessageArgs a;
    a.text = "Нет файла C:\\Program Files (x86)\\kest\\hard.tps";
    a.caption = "Ошибка ((!))";
    // This one does go the ordinary way: neither "(x86)" nor "((!))" holds a number, so nothing is
    // replaced.
    Show(s, a);
    EXPECT_EQ(drv_.Read(box_, "?TARGETTEXT", rt::Prop::Text), "Нет файла C:\\Program Files (x86)\\kest\\hard.tps");
    EXPECT_EQ(drv_.Read(box_, "", rt::Prop::Text), "Ошибка ((!))");
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  SetMessageTextLookup(nullptr);
}

TEST_F(StdMessageBox, StandardWarningsShowAsComposed) {
  // A "(n)" inside a warning's pieces is not a text number: the warning is
  // composed already and must not be translated a second time.
  SetMessageTextLookup(&TestTexts);
  // Only number 463 gets a text, and that text carries a "(5)" which the lookup above would turn
  // into "T5".
  SetWarningTexts([](long n) { return n == 463 ? std::string("Файл(5)") : std::string(); });
  Shown s;
  // The warning composes its own arguments, so it is started directly and not through Show.
  drv_.Start([&s] { s.result = ShowWarning(30, "hard.tps"); });
  ASSERT_TRUE(drv_.Settle());
  box_ = drv_.TopMessageBox();
  ASSERT_NE(box_, 0u);
  // rfind from position 0 finds the text only at the very beginning; what the warning adds after
  // it is left open.
  EXPECT_EQ(drv_.Read(box_, "?TARGETTEXT", rt::Prop::Text).rfind("Файл(5)", 0), 0u);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv_.WaitAllEnded());
  SetWarningTexts(nullptr);
  SetMessageTextLookup(nullptr);
}

TEST_F(StdMessageBox, ItsPlaceIsKeptInSectionStdMessage) {
  {
    Shown s;
    rt::MessageArgs a;
    a.text = "Первый раз";
    Show(s, a);
    // Moved while it is open, since the place is saved when the box goes; the file is read only
    // after the thread has ended.
    ASSERT_TRUE(drv_.Resize(box_, rt::Rect{30, 40, 250, 60}));
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  EXPECT_EQ(GETINI("StdMessage", "XPosit", "", SettingsFile), "30");
  EXPECT_EQ(GETINI("StdMessage", "YPosit", "", SettingsFile), "40");
  EXPECT_EQ(GETINI("StdMessage", "Maximize", "", SettingsFile), "No");
  // Width and height are only checked for being there, while the position is compared exactly.
  EXPECT_FALSE(GETINI("StdMessage", "Width", "", SettingsFile).empty());
  EXPECT_FALSE(GETINI("StdMessage", "Height", "", SettingsFile).empty());
  {
    // the next box opens where the last one was
    Shown s;
    rt::MessageArgs a;
    a.text = "Второй раз";
    Show(s, a);
    // Nothing but the settings file connects this box with the first one, so the same position
    // must have been read from there.
    EXPECT_EQ(drv_.ReadLong(box_, "", rt::Prop::Xpos), 30);
    EXPECT_EQ(drv_.ReadLong(box_, "", rt::Prop::Ypos), 40);
    ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
}

TEST_F(StdMessageBox, ALongerTextMovesTheButtonsDown) {
  Shown one, three;
  rt::MessageArgs a;
  a.text = "Одна строка";
  Show(one, a);
  // Read before the answer, because the next Show puts another box into box_.
  const long y1 = drv_.ReadLong(box_, "?OK", rt::Prop::Ypos);
  const long h1 = drv_.ReadLong(box_, "", rt::Prop::Height);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv_.WaitAllEnded());
  a.text = "Строка 1|Строка 2|Строка 3|Строка 4";
  Show(three, a);
  EXPECT_GT(drv_.ReadLong(box_, "?OK", rt::Prop::Ypos), y1);
  EXPECT_GT(drv_.ReadLong(box_, "", rt::Prop::Height), h1);
  // The window has to grow along with the text, or the moved button would fall outside it.
  EXPECT_LT(drv_.ReadLong(box_, "?OK", rt::Prop::Ypos), drv_.ReadLong(box_, "", rt::Prop::Height));
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

// The view tells how high the text wraps: the text area takes that height
// (at least the icon's), the buttons stand below it and the window ends
// below them; a text taller than the screen allows scrolls in an area that
// leaves the box on the screen.
TEST_F(StdMessageBox, TheTextTakesTheHeightTheViewMeasuresAndScrollsPastTheScreen) {
  // Static, so that the measurer can use them without capturing anything.
  static std::atomic<long> measured{0};
  static std::string asked;
  static std::atomic<long> askedWidth{0};
  rt::SetTextHeightMeasurer([](std::string_view text, long width) {
    asked = std::string(text);
    askedWidth = width;
    return measured.load();
  });
  // Text heights are in window units and the desktop in pixels, so the two columns are not
  // compared directly: 400 units still fit on 768 pixels, but 100 no longer fit on 160. A text of
  // 8 units gets the area of 20 that the icon needs.
  struct Case {
    long measured;
    long roomHeightPx;  // the desktop's
    bool scrolls;
  } cases[] = {{8, 768, false}, {20, 768, false}, {100, 768, false}, {400, 768, false},
               {1000, 768, true}, {100, 160, true}, {30, 100, true},
               {1000, 0, false}};  // (no desktop: nothing to hold the box to)
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.measured) + " units on a desktop of " + std::to_string(c.roomHeightPx) + " pixels");
    measured = c.measured;
    // Set before the box opens, because the layout made then depends on it. A desktop without
    // width and height means no limit, so 1000 units are shown in full.
    rt::SetDesktopArea({0, 0, c.roomHeightPx > 0 ? 1024 : 0, c.roomHeightPx});
    Shown s;
    rt::MessageArgs a;
    a.text = "Первая|вторая";
    a.buttons = "70";
    Show(s, a);
    // The view measures the text with its line breaks already in place, at the width of the text
    // area; any other text or width would give a height that does not match what is shown.
    EXPECT_EQ(asked, "Первая\r\nвторая");
    EXPECT_EQ(askedWidth, drv_.ReadLong(box_, "?TARGETTEXT", rt::Prop::Width));
    const long textY = drv_.ReadLong(box_, "?TARGETTEXT", rt::Prop::Ypos);
    const long textH = drv_.ReadLong(box_, "?TARGETTEXT", rt::Prop::Height);
    EXPECT_EQ(drv_.ReadLong(box_, "?TARGETTEXT", rt::Prop::VScroll), c.scrolls ? 1 : 0);
    // A scrolling area is lower than its text, and it is the whole box, buttons included, that has
    // to fit the screen.
    if (c.scrolls) {
      EXPECT_LT(textH, c.measured);
      EXPECT_LE(drv_.ReadLong(box_, "", rt::Prop::Height), rt::ScreenRoom().h);
    } else {
      EXPECT_EQ(textH, std::max(20L, c.measured));
    }
    // Each button begins below the text area and ends above the window's lower edge, whether the
    // text scrolls or not.
    for (const char* use : {"?YES", "?NO", "?CANCEL"}) {
      EXPECT_GT(drv_.ReadLong(box_, use, rt::Prop::Ypos), textY + textH) << use;
      EXPECT_LT(drv_.ReadLong(box_, use, rt::Prop::Ypos) + drv_.ReadLong(box_, use, rt::Prop::Height),
                drv_.ReadLong(box_, "", rt::Prop::Height))
          << use;
    }
    ASSERT_TRUE(drv_.AnswerMessage(0));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
  // Left in place, the measurer would go on giving its last height, 1000, to the boxes of later
  // tests.
  rt::SetTextHeightMeasurer(nullptr);
  rt::SetDesktopArea({});
}

}  // namespace
}  // namespace kest::core
