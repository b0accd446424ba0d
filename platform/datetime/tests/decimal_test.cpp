/*
 * Checks Decimal, a whole number of units with a count of decimal places, whose value is units *
 * 10^-places. Text and doubles are parsed into it, compared, rounded and printed, then packed into
 * fixed-size byte fields and unpacked again. A packed field starts with a sign half-byte, 0 or F,
 * followed by one digit per half-byte, so n bytes hold 2n - 1 digits. Input that cannot be
 * represented must be refused rather than cut or wrapped.
 */
#include "platform/datetime/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

namespace kest::datetime {
namespace {

// A literal that does not parse records a failure and yields a default Decimal, so the test
// carries on without throwing.
Decimal D(const char* text) {
  const auto d = ParseDecimal(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal{});
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two hex digits and the terminating zero.
  char buffer[3];
  for (const auto b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", b);
    out += buffer;
  }
  return out;
}

TEST(DecimalText, ParseAndPrint) {
  struct Case {
    const char* text;
    const char* printed;  // nullptr: refused
  };
  // The limit is on significant digits, not length: 123456789012345678900000 has 24 digits, but
  // its five trailing zeros can go into the places, leaving 19 digits that fit 64 bits.
  const Case cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"1234.5", "1234.5"},
      {"  -1234.50 ", "-1234.5"},  // trailing zeros carry no digits
      {"+7", "7"},
      {".5", "0.5"},
      {"5.", "5"},
      {"12e-3", "0.012"},
      {"1.5E3", "1500"},
      {"000123", "123"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"123456789012345678900000", "123456789012345678900000"},
      {"12345678901234567890123", nullptr},  // more digits than a Decimal holds
      {"", nullptr},
      {"-", nullptr},
      {"1.2.3", nullptr},
      {"12abc", nullptr},
      {"1e", nullptr},
      {"1e999999", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = ParseDecimal(c.text);
    if (c.printed == nullptr) {
      EXPECT_FALSE(d.has_value());
    } else {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(ToString(*d), c.printed);
    }
  }
}

TEST(DecimalText, ComparesByValue) {
  EXPECT_EQ(D("1.230"), D("1.23"));
  // Negative places stand for trailing zeros: 15 with -2 places is 15 * 100 = 1500.
  EXPECT_EQ(D("1500"), (Decimal{15, -2}));
  EXPECT_EQ(Compare(D("-1"), D("0.5")), -1);
  EXPECT_EQ(Compare(D("-1"), D("-2")), 1);
  EXPECT_EQ(Compare(D("10"), D("9.99")), 1);
  // The bare units would order these wrongly, 1 against 9; the places have to be brought level
  // first, 10 against 9.
  EXPECT_EQ(Compare(D("0.001"), D("0.0009")), 1);
  EXPECT_EQ(Compare(D("0"), D("-0.0")), 0);
  EXPECT_EQ(Normalize(D("12.3400")), (Decimal{1234, 2}));
}

TEST(DecimalText, RoundsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int places;
    const char* rounded;
  };
  // 1.005 is held exactly and so rounds up to 1.01; as a binary double it lies slightly below the
  // half and would round down.
  const Case cases[] = {
      {"2.5", 0, "3"},     {"-2.5", 0, "-3"},   {"2.4999", 0, "2"}, {"1.005", 2, "1.01"},
      {"-1.005", 2, "-1.01"}, {"9.995", 2, "10"}, {"-0.004", 2, "0"}, {"12.3", 4, "12.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Decimal out;
    ASSERT_TRUE(Round(D(c.value), c.places, out));
    EXPECT_EQ(out, D(c.rounded));
  }
  std::int64_t n = 0;
  EXPECT_TRUE(ToInt64(D("73174.5"), n));
  // Converting to an integer rounds as well, and a half moves away from zero.
  EXPECT_EQ(n, 73175);
  EXPECT_TRUE(ToInt64(D("1.5e3"), n));
  EXPECT_EQ(n, 1500);
  EXPECT_FALSE(ToInt64(D("1e30"), n));
}

TEST(DecimalText, DoublesTakeTheirShortestDecimal) {
  EXPECT_EQ(DecimalFromDouble(0.1).value(), D("0.1"));
  // The nearest double to 2.675 is slightly smaller, yet the shortest text that reads back as that
  // double is 2.675, and that is the value taken.
  EXPECT_EQ(DecimalFromDouble(2.675).value(), D("2.675"));
  EXPECT_EQ(DecimalFromDouble(-1234.5).value(), D("-1234.5"));
  EXPECT_EQ(DecimalFromDouble(1e300).value(), (Decimal{1, -300}));
  EXPECT_FALSE(DecimalFromDouble(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(DecimalFromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_EQ(ToDouble(D("1234.5")), 1234.5);
  EXPECT_EQ(ToDouble(D("-0.001")), -0.001);
}

TEST(DecimalPacking, Layouts) {
  struct Case {
    const char* value;
    int bytes, places;
    const char* hex;
  };
  // -0.5 with one place is 5 units; two bytes hold three digits, so the sign F and 005 give F005.
  const Case cases[] = {
      {"1234567", 6, 0, "000001234567"},  {"-1234567", 6, 0, "F00001234567"},
      {"99999999999", 6, 0, "099999999999"}, {"0", 6, 0, "000000000000"},
      {"12.34", 3, 2, "001234"},          {"-0.5", 2, 1, "F005"},
      {"7", 1, 0, "07"},                  {"-7", 1, 0, "F7"},
      {"12.345", 3, 2, "001235"},         {"-12.345", 3, 2, "F01235"},  // rounded half away
      {"-0.001", 2, 2, "0000"},           // rounds to zero: no negative zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The filler makes a byte that packing left unwritten visible in the hex text.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.bytes), 0xAA);
    ASSERT_TRUE(PackDecimal(D(c.value), c.places, out));
    EXPECT_EQ(Hex(out), c.hex);
    Decimal back;
    ASSERT_TRUE(UnpackDecimal(out, c.places, back));
    // Packing drops digits beyond the field's places, so the value read back is the rounded one:
    // 12.345 returns as 12.35.
    Decimal expected;
    ASSERT_TRUE(Round(D(c.value), c.places, expected));
    EXPECT_EQ(back, expected);
  }
}

TEST(DecimalPacking, ValueThatDoesNotFitIsRefusedNotWrapped) {
  struct Case {
    const char* value;
    int bytes, places;
  };
  // Three bytes hold five digits and 16 bytes hold 31, the widest field accepted.
  const Case cases[] = {
      {"100000000000", 6, 0},  // 12 digits, the field has 11
      {"-100000000000", 6, 0},
      {"1000", 2, 0},
      {"999.995", 3, 2},  // rounds up to 1000.00, six digits
      {"10", 1, 0},
      {"1", 2, 4},        // more places than digits
      {"1", 0, 0},        // no field
      {"1", 17, 0},       // wider than any DECIMAL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.bytes), 0xAA);
    EXPECT_FALSE(PackDecimal(D(c.value), c.places, out));
    // A refusal must leave the caller's bytes as they were, with nothing half written.
    for (const auto b : out) EXPECT_EQ(b, 0xAA);
  }
}

TEST(DecimalPacking, DamagedFieldsAreRefused) {
  // The sign comes first, so an F in the last half-byte counts as a bad digit, not as a sign.
  const std::vector<std::vector<std::uint8_t>> bad = {
      {0xC1, 0x23},  // sign half-byte neither 0 nor F
      {0x0A, 0x00},  // digit above 9
      {0x00, 0x0F},
      {},
  };
  for (const auto& in : bad) {
    SCOPED_TRACE(Hex(in));
    Decimal out{5, 0};
    EXPECT_FALSE(UnpackDecimal(in, 0, out));
  }
  // 31 digits with more significant digits than a Decimal holds.
  std::vector<std::uint8_t> wide(16, 0x99);
  // The first half-byte becomes a valid positive sign, followed by 31 nines, so only the size of
  // the number can cause the refusal.
  wide[0] = 0x09;
  Decimal out;
  EXPECT_FALSE(UnpackDecimal(wide, 0, out));
}

TEST(DecimalPacking, GeneratedValuesRoundTrip) {
  // The fixed seed produces the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 random(1801);
  for (int i = 0; i < 5000; ++i) {
    const int bytes = 1 + static_cast<int>(random() % 16);
    const int digits = bytes * 2 - 1;
    const int places = static_cast<int>(random() % static_cast<unsigned>(std::min(digits, 6) + 1));
    // At most 18 digits keeps units within 64 bits, and never more than the field has, so packing
    // must succeed. Two bytes give three digits, so used is 1 to 3.
    const int used = 1 + static_cast<int>(random() % static_cast<unsigned>(std::min(digits, 18)));
    std::int64_t units = 0;
    for (int k = 0; k < used; ++k) units = units * 10 + static_cast<std::int64_t>(random() % 10);
    if (random() % 2) units = -units;
    // The value has exactly the field's number of places, so no rounding can disturb the
    // comparison.
    const Decimal v{units, places};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(bytes));
    ASSERT_TRUE(PackDecimal(v, places, out)) << ToString(v) << " in " << bytes;
    Decimal back;
    ASSERT_TRUE(UnpackDecimal(out, places, back));
    ASSERT_EQ(back, v) << ToString(v);
  }
}

}  // namespace
}  // namespace kest::datetime
