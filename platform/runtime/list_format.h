// The column format language of list controls, e.g.
//   "320L(2)IT~Отдел~@s200@"  one column 320 units wide, left-justified with
//                             indent 2, an icon and tree levels, header
//                             "Отдел", display picture @s200
//   "160L(2)~Имя~L(4)@s40@"   header justified on its own (L, indent 4)
// A column: width, justification (L R C D) with an optional "(indent)",
// modifier letters ("|" right border, "M" resizable, "I" or "J" icon,
// "T" tree with optional "(flags)", "S(n)" scroll, "F" fixed, "*" colours,
// others kept as they are), an optional "~header~" with its own optional
// justification and indent, and an optional "@picture@".
// Each column takes its text from the next field of a row; an icon column
// takes one more field (icon number), a tree column one more (level), a
// coloured column four more (colours).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::runtime {

// Zones of a list click (PROP:MouseDownZone).
inline constexpr long kZoneRow = 1;
inline constexpr long kZoneExpandBox = 3;
inline constexpr long kZoneHeader = 4;

struct ListColumn {
  int width = 0;
  char justify = 'L';  // L R C D
  int indent = 0;
  bool rightBorder = false;  // "|"
  bool resizable = false;    // "M"
  bool icon = false;         // "I" or "J"
  bool tree = false;         // "T"
  std::string treeFlags;     // the letters in "T(R)" ("R": no root lines ...)
  bool colored = false;      // "*"
  int scrollWidth = 0;       // "S(n)"
  std::string otherModifiers;  // letters we keep but do not act on
  bool hasHeader = false;
  std::string header;
  char headerJustify = 0;  // 0: as the column
  int headerIndent = 0;
  std::string picture;  // "@s40" without the closing "@", empty: as it comes
  int fieldNumber = 0;  // "#n#": the row field shown (from 1); 0: the next one
  // filled by the parser: which fields of a row this column reads
  int textField = 0;   // 0-based
  int iconField = -1;  // -1 when none
  int levelField = -1;
};

struct ListFormat {
  std::vector<ListColumn> columns;
  bool ok = true;  // false when the text could not be read whole
  bool anyHeader() const;
  int fieldsPerRow() const;  // fields a row needs for every column
};

ListFormat ParseListFormat(std::string_view text);
std::string FormatListFormat(const ListFormat& format);  // back to text

// One row of a list: the fields, in the order the format reads them.
struct ListRow {
  std::vector<std::string> fields;
};

// What one cell shows, as the format reads it from a row.
struct ListCell {
  std::string text;  // already passed through the column's picture
  long icon = 0;     // icon table entry, 0 none (negative: the entry's number as is)
  long level = 0;    // tree level; negative: a contracted node
};
ListCell CellOf(const ListFormat& format, size_t column, const ListRow& row);

}  // namespace kest::runtime
