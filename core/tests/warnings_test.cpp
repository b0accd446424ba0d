#include "core/warnings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "core/file_access.h"
#include "core/tests/access_fixture.h"
#include "platform/files/faults.h"
#include "platform/files/tests/server_schema.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::core {
namespace {

using runtime::button::Abort;
using runtime::button::Cancel;
using runtime::button::No;
using runtime::button::Ok;
using runtime::button::Retry;
using runtime::button::Yes;
const std::string kE = runtime::icon::Exclamation;
const std::string kQ = runtime::icon::Question;

// What one warning did.
struct Outcome {
  std::optional<runtime::MessageArgs> box;
  std::optional<long> result;  // unset when the program ended
  std::optional<runtime::HaltRecord> halt;
  std::vector<runtime::MessageArgs> boxes;  // every box shown, in order
};

class WarningsTest : public testing::AccessTest {
 protected:
  void SetUp() override {
    AccessTest::SetUp();
    // A small table: "t<n>" for every number, so each piece is visible.
    std::vector<testing::TextRow> rows;
    for (long n : WarningTextNumbers()) rows.push_back({n, 1, "t" + std::to_string(n)});
    rows.push_back({15, 1, "t15"});  // a key's description: "По алфавиту(15)"
    for (auto& r : rows) {
      if (r.number == 457) r.text = "ВПЕРЕД";
      if (r.number == 433) r.text = "t433 ";  // trailing blanks are dropped
    }
    UseLanguageTable(rows);
  }

  // Runs body on a logical thread of its own (a fatal warning ends it),
  // answering every box with answer.
  Outcome Run(std::function<long()> body, long answer) {
    runtime::HeadlessDriver driver;
    for (int i = 0; i < 4; ++i) driver.QueueMessageAnswer(answer);
    Outcome out;
    std::optional<long> result;
    driver.Start([&] { result = body(); });
    EXPECT_TRUE(driver.WaitAllEnded());
    out.result = result;
    out.boxes = driver.messages();
    if (!out.boxes.empty()) out.box = out.boxes.back();
    const auto h = driver.halts();
    if (!h.empty()) out.halt = h.back();
    return out;
  }
  // The warning with a current error of code 37 (a read of a file that is
  // not open).
  Outcome Warn(long id, std::string text1, std::string text2, long answer = Ok) {
    return Run(
        [=] {
          files::Get(STP, STP_BY_ID);
          return ShowWarning(id, text1, text2);
        },
        answer);
  }

};

TEST_F(WarningsTest, EveryWarningHasItsTextCaptionIconButtonsAndDefault) {
  const std::string E = "Файл не открыт (37)";
  struct Case {
    long id;
    std::string text2;
    std::string text;
    std::string caption;
    std::string icon;
    long buttons;
    long defaultButton;
    bool ends;
  };
  const Case cases[] = {
      {1, "Hard", "t400 Hard t401 t402", "t403", kE, Ok, Ok, true},
      {3, "Hard", "t407" + E + "t408 Hardt402", "t409", kE, Ok, Ok, true},
      {4, "Hard", "t407" + E + "t410 Hardt402", "t411", kE, Ok, Ok, true},
      {5, "Hard", "t407" + E + "t412Hard]t402", "t413", kE, Ok, Ok, true},
      {6, "Hard", "t414 Hard t415", "t416", kE, Ok, Ok, false},
      {7, "Hard", "t417 " + E + "t418", "", kE, Ok, Ok, false},
      {8, "Hard", "t419 Hard t420 first.", "t421", kE, Ok, Ok, false},
      {9, "Hard", "t419 Hard t422 first.", "t421", kE, Ok, Ok, false},
      {10, "Hard", "t419 Hard t423 first.", "t421", kE, Ok, Ok, false},
      {11, "Hard", "t419 Hard t424 first.", "t425", kE, Ok, Ok, false},
      {12, "Hard", "t427 Hard t428", "t426", kE, Ok, Ok, false},
      {13, "Hard", "t427 Hard t429", "t426", kE, Ok, Ok, false},
      {14, "Hard", "t430 t407" + E + "t431", "t430", kE, Ok, Ok, false},
      {15, "Hard", "t407" + E + "t433Hard.", "t432", kE, Ok, Ok, false},
      {16, "Hard", "t436", "t432", kE, Yes | No | Cancel, Cancel, false},
      {17, "Hard", "t407" + E + "t437 Hard.", "t438", kE, Ok, Ok, false},
      {18, "Hard", "t439", "t438", kE, Yes | No | Cancel, Cancel, false},
      {19, "Hard", "t441", "t440", kE, Ok, Ok, false},
      {20, "Hard", "t442", "t440", kE, Ok, Ok, false},
      {21, "Hard", "t443", "t440", kE, Ok, Ok, false},
      {22, "Hard", "t400 Hard t445", "t444", kE, Ok, Ok, true},
      {23, "Hard", "t447", "t446", kQ, Yes | No, No, false},
      {24, "Hard", "t449 Hard", "t448", kE, Ok, Ok, false},
      // a key's description is a numbered text, shown in the interface language
      {24, "По алфавиту(15)  ", "t449 t15", "t448", kE, Ok, Ok, false},
      {25, "Hard", "t451 " + E, "t450", kE, Retry | Cancel, Cancel, false},
      {26, "Hard", "t452 Hard t407" + E + "t431", "t452", kE, Ok, Ok, false},
      {27, "Hard", "t454 Hard?", "t453", kQ, Ok | Cancel, Cancel, false},
      {28, "Hard", "t455Hard t456", "t452", kE, Ok, Ok, false},
      {29, "Hard", "t461", "t462", kQ, Yes | No, Yes, false},
      {29, "вперед  ", "t459", "t460", kQ, Yes | No, Yes, false},
      {29, "Вперед", "t459", "t460", kQ, Yes | No, Yes, false},
      {30, "Hard", "t463 Hard. t407" + E + "t431", "t464", kE, Ok, Ok, false},
      {31, "put", "t407" + E + "t465 put.", "t466", kE, Ok, Ok, false},
      {31, "Put", "t407" + E + "t465 Put.", "t466", kE, Ok, Ok, false},
      {31, "Delete", "t407" + E + "t467 Delete.", "t468", kE, Ok, Ok, false},
      {32, "Hard", "t469", "t470", kQ, Yes | No, No, false},
      {33, "Hard", "t471", "t472", kQ, Yes | No | Cancel, No, false},
      {34, "Hard", "t407" + E + "t473", "first", kE, Retry | Cancel, Cancel, false},
      {35, "Hard", "t407" + E + "t474", "t475", kE, Ok, Ok, false},
      {36, "Hard", "t407" + E + "t476", "t477", kE, Ok, Ok, false},
      {37, "Hard", "t478", "Hard", kQ, Yes | No, Yes, false},
      {38, "Hard", "t434 t435", "t432", kE, Ok, Ok, false},
      {100, "Hard", "t407" + E + "] при обработке очереди.", "Ошибка обработки очереди", kE, Ok, Ok,
       false},
      {101, "Hard", "t407" + E + "t479[Hard].", "t480", kE, Ok, Ok, false},
      {102, "Hard", "t481 Hard t407" + E + "t482firstt483", "t484", kE, Ok | Abort, Ok, false},
  };
  std::set<long> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE("warning " + std::to_string(c.id) + " " + c.text2);
    covered.insert(c.id);
    const Outcome out = Warn(c.id, "first", c.text2, c.defaultButton);
    ASSERT_TRUE(out.box.has_value());
    EXPECT_EQ(out.box->text, c.text);
    EXPECT_EQ(out.box->caption, c.caption);
    EXPECT_EQ(out.box->icon, c.icon);
    EXPECT_EQ(out.box->buttons, std::to_string(c.buttons));
    EXPECT_FALSE(out.box->buttonsOmitted);
    EXPECT_EQ(out.box->defaultButton, c.defaultButton);
    if (c.ends) {
      ASSERT_TRUE(out.halt.has_value());
      EXPECT_NE(out.halt->level, 0) << "a fatal end exits with a non-zero status";
      EXPECT_EQ(out.halt->message, "");
      EXPECT_FALSE(out.result.has_value());
    } else {
      EXPECT_FALSE(out.halt.has_value());
      EXPECT_EQ(out.result, c.defaultButton);
    }
  }
  covered.insert(2);  // below
  for (long id : WarningNumbers()) EXPECT_TRUE(covered.count(id)) << "warning " << id;
  EXPECT_EQ(WarningNumbers().size(), 41u);
}

TEST_F(WarningsTest, WarningTwoEndsTheProgramOnNoAndOtherwiseReturnsTwo) {
  struct Case {
    long answer;
    bool ends;
  };
  for (const Case c : {Case{Yes, false}, Case{0, false}, Case{No, true}}) {
    SCOPED_TRACE(c.answer);
    const Outcome out = Warn(2, "", "rep.rpt", c.answer);
    ASSERT_TRUE(out.box.has_value());
    EXPECT_EQ(out.box->text, "t405 rep.rptt406");
    EXPECT_EQ(out.box->caption, "t404");
    EXPECT_EQ(out.box->icon, kQ);
    EXPECT_EQ(out.box->buttons, std::to_string(Yes | No));
    EXPECT_EQ(out.box->defaultButton, Yes);
    EXPECT_EQ(out.halt.has_value(), c.ends);
    if (c.ends) {
      EXPECT_NE(out.halt->level, 0);
    } else {
      EXPECT_EQ(out.result, 2);
    }
  }
}

TEST_F(WarningsTest, TheFormThatDoesNotStopShowsTheSameBoxAndReturnsTheAnswer) {
  struct Case {
    long id;
    long answer;
  };
  for (const Case c : {Case{1, Ok}, Case{3, Ok}, Case{4, Ok}, Case{5, Ok}, Case{22, Ok},
                       Case{2, No}, Case{2, Yes}}) {
    SCOPED_TRACE(c.id);
    const Outcome stopping = Warn(c.id, "", "rep.rpt\\!Bands", c.answer);
    const Outcome out = Run([&] { return ShowWarningNoStop(c.id, "", "rep.rpt\\!Bands"); }, c.answer);
    ASSERT_TRUE(out.box.has_value());
    EXPECT_EQ(out.box->caption, stopping.box->caption);
    EXPECT_EQ(out.box->buttons, stopping.box->buttons);
    EXPECT_FALSE(out.halt.has_value());
    EXPECT_EQ(out.result, c.answer);
  }
}

TEST_F(WarningsTest, AnUnknownNumberShowsNothingAndReturnsZero) {
  for (long id : {0L, 39L, 99L, 103L, -1L}) {
    const Outcome out = Run([id] { return ShowWarning(id, "a", "b"); }, Ok);
    EXPECT_FALSE(out.box.has_value()) << id;
    EXPECT_EQ(out.result, 0) << id;
  }
}

TEST_F(WarningsTest, TheErrorPartComesFromTheSavedErrorOnceThenFromTheCurrentOne) {
  const Outcome out = Run(
      [] {
        FileOpen_HRD();
        files::Build(HRD, "HRD:NO_SUCH_KEY");  // a driver error (90)
        SaveFileError();
        EXPECT_EQ(SavedError().code, files::kDriverError);
        files::Get(STP, STP_BY_ID);  // the current error is now 37
        ShowWarning(35);
        files::Get(STP, STP_BY_ID);
        return ShowWarning(35);
      },
      Ok);
  const auto& m = out.boxes;
  ASSERT_EQ(m.size(), 2u);
  // a driver error of no SQLite code: its text alone, no "(0)"
  EXPECT_EQ(m[m.size() - 2].text, "t407ключ не описан: HRD:NO_SUCH_KEYt474");
  EXPECT_EQ(m.back().text, "t407Файл не открыт (37)t474");
  EXPECT_EQ(SavedError().code, 0);
}

// Writes of hard.tps fail as a full disk would make them.
class FailingWrites : public files::Faults {
 public:
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    return op == files::FaultOp::Write && path.find("hard.tps") != std::string_view::npos
               ? SQLITE_IOERR_WRITE
               : 0;
  }
};

TEST_F(WarningsTest, ADriverErrorShowsTheDriversTextAndCode) {
  FailingWrites faults;
  std::string driverText;
  int driverCode = 0;
  const Outcome out = Run(
      [&] {
        FileOpen_HRD();
        files::SetFaults(&faults);
        files::Clear(HRD);
        files::SetInt(HRD, HRD_HID, 1);
        files::Add(HRD);
        files::SetFaults(nullptr);
        EXPECT_EQ(files::ErrorCode(), files::kDriverError);
        driverText = files::FileErrorText();
        driverCode = files::FileErrorCode();
        SaveFileError();
        return ShowWarning(14);
      },
      Ok);
  ASSERT_TRUE(out.box.has_value());
  EXPECT_NE(driverCode, 0);
  EXPECT_EQ(out.box->text,
            "t430 t407" + driverText + " (" + std::to_string(driverCode) + ")t431");
}

TEST_F(WarningsTest, TheSavedErrorIsConsumedAlsoByAWarningWithoutAnErrorPart) {
  Run(
      [] {
        files::Get(STP, STP_BY_ID);
        SaveFileError();
        EXPECT_EQ(SavedError().code, files::kNotOpen);
        EXPECT_EQ(SavedError().text, "Файл не открыт");
        return ShowWarning(19);
      },
      Ok);
  EXPECT_EQ(SavedError().code, 0);
}

TEST_F(WarningsTest, TheSavedErrorIsOneForTheWholeProgram) {
  Run(
      [] {
        files::Get(STP, STP_BY_ID);
        SaveFileError();
        return 0L;
      },
      Ok);
  const Outcome out = Run([] { return ShowWarning(35); }, Ok);
  ASSERT_TRUE(out.box.has_value());
  EXPECT_EQ(out.box->text, "t407Файл не открыт (37)t474");
}

TEST_F(WarningsTest, TheErrorPartIsCutTo150Characters) {
  const std::string key = "HRD:" + std::string(300, 'K');
  const Outcome out = Run(
      [key] {
        FileOpen_HRD();
        files::Build(HRD, key);
        return ShowWarning(35);
      },
      Ok);
  ASSERT_TRUE(out.box.has_value());
  const std::string part = kest::text::Clip("ключ не описан: " + key, 150);
  EXPECT_EQ(out.box->text, "t407" + part + "t474");
}

// A login the server refuses and a database it does not have: the box
// shows the server's reason whole, however long the names in it, after the
// error's own text (a reason another station's wait may mend is still cut,
// as every error part).
TEST_F(WarningsTest, AServersRefusalShowsItsWholeReasonInTheBox) {
  for (const char* setting : {"KEST_TEST_PG_PORT", "KEST_TEST_PG_CA", "KEST_TEST_PG_PASSFILE", "KEST_TEST_PG_PASSWORD_ROLE"})
    if (std::getenv(setting) == nullptr) {
      if (files::testing::SkipWithoutServer()) GTEST_SKIP();
      return;
    }
  // (the server keeps 63 characters of a name)
  const std::string long_name = "kest_inventory_of_the_accounting_department_in_building_a";
  const std::string folder = ::testing::TempDir() + "kest_warnings_" + std::to_string(::getpid()) + "_" + long_name;
  std::filesystem::create_directories(folder);
  const std::string pass_file = folder + "/wrong.pgpass";
  std::ofstream(pass_file) << "*:*:*:" << std::getenv("KEST_TEST_PG_PASSWORD_ROLE") << ":not-the-right-one\n";
  std::filesystem::permissions(pass_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string tcp = std::string("host=localhost port=") + std::getenv("KEST_TEST_PG_PORT") +
                          " sslmode=verify-full sslrootcert=" + std::getenv("KEST_TEST_PG_CA");
  const struct {
    const char* what;
    std::string settings, table, reason;
  } cases[] = {
      {"a wrong password",
       tcp + " dbname=kest_test user=" + std::getenv("KEST_TEST_PG_PASSWORD_ROLE") + " passfile=" + pass_file,
       "hard.tps", "password authentication failed for user"},
      {"a database the server does not have",
       tcp + " dbname=" + long_name + " user=kest passfile=" + std::getenv("KEST_TEST_PG_PASSFILE"), "hard.tps",
       "database \"" + long_name + "\" does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;  // what the server's refusal left in the file layer
    const Outcome out = Run(
        [&] {
          const std::string kept = DataFileName_HARD;
          DataFileName_HARD = "postgresql:" + c.settings + "/" + c.table;
          files::Open(HRD, files::kShared);
          DataFileName_HARD = kept;
          EXPECT_TRUE(files::ErrorIsFinal());
          said = std::string(kest::text::TrimRight(files::FileErrorText()));
          return ShowWarning(35);
        },
        Ok);
    ASSERT_TRUE(out.box.has_value());
    const std::string& shown = out.box->text;
    EXPECT_GT(kest::text::Length(shown), kErrorPartWidth + 8) << shown;
    EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.table), std::string::npos) << shown;
    EXPECT_NE(shown.find(said + "t474"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "t474") << shown;
    EXPECT_EQ(shown.find("not-the-right-one"), std::string::npos);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(WarningsTest, TheTextsCanComeFromAnotherSource) {
  SetWarningTexts([](long n) { return "f" + std::to_string(n) + "  "; });
  const Outcome out = Warn(12, "", "Hard");
  ASSERT_TRUE(out.box.has_value());
  EXPECT_EQ(out.box->text, "f427 Hard f428");
  EXPECT_EQ(out.box->caption, "f426");
}

// A program without windows prints its warnings as lines: the error part
// whole (not cut to 150), the driver's detail after a warning that has no
// error part, no button to press (text 402), a question with the answer
// its default button gives.
TEST_F(WarningsTest, AsLinesTheyAreWholeAndSayNothingOfButtons) {
  SetCommandLineWarnings(true);
  const std::string key = "HRD:" + std::string(300, 'K');
  const Outcome whole = Run(
      [key] {
        FileOpen_HRD();
        files::Build(HRD, key);
        return ShowWarning(35);
      },
      Ok);
  const Outcome detail = Run(
      [] {
        // A failure with the driver's detail: a server's name that holds a
        // password is refused before any connection.
        const std::string kept = DataFileName_HARD;
        DataFileName_HARD = "postgresql:dbname=x password=y/hard.tps";
        files::Open(HRD, files::kShared);
        DataFileName_HARD = kept;
        return ShowWarning(1, "", "Hard");
      },
      Ok);
  const Outcome question = Warn(2, "", "Hard", Yes);
  SetCommandLineWarnings(false);
  ASSERT_TRUE(whole.box.has_value());
  EXPECT_EQ(whole.box->text, "t407ключ не описан: " + key + "t474");
  ASSERT_TRUE(detail.box.has_value());
  EXPECT_EQ(detail.box->text, "t400 Hard t401: пароль в имени файла не хранится: он задаётся в ~/.pgpass или в файле "
                              "служб");
  ASSERT_TRUE(question.box.has_value());
  EXPECT_EQ(question.box->text, "t405 Hardt406 -> Да");
}

}  // namespace
}  // namespace kest::core
