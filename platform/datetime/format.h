// FORMAT and DEFORMAT: a value shown through a picture, and text read back
// into a value. The rules are written down in docs/datetime.md.
//
//   Format(101, "@n04")                       -> "0101"
//   Format(Decimal{12345, 1}, "@N-14.2")      -> "1,234.50"
//   Format(73174, "@d6.")                     -> "02.05.2001"
//   Deformat("1,234.50", "@N-14.2")           -> 1234.50
//
// Format gives the text without the blanks that align it in its field;
// FormatField gives the whole field (a number right-aligned in SIZE
// positions, a pattern as wide as the pattern). A string picture @Sn always
// gives exactly n characters. A picture that is not well formed gives no
// result (std::nullopt), never a guess.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/datetime/decimal.h"
#include "platform/datetime/picture.h"

namespace kest::datetime {

// What FORMAT takes and DEFORMAT gives: a number (dates and times are
// numbers too) or a text.
struct Value {
  bool is_text = false;
  Decimal number;
  std::string text;

  Value() = default;
  Value(const Decimal& d) : number(d) {}                  // NOLINT: implicit by design
  Value(std::int64_t n) : number(Decimal::FromInt(n)) {}  // NOLINT
  Value(int n) : number(Decimal::FromInt(n)) {}           // NOLINT
  Value(std::string_view s) : is_text(true), text(s) {}   // NOLINT
  Value(const std::string& s) : is_text(true), text(s) {} // NOLINT
  Value(const char* s) : is_text(true), text(s) {}        // NOLINT

  // A text as a number: its number when it is one, else 0.
  Decimal AsNumber() const;
  // A number as a text: plain decimal digits ("-1234.5").
  std::string AsText() const;
};

// Month names, day-period markers and the "Windows setting" date and time
// forms. The start-up replaces the defaults from the language table; until
// then they are Russian.
struct LocaleTexts {
  std::array<std::string, 12> month_short;  // "ОКТ": date formats 3, 7, 8
  std::array<std::string, 12> month_full;   // "Октябрь": date format 4
  std::array<std::string, 12> month_of;     // "октября": the long date (18)
  std::string am, pm;                       // time formats 3 and 6
  BYTE short_date_format = 6;               // format 17: one of 1-16
  BYTE short_date_separator = 2;            // its separator, as a record code
  bool long_date_day_first = true;          // format 18: "2 мая 2001 г." or "May 2, 2001"
  std::string long_date_suffix;             // " г."
  BYTE short_time_format = 1;               // format 7: one of 1-6
  BYTE long_time_format = 4;                // format 8: one of 1-6
  int two_digit_year_start = 1950;          // "yy" reads as a year from here to +99
};

LocaleTexts RussianLocaleTexts();
LocaleTexts EnglishLocaleTexts();
// The texts in use (process-wide; Russian until set).
LocaleTexts CurrentLocaleTexts();
void SetLocaleTexts(const LocaleTexts& texts);

// The record of a well-formed picture, or nothing. The leading "@" may be
// left out ("n04", "p####p"); blanks around the picture are ignored; ""
// is the picture of no format (values show as they are).
std::optional<PictureRecord> CompilePicture(std::string_view picture);

std::optional<std::string> Format(const Value& value, std::string_view picture);
std::optional<std::string> FormatField(const Value& value, std::string_view picture);
std::string Format(const Value& value, const PictureRecord& picture);
std::string FormatField(const Value& value, const PictureRecord& picture);

// Text back to a value: a number for numeric, scientific, pattern, date
// and time pictures (0 for text that holds no number, date or time), the
// text itself for string pictures. Nothing when the picture is not well
// formed or the number is beyond what a Decimal holds.
std::optional<Value> Deformat(std::string_view text, std::string_view picture);
std::optional<Value> Deformat(std::string_view text, const PictureRecord& picture);

}  // namespace kest::datetime
