// The program's message box under the Qt view (offscreen), in both
// languages: every text shows whole in its label, measured with the label's
// own font, with no button over it and the box on the screen; a text taller
// than the screen scrolls in a box that keeps its buttons in sight. The
// texts are short ones, texts of four and five lines, long unbroken words,
// paths of 200 characters, texts with line breaks of their own, the longest
// text a box takes, every text of the language table (alone and followed
// by a path), the messages made of several texts, and every standard
// warning with a path for its texts; the made texts also in the runtime's
// own box; and a text full of "&" no higher than the same text without.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cerrno>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "apps/kest/tests/message_box_fit.h"
#include "apps/kest/tests/screen_fixture.h"
#include "core/lang_text.h"
#include "core/std_message.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// The text numbers of the language tables of the source tree.
std::vector<long> TableNumbers() {
  std::set<long> numbers;
  for (const char* file : {"lang1.tsv", "lang2.tsv"}) {
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/data/texts/" + file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const long n = std::atol(line.c_str());
      if (n > 0) numbers.insert(n);
    }
  }
  return {numbers.begin(), numbers.end()};
}

std::string Repeat(const std::string& piece, int times, const std::string& between = "") {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? between : "") + piece;
  return out;
}

struct Case {
  const char* what;
  std::function<std::string()> text;  // made when the case runs, in the box's language
  const char* picture = nullptr;      // a screenshot of the box, named for the language
  bool scrolls = false;               // taller than the offscreen screen
};

std::vector<Case> MadeCases() {
  using core::WindowText;
  const std::string path = testing::LongPath(false), winPath = testing::LongPath(true);
  return {
      {"a short question", [] { return std::string("Удалить запись?"); }, "message_box_short"},
      {"four lines in Russian",
       [] {
         return std::string(
             "Компьютер с таким именем уже учтен в структуре предприятия. Обновить его по данным этого сбора? "
             "(Нет - добавить новый компьютер без имени, а учтенный оставить как есть до следующего сбора)");
       }},
      {"five lines in Russian",
       [] {
         return std::string(
             "Сбор сделан раньше последнего импортированного сбора этого компьютера и не обновил его. Проверьте "
             "часы рабочей станции, на которой он сделан, и повторите сбор после того, как часы будут "
             "поставлены верно. Данные учтенного компьютера остались такими, какими были до этого импорта.");
       },
       "message_box_five_lines"},
      {"five lines in English",
       [] {
         return std::string(
             "This run was made before the last imported run of this computer and did not update it. Check the "
             "clock of the workstation it was made on and collect again once the clock is right. The computer "
             "on record keeps the data it had before this import, and nothing of this run was written.");
       }},
      // names and numbers that leave much of a line empty where they wrap
      {"four lines with long names",
       [] {
         return std::string(
             "Компьютер учтен под первыми 40 знаками этого имени, как их сохранял прежний сборщик "
             "ws-accounting-department-building-a-flo|Обновить его по данным этого сбора и записать под именем "
             "ws-accounting-department-building-a-floor3-01? (Нет - добавить новый компьютер, а учтенный "
             "оставить как есть)");
       },
       "message_box_long_names"},
      {"five lines with long names in English",
       [] {
         return std::string(
             "A computer is on record under the first 40 characters of this name, as an older collector kept "
             "them: WS-ACCOUNTING-DEPARTMENT-BUILDING-A-FLO|Update it from this run and record it under the name "
             "WS-ACCOUNTING-DEPARTMENT-BUILDING-A-FLOOR3-01? (No adds a new computer and leaves the one on record "
             "as it is)");
       }},
      {"numbers and dates",
       [] {
         return std::string(
             "Этот сбор: 12.03.2025 10:15:42, последний импортированный: 14.04.2026 09:00:00|Компьютер "
             "{6F9619FF-8B86-D011-B42D-00C04FC964FF} с серийным номером SN-00000000-0000-0000-0000-000000000001 "
             "уже учтен в подразделении 0001.0002.0003.0004.0005.0006.0007.0008.0009.0010");
       }},
      {"a word longer than a line", [] { return Repeat("W", 300); }},
      {"a Cyrillic word longer than a line", [] { return "Слово " + Repeat("Ж", 150) + " и конец"; }},
      {"a path of 200 characters", [path] { return "Невозможно открыть файл " + path + ". Ошибка - [Нет доступа]."; },
       "message_box_path"},
      {"a Windows path of 200 characters", [winPath] { return "Cannot open the file " + winPath + "."; }},
      {"a path alone", [path] { return path; }},
      {"lines of its own", [] { return Repeat("Строка", 9, "|"); }},
      {"empty lines", [] { return std::string("Первая строка||||Пятая строка"); }},
      // (the box keeps the first 1024 characters of it)
      {"the longest text a box takes",
       [] { return Repeat("Очень длинное сообщение о том, что случилось с файлом данных.", 20, " "); },
       "message_box_longest"},
      {"more lines than the screen holds", [] { return Repeat("Строка", 170, "|"); }, "message_box_scrolls", true},
      {"the cut name question",
       [] {
         return WindowText(8404) + " " + std::string(40, 'N') + "|" + WindowText(8405) + " " +
                "ws-accounting-department-building-a-floor3-01-and-some-more-chars" + "? " + WindowText(8406);
       }},
      {"the older run",
       [] {
         return WindowText(8407) + "|" + WindowText(8408) + " 12.03.2025 10:15, " + WindowText(8409) +
                " 14.04.2026 09:00";
       }},
      {"a merge's report", [] { return WindowText(8016) + "|" + WindowText(8017) + " 12|" + WindowText(8018) + " 7"; }},
      {"a department that is not empty", [path] { return WindowText(1950) + " " + path; }},
      {"the data-file paths", [path] { return WindowText(2006) + " " + path; }},
  };
}

class MessageBoxTexts : public testing::ScreenFixture, public ::testing::WithParamInterface<long> {
 protected:
  void SetUp() override {
    testing::ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    UseProgramTexts();
    languageBefore_ = core::LanguageNumber;
    core::LanguageNumber = GetParam();
    core::InstallStdMessage();
    screen_ = QGuiApplication::primaryScreen()->availableGeometry();
  }
  void TearDown() override {
    rt::SetMessageHandler(nullptr);
    core::LanguageNumber = languageBefore_;
    testing::ScreenFixture::TearDown();
  }

  // Shows a box on a thread of its own, checks it as the view shows it
  // and answers it; false when no box came.
  bool Check(const std::function<void()>& show, const std::string& what, const std::string& picture = {},
             bool scrolls = false) {
    SCOPED_TRACE(what);
    drv_.Start(show);
    Show();
    const rt::WindowId box = drv_.TopMessageBox();
    EXPECT_NE(box, 0u) << "no box came";
    if (box == 0) return false;
    Show();  // the scroll area lays out its text once it is shown
    testing::ExpectMessageShownWhole(*renderer_, box, screen_);
    const testing::ShownText text = testing::TextOfBox(*renderer_, box, drv_.ControlOf(box, "?TARGETTEXT"));
    EXPECT_EQ(text.area != nullptr, scrolls) << (scrolls ? "the text does not scroll" : "the text scrolls");
    if (!picture.empty()) Save(box, (picture + "_" + std::to_string(GetParam()) + ".png").c_str());
    EXPECT_TRUE(drv_.AnswerMessage(0));  // its close box: every box has one
    EXPECT_TRUE(drv_.WaitAllEnded());
    return true;
  }
  bool CheckText(const std::string& text, const std::string& what, const std::string& picture = {},
                 bool scrolls = false) {
    return Check(
        [text] {
          rt::ShowMessage(text, "Внимание!", rt::icon::Hand, rt::button::Yes | rt::button::No | rt::button::Cancel,
                          rt::button::Yes);
        },
        what, picture, scrolls);
  }

  long languageBefore_ = 1;
  QRect screen_;
};

TEST_P(MessageBoxTexts, MadeTextsShowWhole) {
  for (const Case& c : MadeCases()) CheckText(c.text(), c.what, c.picture ? c.picture : "", c.scrolls);
}

// Every text of the language table, as a message of its own and followed
// by a path: what any message of one text, or of a text and a file's
// name, shows.
TEST_P(MessageBoxTexts, EveryTextOfTheLanguageTableShowsWhole) {
  const std::string path = testing::LongPath(false);
  for (long n : TableNumbers()) {
    const std::string text = core::WindowText(n);
    if (!CheckText(text, "text " + std::to_string(n) + ": " + text)) return;
    if (!CheckText(text + " " + path, "text " + std::to_string(n) + " with a path")) return;
  }
}

// The label drops a lone "&" and shows "&&" as one, so a text full of them
// is as high as the same text without: the box is no taller than what it
// shows (some fifteen lines, a sixth of the characters more before the
// view drops them; both within the 1024 characters a box keeps).
TEST_P(MessageBoxTexts, ATextIsAsHighAsItShowsItsMnemonicsDropped) {
  const std::string plain = Repeat("Запись данных станции", 35, " ");
  const std::string marked = Repeat("&Запись данных && станции", 35, " ");
  long heights[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i ? "with mnemonics" : "plain");
    const std::string text = i ? marked : plain;
    drv_.Start([text] { rt::ShowMessage(text, "Внимание!", rt::icon::Hand, rt::button::Ok, rt::button::Ok); });
    Show();
    const rt::WindowId box = drv_.TopMessageBox();
    ASSERT_NE(box, 0u);
    Show();
    testing::ExpectMessageShownWhole(*renderer_, box, screen_);
    heights[i] = drv_.ReadLong(box, "?TARGETTEXT", rt::Prop::Height);
    EXPECT_TRUE(drv_.AnswerMessage(0));
    EXPECT_TRUE(drv_.WaitAllEnded());
  }
  EXPECT_EQ(heights[1], heights[0]);
}

// Every standard warning, with a path of 200 characters for both of its
// texts and an error of the file layer.
TEST_P(MessageBoxTexts, EveryStandardWarningShowsWhole) {
  const std::string path = testing::LongPath(true);
  for (long id : core::WarningNumbers())
    Check(
        [id, path] {
          core::SaveSystemError(ENOSPC);
          core::ShowWarningNoStop(id, path, path);
        },
        "warning " + std::to_string(id), id == 30 ? "message_box_warning_30" : "");
}

// The runtime's own box, which shows the messages of a program that has
// none of its own and the stop boxes: the same texts show whole in it.
class RuntimeBoxTexts : public MessageBoxTexts {
 protected:
  void SetUp() override {
    MessageBoxTexts::SetUp();
    rt::SetMessageHandler(nullptr);
  }
};

TEST_P(RuntimeBoxTexts, MadeTextsShowWhole) {
  for (const Case& c : MadeCases())
    CheckText(c.text(), c.what, c.picture ? std::string("runtime_") + c.picture : std::string(), c.scrolls);
}

INSTANTIATE_TEST_SUITE_P(Languages, RuntimeBoxTexts, ::testing::Values(1L, 2L),
                         [](const ::testing::TestParamInfo<long>& param) {
                           return param.param == 1 ? std::string("Russian") : std::string("English");
                         });

INSTANTIATE_TEST_SUITE_P(Languages, MessageBoxTexts, ::testing::Values(1L, 2L),
                         [](const ::testing::TestParamInfo<long>& param) {
                           return param.param == 1 ? std::string("Russian") : std::string("English");
                         });

}  // namespace
}  // namespace kest
