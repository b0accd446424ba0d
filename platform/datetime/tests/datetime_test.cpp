/*
 * Checks the calendar and clock arithmetic in both directions: a civil date or clock reading
 * becomes a number, then turns back, and both must match fixed values. Days count up from 29
 * December 1800 as 1, and times are hundredths of a second since midnight plus one, so midnight
 * itself is 1. The clock tests move a FakeClock by hand, then install it through ScopedClock,
 * which changes what Today and ClockTime report.
 */
#include "platform/datetime/datetime.h"

#include <gtest/gtest.h>

#include <atomic>

namespace kest::datetime {
namespace {

TEST(DayNumbers, EveryDayFrom1801To2100RoundTrips) {
  // The counter rises by one per valid date, so a gap or a repeat at a month or year end shows up
  // at once.
  DayNumber expected = DayFromDate(1801, 1, 1);
  ASSERT_EQ(expected, 4);
  for (int year = 1801; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        const DayNumber n = DayFromDate(year, month, day);
        ASSERT_EQ(n, expected) << year << "-" << month << "-" << day;
        CivilDate back;
        ASSERT_TRUE(DateFromDay(n, back));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        ASSERT_EQ(back, (CivilDate{year, month, day}));
        ++expected;
      }
    }
  }
  EXPECT_EQ(expected - 1, DayFromDate(2100, 12, 31));
}

TEST(DayNumbers, KnownDays) {
  struct Case {
    int year, month, day;
    DayNumber number;
  };
  // 1 March 1900 pins a February of 28 days: 4 + 99 * 365 + 24 leap days + 59 = 36222.
  const Case cases[] = {
      {1800, 12, 29, 1},     {1800, 12, 31, 3},     {1801, 1, 1, 4},       {1959, 10, 31, 58015},
      {2000, 2, 29, 72746},  {2001, 5, 2, 73174},   {1900, 3, 1, 36222},   {2100, 12, 31, 109576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(DayFromDate(c.year, c.month, c.day), c.number);
    CivilDate back;
    ASSERT_TRUE(DateFromDay(c.number, back));
    EXPECT_EQ(back, (CivilDate{c.year, c.month, c.day}));
  }
}

TEST(DayNumbers, DatesThatDoNotExistGiveNoDate) {
  // 28 December 1800 is the day before number 1, so it already has no number.
  const CivilDate bad[] = {{2001, 2, 29}, {1900, 2, 29}, {2000, 13, 1}, {2000, 0, 1},
                           {2000, 4, 31}, {2000, 1, 0},  {1800, 12, 28}, {1700, 1, 1},
                           {10000, 1, 1}};
  for (const auto& d : bad) {
    SCOPED_TRACE(testing::Message() << d.year << "-" << d.month << "-" << d.day);
    EXPECT_EQ(DayFromDate(d), kNoDate);
  }
  // The non-default start value shows that a failed conversion resets the output instead of
  // leaving it alone.
  CivilDate out{1, 1, 1};
  EXPECT_FALSE(DateFromDay(0, out));
  EXPECT_EQ(out, CivilDate{});
  EXPECT_FALSE(DateFromDay(-5, out));
}

TEST(DayNumbers, LeapYearsAreGregorian) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(1800));
  EXPECT_TRUE(IsLeapYear(1804));
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2100, 2), 28);
  EXPECT_EQ(DaysInMonth(2001, 13), 0);
}

// The expected values equal the day number modulo 7: 73174 = 7 * 10453 + 3, a Wednesday.
TEST(DayNumbers, DayOfWeekCountsFromSunday) {
  EXPECT_EQ(DayOfWeek(DayFromDate(1801, 1, 1)), 4);   // Thursday
  EXPECT_EQ(DayOfWeek(DayFromDate(2001, 5, 2)), 3);   // Wednesday
  EXPECT_EQ(DayOfWeek(DayFromDate(2000, 1, 1)), 6);   // Saturday
  EXPECT_EQ(DayOfWeek(DayFromDate(2024, 6, 2)), 0);   // Sunday
  // -1 lies outside 0 to 6, so a missing date cannot pass for a Sunday.
  EXPECT_EQ(DayOfWeek(kNoDate), -1);
}

TEST(TimeNumbers, KnownTimes) {
  struct Case {
    ClockParts parts;
    TimeNumber number;
  };
  // 17:30 is 63000 seconds, or 6300000 hundredths, and the added one gives 6300001.
  const Case cases[] = {
      {{0, 0, 0, 0}, 1},          {{23, 59, 59, 99}, 8640000}, {{0, 0, 0, 1}, 2},
      {{0, 0, 1, 0}, 101},        {{12, 0, 0, 0}, 4320001},    {{17, 30, 0, 0}, 6300001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(TimeFromParts(c.parts), c.number);
    ClockParts back;
    ASSERT_TRUE(PartsFromTime(c.number, back));
    EXPECT_EQ(back, c.parts);
  }
}

TEST(TimeNumbers, OutOfRangeGivesNoTime) {
  EXPECT_EQ(TimeFromParts(24, 0), kNoTime);
  EXPECT_EQ(TimeFromParts(0, 60), kNoTime);
  EXPECT_EQ(TimeFromParts(0, 0, 60), kNoTime);
  EXPECT_EQ(TimeFromParts(0, 0, 0, 100), kNoTime);
  EXPECT_EQ(TimeFromParts(-1, 0), kNoTime);
  ClockParts out;
  EXPECT_FALSE(PartsFromTime(0, out));
  EXPECT_FALSE(PartsFromTime(8640001, out));
  EXPECT_FALSE(PartsFromTime(-1, out));
}

TEST(TimeNumbers, EveryMinuteRoundTrips) {
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m) {
      // 59.99 seconds is the last hundredth of its minute, where an error of one would spill into
      // the next minute.
      const TimeNumber t = TimeFromParts(h, m, 59, 99);
      ClockParts back;
      ASSERT_TRUE(PartsFromTime(t, back));
      ASSERT_EQ(back, (ClockParts{h, m, 59, 99}));
    }
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  FakeClock clock({DayFromDate(2001, 5, 2), TimeFromParts(23, 59, 59, 0)});
  EXPECT_EQ(clock.Now().day, 73174);
  EXPECT_EQ(clock.Now().time, TimeFromParts(23, 59, 59, 0));
  const auto ticks = clock.TicksMs();
  EXPECT_EQ(clock.TicksMs(), ticks);

  // 1500 ms is 150 hundredths, so 23:59:59.00 becomes 00:00:00.50 and the day number goes up by
  // one.
  clock.Advance(1500);  // across midnight
  EXPECT_EQ(clock.Now().day, 73175);
  EXPECT_EQ(clock.Now().time, TimeFromParts(0, 0, 0, 50));
  EXPECT_EQ(clock.TicksMs(), ticks + 1500);

  // A timed retry loop over a fake clock ends without real waiting.
  const auto start = clock.TicksMs();
  int tries = 0;
  while (clock.TicksMs() - start < 5000) {
    ++tries;
    // Sleep moves the fake clock itself; otherwise this loop would not end. 5000 / 100 gives the
    // 50 tries.
    clock.Sleep(100);
  }
  EXPECT_EQ(tries, 50);

  // Setting the wall clock leaves the ticks monotonic.
  const auto before = clock.TicksMs();
  clock.Set({DayFromDate(1999, 1, 1), kMidnight});
  EXPECT_EQ(clock.Now(), (DateTime{DayFromDate(1999, 1, 1), kMidnight}));
  EXPECT_EQ(clock.TicksMs(), before);
}

TEST(Clock, ListenersHearEveryMove) {
  FakeClock clock;
  std::atomic<int> calls{0};
  // The listener holds a reference to calls, which is destroyed before clock, so it is
  // unsubscribed while calls is still alive.
  const auto id = clock.Subscribe([&calls] { ++calls; });
  clock.Advance(10);
  clock.Sleep(10);
  clock.Set({});
  EXPECT_EQ(calls, 3);
  clock.Unsubscribe(id);
  clock.Advance(10);
  EXPECT_EQ(calls, 3);
}

TEST(Clock, ScopedClockReplacesTodayAndClockTime) {
  FakeClock fake({DayFromDate(2001, 5, 2), TimeFromParts(17, 30)});
  {
    ScopedClock scoped(fake);
    EXPECT_EQ(&CurrentClock(), &fake);
    EXPECT_EQ(Today(), 73174);
    EXPECT_EQ(ClockTime(), 6300001);
    FakeClock inner({DayFromDate(2000, 2, 29), kMidnight});
    {
      ScopedClock nested(inner);
      EXPECT_EQ(Today(), 72746);
    }
    // Leaving the inner scope brings back the clock that was current before it, not the system
    // clock.
    EXPECT_EQ(Today(), 73174);
  }
  EXPECT_NE(&CurrentClock(), &fake);
}

TEST(Clock, SystemClockGivesAPlausibleNow) {
  SystemClock clock;
  const DateTime now = clock.Now();
  EXPECT_GT(now.day, DayFromDate(2020, 1, 1));
  EXPECT_GE(now.time, kMidnight);
  EXPECT_LE(now.time, kLastHundredth);
  const auto a = clock.TicksMs();
  clock.Sleep(2);
  // A real sleep may last longer than asked, so only the lower bound is checked.
  EXPECT_GE(clock.TicksMs(), a + 2);
}

}  // namespace
}  // namespace kest::datetime
