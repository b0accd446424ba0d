/*
 * Runs the start routine through a headless driver in a temporary program directory and checks
 * what it shows, writes and releases; the other tests check platform message numbers, number
 * pictures and plural forms without starting the program. A Station test installs the table and
 * the paths, starts the program, passes the about window and the login, then closes the frame and
 * waits for the threads to end. The program runs on threads of its own, so Settle has to come
 * before a window is looked up. LanguageNumber and the picture codec belong to the whole process:
 * the Pictures tests restore the first and clear the second when they have changed them.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/number_texts.h"
#include "core/tests/startup_fixture.h"
#include "core/window_texts.h"
#include "platform/datetime/format.h"

namespace kest::core {
namespace {

using testing::Station;
namespace fs = std::filesystem;

// No table is installed here, so the start stops at the language table. The absent settings files
// and the absent frame at the end show how early that is.
TEST_F(Station, MissingLanguageTableStopsBeforeAnythingIsWritten) {
  driver().Start(&StartProgram);
  ASSERT_TRUE(driver().Settle());
  runtime::WindowId box = driver().TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(driver().Read(box, "?TARGETTEXT", runtime::Prop::Text),
            "Program stop: Cann't find resource file " + dir_ + "resource.dat");
  {
    // The title is read from the window object itself and not through the driver, so the lock is
    // held as long as the pointer from FindWindow is in use.
    runtime::BatonLock lock;
    runtime::Window* w = runtime::FindWindow(box);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "Error!!!");
  }
  EXPECT_EQ(driver().Read(box, "?IMAGE1", runtime::Prop::Icon), runtime::icon::Hand);
  EXPECT_NE(driver().ControlOf(box, "?OK"), 0);
  EXPECT_TRUE(driver().halts().empty()) << "the program ends only once the box is closed";
  ASSERT_TRUE(driver().AnswerMessage(runtime::button::Ok));
  ASSERT_TRUE(driver().WaitAllEnded());
  // The driver records a halt instead of ending the process, so its level and message can be read
  // here.
  ASSERT_EQ(driver().halts().size(), 1u);
  EXPECT_EQ(driver().halts()[0].level, 1);
  EXPECT_EQ(driver().halts()[0].message, "Critical error!");
  EXPECT_FALSE(fs::exists(dir_ + "kest.INI"));
  EXPECT_FALSE(fs::exists(profile_ + "ZRM_NLS.ini"));
  EXPECT_EQ(driver().Find("P7$APPFRAME"), 0u);
}

// The real end of the program: the process exits with a status that is not 0.
TEST(StartupExit, MissingLanguageTableExitsWithNonZeroStatus) {
  // This style runs the test program anew for the child; a plain fork would go on from a copy of a
  // process in which other threads may have run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death test's child runs this body again: it takes its parent's
  // directory instead of making one that nobody would remove.
  const bool child = ::testing::internal::InDeathTestChild();
  // A parent with process id 4120 makes kest-exit-4120; its child gets 4120 from getppid and so
  // arrives at the same name.
  const std::string dir =
      (fs::temp_directory_path() / ("kest-exit-" + std::to_string(child ? ::getppid() : ::getpid()))).string() + "/";
  if (!child) fs::create_directories(dir);
  // The exit status decides: 1 is the level of the program stop, while a run that comes through to
  // _Exit(0) fails the test. The empty pattern accepts any error output. The child ends inside
  // this statement, so the check and the removal below are done by the parent alone.
  EXPECT_EXIT(
      {
        SetProgramDirectory(dir);
        runtime::HeadlessDriver driver;
        runtime::SetHaltHandler(nullptr);  // the real program stop
        driver.Start(&StartProgram);
        driver.Settle();
        driver.AnswerMessage(runtime::button::Ok);  // the missing-table box
        driver.Settle();
        driver.AnswerMessage(runtime::button::Ok);  // "Critical error!"
        driver.WaitAllEnded();
        std::_Exit(0);  // not reached when the program stopped as it should
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(fs::exists(dir + "kest.INI"));
  fs::remove_all(dir);
}

TEST_F(Station, StartEnsuresDataArchivAndKeepsAValue) {
  InstallTable();
  PutAllPaths();
  StartToFrame();
  EXPECT_EQ(Ini("Environment", "DataArchiv"), "");
  EXPECT_NE(testing::ReadWhole(dir_ + "kest.INI").find("DataArchiv="), std::string::npos);
  // The first run has to end completely before the same process starts the program again. The
  // second start finds the data directory of the first, where PassLogin meets the login and no
  // longer the first account.
  driver().Close(driver().Find("P7$APPFRAME"));
  ASSERT_TRUE(driver().WaitAllEnded());

  PutIni("Environment", "DataArchiv", "/srv/archive");
  StartToFrame();
  EXPECT_EQ(Ini("Environment", "DataArchiv"), "/srv/archive");
}

TEST_F(Station, StartRunsTheChainAndEndsWhenTheFrameCloses) {
  InstallTable();
  PutAllPaths();
  // Started by hand and not with StartToAbout, because the thread id is needed to ask for the
  // topmost window of that thread.
  runtime::ThreadId first = driver().Start(&StartProgram);
  ASSERT_TRUE(driver().Settle());
  // the about window stands over the opened frame
  runtime::WindowId frame = driver().Find("P7$APPFRAME");
  ASSERT_NE(frame, 0u);
  ASSERT_NE(driver().Find("About"), 0u);
  EXPECT_EQ(driver().Top(first), driver().Find("About"));
  // The key translations and the three paths are checked while the about window is still open: the
  // start has set them by then.
  EXPECT_EQ(runtime::TranslateKey(runtime::key::CtrlInsert), runtime::key::CtrlC);
  EXPECT_EQ(runtime::TranslateKey(runtime::key::ShiftInsert), runtime::key::CtrlV);
  EXPECT_EQ(runtime::TranslateKey(runtime::key::ShiftDelete), runtime::key::CtrlX);
  EXPECT_EQ(ProgramDir, dir_);
  EXPECT_EQ(LanguageFile, dir_ + "resource.dat");
  EXPECT_EQ(SettingsFile, dir_ + "kest.INI");
  DismissAbout();
  EXPECT_TRUE(fs::exists(dir_ + "data/id.tps")) << "the counter file is opened (and made) by the frame";
  EXPECT_EQ(IconQueue.size(), 106u);

  // The saved place, the emptied queue and the file states are looked at only after WaitAllEnded,
  // since that work is done as the program ends. The empty halt list tells this normal end from a
  // program stop.
  ASSERT_TRUE(driver().Close(frame));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_FALSE(driver().IsOpen(frame));
  EXPECT_TRUE(IconQueue.empty()) << "freed as the program ends";
  EXPECT_NE(Ini("Main", "XPosit"), "<none>") << "the frame saved its place";
  EXPECT_EQ(files::FileStatus(ID), 0);
  EXPECT_EQ(files::FileStatus(STR), 0);
  EXPECT_TRUE(driver().halts().empty());
}

TEST(PlatformMessages, NumbersRunInOrderOverTheirTexts) {
  const std::vector<int>& n = PlatformMessageNumbers();
  ASSERT_EQ(n.size(), 170u);
  EXPECT_TRUE(std::is_sorted(n.begin(), n.end()));
  // A text number is 200 plus the position of the message in the list, not plus its number:
  // message 30 stands at position 7 and has text 207, and 802, at position 169, has 369. A number
  // added or taken out in the middle would shift the texts of all that follow. -1 stands for a
  // message that is not in the list.
  auto textOf = [&](int message) {
    auto it = std::find(n.begin(), n.end(), message);
    return it == n.end() ? -1 : 200 + static_cast<int>(it - n.begin());
  };
  const std::pair<int, int> cases[] = {{1, 200}, {2, 201},   {30, 207},  {93, 240},  {301, 241}, {315, 254},
                                       {391, 311}, {401, 312}, {501, 322}, {520, 337}, {601, 362}, {800, 367},
                                       {802, 369}};
  for (auto [message, text] : cases) EXPECT_EQ(textOf(message), text) << "message " << message;
  EXPECT_EQ(textOf(6), -1);
  EXPECT_EQ(textOf(314), -1);
}

// The locale and the platform's texts are taken before the settings are
// read: they stay in language 1 whatever [Interface] Language says, while
// the windows follow the setting.
TEST_F(Station, LocaleStaysInLanguageOneWhenWindowsUseLanguageTwo) {
  InstallTable();
  PutAllPaths();
  // Both settings are written before the start, which reads them once on its way to the frame.
  PutIni("Interface", "Language", "2");
  PutIni("Interface", "Debug", "1");
  runtime::WindowId frame = StartToFrame();
  const PlatformTexts& t = CurrentPlatformTexts();
  // Text 2, the one for Cancel, stands after 7 because the list follows the order of the buttons
  // and not the text numbers.
  EXPECT_EQ(t.kvnButton, Lang(1) + "," + Lang(3) + "," + Lang(4) + "," + Lang(5) + "," + Lang(6) + "," + Lang(7) +
                             "," + Lang(2) + "," + Lang(8));
  // the runtime's own boxes show them too
  EXPECT_EQ(runtime::ButtonText(runtime::button::Cancel), Lang(2));
  // and so do the standard dialogs of the view
  EXPECT_EQ(runtime::PlatformLanguage(), "ru");
  EXPECT_EQ(t.kvnMon, Lang(93));
  EXPECT_EQ(t.kvnMonth, Lang(94));
  EXPECT_EQ(t.charset, std::stol(Lang(99)));
  EXPECT_EQ(t.kvnLfn, "OFF");
  // The map is keyed by the message number, so 2 leads to text 201 and 800 to 367, as in the
  // position rule tested above.
  EXPECT_EQ(t.messages.at(2), Lang(201));
  EXPECT_EQ(t.messages.at(800), Lang(367));
  EXPECT_EQ(files::TextOfError(2), Lang(201));
  EXPECT_EQ(datetime::CurrentLocaleTexts().month_full[4], "Май");
  // the frame follows the setting, with the numbers shown
  runtime::BatonLock lock;
  runtime::Window* w = runtime::FindWindow(frame);
  ASSERT_NE(w, nullptr);
  // The debug setting puts the number between # signs before the text; the title shows at once
  // which text was taken and in which language.
  EXPECT_EQ(w->title(), "#1000#" + Lang(1000, 2));
}

TEST(Pictures, TheDayAndTimeLayerShowsControlValues) {
  InstallPictures();
  EXPECT_EQ(runtime::FormatPicture("@n04", "1001"), "1001");
  EXPECT_EQ(runtime::FormatPicture("@n04", "7"), "0007");
  EXPECT_EQ(runtime::FormatPicture("@D6.", "73174"), "02.05.2001");
  EXPECT_EQ(runtime::FormatPicture("@s5", "abcdefgh"), "abcde");
  EXPECT_EQ(runtime::FormatPicture("@s20", "abc"), "abc");
  EXPECT_EQ(runtime::FormatPicture("", "as is"), "as is");
  std::string value;
  // Reading back gives the bare number, without the zeros that the picture pads with.
  EXPECT_TRUE(runtime::DeformatPicture("@n04", "0012", value));
  EXPECT_EQ(value, "12");
  runtime::SetPictureCodec({});
}

// A window shows a number with the separators of the interface language
// where its picture leaves them as they come, and reads it back so, a
// period typed for the point included; a picture naming its own
// separators keeps them.
TEST(Pictures, NumbersInAWindowFollowTheInterfaceLanguage) {
  InstallPictures();
  const long language = LanguageNumber;
  // "@n-18.2" names no separators, so 45000 becomes "45 000,00" in language 1 and "45,000.00" in
  // language 2. "@n14..2" names a period for the groups and gives "1.234.50" in language 1 too. A
  // trailing b leaves a zero blank, and the leading 0 of "@n04" fills up with zeros.
  const struct {
    long language;
    const char* picture;
    const char* value;
    const char* shown;
  } shown[] = {
      {1, "@n-18.2", "45000", "45 000,00"},    {2, "@n-18.2", "45000", "45,000.00"},
      {1, "@N9b", "40960", "40 960"},          {2, "@N9b", "40960", "40,960"},
      {1, "@N9b", "0", ""},                    {1, "@n-14", "-1234567", "-1 234 567"},
      {1, "@n04", "7", "0007"},                {1, "@n14..2", "1234.5", "1.234.50"},
      {1, "@n14-.2", "1234.5", "1-234.50"},    {2, "@n-14_,2", "1234.5", "1 234,50"},
      {1, "@D6.", "73174", "02.05.2001"},      {1, "@s5", "1234567", "12345"},
  };
  for (const auto& c : shown) {
    // The codec looks at the language at each call, so one InstallPictures serves both languages.
    LanguageNumber = c.language;
    EXPECT_EQ(runtime::FormatPicture(c.picture, c.value), c.shown) << c.language << " " << c.picture;
  }
  // The value read back has a period, no groups and no trailing zeros, whatever was typed: "45
  // 000,50" and "45000.50" both give 45000.5 in language 1.
  const struct {
    long language;
    const char* typed;
    const char* value;
  } typed[] = {
      {1, "45 000,50", "45000.5"}, {1, "45000,5", "45000.5"}, {1, "45000.50", "45000.5"},
      {2, "45,000.50", "45000.5"}, {2, "45000.5", "45000.5"}, {1, "-1 234", "-1234"},
  };
  for (const auto& c : typed) {
    LanguageNumber = c.language;
    std::string value;
    EXPECT_TRUE(runtime::DeformatPicture("@n-18.2", c.typed, value)) << c.typed;
    EXPECT_EQ(value, c.value) << c.language << " " << c.typed;
  }
  LanguageNumber = language;
  runtime::SetPictureCodec({});
}

// Counts in the words of the language: the three Russian forms, the two
// English ones.
TEST(Pictures, ACountTakesThePluralFormOfTheLanguage) {
  const long language = LanguageNumber;
  // Russian goes by the last digit unless the last two are 11 to 14: 21 and 101 take One, 1002
  // takes Few, but 11 and 111 take Many. English has One for 1 alone, so 0 and 21 are Many.
  const struct {
    std::int64_t n;
    PluralForm russian, english;
  } cases[] = {
      {0, PluralForm::Many, PluralForm::Many},   {1, PluralForm::One, PluralForm::One},
      {2, PluralForm::Few, PluralForm::Many},    {4, PluralForm::Few, PluralForm::Many},
      {5, PluralForm::Many, PluralForm::Many},   {11, PluralForm::Many, PluralForm::Many},
      {12, PluralForm::Many, PluralForm::Many},  {14, PluralForm::Many, PluralForm::Many},
      {21, PluralForm::One, PluralForm::Many},   {22, PluralForm::Few, PluralForm::Many},
      {25, PluralForm::Many, PluralForm::Many},  {101, PluralForm::One, PluralForm::Many},
      {111, PluralForm::Many, PluralForm::Many}, {1002, PluralForm::Few, PluralForm::Many},
  };
  for (const auto& c : cases) {
    LanguageNumber = 1;
    EXPECT_EQ(PluralOf(c.n), c.russian) << c.n;
    LanguageNumber = 2;
    EXPECT_EQ(PluralOf(c.n), c.english) << c.n;
  }
  LanguageNumber = 1;
  EXPECT_EQ(GroupedNumber(40960), "40 960");
  EXPECT_EQ(GroupedNumber(7), "7");
  LanguageNumber = 2;
  EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
  LanguageNumber = language;
}

TEST(Pictures, AValueTooWideForItsPictureIsRefusedAsItIsTyped) {
  InstallPictures();
  // The telephone picture has ten places, six < and four #; a < may stay empty, so seven digits
  // fit and eleven do not. In "@n-9.2" the value -1234.5 fills all nine characters once it is
  // grouped and has two decimals, while 12345678.9 is too wide even ungrouped.
  const struct {
    const char* picture;
    const char* typed;
    bool taken;
    const char* value;
  } cases[] = {
      {"p<<<<<<-##-##p", "1234567890", true, "1234567890"},   // a department's telephone: ten digits
      {"p<<<<<<-##-##p", "89161234567", false, ""},          // eleven do not fit
      {"p<<<<<<-##-##p", "123-45-67", true, "1234567"},
      {"@n3", "999", true, "999"},
      {"@n3", "1000", false, ""},
      {"@n-9.2", "-1234.5", true, "-1234.5"},
      {"@n-9.2", "12345678.9", false, ""},
      {"@s5", "abcdefgh", true, "abcdefgh"},  // a text is clipped by the entry, not here
  };
  for (const auto& c : cases) {
    std::string value = "kept";
    EXPECT_EQ(runtime::DeformatPicture(c.picture, c.typed, value), c.taken) << c.picture << " " << c.typed;
    // The value is compared only when the entry was taken; for a refused one the result alone
    // counts.
    if (c.taken) {
      EXPECT_EQ(value, c.value) << c.picture << " " << c.typed;
    }
  }
  runtime::SetPictureCodec({});
}

}  // namespace
}  // namespace kest::core
