// The expression evaluator of report formulas, totals, sort keys and
// filters: texts such as "TR:Name & ' ' & FORMAT(Page_Counter,'@N3')"
// evaluated over names that the program binds to its variables, fields
// and functions. The language is written down in docs/expr.md.
//
// The evaluator is pure: it reads no file, environment or clock except
// the program clock (TODAY, CLOCK) and what a binding hands it. Bindings
// and error codes belong to the calling logical thread, so two reports on
// two threads never see each other's names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/datetime/decimal.h"
#include "platform/datetime/format.h"

namespace kest::files {
struct Declaration;
}

namespace kest::expr {

// A value is a number (an exact decimal) or a text.
using Value = datetime::Value;

// Error codes of the calling thread.
inline constexpr int kNoError = 0;
inline constexpr int kBadExpression = 800;   // cannot be parsed, unbound name, unknown function,
                                             // wrong number of arguments, over the size limits
inline constexpr int kNotBound = 801;        // Unbind of a name that is not bound
inline constexpr int kFunctionFailed = 802;  // an argument outside the domain, a bad picture,
                                             // a result over the size limit

// Limits.
inline constexpr std::size_t kMaxExpression = 1024;  // characters of an expression text
inline constexpr int kMaxNesting = 64;               // parentheses, calls, unary operators
inline constexpr std::size_t kMaxText = 65535;       // characters of any text value
inline constexpr std::size_t kMaxName = 100;         // characters of a name

int ErrorCode();
std::string ErrorText();  // the text of the last error, "" when none
void ClearError();
// The text of a code; the language table may replace the defaults.
std::string TextOfError(int code);
void SetErrorText(int code, std::string text);

// Evaluates the clipped text. On failure the value is a blank text and
// ErrorCode() says why; a successful evaluation leaves ErrorCode() 0.
Value Evaluate(std::string_view text);
// The same value as text: a number in plain decimal ("-1234.5").
std::string EvaluateText(std::string_view text);

// a + b as the evaluator adds: exact while the sum has at most 18
// significant digits, rounded beyond (sums of a report's totals).
datetime::Decimal AddNumbers(const datetime::Decimal& a, const datetime::Decimal& b);

// A value's text and truth as the evaluator sees them.
std::string TextOf(const Value& v);
bool IsTrue(const Value& v);

// --- bindings --------------------------------------------------------------
// Names are matched without case (Latin and Cyrillic) and without trailing
// blanks. Binding a bound name replaces its binding. Bindings live in the
// current scope of the calling thread.

// A STRING(size) variable: its text, cut or padded to size characters.
void BindString(std::string_view name, const std::string* variable, std::size_t size);
void BindDecimal(std::string_view name, const datetime::Decimal* variable);
void BindReal(std::string_view name, const double* variable);
// Any value computed when the name is read.
void BindGetter(std::string_view name, std::function<Value()> getter);
// An integer variable of any width (BYTE, USHORT, LONG, ULONG, a day number).
template <class T>
  requires std::is_integral_v<T>
void BindNumber(std::string_view name, const T* variable) {
  BindGetter(name, [variable] { return Value(static_cast<std::int64_t>(*variable)); });
}

// A function: it gets the evaluated arguments and gives its value, or
// nothing when it failed (error 802). Calls with fewer than min_args or
// more than max_args arguments (max_args -1: any number) are error 800.
using Function = std::function<std::optional<Value>(std::span<const Value>)>;
void BindFunction(std::string_view name, Function function, int min_args = 1, int max_args = 1);

// Every field of a declaration under its own name ("HRD:SNO"), read from
// the record buffer of the thread that evaluates (element 1 of a DIM).
void BindFields(const files::Declaration& file);
// One field of a declaration under a name of its own; error 800 when the
// declaration has no such field.
void BindField(std::string_view name, const files::Declaration& file, std::string_view field);

bool IsBound(std::string_view name);
// Error 801 when the name is not bound in the current scope.
void Unbind(std::string_view name);
// Removes every name of the current scope.
void UnbindAll();

// Scopes: PushScope starts an empty scope, PopScope drops it and the outer
// scope's names are in force again. Names are looked up in the current
// scope only. The outermost scope cannot be popped.
void PushScope();
void PopScope();
int ScopeDepth();  // 1 for the outermost

// RANDOM draws from a generator per thread; tests fix its seed.
void SetRandomSeed(std::uint64_t seed);

}  // namespace kest::expr
