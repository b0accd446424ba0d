#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace kest::text {
namespace {

struct EqualCase {
  const char* a;
  const char* b;
  bool equal;     // as values (trailing blanks ignored)
  bool key_equal; // in a key (case ignored as well)
};

TEST(TextCompare, ValuesAndKeys) {
  const EqualCase cases[] = {
      {"Hard", "HARD   ", false, true},
      {"Hard", "Hard   ", true, true},
      {"ёлка", "ЁЛКА", false, true},
      {"Ёлка", "ёлка", false, true},
      {" Hard", "Hard", false, false},
      {"", "     ", true, true},
      {"Петров", "петров", false, true},
      {"abc", "abd", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(Equal(c.a, c.b), c.equal);
    EXPECT_EQ(KeyEqual(c.a, c.b), c.key_equal);
    EXPECT_EQ(KeyCompare(c.a, c.b) == 0, c.key_equal);
  }
}

TEST(TextCompare, KeyOrderPutsCyrillicAfterLatinAndDigitsFirst) {
  EXPECT_LT(KeyCompare("1", "A"), 0);
  EXPECT_LT(KeyCompare("z", "А"), 0);
  EXPECT_LT(KeyCompare("АБ", "аВ"), 0);
  EXPECT_LT(KeyCompare("Hard", "Hard1"), 0);
}

TEST(TextFixedWidth, ClipAndPadCountCharacters) {
  EXPECT_EQ(Clip("1234567", 5), "12345");
  EXPECT_EQ(Clip("Привет!", 5), "Приве");
  EXPECT_EQ(Length(Clip("Привет!", 5)), 5u);
  EXPECT_EQ(Clip("abc", 5), "abc");
  EXPECT_EQ(Pad("ab", 4), "ab  ");
  EXPECT_EQ(Pad("Ёжик", 6), "Ёжик  ");
  EXPECT_EQ(Pad("abcdef", 3), "abc");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("    "), "");
}

TEST(TextCase, FoldsLatinAndCyrillic) {
  EXPECT_EQ(Upper("abcxyz АБВ эюя ёлка ґ"), "ABCXYZ АБВ ЭЮЯ ЁЛКА Ґ");
  EXPECT_EQ(Lower("ABC ЭЮЯ Ё Ї"), "abc эюя ё ї");
  EXPECT_EQ(FoldKey("Hard   "), "HARD");
  EXPECT_EQ(Upper("1.5%-_"), "1.5%-_");
}

// Every two-byte sequence, sound or not, between ASCII, folds as its
// characters one by one: decoded, upper-cased and written again, a stray
// byte kept as it is.
TEST(TextCase, EveryTwoByteSequenceFoldsCharacterByCharacter) {
  auto oneByOne = [](std::string_view s) {
    std::string out;
    for (std::size_t pos = 0; pos < s.size();) {
      const std::size_t start = pos;
      const char32_t c = DecodeAt(s, pos);
      if (c == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
        out.push_back(s[start]);
        continue;
      }
      AppendUtf8(out, UpperChar(c));
    }
    return out;
  };
  for (int b0 = 0x80; b0 < 0x100; ++b0) {
    for (int b1 = 0; b1 < 0x100; ++b1) {
      const std::string s = std::string("a") + static_cast<char>(b0) + static_cast<char>(b1) + "z";
      ASSERT_EQ(Upper(s), oneByOne(s)) << b0 << " " << b1;
      ASSERT_EQ(Upper(s.substr(0, 2)), oneByOne(s.substr(0, 2))) << b0;  // cut after its first byte
    }
  }
}

// Key order compares the folded forms, byte by byte, whatever the texts
// hold: stray bytes, characters of two, three and four bytes, blanks.
TEST(TextCompare, KeyOrderIsTheOrderOfTheFoldedForms) {
  const char* const pieces[] = {"a", "A", "z", "Z", " ", "  ", "1", "ё", "Ё", "я", "Я", "ґ", "Ґ", "ѐ", "€",
                                "中", "😀", "\xFF", "\xC0", "\xD0", "\xE2\x82", "é", "É", ""};
  std::mt19937 rng(7);
  auto text = [&] {
    std::string t;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) t += pieces[rng() % std::size(pieces)];
    return t;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = text(), b = rng() % 4 == 0 ? a + " " : text();
    const int folded = FoldKey(a).compare(FoldKey(b));
    ASSERT_EQ(KeyCompare(a, b), folded < 0 ? -1 : (folded > 0 ? 1 : 0)) << a << " | " << b;
    ASSERT_EQ(KeyEqual(a, b), folded == 0) << a << " | " << b;
  }
}

TEST(TextCp1251, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    if (b == 0x98) continue;  // the one byte without a character
    const std::string one(1, static_cast<char>(b));
    const std::string utf8 = FromCp1251(one);
    EXPECT_EQ(ToCp1251(utf8), one) << "byte " << b;
    EXPECT_TRUE(IsCp1251(utf8)) << "byte " << b;
  }
}

TEST(TextCp1251, KnownCharactersAndReplacement) {
  EXPECT_EQ(ToCp1251("Ёё№А"), "\xA8\xB8\xB9\xC0");
  EXPECT_EQ(FromCp1251("\xC0\xFF"), "Ая");
  EXPECT_EQ(ToCp1251("a中b"), "a?b");
  EXPECT_EQ(ToCp1251("😀"), "?");
  EXPECT_FALSE(IsCp1251("中"));
  EXPECT_EQ(FitCp1251("x中y"), "x?y");
  EXPECT_EQ(ToCp1251("\xFF"), "?");  // a stray byte is not UTF-8
  EXPECT_EQ(FromCp1251("\x98"), "?");
}

}  // namespace
}  // namespace kest::text
