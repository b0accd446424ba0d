/*
 * Turns the column format text of a list into columns and back, and reads cells out of rows by the
 * result. ParseListFormat walks the text once and, on the way, settles which row fields each
 * column reads. CellOf relies on those positions, so its columns should come from the parser: one
 * built by hand reads field 0 until its textField is set. FormatListFormat does not write the
 * positions, since parsing its text again derives them.
 */
#include <cctype>
#include <cstdlib>

#include "platform/runtime/list_format.h"
#include "platform/runtime/picture.h"

namespace kest::runtime {
namespace {

// The cast is needed because isdigit is undefined for negative values, which the bytes of
// non-Latin text can be where char is signed.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsJustify(char c) { return c == 'L' || c == 'R' || c == 'C' || c == 'D'; }

// The position i also indexes the parser's own text, as both view the same characters. peek()
// gives a NUL at the end, so tests for a given mark need no separate check of the length.
struct Reader {
  std::string_view s;
  size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
  // With no digit here the result is 0 and i stays, which is how "##" comes to be refused as a
  // field number.
  int number() {
    int n = 0;
    while (!done() && IsDigit(s[i])) n = n * 10 + (s[i++] - '0');
    return n;
  }
  // "(...)" -> the inside; i stays when there is none
  bool bracket(std::string& inside) {
    if (peek() != '(') return false;
    size_t close = s.find(')', i);
    if (close == std::string_view::npos) return false;
    inside = std::string(s.substr(i + 1, close - i - 1));
    i = close + 1;
    return true;
  }
};

int ToInt(const std::string& t) { return std::atoi(t.c_str()); }

}  // namespace

bool ListFormat::anyHeader() const {
  for (auto& c : columns)
    if (c.hasHeader) return true;
  return false;
}

// The highest field used plus one, taken over all columns because "#n#" can send a later column
// back to an earlier field. A coloured column's four colour fields have no index of their own and
// are added by hand: "40L*IT" needs 0 + 1 + 1 + 1 + 4 = 7.
int ListFormat::fieldsPerRow() const {
  int n = 0;
  for (auto& c : columns) {
    n = std::max(n, c.textField + 1);
    n = std::max(n, c.iconField + 1);
    n = std::max(n, c.levelField + 1);
    if (c.colored) n = std::max(n, c.textField + 1 + (c.icon ? 1 : 0) + (c.tree ? 1 : 0) + 4);
  }
  return n;
}

ListFormat ParseListFormat(std::string_view text) {
  ListFormat f;
  Reader r{text};
  int field = 0;
  while (!r.done()) {
    // A column has to open with its width. On this and the other failures the column being read is
    // dropped, while those already finished stay in the result with ok false.
    if (!IsDigit(r.peek())) {
      f.ok = false;
      break;
    }
    ListColumn c;
    c.width = r.number();
    if (IsJustify(r.peek())) c.justify = text[r.i++];
    std::string inside;
    if (r.bracket(inside)) c.indent = ToInt(inside);
    // modifiers up to the header, the picture or the next column
    while (!r.done() && r.peek() != '~' && r.peek() != '@' && !IsDigit(r.peek())) {
      char m = text[r.i++];
      switch (m) {
        case '|': c.rightBorder = true; break;
        case 'M': c.resizable = true; break;
        case 'I':
        case 'J': c.icon = true; break;
        case 'T':
          c.tree = true;
          if (r.bracket(inside)) c.treeFlags = inside;
          break;
        case '*': c.colored = true; break;
        case 'S':
          if (r.bracket(inside)) c.scrollWidth = ToInt(inside);
          break;
        default:
          c.otherModifiers += m;
          if (r.bracket(inside)) c.otherModifiers += "(" + inside + ")";
          break;
      }
    }
    if (r.peek() == '~') {
      size_t close = text.find('~', r.i + 1);
      if (close == std::string_view::npos) {
        f.ok = false;
        break;
      }
      // Kept apart from the header's text, so that "~~" still counts as a header, an empty one.
      c.hasHeader = true;
      c.header = std::string(text.substr(r.i + 1, close - r.i - 1));
      r.i = close + 1;
      if (IsJustify(r.peek())) {
        c.headerJustify = text[r.i++];
        if (r.bracket(inside)) c.headerIndent = ToInt(inside);
      }
    }
    if (r.peek() == '@') {
      size_t close = text.find('@', r.i + 1);
      if (close == std::string_view::npos) {
        f.ok = false;
        break;
      }
      c.picture = std::string(text.substr(r.i, close - r.i));
      r.i = close + 1;
    }
    if (r.peek() == '#') {
      ++r.i;
      const int n = r.number();
      if (n < 1 || r.peek() != '#') {
        f.ok = false;
        break;
      }
      ++r.i;
      c.fieldNumber = n;
      // Later columns count on from here: after "#3#" the text is field 2 and the next plain
      // column starts at field 3.
      field = n - 1;
    }
    // The order of these steps is the layout of a row: text, four colours, icon, level. For
    // "40L*IT" that gives text 0, colours 1 to 4, icon 5 and level 6, and the next column starts
    // at 7.
    c.textField = field++;
    if (c.colored) field += 4;
    if (c.icon) c.iconField = field++;
    if (c.tree) c.levelField = field++;
    f.columns.push_back(std::move(c));
  }
  return f;
}

// Writes one fixed order of modifiers, so the text may differ from what was parsed: "J" comes back
// as "I", and the letters merely kept follow the known ones.
std::string FormatListFormat(const ListFormat& f) {
  std::string out;
  for (auto& c : f.columns) {
    out += std::to_string(c.width);
    out += c.justify;
    if (c.indent) out += "(" + std::to_string(c.indent) + ")";
    if (c.rightBorder) out += '|';
    if (c.resizable) out += 'M';
    if (c.colored) out += '*';
    if (c.icon) out += 'I';
    if (c.tree) {
      out += 'T';
      if (!c.treeFlags.empty()) out += "(" + c.treeFlags + ")";
    }
    if (c.scrollWidth) out += "S(" + std::to_string(c.scrollWidth) + ")";
    out += c.otherModifiers;
    if (c.hasHeader) {
      out += "~" + c.header + "~";
      if (c.headerJustify) {
        out += c.headerJustify;
        if (c.headerIndent) out += "(" + std::to_string(c.headerIndent) + ")";
      }
    }
    if (!c.picture.empty()) out += c.picture + "@";
    if (c.fieldNumber > 0) out += "#" + std::to_string(c.fieldNumber) + "#";
  }
  return out;
}

ListCell CellOf(const ListFormat& f, size_t column, const ListRow& row) {
  ListCell cell;
  if (column >= f.columns.size()) return cell;
  const ListColumn& c = f.columns[column];
  auto field = [&](int i) -> std::string {
    // A row with too few fields reads as blank text there, which atol then turns into icon 0 or
    // level 0.
    return i >= 0 && static_cast<size_t>(i) < row.fields.size() ? row.fields[static_cast<size_t>(i)] : std::string();
  };
  cell.text = FormatPicture(c.picture, field(c.textField));
  if (c.iconField >= 0) cell.icon = std::atol(field(c.iconField).c_str());
  if (c.levelField >= 0) cell.level = std::atol(field(c.levelField).c_str());
  return cell;
}

}  // namespace kest::runtime
