#include "designer/base/texts.h"

#include "core/settings_file.h"
#include "designer/tests/designer_fixture.h"

namespace kest::designer {
namespace {

class Texts : public testing::DesignerFixture {};

TEST_F(Texts, EnglishAndRussianWordsNeverTouchTheFile) {
  ReportKitLanguage = "English";
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Detail");
  ReportKitLanguage = "Russian";
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Тело отчета");
  EXPECT_EQ(ReportKitText("Detail", "", "Detail", "BandTypes"), "");  // blank Russian stays blank
  ReportKitLanguage = "Russian ";  // trailing blanks do not count
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Тело отчета");
  EXPECT_FALSE(Exists(TextsFile()));
  // the comparison is case-sensitive: "english" is another word
  ReportKitLanguage = "english";
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Detail");
  EXPECT_TRUE(Exists(TextsFile()));
}

TEST_F(Texts, OtherWordReadsTheFileAndFillsWhatItLacks) {
  ReportKitLanguage = "Other";
  WriteFile(TextsFile(), "[BandTypes]\nDetail=Тело\nPageHeader=   \n[DeskTop]\nLong=" + std::string(600, 'x') + "\n");
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Тело");
  // a blank value counts as missing and is overwritten
  EXPECT_EQ(ReportKitText("Page Header", "Шапка страницы", "PageHeader", "BandTypes"), "Page Header");
  EXPECT_EQ(core::GETINI("BandTypes", "PageHeader", "", "ZRM_NLS.ini"), "Page Header");
  // a missing key gives the English text and is written
  EXPECT_EQ(ReportKitText("Trailing Text", "Последующий текст", "TrailingText", "BandTypes"), "Trailing Text");
  EXPECT_EQ(core::GETINI("BandTypes", "TrailingText", "", "ZRM_NLS.ini"), "Trailing Text");
  // at most 511 characters of a value
  EXPECT_EQ(ReportKitText("Long", "Длинный", "Long", "DeskTop"), std::string(511, 'x'));
  // nothing is cached: a text changed in the file counts at the next call
  core::WriteIni("BandTypes", "Detail", "Строки", "ZRM_NLS.ini");
  EXPECT_EQ(ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes"), "Строки");
}

TEST_F(Texts, LongNamesAreCutTo63Characters) {
  ReportKitLanguage = "Other";
  const std::string key(70, 'k'), section(70, 's');
  EXPECT_EQ(ReportKitText("Text", "Текст", key, section), "Text");
  EXPECT_EQ(core::GETINI(std::string(63, 's'), std::string(63, 'k'), "", "ZRM_NLS.ini"), "Text");
}

TEST_F(Texts, UnwritableTextsFileStillAnswersInEnglish) {
  ReportKitLanguage = "Other";
  WriteFile(TextsFile(), "[DeskTop]\n");
  std::filesystem::permissions(TextsFile(), std::filesystem::perms::owner_read);
  EXPECT_EQ(ReportKitText("&File", "&Файл", "MenuFile", "DeskTop"), "&File");
  EXPECT_EQ(ReadFile(TextsFile()), "[DeskTop]\n");
}

TEST_F(Texts, ProfileReadOrCreate) {
  const std::string file = dir_ + "own.ini";
  // plain: never written
  EXPECT_EQ(ProfileReadOrCreate(file, "7", "Key", "Sec", true, false), "7");
  EXPECT_FALSE(Exists(file));
  // otherwise a missing or blank value takes the default, written
  EXPECT_EQ(ProfileReadOrCreate(file, "7", "Key", "Sec", false, false), "7");
  EXPECT_EQ(core::GETINI("Sec", "Key", "", file), "7");
  core::WriteIni("Sec", "Key", "12", file);
  EXPECT_EQ(ProfileReadOrCreate(file, "7", "Key", "Sec", false, false), "12");
  EXPECT_EQ(ProfileReadOrCreate(file, "7", "Key", "Sec", true, false), "12");
  // system: the system profile, the file ignored
  EXPECT_EQ(ProfileReadOrCreate(file, "100", "HP:Xpercent", "Vantrelle", false, true), "100");
  EXPECT_EQ(ReadFile(SystemProfile()), "[Vantrelle]\nHP:Xpercent=100\n");
}

TEST_F(Texts, MetricsSetting) {
  const struct {
    const char* stored;  // nullptr: missing
    const char* word;
    long metrics;
    const char* after;
  } cases[] = {
      {"yes", "English", 1, "yes"}, {"YES", "English", 1, "YES"}, {"No", "Other", 0, "No"},
      {" no ", "Other", 0, "no"},   {"1", "Other", 1, "Yes"},     {"1", "English", 0, "No"},
      {"true", "Other", 1, "Yes"},  {nullptr, "English", 0, "No"}, {nullptr, "Russian", 1, "Yes"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(SystemProfile());
    if (c.stored) core::WriteIni("Vantrelle", "Metrics", c.stored, "");
    ReportKitLanguage = c.word;
    Metrics = 7;
    LoadMetricsSetting();
    EXPECT_EQ(Metrics, c.metrics) << (c.stored ? c.stored : "missing") << " " << c.word;
    EXPECT_EQ(core::GETINI("Vantrelle", "Metrics", "", ""), c.after) << (c.stored ? c.stored : "missing");
  }
}

}  // namespace
}  // namespace kest::designer
