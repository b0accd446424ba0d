// Parsing, evaluation and the bindings of the calling thread.
//
// A text is parsed once into a flat tree of nodes and kept with the
// bindings its names resolved to; the next evaluation of the same text
// reuses both while the thread's bindings have not changed (the epoch).
// Reports evaluate the same few formulas for every record, so the parse
// is paid once a run.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/expr/detail.h"
#include "platform/files/files.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::expr {
namespace detail {

// Bindings, kept programs, the error and the random generator live in the calling thread's State,
// which is why only the error texts below need a lock.
State& ThreadState() { return runtime::ThreadContext::current().local<State>(); }

// Failures after the first are dropped until ClearError runs, so an operation that reports its own
// outcome has to clear first, as Evaluate and Unbind do.
void Fail(int code, std::string why) {
  State& s = ThreadState();
  if (s.error != 0) return;  // the first failure is the one to report
  s.error = code;
  s.detail = std::move(why);
}

enum class Op : std::uint8_t {
  kLiteral, kName, kCall, kNeg, kNot, kPow, kMul, kDiv, kMod, kAdd, kSub, kCat,
  kEq, kNe, kLt, kGt, kLe, kGe, kAnd, kOr, kXor, kIndex, kSlice,
};

// One step of the tree. Kids are indexes into Program::nodes and not pointers, because that vector
// moves its nodes as it grows during parsing. Operators hold their operands left to right; a slice
// holds text, first and last, and a call its arguments.
struct Node {
  Op op = Op::kLiteral;
  Value literal;
  std::string name;  // folded, for names and calls
  std::vector<int> kids;
  // Resolved at the program's epoch:
  std::shared_ptr<const Binding> binding;
  BuiltinInfo builtin;
};

struct Program {
  std::vector<Node> nodes;
  int root = -1;
  // Inner names are listed before the call around them, so in F(x) an unknown x is reported before
  // an unknown F.
  std::vector<int> named;  // nodes that name a binding or function
  // A thread's epoch starts at 1, so the 0 here makes a fresh program resolve before its first
  // run.
  std::uint64_t epoch = 0;
  bool resolved = false;
};

namespace {

// --- parsing ---------------------------------------------------------------------

bool IsLetter(char32_t c) {
  // ASCII letters, the Cyrillic block and the underscore may start a name; digits and the colon
  // may only follow.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x400 && c <= 0x4FF) ||
         c == U'_';
}
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsNameChar(char32_t c) { return IsLetter(c) || IsDigit(c) || c == U':'; }

// Recursive descent with one method per precedence level, loosest first: OR and XOR, AND, NOT,
// comparisons, &, + and -, then * / %, signs, ^ and subscripts. Each returns a node index, or -1
// once Bad has recorded the reason, and a -1 is passed straight up. So 'a' & 1 + 2 adds before it
// joins the texts.
class Parser {
 public:
  Parser(std::string_view text, Program& program) : s_(text), p_(program) {}

  bool Run() {
    Skip();
    const int root = Or();
    if (root < 0) return false;
    Skip();
    // Text left after a full expression is an error: in 1.2.3 the number ends after 1.2 and the
    // message names position 4. Positions are byte offsets counted from 1.
    if (pos_ < s_.size()) return Bad("unexpected text at " + std::to_string(pos_ + 1));
    p_.root = root;
    return true;
  }

 private:
  std::string_view s_;
  Program& p_;
  std::size_t pos_ = 0;
  int depth_ = 0;

  bool Bad(std::string why) {
    Fail(kBadExpression, std::move(why));
    return false;
  }

  void Skip() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' ||
                                s_[pos_] == '\n')) {
      ++pos_;
    }
  }

  // Skips blanks first, so pos_ stands on the returned character and the caller may step over it
  // with ++pos_. The end of the text comes back as a zero character.
  char Peek() {
    Skip();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }

  bool Take(std::string_view token) {
    Skip();
    if (s_.substr(pos_, token.size()) != token) return false;
    pos_ += token.size();
    return true;
  }

  // A word operator (AND, OR, XOR, NOT) stands alone: not a name's start.
  bool TakeWord(std::string_view word) {
    Skip();
    if (s_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = s_[pos_ + i];
      // Only the text is raised to capitals, so word itself must be given in capitals.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[i]) return false;
    }
    std::size_t after = pos_ + word.size();
    // The next character decides: ORDER and OR# are names, while in a OR(b) the word is the
    // operator.
    if (after < s_.size()) {
      std::size_t probe = after;
      if (IsNameChar(text::DecodeAt(s_, probe)) || s_[after] == '#' || s_[after] == '$' ||
          s_[after] == '"') {
        return false;
      }
    }
    pos_ = after;
    return true;
  }

  int Add(Node n) {
    p_.nodes.push_back(std::move(n));
    return static_cast<int>(p_.nodes.size()) - 1;
  }
  // Accepts a -1 from either side, so callers can pass the right operand on without checking it.
  int Binary(Op op, int a, int b) {
    if (a < 0 || b < 0) return -1;
    Node n;
    n.op = op;
    n.kids = {a, b};
    return Add(std::move(n));
  }

  // Counts parentheses, brackets, calls, signs and NOT, so that nested text cannot drive the
  // recursion past kMaxNesting. A failed Enter has no matching Leave, which does not matter
  // because the -1 ends the whole parse.
  bool Enter() {
    if (++depth_ > kMaxNesting) return Bad("nested deeper than " + std::to_string(kMaxNesting));
    return true;
  }
  void Leave() { --depth_; }

  // OR and XOR share one level and group to the left: a OR b XOR c is (a OR b) XOR c.
  int Or() {
    int a = And();
    while (a >= 0) {
      if (TakeWord("OR")) {
        a = Binary(Op::kOr, a, And());
      } else if (TakeWord("XOR")) {
        a = Binary(Op::kXor, a, And());
      } else {
        break;
      }
    }
    return a;
  }

  int And() {
    int a = Not();
    while (a >= 0 && TakeWord("AND")) a = Binary(Op::kAnd, a, Not());
    return a;
  }

  int Not() {
    // NOT covers a whole comparison, so NOT a = b is NOT (a = b). It is looked for only at this
    // level; in 1 + NOT a the word reaches Name and is refused.
    if (TakeWord("NOT")) {
      if (!Enter()) return -1;
      const int a = Not();
      Leave();
      if (a < 0) return -1;
      Node n;
      n.op = Op::kNot;
      n.kids = {a};
      return Add(std::move(n));
    }
    return Compare();
  }

  int Compare() {
    int a = Cat();
    while (a >= 0) {
      Op op;
      // Two-character signs come first: if < were tried before <>, then a <> b would lose its <
      // and fail on the >. Chains group to the left, so 3 > 2 > 1 compares the truth value 1 with
      // 1 and gives 0.
      if (Take("<>")) {
        op = Op::kNe;
      } else if (Take("<=")) {
        op = Op::kLe;
      } else if (Take(">=")) {
        op = Op::kGe;
      } else if (Take("=")) {
        op = Op::kEq;
      } else if (Take("<")) {
        op = Op::kLt;
      } else if (Take(">")) {
        op = Op::kGt;
      } else {
        break;
      }
      a = Binary(op, a, Cat());
    }
    return a;
  }

  int Cat() {
    int a = Sum();
    while (a >= 0 && Take("&")) a = Binary(Op::kCat, a, Sum());
    return a;
  }

  int Sum() {
    int a = Product();
    while (a >= 0) {
      if (Take("+")) {
        a = Binary(Op::kAdd, a, Product());
      } else if (Take("-")) {
        a = Binary(Op::kSub, a, Product());
      } else {
        break;
      }
    }
    return a;
  }

  int Product() {
    int a = Unary();
    while (a >= 0) {
      if (Take("*")) {
        a = Binary(Op::kMul, a, Unary());
      } else if (Take("/")) {
        a = Binary(Op::kDiv, a, Unary());
      } else if (Take("%")) {
        a = Binary(Op::kMod, a, Unary());
      } else {
        break;
      }
    }
    return a;
  }

  // Unary signs bind looser than ^: -2^2 is -4.
  int Unary() {
    // Signs may repeat, each taking one nesting level; a plus leaves no node behind.
    const char c = Peek();
    if (c != '-' && c != '+') return Power();
    ++pos_;
    if (!Enter()) return -1;
    const int a = Unary();
    Leave();
    if (a < 0 || c == '+') return a;
    Node n;
    n.op = Op::kNeg;
    n.kids = {a};
    return Add(std::move(n));
  }

  // ^ groups to the left; its right side may carry a sign (2^-1).
  int Power() {
    // So 2^3^2 is 8^2 = 64. A sign in the exponent covers just the next operand: 2^-1^2 is
    // (2^-1)^2.
    int a = Postfix();
    while (a >= 0 && Take("^")) a = Binary(Op::kPow, a, Exponent());
    return a;
  }

  int Exponent() {
    const char c = Peek();
    if (c != '-' && c != '+') return Postfix();
    ++pos_;
    if (!Enter()) return -1;
    const int a = Exponent();
    Leave();
    if (a < 0 || c == '+') return a;
    Node n;
    n.op = Op::kNeg;
    n.kids = {a};
    return Add(std::move(n));
  }

  int Postfix() {
    int a = Primary();
    // Subscripts may be chained, each working on the result of the one before. A colon can be part
    // of a name, so a name as first bound needs a blank before the colon: t[a :b] is a slice,
    // while t[a:b] looks up the name a:b.
    while (a >= 0 && Take("[")) {
      if (!Enter()) return -1;
      const int first = Or();
      int last = -1;
      if (first >= 0 && Take(":")) {
        last = Or();
        if (last < 0) return -1;
      }
      Leave();
      if (first < 0) return -1;
      if (!Take("]")) return Bad("missing ] at " + std::to_string(pos_ + 1)), -1;
      Node n;
      n.op = last < 0 ? Op::kIndex : Op::kSlice;
      n.kids = last < 0 ? std::vector<int>{a, first} : std::vector<int>{a, first, last};
      a = Add(std::move(n));
    }
    return a;
  }

  int Primary() {
    const char c = Peek();
    if (c == '\0') return Bad("the expression ends too early"), -1;
    if (c == '(') {
      ++pos_;
      if (!Enter()) return -1;
      const int a = Or();
      Leave();
      if (a < 0) return -1;
      if (!Take(")")) return Bad("missing ) at " + std::to_string(pos_ + 1)), -1;
      return a;
    }
    if (c == '\'') return Quoted();
    if ((c >= '0' && c <= '9') || c == '.') return Number();
    std::size_t probe = pos_;
    if (IsLetter(text::DecodeAt(s_, probe))) return Name();
    return Bad("unexpected character at " + std::to_string(pos_ + 1)), -1;
  }

  int Quoted() {
    std::string out;
    ++pos_;
    for (;;) {
      if (pos_ >= s_.size()) return Bad("a text is not closed"), -1;
      const char c = s_[pos_++];
      if (c == '\'') {
        // A doubled quote stands for one quote, so 'it''s' gives it's. There is no other escape.
        if (pos_ < s_.size() && s_[pos_] == '\'') {
          out += '\'';
          ++pos_;
          continue;
        }
        break;
      }
      out += c;
    }
    Node n;
    n.literal = Value(out);
    return Add(std::move(n));
  }

  int Number() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    }
    const std::string_view digits = s_.substr(start, pos_ - start);
    if (digits == ".") return Bad("a number has no digits at " + std::to_string(start + 1)), -1;
    Node n;
    // Only digits that ParseDecimal refuses go through double, which may round them. There is no
    // exponent form: 1E5 reads as 1 and the parse then stops at E5.
    if (auto d = datetime::ParseDecimal(digits)) {
      n.literal = Value(*d);
    } else {
      Decimal d2;
      if (!FromDouble(std::strtod(std::string(digits).c_str(), nullptr), d2)) {
        return Bad("a number out of range at " + std::to_string(start + 1)), -1;
      }
      n.literal = Value(d2);
    }
    return Add(std::move(n));
  }

  int Name() {
    const std::size_t start = pos_;
    // The name limit is in characters while pos_ moves in bytes, so the two are counted apart.
    std::size_t chars = 0;
    while (pos_ < s_.size()) {
      std::size_t next = pos_;
      if (!IsNameChar(text::DecodeAt(s_, next))) break;
      pos_ = next;
      ++chars;
    }
    // One closing mark belongs to the name, which makes Total and Total# two different names.
    if (pos_ < s_.size() && (s_[pos_] == '#' || s_[pos_] == '$' || s_[pos_] == '"')) {
      ++pos_;
      ++chars;
    }
    const std::string_view name = s_.substr(start, pos_ - start);
    if (chars > kMaxName) return Bad("a name longer than 100 characters"), -1;
    Node n;
    n.name = text::FoldKey(name);
    if (n.name == "AND" || n.name == "OR" || n.name == "XOR" || n.name == "NOT") {
      return Bad("an operator where a value belongs at " + std::to_string(start + 1)), -1;
    }
    // Blanks between a name and its parenthesis do not matter, because Peek skips them.
    if (Peek() != '(') {
      n.op = Op::kName;
      p_.named.push_back(Add(std::move(n)));
      return p_.named.back();
    }
    ++pos_;
    if (!Enter()) return -1;
    n.op = Op::kCall;
    if (!Take(")")) {
      for (;;) {
        const int arg = Or();
        if (arg < 0) return -1;
        n.kids.push_back(arg);
        if (Take(")")) break;
        if (!Take(",")) return Bad("missing , or ) at " + std::to_string(pos_ + 1)), -1;
      }
    }
    Leave();
    p_.named.push_back(Add(std::move(n)));
    return p_.named.back();
  }
};

// --- evaluation ------------------------------------------------------------------

const std::shared_ptr<const Binding>* Lookup(State& s, std::string_view folded) {
  // Only the innermost scope is searched, so PushScope hides the outer bindings instead of adding
  // to them. The returned pointer leads into the map and is good only while the entry exists;
  // Resolve copies the shared_ptr at once.
  auto& scope = s.scopes.back();
  auto it = scope.find(std::string(folded));
  return it == scope.end() ? nullptr : &it->second;
}

// Ties the program's names to the current scope and checks argument counts, so that Eval can use
// binding and builtin without further checks. Names in a CHOOSE branch that is not taken must be
// known too. On failure the epoch is not stored and the next evaluation tries again.
bool Resolve(State& s, Program& p) {
  for (int index : p.named) {
    Node& n = p.nodes[static_cast<std::size_t>(index)];
    const auto* found = Lookup(s, n.name);
    n.binding = found ? *found : nullptr;
    n.builtin = {};
    if (n.op == Op::kName) {
      if (!n.binding || n.binding->kind == Binding::kFunction) {
        Fail(kBadExpression, "unknown name " + n.name);
        return false;
      }
      continue;
    }
    const int argc = static_cast<int>(n.kids.size());
    int min_args = 0, max_args = 0;
    // A bound function wins over a built-in of the same name, but a bound variable does not: with
    // a value bound as LEN, LEN(x) is still the built-in. The binding is then cleared because Call
    // takes a set binding for a function.
    if (n.binding && n.binding->kind == Binding::kFunction) {
      min_args = n.binding->min_args;
      max_args = n.binding->max_args;
    } else {
      n.binding = nullptr;
      n.builtin = FindBuiltin(n.name);
      if (n.builtin.id == Builtin::kNone) {
        Fail(kBadExpression, "unknown function " + n.name);
        return false;
      }
      min_args = n.builtin.min_args;
      max_args = n.builtin.max_args;
    }
    // A negative max_args means there is no upper limit.
    if (argc < min_args || (max_args >= 0 && argc > max_args)) {
      Fail(kBadExpression, "wrong number of arguments of " + n.name);
      return false;
    }
  }
  p.epoch = s.epoch;
  return true;
}

Value Blank() { return Value(std::string()); }

// AND, OR, XOR and NOT count as well, since Choose asks whether a node yields a truth value.
bool IsComparison(Op op) {
  return op == Op::kEq || op == Op::kNe || op == Op::kLt || op == Op::kGt || op == Op::kLe ||
         op == Op::kGe || op == Op::kAnd || op == Op::kOr || op == Op::kXor || op == Op::kNot;
}

Value Truth(bool b) { return Value(std::int64_t{b ? 1 : 0}); }

bool Checked(std::string s, Value& out) {
  if (TooLong(s)) {
    Fail(kFunctionFailed, "a text longer than 65535 characters");
    return false;
  }
  out = Value(std::move(s));
  return true;
}

// Callers pass d beside the call that fills it. This works in any order of argument evaluation,
// because d is a reference and is read only in the body.
bool NumberResult(bool ok, const Decimal& d, Value& out) {
  if (!ok) {
    Fail(kFunctionFailed, "a number out of range");
    return false;
  }
  out = Value(d);
  return true;
}

// Walks the tree from the root and hands each result up through out. A false stops all levels
// above, and Evaluate then answers with a blank. The program is held by reference, so the caller
// must keep it alive for the whole walk.
class Evaluator {
 public:
  explicit Evaluator(const Program& p) : p_(p) {}

  bool Eval(int index, Value& out) {
    const Node& n = p_.nodes[static_cast<std::size_t>(index)];
    switch (n.op) {
      case Op::kLiteral: out = n.literal; return true;
      case Op::kName: return Read(*n.binding, out);
      case Op::kCall: return Call(n, out);
      case Op::kNeg: {
        if (!Eval(n.kids[0], out)) return false;
        Decimal d;
        return NumberResult(Neg(out.AsNumber(), d), d, out);
      }
      case Op::kNot: {
        if (!Eval(n.kids[0], out)) return false;
        out = Truth(!IsTrue(out));
        return true;
      }
      default: break;
    }
    Value a, b;
    if (n.op == Op::kIndex || n.op == Op::kSlice) return Subscript(n, out);
    // Both sides are evaluated before the operator is looked at, for AND and OR too. A failing
    // right side therefore fails the expression even when the left side would decide it.
    if (!Eval(n.kids[0], a) || !Eval(n.kids[1], b)) return false;
    Decimal d;
    switch (n.op) {
      case Op::kAdd: return NumberResult(detail::Add(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kSub: return NumberResult(detail::Sub(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kMul: return NumberResult(Mul(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kDiv: return NumberResult(Div(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kMod: return NumberResult(Mod(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kPow: return NumberResult(detail::Pow(a.AsNumber(), b.AsNumber(), d), d, out);
      case Op::kCat: return Checked(TextOf(a) + TextOf(b), out);
      case Op::kEq: out = Truth(CompareValues(a, b) == 0); return true;
      case Op::kNe: out = Truth(CompareValues(a, b) != 0); return true;
      case Op::kLt: out = Truth(CompareValues(a, b) < 0); return true;
      case Op::kGt: out = Truth(CompareValues(a, b) > 0); return true;
      case Op::kLe: out = Truth(CompareValues(a, b) <= 0); return true;
      case Op::kGe: out = Truth(CompareValues(a, b) >= 0); return true;
      case Op::kAnd: out = Truth(IsTrue(a) && IsTrue(b)); return true;
      case Op::kOr: out = Truth(IsTrue(a) || IsTrue(b)); return true;
      case Op::kXor: out = Truth(IsTrue(a) != IsTrue(b)); return true;
      default: break;
    }
    Fail(kBadExpression, "internal: unknown node");
    return false;
  }

 private:
  const Program& p_;

  static bool Read(const Binding& b, Value& out) {
    // Bound variables are read through their pointers at each evaluation, so they show the current
    // value and must outlive their binding.
    switch (b.kind) {
      case Binding::kString: out = Value(text::Pad(*b.string, b.size)); return true;
      case Binding::kDecimal: out = Value(*b.decimal); return true;
      case Binding::kReal: {
        Decimal d;
        return NumberResult(FromDouble(*b.real, d), d, out);
      }
      case Binding::kGetter: out = b.getter(); return true;
      // Eval does not get here, because Resolve refuses a function named without parentheses.
      case Binding::kFunction: break;
    }
    return false;
  }

  bool Subscript(const Node& n, Value& out) {
    Value s, first, last;
    if (!Eval(n.kids[0], s) || !Eval(n.kids[1], first)) return false;
    if (n.op == Op::kSlice && !Eval(n.kids[2], last)) return false;
    std::int64_t i = 0, j = 0;
    if (!IntegerPart(first.AsNumber(), i)) i = 0;
    // j takes i before the limits below apply, so index 0 ends with i = 1 and j = 0 and gives a
    // blank, not the first character. Slices are cut to the text: of 'ABCDE', [0:2] is AB, [4:9]
    // is DE and [4:2] is blank.
    j = i;
    if (n.op == Op::kSlice && !IntegerPart(last.AsNumber(), j)) j = 0;
    const std::string t = TextOf(s);
    const auto len = static_cast<std::int64_t>(text::Length(t));
    i = std::max<std::int64_t>(i, 1);
    j = std::min(j, len);
    if (i > j) {
      out = Blank();
      return true;
    }
    out = Value(Chars(t, static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1)));
    return true;
  }

  bool Call(const Node& n, Value& out) {
    // This has to come before the arguments are evaluated, or the branches not chosen would run as
    // well. A bound function called CHOOSE leaves builtin at kNone and takes the ordinary path.
    if (n.builtin.id == Builtin::kChoose) return Choose(n, out);
    std::vector<Value> args(n.kids.size());
    for (std::size_t i = 0; i < n.kids.size(); ++i) {
      if (!Eval(n.kids[i], args[i])) return false;
    }
    if (n.binding) {
      auto r = n.binding->function(args);
      if (!r) {
        Fail(kFunctionFailed, n.name + " failed");
        return false;
      }
      if (r->is_text) return Checked(std::move(r->text), out);
      out = std::move(*r);
      return true;
    }
    if (!CallBuiltin(n.builtin.id, args, out)) return false;
    if (out.is_text && TooLong(out.text)) {
      Fail(kFunctionFailed, "a text longer than 65535 characters");
      return false;
    }
    return true;
  }

  // Only the chosen branch is evaluated.
  bool Choose(const Node& n, Value& out) {
    Value first;
    if (!Eval(n.kids[0], first)) return false;
    const int head = n.kids[0];
    // With three arguments and a comparison or logical operator in front, this is an if: CHOOSE(a
    // > b, 'x', 'y') gives x when a is greater. The written operator counts, not the value, so
    // CHOOSE(flag, 'x', 'y') uses the numbered form below.
    if (n.kids.size() == 3 && IsComparison(p_.nodes[static_cast<std::size_t>(head)].op)) {
      return Eval(n.kids[IsTrue(first) ? 1 : 2], out);
    }
    std::int64_t k = 0;
    if (!IntegerPart(first.AsNumber(), k)) k = 0;
    const auto choices = static_cast<std::int64_t>(n.kids.size()) - 1;
    // Choices count from 1 and a number outside them takes the last: CHOOSE(7, 'a', 'b') has 2
    // choices, so k becomes 2 and the result is b.
    if (k < 1 || k > choices) k = choices;
    return Eval(n.kids[static_cast<std::size_t>(k)], out);
  }
};

constexpr std::size_t kCacheSize = 512;

// Texts match byte for byte, so a+1 and a + 1 are two entries. A text that does not parse is not
// kept and is parsed again the next time.
std::shared_ptr<Program> ProgramOf(State& s, std::string_view text) {
  if (auto it = s.cache.find(text); it != s.cache.end()) return it->second;
  auto p = std::make_shared<Program>();
  Parser parser(text, *p);
  if (!parser.Run()) return nullptr;
  // A full cache is emptied as a whole, without choosing an entry to evict. A program still being
  // evaluated lives on through the shared_ptr its Evaluate holds.
  if (s.cache.size() >= kCacheSize) s.cache.clear();
  s.cache.emplace(std::string(text), p);
  return p;
}

}  // namespace

}  // namespace detail

using detail::State;
using detail::ThreadState;

// --- errors ------------------------------------------------------------------------

namespace {
// The error texts are shared by all threads, so each access to Texts() has to hold this mutex.
std::mutex g_texts_mutex;
std::map<int, std::string>& Texts() {
  static std::map<int, std::string> texts = {
      {kBadExpression, "The expression cannot be evaluated"},
      {kNotBound, "The name is not bound"},
      {kFunctionFailed, "A function failed"},
  };
  return texts;
}
}  // namespace

int ErrorCode() { return ThreadState().error; }

std::string ErrorText() {
  const State& s = ThreadState();
  if (s.error == 0) return {};
  std::string t = TextOfError(s.error);
  if (!s.detail.empty()) t += ": " + s.detail;
  return t;
}

void ClearError() {
  State& s = ThreadState();
  s.error = 0;
  s.detail.clear();
}

// Returns a copy, because another thread may replace the entry as soon as the lock is gone. An
// unknown code gives an empty text.
std::string TextOfError(int code) {
  std::lock_guard lock(g_texts_mutex);
  auto it = Texts().find(code);
  return it == Texts().end() ? std::string() : it->second;
}

void SetErrorText(int code, std::string text) {
  std::lock_guard lock(g_texts_mutex);
  Texts()[code] = std::move(text);
}

// --- evaluation ------------------------------------------------------------------

std::string TextOf(const Value& v) {
  return v.is_text ? v.text : datetime::ToString(datetime::Normalize(v.number));
}

// Text that reads as a number goes by its value, so '0' is false; other text is true unless blank,
// so 'no' is true.
bool IsTrue(const Value& v) {
  if (!v.is_text) return !v.number.IsZero();
  if (text::Trim(v.text).empty()) return false;
  if (detail::IsNumericText(v.text)) return !v.AsNumber().IsZero();
  return true;
}

// A failure comes back as a blank text, just as blank input does, so callers must look at
// ErrorCode to tell them apart. The error is cleared first because Fail would otherwise hold on to
// an older one.
Value Evaluate(std::string_view input) {
  ClearError();
  State& s = ThreadState();
  const std::string_view clipped = text::TrimRight(input);
  if (text::Trim(clipped).empty()) return detail::Blank();
  // A text never has more characters than bytes, so short ones skip the character count. 750
  // two-byte letters take 1500 bytes and still pass the limit of 1024.
  if (clipped.size() > kMaxExpression && text::Length(clipped) > kMaxExpression) {
    detail::Fail(kBadExpression, "longer than 1024 characters");
    return detail::Blank();
  }
  std::shared_ptr<detail::Program> p = detail::ProgramOf(s, clipped);
  if (!p) return detail::Blank();
  if (p->epoch != s.epoch && !detail::Resolve(s, *p)) return detail::Blank();
  Value out;
  detail::Evaluator e(*p);
  if (!e.Eval(p->root, out)) return detail::Blank();
  return out;
}

std::string EvaluateText(std::string_view text) { return TextOf(Evaluate(text)); }

datetime::Decimal AddNumbers(const datetime::Decimal& a, const datetime::Decimal& b) {
  datetime::Decimal out;
  if (!detail::Add(a, b, out)) out = datetime::Decimal{};
  return out;
}

// --- bindings ----------------------------------------------------------------------

namespace {
// Binding a name again replaces its entry. The new epoch makes each kept program resolve its names
// again at its next evaluation.
void Put(std::string_view name, detail::Binding b) {
  State& s = ThreadState();
  s.scopes.back()[text::FoldKey(name)] = std::make_shared<const detail::Binding>(std::move(b));
  ++s.epoch;
}
}  // namespace

void BindString(std::string_view name, const std::string* variable, std::size_t size) {
  detail::Binding b;
  b.kind = detail::Binding::kString;
  b.string = variable;
  b.size = size;
  Put(name, std::move(b));
}

void BindDecimal(std::string_view name, const datetime::Decimal* variable) {
  detail::Binding b;
  b.kind = detail::Binding::kDecimal;
  b.decimal = variable;
  Put(name, std::move(b));
}

void BindReal(std::string_view name, const double* variable) {
  detail::Binding b;
  b.kind = detail::Binding::kReal;
  b.real = variable;
  Put(name, std::move(b));
}

void BindGetter(std::string_view name, std::function<Value()> getter) {
  detail::Binding b;
  b.kind = detail::Binding::kGetter;
  b.getter = std::move(getter);
  Put(name, std::move(b));
}

void BindFunction(std::string_view name, Function function, int min_args, int max_args) {
  detail::Binding b;
  b.kind = detail::Binding::kFunction;
  b.function = std::move(function);
  b.min_args = min_args;
  b.max_args = max_args;
  Put(name, std::move(b));
}

void BindField(std::string_view name, const files::Declaration& file, std::string_view field) {
  files::Register(file);
  const files::FieldRef ref = files::FindField(file, field);
  // With an unknown field nothing is bound, and the error detail carries the field's name.
  if (!ref.valid()) {
    detail::Fail(kBadExpression, std::string(text::TrimRight(field)));
    return;
  }
  const files::FieldDecl& f = file.fields[static_cast<std::size_t>(ref.field)];
  const std::size_t size = f.type == files::FieldType::String ? f.size : 0;
  // The value is fetched with GetValue at each evaluation, not when the name is bound.
  BindGetter(name, [ref, size]() -> Value {
    const files::Value v = files::GetValue(ref);
    if (const auto* str = std::get_if<std::string>(&v)) return Value(text::Pad(*str, size));
    if (const auto* n = std::get_if<std::int64_t>(&v)) return Value(*n);
    datetime::Decimal d;
    // A double with no finite value reads as a default Decimal here, whereas a name bound with
    // BindReal makes the expression fail.
    if (!detail::FromDouble(std::get<double>(v), d)) d = {};
    return Value(d);
  });
}

void BindFields(const files::Declaration& file) {
  // A field that cannot be bound does not stop the loop; the rest are still tried.
  for (const files::FieldDecl& f : file.fields) BindField(f.name, file, f.name);
}

// Looks in the innermost scope only and does not count built-in functions.
bool IsBound(std::string_view name) {
  return detail::Lookup(ThreadState(), text::FoldKey(name)) != nullptr;
}

void Unbind(std::string_view name) {
  // Cleared first, so that ErrorCode afterwards tells whether this call found the name.
  ClearError();
  State& s = ThreadState();
  if (s.scopes.back().erase(text::FoldKey(name)) == 0) {
    detail::Fail(kNotBound, std::string(text::TrimRight(name)));
    return;
  }
  ++s.epoch;
}

void UnbindAll() {
  State& s = ThreadState();
  // Outer scopes keep their bindings and come back into force with PopScope.
  s.scopes.back().clear();
  ++s.epoch;
}

void PushScope() {
  State& s = ThreadState();
  // The new scope starts empty, so a caller has to bind again whatever its formulas need inside
  // it.
  s.scopes.emplace_back();
  ++s.epoch;
}

void PopScope() {
  State& s = ThreadState();
  // The outermost scope stays even when PopScope is called too often, because the other functions
  // rely on scopes.back().
  if (s.scopes.size() > 1) s.scopes.pop_back();
  ++s.epoch;
}

int ScopeDepth() { return static_cast<int>(ThreadState().scopes.size()); }

// Seeds the calling thread's generator only; other threads keep their own sequence.
void SetRandomSeed(std::uint64_t seed) { ThreadState().random.seed(seed); }

}  // namespace kest::expr
