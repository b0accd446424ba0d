/*
 * Checks the table of designer texts and the ini file that is made from it. Two plain fixtures
 * share the work: DesignerFile gives each test a directory of its own and a text source that turns
 * a number into "t" plus that number, so an expected value shows which text was written.
 * DesignerFileFromTable runs on the station fixture instead and takes its texts from the language
 * table. The tests write the file, read it back through the profile functions and, where rewriting
 * matters, compare inodes.
 */
#include "core/zrm_nls.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "core/tests/startup_fixture.h"
#include "platform/settings/profile.h"

namespace kest::core {
namespace {

using testing::Station;

std::string Fake(long n) { return "t" + std::to_string(n); }

TEST(DesignerTexts, TwentyNineSectionsAndFourHundredEightySevenWrites) {
  const auto& sections = DesignerTextSections();
  ASSERT_EQ(sections.size(), 29u);
  EXPECT_EQ(DesignerTextWrites(), 487u);
  EXPECT_EQ(sections.front().name, "PrintDialog");
  EXPECT_EQ(sections.back().name, "TBarBrw");
  // the texts are consecutive within a section and sections do not overlap
  long last = 0;
  std::set<std::string> names;
  for (const auto& s : sections) {
    // A section must start above the end of the one before. PrintDialog begins at 4000 with 18
    // keys and so ends at 4017; the next section may begin at 4018 or later, gaps being allowed.
    EXPECT_GT(s.first_text, last) << s.name;
    last = s.first_text + static_cast<long>(s.keys.size()) - 1;
    // insert() reports false for a name already in the set, which would mean two sections of one
    // name.
    EXPECT_TRUE(names.insert(std::string(s.name)).second) << s.name;
  }
  EXPECT_EQ(last, 7010);
  // Sample sections pin both the start and the length, so a key added or dropped in the middle of
  // the table shows here, where it would shift the number of each later text of its section.
  const std::pair<std::string_view, std::pair<long, std::size_t>> spans[] = {
      {"PrintDialog", {4000, 18}}, {"LevelQueue", {6600, 83}}, {"Prototypes", {6700, 37}},
      {"MaskWizard", {6800, 105}}, {"DeskTop", {6500, 52}},   {"PrintToFileDialog", {6400, 2}}};
  for (const auto& [name, span] : spans)
    for (const auto& s : sections)
      if (s.name == name) {
        EXPECT_EQ(s.first_text, span.first) << name;
        EXPECT_EQ(s.keys.size(), span.second) << name;
      }
}

class DesignerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/kest-zrm-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/ZRM_NLS.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Get(std::string_view section, std::string_view key) {
    // The default is a marker that no text equals, so a missing key cannot pass for an empty
    // value.
    return settings::GetProfileString(section, key, "<none>", file_);
  }
  std::string dir_, file_;
};

// LevelQueue has 83 keys in the table but 82 in the file, because Functions stands there twice.
// The later write wins: its text is 6636, that is 6600 + 36.
TEST_F(DesignerFile, EveryKeyTakesItsTextAndTheDoubledKeyTheLaterOne) {
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  const std::vector<std::string> sections = settings::ProfileSections(file_);
  ASSERT_EQ(sections.size(), 29u);
  // The file keeps the sections in the order of the table.
  for (std::size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(sections[i], DesignerTextSections()[i].name);
  EXPECT_EQ(Get("LevelQueue", "Functions"), "t6636");
  EXPECT_EQ(settings::ProfileKeys("LevelQueue", file_).size(), 82u);
  EXPECT_EQ(Get("PrintDialog", "Caption"), "t4000");
  EXPECT_EQ(Get("ProgressWindow", "% Completed"), "t4105");
  EXPECT_EQ(Get("GroupPropertiesWindow", "Caption"), "t5100");
  EXPECT_EQ(Get("BreakPropertiesWindow", "Caption"), "t5200");
  // The same key name in two sections has two numbers, 5107 and 5203, so a lookup that ignored the
  // section would fail here.
  EXPECT_EQ(Get("GroupPropertiesWindow", "GPWCancelButton"), "t5107");
  EXPECT_EQ(Get("BreakPropertiesWindow", "GPWCancelButton"), "t5203");
  EXPECT_EQ(Get("DeskTop", "as..."), "t6546");
  EXPECT_EQ(Get("TBarBrw", "HelpToolTip"), "t7010");
  std::size_t keys = 0;
  for (const auto& s : sections) keys += settings::ProfileKeys(s, file_).size();
  // 487 writes less the one doubled key leave 486 keys.
  EXPECT_EQ(keys, 486u);
}

TEST_F(DesignerFile, KeysAddedByHandStayAndChangedTextsAreWrittenAgain) {
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  // One key goes into a section the table knows, the other makes a new section, and the third
  // spoils a text that belongs to the table.
  ASSERT_TRUE(settings::WriteProfileString("GroupPropertiesWindow", "TrailingText", "Trailing Text", file_));
  ASSERT_TRUE(settings::WriteProfileString("PaperSizes", "A4", "A4 210 x 297", file_));
  ASSERT_TRUE(settings::WriteProfileString("PrintDialog", "Caption", "changed by hand", file_));
  std::string text = testing::ReadWhole(file_);
  // The unnamed stream is closed at the end of the statement, so the note is on disk before the
  // next write reads the file.
  std::ofstream(file_, std::ios::app) << "; a note of the administrator\n";

  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  EXPECT_EQ(Get("GroupPropertiesWindow", "TrailingText"), "Trailing Text");
  EXPECT_EQ(Get("PaperSizes", "A4"), "A4 210 x 297");
  EXPECT_EQ(Get("PrintDialog", "Caption"), "t4000");
  EXPECT_NE(testing::ReadWhole(file_).find("; a note of the administrator"), std::string::npos);
  // The 29 sections of the table and PaperSizes.
  EXPECT_EQ(settings::ProfileSections(file_).size(), 30u);
}

TEST_F(DesignerFile, AnUnchangedFileIsNotRewritten) {
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  // A rewrite renames a new file over the old one and so changes the inode; the same inode shows
  // that the second call left the file alone.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// The whole file is replaced in one step: the old content stays whole
// until the new one is in place, and no temporary file is left.
TEST_F(DesignerFile, TheFileIsReplacedWhole) {
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  struct stat before {};
  ASSERT_EQ(::stat(file_.c_str(), &before), 0);
  // The other prefix changes each value, which forces a rewrite.
  ASSERT_TRUE(WriteDesignerTexts([](long n) { return "u" + std::to_string(n); }, file_));
  struct stat after {};
  ASSERT_EQ(::stat(file_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  EXPECT_EQ(Get("LevelQueue", "Functions"), "u6636");
}

TEST_F(DesignerFile, AFileThatCannotBeWrittenIsLeftAsItWas) {
  ASSERT_TRUE(WriteDesignerTexts(Fake, file_));
  const std::string old = testing::ReadWhole(file_);
  // Without write permission on the directory no new file can be made beside the old one, and the
  // file itself is read-only too. Both modes are put back before the comparison, so that TearDown
  // can delete the directory.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  ::chmod(file_.c_str(), 0444);
  EXPECT_FALSE(WriteDesignerTexts([](long) { return std::string("new"); }, file_));
  ::chmod(dir_.c_str(), 0755);
  ::chmod(file_.c_str(), 0644);
  EXPECT_EQ(testing::ReadWhole(file_), old);
}

// With the language table: the chosen language, the fall-back, the debug
// numbers and a missing text.
class DesignerFileFromTable : public Station {};

// Language 1 has a row for each text except 4001, language 2 only for 4000. With language 2
// chosen, 4000 gives its own text, other texts fall back to language 1, and 4001, found in
// neither, gives the error text with its number.
TEST_F(DesignerFileFromTable, ValuesFollowLanguageAndDebug) {
  testing::TextRows rows;
  for (const auto& s : DesignerTextSections())
    for (std::size_t i = 0; i < s.keys.size(); ++i) rows[{s.first_text + static_cast<long>(i), 1}] = "ru";
  rows[{4000, 2}] = "Print";
  rows.erase({4001, 1});
  InstallTable(rows);
  UseTable();
  LanguageNumber = 2;
  ASSERT_TRUE(WriteDesignerTexts());
  const std::string file = profile_ + "ZRM_NLS.ini";
  EXPECT_EQ(settings::GetProfileString("PrintDialog", "Caption", "", file), "Print");
  EXPECT_EQ(settings::GetProfileString("PrintDialog", "PDWPrinterString", "", file), "ru");
  EXPECT_EQ(settings::GetProfileString("PrintDialog", "PDWReportNameString", "", file),
            "INTERNAL ERROR - NOT FOUND MESSAGE STRING :4001");
  // The debug number is put before the text found, whether it came from the chosen language or
  // from the fall-back.
  DebugTexts = 1;
  ASSERT_TRUE(WriteDesignerTexts());
  EXPECT_EQ(settings::GetProfileString("PrintDialog", "Caption", "", file), "#4000#Print");
  EXPECT_EQ(settings::GetProfileString("TBarBrw", "HelpToolTip", "", file), "#7010#ru");
}

// At start the file is written into the profile directory and a key added
// by hand survives the next start.
TEST_F(DesignerFileFromTable, WrittenAtEveryStart) {
  InstallTable();
  PutAllPaths();
  StartToFrame();
  const std::string file = profile_ + "ZRM_NLS.ini";
  EXPECT_EQ(settings::ProfileSections(file).size(), 29u);
  EXPECT_EQ(settings::GetProfileString("LevelQueue", "Functions", "", file), Lang(6636));
  ASSERT_TRUE(settings::WriteProfileString("Dictionary", "AllFiles", "Все файлы", file));
  // The first run must have ended completely, with all its threads, before the second start can
  // count as a new one.
  driver().Close(driver().Find("P7$APPFRAME"));
  ASSERT_TRUE(driver().WaitAllEnded());
  StartToFrame();
  EXPECT_EQ(settings::GetProfileString("Dictionary", "AllFiles", "", file), "Все файлы");
  EXPECT_EQ(settings::GetProfileString("PrintDialog", "Caption", "", file), Lang(4000));
}

}  // namespace
}  // namespace kest::core
