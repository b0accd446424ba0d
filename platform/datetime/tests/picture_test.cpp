/*
 * Checks that picture texts such as @N-14.2 are read into a record, written back from it and drawn
 * as a sample mask. ParsePicture fills the part of a PictureRecord that the type letter names;
 * BuildPicture and PictureSample work from that record, while FormulaFrameSample goes from text to
 * mask in one call. The tests run from single readings and refused texts to round trips over the
 * choices a record can hold. The expected codes depend on the kind of picture, so a number cannot
 * be carried over from one table to another.
 */
#include "platform/datetime/picture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kest::datetime {
namespace {

// The check is EXPECT and not ASSERT because a gtest ASSERT can only stand in a function returning
// void. A refused picture is therefore reported and the record still returned. The record is fresh
// on each call, so fields the picture does not mention show their defaults.
PictureRecord Read(const char* picture) {
  PictureRecord r;
  EXPECT_TRUE(ParsePicture(picture, r)) << picture;
  return r;
}

TEST(ParsePicture, EdgeCases) {
  {
    const auto r = Read("@n9");  // type letters in either case
    EXPECT_EQ(r.TYPE, kPictureNumeric);
    EXPECT_EQ(r.NUMERIC.SIZE, 9);
    EXPECT_EQ(r.NUMERIC.DECIMALDIGITS, 0);
  }
  {
    // Of the two dots the first is the grouping mark and the second the decimal separator.
    const auto r = Read("@N14..2");
    EXPECT_EQ(r.NUMERIC.GROUPING, 2);
    EXPECT_EQ(r.NUMERIC.DECIMALSEPARATOR, 1);
    EXPECT_EQ(r.NUMERIC.DECIMALDIGITS, 2);
    EXPECT_EQ(BuildPicture(r), "@N14..2");
  }
  {
    // The 0 before 14 asks for zero fill and is no part of the size.
    const auto r = Read("@N014.2");
    EXPECT_EQ(r.NUMERIC.SIZE, 14);
    EXPECT_EQ(r.NUMERIC.LEADINGCHARACTER, 2);
    EXPECT_EQ(BuildPicture(r), "@N014.2");
  }
  EXPECT_EQ(Read("@D6").DATE.FORMAT, 6);
  // For dates a leading zero reads as 1 and its absence as 2, whereas in numeric pictures 2 is the
  // code for zero fill.
  EXPECT_EQ(Read("@D6").DATE.LEADINGCHARACTER, 2);
  EXPECT_EQ(Read("@D06").DATE.FORMAT, 6);
  EXPECT_EQ(Read("@D06").DATE.LEADINGCHARACTER, 1);
  PictureRecord r;
  EXPECT_FALSE(ParsePicture("@D19", r));
  EXPECT_FALSE(ParsePicture("@PP", r));
  EXPECT_EQ(Read("@P<<<-##-##P").PATTERN.PICTURE, "<<<-##-##");
  EXPECT_FALSE(ParsePicture("@S", r));
  EXPECT_EQ(Read("@S30").STRING.LENGTH, 30);
}

TEST(ParsePicture, WizardLimitsOnScientific) {
  auto r = Read("@E5.1");
  // The two cases are corrected differently: 5 characters go up to 10, while 9 characters stay and
  // the 5 leading digits come down to 2. So 10 is not a floor for every picture.
  FitWizardLimits(r);
  EXPECT_EQ(r.SCIENTIFIC.NUMBEROFCHARACTERS, 10);
  EXPECT_EQ(r.SCIENTIFIC.LEADINGDIGITS, 1);
  r = Read("@E9.5");
  FitWizardLimits(r);
  EXPECT_EQ(r.SCIENTIFIC.NUMBEROFCHARACTERS, 9);
  EXPECT_EQ(r.SCIENTIFIC.LEADINGDIGITS, 2);
}

// Field by field reading of numeric pictures.
TEST(ParsePicture, NumericFields) {
  // One row of expected codes. Sign: 1 leading minus, 2 trailing minus, 3 brackets, 4 none.
  // Decimal: 1 dot, 2 comma. Grouping: 1 comma, 2 dot, 3 hyphen, 4 space. Fill: 2 for 0, 3 for _,
  // 4 for *. Currency: 1 none, 2 in front, 3 behind.
  struct Case {
    const char* picture;
    int size, decimals, currency;
    const char* symbol;
    int sign, decimal, grouping, fill, blank;
  };
  // Rows with currency 1 still expect $ because that is the record's default symbol, which a
  // picture without a symbol leaves alone.
  const Case cases[] = {
      {"@N-14.2", 14, 2, 1, "$", 1, 1, 1, 1, 0},
      {"@N-14.2~EUR~B", 14, 2, 3, "EUR", 1, 1, 1, 1, 1},
      {"@N$-10.2", 10, 2, 2, "$", 1, 1, 1, 1, 0},
      {"@N~руб.~12", 12, 0, 2, "руб.", 4, 1, 1, 1, 0},
      {"@N~ABCDEFGHIJKLMN~12", 12, 0, 2, "ABCDEFGHIJK", 4, 1, 1, 1, 0},  // symbol cut to 11
      {"@N(12.2)", 12, 2, 1, "$", 3, 1, 1, 1, 0},
      {"@N12.2-", 12, 2, 1, "$", 2, 1, 1, 1, 0},
      {"@N12_.2", 12, 2, 1, "$", 4, 1, 4, 1, 0},
      {"@N12.,2", 12, 2, 1, "$", 4, 2, 2, 1, 0},
      {"@N12,2", 12, 2, 1, "$", 4, 2, 1, 1, 0},
      {"@N_6", 6, 0, 1, "$", 4, 1, 1, 3, 0},
      {"@N*9", 9, 0, 1, "$", 4, 1, 1, 4, 0},
      {"@N04", 4, 0, 1, "$", 4, 1, 1, 2, 0},
      {"@n-14", 14, 0, 1, "$", 1, 1, 1, 1, 0},
      {"@N9b", 9, 0, 1, "$", 4, 1, 1, 1, 1},
      {"@N-14-", 14, 0, 1, "$", 1, 1, 3, 1, 0},
      // "-" after the size reads both as hyphen grouping and trailing sign.
      {"@N14-", 14, 0, 1, "$", 2, 1, 3, 1, 0},
      // With a trailing sign a space grouping reads as comma.
      {"@N14_-", 14, 0, 1, "$", 2, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const auto n = Read(c.picture).NUMERIC;
    EXPECT_EQ(n.SIZE, c.size);
    EXPECT_EQ(n.DECIMALDIGITS, c.decimals);
    EXPECT_EQ(n.CURRENCY, c.currency);
    EXPECT_EQ(n.SYMBOL, c.symbol);
    EXPECT_EQ(n.NEGATIVESIGN, c.sign);
    EXPECT_EQ(n.DECIMALSEPARATOR, c.decimal);
    EXPECT_EQ(n.GROUPING, c.grouping);
    EXPECT_EQ(n.LEADINGCHARACTER, c.fill);
    EXPECT_EQ(n.BLANKWHENZERO, c.blank);
  }
}

TEST(ParsePicture, OtherKindsFieldByField) {
  // The mark _ is separator 3 in a scientific picture but 4 in numeric and date pictures. The
  // backquote in the next picture sets both separators to 2.
  auto r = Read("@E12_.3B");
  EXPECT_EQ(r.TYPE, kPictureScientific);
  EXPECT_EQ(r.SCIENTIFIC.NUMBEROFCHARACTERS, 12);
  EXPECT_EQ(r.SCIENTIFIC.LEADINGDIGITS, 3);
  EXPECT_EQ(r.SCIENTIFIC.SEPARATOR, 3);
  EXPECT_EQ(r.SCIENTIFIC.DECIMALSEPARATOR, 1);
  EXPECT_EQ(r.SCIENTIFIC.BLANKWHENZERO, 1);
  r = Read("@E20`2");
  EXPECT_EQ(r.SCIENTIFIC.SEPARATOR, 2);
  EXPECT_EQ(r.SCIENTIFIC.DECIMALSEPARATOR, 2);

  struct DateCase {
    const char* picture;
    int format, separator, leading, blank;
  };
  // The separator code is 1 when no mark follows the format. In @D018`B the 0 is the fill flag, 18
  // the format, the backquote separator 5 and B the blank flag.
  const DateCase dates[] = {
      {"@d6.", 6, 2, 2, 0}, {"@D06.", 6, 2, 1, 0}, {"@D17b", 17, 1, 2, 1}, {"@D1-", 1, 3, 2, 0},
      {"@D12_", 12, 4, 2, 0}, {"@D018`B", 18, 5, 1, 1},
  };
  for (const auto& c : dates) {
    SCOPED_TRACE(c.picture);
    const auto d = Read(c.picture).DATE;
    EXPECT_EQ(d.FORMAT, c.format);
    EXPECT_EQ(d.SEPARATOR, c.separator);
    EXPECT_EQ(d.LEADINGCHARACTER, c.leading);
    EXPECT_EQ(d.BLANKWHENZERO, c.blank);
  }
  r = Read("@T1b");
  EXPECT_EQ(r.TYPE, kPictureTime);
  EXPECT_EQ(r.TIME.FORMAT, 1);
  EXPECT_EQ(r.TIME.BLANKWHENZERO, 1);
  r = Read("@t04.");
  EXPECT_EQ(r.TIME.FORMAT, 4);
  EXPECT_EQ(r.TIME.LEADINGCHARACTER, 1);
  EXPECT_EQ(r.TIME.SEPARATOR, 2);

  r = Read("@p<<<-##-##p");
  EXPECT_EQ(r.PATTERN.PICTURE, "<<<-##-##");
  EXPECT_EQ(r.PATTERN.BLANKWHENZERO, 0);
  // The B after the closing P is the blank flag and does not enter the pattern.
  r = Read("@P###PB");
  EXPECT_EQ(r.PATTERN.PICTURE, "###");
  EXPECT_EQ(r.PATTERN.BLANKWHENZERO, 1);
}

TEST(ParsePicture, OnlyTheNamedFieldsChange) {
  PictureRecord r;
  r.NUMERIC.SYMBOL = "EUR";
  r.DATE.FORMAT = 3;
  ASSERT_TRUE(ParsePicture("@N10", r));
  EXPECT_EQ(r.NUMERIC.SYMBOL, "EUR");  // no symbol in the picture: kept
  EXPECT_EQ(r.NUMERIC.CURRENCY, 1);
  EXPECT_EQ(r.DATE.FORMAT, 3);
  EXPECT_EQ(r.STRING.LENGTH, 20);
}

TEST(ParsePicture, RefusedTextsDoNotCrash) {
  // The list mixes missing parts, trailing junk, zero sizes and numbers too large for a BYTE. A
  // reader that narrowed before checking would take 300 as 44.
  const char* bad[] = {
      "", "@", "N9", "@X5", "@N", "@N-", "@Nabc", "@N0", "@N300", "@N14.300",
      "@N99999999999999999999999999", "@E12", "@E12x1", "@E12..", "@E300.1", "@D", "@D0", "@D19",
      "@D99999999999", "@T", "@T9", "@T0", "@P", "@PP", "@PB", "@PPB", "@P###", "@S", "@S0",
      "@S256", "@S12a", "@S-5", "@S 5",
  };
  for (const char* p : bad) {
    SCOPED_TRACE(p);
    PictureRecord r;
    EXPECT_FALSE(ParsePicture(p, r));
  }
  // Random text: no crash, no hang, whatever the outcome.
  std::mt19937 random(5164);
  // Drawn from the marks pictures are made of, so that random texts can get past the reader's
  // first checks. The fixed seed gives the same texts on every run.
  const std::string alphabet = "@NnEeDdTtPpSsBb0123456789.,-_*$~()`<># ";
  for (int i = 0; i < 20000; ++i) {
    std::string s = "@";
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
    PictureRecord r;
    if (ParsePicture(s, r)) {
      (void)BuildPicture(r);
      (void)PictureSample(r);
    }
  }
}

TEST(BuildPicture, Examples) {
  PictureRecord r;
  EXPECT_EQ(BuildPicture(r), "");  // None
  r.TYPE = kPictureNumeric;
  EXPECT_EQ(BuildPicture(r), "@N-14.2");
  r.NUMERIC.CURRENCY = 3;
  r.NUMERIC.SYMBOL = "EUR";
  r.NUMERIC.BLANKWHENZERO = 1;
  EXPECT_EQ(BuildPicture(r), "@N-14.2~EUR~B");
  // A blank symbol leaves out the tildes too, though CURRENCY still asks for a symbol.
  r.NUMERIC.SYMBOL = "   ";
  EXPECT_EQ(BuildPicture(r), "@N-14.2B");
  r = {};
  r.TYPE = kPictureScientific;
  EXPECT_EQ(BuildPicture(r), "@E12.1");
  r.SCIENTIFIC.SEPARATOR = 3;
  r.SCIENTIFIC.DECIMALSEPARATOR = 2;  // no such pair: plain "."
  EXPECT_EQ(BuildPicture(r), "@E12.1");
  r = {};
  r.TYPE = kPictureDate;
  r.DATE.FORMAT = 6;
  r.DATE.LEADINGCHARACTER = 1;
  r.DATE.SEPARATOR = 2;
  EXPECT_EQ(BuildPicture(r), "@D06.");
  r = {};
  r.TYPE = kPictureTime;
  // Only the format is set, so the 0 in @T04 comes from the default LEADINGCHARACTER.
  r.TIME.FORMAT = 4;
  EXPECT_EQ(BuildPicture(r), "@T04");
  r = {};
  r.TYPE = kPicturePattern;
  EXPECT_EQ(BuildPicture(r), "");  // blank pattern
  r.PATTERN.PICTURE = "<<<-##-##   ";
  EXPECT_EQ(BuildPicture(r), "@P<<<-##-##P");
  r = {};
  r.TYPE = kPictureString;
  EXPECT_EQ(BuildPicture(r), "@S20");
}

// Every numeric choice the wizard offers, built and read back: the text
// comes back unchanged, except where the picture text itself cannot tell
// the choices apart.
TEST(BuildPicture, NumericChoicesReadBack) {
  // The loops give 4*4*4*2*2*3*2 = 1536 records. Of these 3*96 + 48 = 336 are lossy, which leaves
  // 1200 compared field by field.
  int lossy = 0, total = 0;
  for (int sign = 1; sign <= 4; ++sign)
    for (int grouping = 1; grouping <= 4; ++grouping)
      for (int fill = 1; fill <= 4; ++fill)
        for (int decimal = 1; decimal <= 2; ++decimal)
          for (const int decimals : {0, 2})
            for (int currency = 1; currency <= 3; ++currency)
              for (const int blank : {0, 1}) {
                PictureRecord r;
                r.TYPE = kPictureNumeric;
                auto& n = r.NUMERIC;
                n.NEGATIVESIGN = static_cast<BYTE>(sign);
                n.GROUPING = static_cast<BYTE>(grouping);
                n.LEADINGCHARACTER = static_cast<BYTE>(fill);
                n.DECIMALSEPARATOR = static_cast<BYTE>(decimal);
                n.DECIMALDIGITS = static_cast<BYTE>(decimals);
                n.CURRENCY = static_cast<BYTE>(currency);
                n.SYMBOL = currency == 2 ? "$" : "EUR";
                n.BLANKWHENZERO = static_cast<BYTE>(blank);
                const std::string text = BuildPicture(r);
                PictureRecord back;
                // A picture without a symbol leaves SYMBOL as it was, so it is set beforehand to
                // let the comparison hold for currency 1.
                back.NUMERIC.SYMBOL = n.SYMBOL;
                ASSERT_TRUE(ParsePicture(text, back)) << text;
                ++total;
                // Choices the reading cannot tell apart: a "-" after the size
                // is taken as the trailing sign and as hyphen grouping, and a
                // trailing sign turns space grouping into comma.
                const bool hyphen_no_sign = sign == 4 && grouping == 3;
                const bool hyphen_brackets = sign == 3 && grouping == 3;
                const bool trailing_space = sign == 2 && grouping == 4;
                // Without decimals the - comes right after the size, as in @N14-, and reads back
                // as hyphen grouping. With decimals it follows the decimal digits and the grouping
                // stays comma, as in @N12.2-.
                const bool trailing_comma = sign == 2 && grouping == 1 && decimals == 0;
                if (hyphen_no_sign || hyphen_brackets || trailing_space || trailing_comma) {
                  ++lossy;
                  continue;
                }
                PictureRecord expected = r;
                // With no decimals the text has no decimal separator to read, and the reading
                // gives 1.
                if (decimals == 0) expected.NUMERIC.DECIMALSEPARATOR = 1;
                EXPECT_EQ(back.NUMERIC, expected.NUMERIC) << text;
                EXPECT_EQ(BuildPicture(back), text);
              }
  // Fails if the exclusions above ever grow to half of the records, when the round trip would
  // prove little.
  EXPECT_GT(total - lossy, lossy);
}

TEST(BuildPicture, OtherKindsReadBack) {
  for (int format = 1; format <= 18; ++format)
    for (int separator = 1; separator <= 5; ++separator)
      for (int leading = 1; leading <= 2; ++leading)
        for (int blank = 0; blank <= 1; ++blank) {
          PictureRecord r;
          r.TYPE = kPictureDate;
          r.DATE = {static_cast<BYTE>(format), static_cast<BYTE>(separator),
                    static_cast<BYTE>(leading), static_cast<BYTE>(blank)};
          PictureRecord back;
          ASSERT_TRUE(ParsePicture(BuildPicture(r), back)) << BuildPicture(r);
          EXPECT_EQ(back.DATE, r.DATE) << BuildPicture(r);
          // Times are tried with formats 1 to 8 only; @T9 is among the refused texts.
          if (format <= 8) {
            r.TYPE = kPictureTime;
            r.TIME = {static_cast<BYTE>(format), static_cast<BYTE>(separator),
                      static_cast<BYTE>(leading), static_cast<BYTE>(blank)};
            ASSERT_TRUE(ParsePicture(BuildPicture(r), back)) << BuildPicture(r);
            EXPECT_EQ(back.TIME, r.TIME) << BuildPicture(r);
          }
        }
  // The pair of separator 3 and decimal separator 2 is left out because it is written as a plain
  // dot and would not read back.
  const std::pair<int, int> pairs[] = {{1, 1}, {2, 1}, {2, 2}, {3, 1}};
  for (const auto& [grouping, decimal] : pairs) {
    PictureRecord r;
    r.TYPE = kPictureScientific;
    r.SCIENTIFIC = {15, 3, static_cast<BYTE>(grouping), static_cast<BYTE>(decimal), 1};
    PictureRecord back;
    ASSERT_TRUE(ParsePicture(BuildPicture(r), back));
    EXPECT_EQ(back.SCIENTIFIC, r.SCIENTIFIC) << BuildPicture(r);
  }
}

TEST(PictureSample, Masks) {
  struct Case {
    const char* picture;
    const char* sample;
  };
  // The size counts all that is drawn. @N12.2~EUR~ spends 3 places on EUR and 3 on .##, and the 6
  // left hold <<,<<#. For @N3.2 the decimals take all 3 places and no digit fits, so the mask is
  // empty.
  const Case cases[] = {
      {"@N-14.2", "-<<,<<<,<<#.##"},
      {"@N3.2", ""},  // decimals and symbols do not fit the size
      {"@N$-10.2", "$-<,<<#.##"},
      {"@N12.2~EUR~", "<<,<<#.##EUR"},
      {"@N(10)", "(<<<<,<<#)"},
      {"@N10.2-", "<<,<<#.##-"},
      {"@N014.2", "###########.##"},
      {"@N_6", "<<<<<#"},
      {"@N*6", "*****#"},
      {"@N-10..2", "-<<.<<#.##"},
      {"@N8-", "<<<-<<#-"},
      {"@N-4", "-<<#"},
      {"@E12.1", "-#.####E±###"},
      {"@E15.5", "-#,###.###E±###"},
      {"@E12.4", "-####.#E±###"},
      {"@E14`2", "-##,#####E±###"},
      {"@E7.0", ""},
      {"@D6", "<#/##/####"},
      {"@D06.", "##.##.####"},
      {"@D3", "<<< ##, ####"},
      {"@D018", "## <<<<<<<< #### <"},
      {"@D12_", "<#######"},
      {"@T04", "##:##:##"},
      {"@T3", "<#:##XM"},
      {"@T1.", "<#.##"},
      {"@T02-", "####"},
      {"@P<<<-##-##P", "<<<-##-##"},
      {"@S5", "$$$$$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(FormulaFrameSample(c.picture), c.sample);
  }
  PictureRecord r;
  r.TYPE = kPictureNumeric;
  EXPECT_EQ(PictureSample(r), "-<<,<<<,<<#.##");  // the defaults
  r.NUMERIC.SIZE = 3;
  EXPECT_EQ(PictureSample(r), "");
  r.TYPE = kPictureNone;
  EXPECT_EQ(PictureSample(r), "");
  r.TYPE = kPictureString;
  r.STRING.LENGTH = 255;
  EXPECT_EQ(PictureSample(r), std::string(128, '$'));  // the sample buffer's width
  EXPECT_EQ(FormulaFrameSample("nonsense"), "");
  EXPECT_EQ(FormulaFrameSample("@N255.2"), FormulaFrameSample("@N255.2"));  // wide, no overflow
}

}  // namespace
}  // namespace kest::datetime
