#include "core/lang_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include <atomic>
#include <thread>

#include "core/tests/access_fixture.h"
#include "core/window_texts.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

using testing::TextRow;

const std::string k195(195, 'x');

class LangTextTest : public testing::AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    UseLanguageTable({
        {1011, 1, "Буфер обмена"},
        {1012, 1, "Окно"},
        {1012, 2, "Window"},
        {1013, 1, "с хвостом   "},
        {1014, 1, k195},
        {0, 1, "ноль"},
    });
  }
};

TEST_F(LangTextTest, LooksUpByNumberAndLanguage) {
  struct Case {
    long language;
    long debug;
    long number;
    std::string expected;
  };
  const Case cases[] = {
      {1, 0, 1011, "Буфер обмена"},
      {1, 0, 1012, "Окно"},
      {2, 0, 1012, "Window"},
      {2, 0, 1011, "Буфер обмена"},  // missing in language 2: language 1
      {1, 0, 9999, "INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999"},
      {2, 0, 9999, "INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999"},
      {1, 0, 0, "ноль"},
      {1, 1, 1011, "#1011#Буфер обмена"},
      {2, 1, 1012, "#1012#Window"},
      {1, 1, 1013, "#1013#с хвостом"},  // trailing blanks go before the text is prefixed
      {1, 1, 1014, "#1014#" + k195.substr(0, 200 - 6)},  // cut to 200 characters in all
      {1, 1, 9999, "#9999#INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999"},
  };
  for (const Case& c : cases) {
    LanguageNumber = c.language;
    DebugTexts = c.debug;
    const std::string got = LangText(c.number);
    EXPECT_EQ(text::TrimRight(got), c.expected)
        << "language " << c.language << " debug " << c.debug << " text " << c.number;
    EXPECT_LE(text::Length(got), kTextWidth);
  }
}

TEST_F(LangTextTest, ADebugTextOf195CharactersIsCutTo200) {
  DebugTexts = 1;
  EXPECT_EQ(text::Length(LangText(1014)), 200u);
  DebugTexts = 0;
  EXPECT_EQ(LangText(1014), k195);
}

TEST_F(LangTextTest, AChangedTableIsSeenByTheNextLookup) {
  EXPECT_EQ(LangText(1011), "Буфер обмена");
  files::Clear(STR);
  files::SetInt(STR, STR_ID, 1011);
  files::SetInt(STR, STR_LANG, 1);
  files::Get(STR, STR_BY_ID);
  ASSERT_EQ(files::ErrorCode(), 0);
  files::SetString(STR, STR_DATA, "Другой текст");
  files::Put(STR);
  ASSERT_EQ(files::ErrorCode(), 0);
  EXPECT_EQ(LangText(1011), "Другой текст");
}

// Every thread gets the text it asked for, although the table has one
// record buffer for all of them.
TEST_F(LangTextTest, ThreadsGetTheirOwnTexts) {
  std::atomic<int> wrong{0};
  auto lookUp = [&](long number, const std::string& expected) {
    for (int i = 0; i < 300; ++i) {
      if (LangText(number) != expected) ++wrong;
    }
  };
  std::thread a(lookUp, 1011, "Буфер обмена");
  std::thread b(lookUp, 1012, "Окно");
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
}

// (the description is made in language 1 and kept, as the directories
// keep theirs: what shows is the language of the opening)
TEST_F(LangTextTest, WindowsTranslateTheirNumberedTextsAsTheyOpen) {
  InstallWindowTranslation();
  runtime::HeadlessDriver driver;
  LanguageNumber = 1;
  runtime::WindowDesc desc;
  desc.label = "TEST";
  desc.title = "Окно(1012)";
  desc.titleNumber = 1012;
  runtime::ControlDesc prompt;
  prompt.use = "?PROMPT1";
  prompt.type = runtime::ControlType::Prompt;
  prompt.text = "Буфер обмена(1011)";
  prompt.textNumber = 1011;
  runtime::ControlDesc list;
  list.use = "?LIST1";
  list.type = runtime::ControlType::List;
  SetListFormat(list, {{"80L(2)|M~"}, {"", 1012}, {"~@s20@"}});
  runtime::ControlDesc own = list;  // its format set by the program before the window opens
  own.use = "?LIST2";
  desc.controls = {prompt, list, own};
  EXPECT_EQ(list.format, "80L(2)|M~Окно~@s20@");
  LanguageNumber = 2;
  std::string title, text, format, ownFormat;
  driver.Start([&] {
    runtime::Window w(desc);
    w.Set(w.Control("?LIST2"), runtime::Prop::Format, "80L(2)~Своё~@s20@");
    w.Open();
    title = w.title();
    text = w.Get(w.Control("?PROMPT1"), runtime::Prop::Text);
    format = w.Get(w.Control("?LIST1"), runtime::Prop::Format);
    ownFormat = w.Get(w.Control("?LIST2"), runtime::Prop::Format);
    w.Close();
  });
  ASSERT_TRUE(driver.WaitAllEnded());
  runtime::SetTextTranslator(nullptr);
  EXPECT_EQ(title, "Window");
  EXPECT_EQ(text, "Буфер обмена");
  EXPECT_EQ(format, "80L(2)|M~Window~@s20@");
  EXPECT_EQ(ownFormat, "80L(2)~Своё~@s20@");
}

// The table is gone when the first lookup comes: ten seconds of waiting,
// then the plain box (never a standard warning, whose texts would come
// from the missing table) and an end with a non-zero level.
TEST_F(LangTextTest, AMissingTableAfterStartStopsThroughThePlainBox) {
  LanguageFile = dir_ / "gone/resource.dat";
  runtime::HeadlessDriver driver;
  bool returned = false;
  driver.Start([&] {
    LangText(1011);
    returned = true;
  });
  ASSERT_TRUE(driver.Settle());
  EXPECT_EQ(driver.TopMessageBox(), 0u);
  ASSERT_TRUE(driver.Advance(9900));
  EXPECT_EQ(driver.TopMessageBox(), 0u);
  ASSERT_TRUE(driver.Advance(200));
  const runtime::WindowId box = driver.TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(driver.Read(box, "", runtime::Prop::Text), "Error!!!");
  EXPECT_EQ(driver.Read(box, "?TARGETTEXT", runtime::Prop::Text),
            "Program stop: Cann't find resource file " + LanguageFile);
  EXPECT_TRUE(driver.messages().empty()) << "no box went through the message hook";
  ASSERT_TRUE(driver.AnswerMessage(runtime::button::Ok));
  ASSERT_TRUE(driver.WaitAllEnded());
  EXPECT_FALSE(returned);
  ASSERT_EQ(driver.halts().size(), 1u);
  EXPECT_EQ(driver.halts()[0].level, 1);
  EXPECT_EQ(driver.halts()[0].message, "Critical error!");
}

// A table that is there but cannot be read is told as such, with the file
// and the error, not as a missing file.
TEST_F(LangTextTest, ADamagedTableIsToldAsUnreadable) {
  LanguageFile = dir_ / "damaged.dat";
  { std::ofstream(LanguageFile) << std::string(8192, 'x'); }
  files::Close(STR);
  runtime::HeadlessDriver driver;
  driver.Start([&] { LangText(1011); });
  ASSERT_TRUE(driver.Settle());
  const runtime::WindowId box = driver.TopMessageBox();
  ASSERT_NE(box, 0u);
  const std::string text = driver.Read(box, "?TARGETTEXT", runtime::Prop::Text);
  EXPECT_EQ(text.rfind("Program stop: Cann't read resource file " + LanguageFile + ": ", 0), 0u) << text;
  EXPECT_NE(text.find("(90)"), std::string::npos) << text;
  ASSERT_TRUE(driver.AnswerMessage(runtime::button::Ok));
  ASSERT_TRUE(driver.WaitAllEnded());
  ASSERT_EQ(driver.halts().size(), 1u);
  EXPECT_EQ(driver.halts()[0].level, 1);
}

}  // namespace
}  // namespace kest::core
