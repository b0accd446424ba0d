// The built-in functions. Every argument comes evaluated; a function that
// cannot give a value fails with 802 rather than guessing one.
#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/datetime/datetime.h"
#include "platform/expr/detail.h"
#include "platform/text/text.h"

namespace kest::expr::detail {
namespace {

// Looks up a report function by name and computes its value. FindBuiltin turns a folded name into
// an id with its argument limits, and CallBuiltin runs the code for that id, inline when it is
// short and through a helper when it is longer. Arguments are indexed without a check, so their
// count must already have been held against the limits. A true return means that out holds the
// value; a failure goes through Domain, which records error 802 and returns false. RANDOM also
// advances the thread's generator.
struct Entry {
  std::string_view name;
  BuiltinInfo info;
};

constexpr int kAny = -1;

// Names stand in upper case, the folded form that FindBuiltin compares with. The two numbers are
// the fewest and the most arguments, so 2, 4 for INSTRING makes its step and start optional.
constexpr std::array kBuiltins = {
    Entry{"ALL", {Builtin::kAll, 1, 2}},
    Entry{"CHR", {Builtin::kChr, 1, 1}},
    Entry{"CLIP", {Builtin::kClip, 1, 1}},
    Entry{"DEFORMAT", {Builtin::kDeformat, 2, 2}},
    Entry{"FORMAT", {Builtin::kFormat, 2, 2}},
    Entry{"INLIST", {Builtin::kInlist, 2, kAny}},
    Entry{"INSTRING", {Builtin::kInstring, 2, 4}},
    Entry{"LEN", {Builtin::kLen, 1, 1}},
    Entry{"LOWER", {Builtin::kLower, 1, 1}},
    Entry{"NUMERIC", {Builtin::kNumeric, 1, 1}},
    Entry{"SUB", {Builtin::kSub, 2, 3}},
    Entry{"UPPER", {Builtin::kUpper, 1, 1}},
    Entry{"VAL", {Builtin::kVal, 1, 1}},
    Entry{"ABS", {Builtin::kAbs, 1, 1}},
    Entry{"INRANGE", {Builtin::kInrange, 3, 3}},
    Entry{"INT", {Builtin::kInt, 1, 1}},
    Entry{"LOGE", {Builtin::kLoge, 1, 1}},
    Entry{"LOG10", {Builtin::kLog10, 1, 1}},
    Entry{"RANDOM", {Builtin::kRandom, 2, 2}},
    Entry{"ROUND", {Builtin::kRound, 2, 2}},
    Entry{"SQRT", {Builtin::kSqrt, 1, 1}},
    Entry{"SIN", {Builtin::kSin, 1, 1}},
    Entry{"COS", {Builtin::kCos, 1, 1}},
    Entry{"TAN", {Builtin::kTan, 1, 1}},
    Entry{"ASIN", {Builtin::kAsin, 1, 1}},
    Entry{"ACOS", {Builtin::kAcos, 1, 1}},
    Entry{"ATAN", {Builtin::kAtan, 1, 1}},
    Entry{"TODAY", {Builtin::kToday, 0, 0}},
    Entry{"CLOCK", {Builtin::kClock, 0, 0}},
    Entry{"DATE", {Builtin::kDate, 3, 3}},
    Entry{"DAY", {Builtin::kDay, 1, 1}},
    Entry{"MONTH", {Builtin::kMonth, 1, 1}},
    Entry{"YEAR", {Builtin::kYear, 1, 1}},
    Entry{"AGE", {Builtin::kAge, 1, 2}},
    Entry{"CHOOSE", {Builtin::kChoose, 2, kAny}},
};

constexpr std::int64_t kDefaultAllLength = 255;
// Bounds INSTRING's start and the size of its step. Unlike the lowest 64-bit number, a value of
// this size can be negated without overflow.
constexpr std::int64_t kMaxStep = std::int64_t{1} << 62;

Value Number(std::int64_t n) { return Value(n); }
Value Number(const Decimal& d) { return Value(d); }
Value Text(std::string s) {
  Value v;
  v.is_text = true;
  v.text = std::move(s);
  return v;
}

// Drops the fraction toward zero, so -2.7 gives -2. False means that the whole part does not fit
// 64 bits; no error is recorded, so the caller must report it.
bool Integer(const Value& v, std::int64_t& out) { return IntegerPart(v.AsNumber(), out); }

// Returns false so that a failing function can record its error and leave in one statement.
bool Domain(std::string detail) {
  Fail(kFunctionFailed, std::move(detail));
  return false;
}

// A function of a double argument; NaN or an infinity is a domain error.
bool Math(double (*f)(double), const Value& arg, const char* name, Value& out) {
  Decimal d;
  if (!FromDouble(f(datetime::ToDouble(arg.AsNumber())), d)) {
    return Domain(std::string(name) + ": argument outside the domain");
  }
  out = Number(d);
  return true;
}

// Records no error when v is not a day number, because callers differ: AGE fails, while DAY, MONTH
// and YEAR give 0.
bool DayOf(const Value& v, datetime::CivilDate& date) {
  std::int64_t day = 0;
  // The range is checked before the cast below, which could otherwise turn a huge number into some
  // valid day.
  if (!Integer(v, day) || day <= 0 || day > std::numeric_limits<datetime::DayNumber>::max()) {
    return false;
  }
  return datetime::DateFromDay(static_cast<datetime::DayNumber>(day), date);
}

// Repeats the pattern to exactly length characters, cutting the last copy: ALL('abc',7) appends
// two whole copies, then 7 - 6 = 1 character, giving "abcabca".
bool All(std::span<const Value> a, Value& out) {
  std::int64_t length = kDefaultAllLength;
  if (a.size() > 1 && !Integer(a[1], length)) return Domain("ALL: length out of range");
  if (length < 0 || length > static_cast<std::int64_t>(kMaxText)) {
    return Domain("ALL: length out of range");
  }
  const std::string pattern = TextOf(a[0]);
  const std::size_t chars = text::Length(pattern);
  std::string r;
  // An empty pattern must leave here: have would never grow in the loop below, which would then
  // not end.
  if (chars == 0) return out = Text(r), true;
  const auto n = static_cast<std::size_t>(length);
  std::size_t have = 0;
  for (; have + chars <= n; have += chars) r += pattern;
  r += Chars(pattern, 0, n - have);
  out = Text(std::move(r));
  return true;
}

// The number of the step at which substring starts in s, counted from
// the start of s: (position - 1) / |step| + 1; 0 when it is not found.
bool Instring(std::span<const Value> a, Value& out) {
  const std::string sub = TextOf(a[0]);
  const std::string s = TextOf(a[1]);
  std::int64_t step = 1, start = 0;
  if (a.size() > 2 && !Integer(a[2], step)) return Domain("INSTRING: bad step");
  if (step == 0) return Domain("INSTRING: step 0");
  const auto len = static_cast<std::int64_t>(text::Length(s));
  const auto sublen = static_cast<std::int64_t>(text::Length(sub));
  if (a.size() > 3) {
    if (!Integer(a[3], start) || start < -kMaxStep || start > kMaxStep) return Domain("INSTRING: bad start");
  } else {
    // A backward search starts at the last place where the substring still fits: 'b' in 'abcb'
    // with step -1 starts at 4 - 1 + 1 = 4.
    start = step > 0 ? 1 : len - sublen + 1;
  }
  out = Number(0);
  // Past this point the substring has at least one character and fits into s, so last is at least
  // 1.
  if (sublen == 0 || sublen > len) return true;
  // Character positions to byte offsets once, so the walk is linear.
  std::vector<std::size_t> at;
  at.reserve(static_cast<std::size_t>(len) + 1);
  for (std::size_t pos = 0; pos < s.size();) {
    at.push_back(pos);
    text::DecodeAt(s, pos);
  }
  // The end of the text closes the table, since a match at the last place needs the offset just
  // after its final character.
  at.push_back(s.size());
  const std::int64_t last = len - sublen + 1;
  // A step wider than the text visits one place; clamping keeps p in range.
  const std::int64_t walk = step > len + 1 ? len + 1 : step < -(len + 1) ? -(len + 1) : step;
  // The result divides by the step as given, not by walk. The limit keeps the lowest 64-bit number
  // from being negated, and does not alter the result, because both divisors exceed any p - 1.
  const std::int64_t magnitude = step < -kMaxStep || step > kMaxStep ? kMaxStep : (step < 0 ? -step : step);
  // A start outside 1..last ends the loop at once and leaves the result 0.
  for (std::int64_t p = start; p >= 1 && p <= last; p += walk) {
    const std::size_t b = at[static_cast<std::size_t>(p - 1)];
    const std::size_t e = at[static_cast<std::size_t>(p - 1 + sublen)];
    if (std::string_view(s).substr(b, e - b) == sub) {
      // For 'FEB' in 'JANFEBMAR' with step 3 the walk visits 1 and then 4, and (4 - 1) / 3 + 1
      // gives 2, the second group.
      out = Number((p - 1) / magnitude + 1);
      return true;
    }
  }
  return true;
}

bool Sub(std::span<const Value> a, Value& out) {
  const std::string s = TextOf(a[0]);
  const auto len = static_cast<std::int64_t>(text::Length(s));
  std::int64_t pos = 0, count = len;
  if (!Integer(a[1], pos)) return Domain("SUB: bad position");
  if (a.size() > 2 && !Integer(a[2], count)) return Domain("SUB: bad length");
  // Position -1 is the last character: SUB('abcdef',-2,2) starts at 6 - 2 + 1 = 5 and gives "ef".
  if (pos < 0) pos = len + pos + 1;  // counted from the end
  if (pos < 1) {
    // Places before the text use up part of the length: SUB('abcdef',0,3) keeps 3 - 1 = 2
    // characters, "ab".
    count += pos - 1;
    pos = 1;
  }
  if (count <= 0 || pos > len) return out = Text(""), true;
  // The count may reach past the end, as it does when the length is left out and pos is above 1;
  // Chars stops at the end of the text.
  out = Text(Chars(s, static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count)));
  return true;
}

bool Round(std::span<const Value> a, Value& out) {
  const Decimal v = a[0].AsNumber();
  // Normalized so that a power of ten shows as units 1: 0.10 becomes 1 with one place, and 100
  // becomes 1 with -2 places. The exact branch below depends on it.
  const Decimal order = datetime::Normalize(a[1].AsNumber());
  if (order.IsZero() || order.IsNegative()) return Domain("ROUND: order must be above 0");
  Decimal r;
  if (order.units == 1 && order.places <= datetime::kMaxPlaces &&
      order.places >= -datetime::kMaxPlaces) {
    if (order.places >= 0) {
      if (!datetime::Round(v, order.places, r)) return Domain("ROUND: out of range");
    } else {
      // To tens, hundreds ...: round v / 10^k to an integer, scale back.
      Decimal scaled{v.units, v.places - order.places};
      if (!datetime::Round(scaled, 0, r)) return Domain("ROUND: out of range");
      // ROUND(1234.5,100) has scaled 1234.5 to 12.345 and rounded it to 12; taking the two places
      // off again makes 1200.
      r.places += order.places;
    }
    out = Number(r);
    return true;
  }
  // Other orders count whole multiples: ROUND(7.3,0.25) gives 29.2, rounded to 29. Only this count
  // passes through double; the product with order is then taken in decimals, 7.25.
  const double q = std::round(datetime::ToDouble(v) / datetime::ToDouble(order));
  Decimal dq;
  if (!FromDouble(q, dq) || !Mul(dq, order, r)) return Domain("ROUND: out of range");
  out = Number(r);
  return true;
}

bool Age(std::span<const Value> a, Value& out) {
  datetime::CivilDate born, base;
  if (!DayOf(a[0], born)) return Domain("AGE: not a date");
  if (a.size() > 1) {
    if (!DayOf(a[1], base)) return Domain("AGE: not a date");
  } else if (!datetime::DateFromDay(datetime::Today(), base)) {
    return Domain("AGE: no date today");
  }
  int years = base.year - born.year;
  // The year counts only once the birthday is reached: born 15 June 1980, the age on 14 June 2020
  // is 40 - 1 = 39.
  if (base.month < born.month || (base.month == born.month && base.day < born.day)) --years;
  out = Number(years);
  return true;
}

bool DateOf(std::span<const Value> a, Value& out) {
  std::int64_t month = 0, day = 0, year = 0;
  if (!Integer(a[0], month) || !Integer(a[1], day) || !Integer(a[2], year)) {
    return Domain("DATE: out of range");
  }
  // Months beyond 12 run into the next years, days beyond the month's end
  // into the next months, as calendar arithmetic in a report expects.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  month = ((month - 1) % 12 + 12) % 12 + 1;
  // Checked after the carry, so that the year after moving is what counts and the casts to int
  // below lose nothing.
  if (year < 1801 || year > 9999 || day < -100000 || day > 100000) {
    return Domain("DATE: out of range");
  }
  const datetime::DayNumber first =
      datetime::DayFromDate(static_cast<int>(year), static_cast<int>(month), 1);
  // Counting from the first of the month carries extra days over: DATE(2,30,2023) is 1 February
  // plus 29 days, 2 March. Day 0 is the last day of the month before.
  const std::int64_t r = first + day - 1;
  out = Number(r > 0 ? r : 0);
  return true;
}

}  // namespace

// The caller must fold the name first, as the comparison is exact. An unknown name gives a default
// BuiltinInfo and records no error.
BuiltinInfo FindBuiltin(std::string_view folded) {
  for (const auto& e : kBuiltins) {
    if (e.name == folded) return e.info;
  }
  return {};
}

// The value of out counts only when the result is true; some functions set it before they are
// done.
bool CallBuiltin(Builtin id, std::span<const Value> a, Value& out) {
  switch (id) {
    case Builtin::kAll: return All(a, out);
    case Builtin::kChr: {
      std::int64_t code = 0;
      if (!Integer(a[0], code) || code < 0 || code > 255) return Domain("CHR: code out of range");
      // The step through unsigned char keeps codes above 127 as the same byte where char is
      // signed.
      const char byte = static_cast<char>(static_cast<unsigned char>(code));
      out = Text(text::FromCp1251(std::string_view(&byte, 1)));
      return true;
    }
    case Builtin::kClip: out = Text(std::string(text::TrimRight(TextOf(a[0])))); return true;
    case Builtin::kDeformat: {
      auto v = datetime::Deformat(TextOf(a[0]), TextOf(a[1]));
      if (!v) return Domain("DEFORMAT: picture not well formed");
      out = *v;
      return true;
    }
    case Builtin::kFormat: {
      auto v = datetime::FormatField(a[0], TextOf(a[1]));
      if (!v) return Domain("FORMAT: picture not well formed");
      out = Text(std::move(*v));
      return true;
    }
    // Gives the place in the list, counted from 1 after the searched value, or 0 when absent. Of
    // equal entries the first wins.
    case Builtin::kInlist: {
      const std::string s = TextOf(a[0]);
      out = Number(0);
      for (std::size_t i = 1; i < a.size(); ++i) {
        if (text::Equal(s, TextOf(a[i]))) {
          out = Number(static_cast<std::int64_t>(i));
          break;
        }
      }
      return true;
    }
    case Builtin::kInstring: return Instring(a, out);
    case Builtin::kLen: out = Number(static_cast<std::int64_t>(text::Length(TextOf(a[0])))); return true;
    case Builtin::kLower: out = Text(text::Lower(TextOf(a[0]))); return true;
    case Builtin::kUpper: out = Text(text::Upper(TextOf(a[0]))); return true;
    case Builtin::kNumeric: {
      // A number value is always numeric; a blank text is not.
      out = Number(!a[0].is_text || IsNumericText(a[0].text) ? 1 : 0);
      return true;
    }
    case Builtin::kSub: return Sub(a, out);
    // The reverse of CHR for the first character; the rest of the text is ignored, and an empty
    // text gives 0.
    case Builtin::kVal: {
      const std::string s = TextOf(a[0]);
      if (s.empty()) return out = Number(0), true;
      std::size_t pos = 0;
      const int byte = text::Cp1251Byte(text::DecodeAt(s, pos));
      if (byte < 0) return Domain("VAL: character outside the code page");
      out = Number(byte);
      return true;
    }
    case Builtin::kAbs: {
      Decimal d = a[0].AsNumber();
      // Neg may write to its own argument, since it has read the units and places by the time it
      // stores the result.
      if (d.IsNegative() && !Neg(d, d)) return Domain("ABS: out of range");
      out = Number(d);
      return true;
    }
    case Builtin::kInrange: {
      // Both sides are made numbers first, because CompareValues would compare two texts as text
      // unless both are numeric. Both ends belong to the range.
      out = Number(CompareValues(Value(a[0].AsNumber()), Value(a[1].AsNumber())) >= 0 &&
                           CompareValues(Value(a[0].AsNumber()), Value(a[2].AsNumber())) <= 0
                       ? 1
                       : 0);
      return true;
    }
    case Builtin::kInt: {
      const Decimal d = a[0].AsNumber();
      // A decimal without fraction digits is returned as it stands, since its whole part may be
      // too large for 64 bits.
      if (d.places <= 0) return out = Number(d), true;
      std::int64_t n = 0;
      // The result needs no check: with places above 0 IntegerPart only divides and cannot fail.
      IntegerPart(d, n);
      out = Number(n);
      return true;
    }
    // The NaN for a bad argument is what makes Math report the error; ASIN and ACOS get theirs
    // from the library, as for an argument of 2.
    case Builtin::kLoge: return Math([](double x) { return x > 0 ? std::log(x) : std::nan(""); }, a[0], "LOGE", out);
    case Builtin::kLog10: return Math([](double x) { return x > 0 ? std::log10(x) : std::nan(""); }, a[0], "LOG10", out);
    case Builtin::kSqrt: return Math([](double x) { return x >= 0 ? std::sqrt(x) : std::nan(""); }, a[0], "SQRT", out);
    case Builtin::kSin: return Math([](double x) { return std::sin(x); }, a[0], "SIN", out);
    case Builtin::kCos: return Math([](double x) { return std::cos(x); }, a[0], "COS", out);
    case Builtin::kTan: return Math([](double x) { return std::tan(x); }, a[0], "TAN", out);
    case Builtin::kAsin: return Math([](double x) { return std::asin(x); }, a[0], "ASIN", out);
    case Builtin::kAcos: return Math([](double x) { return std::acos(x); }, a[0], "ACOS", out);
    case Builtin::kAtan: return Math([](double x) { return std::atan(x); }, a[0], "ATAN", out);
    case Builtin::kRandom: {
      std::int64_t low = 0, high = 0;
      if (!Integer(a[0], low) || !Integer(a[1], high)) return Domain("RANDOM: out of range");
      // The distribution requires low <= high, so the bounds may come in either order. Both can be
      // drawn.
      if (low > high) std::swap(low, high);
      std::uniform_int_distribution<std::int64_t> pick(low, high);
      out = Number(pick(ThreadState().random));
      return true;
    }
    case Builtin::kRound: return Round(a, out);
    case Builtin::kToday: out = Number(datetime::Today()); return true;
    case Builtin::kClock: out = Number(datetime::ClockTime()); return true;
    case Builtin::kDate: return DateOf(a, out);
    case Builtin::kDay:
    case Builtin::kMonth:
    case Builtin::kYear: {
      datetime::CivilDate d;
      // A value that is no date gives 0 without an error, so an empty date field does not fail the
      // expression.
      if (!DayOf(a[0], d)) return out = Number(0), true;
      out = Number(id == Builtin::kDay ? d.day : id == Builtin::kMonth ? d.month : d.year);
      return true;
    }
    case Builtin::kAge: return Age(a, out);
    // CHOOSE has limits in the table but no evaluation in this switch; a call that arrives here
    // fails like an unknown function.
    case Builtin::kChoose:
    case Builtin::kNone: break;
  }
  return Domain("unknown function");
}

}  // namespace kest::expr::detail
