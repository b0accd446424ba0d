// Stored passwords: what matches, what the stored value looks like, and
// the stored values that match nothing.
#include "core/passwords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/text/text.h"

namespace kest::core {
namespace {

// Tests in this fixture hash at the lowest accepted cost, because each hash doubles its rounds
// with every step of cost. The cost is a process-wide setting, so TearDown puts the default back
// even after a test has changed it itself; PasswordsDefault runs without this fixture and asserts
// that default first.
class PasswordsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPasswordCost(kMinPasswordCost); }
  void TearDown() override { SetPasswordCost(kDefaultPasswordCost); }
};

TEST_F(PasswordsTest, TheStoredValueFitsTheFieldAndIsNotThePassword) {
  for (const char* p : {"", "Abc", "пароль", "12345678901234567890"}) {
    const std::string stored = HashPassword(p).value();
    SCOPED_TRACE(p);
    EXPECT_EQ(stored.size(), kPasswordWidth);
    EXPECT_EQ(text::Clip(stored, kPasswordWidth), stored) << "survives the field's clipping";
    EXPECT_EQ(text::FitCp1251(stored), stored);
    // A value ending in blanks would come back shorter once a reader trims the field, and would no
    // longer be the hash that was stored.
    EXPECT_EQ(std::string(text::TrimRight(stored)), stored);
    // An empty string is found at position 0 of any text, so the empty password is replaced by a
    // character that the stored value must not hold.
    EXPECT_EQ(stored.find(p[0] ? p : "\x7f"), std::string::npos);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_EQ(PasswordIterations(stored), 1L << kMinPasswordCost);
  }
}

TEST_F(PasswordsTest, TheSamePasswordTwiceGivesTwoStoredValues) {
  // The set drops duplicates, so a size of 20 proves that no two results were equal. Stored values
  // therefore cannot be compared with each other; only CheckPassword can tell whether a password
  // fits.
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) seen.insert(HashPassword("Abc").value());
  EXPECT_EQ(seen.size(), 20u);
}

TEST_F(PasswordsTest, WhatMatchesAHash) {
  struct Case {
    const char* stored;
    const char* typed;
    bool match;
  };
  // Trailing blanks count on neither side, so "" matches "  ", while leading blanks and letter
  // case do count, in Cyrillic too.
  const Case cases[] = {
      {"Abc", "Abc", true},       {"Abc", "Abc   ", true},      {"Abc  ", "Abc", true},
      {"Abc", "abc", false},      {"Abc", "ABC", false},        {"Abc", "", false},
      {"Abc", " Abc", false},     {"", "", true},               {"", "  ", true},
      {"", "x", false},           {"Иванов", "Иванов", true},   {"Иванов", "иванов", false},
      {"12345678901234567890", "12345678901234567890", true},
      // an entry holds 20 characters: what lies beyond them was never part of it
      {"12345678901234567890", "12345678901234567890EXTRA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
    EXPECT_EQ(CheckPassword(HashPassword(c.stored).value(), c.typed) == PasswordCheck::Right, c.match);
  }
}

TEST_F(PasswordsTest, AValueInTheClearMatchesNothing) {
  for (const char* stored : {"Abc", "Abc                 ", "", "                    "}) {
    SCOPED_TRACE(std::string("[") + stored + "]");
    // Even the very text that is stored is refused, so a field filled without HashPassword admits
    // nobody.
    EXPECT_EQ(CheckPassword(stored, text::TrimRight(stored)), PasswordCheck::Wrong);
    EXPECT_EQ(CheckPassword(stored, ""), PasswordCheck::Wrong);
    EXPECT_FALSE(IsPasswordHash(stored));
    EXPECT_EQ(PasswordIterations(stored), 0);
  }
}

TEST_F(PasswordsTest, ADamagedHashMatchesNothing) {
  std::string stored = HashPassword("Abc").value();
  std::string flipped = stored;
  // The replacement depends on the character already there, so the value really changes whatever
  // the hash holds at this place.
  flipped[19] = flipped[19] == 'a' ? 'b' : 'a';
  EXPECT_EQ(CheckPassword(flipped, "Abc"), PasswordCheck::Wrong);
  std::string cut = stored.substr(0, 15);
  EXPECT_EQ(CheckPassword(cut, "Abc"), PasswordCheck::Wrong);
  EXPECT_EQ(CheckPassword(cut, cut), PasswordCheck::Wrong) << "a damaged hash is no clear-text password";
}

// A cost outside the accepted range is refused before any work is done: a
// value naming 2^30 rounds would make the login take minutes.
TEST_F(PasswordsTest, ACostOutsideTheAcceptedRangeMatchesNothingAtOnce) {
  const std::string stored = HashPassword("Abc").value();
  const char alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int cost : {0, 4, kMinPasswordCost - 1, kMaxPasswordCost + 1, 30, 63}) {
    SCOPED_TRACE(cost);
    std::string changed = stored;
    // The second character carries the cost as an index into the alphabet: 4 is written '2', 30 is
    // 'S' and 63 is 'z'.
    changed[1] = alphabet[cost];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckPassword(changed, "Abc"), PasswordCheck::Wrong);
    EXPECT_FALSE(IsPasswordHash(changed));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  }
  // The setter clamps instead of refusing: 30 becomes kMaxPasswordCost.
  SetPasswordCost(30);
  EXPECT_EQ(PasswordCost(), kMaxPasswordCost) << "nor are such hashes made";
}

TEST_F(PasswordsTest, TheStoredCountIsTheOneUsedNotTheCurrentSetting) {
  const std::string cheap = HashPassword("Abc").value();
  SetPasswordCost(kMinPasswordCost + 1);
  EXPECT_EQ(CheckPassword(cheap, "Abc"), PasswordCheck::Right);
  // One step of cost doubles the rounds, hence 2L here where the minimum gives 1L. The older hash
  // still matches because its own count is read from it.
  EXPECT_EQ(PasswordIterations(HashPassword("Abc").value()), 2L << kMinPasswordCost);
}

TEST(PasswordsDefault, TheDefaultCostIsSlowEnoughToMatter) {
  ASSERT_EQ(PasswordCost(), kDefaultPasswordCost);
  const auto start = std::chrono::steady_clock::now();
  const std::string stored = HashPassword("Abc").value();
  // 131072 is 2 to the power 17, so a change of the default cost must change this number too.
  EXPECT_EQ(PasswordIterations(stored), 131072);
  EXPECT_EQ(CheckPassword(stored, "Abc"), PasswordCheck::Right);
  // two derivations of 131072 rounds each take measurable time on any machine
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

}  // namespace
}  // namespace kest::core
