/*
 * Turns picture texts into records, and records back into texts or sample masks. A text is first
 * trimmed and decoded to 32-bit characters, so positions count characters and not bytes; its type
 * letter then picks one parser, and the numeric, scientific, date and time parsers share one scan
 * for their numbers. Samples are drawn from the record alone. The parsing and building code must
 * keep the same order and codes, since that is what lets a built text be read back. Nothing is
 * kept between calls.
 */
#include "platform/datetime/picture.h"

#include <array>

#include "platform/datetime/chars.h"
#include "platform/text/text.h"

namespace kest::datetime {
namespace {

using chars::IsDigit;

// The numbers of a picture: the first starts at the first digit 1-9 after
// the type letters, the second at the next digit after the first.
struct NumberScan {
  bool first = false;
  std::size_t first_begin = 0, first_end = 0;  // [begin, end) in characters
  unsigned long first_value = 0;
  bool second = false;
  std::size_t second_begin = 0, second_end = 0;
  unsigned long second_value = 0;
};

// A value beyond every BYTE, so that a long run of digits cannot overflow.
constexpr unsigned long kTooBig = 100000;

// The range must hold digits only, as nothing here checks them; an empty one gives 0. The limit is
// tested after each digit, so the value stays at or below 999999 until it is cut to kTooBig, which
// the callers' range checks then refuse.
unsigned long ReadNumber(const std::u32string& s, std::size_t begin, std::size_t end) {
  unsigned long value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    value = value * 10 + static_cast<unsigned long>(s[i] - U'0');
    if (value >= kTooBig) return kTooBig;
  }
  return value;
}

// In "@n-014.2" the "-" and the "0" are passed over; the first number is 14 at [4, 6) and the
// second is 2 at [7, 8).
NumberScan ScanNumbers(const std::u32string& s) {
  NumberScan scan;
  std::size_t i = 2;
  while (i < s.size() && !(s[i] >= U'1' && s[i] <= U'9')) ++i;
  if (i >= s.size()) return scan;
  scan.first = true;
  scan.first_begin = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  scan.first_end = i;
  scan.first_value = ReadNumber(s, scan.first_begin, scan.first_end);
  while (i < s.size() && !IsDigit(s[i])) ++i;
  if (i >= s.size()) return scan;
  scan.second = true;
  scan.second_begin = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  scan.second_end = i;
  scan.second_value = ReadNumber(s, scan.second_begin, scan.second_end);
  return scan;
}

bool IsByte(unsigned long v, unsigned long low = 0) { return v >= low && v <= 255; }

bool EndsBlank(const std::u32string& s) {
  return !s.empty() && (s.back() == U'B' || s.back() == U'b');
}

std::string Clipped(std::string_view s) { return std::string(text::TrimRight(s)); }

bool ParseNumeric(const std::u32string& s, PictureRecord::Numeric& n) {
  const NumberScan scan = ScanNumbers(s);
  if (!scan.first || !IsByte(scan.first_value, 1)) return false;
  n.SIZE = static_cast<BYTE>(scan.first_value);
  if (scan.second) {
    if (!IsByte(scan.second_value)) return false;
    n.DECIMALDIGITS = static_cast<BYTE>(scan.second_value);
    // The character just before the decimals decides. In "@n14_,2" that is the ",", while the "_"
    // after the size is left for the grouping.
    n.DECIMALSEPARATOR = s[scan.second_begin - 1] == U',' ? 2 : 1;
  } else {
    n.DECIMALDIGITS = 0;
    n.DECIMALSEPARATOR = 1;
  }
  // The fill is the character just before the size.
  n.LEADINGCHARACTER = 1;
  // A size right after the type letter has no fill character before it. In "@n014" the size starts
  // at 3, and the "0" at 2 selects zeros.
  if (scan.first_begin > 2) {
    switch (s[scan.first_begin - 1]) {
      case U'0': n.LEADINGCHARACTER = 2; break;
      case U'_': n.LEADINGCHARACTER = 3; break;
      case U'*': n.LEADINGCHARACTER = 4; break;
      default: break;
    }
  }
  // A single character between the numbers is only the decimal separator, so "@n14.2" keeps comma
  // grouping. With two, as in "@n14..2", the first gives the grouping and the second the decimal
  // separator.
  const bool separator_follows = scan.second && scan.second_begin - 1 == scan.first_end;
  const bool size_ends = !scan.second && scan.first_end == s.size();
  n.GROUPING = 1;
  if (!separator_follows && !size_ends) {
    switch (s[scan.first_end]) {
      case U'.': n.GROUPING = 2; break;
      case U'-': n.GROUPING = 3; break;
      case U'_': n.GROUPING = 4; break;
      default: break;
    }
  }
  // Currency: "$", else the text of the first pair of "~".
  std::size_t currency_at = std::u32string::npos;
  if (const auto dollar = s.find(U'$'); dollar != std::u32string::npos) {
    currency_at = dollar;
    n.SYMBOL = "$";
  } else if (const auto open = s.find(U'~'); open != std::u32string::npos) {
    const auto close = s.find(U'~', open + 1);
    // An unclosed "~" or an empty "~~" counts as no currency, and SYMBOL keeps its earlier value.
    if (close != std::u32string::npos && close > open + 1) {
      currency_at = open;
      n.SYMBOL = text::Clip(chars::Encode(s.substr(open + 1, close - open - 1)), kSymbolWidth);
    }
  }
  // The side follows from the place relative to the size: in "@n$14.2" the "$" at 2 comes before
  // the size at 3 and is leading, in "@n14.2$" it is trailing.
  if (currency_at == std::u32string::npos)
    n.CURRENCY = 1;
  else
    n.CURRENCY = currency_at < scan.first_begin ? 2 : 3;
  n.BLANKWHENZERO = EndsBlank(s) ? 1 : 0;
  // The first "-" after the type letter decides. In "@n-14-" it stands before the size and gives a
  // leading sign, so the last "-" only means hyphen grouping.
  const auto minus = s.find(U'-', 2);
  if (minus != std::u32string::npos && minus < scan.first_begin) {
    n.NEGATIVESIGN = 1;
  } else if (minus != std::u32string::npos) {
    n.NEGATIVESIGN = 2;
    if (n.GROUPING == 4) n.GROUPING = 1;
  } else if (s.find(U'(') != std::u32string::npos && s.find(U')') != std::u32string::npos) {
    n.NEGATIVESIGN = 3;
  } else {
    n.NEGATIVESIGN = 4;
  }
  return true;
}

// Both numbers are required and the text between them must match one of four forms exactly:
// "@e12.1" gives width 12 and one leading digit, "@e12" fails. Fitting the digits to the width is
// left to FitWizardLimits.
bool ParseScientific(const std::u32string& s, PictureRecord::Scientific& e) {
  const NumberScan scan = ScanNumbers(s);
  if (!scan.first || !scan.second) return false;
  if (!IsByte(scan.first_value, 1) || !IsByte(scan.second_value)) return false;
  e.NUMBEROFCHARACTERS = static_cast<BYTE>(scan.first_value);
  e.LEADINGDIGITS = static_cast<BYTE>(scan.second_value);
  const std::u32string between = s.substr(scan.first_end, scan.second_begin - scan.first_end);
  if (between == U".") {
    e.SEPARATOR = 1, e.DECIMALSEPARATOR = 1;
  } else if (between == U"..") {
    e.SEPARATOR = 2, e.DECIMALSEPARATOR = 1;
  } else if (between == U"`") {
    e.SEPARATOR = 2, e.DECIMALSEPARATOR = 2;
  } else if (between == U"_.") {
    e.SEPARATOR = 3, e.DECIMALSEPARATOR = 1;
  } else {
    return false;
  }
  e.BLANKWHENZERO = EndsBlank(s) ? 1 : 0;
  return true;
}

// Date and time pictures share their layout: [0]format[separator][B].
template <typename Group>
bool ParseDateOrTime(const std::u32string& s, unsigned long last_format, Group& g) {
  const NumberScan scan = ScanNumbers(s);
  if (!scan.first || scan.first_value < 1 || scan.first_value > last_format) return false;
  g.FORMAT = static_cast<BYTE>(scan.first_value);
  // In "@d06." the "0" before the format gives zero fill, and the "." after it gives SEPARATOR 2.
  // In "@d6" the character before is the type letter, so the fill is blank. The scan starts at 2,
  // so this index is at least 1.
  g.LEADINGCHARACTER = s[scan.first_begin - 1] == U'0' ? 1 : 2;
  g.SEPARATOR = 1;
  if (scan.first_end < s.size()) {
    switch (s[scan.first_end]) {
      case U'.': g.SEPARATOR = 2; break;
      case U'-': g.SEPARATOR = 3; break;
      case U'_': g.SEPARATOR = 4; break;
      case U'`': g.SEPARATOR = 5; break;
      default: break;
    }
  }
  g.BLANKWHENZERO = EndsBlank(s) ? 1 : 0;
  return true;
}

// The closing "P" is looked for only at the end, so inner ones belong to the pattern: "@p#p#p"
// gives "#p#".
bool ParsePattern(const std::u32string& s, PictureRecord::Pattern& p) {
  const std::size_t n = s.size();
  std::u32string pattern;
  if (n >= 2 && chars::Upper(s[n - 1]) == U'B' && chars::Upper(s[n - 2]) == U'P') {
    p.BLANKWHENZERO = 1;
    // Keeps n - 4 from wrapping below zero. In "@pb" the opening letter was itself matched as the
    // closing one; the pattern stays empty and is refused.
    if (n > 4) pattern = s.substr(2, n - 4);
  } else if (n >= 1 && chars::Upper(s[n - 1]) == U'P') {
    p.BLANKWHENZERO = 0;
    if (n > 3) pattern = s.substr(2, n - 3);
  } else {
    return false;
  }
  if (pattern.empty()) return false;
  p.PICTURE = text::Clip(chars::Encode(pattern), kPatternWidth);
  return true;
}

bool ParseString(const std::u32string& s, PictureRecord::String& str) {
  if (s.size() <= 2) return false;
  // Only digits may follow the type letter, so a closing "B" is refused here. "@s020" gives 20,
  // while "@s0" and "@s256" fail the range check.
  for (std::size_t i = 2; i < s.size(); ++i)
    if (!IsDigit(s[i])) return false;
  const unsigned long length = ReadNumber(s, 2, s.size());
  if (!IsByte(length, 1)) return false;
  str.LENGTH = static_cast<BYTE>(length);
  return true;
}

// Indexed by the format number less 1. MaskSample puts the chosen separator in place of each "/",
// so a mask without one, such as "######", is the same for every separator.
constexpr std::array<const char32_t*, 18> kDateMasks = {
    U"##/##/##",   U"##/##/####", U"<<< ##, ####", U"<<<<<<<<< ##, ####", U"##/##/##",
    U"##/##/####", U"## <<< ##",  U"## <<< ####",  U"##/##/##",           U"####/##/##",
    U"######",     U"########",   U"##/##",        U"##/####",            U"##/##",
    U"####/##",    U"##/##/##",   U"## <<<<<<<< #### <"};

constexpr std::array<const char32_t*, 8> kTimeMasks = {
    U"##:##", U"####", U"##:##XM", U"##:##:##", U"######", U"##:##:##XM", U"##:##", U"##:##:##XM"};

// Gives the character shown, where SeparatorCode gives the one written in the picture: code 4
// shows a blank but is written "_", and 5 shows "," but is written "`".
char32_t SeparatorChar(BYTE separator, char32_t standard) {
  switch (separator) {
    case 2: return U'.';
    case 3: return U'-';
    case 4: return U' ';
    case 5: return U',';
    default: return standard;
  }
}

const char* SeparatorCode(BYTE separator) {
  switch (separator) {
    case 2: return ".";
    case 3: return "-";
    case 4: return "_";
    case 5: return "`";
    default: return "";
  }
}

// The sample buffer: 1-based positions; writes outside it are dropped.
class Buffer {
 public:
  Buffer() : cells_(kSampleWidth, U' ') {}
  // Dropping is needed because a width may reach 255 while the buffer has 128 cells; such a sample
  // is cut off at the right.
  void Put(long pos, char32_t c) {
    if (pos >= 1 && pos <= static_cast<long>(cells_.size())) cells_[static_cast<std::size_t>(pos - 1)] = c;
  }
  char32_t Get(long pos) const {
    if (pos >= 1 && pos <= static_cast<long>(cells_.size())) return cells_[static_cast<std::size_t>(pos - 1)];
    return U' ';
  }
  std::string Text() const { return Clipped(chars::Encode(cells_)); }

 private:
  std::u32string cells_;
};

// Works inward from the ends: currency, sign and decimals take their positions and move left or
// right, then digits fill what remains. "@n-14.2" draws "-<<,<<<,<<#.##".
std::string NumericSample(const PictureRecord::Numeric& n) {
  const std::u32string symbol = chars::Decode(text::TrimRight(n.SYMBOL));
  long extra = n.DECIMALDIGITS > 0 ? 1 : 0;
  if (n.CURRENCY != 1) extra += static_cast<long>(symbol.size());
  if (n.NEGATIVESIGN != 1) extra += 1;
  if (extra + n.DECIMALDIGITS >= n.SIZE) return "";
  Buffer b;
  long left = 1, right = n.SIZE;
  if (!symbol.empty() && n.CURRENCY == 2) {
    for (const char32_t c : symbol) b.Put(left++, c);
  } else if (!symbol.empty() && n.CURRENCY == 3) {
    right -= static_cast<long>(symbol.size());
    for (std::size_t i = 0; i < symbol.size(); ++i) b.Put(right + 1 + static_cast<long>(i), symbol[i]);
  }
  switch (n.NEGATIVESIGN) {
    case 1: b.Put(left++, U'-'); break;
    case 2: b.Put(right--, U'-'); break;
    case 3:
      b.Put(left++, U'(');
      b.Put(right--, U')');
      break;
    default: break;
  }
  // A fill other than clip replaces the group character as well, so those masks show no grouping.
  char32_t fill = U'<', group = U',';
  switch (n.LEADINGCHARACTER) {
    case 2: fill = group = U'#'; break;
    case 3: fill = group = U'<'; break;
    case 4: fill = group = U'*'; break;
    default:
      switch (n.GROUPING) {
        case 2: group = U'.'; break;
        case 3: group = U'-'; break;
        case 4: group = U'<'; break;
        default: group = U','; break;
      }
      break;
  }
  if (n.DECIMALDIGITS > 0) {
    for (long k = 0; k < n.DECIMALDIGITS; ++k) b.Put(right - k, U'#');
    b.Put(right - n.DECIMALDIGITS, n.DECIMALSEPARATOR == 2 ? U',' : U'.');
    right -= n.DECIMALDIGITS + 1;
  }
  // Counts leftwards from the units position, which is drawn as "#"; each fourth position then
  // takes the group character.
  long count = 1;
  for (long pos = right; pos >= left; --pos, ++count)
    b.Put(pos, count == 1 ? U'#' : (count % 4 == 0 ? group : fill));
  // A group character must not open the number. "@n-12.2" leaves eight positions for whole digits
  // and the eighth would be ",", so it becomes "<": "-<<<<,<<#.##".
  if (b.Get(left) == group) b.Put(left, fill);
  return b.Text();
}

// The sign is at 1, the leading digits start at 2 with the separator after them, and the exponent
// takes the last five positions. "@e12.1" draws "-#.####E±###".
std::string ScientificSample(const PictureRecord::Scientific& e) {
  const long width = e.NUMBEROFCHARACTERS, leading = e.LEADINGDIGITS;
  if (width < 8) return "";
  Buffer b;
  b.Put(1, U'-');
  for (long pos = 3 + leading; pos <= width - 5; ++pos) b.Put(pos, U'#');
  b.Put(2 + leading, e.DECIMALSEPARATOR == 2 ? U',' : U'.');
  const char32_t group = e.SEPARATOR == 2 ? U'.' : (e.SEPARATOR == 3 ? U'<' : U',');
  long count = 1;
  for (long pos = 1 + leading; pos >= 2; --pos, ++count) b.Put(pos, count % 4 == 0 ? group : U'#');
  if (b.Get(2) == group) b.Put(2, U'#');
  const char32_t exponent[] = {U'E', U'±', U'#', U'#', U'#'};
  // Written last, so the exponent wins the cells it shares with too many leading digits.
  for (long k = 0; k < 5; ++k) b.Put(width - 4 + k, exponent[k]);
  return b.Text();
}

// For "@d6." the mask "##/##/####" gets "." for each "/", and blank fill turns the first position
// into "<", giving "<#.##.####".
std::string MaskSample(const char32_t* mask, char32_t standard, BYTE separator, BYTE leading) {
  std::u32string s = mask;
  const char32_t chosen = SeparatorChar(separator, standard);
  for (auto& c : s)
    if (c == standard) c = chosen;
  if (leading == 2 && !s.empty()) s[0] = U'<';
  return chars::Encode(s);
}

}  // namespace

bool ParsePicture(std::string_view picture, PictureRecord& record) {
  // Trailing blanks must go first, because the parsers look for "B", "P" or the last digit at the
  // very end of the text.
  const std::u32string s = chars::Decode(text::TrimRight(picture));
  if (s.size() < 2 || s[0] != U'@') return false;
  switch (chars::Upper(s[1])) {
    case U'N':
      record.TYPE = kPictureNumeric;
      return ParseNumeric(s, record.NUMERIC);
    case U'E':
      record.TYPE = kPictureScientific;
      return ParseScientific(s, record.SCIENTIFIC);
    case U'D':
      record.TYPE = kPictureDate;
      return ParseDateOrTime(s, 18, record.DATE);
    case U'T':
      record.TYPE = kPictureTime;
      return ParseDateOrTime(s, 8, record.TIME);
    case U'P':
      record.TYPE = kPicturePattern;
      return ParsePattern(s, record.PATTERN);
    case U'S':
      record.TYPE = kPictureString;
      return ParseString(s, record.STRING);
    default:
      return false;
  }
}

void FitWizardLimits(PictureRecord& record) {
  auto& e = record.SCIENTIFIC;
  // Must come before the next step: with a width of at least 7, the subtraction there cannot go
  // negative and wrap in a BYTE. Width 5 with 6 leading digits becomes width 10 with 3.
  if (e.NUMBEROFCHARACTERS < 7) e.NUMBEROFCHARACTERS = 10;
  if (e.NUMBEROFCHARACTERS - e.LEADINGDIGITS < 7)
    e.LEADINGDIGITS = static_cast<BYTE>(e.NUMBEROFCHARACTERS - 7);
}

std::string BuildPicture(const PictureRecord& record) {
  std::string out;
  switch (record.TYPE) {
    case kPictureNumeric: {
      const auto& n = record.NUMERIC;
      const std::string symbol = Clipped(n.SYMBOL);
      const std::string currency =
          symbol.empty() ? "" : (symbol == "$" ? "$" : "~" + symbol + "~");
      // Keeps the order ParseNumeric relies on: a sign or currency before the size is leading, one
      // after it is trailing, and the fill must touch the size.
      out = "@N";
      if (n.CURRENCY == 2) out += currency;
      if (n.NEGATIVESIGN == 1) out += "-";
      if (n.NEGATIVESIGN == 3) out += "(";
      if (n.LEADINGCHARACTER == 2) out += "0";
      if (n.LEADINGCHARACTER == 3) out += "_";
      if (n.LEADINGCHARACTER == 4) out += "*";
      out += std::to_string(n.SIZE);
      if (n.GROUPING == 2) out += ".";
      if (n.GROUPING == 3) out += "-";
      if (n.GROUPING == 4) out += "_";
      // Zero decimals write no separator either, since a lone "." after the size would read back
      // as period grouping.
      if (n.DECIMALDIGITS > 0) {
        out += n.DECIMALSEPARATOR == 2 ? "," : ".";
        out += std::to_string(n.DECIMALDIGITS);
      }
      if (n.NEGATIVESIGN == 2) out += "-";
      if (n.NEGATIVESIGN == 3) out += ")";
      if (n.CURRENCY == 3) out += currency;
      if (n.BLANKWHENZERO) out += "B";
      return out;
    }
    case kPictureScientific: {
      const auto& e = record.SCIENTIFIC;
      const char* separator = ".";
      if (e.SEPARATOR == 2 && e.DECIMALSEPARATOR == 1) separator = "..";
      if (e.SEPARATOR == 2 && e.DECIMALSEPARATOR == 2) separator = "`";
      if (e.SEPARATOR == 3 && e.DECIMALSEPARATOR == 1) separator = "_.";
      out = "@E" + std::to_string(e.NUMBEROFCHARACTERS) + separator + std::to_string(e.LEADINGDIGITS);
      if (e.BLANKWHENZERO) out += "B";
      return out;
    }
    case kPictureDate:
    case kPictureTime: {
      const bool date = record.TYPE == kPictureDate;
      const BYTE leading = date ? record.DATE.LEADINGCHARACTER : record.TIME.LEADINGCHARACTER;
      out = date ? "@D" : "@T";
      if (leading == 1) out += "0";
      out += std::to_string(date ? record.DATE.FORMAT : record.TIME.FORMAT);
      out += SeparatorCode(date ? record.DATE.SEPARATOR : record.TIME.SEPARATOR);
      if (date ? record.DATE.BLANKWHENZERO : record.TIME.BLANKWHENZERO) out += "B";
      return out;
    }
    case kPicturePattern: {
      const std::string pattern = Clipped(record.PATTERN.PICTURE);
      // ParsePattern refuses an empty pattern, so no picture text is built for one.
      if (pattern.empty()) return "";
      out = "@P" + pattern + "P";
      if (record.PATTERN.BLANKWHENZERO) out += "B";
      return out;
    }
    case kPictureString:
      return "@S" + std::to_string(record.STRING.LENGTH);
    default:
      return "";
  }
}

std::string PictureSample(const PictureRecord& record) {
  switch (record.TYPE) {
    case kPictureNumeric:
      return NumericSample(record.NUMERIC);
    case kPictureScientific:
      return ScientificSample(record.SCIENTIFIC);
    case kPictureDate:
      // A record need not come from ParsePicture, so the format is checked before it indexes the
      // mask table.
      if (record.DATE.FORMAT < 1 || record.DATE.FORMAT > 18) return "";
      return MaskSample(kDateMasks[record.DATE.FORMAT - 1], U'/', record.DATE.SEPARATOR,
                        record.DATE.LEADINGCHARACTER);
    case kPictureTime:
      if (record.TIME.FORMAT < 1 || record.TIME.FORMAT > 8) return "";
      return MaskSample(kTimeMasks[record.TIME.FORMAT - 1], U':', record.TIME.SEPARATOR,
                        record.TIME.LEADINGCHARACTER);
    case kPicturePattern:
      return Clipped(text::Clip(record.PATTERN.PICTURE, kSampleWidth));
    case kPictureString:
      // LENGTH may reach 255, so a longer string is cut to the sample width: 200 shows 128 "$".
      return std::string(std::min<std::size_t>(record.STRING.LENGTH, kSampleWidth), '$');
    default:
      return "";
  }
}

std::string FormulaFrameSample(std::string_view picture) {
  PictureRecord record;
  // A failed parse may leave the record partly filled, so it is dropped and not drawn.
  if (!ParsePicture(picture, record)) return "";
  return PictureSample(record);
}

}  // namespace kest::datetime
