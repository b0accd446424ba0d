// Inside the evaluator: the numbers' arithmetic, the thread's state and the
// built-in functions, shared by its source files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/expr/expr.h"

namespace kest::expr::detail {

using datetime::Decimal;

// --- numbers ------------------------------------------------------------------
// Exact where the result fits a Decimal; otherwise rounded to the digits a
// Decimal holds, or through double. False when there is no finite result.
bool Add(const Decimal& a, const Decimal& b, Decimal& out);
bool Sub(const Decimal& a, const Decimal& b, Decimal& out);
bool Mul(const Decimal& a, const Decimal& b, Decimal& out);
bool Div(const Decimal& a, const Decimal& b, Decimal& out);  // b = 0 gives 0
bool Mod(const Decimal& a, const Decimal& b, Decimal& out);  // b = 0 gives 0; sign of a
bool Pow(const Decimal& a, const Decimal& b, Decimal& out);
bool Neg(const Decimal& a, Decimal& out);
bool FromDouble(double d, Decimal& out);  // false for NaN and infinities
bool IsNumericText(std::string_view text);
bool IntegerPart(const Decimal& v, std::int64_t& out);  // truncated toward zero
int CompareValues(const Value& a, const Value& b);

// Characters of a text: UTF-8 positions by character index.
std::string Chars(std::string_view s, std::size_t first, std::size_t count);  // first is 0-based
bool TooLong(const std::string& s);  // over kMaxText characters

// --- the thread's state --------------------------------------------------------
struct Binding {
  enum Kind : std::uint8_t { kString, kDecimal, kReal, kGetter, kFunction } kind = kGetter;
  const std::string* string = nullptr;
  std::size_t size = 0;
  const Decimal* decimal = nullptr;
  const double* real = nullptr;
  std::function<Value()> getter;
  Function function;
  int min_args = 0, max_args = 0;
};

struct Program;

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct State {
  std::vector<std::unordered_map<std::string, std::shared_ptr<const Binding>>> scopes{1};
  std::uint64_t epoch = 1;  // moves with every change of the bindings in force
  int error = 0;
  std::string detail;
  std::unordered_map<std::string, std::shared_ptr<Program>, TextHash, std::equal_to<>> cache;
  std::mt19937_64 random{std::random_device{}()};
};
State& ThreadState();
void Fail(int code, std::string detail = {});

// --- built-in functions ------------------------------------------------------
enum class Builtin : std::uint8_t {
  kNone, kAll, kChr, kClip, kDeformat, kFormat, kInlist, kInstring, kLen, kLower, kNumeric,
  kSub, kUpper, kVal, kAbs, kInrange, kInt, kLoge, kLog10, kRandom, kRound, kSqrt, kSin, kCos,
  kTan, kAsin, kAcos, kAtan, kToday, kClock, kDate, kDay, kMonth, kYear, kAge, kChoose,
};
struct BuiltinInfo {
  Builtin id = Builtin::kNone;
  int min_args = 0, max_args = 0;
};
// The function of a folded name; id kNone when there is none.
BuiltinInfo FindBuiltin(std::string_view folded);
// Runs a built-in other than CHOOSE; false with the thread's error set.
bool CallBuiltin(Builtin id, std::span<const Value> args, Value& out);

}  // namespace kest::expr::detail
