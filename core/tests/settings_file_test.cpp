/*
 * Checks the reading and writing of the program's INI file against real files in a temporary
 * folder. EnsureIniKey works on the path in the global SettingsFile, while the other calls are
 * handed a path, so the fixture sets that variable before each test and clears it afterwards.
 * Results are checked through the file's text or by reading the value back.
 */
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/settings/tests/temp_dir.h"

namespace kest::core {
namespace {

namespace fs = std::filesystem;

using test_files::ReadText;
using test_files::WriteText;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-ini");
    // Stops before the path is built, since an empty folder name would turn it into /kest.INI in
    // the root folder.
    ASSERT_FALSE(dir_.empty());
    SettingsFile = dir_ + "/kest.INI";
  }
  void TearDown() override {
    SettingsFile.clear();
    fs::remove_all(dir_);
  }
  std::string dir_;
};

// A missing section is added at the end and the rest of the text stays. A key that has a value is
// left as it is, even when its name differs in case. A blank value is rewritten with the default,
// which is why the three blanks vanish when the default is empty.
TEST_F(SettingsFileTest, EnsureIniKeyFillsOnlyMissingOrBlankKeys) {
  struct Case {
    const char* before;  // file content, nullptr: no file
    const char* after;
  } cases[] = {
      {nullptr, "[Environment]\nDataArchiv=\n"},
      {"", "[Environment]\nDataArchiv=\n"},
      {"[Interface]\nLanguage=2\n", "[Interface]\nLanguage=2\n[Environment]\nDataArchiv=\n"},
      {"[environment]\ndataarchiv=C:\\Data\\new\\archiv\n",
       "[environment]\ndataarchiv=C:\\Data\\new\\archiv\n"},
      {"[Environment]\nDataArchiv=   \n", "[Environment]\nDataArchiv=\n"},
  };
  for (const Case& c : cases) {
    fs::remove(SettingsFile);
    if (c.before) WriteText(SettingsFile, c.before);
    EnsureIniKey("Environment", "DataArchiv", "");
    EXPECT_EQ(ReadText(SettingsFile), c.after) << (c.before ? c.before : "(no file)");
  }
  // A blank value takes a non-blank default.
  WriteText(SettingsFile, "[Environment]\nDataArchiv=\n");
  EnsureIniKey("Environment", "DataArchiv", "/srv/archiv");
  EXPECT_EQ(GETINI("Environment", "DataArchiv", "", SettingsFile), "/srv/archiv");
}

TEST_F(SettingsFileTest, ReadsAndWritesOfTheProgram) {
  WriteText(SettingsFile, "[Interface]\nLanguage=2\nDebug=yes\n");
  EXPECT_EQ(GetIniNumber("Interface", "Language", 1, SettingsFile), 2);
  EXPECT_EQ(GetIniNumber("Interface", "Debug", 0, SettingsFile), 0);  // not a number
  EXPECT_EQ(GetIniNumber("Main", "XPosit", 0, SettingsFile), 0);
  EXPECT_EQ(GETINI("Main", "Maximize", "", SettingsFile), "");
  EXPECT_TRUE(WriteIni("Main", "XPosit", 120L, SettingsFile));
  EXPECT_TRUE(WriteIni("Main", "Maximize", "Yes", SettingsFile));
  EXPECT_TRUE(WriteIni("Environment", "DataArchiv", "C:\\Data\\new\\archiv", SettingsFile));
  EXPECT_EQ(GetIniNumber("main", "xposit", 0, SettingsFile), 120);
  EXPECT_EQ(GETINI("MAIN", "maximize", "", SettingsFile), "Yes");
  // The path contains "\n" and "\a" as plain characters, so this would fail if backslashes were
  // taken as escapes on the way out or in.
  EXPECT_EQ(GETINI("Environment", "DataArchiv", "", SettingsFile), "C:\\Data\\new\\archiv");
  EXPECT_EQ(IniNumber(" 42 "), 42);
  // Blanks around a number are accepted, but any other character makes the whole text count as 0,
  // not as the 4 it begins with.
  EXPECT_EQ(IniNumber("4x"), 0);
  // A path variable with trailing blanks (a STRING field) names the same file.
  EXPECT_EQ(GETINI("Main", "Maximize", "", SettingsFile + "    "), "Yes");
}

TEST_F(SettingsFileTest, UnwritableFileReportsNothingAndReadsDefaults) {
  // The folders in this path do not exist and are not created: writing returns false, and reading
  // gives the default passed in.
  SettingsFile = dir_ + "/missing/dir/kest.INI";
  EnsureIniKey("Environment", "DataArchiv", "");
  EXPECT_FALSE(fs::exists(SettingsFile));
  EXPECT_EQ(GetIniNumber("Interface", "Language", 1, SettingsFile), 1);
  EXPECT_FALSE(WriteIni("Interface", "Language", 2L, SettingsFile));
  SettingsFile.clear();
  // Nothing is compared afterwards; the call just has to return with an empty path.
  EnsureIniKey("Environment", "DataArchiv", "");  // no settings file set yet
}

}  // namespace
}  // namespace kest::core
