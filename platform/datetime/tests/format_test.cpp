/*
 * Checks picture strings such as "@N-14.2", which describe how a number, date, time, pattern or
 * text is shown. CompilePicture turns the text into a PictureRecord, Format and FormatField apply
 * it to a Value, Deformat reads the shown text back, and BuildPicture writes a record out as
 * picture text. Tables pin exact results first; generated pictures and values then check that
 * formatting and reading back cancel out. Month names and day-half markers come from locale texts
 * shared by the tests, so the fixture resets them around each one.
 */
#include "platform/datetime/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/datetime/datetime.h"
#include "platform/text/text.h"

namespace kest::datetime {
namespace {

// A literal that does not parse throws here, so a typing error in a table cannot turn into a wrong
// expected value.
Decimal D(const char* text) { return ParseDecimal(text).value(); }

// Every test starts and ends with the Russian defaults.
class FormatTest : public testing::Test {
 protected:
  // Formatting reads these texts from shared state, so names set by one test would otherwise
  // change the results of the next.
  void SetUp() override { SetLocaleTexts(RussianLocaleTexts()); }
  void TearDown() override { SetLocaleTexts(RussianLocaleTexts()); }
};

struct FormatCase {
  Value value;
  const char* picture;
  const char* text;
};

// Checks Format, which leaves off the blanks that only fill a numeric or date field to its width:
// 1234567 in "@n-14" gives nine characters.
void ExpectFormats(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.AsText() << " " << c.picture);
    const auto got = Format(c.value, c.picture);
    // An empty result means the picture was refused; it is asserted first because the next line
    // dereferences it.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.text);
  }
}

// Checks FormatField, which keeps the full width of the picture: 1234567 in "@n-14" gives five
// blanks and then the nine characters.
void ExpectFields(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value.AsText() << " " << c.picture);
    const auto got = FormatField(c.value, c.picture);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.text);
  }
}

TEST_F(FormatTest, TheSystemsOwnPictures) {
  // "@n04" means four positions filled with zeros, so 101 becomes 0101. In the "@p" pictures each
  // # or < takes one digit: three, two and two positions hold the seven digits of 1234567.
  ExpectFormats({
      {101, "@n04", "0101"},
      {73174, "@d6.", "02.05.2001"},
      {58015, "@D6", "31/10/1959"},
      {1234567, "@n-14", "1,234,567"},
      {D("1234.5"), "@N-14.2", "1,234.50"},
      {1234567, "@p<<<-##-##p", "123-45-67"},
      {0, "@N9b", ""},
      {10, "p####p", "0010"},  // the leading "@" may be left out
      {1001, "n04", "1001"},
      {1234567, "@p<<<<<<-##-##p", "123-45-67"},
      {57, "@N3", "57"},
      {12, "@N_6", "12"},
  });
}

TEST_F(FormatTest, Numbers) {
  // SIZE covers everything printed, including sign, separators and currency symbol: "$-1,234.50"
  // fills the ten positions of "@N$-10.2" exactly. A value needing more room becomes # across the
  // whole width, never a shortened number. Of two separator characters, as in "@N14.,2", the first
  // groups the thousands and the second marks the decimals. Fill with 0 or * drops the grouping,
  // and text that holds no number counts as zero.
  ExpectFormats({
      {-1234567, "@n-14", "-1,234,567"},
      {D("-1234.5"), "@N(12.2)", "(1,234.50)"},
      {D("1234.5"), "@N(12.2)", "1,234.50"},
      {-5, "@N6-", "5-"},
      {-5, "@N3", "-5"},  // no sign in the picture: a negative value still shows it
      {1234567, "@N5", "#####"},
      {99999, "@N6", "99,999"},
      {99999, "@N5", "#####"},  // the separator counts in SIZE
      {-100, "@N-3", "###"},
      {D("2.5"), "@N3", "3"},
      {D("-2.5"), "@N-3", "-3"},
      {D("0.125"), "@N5.2", "0.13"},
      {D("-0.125"), "@N-6.2", "-0.13"},
      {D("-0.001"), "@N-6.2", "0.00"},  // rounds to zero: no sign
      {D("-0.001"), "@N-6.2B", ""},
      {D("1234567.891"), "@N12_.2", "1 234 567.89"},
      {D("1234567.891"), "@N14.,2", "1.234.567,89"},
      {D("1234.5"), "@N14..2", "1.234.50"},
      {D("1234.5"), "@N14,2", "1,234,50"},
      {1234, "@N08", "00001234"},
      {-1234, "@N-08", "-0001234"},
      {1234, "@N*8", "****1234"},
      {1234, "@N_8", "1234"},
      {D("1234.5"), "@N$-10.2", "$1,234.50"},
      {D("-1234.5"), "@N$-10.2", "$-1,234.50"},
      {D("1234.5"), "@N12.2~руб~", "1,234.50руб"},
      {D("-1234.5"), "@N~EUR~-12.2", "EUR-1,234.50"},
      {1234567, "@N-14-", "1-234-567"},
      {-1234567, "@N14--", "1-234-567-"},
      {0, "@N9", "0"},
      {0, "@N-9.2", "0.00"},
      {D("1e-30"), "@N6.2", "0.00"},
      {D("1e30"), "@N-14", "##############"},
      {"1234.5", "@N-14.2", "1,234.50"},  // a text holding a number
      {"abc", "@N-14.2", "0.00"},
  });
  // A positive value keeps a blank where the closing parenthesis or trailing minus would stand, so
  // digits of positive and negative values line up in a column.
  ExpectFields({
      {1234567, "@n-14", "     1,234,567"},
      {5, "@N6-", "    5 "},
      {D("1234.5"), "@N(12.2)", "   1,234.50 "},
      {0, "@N9b", "         "},
      {1234567, "@N5", "#####"},
  });
}

TEST_F(FormatTest, Scientific) {
  // Seven characters are fixed: the sign, the decimal separator and five for the exponent.
  // "@E12.1" therefore leaves 12 - 7 - 1 = 4 places, which gives 1.2345E+003. Rounding may raise
  // the exponent, as when 9.99999 becomes 1.0000E+001. The value with 400 places is too small for
  // a double, so it shows that formatting must not go through one.
  ExpectFormats({
      {D("1234.5"), "@E12.1", "1.2345E+003"},
      {D("-0.00012345"), "@E12.1", "-1.2345E-004"},
      {0, "@E12.1", "0.0000E+000"},
      {0, "@E12.1B", ""},
      {D("9.99999"), "@E12.1", "1.0000E+001"},
      {1234567, "@E15.5", "1,234.567E+003"},
      {1234567, "@E15..5", "1.234.567E+003"},
      {D("1234.5"), "@E12`1", "1,2345E+003"},
      {D("0.5"), "@E12.0", ".50000E+000"},
      {Decimal{1, 400}, "@E12.1", "1.0000E-400"},
      {D("1234.5"), "@E8.3", "########"},  // no room for a single place
  });
  // The field form keeps the blank sign position, which brings the eleven characters up to twelve.
  ExpectFields({{D("1234.5"), "@E12.1", " 1.2345E+003"}});
}

TEST_F(FormatTest, Dates) {
  const DayNumber d1959 = 58015, d2001 = 73174;
  // A day number of zero or less is no date and gives empty text, while a day after 31 December
  // 9999 gives # across the picture's width. The character after the format number replaces the
  // separator: "." for a dot, "-" for a hyphen, "_" for a blank and "`" for a comma. A 0 before
  // the format number keeps the leading zero that month-first dates otherwise blank.
  ExpectFormats({
      {d1959, "@D1", "10/31/59"},
      {d1959, "@D2", "10/31/1959"},
      {d1959, "@D3", "ОКТ 31, 1959"},
      {d1959, "@D4", "Октябрь 31, 1959"},
      {d1959, "@D5", "31/10/59"},
      {d1959, "@D6", "31/10/1959"},
      {d1959, "@D7", "31 ОКТ 59"},
      {d1959, "@D8", "31 ОКТ 1959"},
      {d1959, "@D9", "59/10/31"},
      {d1959, "@D10", "1959/10/31"},
      {d1959, "@D11", "591031"},
      {d1959, "@D12", "19591031"},
      {d1959, "@D13", "10/59"},
      {d1959, "@D14", "10/1959"},
      {d1959, "@D15", "59/10"},
      {d1959, "@D16", "1959/10"},
      {d1959, "@D17", "31.10.1959"},
      {d1959, "@D17-", "31-10-1959"},
      {d1959, "@D18", "31 октября 1959 г."},
      {d2001, "@D18", "2 мая 2001 г."},
      {d2001, "@D1", "5/02/01"},  // a month-first date blanks its leading zero
      {d2001, "@D01", "05/02/01"},
      {d2001, "@D14", "5/2001"},
      {d2001, "@D6-", "02-05-2001"},
      {d2001, "@D6_", "02 05 2001"},
      {d2001, "@D6`", "02,05,2001"},
      {d2001, "@D06.", "02.05.2001"},
      {0, "@D6", ""},
      {-5, "@D6", ""},
      {0, "@D17b", ""},
      {DayFromDate(9999, 12, 31) + 1, "@D6", "##########"},
  });
  // The field form keeps the blanked leading zero as a blank, and a missing date still takes its
  // ten positions, so columns stay aligned.
  ExpectFields({
      {d2001, "@D1", " 5/02/01"},
      {0, "@D6", "          "},
  });
}

TEST_F(FormatTest, Times) {
  const TimeNumber evening = TimeFromParts(17, 30), morning = TimeFromParts(5, 7, 9, 50);
  // Zero is no time and prints nothing, unlike kMidnight, which prints as 12:00 with the morning
  // marker. Hundredths are cut, not rounded: 23:59:59.99 stays 23:59:59 instead of reaching
  // 24:00:00. The value after the last hundredth gives # across the width.
  ExpectFormats({
      {evening, "@T1", "17:30"},
      {evening, "@T2", "1730"},
      {evening, "@T3", "5:30вч"},
      {evening, "@T4", "17:30:00"},
      {evening, "@T5", "173000"},
      {evening, "@T6", "5:30:00вч"},
      {evening, "@T7", "17:30"},
      {evening, "@T8", "17:30:00"},
      {evening, "@T1.", "17.30"},
      {evening, "@T4-", "17-30-00"},
      {morning, "@T1", "5:07"},
      {morning, "@T01", "05:07"},
      {morning, "@t4", "5:07:09"},
      {morning, "@T3", "5:07дп"},
      {kMidnight, "@T03", "12:00дп"},
      {TimeFromParts(12, 0), "@T03", "12:00вч"},
      {kLastHundredth, "@T04", "23:59:59"},
      {0, "@T1", ""},
      {0, "@T1b", ""},
      {kLastHundredth + 1, "@T1", "#####"},
  });
  ExpectFields({{morning, "@T1", " 5:07"}});
}

TEST_F(FormatTest, PatternsAndStrings) {
  // In a pattern, # prints its digit even when it is a leading zero, < blanks a leading zero, and
  // other characters are copied, so the 8 in "@P8(###)##P" is text and not part of the value.
  // There is no place for a sign, so a negative value gives #. String pictures count letters, not
  // bytes: "@s6" keeps all six Cyrillic letters. An empty picture leaves the text unchanged.
  ExpectFormats({
      {0, "@P###PB", ""},
      {0, "@P###P", "000"},
      {0, "@P<<#P", "0"},
      {12345, "@P###P", "###"},  // more digits than the pattern has
      {-5, "@P###P", "###"},
      {5, "@P(<<#)P", "(  5)"},
      {D("41.5"), "@P###P", "042"},
      {12345, "@P8(###)##P", "8(123)45"},
      {"abcdefg", "@S5", "abcde"},
      {"ab", "@S5", "ab   "},
      {"Привет мир", "@s6", "Привет"},
      {D("1234.5"), "@S8", "1234.5  "},
      {"as is", "", "as is"},
  });
  // The leading < positions stay as blanks here: 4567 fills only the last four of seven positions.
  ExpectFields({
      {4567, "@P<<<-##-##P", "   -45-67"},
      {1234567, "@p<<<<<<-##-##p", "   123-45-67"},
  });
}

TEST_F(FormatTest, MonthNamesFollowTheLocaleTexts) {
  SetLocaleTexts(EnglishLocaleTexts());
  // "@D17", "@D18" and "@T7" take their layout from the locale texts as well as their words, so
  // the same picture gives 10/31/1959 here and 31.10.1959 under the Russian texts.
  ExpectFormats({
      {58015, "@D3", "OCT 31, 1959"},
      {58015, "@D4", "October 31, 1959"},
      {58015, "@D17", "10/31/1959"},
      {58015, "@D18", "October 31, 1959"},
      {TimeFromParts(17, 30), "@T3", "5:30PM"},
      {TimeFromParts(17, 30), "@T7", "5:30PM"},
  });
  // This is a copy, so changing it does not alter the default texts that TearDown puts back.
  LocaleTexts custom = RussianLocaleTexts();
  // The month arrays start at 0, so index 9 is October.
  custom.month_short[9] = "ОКТЯБ";
  SetLocaleTexts(custom);
  ExpectFormats({{58015, "@D8", "31 ОКТЯБ 1959"}});
  EXPECT_EQ(CurrentLocaleTexts().month_short[9], "ОКТЯБ");
}

TEST_F(FormatTest, MalformedPicturesGiveAnError) {
  // Near misses of valid pictures: a missing or zero size, an unclosed symbol or parenthesis, text
  // left over after a complete picture. "@N256" and "@S256" are one more than a BYTE can hold and
  // must be refused, not wrapped to 0.
  std::vector<std::string> bad = {
      "@", "@X9", "@N", "@N0", "@N-", "@N256", "@N14..", "@N14.2.3", "@N(14", "@N14)", "@N-14)",
      "@N~EUR", "@N~~14", "@N~ABCDEFGHIJKL~14", "@N14xyz", "@N$14$", "@N14.999", "@N-(14)",
      "@E12", "@E12x1", "@E.1", "@E12.1x", "@E0.1", "@D", "@D0", "@D19", "@D6x", "@D6..", "@D00",
      "@T9", "@T0", "@T", "@T1::", "@PP", "@P", "@PB", "@PabcP", "@P###", "@S", "@S0", "@S256",
      "@S12a", "@S-1", "@Q5", "@@N5", "N",
  };
  // A size of a thousand digits must be an error and not an overflow while it is being read.
  bad.push_back("@N" + std::string(1000, '9'));
  bad.push_back("@P" + std::string(200, '#') + "P");
  for (const auto& p : bad) {
    // The four entry points must agree: a picture that does not compile cannot format or read back
    // either.
    SCOPED_TRACE(p);
    EXPECT_FALSE(CompilePicture(p).has_value());
    EXPECT_FALSE(Format(1, p).has_value());
    EXPECT_FALSE(FormatField(1, p).has_value());
    EXPECT_FALSE(Deformat("1", p).has_value());
  }
  // Random text: an answer or an error, never a crash or a hang.
  std::mt19937 random(6101);
  // These are the characters pictures are made of, so random strings get well into the parser
  // instead of failing at the first character.
  const std::string alphabet = "@NnEeDdTtPpSsBb0123456789.,-_*$~()`<># ";
  for (int i = 0; i < 20000; ++i) {
    std::string p;
    const int length = static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) p += alphabet[random() % alphabet.size()];
    // Reading back runs only for pictures that compiled; the answer is dropped because only
    // returning normally matters here.
    if (const auto text = Format(D("-1234.5"), p)) (void)Deformat(*text, p);
  }
}

// The wizard's record may hold any byte; formatting through it never
// crashes, whatever it shows.
TEST_F(FormatTest, AnyRecordFormatsWithoutCrashing) {
  std::mt19937 random(1110);
  const auto byte = [&random] { return static_cast<BYTE>(random() % 256); };
  for (int i = 0; i < 20000; ++i) {
    PictureRecord r;
    r.TYPE = static_cast<BYTE>(random() % 9);
    // Values in a braced list are evaluated from left to right, so each field gets the same random
    // byte on each run. Most of them lie outside the ranges that a compiled picture would hold.
    r.NUMERIC = {byte(), byte(), byte(), "~", byte(), byte(), byte(), byte(), byte()};
    r.SCIENTIFIC = {byte(), byte(), byte(), byte(), byte()};
    r.DATE = {byte(), byte(), byte(), byte()};
    r.TIME = {byte(), byte(), byte(), byte()};
    r.PATTERN = {std::string(random() % 3, '<'), byte()};
    r.STRING = {byte()};
    const Value v = Decimal{static_cast<std::int64_t>(random()) - (1 << 30), static_cast<std::int32_t>(random() % 9)};
    // With a record in place of picture text there is no error result to return, so a string must
    // come back even for a meaningless record.
    const std::string text = FormatField(v, r);
    (void)Deformat(text, r);
    (void)PictureSample(r);
    (void)BuildPicture(r);
  }
}

TEST_F(FormatTest, DeformatReadsTextBack) {
  struct Case {
    const char* text;
    const char* picture;
    Decimal value;
  };
  // Reading back is more tolerant than formatting: month names match in either letter case, and
  // English month names and PM are accepted while the Russian texts are set. Text that is no valid
  // date, time or number, such as 31/02/2001 or 25:00, gives zero instead of an error. "930" under
  // "@T2" has a one-digit hour: 9:30 is 34200 seconds, so 3420001. The dot in the symbol "р." must
  // not be taken for a decimal separator.
  const Case cases[] = {
      {"1,234.50", "@N-14.2", D("1234.5")},
      {"-1,234,567", "@n-14", D("-1234567")},
      {"(1,234.50)", "@N(12.2)", D("-1234.5")},
      {"5-", "@N6-", D("-5")},
      {"$-1,234.50", "@N$-10.2", D("-1234.5")},
      {"1.234.567,89", "@N14.,2", D("1234567.89")},
      {"1,234,50", "@N14,2", D("1234.5")},
      {"1-234-567-", "@N14--", D("-1234567")},
      {"1-234-567", "@N-14-", D("1234567")},
      {"1 234,5 р.", "@N14_,2~р.~", D("1234.5")},
      {"", "@N9b", D("0")},
      {"abc", "@N9", D("0")},
      {"1,2345E+003", "@E12`1", D("1234.5")},
      {"-1.5E-002", "@E12.1", D("-0.015")},
      {"02.05.2001", "@d6.", D("73174")},
      {" 5/02/01", "@D1", D("73174")},
      {"31 ОКТ 1959", "@D8", D("58015")},
      {"31 окт 1959", "@D8", D("58015")},
      {"31 октября 1959 г.", "@D18", D("58015")},
      {"October 31, 1959", "@D4", D("58015")},
      {"591031", "@D11", D("58015")},
      {"10/59", "@D13", D("57985")},  // day 1 of the month
      {"31/02/2001", "@D6", D("0")},
      {"", "@D6", D("0")},
      {"5:30вч", "@T3", D("6300001")},
      {"5:30PM", "@T3", D("6300001")},
      {"12:00дп", "@T3", D("1")},
      {"930", "@T2", D("3420001")},
      {"25:00", "@T1", D("0")},
      {"123-45-67", "@p<<<-##-##p", D("1234567")},
      {"8(123)45", "@P8(###)##P", D("12345")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.picture);
    const auto v = Deformat(c.text, c.picture);
    ASSERT_TRUE(v.has_value());
    ASSERT_FALSE(v->is_text);
    EXPECT_EQ(v->number, c.value) << ToString(v->number);
  }
  // A string picture returns text, trailing blanks included, and not a number.
  const auto s = Deformat("abc  ", "@S5");
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(s->is_text);
  EXPECT_EQ(s->text, "abc  ");
  // These 24 digits are more than a Decimal can hold, so no value comes back rather than a
  // shortened one.
  EXPECT_FALSE(Deformat("123456789012345678901234", "@N30").has_value());
}

// A picture as the runtime reads it for formatting agrees with the wizard's
// reading of every numeric picture the wizard builds, save the one the text
// cannot tell apart ("@N14-": hyphen grouping without a sign, or a trailing
// sign).
TEST_F(FormatTest, CompiledPicturesAgreeWithTheWizard) {
  // Goes through all 4 * 4 * 4 * 2 * 3 = 384 combinations; each must at least compile, even the
  // ones whose records are not compared.
  for (int sign = 1; sign <= 4; ++sign)
    for (int grouping = 1; grouping <= 4; ++grouping)
      for (int fill = 1; fill <= 4; ++fill)
        for (const int decimals : {0, 3})
          for (int currency = 1; currency <= 3; ++currency) {
            PictureRecord r;
            r.TYPE = kPictureNumeric;
            auto& n = r.NUMERIC;
            n.NEGATIVESIGN = static_cast<BYTE>(sign);
            n.GROUPING = static_cast<BYTE>(grouping);
            n.LEADINGCHARACTER = static_cast<BYTE>(fill);
            n.DECIMALDIGITS = static_cast<BYTE>(decimals);
            n.CURRENCY = static_cast<BYTE>(currency);
            n.SYMBOL = currency == 2 ? "$" : "EUR";
            const std::string text = BuildPicture(r);
            const auto compiled = CompilePicture(text);
            ASSERT_TRUE(compiled.has_value()) << text;
            // Without decimals the one hyphen after the size has two readings. With three decimals
            // the same pair of settings can be told apart, so it is still compared.
            if (sign == 4 && grouping == 3 && decimals == 0) continue;
            auto expected = r.NUMERIC;
            // With this setting the picture text carries no symbol, so the symbol cannot be
            // recovered and is left out of the comparison.
            if (currency == 1) expected.SYMBOL = compiled->NUMERIC.SYMBOL;
            EXPECT_EQ(compiled->NUMERIC, expected) << text;
          }
}

// Digits a scientific picture shows: the leading positions that are no
// grouping character, and the places after the separator.
int MantissaDigits(int width, int leading) {
  int digits = width - 7 - leading;
  for (int count = 1; count <= leading; ++count)
    if (!(count % 4 == 0 && count != leading)) ++digits;
  return digits;
}

// DEFORMAT(FORMAT(v, p), p) = v for generated values and pictures in which
// the value fits.
TEST_F(FormatTest, DeformatUndoesFormat) {
  std::mt19937_64 random(73174);
  // Both ends are included, and high must not be below low.
  const auto pick = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  // Counts the round trips really compared, because values that do not fit are skipped without a
  // failure.
  int checked = 0;
  const char* symbols[] = {"$", "EUR", "руб", "р."};
  for (int i = 0; i < 4000; ++i) {
    PictureRecord r;
    r.TYPE = kPictureNumeric;
    auto& n = r.NUMERIC;
    n.SIZE = static_cast<BYTE>(pick(1, 30));
    n.DECIMALDIGITS = static_cast<BYTE>(pick(0, 5));
    n.CURRENCY = static_cast<BYTE>(pick(1, 3));
    n.SYMBOL = symbols[pick(0, 3)];
    n.NEGATIVESIGN = static_cast<BYTE>(pick(1, 4));
    n.DECIMALSEPARATOR = static_cast<BYTE>(pick(1, 2));
    n.GROUPING = static_cast<BYTE>(pick(1, 4));
    n.LEADINGCHARACTER = static_cast<BYTE>(pick(1, 4));
    n.BLANKWHENZERO = static_cast<BYTE>(pick(0, 1));
    const std::string picture = BuildPicture(r);
    const auto compiled = CompilePicture(picture);
    ASSERT_TRUE(compiled.has_value()) << picture;
    std::int64_t units = 0;
    // At most 15 digits keeps units well within 64 bits.
    const int digits = pick(0, 15);
    for (int k = 0; k < digits; ++k) units = units * 10 + pick(0, 9);
    if (pick(0, 1)) units = -units;
    // Never more places than the picture shows; otherwise formatting would round and the value
    // read back would differ.
    const Decimal v{units, pick(0, n.DECIMALDIGITS)};
    const std::string text = Format(v, *compiled);
    // None of the symbols contains #, so finding one can only mean that the value did not fit.
    if (text.find('#') != std::string::npos) continue;  // does not fit
    const auto back = Deformat(text, *compiled);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->number, v) << ToString(v) << " " << picture << " \"" << text << "\"";
    ++checked;
  }
  for (int i = 0; i < 2000; ++i) {
    PictureRecord r;
    r.TYPE = kPictureScientific;
    auto& e = r.SCIENTIFIC;
    e.NUMBEROFCHARACTERS = static_cast<BYTE>(pick(8, 30));
    // Keeping eight characters back leaves the seven fixed ones and at least one decimal place, so
    // the mantissa is never empty.
    e.LEADINGDIGITS = static_cast<BYTE>(pick(0, e.NUMBEROFCHARACTERS - 8));
    // The four draws give these pairs of SEPARATOR and DECIMALSEPARATOR: 1 and 1, 2 and 1, 2 and
    // 2, 3 and 1.
    const int pair = pick(0, 3);
    e.SEPARATOR = static_cast<BYTE>(pair == 0 ? 1 : (pair == 3 ? 3 : 2));
    e.DECIMALSEPARATOR = static_cast<BYTE>(pair == 2 ? 2 : 1);
    e.BLANKWHENZERO = static_cast<BYTE>(pick(0, 1));
    const std::string picture = BuildPicture(r);
    // Only as many significant digits as the mantissa shows.
    const int significant = pick(1, std::min(4, MantissaDigits(e.NUMBEROFCHARACTERS, e.LEADINGDIGITS)));
    // The first digit is not zero, so the value has the full number of significant digits and its
    // size is set by the places alone.
    std::int64_t units = pick(1, 9);
    for (int k = 1; k < significant; ++k) units = units * 10 + pick(0, 9);
    if (pick(0, 1)) units = -units;
    const Decimal v{units, pick(-30, 30)};
    const auto text = Format(v, picture);
    ASSERT_TRUE(text.has_value()) << picture;
    if (text->find('#') != std::string::npos) continue;
    const auto back = Deformat(*text, picture);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->number, v) << ToString(v) << " " << picture << " \"" << *text << "\"";
    ++checked;
  }
  for (int i = 0; i < 4000; ++i) {
    PictureRecord r;
    r.TYPE = kPictureDate;
    r.DATE.FORMAT = static_cast<BYTE>(pick(1, 18));
    r.DATE.SEPARATOR = static_cast<BYTE>(pick(1, 5));
    r.DATE.LEADINGCHARACTER = static_cast<BYTE>(pick(1, 2));
    r.DATE.BLANKWHENZERO = static_cast<BYTE>(pick(0, 1));
    const int f = r.DATE.FORMAT;
    const bool two_digit_year = f == 1 || f == 5 || f == 7 || f == 9 || f == 11 || f == 13 || f == 15;
    // Two digits name only one year in each hundred, so values stay in the span from 1950 to 2049
    // that reading back restores. 1930 would print as 30 and come back as 2030.
    const int year = two_digit_year ? pick(1950, 2049) : pick(1801, 2200);
    const int month = pick(1, 12);
    // Formats 13 to 16 show only month and year and read back as the first of the month, so no
    // other day could survive.
    const int day = f >= 13 && f <= 16 ? 1 : pick(1, DaysInMonth(year, month));
    const DayNumber v = DayFromDate(year, month, day);
    const std::string picture = BuildPicture(r);
    const auto text = Format(v, picture);
    ASSERT_TRUE(text.has_value()) << picture;
    const auto back = Deformat(*text, picture);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->number, Decimal::FromInt(v)) << picture << " \"" << *text << "\"";
    ++checked;
  }
  for (int i = 0; i < 4000; ++i) {
    PictureRecord r;
    r.TYPE = kPictureTime;
    r.TIME.FORMAT = static_cast<BYTE>(pick(1, 8));
    r.TIME.SEPARATOR = static_cast<BYTE>(pick(1, 5));
    r.TIME.LEADINGCHARACTER = static_cast<BYTE>(pick(1, 2));
    const int f = r.TIME.FORMAT;
    // The other formats do not show seconds, so seconds must be zero there for the time to come
    // back. Hundredths are never set, since no format shows them.
    const bool seconds = f == 4 || f == 5 || f == 6 || f == 8;
    const TimeNumber v = TimeFromParts(pick(0, 23), pick(0, 59), seconds ? pick(0, 59) : 0);
    const std::string picture = BuildPicture(r);
    const auto text = Format(v, picture);
    ASSERT_TRUE(text.has_value()) << picture;
    const auto back = Deformat(*text, picture);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->number, Decimal::FromInt(v)) << picture << " \"" << *text << "\"";
    ++checked;
  }
  // The 8 and the N are plain text inside the pattern; reading back has to skip them by position,
  // or the 8 would join the value.
  const std::string pieces[] = {"#", "<", "-", "(", ")", " ", "/", "8", "N"};
  for (int i = 0; i < 3000; ++i) {
    std::string pattern;
    int positions = 0;
    const int length = pick(1, 14);
    for (int k = 0; k < length; ++k) {
      const auto& piece = pieces[pick(0, 8)];
      pattern += piece;
      positions += piece == "#" || piece == "<" ? 1 : 0;
    }
    // A pattern without any digit position is refused, so one is added.
    if (positions == 0) pattern += "#", ++positions;
    const std::string picture = "@P" + pattern + (pick(0, 1) ? "P" : "PB");
    std::int64_t v = 0;
    // The value gets no more digits than the pattern has positions, and at most 18, which fits 64
    // bits.
    for (int k = 0; k < pick(0, std::min(positions, 18)); ++k) v = v * 10 + pick(0, 9);
    const auto text = Format(v, picture);
    ASSERT_TRUE(text.has_value()) << picture;
    const auto back = Deformat(*text, picture);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->number, Decimal::FromInt(v)) << picture << " \"" << *text << "\"";
    ++checked;
  }
  // The Cyrillic letters take two bytes each in UTF-8, so a length counted in bytes would cut or
  // pad wrongly.
  const std::string letters[] = {"a", "Z", "ж", "Ё", "1", " ", "-"};
  for (int i = 0; i < 1000; ++i) {
    const int length = pick(1, 40);
    std::string value;
    // Up to 45 letters against a picture length of up to 40 covers both values that are padded and
    // values that are cut.
    for (int k = 0, n = pick(0, 45); k < n; ++k) value += letters[pick(0, 6)];
    const std::string picture = "@S" + std::to_string(length);
    const auto text = Format(value, picture);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text::Length(*text), static_cast<std::size_t>(length));
    const auto back = Deformat(*text, picture);
    ASSERT_TRUE(back.has_value());
    // Only the part within the picture's length can come back, so the value is clipped to that
    // length before comparing.
    EXPECT_TRUE(text::Equal(back->text, text::Clip(value, static_cast<std::size_t>(length))));
    ++checked;
  }
  // Keeps the test from passing with few comparisons made: the loops make 18000 attempts, and
  // those that end in # are not counted.
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace kest::datetime
