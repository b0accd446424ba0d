/*
 * Checks the two text notations that lists and fields are described with. ParseListFormat turns a
 * format string into columns, FormatListFormat writes them back, and CellOf uses the columns to
 * pick text, icon and level out of a row's flat list of fields. FormatPicture and DeformatPicture
 * convert single values by a picture, through a built-in codec or one installed for the whole
 * process.
 */
#include <gtest/gtest.h>

#include "platform/runtime/list_format.h"
#include "platform/runtime/picture.h"

namespace kest::runtime {
namespace {

TEST(ListFormat, ColumnsOfTheFormatsInUse) {
  struct Case {
    const char* text;
    size_t columns;
    int width;
    char justify;
    int indent;
    bool border, resizable, icon, tree;
    const char* header;
    const char* picture;
    // Counts the fields a row needs over all columns: one for each text, plus one for an icon and
    // one for a tree level. In the last case that is 3 + 1 + 1 = 5.
    int fields;
  } cases[] = {
      {"320L(2)IT~Отдел~@s200@", 1, 320, 'L', 2, false, false, true, true, "Отдел", "@s200", 3},
      {"1020L(2)IT(R)~ПО~@s255@", 1, 1020, 'L', 2, false, false, true, true, "ПО", "@s255", 3},
      {"80L(2)|M~Фамилия~", 1, 80, 'L', 2, true, true, false, false, "Фамилия", "", 1},
      {"1020LITS(100)@s255@", 1, 1020, 'L', 0, false, false, true, true, "", "@s255", 3},
      {"160L(2)@s40@", 1, 160, 'L', 2, false, false, false, false, "", "@s40", 1},
      {"36R(1)|M~Код~", 1, 36, 'R', 1, true, true, false, false, "Код", "", 1},
      {"160L|MIT~А~60L(1)|M~Б~38C|M~В~", 3, 160, 'L', 0, true, true, true, true, "А", "", 5},
  };
  for (const auto& c : cases) {
    ListFormat f = ParseListFormat(c.text);
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.columns.size(), c.columns);
    // Only the first column is compared in detail; the others count through columns.size() and
    // fieldsPerRow().
    const ListColumn& col = f.columns[0];
    EXPECT_EQ(col.width, c.width);
    EXPECT_EQ(col.justify, c.justify);
    EXPECT_EQ(col.indent, c.indent);
    EXPECT_EQ(col.rightBorder, c.border);
    EXPECT_EQ(col.resizable, c.resizable);
    EXPECT_EQ(col.icon, c.icon);
    EXPECT_EQ(col.tree, c.tree);
    EXPECT_EQ(col.header, c.header);
    EXPECT_EQ(col.picture, c.picture);
    EXPECT_EQ(f.fieldsPerRow(), c.fields);
    // written back, the text reads the same
    ListFormat again = ParseListFormat(FormatListFormat(f));
    // Two written forms are compared, not the written form with the source text, so the writer may
    // use its own spelling as long as it is stable.
    EXPECT_EQ(FormatListFormat(again), FormatListFormat(f));
  }
}

TEST(ListFormat, HeaderJustificationTreeFlagsAndScroll) {
  ListFormat f = ParseListFormat("160L(2)~Наименование~L(4)@s40@");
  ASSERT_EQ(f.columns.size(), 1u);
  // A justification that follows the header text belongs to the header, while the one before it
  // belongs to the cells.
  EXPECT_EQ(f.columns[0].headerJustify, 'L');
  EXPECT_EQ(f.columns[0].headerIndent, 4);
  EXPECT_EQ(ParseListFormat("1020L(2)IT(R)~x~").columns[0].treeFlags, "R");
  EXPECT_EQ(ParseListFormat("1020LITS(100)@s255@").columns[0].scrollWidth, 100);
  // An empty format is a list without columns, whereas an unclosed header and a missing width are
  // errors.
  EXPECT_TRUE(ParseListFormat("").columns.empty());
  EXPECT_FALSE(ParseListFormat("80L~unclosed").ok);
  EXPECT_FALSE(ParseListFormat("L80").ok);
}

TEST(ListFormat, CellsReadTextIconAndLevelFields) {
  ListFormat f = ParseListFormat("320L(2)IT~Отдел~@s5@40R~Код~");
  // The first column uses three fields in a row, text, icon and level, so the second column's text
  // is the fourth field. "@s5" then cuts the first text to five letters.
  ListRow row{{"Бухгалтерия", "17", "2", "0042"}};
  ListCell c0 = CellOf(f, 0, row);
  EXPECT_EQ(c0.text, "Бухга");
  EXPECT_EQ(c0.icon, 17);
  EXPECT_EQ(c0.level, 2);
  EXPECT_EQ(CellOf(f, 1, row).text, "0042");
  EXPECT_EQ(CellOf(f, 5, row).text, "");  // no such column
  // Column 1 needs the fourth field, which this row lacks; the cell comes out empty instead of
  // failing.
  EXPECT_EQ(CellOf(f, 1, ListRow{{"x"}}).text, "");  // a short row
}

TEST(ListFormat, FieldNumbersChooseTheFieldsOfAColumn) {
  // a tree column showing field 3 with its icon and level after it, then field 1
  ListFormat f = ParseListFormat("160L|MIT~Отчет~L(20)@s64@#3#60L(1)|M~Файл~C(0)@s120@#1#");
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.columns.size(), 2u);
  // "#3#" counts from one: the text is the third field, and the icon and level follow it as the
  // fourth and fifth. "#1#" then goes back to the first field, and the second field is not shown
  // at all.
  ListRow row{{"a.rpt", "A.RPT", "Итоги", "3", "2"}};
  EXPECT_EQ(CellOf(f, 0, row).text, "Итоги");
  EXPECT_EQ(CellOf(f, 0, row).icon, 3);
  EXPECT_EQ(CellOf(f, 0, row).level, 2);
  EXPECT_EQ(CellOf(f, 1, row).text, "a.rpt");
  // textField counts from zero, so the written "#1#" is stored as 0.
  EXPECT_EQ(ParseListFormat(FormatListFormat(f)).columns[1].textField, 0);
  // Numbers in the text start at one, so 0 is refused, as is a number without its closing mark.
  EXPECT_FALSE(ParseListFormat("60L@s20@#0#").ok);
  EXPECT_FALSE(ParseListFormat("60L@s20@#2").ok);
}

TEST(Pictures, BuiltInCodec) {
  std::string v;
  EXPECT_TRUE(DeformatPicture("@s3", "Абвгд", v));
  EXPECT_EQ(v, "Абв");
  // Blanks and the grouping comma are dropped from a number, and an empty entry below reads as
  // zero. A letter or a lone minus sign is refused.
  EXPECT_TRUE(DeformatPicture("@n6", " 1,234 ", v));
  EXPECT_EQ(v, "1234");
  EXPECT_TRUE(DeformatPicture("@n6", "", v));
  EXPECT_EQ(v, "0");
  EXPECT_FALSE(DeformatPicture("@n6", "12a", v));
  EXPECT_FALSE(DeformatPicture("@n6", "-", v));
  EXPECT_EQ(FormatPicture("@s4", "Длинный"), "Длин");
  EXPECT_EQ(FormatPicture("", "как есть"), "как есть");
  EXPECT_EQ(FormatPicture("@d6", "75000"), "75000");  // left to the day-and-time layer
}

TEST(Pictures, AnInstalledCodecTakesOver) {
  SetPictureCodec({[](std::string_view, std::string_view) { return std::string("F"); },
                   [](std::string_view, std::string_view, std::string& out) {
                     out = "D";
                     return true;
                   }});
  std::string v;
  EXPECT_EQ(FormatPicture("@d6", "1"), "F");
  EXPECT_TRUE(DeformatPicture("@d6", "1", v));
  EXPECT_EQ(v, "D");
  // Takes the installed codec out again. Without this, later tests in the same process would get
  // "F" and "D" from it.
  SetPictureCodec({});
  EXPECT_EQ(FormatPicture("@d6", "1"), "1");
}

}  // namespace
}  // namespace kest::runtime
