// Day and time numbers, decimals and display pictures of the system, and
// the clock every module asks for "now".
//
// A date is a day number: days since 28 December 1800 (so 1 January 1801
// is 4), Gregorian, 0 for no date. A time is a time number: hundredths of
// a second since midnight plus 1 (so midnight is 1 and 23:59:59.99 is
// 8640000), 0 for no time. Both are stored as LONG.
//
// decimal.h holds the exact decimal value and the packed DECIMAL field;
// picture.h the picture records of the picture wizard; format.h formatting
// of values through pictures and reading them back.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kest::datetime {

using DayNumber = std::int32_t;
using TimeNumber = std::int32_t;

inline constexpr DayNumber kNoDate = 0;
inline constexpr TimeNumber kNoTime = 0;
inline constexpr TimeNumber kMidnight = 1;
inline constexpr TimeNumber kLastHundredth = 8640000;  // 23:59:59.99
inline constexpr TimeNumber kHundredthsPerDay = 8640000;

struct CivilDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct ClockParts {
  int hour = 0;        // 0-23
  int minute = 0;      // 0-59
  int second = 0;      // 0-59
  int hundredths = 0;  // 0-99
  friend bool operator==(const ClockParts&, const ClockParts&) = default;
};

bool IsLeapYear(int year);
// 0 for a month outside 1-12.
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);

// The day number of a calendar date; kNoDate when the date does not exist
// or falls before 29 December 1800 (day 1).
DayNumber DayFromDate(int year, int month, int day);
inline DayNumber DayFromDate(const CivilDate& d) { return DayFromDate(d.year, d.month, d.day); }
// The calendar date of a day number; false (and a zero date) for day <= 0.
bool DateFromDay(DayNumber day, CivilDate& out);

// 0 Sunday, 1 Monday ... 6 Saturday; -1 for no date. Day 0 would have been
// a Sunday, so this is simply day % 7.
int DayOfWeek(DayNumber day);

// The time number of a time of day; kNoTime when a part is out of range.
TimeNumber TimeFromParts(int hour, int minute, int second = 0, int hundredths = 0);
inline TimeNumber TimeFromParts(const ClockParts& p) {
  return TimeFromParts(p.hour, p.minute, p.second, p.hundredths);
}
// The parts of a time number; false for a time outside 1..8640000.
bool PartsFromTime(TimeNumber time, ClockParts& out);

// A wall-clock moment in the system's encodings.
struct DateTime {
  DayNumber day = kNoDate;
  TimeNumber time = kNoTime;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The source of "now" for every module: the date and time of day for
// display and records, and monotonic ticks for time-outs and timers.
// Tests replace it (SetClock / ScopedClock) with a FakeClock so that time
// moves only when the test says so and waits finish at once.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time of day.
  virtual DateTime Now() = 0;
  // Milliseconds of a monotonic count; only differences mean anything.
  virtual std::int64_t TicksMs() = 0;
  // Waits ms milliseconds of this clock's time. A fake clock advances
  // itself instead of waiting, so a retry loop with a time-out ends at once.
  virtual void Sleep(std::int64_t ms) = 0;

  // Callbacks run after the clock was moved by hand (FakeClock). Code that
  // blocks until a deadline (timers, lock waits) subscribes to be woken;
  // the system clock never calls them, as its time passes by itself.
  using Listener = std::function<void()>;
  std::uint64_t Subscribe(Listener listener);
  void Unsubscribe(std::uint64_t id);

 protected:
  void NotifyListeners();

 private:
  std::mutex listeners_mutex_;
  std::uint64_t next_listener_ = 1;
  std::vector<std::pair<std::uint64_t, Listener>> listeners_;
};

// The machine's clock: local time of the system, std::chrono::steady_clock.
class SystemClock final : public Clock {
 public:
  DateTime Now() override;
  std::int64_t TicksMs() override;
  void Sleep(std::int64_t ms) override;
};

// A clock that stands still until moved. Advancing it moves the date and
// time of day (across midnight) and the ticks together.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(DateTime start = {DayFromDate(2001, 5, 2), TimeFromParts(12, 0)});
  DateTime Now() override;
  std::int64_t TicksMs() override;
  // Advances the clock by ms (and wakes subscribers).
  void Sleep(std::int64_t ms) override;

  void Advance(std::int64_t ms);
  // Sets the wall clock; the ticks are left as they are (monotonic).
  void Set(DateTime now);

 private:
  std::mutex mutex_;
  std::int64_t wall_ms_ = 0;  // milliseconds since the start of day 0
  std::int64_t ticks_ms_ = 0;
};

// The clock in use: the system clock unless a test set another one.
Clock& CurrentClock();
// Installs clock (nullptr: back to the system clock). The caller keeps
// clock alive while it is installed.
void SetClock(Clock* clock);

// Installs a clock for the lifetime of the object.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// TODAY() and CLOCK() of the system, through CurrentClock().
DayNumber Today();
TimeNumber ClockTime();

}  // namespace kest::datetime
