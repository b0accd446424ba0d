/*
 * Checks the expression evaluator from the outside: a text goes in, its value is compared, and
 * then the error code that this evaluation left behind. Both the error code and the bound names
 * belong to the calling thread, so a check of ErrorCode has to follow the call it judges before
 * another evaluation replaces it. Bindings refer to the variables themselves, which here are
 * mostly locals, so tests that bind on the main thread drop their names before those locals go out
 * of scope.
 */
#include "platform/expr/expr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/datetime/datetime.h"
#include "platform/files/declaration.h"
#include "platform/files/files.h"

namespace kest::expr {
namespace {

// A row with error 0 also demands an empty error text, and any other code a non-empty one.
// Division by zero is a plain value here: 1/0 expects 0 with no error.
struct Case {
  const char* text;
  const char* value;
  int error;
};

// The docs' examples (docs/expr.md) come from this table.
const Case kCases[] = {
    {"2+3*4^2", "50", 0},
    {"'a' & 1+2", "a3", 0},
    {"-2^2", "-4", 0},
    {"2^-1", "0.5", 0},
    {"2^3^2", "64", 0},
    {"10/4", "2.5", 0},
    {"1/3", "0.3333333333333333", 0},
    {"1/0", "0", 0},
    {"7%0", "0", 0},
    {"-7%3", "-1", 0},
    {"7.5%2", "1.5", 0},
    {"0.1+0.2", "0.3", 0},
    {"1.10*3", "3.3", 0},
    {"1.1^2", "1.21", 0},
    {"99999999999*99999999999", "9999999999800000000000", 0},
    {"'abc' = 'abc  '", "1", 0},
    {"'9' < '10'", "1", 0},
    {"'b' < 'a10'", "0", 0},
    {"'x' = 0", "1", 0},
    {"'2' * '3'", "6", 0},
    {"1 < 2 AND 2 < 1", "0", 0},
    {"1 < 2 or 2 < 1", "1", 0},
    {"1 XOR 1", "0", 0},
    {"NOT 1 = 2", "1", 0},
    {"NOT ' '", "1", 0},
    {"NOT '0.0'", "1", 0},
    {"NOT 'x'", "0", 0},
    {"CHOOSE(1>2,'t','f')", "f", 0},
    {"CHOOSE(2,'a','b','c')", "b", 0},
    {"CHOOSE(9,'a','b','c')", "c", 0},
    {"CHOOSE(1,'t','f')", "t", 0},
    {"CHOOSE(1>0,'t',1/0)", "t", 0},
    {"UPPER('ёж')", "ЁЖ", 0},
    {"LOWER('ПЁС Ab')", "пёс ab", 0},
    {"'It''s'", "It's", 0},
    {"'абвгд'[2]", "б", 0},
    {"'абвгд'[2 : 4]", "бвг", 0},
    {"'абв'[5]", "", 0},
    {"LEN('ёжик')", "4", 0},
    {"SUB('абвгд',2,2)", "бв", 0},
    {"SUB('абвгд',-2,5)", "гд", 0},
    {"CLIP('ab  ') & '|'", "ab|", 0},
    {"ALL('ab',5)", "ababa", 0},
    {"LEN(ALL('-'))", "255", 0},
    {"CHR(200)", "И", 0},
    {"VAL('И')", "200", 0},
    {"NUMERIC('12.5')", "1", 0},
    {"NUMERIC('12a')", "0", 0},
    {"INLIST('b','a','b','c')", "2", 0},
    {"INLIST('z','a','b')", "0", 0},
    {"INSTRING('cd','abcdef')", "3", 0},
    {"INSTRING('cd','abcdcd',2)", "2", 0},
    {"INSTRING('cd','abcdcd',-1)", "5", 0},
    {"INSTRING('x','abc')", "0", 0},
    {"FORMAT(1234.5,'@N-14.2')", "      1,234.50", 0},
    {"FORMAT('ab','@S4') & '|'", "ab  |", 0},
    {"DEFORMAT('1,234.50','@N-14.2')", "1234.5", 0},
    {"ABS(-3.5)", "3.5", 0},
    {"INT(-3.7)", "-3", 0},
    {"INRANGE(5,1,10)", "1", 0},
    {"INRANGE(11,1,10)", "0", 0},
    {"ROUND(2.345,.01)", "2.35", 0},
    {"ROUND(1250,100)", "1300", 0},
    {"ROUND(7,5)", "5", 0},
    {"SQRT(16)", "4", 0},
    {"LOG10(1000)", "3", 0},
    {"SIN(0)", "0", 0},
    {"DATE(5,2,2001)", "73174", 0},
    {"DATE(14,1,2000)", "73084", 0},
    {"DAY(73174) & '.' & MONTH(73174) & '.' & YEAR(73174)", "2.5.2001", 0},
    {"AGE(DATE(5,3,1971),DATE(5,2,2001))", "29", 0},
    // Failures: blank values with their codes.
    {"SQRT(-4)", "", kFunctionFailed},
    {"LOGE(0)", "", kFunctionFailed},
    {"ASIN(2)", "", kFunctionFailed},
    {"ROUND(1,0)", "", kFunctionFailed},
    {"CHR(256)", "", kFunctionFailed},
    {"FORMAT(1,'@Q')", "", kFunctionFailed},
    {"INSTRING('a','b',0)", "", kFunctionFailed},
    {"ALL('x',100000)", "", kFunctionFailed},
    {"1+", "", kBadExpression},
    {"(1", "", kBadExpression},
    {"'abc", "", kBadExpression},
    {"1 2", "", kBadExpression},
    {"Nobody + 1", "", kBadExpression},
    {"NOFUNC(1)", "", kBadExpression},
    {"SQRT(1,2)", "", kBadExpression},
    {"TODAY(1)", "", kBadExpression},
    {"1 AND", "", kBadExpression},
};

// The checks don't stop the loop, so one run reports every failing row, with the trace naming its
// expression. Some rows pin rules that are easy to break: powers group from the left, so 2^3^2 is
// 8^2 = 64, and a leading minus is applied after the power, so -2^2 is -4. ROUND goes to the
// nearest multiple, halves away from zero: 1250 by 100 is 12.5 steps, hence 13 and 1300.
TEST(Evaluate, TableOfTextsAndValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EvaluateText(c.text), c.value);
    EXPECT_EQ(ErrorCode(), c.error);
    EXPECT_EQ(ErrorText().empty(), c.error == 0) << ErrorText();
  }
}

// Blanks alone are accepted, unlike an unfinished text such as "1+", which gives kBadExpression.
TEST(Evaluate, BlankTextIsABlankValueWithoutError) {
  EXPECT_EQ(EvaluateText("   "), "");
  EXPECT_EQ(ErrorCode(), 0);
}

// EvaluateText would show 1 and '1' alike, so the kind is read from the Value. Joining with &
// makes text even out of two numbers.
TEST(Evaluate, ValuesKeepTheirKind) {
  EXPECT_FALSE(Evaluate("1+1").is_text);
  EXPECT_TRUE(Evaluate("'1'").is_text);
  EXPECT_TRUE(Evaluate("1 & 1").is_text);
}

TEST(Evaluate, ClockFunctionsReadTheProgramClock) {
  datetime::FakeClock clock({datetime::DayFromDate(2001, 5, 2), datetime::TimeFromParts(12, 0)});
  // Declared after clock and so destroyed before it: the clock outlives the object that refers to
  // it.
  datetime::ScopedClock use(clock);
  EXPECT_EQ(EvaluateText("TODAY()"), "73174");
  EXPECT_EQ(EvaluateText("CLOCK()"), std::to_string(datetime::TimeFromParts(12, 0)));
  // With one argument AGE counts up to the program clock's day. 3 May 1971 to 2 May 2001 is one
  // day short of 30 years, hence 29.
  EXPECT_EQ(EvaluateText("AGE(DATE(5,3,1971))"), "29");
}

// Compares two runs from the same seed instead of fixed digits, so the generator's actual numbers
// are not pinned. The loop then checks the bounds 10 and 12 on 50 further draws.
TEST(Evaluate, RandomFollowsItsSeedAndStaysInRange) {
  SetRandomSeed(7);
  const std::string first = EvaluateText("RANDOM(1,6) & RANDOM(1,6) & RANDOM(1,6)");
  SetRandomSeed(7);
  EXPECT_EQ(EvaluateText("RANDOM(1,6) & RANDOM(1,6) & RANDOM(1,6)"), first);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(EvaluateText("INRANGE(RANDOM(10,12),10,12)"), "1");
  }
}

// Pins the nesting limit from both sides: 64 parentheses pass and 65 fail. Signs count as nesting
// too, so 65 minus signs are refused although no parenthesis is open.
TEST(Limits, NestingAndLengthAreRefused) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '(') + "1" +
           std::string(static_cast<std::size_t>(depth), ')');
  };
  EXPECT_EQ(EvaluateText(nested(64)), "1");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(EvaluateText(nested(65)), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  EXPECT_EQ(EvaluateText(std::string(65, '-') + "1"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  EXPECT_EQ(EvaluateText(std::string(65, '(') + "1"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);

  // Each "+1" adds two characters, so the length stays odd and the loop ends at 1,025. Cutting to
  // 1,023 drops the last "+1" and leaves a whole sum: 1 and 511 additions make 512.
  std::string sum = "1";
  while (sum.size() < 1024) sum += "+1";  // 1,025 characters
  ASSERT_EQ(sum.size(), 1025u);
  EXPECT_EQ(EvaluateText(sum), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  EXPECT_EQ(EvaluateText(sum.substr(0, 1023)), "512");
  // Characters count, not bytes: 1,000 Cyrillic letters are 2,000 bytes.
  std::string cyrillic = "'";
  for (int i = 0; i < 1000; ++i) cyrillic += "ж";
  cyrillic += "'";
  // With its quotes the text is 1,002 characters but 2,002 bytes, so a limit counted in bytes
  // would refuse it. The value comes without the quotes.
  EXPECT_EQ(Evaluate(cyrillic).text.size(), 2000u);
  EXPECT_EQ(ErrorCode(), 0);
}

// The joined text would be 80,000 characters and fails as kFunctionFailed, not kBadExpression,
// since the expression itself is well formed. A text of 65,535 still passes, even where the length
// cuts the last 'ab' in half.
TEST(Limits, TextsStayWithinTheSizeLimit) {
  std::string big;
  BindString("Big", &big, 40000);
  // Filled after the binding on purpose: the name stands for the variable, which is read at
  // evaluation.
  big = std::string(40000, 'x');
  EXPECT_EQ(EvaluateText("LEN(CLIP(Big) & CLIP(Big))"), "");
  EXPECT_EQ(ErrorCode(), kFunctionFailed);
  EXPECT_EQ(EvaluateText("LEN(ALL('ab',65535))"), "65535");
  EXPECT_EQ(EvaluateText("INSTRING('y',ALL('x',65535),1)"), "0");
  UnbindAll();
}

TEST(Names, MatchWithoutCaseAndTakeTheirMarks) {
  std::string title = "Отчёт";
  long counter = 42;
  // The width 8 counts characters: the five letters of the title take ten bytes in UTF-8 and are
  // still filled up with three blanks.
  BindString("Наименование_Отчета", &title, 8);
  BindNumber("Page_Counter", &counter);
  EXPECT_EQ(EvaluateText("наименование_отчета & '|'"), "Отчёт   |");
  EXPECT_EQ(EvaluateText("PAGE_COUNTER+1"), "43");
  counter = 7;
  EXPECT_EQ(EvaluateText("PAGE_COUNTER+1"), "8");  // the kept parse reads the variable anew

  double cost = 2.5;
  // The mark is part of the name, so Cost$ and Cost# are two names, here for one variable: 2.5*2 +
  // 2.5 = 7.5. Plain Cost matches neither.
  BindReal("Cost$", &cost);
  BindReal("Cost#", &cost);
  EXPECT_EQ(EvaluateText("Cost$*2 + Cost#"), "7.5");
  EXPECT_EQ(EvaluateText("Cost"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);

  // A name of 100 characters is usable. One letter more must fail and not be cut down to the bound
  // name.
  const std::string longest(100, 'n');
  BindNumber(longest, &counter);
  EXPECT_EQ(EvaluateText(longest), "7");
  EXPECT_EQ(EvaluateText(longest + "n"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  UnbindAll();
}

TEST(Names, BindingReplacesAndUnbindingAnUnknownNameLeaves801) {
  long a = 1, b = 2;
  BindNumber("X", &a);
  EXPECT_EQ(EvaluateText("X"), "1");
  // Replaces the binding of X, since case does not matter. The first one is not kept underneath,
  // so a single Unbind leaves the name unknown.
  BindNumber("x", &b);
  EXPECT_EQ(EvaluateText("X"), "2");
  Unbind("X");
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_FALSE(IsBound("x"));
  EXPECT_EQ(EvaluateText("X"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  Unbind("Nobody");
  EXPECT_EQ(ErrorCode(), kNotBound);
  EXPECT_NE(ErrorText().find("Nobody"), std::string::npos);
}

// Tells two failures apart: a wrong number of arguments is kBadExpression, while a function that
// returns nullopt gives kFunctionFailed.
TEST(Names, BoundFunctionsTakeTheirArguments) {
  BindFunction(
      "TWICE", [](std::span<const Value> a) -> std::optional<Value> {
        return Value(TextOf(a[0]) + TextOf(a[0]));
      });
  BindFunction(
      "FAILS", [](std::span<const Value>) -> std::optional<Value> { return std::nullopt; }, 0, 0);
  EXPECT_EQ(EvaluateText("twice('ab')"), "abab");
  EXPECT_EQ(EvaluateText("TWICE('a','b')"), "");
  EXPECT_EQ(ErrorCode(), kBadExpression);
  EXPECT_EQ(EvaluateText("FAILS()"), "");
  EXPECT_EQ(ErrorCode(), kFunctionFailed);
  EXPECT_EQ(EvaluateText("TWICE"), "");  // a function is no value
  EXPECT_EQ(ErrorCode(), kBadExpression);
  UnbindAll();
}

TEST(Scopes, AScopeStartsEmptyAndPoppingBringsTheOuterNamesBack) {
  long outer = 1, inner = 2;
  BindNumber("X", &outer);
  EXPECT_EQ(EvaluateText("X"), "1");
  PushScope();
  EXPECT_EQ(ScopeDepth(), 2);
  EXPECT_EQ(EvaluateText("X"), "");
  BindNumber("X", &inner);
  EXPECT_EQ(EvaluateText("X"), "2");
  // Clears the inner scope only; after the pop, X is found again with its outer value 1.
  UnbindAll();
  EXPECT_EQ(EvaluateText("X"), "");
  PopScope();
  EXPECT_EQ(EvaluateText("X"), "1");
  PopScope();  // the outermost stays
  EXPECT_EQ(ScopeDepth(), 1);
  EXPECT_EQ(EvaluateText("X"), "1");
  UnbindAll();
}

// Each thread binds X to a variable of its own, and the main thread binds nothing. The results are
// read only after both joins, which makes the threads' writes to a and b visible here.
TEST(Scopes, EachThreadEvaluatesItsOwnNames) {
  long one = 1, two = 2;
  std::string a, b;
  std::thread first([&] {
    BindNumber("X", &one);
    a = EvaluateText("X*10");
  });
  std::thread second([&] {
    BindNumber("X", &two);
    b = EvaluateText("X*10");
    Unbind("Y");
  });
  first.join();
  second.join();
  EXPECT_EQ(a, "10");
  EXPECT_EQ(b, "20");
  EXPECT_FALSE(IsBound("X"));
  EXPECT_EQ(ErrorCode(), 0);  // the other thread's 801 is its own
}

// The declaration holds this string's address. The test below works on the record buffer alone and
// opens no file.
std::string DataFileName_EXT;
const files::Declaration EXT{
    .label = "EXT",
    .path = &DataFileName_EXT,
    .attributes = files::kCreate | files::kThread,
    .fields = {{.name = "EXT:NAME", .type = files::FieldType::String, .size = 6},
               {.name = "EXT:COUNT", .type = files::FieldType::Long},
               {.name = "EXT:COST", .type = files::FieldType::Decimal, .size = 5, .places = 2}},
    .keys = {}};

// The fields are bound before they are filled, so the values must come from the buffer at
// evaluation. The String field of size 6 gives "ab" with four blanks, and * binds tighter than &,
// so the other parts are 12*2 = 24 and 3.25*2 = 6.5.
TEST(Names, FieldsOfADeclarationReadTheThreadsRecordBuffer) {
  BindFields(EXT);
  files::SetString(EXT, "EXT:NAME", "ab");
  files::SetInt(EXT, "EXT:COUNT", 12);
  files::SetReal(EXT, "EXT:COST", 3.25);
  EXPECT_EQ(EvaluateText("EXT:Name & '|' & ext:count * 2 & '|' & EXT:COST * 2"), "ab    |24|6.5");
  std::string other;
  std::thread t([&] { other = EvaluateText("EXT:COUNT"); });  // binds nothing there
  t.join();
  EXPECT_EQ(other, "");
  UnbindAll();
}

}  // namespace
}  // namespace kest::expr
