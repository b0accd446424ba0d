// Checks the language table the build writes beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/warnings.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace {

using kest::core::LangText;

// LangText reads its file, language and mode from globals, so each test starts by setting them
// all.
class ResourceDat : public ::testing::Test {
 protected:
  void SetUp() override {
    kest::core::LanguageFile = KEST_RESOURCE_DAT;
    // Needed before every test, as HoldsTheSourceTexts leaves language 2 behind.
    kest::core::LanguageNumber = 1;
    kest::core::DebugTexts = 0;
  }
  // Closed so that the next test opens the table anew.
  void TearDown() override { kest::files::Close(kest::core::STR); }
};

// Searching backwards from position 0 can match only at the start, so a prefix further inside a
// text does not count.
bool Missing(const std::string& text) {
  return text.rfind(kest::core::kMissingTextPrefix, 0) == 0;
}

// The numbers the code looks up, by the part of the code that uses them.
struct UsedNumbers {
  const char* user;
  std::vector<long> numbers;
};

TEST_F(ResourceDat, EveryNumberTheCodeUsesHasALanguageOneText) {
  const std::vector<UsedNumbers> used = {
      {"standard warnings", kest::core::WarningTextNumbers()},
      {"key rebuild wait window", {490, 491}},
      {"inventory rights", {17, 1514, 1515, 1516, 1517, 1518, 1919}},
      {"structure window", {2,    10,   11,   12,   14,   36,   1928, 1929, 1930, 1931, 1932, 1933, 1934, 1935, 1936,
                            1937, 1938, 1939, 1940, 1941, 1942, 1943, 1944, 1945, 1946, 1947, 1950, 1956, 1957, 1958,
                            2189, 2233}},
      {"icon picker", {13, 1917, 1918}},
  };
  for (const UsedNumbers& u : used) {
    for (long n : u.numbers) {
      // EXPECT rather than ASSERT, so one run names all the missing numbers.
      EXPECT_FALSE(Missing(LangText(n))) << u.user << ": text " << n << " is missing";
    }
  }
}

// The table holds every text of the source, in its language.
TEST_F(ResourceDat, HoldsTheSourceTexts) {
  for (long language : {1L, 2L}) {
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/data/texts/lang" + std::to_string(language) +
                     ".tsv");
    // Stops here, as an unreadable source would leave nothing to compare.
    ASSERT_TRUE(in) << language;
    // LangText answers in this language from here on.
    kest::core::LanguageNumber = language;
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t tab = line.find('\t');
      const long number = std::stol(line.substr(0, tab));
      // Trailing blanks are cut on both sides, so they never count as a difference.
      EXPECT_EQ(kest::text::TrimRight(LangText(number)), kest::text::TrimRight(line.substr(tab + 1)))
          << "text " << number << " of language " << language;
      ++compared;
    }
    // Guards against a nearly empty source file, with which the loop would pass after few or no
    // comparisons.
    EXPECT_GT(compared, 1000) << language;
  }
}

}  // namespace
