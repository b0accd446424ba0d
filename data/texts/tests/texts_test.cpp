// Checks the language table source: the line format, the order of the
// numbers, the coverage of language 2 and the blocks of texts the program
// relies on being complete.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/text.h"

namespace {

// A text of exactly 200 characters passes. The message in Parse spells the number out, so the two
// have to change together.
constexpr std::size_t kMaxTextLength = 200;  // characters of STR:DATA

// What Parse makes of a file. A line with a readable number goes into texts even when its text is
// reported as faulty, so a filled map does not mean a well-formed file: look at errors first.
struct Table {
  std::map<std::int64_t, std::string> texts;
  std::vector<std::string> errors;  // "line N: what", empty when well formed
  bool header = false;              // the first line is a '#' comment
};

// Parses one language file; every fault is reported with its line number so
// that a broken edit is easy to find.
Table Parse(const std::string& content) {
  Table t;
  std::istringstream in(content);
  std::string line;
  std::size_t no = 0;
  // Below zero, so that 0 is accepted as a first number by the strictly-above check.
  std::int64_t last = -1;
  // Captures by reference, so each message carries the line number reached when the fault is
  // found.
  auto fail = [&](const std::string& what) {
    t.errors.push_back("line " + std::to_string(no) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++no;
    // getline removes only the '\n', so a CRLF line still ends in '\r'. It is dropped after the
    // report to let the other checks see the bare line; a line holding just '\r' is reported
    // twice, here and as empty.
    if (!line.empty() && line.back() == '\r') {
      fail("carriage return");
      line.pop_back();
    }
    if (!line.empty() && line.front() == '#') {
      if (no == 1) t.header = true;
      continue;
    }
    if (line.empty()) {
      fail("empty line");
      continue;
    }
    // Splits at the first tab only. A second one stays in the text, where the tab check below
    // finds it.
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      fail("no tab");
      continue;
    }
    const std::string number = line.substr(0, tab);
    const std::string text = line.substr(tab + 1);
    // At most nine digits keep the value within 999999999, so stoll cannot overflow. A single "0"
    // passes, while "012" is refused for its leading zero.
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos ||
        (number.size() > 1 && number.front() == '0')) {
      fail("bad number '" + number + "'");
      continue;
    }
    const std::int64_t n = std::stoll(number);
    if (n <= last) fail("number " + number + " not above " + std::to_string(last));
    // Keeps the highest number so far, not the previous one: after 5 and 4, another 5 is still
    // reported, because the 4 did not lower the mark.
    last = std::max(last, n);
    if (text.find('\t') != std::string::npos) fail("tab inside the text of " + number);
    // Text of blanks alone counts as empty; the trimmed copy is used for this test only and the
    // stored text keeps its blanks.
    if (kest::text::TrimRight(text).empty()) fail("empty text for " + number);
    if (!kest::text::IsCp1251(text)) fail("text " + number + " not in Windows-1251");
    if (kest::text::Length(text) > kMaxTextLength) fail("text " + number + " longer than 200");
    // emplace keeps the first text of a repeated number. A repeat has already failed the order
    // check, so it gives two errors, the order one first.
    if (!t.texts.emplace(n, text).second) fail("duplicate number " + number);
  }
  return t;
}

// Binary mode leaves any '\r' in place for Parse to report. A file that cannot be opened comes
// back as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The first call parses both tables, whichever is asked for, and they are kept for the rest of the
// run. Any value other than 1 gives language 2.
const Table& Language(int lang) {
  static const Table l1 = Parse(ReadFile(std::string(KEST_SOURCE_DIR) + "/data/texts/lang1.tsv"));
  static const Table l2 = Parse(ReadFile(std::string(KEST_SOURCE_DIR) + "/data/texts/lang2.tsv"));
  return lang == 1 ? l1 : l2;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& e : v) s += e + "\n";
  return s;
}

TEST(TextsParser, RejectsMalformedLines) {
  struct Case {
    const char* name;
    std::string content;
    std::string error;  // expected start of the first error
  };
  // The long text has 201 characters, one past the limit.
  const std::vector<Case> cases = {
      {"no tab", "# h\n12 text\n", "line 2: no tab"},
      {"letters in number", "# h\n1a\tx\n", "line 2: bad number"},
      {"leading zero", "# h\n012\tx\n", "line 2: bad number"},
      {"descending", "# h\n5\ta\n4\tb\n", "line 3: number 4 not above 5"},
      {"duplicate", "# h\n5\ta\n5\tb\n", "line 3: number 5 not above 5"},
      {"empty text", "# h\n5\t  \n", "line 2: empty text for 5"},
      {"empty line", "# h\n\n5\ta\n", "line 2: empty line"},
      {"crlf", "# h\r\n5\ta\r\n", "line 1: carriage return"},
      {"tab in text", "# h\n5\ta\tb\n", "line 2: tab inside"},
      {"outside cp1251", "# h\n5\t\xe2\x82\xac\xe2\x80\x94\xe4\xb8\xad\n", "line 2: text 5 not in Windows-1251"},
      {"too long", "# h\n5\t" + std::string(201, 'x') + "\n", "line 2: text 5 longer than 200"},
  };
  for (const auto& c : cases) {
    const Table t = Parse(c.content);
    // Has to end the test on failure, since front() of an empty vector is undefined.
    ASSERT_FALSE(t.errors.empty()) << c.name;
    // rfind from position 0 can match only at the start, so this compares the beginning of the
    // message and ignores its tail.
    EXPECT_EQ(t.errors.front().rfind(c.error, 0), 0u) << c.name << ": " << t.errors.front();
  }
  // Gaps between numbers (1, 22, 30) are no fault to Parse; NumberBlocksAreComplete looks for
  // those.
  const Table good = Parse("# header\n1\tOK\n22\t(22) x\n30\t  leading blanks kept\n");
  EXPECT_TRUE(good.errors.empty()) << Joined(good.errors);
  EXPECT_TRUE(good.header);
  EXPECT_EQ(good.texts.at(30), "  leading blanks kept");
}

TEST(TextsFiles, AreWellFormed) {
  for (int lang : {1, 2}) {
    const Table& t = Language(lang);
    EXPECT_TRUE(t.header) << "language " << lang << " lacks its header comment";
    EXPECT_TRUE(t.errors.empty()) << "language " << lang << ":\n" << Joined(t.errors);
    // An empty table has no errors to show, so the size is what reveals a file that was not read
    // or was cut short.
    EXPECT_GT(t.texts.size(), 1000u) << "language " << lang;
  }
}

// Compares numbers, not texts, and collects both differences in full so that one run names every
// number to add or remove.
TEST(TextsFiles, LanguageTwoHasEveryNumberOfLanguageOne) {
  const Table& l1 = Language(1);
  const Table& l2 = Language(2);
  std::vector<std::string> missing, extra;
  for (const auto& [n, text] : l1.texts)
    if (!l2.texts.count(n)) missing.push_back(std::to_string(n));
  for (const auto& [n, text] : l2.texts)
    if (!l1.texts.count(n)) extra.push_back(std::to_string(n));
  EXPECT_TRUE(missing.empty()) << "missing in language 2:\n" << Joined(missing);
  EXPECT_TRUE(extra.empty()) << "only in language 2:\n" << Joined(extra);
}

// Blocks that are read by position (locale, platform messages, the designer's
// text file), so a gap would silently show a "not found" text.
TEST(TextsFiles, NumberBlocksAreComplete) {
  // Both ends are included: {1, 8} asks for eight numbers. A number between blocks, such as 458,
  // may be absent.
  const std::vector<std::pair<int, int>> blocks = {
      {1, 8},       {93, 99},     {200, 369},   {400, 457},   {459, 484},   {490, 491},
      {1001, 1040}, {1042, 1045}, {4000, 4017}, {4100, 4105}, {4200, 4216}, {4300, 4307},
      {4400, 4404}, {4500, 4504}, {4600, 4602}, {4700, 4712}, {4800, 4829}, {4900, 4904},
      {5000, 5031}, {5100, 5107}, {5200, 5203}, {5300, 5317}, {5400, 5401}, {5500, 5502},
      {5600, 5601}, {5700, 5704}, {5800, 5801}, {5900, 5902}, {6000, 6002}, {6100, 6102},
      {6200, 6201}, {6400, 6401}, {6500, 6551}, {6600, 6682}, {6700, 6736}, {6800, 6904},
      {7000, 7010}};
  // Looking at language 1 is enough, because LanguageTwoHasEveryNumberOfLanguageOne ties the
  // second table to the same numbers.
  const Table& l1 = Language(1);
  std::vector<std::string> missing;
  for (const auto& [from, to] : blocks)
    for (int n = from; n <= to; ++n)
      if (!l1.texts.count(n)) missing.push_back(std::to_string(n));
  EXPECT_TRUE(missing.empty()) << Joined(missing);
}

TEST(TextsFiles, DefaultTextsStandVerbatim) {
  struct Case {
    std::int64_t n;
    const char* text;
  };
  // A few defaults whose exact spelling matters, odd characters included
  // (the first letter of 1030 is a Latin C).
  const Case cases[] = {
      {22, "Внимание!"},
      {1000 + 11, "Буфер обмена"},
      {1030, "Cправочник импорта"},
      {1033, "&Мозаика"},
      {1038, "&Поиск справки о..."},
      {1100, "Необходимо перезапустить программу. Продолжать?"},
      {1800, "Подготовка к работе"},
      {2149, "Показывать при следующем запуске"},
      {406, ".  Произвести его переиндексацию?"},
      {407, "Ошибка - ["},
      {6636, "Функции"},
  };
  const Table& l1 = Language(1);
  for (const auto& c : cases) {
    // Ends the test before at(), which would throw for a number that is not there.
    ASSERT_TRUE(l1.texts.count(c.n)) << c.n;
    EXPECT_EQ(l1.texts.at(c.n), c.text) << c.n;
  }
}

}  // namespace
