/*
 * Checks the Windows conversions in both directions, and that an error's text carries its number.
 */
#include "platform/text/wide.h"

#include <gtest/gtest.h>

namespace kest::text {
namespace {

TEST(WideText, Utf8AndUtf16BothWays) {
  struct Case {
    const char* utf8;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", L""},
      {"w.tps", L"w.tps"},
      {"\\\\server\\kest\\w.tps", L"\\\\server\\kest\\w.tps"},
      {"Ёлка", L"\u0401\u043b\u043a\u0430"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // beyond the first plane: a surrogate pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Wide(c.utf8), c.wide);
    EXPECT_EQ(Narrow(c.wide), c.utf8);
  }
  // A byte that is not UTF-8 becomes U+FFFD and its neighbours survive. The literal is split so
  // that b is not read as a further hex digit.
  EXPECT_EQ(Wide("a\xFF" "b"), L"a\uFFFDb");
}

TEST(WideText, SystemErrorsAreNamedWithTheirCode) {
  const std::string text = SystemErrorText(2);  // the file is not found
  EXPECT_NE(text.find("(2)"), std::string::npos) << text;
  // " (2)" alone is four characters, so a longer text has words before the code.
  EXPECT_GT(text.size(), 4u) << text;
}

}  // namespace
}  // namespace kest::text
