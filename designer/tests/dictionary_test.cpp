// The dictionary tree: the processed-files text, the built-in variables,
// the function list in both languages with its translation keys, and the
// user-variable groups, as EditReport assembles them.
#include <gtest/gtest.h>

#include <algorithm>

#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/tests/designer_fixture.h"
#include "platform/expr/expr.h"

namespace kest::designer {
namespace {

// Gives the tests a one-line text form of an entry and a lookup by name, and undoes the global
// bindings that EditReport and the tests leave behind.
class DictionaryTest : public testing::DesignerFixture {
 protected:
  void TearDown() override {
    // Bindings and the designer callback are global, so they would outlive the test that set them.
    // The callback below captures that test's locals by reference and must be gone before the next
    // test runs. Both are cleared while the base fixture is still up.
    expr::UnbindAll();
    SetReportDesigner(nullptr);
    DesignerFixture::TearDown();
  }
  // Joins the fields in the order LEVELSTRING uses, so that an expected line can be read straight
  // against its input. The column heading is not part of it, so a comparison of lines says nothing
  // about that field.
  static std::string Line(const DictionaryEntry& e) {
    return e.DISPLAY + "|" + std::to_string(e.ICON) + "|" + std::to_string(e.LEVEL) + "|" + e.FIELDNAME + "|" +
           e.FIELDPICTURE;
  }
  // Matches FIELDNAME exactly and returns the first hit, or null when there is none, which is why
  // callers assert before they dereference. The pointer leads into the queue and holds only while
  // the queue is left unchanged.
  static const DictionaryEntry* Find(const DictionaryQueue& q, std::string_view name) {
    auto it = std::find_if(q.begin(), q.end(), [&](const DictionaryEntry& e) { return e.FIELDNAME == name; });
    return it == q.end() ? nullptr : &*it;
  }
};

TEST_F(DictionaryTest, TheProcessedFilesTextBecomesEntries) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // An entry is five fields, each ended by "|", so an empty picture shows as "||" at the end. A
  // known "@" word is swapped for its display text, while an unknown one such as "@Whatever" stays
  // as it is. An icon that is not a number becomes 0, and a display text of 45 characters is cut
  // to 40.
  const Case cases[] = {
      {"A|5|2|X:Y|@s10|", {"A|5|2|X:Y|@s10"}},
      {"A|5|2|X:Y|@s10", {}},  // the last field is not ended by "|"
      {"@Others|1|0|------------------------------||", {"Others|1|0|------------------------------|"}},
      {"@Whatever|1|0|x||", {"@Whatever|1|0|x|"}},
      {"@ProcessedFiles|1|0|ZRM:Report:Hard||Hard|2|-1|Hard||Name|x|2|HRD:NAME|@s40|",
       {"Processed files|1|0|ZRM:Report:Hard|", "Hard|2|-1|Hard|", "Name|0|2|HRD:NAME|@s40"}},
      {std::string(45, 'd') + "|5|3|N||", {std::string(40, 'd') + "|5|3|N|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ReportJob job;
    job.LEVELSTRING = c.text;
    BuildDictionary(job);
    std::vector<std::string> lines;
    for (const auto& e : job.LEVELQUEUE) lines.push_back(Line(e));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(DictionaryTest, EditReportAssemblesTheWholeTree) {
  ReportJob job;
  ReportJobInit(job);
  job.LEVELSTRING = "@ProcessedFiles|1|0|ZRM:Report:Test||Tree|2|-1|Tree||Name|5|2|TR:Name|@s40|"
                    "@Others|1|0|------------------------------||";
  bool designed = false;
  // The callback takes the designer's place, so EditReport runs through without a window. Its
  // checks run at the moment the designer would open: the built-in variables must be bound by
  // then, and the job must be the caller's own, not a copy.
  SetReportDesigner([&](ReportJob& j) {
    designed = true;
    EXPECT_TRUE(expr::IsBound("Report_Title"));
    EXPECT_EQ(&j, &job);
  });
  EditReport(job);
  EXPECT_TRUE(designed);
  const DictionaryQueue& q = job.LEVELQUEUE;
  std::vector<std::string> head, tail;
  // Three processed-files entries, the "Others" separator, the built-in heading and its four
  // variables make nine, so q[9] is the first entry of the function list. The tail is counted from
  // the end, which keeps this test independent of how many functions lie between.
  for (std::size_t i = 0; i < 9; ++i) head.push_back(Line(q[i]));
  for (std::size_t i = q.size() - 5; i < q.size(); ++i) tail.push_back(Line(q[i]));
  const std::string dashes(31, '-');
  EXPECT_EQ(head, (std::vector<std::string>{
                      "Processed files|1|0|ZRM:Report:Test|", "Tree|2|-1|Tree|", "Name|5|2|TR:Name|@s40",
                      "Others|1|0|------------------------------|", "Built-in Variables|2|-1|" + dashes + "|",
                      "Report Title|5|2|Report_Title|", "Record Counter|5|2|Record_Counter|@N_6",
                      "Page Counter|5|2|Page_Counter|@N3", "Total Of Pages|5|2|Total_Of_Pages|"}));
  EXPECT_EQ(Line(q[9]), "Standard|1|0|----------  Kalvorn  ----------|");
  EXPECT_EQ(tail, (std::vector<std::string>{"User Variables|1|0||", "Calculated Fields|2|1||",
                                            "Gather Totals|2|1||", "Grand Totals|2|2||", "Page Totals|2|2||"}));
  ReportJobKill(job);
}

TEST_F(DictionaryTest, TheStandardBranchFollowsTheLanguageWord) {
  for (const char* word : {"English", "Other", "Russian"}) {
    SCOPED_TRACE(word);
    // The language word is a global that FillFunctionList reads when called, so it has to be set
    // first. Only "Russian" changes the texts expected here; "Other" falls back to the English
    // ones.
    ReportKitLanguage = word;
    DictionaryQueue q;
    FillFunctionList(q);
    std::vector<std::string> groups;
    for (const auto& e : q) {
      // Icon 5 marks a function, which stands at level 3; the rest are group headings, collected
      // with their level.
      if (e.ICON != 5) groups.push_back(e.DISPLAY + " " + std::to_string(e.LEVEL));
      else EXPECT_EQ(e.LEVEL, 3);
    }
    const bool russian = std::string(word) == "Russian";
    EXPECT_EQ(groups.size(), 9u);
    EXPECT_EQ(groups[0], russian ? "Стандартные 0" : "Standard 0");
    EXPECT_EQ(groups[2], russian ? "Арифметические -2" : "Arithmetic -2");
    EXPECT_EQ(groups[8], russian ? "Даты/Времени -2" : "Date/Time -2");
    // Nine headings plus 58 functions give 67 entries, in either language. Adding a function to
    // the list means changing its group's number here.
    EXPECT_EQ(q.size(), 9u + 11 + 12 + 14 + 8 + 6 + 7);
    const DictionaryEntry* abs = Find(q, russian ? "ABS(выражение)" : "ABS(expression)");
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs->DISPLAY, russian ? "Абсолютное значение" : "Return absolute value");
    ASSERT_NE(Find(q, "TODAY()"), nullptr);
    EXPECT_EQ(Find(q, "+")->DISPLAY, russian ? "Плюс" : "Addition");
  }
  // Only "Other" reads and writes the texts file.
  EXPECT_TRUE(Exists(TextsFile()));
}

TEST_F(DictionaryTest, TheTextsFileReplacesDescriptionsAndPrototypes) {
  // [Prototypes] replaces the name that gets inserted and [LevelQueue] the description. Operators
  // are keyed by a word, so "+" is found under Addition. CHOOSE has two forms, each with its own
  // suffixed key, so a plain CHOOSE key matches neither.
  WriteFile(TextsFile(),
            "[Prototypes]\nABS=ABS(число)\nCHOOSE_logical=CHOOSE(условие,да,нет)\n"
            "[LevelQueue]\nAddition=Сложение\nCHOOSE_numeric=Выбор по номеру\nCHOOSE=never used\n");
  ReportKitLanguage = "Other";
  DictionaryQueue q;
  FillFunctionList(q);
  // Find goes by FIELDNAME, so a replaced prototype is found under its new text and no longer
  // under the English one.
  ASSERT_NE(Find(q, "ABS(число)"), nullptr);
  EXPECT_EQ(Find(q, "ABS(expression)"), nullptr);
  const DictionaryEntry* plus = Find(q, "+");
  ASSERT_NE(plus, nullptr);
  EXPECT_EQ(plus->DISPLAY, "Сложение");
  ASSERT_NE(Find(q, "CHOOSE(условие,да,нет)"), nullptr);
  const DictionaryEntry* numeric = Find(q, "CHOOSE(number,value1,value2,value3,...)");
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(numeric->DISPLAY, "Выбор по номеру");
  // Keys the list asked for are written for the next edit.
  const std::string file = ReadFile(TextsFile());
  for (const char* key : {"CHOOSE_logical=", "TODAY=", "LeftParenthesis=", "XOR="}) {
    EXPECT_NE(file.find(key), std::string::npos) << key;
  }
}

TEST_F(DictionaryTest, EntriesAreCutToTheirFieldsAndAddedWhereAsked) {
  DictionaryQueue q;
  // Each text is longer than its field: 120 is cut to 100, 70 to 64, 25 to 20 and 40 to 30.
  AddDictionaryEntry(q, std::string(120, 'd'), std::string(70, 'n'), std::string(25, 'p'), std::string(40, 'h'), 5, 2);
  // The last argument is the position, counted from 1. Without it, as in the call above, the entry
  // goes to the end.
  AddDictionaryEntry(q, "first", "", "", "", 2, 1, 1);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].DISPLAY, "first");
  EXPECT_EQ(q[1].DISPLAY.size(), 100u);
  EXPECT_EQ(q[1].FIELDNAME.size(), 64u);
  EXPECT_EQ(q[1].FIELDPICTURE.size(), 20u);
  EXPECT_EQ(q[1].COLUMNHEADING.size(), 30u);
  EXPECT_EQ(q[1].MEMORYALLOCATED(), 0);
}

}  // namespace
}  // namespace kest::designer

namespace kest::designer {
namespace {

TEST(InsertDictionaryName, BlanksAroundTheNameAndTheFormulasEqualSign) {
  struct Case {
    const char* target;
    // Positions count from 1 and selEnd is one past the selection: 4 to 7 in "=A+OLD" covers OLD,
    // and equal values mean a bare caret. They count characters, not bytes, as the Cyrillic case
    // shows.
    long selStart, selEnd;
    const char* name;
    bool formula;
    const char* text;
    long cursor;
  };
  // A blank is added only where the neighbouring character is not one already. In "=A+B" at 4 both
  // sides need it, and the cursor lands at 7, after the added blank; in "=A+  B" at 5 neither
  // does, and it lands at 6, right after the name. An empty formula target also gets its "=".
  const Case cases[] = {
      {"=A+B", 4, 4, "C", true, "=A+ C B", 7},
      {"=A+  B", 5, 5, "C", true, "=A+ C B", 6},
      {"", 1, 1, "TR:Name", true, "=TR:Name ", 10},
      {"", 1, 1, "TR:Name", false, "TR:Name", 8},
      {"X>0", 4, 4, "AND", false, "X>0 AND", 8},
      {"=A+OLD", 4, 7, "NEW", true, "=A+ NEW", 8},
      {"=ЖЖ+", 5, 5, "Ы", true, "=ЖЖ+ Ы", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const NameInsertion r = InsertDictionaryName(c.target, 255, c.selStart, c.selEnd, c.name, c.formula, nullptr, "");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.cursor, c.cursor);
  }
}

TEST(InsertDictionaryName, ABlankTargetTakesTheFieldsPictureAndATooLongResultIsRefused) {
  // The picture is taken over only when the target's own picture is empty; "@n3" below is kept.
  const std::string empty;
  NameInsertion r = InsertDictionaryName("", 255, 1, 1, "TR:Name", true, &empty, "@s255");
  EXPECT_TRUE(r.pictureSet);
  EXPECT_EQ(r.picture, "@s255");
  const std::string given = "@n3";
  r = InsertDictionaryName("", 255, 1, 1, "TR:Name", true, &given, "@s255");
  EXPECT_FALSE(r.pictureSet);
  // 250 characters, a blank and the seven of TR:Name make 258, over the limit of 255. The
  // insertion is refused whole, with no shortened text returned.
  const std::string full(250, 'x');
  r = InsertDictionaryName(full, 255, 251, 251, "TR:Name", false, nullptr, "");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.text.empty());
}

}  // namespace
}  // namespace kest::designer
