/*
 * Compiles picture strings such as "@N-10.2" or "@D6" into PictureRecord values, and uses those
 * records to turn a Value into display text and to read such text back. Compile picks a parser by
 * the letter after "@"; FormatField and Deformat then branch on the resulting TYPE, so a picture
 * used repeatedly can be compiled once and passed as a record. Numbers travel as Decimal and digit
 * strings rather than doubles. Date and time code also depends on one shared, mutex-guarded locale
 * table, which starts as the Russian texts until SetLocaleTexts replaces it.
 */
#include "platform/datetime/format.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/datetime/chars.h"
#include "platform/datetime/datetime.h"
#include "platform/text/text.h"

namespace kest::datetime {
namespace {

using chars::IsDigit;

// --- locale texts -----------------------------------------------------------

std::mutex g_locale_mutex;
// Guarded by g_locale_mutex and null until first use. The pointed-to texts are const, so a holder
// of the pointer can read them without the lock.
std::shared_ptr<const LocaleTexts> g_locale;

// Hands out a snapshot. A caller takes it once and keeps the pointer for the whole operation, so a
// concurrent SetLocaleTexts cannot change the texts halfway through or free strings the caller
// still refers to.
std::shared_ptr<const LocaleTexts> Locale() {
  std::lock_guard lock(g_locale_mutex);
  if (!g_locale) g_locale = std::make_shared<const LocaleTexts>(RussianLocaleTexts());
  return g_locale;
}

// --- strict reading of picture text -------------------------------------------

// Reads a run of digits at s[i] into value (at most 255, or fails).
bool ReadByteNumber(const std::u32string& s, std::size_t& i, bool nonzero_first, BYTE& value) {
  // At least one digit is required, so an absent number is a failure and not 0.
  if (i >= s.size() || !IsDigit(s[i])) return false;
  // With nonzero_first a leading 0 is refused: sizes and format numbers start at 1, and a 0 in
  // front of them is a fill flag the caller has already consumed.
  if (nonzero_first && s[i] == U'0') return false;
  unsigned long n = 0;
  while (i < s.size() && IsDigit(s[i])) {
    n = n * 10 + static_cast<unsigned long>(s[i] - U'0');
    // Checked after every digit, so n stays small however long the run is. On this failure i has
    // already moved, so callers give up on the whole picture instead of trying another reading.
    if (n > 255) return false;
    ++i;
  }
  value = static_cast<BYTE>(n);
  return true;
}

// A currency at s[i]: "$" or "~symbol~".
bool ReadCurrency(const std::u32string& s, std::size_t& i, std::string& symbol) {
  if (i >= s.size()) return false;
  if (s[i] == U'$') {
    symbol = "$";
    ++i;
    return true;
  }
  if (s[i] != U'~') return false;
  const auto close = s.find(U'~', i + 1);
  // An unclosed "~", an empty "~~" and a symbol above kSymbolWidth characters all fail with i
  // unmoved. The caller then meets the "~" where it expects something else, and the picture is
  // rejected.
  if (close == std::u32string::npos || close == i + 1 || close - i - 1 > kSymbolWidth) return false;
  symbol = chars::Encode(s.substr(i + 1, close - i - 1));
  i = close + 1;
  return true;
}

// A point or comma introduces decimals when a digit follows it directly. This is what separates
// "@N10.2" (two decimals) from the first period of "@N10..2" (period grouping, then two decimals).
bool IsDecimalAt(const std::u32string& s, std::size_t i) {
  return i + 1 < s.size() && (s[i] == U'.' || s[i] == U',') && IsDigit(s[i + 1]);
}

// Reads the parts strictly left to right: currency, sign, fill, size, grouping, decimals, closing
// sign, currency, B. Each optional part advances i only when present, so the order of these steps
// is the grammar.
bool CompileNumeric(const std::u32string& s, PictureRecord::Numeric& n) {
  std::size_t i = 2;
  n = {};
  // 1 means no currency and 4 means no sign. The later steps test for exactly these values to
  // decide whether a trailing currency or a trailing sign may still be accepted.
  n.CURRENCY = 1;
  n.NEGATIVESIGN = 4;
  n.DECIMALDIGITS = 0;
  if (ReadCurrency(s, i, n.SYMBOL)) n.CURRENCY = 2;
  if (i < s.size() && s[i] == U'-') n.NEGATIVESIGN = 1, ++i;
  else if (i < s.size() && s[i] == U'(') n.NEGATIVESIGN = 3, ++i;
  // The fill flag must be taken before the size, because ReadByteNumber refuses a size that starts
  // with 0: in "@N08" the 0 selects zero fill and 8 is the size.
  if (i < s.size()) {
    switch (s[i]) {
      case U'0': n.LEADINGCHARACTER = 2, ++i; break;
      case U'_': n.LEADINGCHARACTER = 3, ++i; break;
      case U'*': n.LEADINGCHARACTER = 4, ++i; break;
      default: break;
    }
  }
  if (!ReadByteNumber(s, i, true, n.SIZE)) return false;
  // A separator followed by a digit is left for the decimals step below. Otherwise one character
  // here may select the grouping.
  if (i < s.size() && !IsDecimalAt(s, i)) {
    const bool signed_before = n.NEGATIVESIGN == 1 || n.NEGATIVESIGN == 3;
    switch (s[i]) {
      case U'.': n.GROUPING = 2, ++i; break;
      case U'_': n.GROUPING = 4, ++i; break;
      // "@N10-" is left alone here and becomes a trailing sign below. "@N10--" takes the first
      // hyphen as grouping and the second as the sign, and "@N-10-" has its sign already, so its
      // last hyphen is grouping.
      case U'-':
        // "-" after the size is the trailing sign, unless the sign stands
        // elsewhere or another sign or the decimals follow.
        if (signed_before || (i + 1 < s.size() && s[i + 1] == U'-') || IsDecimalAt(s, i + 1))
          n.GROUPING = 3, ++i;
        break;
      default: break;
    }
  }
  if (IsDecimalAt(s, i)) {
    n.DECIMALSEPARATOR = s[i] == U',' ? 2 : 1;
    ++i;
    // A zero is allowed here, unlike in the size, so "@N10.0" is accepted and shows no fraction.
    if (!ReadByteNumber(s, i, false, n.DECIMALDIGITS)) return false;
  }
  // An opening "(" makes the closing ")" mandatory; a trailing "-" counts as the sign only when no
  // leading sign was read.
  if (i < s.size() && s[i] == U'-' && n.NEGATIVESIGN == 4) n.NEGATIVESIGN = 2, ++i;
  else if (n.NEGATIVESIGN == 3) {
    if (i >= s.size() || s[i] != U')') return false;
    ++i;
  }
  // A symbol in front rules out one behind: with CURRENCY already 2 a second symbol is not read,
  // and the end check below rejects it.
  if (n.CURRENCY == 1 && ReadCurrency(s, i, n.SYMBOL)) n.CURRENCY = 3;
  if (i < s.size() && (s[i] == U'B' || s[i] == U'b')) n.BLANKWHENZERO = 1, ++i;
  // Anything left over makes the picture invalid, so a misspelt or misplaced part is not silently
  // ignored.
  return i == s.size();
}

// Reads the total width, a separator mark that fixes both grouping and decimal character, and the
// number of positions before the decimal separator. "@E12.3" gives width 12 and 3 leading
// positions.
bool CompileScientific(const std::u32string& s, PictureRecord::Scientific& e) {
  std::size_t i = 2;
  e = {};
  if (!ReadByteNumber(s, i, true, e.NUMBEROFCHARACTERS)) return false;
  // The two-period form has to be tested before the single period; otherwise the second period
  // would be met where the leading digits are expected and the picture would fail.
  if (i + 1 < s.size() && s[i] == U'.' && s[i + 1] == U'.') {
    e.SEPARATOR = 2, e.DECIMALSEPARATOR = 1, i += 2;
  } else if (i < s.size() && s[i] == U'.') {
    e.SEPARATOR = 1, e.DECIMALSEPARATOR = 1, i += 1;
  } else if (i < s.size() && s[i] == U'`') {
    e.SEPARATOR = 2, e.DECIMALSEPARATOR = 2, i += 1;
  } else if (i + 1 < s.size() && s[i] == U'_' && s[i + 1] == U'.') {
    e.SEPARATOR = 3, e.DECIMALSEPARATOR = 1, i += 2;
  } else {
    return false;
  }
  if (!ReadByteNumber(s, i, false, e.LEADINGDIGITS)) return false;
  if (i < s.size() && (s[i] == U'B' || s[i] == U'b')) e.BLANKWHENZERO = 1, ++i;
  return i == s.size();
}

// Dates and times share one grammar and differ in the highest format number, passed as
// last_format. Group is the record member to fill.
template <typename Group>
bool CompileDateOrTime(const std::u32string& s, BYTE last_format, Group& g) {
  std::size_t i = 2;
  g = {};
  g.LEADINGCHARACTER = 2;
  // One 0 before the format number keeps leading zeros in the output; without it LEADINGCHARACTER
  // stays 2 and the formatters may blank the first one. "@D06" is format 6 with zeros kept, while
  // "@D006" fails because the number itself may not start with 0.
  if (i < s.size() && s[i] == U'0') g.LEADINGCHARACTER = 1, ++i;
  if (!ReadByteNumber(s, i, true, g.FORMAT) || g.FORMAT > last_format) return false;
  // 1 stands for the standard separator, "/" for dates and ":" for times. For date format 17 it
  // also means that the locale's separator may take over.
  g.SEPARATOR = 1;
  if (i < s.size()) {
    switch (s[i]) {
      case U'.': g.SEPARATOR = 2, ++i; break;
      case U'-': g.SEPARATOR = 3, ++i; break;
      case U'_': g.SEPARATOR = 4, ++i; break;
      case U'`': g.SEPARATOR = 5, ++i; break;
      default: break;
    }
  }
  if (i < s.size() && (s[i] == U'B' || s[i] == U'b')) g.BLANKWHENZERO = 1, ++i;
  return i == s.size();
}

// The pattern sits between the "P" after "@" and a closing "P", optionally followed by "B".
// Everything in between is kept literally, including blanks and digits.
bool CompilePattern(const std::u32string& s, PictureRecord::Pattern& p) {
  const std::size_t n = s.size();
  std::u32string pattern;
  p = {};
  // The longer ending is tried first. n - 4 drops "@P" and "PB", so "@P##PB" with n = 6 leaves the
  // two characters "##"; the size test keeps at least one pattern character.
  if (n > 4 && chars::Upper(s[n - 1]) == U'B' && chars::Upper(s[n - 2]) == U'P') {
    p.BLANKWHENZERO = 1;
    pattern = s.substr(2, n - 4);
  } else if (n > 3 && chars::Upper(s[n - 1]) == U'P') {
    pattern = s.substr(2, n - 3);
  } else {
    return false;
  }
  if (pattern.size() > kPatternWidth) return false;
  // A pattern without a digit position could show no value, so it is refused. FormatPattern can
  // therefore count on at least one position in a compiled pattern.
  if (pattern.find_first_of(U"#<") == std::u32string::npos) return false;
  p.PICTURE = chars::Encode(pattern);
  return true;
}

bool CompileString(const std::u32string& s, PictureRecord::String& str) {
  std::size_t i = 2;
  if (!ReadByteNumber(s, i, true, str.LENGTH)) return false;
  return i == s.size();
}

// --- pieces of formatting ---------------------------------------------------

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Always two digits: 5 gives "05", and 2024 would give "24".
std::string Pad2(int v) {
  std::string s = std::to_string(v % 100);
  return s.size() < 2 ? "0" + s : s;
}

std::string Pad4(int v) {
  std::string s = std::to_string(v);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

std::string_view Trim(std::string_view s) { return text::Trim(s); }

// The integer a date, time or pattern is shown from.
bool IntegerOf(const Value& v, std::int64_t& out) { return ToInt64(v.AsNumber(), out); }

// Maps a separator code from the record to its character; 1 and unknown codes yield the standard
// character the caller supplies.
char32_t SeparatorChar(BYTE separator, char32_t standard) {
  switch (separator) {
    case 2: return U'.';
    case 3: return U'-';
    case 4: return U' ';
    case 5: return U',';
    default: return standard;
  }
}

std::string SeparatorText(BYTE separator, char32_t standard) {
  std::string out;
  text::AppendUtf8(out, SeparatorChar(separator, standard));
  return out;
}

// --- numbers ------------------------------------------------------------------

char GroupChar(const PictureRecord::Numeric& n) {
  switch (n.GROUPING) {
    case 2: return '.';
    case 3: return '-';
    case 4: return ' ';
    default: return ',';
  }
}

// Builds the parts separately, measures them, then fills up to SIZE. A value that does not fit is
// shown as SIZE "#" characters and is never cut, since a number with digits missing would look
// valid.
std::string FormatNumeric(const Decimal& v, const PictureRecord::Numeric& n) {
  const std::size_t size = n.SIZE;
  const Digits d = DigitsOf(v, n.DECIMALDIGITS);
  // Tested after rounding, so 0.004 with two decimals counts as zero and is blanked too. For the
  // same reason a small negative value shows no minus sign.
  if (d.IsZero() && n.BLANKWHENZERO) return Repeat(' ', size);
  std::string integer = d.integer;
  // Grouping applies to LEADINGCHARACTER 1 alone; the other codes show the integer digits
  // unbroken.
  if (n.LEADINGCHARACTER == 1) {
    std::string grouped;
    const char group = GroupChar(n);
    for (std::size_t k = 0; k < integer.size(); ++k) {
      // A group character goes in wherever the number of digits still to come is a multiple of
      // three. For "1234567" that is k = 1 (6 left) and k = 4 (3 left), giving "1,234,567".
      if (k > 0 && (integer.size() - k) % 3 == 0) grouped += group;
      grouped += integer[k];
    }
    integer = grouped;
  }
  std::string fraction;
  if (n.DECIMALDIGITS > 0) fraction = (n.DECIMALSEPARATOR == 2 ? "," : ".") + d.fraction;
  std::string lead_sign, trail_sign;
  // Codes 2 and 3 reserve their sign positions with blanks for positive values, so digits line up
  // in a column. The default case reserves nothing: a minus sign takes room only when the value is
  // negative.
  switch (n.NEGATIVESIGN) {
    case 2: trail_sign = d.negative ? "-" : " "; break;
    case 3:
      lead_sign = d.negative ? "(" : " ";
      trail_sign = d.negative ? ")" : " ";
      break;
    default:  // leading, and a negative value in a picture without a sign
      lead_sign = d.negative ? "-" : "";
      break;
  }
  const std::string symbol(text::TrimRight(n.SYMBOL));
  const std::string lead_currency = n.CURRENCY == 2 ? symbol : "";
  const std::string trail_currency = n.CURRENCY == 3 ? symbol : "";
  // The currency is measured with text::Length and not size(), as the symbol is the one part here
  // that may hold characters outside ASCII.
  const std::size_t used = text::Length(lead_currency) + lead_sign.size() + integer.size() +
                           fraction.size() + trail_sign.size() + text::Length(trail_currency);
  if (used > size) return Repeat('#', size);
  const std::size_t pad = size - used;
  // Zero or asterisk fill goes between the sign and the digits, blank fill goes before everything.
  // For -12.5 in size 8 with one decimal, used is 5 and pad is 3: "-00012.5" with zeros, "
  // -12.5" with blanks.
  if (n.LEADINGCHARACTER == 2 || n.LEADINGCHARACTER == 4) {
    const char fill = n.LEADINGCHARACTER == 2 ? '0' : '*';
    return lead_currency + lead_sign + Repeat(fill, pad) + integer + fraction + trail_sign +
           trail_currency;
  }
  return Repeat(' ', pad) + lead_currency + lead_sign + integer + fraction + trail_sign +
         trail_currency;
}

// Reads leniently: apart from digits, the point and the sign marks, characters are skipped, so
// text without the full layout of the picture is accepted. Text without digits reads as 0; digits
// that do not fit a Decimal give nothing.
std::optional<Decimal> DeformatNumeric(std::string_view input, const PictureRecord::Numeric& n) {
  std::string text(input);
  const std::string symbol(text::TrimRight(n.SYMBOL));
  // The symbol is removed first, because a digit, point or hyphen inside it would otherwise be
  // read as part of the number.
  if (n.CURRENCY != 1 && !symbol.empty()) {
    if (const auto at = text.find(symbol); at != std::string::npos) text.erase(at, symbol.size());
  }
  const char decimal = n.DECIMALSEPARATOR == 2 ? ',' : '.';
  // '\0' stands for no grouping. It differs from both decimal characters, so the first separator
  // found is then taken as the point.
  const char group = n.LEADINGCHARACTER == 1 ? GroupChar(n) : '\0';
  // When the grouping and the decimal separator are one character, only
  // the last one can be the point.
  std::size_t point = std::string::npos;
  // With period for both roles, "1.234.50" splits at the last period into 1234 and 50. If the
  // picture has no decimals, point stays npos and all digits go to the integer part.
  if (decimal != group)
    point = text.find(decimal);
  else if (n.DECIMALDIGITS > 0)
    point = text.rfind(decimal);
  const auto first_digit = text.find_first_of("0123456789");
  const auto last_digit = text.find_last_of("0123456789");
  bool negative = false;
  std::string integer, fraction;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      (point != std::string::npos && i > point ? fraction : integer) += c;
    } else if (c == '(') {
      negative = true;
    } else if (c == '-') {
      // With hyphen grouping, a hyphen between the first and last digit is a group mark, and one
      // outside them is the sign. "1-234-" therefore reads as -1234.
      const bool between = first_digit != std::string::npos && i > first_digit && i < last_digit;
      if (!(group == '-' && between)) negative = true;
    }
  }
  if (integer.empty() && fraction.empty()) return Decimal{0, 0};
  return DecimalFromDigits(negative, integer, fraction);
}

// --- scientific -----------------------------------------------------------------

// The positions before the decimal separator, left to right: true for a
// digit, false for a grouping character.
std::vector<bool> LeadingMask(int leading) {
  // Positions are counted from the right and every fourth is a grouping character, except when it
  // would be the leftmost. Five positions give digit, group, digit, digit, digit; four give four
  // digits, as a group mark with nothing before it would waste the place.
  std::vector<bool> mask(static_cast<std::size_t>(leading), true);
  for (int count = 1; count <= leading; ++count) {
    const bool group = count % 4 == 0 && count != leading;
    mask[static_cast<std::size_t>(leading - count)] = !group;
  }
  return mask;
}

// Lays out sign, leading positions, point, fraction, "E", exponent sign and three exponent digits.
// The value is reduced to a string of significant digits and a power of ten, rounded once to the
// digits that can be shown, and then split at the point.
std::string FormatScientific(const Decimal& v, const PictureRecord::Scientific& e) {
  const int width = e.NUMBEROFCHARACTERS, leading = e.LEADINGDIGITS;
  const auto size = static_cast<std::size_t>(width);
  if (v.IsZero() && e.BLANKWHENZERO) return Repeat(' ', size);
  // The 7 fixed characters are the sign, the point, "E", the exponent's sign and its three digits.
  // "@E12.3" leaves 12 - 7 - 3 = 2 fraction digits.
  const int fraction_digits = width - 7 - leading;
  if (fraction_digits < 0) return Repeat('#', size);
  const std::vector<bool> mask = LeadingMask(leading);
  int k = 0;
  for (const bool digit : mask) k += digit ? 1 : 0;
  // Grouping marks use up leading positions, so the digits kept are the digit positions of the
  // mask plus the fraction, which can be fewer than leading + fraction_digits.
  const int kept = k + fraction_digits;
  if (kept == 0) return Repeat('#', size);

  std::string digits;   // the mantissa's digits, kept of them
  long exponent = 0;
  const bool negative = v.units < 0;
  if (v.IsZero()) {
    digits = Repeat('0', static_cast<std::size_t>(kept));
  } else {
    // Asks for as many places as the value has, so nothing is rounded here. Rounding at this point
    // and again below could push a digit up twice.
    const Digits all = DigitsOf(v, v.places > 0 ? v.places : 0);
    std::string s = all.integer == "0" ? all.fraction : all.integer + all.fraction;
    // |v| = 0.s x 10^q
    long q = static_cast<long>(all.integer == "0" ? 0 : all.integer.size());
    // A nonzero value has a nonzero digit, so the search succeeds. Each zero skipped lowers q by
    // one: 0.05 starts as "05" with q = 0 and becomes "5" with q = -1, that is 0.5 x 10^-1.
    const auto first = s.find_first_not_of('0');
    q -= static_cast<long>(first);
    s = s.substr(first);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    // Rounds half away from zero on the digit string. With 5 digits kept, 1234.567 is "1234567",
    // whose sixth digit 6 raises "12345" to "12346".
    if (static_cast<int>(s.size()) > kept) {
      const bool up = s[static_cast<std::size_t>(kept)] >= '5';
      s.resize(static_cast<std::size_t>(kept));
      if (up) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] == '9') s[--i] = '0';
        // The carry ran through all nines: "99999" became "00000" and now turns into "10000".
        // Dropping the last zero keeps the length, and q grows by one to make up for it.
        if (i == 0) {
          s.insert(s.begin(), '1');
          s.pop_back();
          ++q;
        } else {
          ++s[i - 1];
        }
      }
    }
    s.resize(static_cast<std::size_t>(kept), '0');
    digits = s;
    // 0.s x 10^q becomes a mantissa with k digits before the point, so the exponent drops by k.
    // For 1234.567 with k = 3 and q = 4 this is 1, shown as " 123.46E+001".
    exponent = q - k;
  }
  // Three digits are all the exponent field has. The limit also keeps 3 - magnitude.size() below
  // from going under zero.
  if (exponent > 999 || exponent < -999) return Repeat('#', size);

  const char group = e.SEPARATOR == 2 ? '.' : (e.SEPARATOR == 3 ? ' ' : ',');
  std::string out = negative ? "-" : " ";
  // With a zero the integer part shows one 0, blanks before it.
  std::size_t next = 0;
  std::string lead;
  // Consumes the first k digits, with group marks placed between them; next then points at the
  // first fraction digit.
  for (const bool digit : mask) lead += digit ? digits[next++] : group;
  if (v.IsZero()) {
    for (std::size_t i = 0; i + 1 < lead.size(); ++i) lead[i] = ' ';
  }
  out += lead;
  out += e.DECIMALSEPARATOR == 2 ? ',' : '.';
  out += digits.substr(next);
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
  out += Repeat('0', 3 - magnitude.size()) + magnitude;
  return out;
}

// Reads the mantissa as plain digits and moves the decimal point by the exponent, so no
// floating-point step can disturb the value. Text without digits in its mantissa is 0.
std::optional<Decimal> DeformatScientific(std::string_view input, const PictureRecord::Scientific& e) {
  const char decimal = e.DECIMALSEPARATOR == 2 ? ',' : '.';
  const char group = e.SEPARATOR == 2 ? '.' : (e.SEPARATOR == 3 ? ' ' : ',');
  const std::string text(input);
  const auto e_at = text.find_first_of("Ee");
  const std::string mantissa = text.substr(0, e_at);
  // With period grouping and a period decimal, only the last one is the point.
  const auto point = decimal == group ? mantissa.rfind(decimal) : mantissa.find(decimal);
  bool negative = false;
  std::string integer, fraction;
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    const char c = mantissa[i];
    if (c >= '0' && c <= '9') (point != std::string::npos && i > point ? fraction : integer) += c;
    else if (c == '-') negative = true;
  }
  long exponent = 0;
  bool exponent_negative = false;
  if (e_at != std::string::npos) {
    for (std::size_t i = e_at + 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '-') exponent_negative = true;
      // Accumulation stops once the exponent reaches 100000, which prevents overflow and still
      // leaves a value that the places check below rejects.
      if (c >= '0' && c <= '9' && exponent < 100000) exponent = exponent * 10 + (c - '0');
    }
  }
  if (integer.empty() && fraction.empty()) return Decimal{0, 0};
  auto d = DecimalFromDigits(negative, integer, fraction);
  if (!d) return std::nullopt;
  // Zero is returned before the exponent is applied, so a zero with an enormous exponent is still
  // accepted.
  if (d->units == 0) return Decimal{0, 0};
  // A positive exponent takes places away: "123.46E+001" is 12346 with 2 places, and 2 - 1 = 1
  // place gives 1234.6. The result may be negative, which scales up.
  const long places = d->places - (exponent_negative ? -exponent : exponent);
  if (places > kMaxPlaces || places < -kMaxPlaces) return std::nullopt;
  d->places = static_cast<std::int32_t>(places);
  return d;
}

// --- dates ----------------------------------------------------------------------

constexpr const char* kDateMasks[] = {
    "##/##/##",   "##/##/####", "<<< ##, ####", "<<<<<<<<< ##, ####", "##/##/##",
    "##/##/####", "## <<< ##",  "## <<< ####",  "##/##/##",           "####/##/##",
    "######",     "########",   "##/##",        "##/####",            "##/##",
    "####/##",    "##/##/##",   "## <<<<<<<< #### <"};

// The date format and separator after the "Windows setting" is resolved.
void ResolveDate(const PictureRecord::Date& g, const LocaleTexts& locale, int& format, BYTE& separator) {
  // Format 17 becomes the locale's short date, limited to 1-16 with 6 as the fallback, so a
  // resolved format is never 17 again and can index the tables. A separator named in the picture
  // wins over the locale's.
  format = g.FORMAT;
  separator = g.SEPARATOR;
  if (format == 17) {
    format = locale.short_date_format >= 1 && locale.short_date_format <= 16 ? locale.short_date_format : 6;
    if (separator == 1) separator = locale.short_date_separator;
  }
}

// The width of the format's mask, used when there is no date to show, to fill the field with
// blanks or "#". Expects a resolved format.
std::size_t DateWidth(int format) {
  if (format < 1 || format > 18) return 0;
  return text::Length(kDateMasks[format - 1]);
}

// The numeric formats whose text starts with the month.
bool MonthFirst(int format) { return format == 1 || format == 2 || format == 13 || format == 14; }

// Zero and negative values are treated as no date and give blanks; a value that is no valid day
// number gives "#". Both have the width of the resolved format.
std::string FormatDate(const Value& value, const PictureRecord::Date& g) {
  if (g.FORMAT < 1 || g.FORMAT > 18) return "";
  const auto locale = Locale();
  int format = 0;
  BYTE separator = 1;
  ResolveDate(g, *locale, format, separator);
  const std::size_t width = DateWidth(format);
  std::int64_t day = 0;
  // The upper bound is tested on the 64-bit value, before the cast to DayNumber below could wrap a
  // huge number into a plausible date.
  if (!IntegerOf(value, day) || day > INT32_MAX) return Repeat('#', width);
  if (day <= 0) return Repeat(' ', width);
  CivilDate date;
  if (!DateFromDay(static_cast<DayNumber>(day), date)) return Repeat('#', width);
  const std::string sep = SeparatorText(separator, U'/');
  const std::string dd = Pad2(date.day), mm = Pad2(date.month), yy = Pad2(date.year % 100),
                    yyyy = Pad4(date.year);
  // These are references into the snapshot held by locale, which must therefore outlive them.
  const std::string& short_name = locale->month_short[static_cast<std::size_t>(date.month - 1)];
  const std::string& full_name = locale->month_full[static_cast<std::size_t>(date.month - 1)];
  std::string out;
  switch (format) {
    case 1: out = mm + sep + dd + sep + yy; break;
    case 2: out = mm + sep + dd + sep + yyyy; break;
    case 3: out = short_name + " " + dd + ", " + yyyy; break;
    case 4: out = full_name + " " + dd + ", " + yyyy; break;
    case 5: out = dd + sep + mm + sep + yy; break;
    case 6: out = dd + sep + mm + sep + yyyy; break;
    case 7: out = dd + " " + short_name + " " + yy; break;
    case 8: out = dd + " " + short_name + " " + yyyy; break;
    case 9: out = yy + sep + mm + sep + dd; break;
    case 10: out = yyyy + sep + mm + sep + dd; break;
    case 11: out = yy + mm + dd; break;
    case 12: out = yyyy + mm + dd; break;
    case 13: out = mm + sep + yy; break;
    case 14: out = mm + sep + yyyy; break;
    case 15: out = yy + sep + mm; break;
    case 16: out = yyyy + sep + mm; break;
    default: {  // 18: the long date of the locale
      // The long date shows the day without a leading zero. 5 January 2024 gives "5 января 2024
      // г." with the Russian texts and "January 5, 2024" with the English ones.
      const std::string day_text = std::to_string(date.day);
      const std::string& month_of = locale->month_of[static_cast<std::size_t>(date.month - 1)];
      out = locale->long_date_day_first ? day_text + " " + month_of + " " + yyyy
                                        : full_name + " " + day_text + ", " + yyyy;
      out += locale->long_date_suffix;
      break;
    }
  }
  // Blanks the zero of a month in front, "01/05/24" becoming " 1/05/24", and so keeps the width.
  // Formats that begin with a day or a year keep their zero.
  if (g.LEADINGCHARACTER == 2 && MonthFirst(format) && out[0] == '0') out[0] = ' ';
  return out;
}

// Typed text split for the date and time readers. Formats with separators use numbers, month names
// are looked up in words, and formats without separators use digits.
struct Tokens {
  std::vector<long> numbers;
  std::vector<std::string> words;
  std::string digits;  // every digit, in order
};

// Punctuation and blanks only divide tokens, so the separators typed need not be those of the
// picture. "5 января 2024 г." yields the numbers 5 and 2024 and the words "ЯНВАРЯ" and "Г".
Tokens Tokenize(std::string_view text) {
  Tokens t;
  const std::u32string s = chars::Decode(text);
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (IsDigit(c)) {
      long n = 0;
      while (i < s.size() && IsDigit(s[i])) {
        t.digits += static_cast<char>(s[i]);
        // Stops adding digits once n reaches 1000000, so a long run cannot overflow; the result is
        // far above any accepted field and fails the range checks later. The digits string still
        // receives the whole run.
        if (n < 1000000) n = n * 10 + static_cast<long>(s[i] - U'0');
        ++i;
      }
      t.numbers.push_back(n);
    } else if (c > 0x7F || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
      std::u32string word;
      while (i < s.size() && (s[i] > 0x7F || (s[i] >= U'A' && s[i] <= U'Z') || (s[i] >= U'a' && s[i] <= U'z'))) word += s[i++];
      // Upper case here matches the upper-cased table entries in MonthOfWord, which makes the
      // month lookup independent of case.
      t.words.push_back(text::Upper(chars::Encode(word)));
    } else {
      ++i;
    }
  }
  return t;
}

// The month a word names (1-12), in the locale in use or in Russian or
// English; 0 for none.
int MonthOfWord(const std::vector<std::string>& words, const LocaleTexts& locale) {
  // The current locale comes first, so its names win if a word means another month elsewhere.
  // Words that match no table are passed over, so a year suffix does not get in the way.
  const LocaleTexts tables[] = {locale, RussianLocaleTexts(), EnglishLocaleTexts()};
  for (const auto& word : words) {
    for (const auto& table : tables) {
      for (std::size_t m = 0; m < 12; ++m) {
        if (word == text::Upper(table.month_short[m]) || word == text::Upper(table.month_full[m]) ||
            word == text::Upper(table.month_of[m]))
          return static_cast<int>(m + 1);
      }
    }
  }
  return 0;
}

int FullYear(long year, const LocaleTexts& locale) {
  // Years of three or more digits are taken as written; shorter ones are placed in the hundred
  // years beginning at start. With start 1950, 75 gives 1975, while 24 gives 1924, which lies
  // before start and moves to 2024.
  if (year >= 100) return static_cast<int>(year);
  const int start = locale.two_digit_year_start;
  int full = start - start % 100 + static_cast<int>(year);
  if (full < start) full += 100;
  return full;
}

// Returns kNoDate for text that cannot be read as the format asks. Formats without separators are
// cut at fixed positions; the others assign the numbers found in the order in which the format
// shows them.
DayNumber DeformatDate(std::string_view text, const PictureRecord::Date& g) {
  if (g.FORMAT < 1 || g.FORMAT > 18) return kNoDate;
  const auto locale = Locale();
  int format = 0;
  BYTE separator = 1;
  ResolveDate(g, *locale, format, separator);
  const Tokens t = Tokenize(text);
  if (t.digits.empty()) return kNoDate;
  // The day starts at 1 because the month-and-year formats never set it: "03/2024" in format 14
  // means 1 March 2024.
  long day = 1, month = 0, year = 0;
  auto numbers = t.numbers;
  if (format == 11 || format == 12) {
    const std::size_t need = format == 11 ? 6 : 8;
    if (t.digits.size() > need) return kNoDate;
    // Missing leading zeros are restored, so "50124" in format 11 is read as "050124": year 05,
    // month 01, day 24. The pieces cut out are at most four digits, well within what std::stol can
    // hold.
    const std::string s = std::string(need - t.digits.size(), '0') + t.digits;
    const std::size_t y = need - 4;
    year = std::stol(s.substr(0, y));
    month = std::stol(s.substr(y, 2));
    day = std::stol(s.substr(y + 2, 2));
    if (format == 11) year = FullYear(year, *locale);
    return DayFromDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
  }
  // Fields in the order the format shows them: D day, M month, Y year,
  // N month by name.
  static constexpr const char* kOrder[] = {"MDY", "MDY", "NDY", "NDY", "DMY", "DMY", "DNY", "DNY",
                                           "YMD", "YMD", "",    "",    "MY",  "MY",  "YM",  "YM"};
  std::string order = format == 18 ? (locale->long_date_day_first ? "DNY" : "NDY") : kOrder[format - 1];
  std::size_t next = 0;
  for (const char field : order) {
    // A named month comes from the words and uses up no number, so the numbers left over stay
    // aligned with the day and the year.
    if (field == 'N') {
      month = MonthOfWord(t.words, *locale);
      if (month == 0) return kNoDate;
      continue;
    }
    // Too few numbers fail; extra ones after the last field are ignored.
    if (next >= numbers.size()) return kNoDate;
    const long n = numbers[next++];
    if (field == 'D') day = n;
    if (field == 'M') month = n;
    if (field == 'Y') year = FullYear(n, *locale);
  }
  // Only upper limits are tested here. A zero day or month, or a day the month does not have, goes
  // on to DayFromDate.
  if (day > 31 || month > 12 || year > 9999) return kNoDate;
  return DayFromDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

// --- times ----------------------------------------------------------------------

constexpr const char* kTimeMasks[] = {"##:##", "####", "##:##XM", "##:##:##", "######", "##:##:##XM",
                                      "##:##", "##:##:##XM"};

// Turns formats 7 and 8 into the locale's short and long time. Anything outside 1-6 afterwards
// becomes 1, so callers can switch on the result without another check.
int ResolveTime(const PictureRecord::Time& g, const LocaleTexts& locale) {
  int format = g.FORMAT;
  if (format == 7) format = locale.short_time_format;
  if (format == 8) format = locale.long_time_format;
  return format >= 1 && format <= 6 ? format : 1;
}

std::string FormatTime(const Value& value, const PictureRecord::Time& g) {
  if (g.FORMAT < 1 || g.FORMAT > 8) return "";
  const auto locale = Locale();
  const int format = ResolveTime(g, *locale);
  const std::size_t width = text::Length(kTimeMasks[g.FORMAT - 1]);
  std::int64_t time = 0;
  if (!IntegerOf(value, time)) return Repeat('#', width);
  if (time <= 0) return Repeat(' ', width);
  ClockParts p;
  // The range is tested before the cast, so a large number cannot wrap into a valid time.
  if (time > kLastHundredth || !PartsFromTime(static_cast<TimeNumber>(time), p)) return Repeat('#', width);
  const std::string sep = SeparatorText(g.SEPARATOR, U':');
  const bool twelve = format == 3 || format == 6;
  // On the twelve-hour clock 0 and 12 both show as 12, and 13 shows as 1. The marker below is
  // chosen from the original hour, since the converted one no longer tells morning from afternoon.
  const int hour = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
  const std::string hh = Pad2(hour), mm = Pad2(p.minute), ss = Pad2(p.second);
  const std::string& marker = p.hour < 12 ? locale->am : locale->pm;
  std::string out;
  switch (format) {
    case 1: out = hh + sep + mm; break;
    case 2: out = hh + mm; break;
    case 3: out = hh + sep + mm + marker; break;
    case 4: out = hh + sep + mm + sep + ss; break;
    case 5: out = hh + mm + ss; break;
    default: out = hh + sep + mm + sep + ss + marker; break;
  }
  // "09:05" becomes " 9:05", with the width unchanged.
  if (g.LEADINGCHARACTER == 2 && out[0] == '0') out[0] = ' ';
  return out;
}

// Returns kNoTime for text without digits, with too few or too many of them, or with parts out of
// range. Seconds may be left out in the formats with separators and are then 0.
TimeNumber DeformatTime(std::string_view text, const PictureRecord::Time& g) {
  const auto locale = Locale();
  const int format = ResolveTime(g, *locale);
  const Tokens t = Tokenize(text);
  if (t.digits.empty()) return kNoTime;
  long hour = 0, minute = 0, second = 0;
  if (format == 2 || format == 5) {
    const std::size_t need = format == 2 ? 4 : 6;
    if (t.digits.size() > need) return kNoTime;
    // A short entry is filled with zeros on the left, so "905" in format 2 is 09:05.
    const std::string s = std::string(need - t.digits.size(), '0') + t.digits;
    hour = std::stol(s.substr(0, 2));
    minute = std::stol(s.substr(2, 2));
    if (format == 5) second = std::stol(s.substr(4, 2));
  } else {
    if (t.numbers.size() < 2) return kNoTime;
    hour = t.numbers[0];
    minute = t.numbers[1];
    if (t.numbers.size() > 2) second = t.numbers[2];
  }
  if (format == 3 || format == 6) {
    const std::string upper = text::Upper(text);
    const auto has = [&upper](const std::string& marker) {
      // The empty check matters: find with an empty marker succeeds at position 0, and a locale
      // without markers would then match every text.
      return !marker.empty() && upper.find(text::Upper(marker)) != std::string::npos;
    };
    // "PM" and "AM" are accepted beside the locale's own markers. If both kinds appear, the
    // afternoon wins, because the morning rule below also requires !pm.
    const bool pm = has(locale->pm) || upper.find("PM") != std::string::npos;
    const bool am = has(locale->am) || upper.find("AM") != std::string::npos;
    if (hour < 1 || hour > 12) return kNoTime;
    // 12 with a pm marker stays 12 and 12 with an am marker becomes 0. Without a marker the hour
    // is kept, so a bare 12:30 is half past noon.
    if (pm && hour < 12) hour += 12;
    if (am && !pm && hour == 12) hour = 0;
  }
  if (hour > 23 || minute > 59 || second > 59) return kNoTime;
  return TimeFromParts(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
}

// --- patterns -------------------------------------------------------------------

bool IsPatternDigit(char32_t c) { return c == U'#' || c == U'<'; }

// Distributes the digits of a nonnegative integer over the "#" and "<" positions and copies the
// other characters. Negative numbers, and those with more digits than positions, show as "#"
// across the width.
std::string FormatPattern(const Value& value, const PictureRecord::Pattern& p) {
  const std::u32string pattern = chars::Decode(p.PICTURE);
  const std::size_t width = pattern.size();
  std::int64_t n = 0;
  if (!IntegerOf(value, n) || n < 0) return Repeat('#', width);
  if (n == 0 && p.BLANKWHENZERO) return Repeat(' ', width);
  std::size_t positions = 0;
  for (const char32_t c : pattern) positions += IsPatternDigit(c) ? 1 : 0;
  std::string digits = std::to_string(n);
  if (digits.size() > positions) return Repeat('#', width);
  // Filling with zeros gives exactly one digit for each position, so next below cannot run past
  // the end.
  digits.insert(0, positions - digits.size(), '0');
  std::u32string out;
  std::size_t next = 0;
  bool leading = true;  // no digit other than 0 shown yet
  for (const char32_t c : pattern) {
    if (!IsPatternDigit(c)) {
      out += c;
      continue;
    }
    const char digit = digits[next++];
    if (digit != '0') leading = false;
    // "<" turns a leading zero into a blank, "#" shows it. In "<#:##" the value 905 is spread as
    // "0905" and shown as " 9:05"; 5 gives " 0:05".
    out += c == U'<' && leading && digit == '0' ? U' ' : static_cast<char32_t>(digit);
  }
  return chars::Encode(out);
}

// Whether text (a field cut of its blanks at both ends) stands at offset in
// the pattern: the pattern's own characters match, "#" holds a digit, "<" a
// digit or a blank, and what was cut off could have been blank.
bool PlacedAt(const std::u32string& pattern, const std::u32string& text, std::size_t offset,
              std::string& digits) {
  // Callers must keep offset + text.size() within the pattern, as both loops below index it
  // without a check. They cover the pattern before and after the text, where only positions able
  // to show a blank may be missing.
  const auto blank_able = [](char32_t c) { return c == U'<' || c == U' '; };
  for (std::size_t i = 0; i < offset; ++i)
    if (!blank_able(pattern[i])) return false;
  for (std::size_t i = offset + text.size(); i < pattern.size(); ++i)
    if (!blank_able(pattern[i])) return false;
  // An attempt at an earlier offset may have failed after collecting some digits, so the string
  // starts empty each time.
  digits.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t want = pattern[offset + i], got = text[i];
    if (want == U'#') {
      if (!IsDigit(got)) return false;
      digits += static_cast<char>(got);
    } else if (want == U'<') {
      // A blank adds no digit. FormatPattern blanks only zeros ahead of the first nonzero digit,
      // so reading its output back loses nothing.
      if (IsDigit(got)) digits += static_cast<char>(got);
      else if (got != U' ') return false;
    } else if (got != want) {
      return false;
    }
  }
  return true;
}

// Undoes FormatPattern by sliding the trimmed text along the pattern until it fits, so that
// literal digits can be told from the value's digits: "7-123" under "7-###" gives 123, not 7123.
std::optional<Decimal> DeformatPattern(std::string_view input, const PictureRecord::Pattern& p) {
  const std::u32string pattern = chars::Decode(p.PICTURE);
  const std::u32string text = chars::Decode(Trim(input));
  // Digits among the pattern's own characters are not the value's; when
  // the text does not fit the pattern at all, every digit counts.
  std::string digits;
  bool placed = false;
  // Trimming removes a blanked first position, so offset 0 need not fit. "9:05" under "<#:##"
  // fails there, as ":" meets "#", and fits at offset 1 with the digits "905". Text longer than
  // the pattern skips the loop and takes the fallback.
  for (std::size_t offset = 0; !placed && offset + text.size() <= pattern.size(); ++offset)
    placed = PlacedAt(pattern, text, offset, digits);
  if (!placed) {
    digits.clear();
    for (const char32_t c : text)
      if (IsDigit(c)) digits += static_cast<char>(c);
  }
  if (digits.empty()) return Decimal{0, 0};
  return DecimalFromDigits(false, digits, "");
}

// Adds a missing "@", so the parsers can all start at index 2, after "@" and the type letter.
// Nothing is returned when the letter is unknown or its parser refuses the rest; an empty picture
// is valid and means no formatting.
std::optional<PictureRecord> Compile(std::u32string s) {
  PictureRecord record;
  if (s.empty()) return record;  // TYPE None
  if (s[0] != U'@') s.insert(s.begin(), U'@');
  if (s.size() < 2) return std::nullopt;
  bool ok = false;
  switch (chars::Upper(s[1])) {
    case U'N': record.TYPE = kPictureNumeric, ok = CompileNumeric(s, record.NUMERIC); break;
    case U'E': record.TYPE = kPictureScientific, ok = CompileScientific(s, record.SCIENTIFIC); break;
    case U'D': record.TYPE = kPictureDate, ok = CompileDateOrTime(s, 18, record.DATE); break;
    case U'T': record.TYPE = kPictureTime, ok = CompileDateOrTime(s, 8, record.TIME); break;
    case U'P': record.TYPE = kPicturePattern, ok = CompilePattern(s, record.PATTERN); break;
    case U'S': record.TYPE = kPictureString, ok = CompileString(s, record.STRING); break;
    default: break;
  }
  if (!ok) return std::nullopt;
  return record;
}

}  // namespace

// --- values ---------------------------------------------------------------------

Decimal Value::AsNumber() const {
  // Text that is no number counts as 0, so formatting it under a numeric picture shows a zero and
  // does not fail.
  if (!is_text) return number;
  return ParseDecimal(text).value_or(Decimal{});
}

std::string Value::AsText() const { return is_text ? text : ToString(number); }

// --- locale texts ---------------------------------------------------------------

LocaleTexts RussianLocaleTexts() {
  // month_of holds the form a month takes after a day number, as the long date needs. The short
  // date of 5 January 2024 comes out as "05.01.2024", from format 6 with separator code 2.
  LocaleTexts t;
  t.month_short = {"ЯНВ", "ФЕВ", "МАР", "АПР", "МАЙ", "ИЮН", "ИЮЛ", "АВГ", "СЕН", "ОКТ", "НОЯ", "ДЕК"};
  t.month_full = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  t.month_of = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  t.am = "дп";
  t.pm = "вч";
  t.short_date_format = 6;
  t.short_date_separator = 2;
  t.long_date_day_first = true;
  t.long_date_suffix = " г.";
  t.short_time_format = 1;
  t.long_time_format = 4;
  return t;
}

LocaleTexts EnglishLocaleTexts() {
  LocaleTexts t;
  t.month_short = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  t.month_full = {"January", "February", "March",     "April",   "May",      "June",
                  "July",    "August",   "September", "October", "November", "December"};
  // English has no separate form after a day number, so the full names serve here as well.
  t.month_of = t.month_full;
  t.am = "AM";
  t.pm = "PM";
  t.short_date_format = 2;
  t.short_date_separator = 1;
  t.long_date_day_first = false;
  t.long_date_suffix = "";
  t.short_time_format = 3;
  t.long_time_format = 6;
  return t;
}

LocaleTexts CurrentLocaleTexts() { return *Locale(); }

// The copy is made before the lock is taken, so readers wait only for the pointer change.
// Operations already running finish with the texts they started with.
void SetLocaleTexts(const LocaleTexts& texts) {
  auto next = std::make_shared<const LocaleTexts>(texts);
  std::lock_guard lock(g_locale_mutex);
  g_locale = std::move(next);
}

// --- the public entry points ----------------------------------------------------

std::optional<PictureRecord> CompilePicture(std::string_view picture) {
  return Compile(chars::Decode(Trim(picture)));
}

// Gives the text at the picture's full width, with its blanks or "#" fill. A record without a type
// yields the value's plain text.
std::string FormatField(const Value& value, const PictureRecord& picture) {
  switch (picture.TYPE) {
    case kPictureNumeric: return FormatNumeric(value.AsNumber(), picture.NUMERIC);
    case kPictureScientific: return FormatScientific(value.AsNumber(), picture.SCIENTIFIC);
    case kPictureDate: return FormatDate(value, picture.DATE);
    case kPictureTime: return FormatTime(value, picture.TIME);
    case kPicturePattern: return FormatPattern(value, picture.PATTERN);
    case kPictureString: return text::Pad(value.AsText(), picture.STRING.LENGTH);
    default: return value.AsText();
  }
}

std::string Format(const Value& value, const PictureRecord& picture) {
  std::string field = FormatField(value, picture);
  // String pictures keep their padding, and values without a picture keep their own blanks; for
  // the other types the blanks are mere alignment and are cut.
  if (picture.TYPE == kPictureString || picture.TYPE == kPictureNone) return field;
  return std::string(Trim(field));
}

// Nothing is returned only when the picture does not compile. A value that does not fit is still a
// result, made of "#" characters. The text is compiled on every call, so repeated use is cheaper
// through the record overload.
std::optional<std::string> Format(const Value& value, std::string_view picture) {
  const auto record = CompilePicture(picture);
  if (!record) return std::nullopt;
  return Format(value, *record);
}

std::optional<std::string> FormatField(const Value& value, std::string_view picture) {
  const auto record = CompilePicture(picture);
  if (!record) return std::nullopt;
  return FormatField(value, *record);
}

// Numeric, scientific and pattern pictures return nothing when the number does not fit a Decimal.
// String and untyped pictures hand the text back unchanged.
std::optional<Value> Deformat(std::string_view text, const PictureRecord& picture) {
  std::optional<Decimal> number;
  switch (picture.TYPE) {
    case kPictureNumeric: number = DeformatNumeric(text, picture.NUMERIC); break;
    case kPictureScientific: number = DeformatScientific(text, picture.SCIENTIFIC); break;
    // Unreadable dates and times are not reported as nothing: the result is a Value holding
    // kNoDate or kNoTime, which callers have to test for.
    case kPictureDate: number = Decimal::FromInt(DeformatDate(text, picture.DATE)); break;
    case kPictureTime: number = Decimal::FromInt(DeformatTime(text, picture.TIME)); break;
    case kPicturePattern: number = DeformatPattern(text, picture.PATTERN); break;
    default: return Value(text);
  }
  if (!number) return std::nullopt;
  return Value(*number);
}

std::optional<Value> Deformat(std::string_view text, std::string_view picture) {
  const auto record = CompilePicture(picture);
  if (!record) return std::nullopt;
  return Deformat(text, *record);
}

}  // namespace kest::datetime
