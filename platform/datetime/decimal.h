// Exact decimal values and the packed DECIMAL field.
//
// A Decimal is units x 10^-places: 1234.50 is {123450, 2}, 15e20 is
// {15, -20}. It holds any value with up to 18 significant digits (more when
// they fit a signed 64-bit integer) exactly, so money, telephone numbers
// and counters never pass through binary floating point. Arithmetic on it
// belongs to the expression evaluator; this layer converts, rounds,
// compares, packs and formats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kest::datetime {

struct Decimal {
  std::int64_t units = 0;
  std::int32_t places = 0;  // digits after the decimal point; negative scales up

  static Decimal FromInt(std::int64_t value) { return {value, 0}; }
  bool IsZero() const { return units == 0; }
  bool IsNegative() const { return units < 0; }
};

// Places beyond this (either way) are refused: no value the system keeps
// needs them, and doubles end near 10^-340.
inline constexpr std::int32_t kMaxPlaces = 400;

// Comparison by value: {1230, 2} == {123, 1}.
int Compare(const Decimal& a, const Decimal& b);
inline bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }

// The same value with trailing zeros of units removed (0 has places 0).
Decimal Normalize(const Decimal& v);

// Text "-1234.5", "+7", ".5", "12e-3" (blanks around it ignored); nothing
// when it is no number or needs more digits than a Decimal holds.
std::optional<Decimal> ParseDecimal(std::string_view text);
// The shortest decimal that reads back as the same double; nothing for
// infinities, NaN and values out of range.
std::optional<Decimal> DecimalFromDouble(double value);
double ToDouble(const Decimal& v);
// Plain text without an exponent: "-1234.5", "0.05", "1500". Trailing
// zeros after the point are kept as the value's places say.
std::string ToString(const Decimal& v);

// Rounds half away from zero to places (0-kMaxPlaces). False, leaving out
// unchanged, when the result does not fit.
bool Round(const Decimal& v, int places, Decimal& out);
// The nearest integer, halves away from zero; false when out of range.
bool ToInt64(const Decimal& v, std::int64_t& out);

// The digits of |v| rounded half away from zero to exactly places fraction
// digits: integer without leading zeros ("0" at least), fraction of
// exactly places digits. negative is false for a value that rounds to 0.
struct Digits {
  bool negative = false;
  std::string integer;
  std::string fraction;
  bool IsZero() const;
};
Digits DigitsOf(const Decimal& v, int places);
// The Decimal of digit text (integer and fraction digits); nothing when it
// does not fit.
std::optional<Decimal> DecimalFromDigits(bool negative, std::string_view integer,
                                         std::string_view fraction);

// DECIMAL(bytes, places) fields: the first half-byte is the sign (0
// positive, 0xF negative), then one digit per half-byte, most significant
// first, 2 * bytes - 1 digits in all, places of them after the implied
// point. bytes is 1-16.
//
// PackDecimal rounds v half away from zero to places and writes it into
// out (out.size() bytes). It returns false, leaving out untouched, when the
// value needs more digits than the field has: a value is never wrapped.
bool PackDecimal(const Decimal& v, int places, std::span<std::uint8_t> out);
// False for a sign half-byte other than 0 and 0xF, a half-byte above 9, or
// a value a Decimal cannot hold.
bool UnpackDecimal(std::span<const std::uint8_t> in, int places, Decimal& out);

}  // namespace kest::datetime
