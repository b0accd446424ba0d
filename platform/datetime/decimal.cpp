/*
 * Converts decimals, held as whole units with a count of decimal places, to and from text,
 * doubles, integers and packed bytes, and compares and rounds them. Most of the work goes through
 * digit strings: DigitsOf spells a value out with a fixed number of fraction digits, rounding
 * where it must, and DecimalFromDigits turns digits back into the shortest units and places. When
 * the digits do not fit, DecimalFromDigits gives nullopt, which its callers pass on as nullopt or
 * false. Nothing here keeps state between calls.
 */
#include "platform/datetime/decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kest::datetime {
namespace {

std::uint64_t Magnitude(std::int64_t v) {
  // Negated as unsigned, because the lowest 64-bit value has no positive signed counterpart; it
  // gives 2^63.
  return v < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// "007" becomes "7"; an empty or all-zero string becomes "0", so there is always a digit.
std::string StripLeadingZeros(std::string s) {
  const auto first = s.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  return s.substr(first);
}

// Adds one to a string of decimal digits.
void Increment(std::string& digits) {
  // Works from the last digit, turning each 9 into 0 and carrying on: "199" becomes "200", and
  // "999" runs out of digits and becomes "1000".
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// True for an empty string too, so a value without fraction digits can still count as zero.
bool AllZeros(std::string_view s) { return s.find_first_not_of('0') == std::string_view::npos; }

}  // namespace

bool Digits::IsZero() const { return AllZeros(integer) && AllZeros(fraction); }

Digits DigitsOf(const Decimal& v, int places) {
  if (places < 0) places = 0;
  Digits d;
  std::string s = std::to_string(Magnitude(v.units));
  if (v.places <= 0) {
    // Places below zero scale up: {15, -3} becomes "15000". Zero is left as a single digit.
    if (s != "0") s.append(static_cast<std::size_t>(-v.places), '0');
    d.integer = s;
    d.fraction.assign(static_cast<std::size_t>(places), '0');
  } else {
    const auto own = static_cast<std::size_t>(v.places);
    // Pads so that at least one integer digit remains: {5, 2} becomes "005", split into "0" and
    // "05".
    if (s.size() <= own) s.insert(0, own + 1 - s.size(), '0');
    std::string integer = s.substr(0, s.size() - own);
    std::string fraction = s.substr(s.size() - own);
    const auto want = static_cast<std::size_t>(places);
    if (want >= own) {
      fraction.append(want - own, '0');
    } else {
      // The first dropped digit alone decides, and the sign is not looked at, so halves round away
      // from zero: 1.995 at two places keeps "199", which becomes "200", so 2.00.
      const bool up = fraction[want] >= '5';
      std::string kept = integer + fraction.substr(0, want);
      if (up) Increment(kept);
      // Split from the end, since a carry may have added a digit: 9.99 at one place goes from "99"
      // to "100", giving "10" and "0".
      integer = kept.substr(0, kept.size() - want);
      fraction = kept.substr(kept.size() - want);
    }
    d.integer = StripLeadingZeros(integer);
    d.fraction = fraction;
  }
  d.integer = StripLeadingZeros(d.integer);
  // Decided after rounding, so -0.004 at two places comes out as zero without a minus.
  d.negative = v.units < 0 && !d.IsZero();
  return d;
}

std::optional<Decimal> DecimalFromDigits(bool negative, std::string_view integer,
                                         std::string_view fraction) {
  std::string all(integer);
  all.append(fraction);
  // Dropping a trailing zero lowers places by one: "1" and "50" give {15, 1}, and "1500" with no
  // fraction gives {15, -2}. This lets long runs of zeros fit in 64 bits.
  auto places = static_cast<std::int64_t>(fraction.size());
  // Trailing zeros need no digits of units: they move into places.
  while (all.size() > 1 && all.back() == '0' && !AllZeros(all)) {
    all.pop_back();
    --places;
  }
  all = StripLeadingZeros(all);
  // Zero has a single form, without sign or places.
  if (all == "0") return Decimal{0, 0};
  if (places > kMaxPlaces || places < -kMaxPlaces) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(all.data(), all.data() + all.size(), magnitude);
  // Fails on more than 64 bits of value and on any character that is not a digit.
  if (error != std::errc{} || end != all.data() + all.size()) return std::nullopt;
  // The negative range reaches one further, to 2^63.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (magnitude > limit) return std::nullopt;
  Decimal d;
  d.units = negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                     : static_cast<std::int64_t>(magnitude);
  d.places = static_cast<std::int32_t>(places);
  return d;
}

Decimal Normalize(const Decimal& v) {
  // Handled first, as zero divides by 10 without end and would only stop at the places limit.
  if (v.units == 0) return {0, 0};
  Decimal d = v;
  // {1500, 2} becomes {15, 0}, the same value in fewer digits.
  while (d.units % 10 == 0 && d.places > -kMaxPlaces) {
    d.units /= 10;
    --d.places;
  }
  return d;
}

int Compare(const Decimal& a, const Decimal& b) {
  const bool na = a.units < 0, nb = b.units < 0;
  if (na != nb) return na ? -1 : 1;
  // The larger number of places is used, so neither side is rounded and both fractions have equal
  // length. 1.5 and 1.25 compare as "50" and "25".
  const int places = std::max({a.places, b.places, 0});
  const Digits da = DigitsOf(a, places), db = DigitsOf(b, places);
  int magnitude = 0;
  // Without leading zeros the longer integer is the larger; at equal length the text order is the
  // number order.
  if (da.integer.size() != db.integer.size())
    magnitude = da.integer.size() < db.integer.size() ? -1 : 1;
  else if (const int c = da.integer.compare(db.integer); c != 0)
    magnitude = c < 0 ? -1 : 1;
  else if (const int f = da.fraction.compare(db.fraction); f != 0)
    magnitude = f < 0 ? -1 : 1;
  // Of two negative values the one with the larger magnitude is the smaller.
  return na ? -magnitude : magnitude;
}

std::optional<Decimal> ParseDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string integer, fraction;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') integer += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction += text[i++];
  }
  // ".5" and "5." are accepted, but a sign or point with no digit is not.
  if (integer.empty() && fraction.empty()) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) exp_negative = text[i++] == '-';
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Stops growing at 100000 so that a long exponent cannot overflow; the remaining digits are
      // still read past.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  // Any character left over rejects the whole text.
  if (i != text.size()) return std::nullopt;
  auto d = DecimalFromDigits(negative, integer, fraction);
  if (!d) return std::nullopt;
  // The exponent moves the point: "1.5e3" is {15, 1} with exponent 3, so places become -2 and the
  // value 1500.
  const long places = static_cast<long>(d->places) - exponent;
  // Zero is accepted with any exponent, so this comes before the limit test.
  if (d->units == 0) return Decimal{0, 0};
  if (places > kMaxPlaces || places < -kMaxPlaces) return std::nullopt;
  d->places = static_cast<std::int32_t>(places);
  return d;
}

std::optional<Decimal> DecimalFromDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buffer[64];
  // Writes the shortest text that reads back as the same double, so 0.1 becomes {1, 1} and not its
  // long binary expansion.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) return std::nullopt;
  return ParseDecimal(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

double ToDouble(const Decimal& v) {
  // Through text, so that the nearest double is found for every value.
  const std::string text = std::to_string(v.units) + "e" + std::to_string(-v.places);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

std::string ToString(const Decimal& v) {
  // All places are kept, so nothing is rounded; {15, -3} prints as "15000" with no point.
  const Digits d = DigitsOf(v, v.places > 0 ? v.places : 0);
  std::string out = d.negative ? "-" : "";
  out += d.integer;
  if (!d.fraction.empty()) out += "." + d.fraction;
  return out;
}

bool Round(const Decimal& v, int places, Decimal& out) {
  if (places < 0 || places > kMaxPlaces) return false;
  // A value with no more places than asked is passed through unpadded: 1.5 at two places stays
  // {15, 1}.
  if (v.places <= places) {
    out = v;
    return true;
  }
  const Digits d = DigitsOf(v, places);
  // Trailing zeros are dropped again, so 1.995 at two places comes back as {2, 0}.
  const auto r = DecimalFromDigits(d.negative, d.integer, d.fraction);
  if (!r) return false;
  out = *r;
  return true;
}

bool ToInt64(const Decimal& v, std::int64_t& out) {
  // Rounds to a whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  const Digits d = DigitsOf(v, 0);
  const auto r = DecimalFromDigits(d.negative, d.integer, "");
  if (!r) return false;
  // 15000 comes back as {15, -3}: scale it up again.
  std::int64_t units = r->units;
  for (int i = r->places; i < 0; ++i) {
    // Checked before each multiplication, as signed overflow is undefined.
    if (units > std::numeric_limits<std::int64_t>::max() / 10 ||
        units < std::numeric_limits<std::int64_t>::min() / 10)
      return false;
    units *= 10;
  }
  out = units;
  return true;
}

bool PackDecimal(const Decimal& v, int places, std::span<std::uint8_t> out) {
  if (out.empty() || out.size() > 16 || places < 0) return false;
  // One half-byte goes to the sign, so 3 bytes hold 5 digits.
  const std::size_t digits = out.size() * 2 - 1;
  if (static_cast<std::size_t>(places) > digits) return false;
  const Digits d = DigitsOf(v, places);
  // A lone integer 0 takes no room, so 0.125 with three places fits in two bytes.
  std::string all = (d.integer == "0" ? std::string() : d.integer) + d.fraction;
  if (all.size() > digits) return false;
  all.insert(0, digits - all.size(), '0');
  // Half-bytes: the sign, then the digits.
  const std::uint8_t nibble_sign = d.negative ? 0xF : 0x0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Byte i holds digits 2i-1 and 2i, with the sign in place of the missing digit of byte 0:
    // -12.5 at one place in two bytes gives F1 25.
    const std::uint8_t high =
        i == 0 ? nibble_sign : static_cast<std::uint8_t>(all[i * 2 - 1] - '0');
    const auto low = static_cast<std::uint8_t>(all[i * 2] - '0');
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

bool UnpackDecimal(std::span<const std::uint8_t> in, int places, Decimal& out) {
  if (in.empty() || in.size() > 16 || places < 0) return false;
  const std::size_t digits = in.size() * 2 - 1;
  if (static_cast<std::size_t>(places) > digits) return false;
  const int sign = in[0] >> 4;
  // Only the two sign values PackDecimal writes are accepted.
  if (sign != 0x0 && sign != 0xF) return false;
  std::string all;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::size_t nibble = i + 1;
    // Half-bytes are counted with the sign as 0, so an even one is the high half of its byte.
    const int value = nibble % 2 == 0 ? in[nibble / 2] >> 4 : in[nibble / 2] & 0x0F;
    if (value > 9) return false;
    all += static_cast<char>('0' + value);
  }
  // The last places digits are the fraction: F1 25 at one place splits into "12" and "5" and gives
  // {-125, 1}.
  const auto split = digits - static_cast<std::size_t>(places);
  const auto d = DecimalFromDigits(sign == 0xF, std::string_view(all).substr(0, split),
                                   std::string_view(all).substr(split));
  // 16 bytes can hold 31 digits, more than 64-bit units can, so a well-formed field may still fail
  // here.
  if (!d) return false;
  out = *d;
  return true;
}

}  // namespace kest::datetime
