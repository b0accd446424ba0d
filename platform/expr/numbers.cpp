// Arithmetic on exact decimals. Sums and products of money and counters
// must not pick up binary fractions, so +, -, * and % stay exact as long as
// the result has at most 18 significant digits; beyond that the digits
// furthest right are rounded away, and only where even that fails does the
// value pass through double.
#include <cmath>
#include <limits>

#include "platform/expr/detail.h"
#include "platform/text/text.h"

namespace kest::expr::detail {
namespace {

__extension__ typedef __int128 Wide;

constexpr Wide kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr Wide kMin64 = std::numeric_limits<std::int64_t>::min();

bool Fits(Wide v) { return v <= kMax64 && v >= kMin64; }

Wide Power10(int k) {
  Wide r = 1;
  for (int i = 0; i < k; ++i) r *= 10;
  return r;
}

// units x 10^-places, rounded (half away from zero) until units fits.
bool Settle(Wide units, std::int64_t places, Decimal& out) {
  while (!Fits(units)) {
    const Wide rest = units % 10;
    units /= 10;
    if (rest >= 5) ++units;
    if (rest <= -5) --units;
    --places;
  }
  while (places > datetime::kMaxPlaces && units % 10 == 0 && units != 0) {
    units /= 10;
    --places;
  }
  if (places > datetime::kMaxPlaces) {
    out = Decimal{};  // far below anything a report shows
    return true;
  }
  if (places < -datetime::kMaxPlaces) return false;
  out = Decimal{static_cast<std::int64_t>(units), static_cast<std::int32_t>(places)};
  return true;
}

bool ThroughDouble(double d, Decimal& out) { return FromDouble(d, out); }

// a and b brought to common places; false when the scales are too far
// apart for 128 bits.
bool Align(const Decimal& a, const Decimal& b, Wide& ua, Wide& ub, std::int64_t& places) {
  const std::int64_t diff = static_cast<std::int64_t>(a.places) - b.places;
  if (diff > 19 || diff < -19) return false;
  ua = a.units;
  ub = b.units;
  if (diff > 0) ub *= Power10(static_cast<int>(diff));
  if (diff < 0) ua *= Power10(static_cast<int>(-diff));
  places = diff >= 0 ? a.places : b.places;
  return true;
}

}  // namespace

bool FromDouble(double d, Decimal& out) {
  if (!std::isfinite(d)) return false;
  if (d == 0) {
    out = Decimal{};
    return true;
  }
  // Most values of a report (2.5, 0.25, 1234.56) read back from few
  // fraction digits: try those before the general shortest-text search.
  // Both operands of the division are exact, so it rounds as reading the
  // decimal text would.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  double scale = 1;
  for (int places = 0; places <= 15; ++places, scale *= 10) {
    const double scaled = std::nearbyint(d * scale);
    if (std::fabs(scaled) >= kExact) break;
    if (scaled / scale == d) {
      out = Decimal{static_cast<std::int64_t>(scaled), places};
      return true;
    }
  }
  if (auto v = datetime::DecimalFromDouble(d)) {
    out = *v;
    return true;
  }
  if (std::fabs(d) < 1e-300) {  // underflows to nothing a picture can show
    out = Decimal{};
    return true;
  }
  return false;
}

bool Add(const Decimal& a, const Decimal& b, Decimal& out) {
  if (a.IsZero()) return out = b, true;
  if (b.IsZero()) return out = a, true;
  Wide ua = 0, ub = 0;
  std::int64_t places = 0;
  if (!Align(a, b, ua, ub, places)) {
    return ThroughDouble(datetime::ToDouble(a) + datetime::ToDouble(b), out);
  }
  return Settle(ua + ub, places, out);
}

bool Sub(const Decimal& a, const Decimal& b, Decimal& out) {
  Decimal nb;
  if (!Neg(b, nb)) return ThroughDouble(datetime::ToDouble(a) - datetime::ToDouble(b), out);
  return Add(a, nb, out);
}

bool Neg(const Decimal& a, Decimal& out) {
  return Settle(-static_cast<Wide>(a.units), a.places, out);
}

bool Mul(const Decimal& a, const Decimal& b, Decimal& out) {
  if (a.IsZero() || b.IsZero()) return out = Decimal{}, true;
  const Wide product = static_cast<Wide>(a.units) * b.units;  // |units| < 2^63: fits 2^126
  return Settle(product, static_cast<std::int64_t>(a.places) + b.places, out);
}

bool Div(const Decimal& a, const Decimal& b, Decimal& out) {
  if (b.IsZero()) return out = Decimal{}, true;
  return ThroughDouble(datetime::ToDouble(a) / datetime::ToDouble(b), out);
}

bool Mod(const Decimal& a, const Decimal& b, Decimal& out) {
  if (b.IsZero()) return out = Decimal{}, true;
  Wide ua = 0, ub = 0;
  std::int64_t places = 0;
  if (!Align(a, b, ua, ub, places)) {
    return ThroughDouble(std::fmod(datetime::ToDouble(a), datetime::ToDouble(b)), out);
  }
  return Settle(ua % ub, places, out);
}

bool Pow(const Decimal& a, const Decimal& b, Decimal& out) {
  std::int64_t n = 0;
  const Decimal nb = datetime::Normalize(b);
  if (nb.places <= 0 && IntegerPart(nb, n) && n >= 0 && n <= 64) {
    Decimal r = Decimal::FromInt(1);
    for (std::int64_t i = 0; i < n; ++i) {
      if (!Mul(r, a, r)) return false;
    }
    out = r;
    return true;
  }
  return ThroughDouble(std::pow(datetime::ToDouble(a), datetime::ToDouble(b)), out);
}

bool IntegerPart(const Decimal& v, std::int64_t& out) {
  if (v.places <= 0) {
    Wide u = v.units;
    for (int i = 0; i < -v.places; ++i) {
      u *= 10;
      if (!Fits(u)) return false;
    }
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (v.places > 18) {
    out = 0;
    return true;
  }
  out = v.units / static_cast<std::int64_t>(Power10(v.places));
  return true;
}

bool IsNumericText(std::string_view text) {
  return !text::Trim(text).empty() && datetime::ParseDecimal(text).has_value();
}

int CompareValues(const Value& a, const Value& b) {
  if (!a.is_text || !b.is_text) return datetime::Compare(a.AsNumber(), b.AsNumber());
  if (IsNumericText(a.text) && IsNumericText(b.text)) {
    return datetime::Compare(a.AsNumber(), b.AsNumber());
  }
  return text::Compare(a.text, b.text);
}

std::string Chars(std::string_view s, std::size_t first, std::size_t count) {
  std::size_t pos = 0, index = 0;
  while (pos < s.size() && index < first) {
    text::DecodeAt(s, pos);
    ++index;
  }
  const std::size_t begin = pos;
  index = 0;
  while (pos < s.size() && index < count) {
    text::DecodeAt(s, pos);
    ++index;
  }
  return std::string(s.substr(begin, pos - begin));
}

bool TooLong(const std::string& s) { return s.size() > kMaxText && text::Length(s) > kMaxText; }

}  // namespace kest::expr::detail
