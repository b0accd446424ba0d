#include "reports/report_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/tests/startup_fixture.h"
#include "reports/report_views.h"
#include "platform/text/text.h"

namespace kest::reports {
namespace {

TEST(ReportTexts, ProcessedFilesTextsOfTheKinds) {
  EXPECT_EQ(text::Length(ProcessedFilesText(ReportKind::Tree)), 530u);
  // the equipment kind carries the asset records and their responsible
  // persons
  EXPECT_EQ(text::Length(ProcessedFilesText(ReportKind::Hard)), 1508u + 355 + 113);
  EXPECT_NE(ProcessedFilesText(ReportKind::Hard).find("|4|-3|Asset||Инв. номер"), std::string::npos);
  EXPECT_NE(ProcessedFilesText(ReportKind::Hard).find("|3|-4|USR_||"), std::string::npos);
  EXPECT_NE(ProcessedFilesText(ReportKind::Hard).find("|4|-3|Asset||"), std::string::npos);
  EXPECT_EQ(ProcessedFilesText(ReportKind::Soft).find("|Asset|"), std::string::npos);
  EXPECT_EQ(text::Length(ProcessedFilesText(ReportKind::Soft)), 2118u);
  const std::string soft = ProcessedFilesText(ReportKind::Soft);
  EXPECT_EQ(soft.rfind("@ProcessedFiles|1|0|ZRM:Report:Soft||", 0), 0u);
  EXPECT_TRUE(soft.ends_with("@Others|1|0|------------------------------||"));
  // Blocks in the order R1, T, H, V, S, U, C, Y, R2.
  const char* order[] = {"|Tree|", "|Hard|", "|Vend|", "|Soft|", "|USR_|", "|SSoft|", "|Type|", "@Others"};
  std::size_t at = 0;
  for (const char* block : order) {
    const std::size_t found = soft.find(block, at);
    ASSERT_NE(found, std::string::npos) << block;
    at = found;
  }
}

TEST(ReportTexts, BoundNamesOfEachKind) {
  const auto tree = BoundNamesOf(ReportKind::Tree);
  ASSERT_EQ(tree.size(), 9u);
  for (const auto& n : tree) EXPECT_STREQ(n.file, "TR");
  EXPECT_EQ(BoundNamesOf(ReportKind::Hard).size(), 9u + 2 + 5 + 12 + 2 + 7);
  const auto soft = BoundNamesOf(ReportKind::Soft);
  const auto bhard = BoundNamesOf(ReportKind::BHard);
  const auto bsoft = BoundNamesOf(ReportKind::BSoft);
  // the journals bind their own fields alone; every other name but the
  // asset record's (the equipment kind's alone) is the software kind's
  EXPECT_EQ(soft.size() + bhard.size() + bsoft.size() + 7, BoundNames().size());
  EXPECT_STREQ(soft[9].name, "USR_:ID");  // TR, then USR_
  EXPECT_STREQ(soft.back().name, "SSft:Name");
  EXPECT_EQ(bhard.size(), 18u);
  EXPECT_EQ(bsoft.size(), 18u);
  for (const auto& n : bhard) EXPECT_STREQ(n.file, "BHR");
  for (const auto& n : bsoft) EXPECT_STREQ(n.file, "BSF");
  // each journal's processed-files text names every name it binds
  for (ReportKind kind : {ReportKind::BHard, ReportKind::BSoft}) {
    const std::string text = ProcessedFilesText(kind);
    for (const auto& n : BoundNamesOf(kind)) EXPECT_NE(text.find(std::string("|") + n.name + "|"), std::string::npos) << n.name;
  }
}

// Every field a kind's view reads is a name of its dictionary and is
// bound when it runs, so the designer's check of an expression knows the
// names the run evaluates.
TEST(ReportTexts, EveryFieldOfEachKindsViewIsInItsDictionary) {
  for (ReportKind kind : {ReportKind::Tree, ReportKind::Hard, ReportKind::Soft}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::string dictionary = text::Upper(ProcessedFilesText(kind));
    std::set<std::string> bound;
    for (const BoundName& n : BoundNamesOf(kind)) bound.insert(n.field);
    for (const auto& file : KindView(kind).files) {
      std::vector<std::string> fields = file.fields;
      if (fields.empty() && file.file->label != std::string("SFT"))
        for (const auto& f : file.file->fields) fields.push_back(f.name);
      for (const std::string& field : fields) {
        EXPECT_TRUE(bound.count(field)) << field << " is not bound";
        EXPECT_NE(dictionary.find("|" + field + "|"), std::string::npos) << field << " is not in the dictionary";
      }
    }
  }
}

// The names of a kind's dictionary: the names of its field records
// (kind 5), in upper case.
std::set<std::string> DictionaryNames(ReportKind kind) {
  std::vector<std::string> parts;
  const std::string text = ProcessedFilesText(kind);
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  std::set<std::string> names;
  for (std::size_t i = 0; i + 4 < parts.size(); i += 5)
    if (parts[i + 1] == "5") names.insert(text::Upper(parts[i + 3]));
  return names;
}

// What the designer offers and checks and what the run binds are one list
// per kind: every name of the dictionary is bound, and every bound name is
// in the dictionary.
TEST(ReportTexts, TheDictionaryOffersEveryNameTheRunBindsAndNoOther) {
  for (ReportKind kind : {ReportKind::Tree, ReportKind::Hard, ReportKind::Soft, ReportKind::BHard, ReportKind::BSoft}) {
    SCOPED_TRACE(std::string(KindName(kind)));
    std::set<std::string> bound;
    for (const BoundName& n : BoundNamesOf(kind)) bound.insert(text::Upper(n.name));
    EXPECT_EQ(DictionaryNames(kind), bound);
  }
}

class TranslateTest : public core::testing::Station {};

TEST_F(TranslateTest, EachNumberOnceInOnePass) {
  core::testing::TextRows rows = {{{2221, 1}, "Ф.И.О. (сотрудника)"},
                                  {{3045, 1}, "Отделы(2221)"},
                                  {{2178, 1}, "Код  "}};
  InstallTable(rows);
  UseTable();
  const std::string in =
      "@ProcessedFiles|1|0|ZRM:Report:Soft||Данные по подразделениям(3045)|2|-1|Tree||"
      "Идентификатор(2178)|5|2|TR:ID|@s40|Описание пользователей|3|-4|USR_||"
      "Фамилия, И.О.(2221)|5|5|USR_:FAMILY|@s20|@Others|1|0|---||";
  EXPECT_EQ(TranslateLevelString(in),
            "@ProcessedFiles|1|0|ZRM:Report:Soft||Отделы(2221)|2|-1|Tree||"
            "Код|5|2|TR:ID|@s40|Описание пользователей|3|-4|USR_||"
            "Ф.И.О. (сотрудника)|5|5|USR_:FAMILY|@s20|@Others|1|0|---||");
  // A longer translation is kept whole, the closing record included.
  const std::string tree = TranslateLevelString(ProcessedFilesText(ReportKind::Tree));
  EXPECT_TRUE(tree.ends_with("@Others|1|0|------------------------------||"));
  EXPECT_NE(tree.find("Отделы(2221)|2|-1|Tree|"), std::string::npos);
  // Parentheses without a number are not a text number.
  EXPECT_EQ(TranslateLevelString("Итог (всего)|5|2|X||"), "Итог (всего)|5|2|X||");
}

}  // namespace
}  // namespace kest::reports
