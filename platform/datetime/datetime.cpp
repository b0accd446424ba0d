/*
 * Converts calendar dates and times of day to and from their number encodings, and supplies the
 * current moment through a replaceable clock. Today and ClockTime ask CurrentClock, which returns
 * the installed clock or, with none installed, one shared system clock. SystemClock passes the
 * parts of local time through DayFromDate and TimeFromParts, while FakeClock derives both numbers
 * from a millisecond counter and calls its listeners after it is moved. The installed pointer is
 * not owned, so a clock must outlive its installation.
 */
#include "platform/datetime/datetime.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/datetime/local_time.h"

namespace kest::datetime {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// The day before day 1: 28 December 1800.
constexpr sys_days kEpoch = sys_days{std::chrono::year{1800} / std::chrono::December / 28};

// Last day a date picture can still show (four-digit years).
constexpr int kLastYear = 9999;

constexpr std::int64_t kMsPerDay = 86400000;

std::atomic<Clock*> g_installed{nullptr};

SystemClock& MachineClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace

bool IsLeapYear(int year) {
  // 2000 is a leap year by the last test, while 1900 fails both.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Tested before the table is indexed; the 0 also serves IsValidDate.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  // The month needs no test of its own: a bad one has 0 days, and no day from 1 up fits in that.
  return year >= 1 && year <= kLastYear && day >= 1 && day <= DaysInMonth(year, month);
}

DayNumber DayFromDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return kNoDate;
  const std::chrono::year_month_day ymd{std::chrono::year{year},
                                        std::chrono::month{static_cast<unsigned>(month)},
                                        std::chrono::day{static_cast<unsigned>(day)}};
  // 1 January 1801 lies 4 days after the epoch and gives 4. The epoch itself gives 0 and earlier
  // dates a negative count, so both become kNoDate.
  const auto n = (sys_days{ymd} - kEpoch).count();
  return n >= 1 ? static_cast<DayNumber>(n) : kNoDate;
}

bool DateFromDay(DayNumber day, CivilDate& out) {
  out = {};
  if (day <= 0) return false;
  const std::chrono::year_month_day ymd{kEpoch + days{day}};
  const int year = static_cast<int>(ymd.year());
  // Days past the end of year 9999 fail too, with out still zeroed.
  if (year > kLastYear) return false;
  out.year = year;
  out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return true;
}

int DayOfWeek(DayNumber day) {
  // Day 4, 1 January 1801, gives 4, a Thursday.
  return day <= 0 ? -1 : day % 7;
}

TimeNumber TimeFromParts(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      hundredths < 0 || hundredths > 99)
    return kNoTime;
  // 12:00 gives 720 minutes, 43200 seconds, 4320000 hundredths, and with the added 1 the number
  // 4320001. The 1 keeps midnight apart from kNoTime.
  return ((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1;
}

bool PartsFromTime(TimeNumber time, ClockParts& out) {
  out = {};
  if (time < kMidnight || time > kLastHundredth) return false;
  // Takes off the added 1, then splits from the smallest unit up: 4320001 leaves 43200 seconds,
  // then 720 minutes, then hour 12.
  int t = time - 1;
  out.hundredths = t % 100;
  t /= 100;
  out.second = t % 60;
  t /= 60;
  out.minute = t % 60;
  out.hour = t / 60;
  return true;
}

// --- clocks ---------------------------------------------------------------

std::uint64_t Clock::Subscribe(Listener listener) {
  std::lock_guard lock(listeners_mutex_);
  const auto id = next_listener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Clock::Unsubscribe(std::uint64_t id) {
  std::lock_guard lock(listeners_mutex_);
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Clock::NotifyListeners() {
  // Copied so that a listener may unsubscribe (or subscribe) while it runs.
  std::vector<std::pair<std::uint64_t, Listener>> copy;
  {
    std::lock_guard lock(listeners_mutex_);
    copy = listeners_;
  }
  for (auto& entry : copy) entry.second();
}

DateTime SystemClock::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // When local time cannot be had, the result is no date and no time.
  if (!detail::LocalTime(seconds, &local)) return {};
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  int hundredths =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10);
  // A value out of range would make TimeFromParts return kNoTime and lose the whole time of day.
  if (hundredths < 0 || hundredths > 99) hundredths = 0;
  // A leap second (tm_sec 60) shows as the last hundredth of its minute.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
  if (local.tm_sec > 59) hundredths = 99;
  // tm_year counts from 1900 and tm_mon from 0.
  return {DayFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          TimeFromParts(local.tm_hour, local.tm_min, second, hundredths)};
}

std::int64_t SystemClock::TicksMs() {
  // The steady clock does not jump when the machine's time is changed, so differences stay usable
  // for time-outs.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SystemClock::Sleep(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FakeClock::FakeClock(DateTime start) { Set(start); }

DateTime FakeClock::Now() {
  std::lock_guard lock(mutex_);
  // Day and time come from one counter under one lock, so they belong to the same moment.
  const auto day = static_cast<DayNumber>(wall_ms_ / kMsPerDay);
  const auto ms = wall_ms_ % kMsPerDay;
  return {day, static_cast<TimeNumber>(ms / 10 + 1)};
}

std::int64_t FakeClock::TicksMs() {
  std::lock_guard lock(mutex_);
  return ticks_ms_;
}

void FakeClock::Sleep(std::int64_t ms) { Advance(ms); }

void FakeClock::Advance(std::int64_t ms) {
  // Zero or less moves nothing and wakes nobody, so the ticks cannot run backwards.
  if (ms <= 0) return;
  {
    std::lock_guard lock(mutex_);
    wall_ms_ += ms;
    ticks_ms_ += ms;
  }
  // Called after the lock is released, since a listener that asks for Now or TicksMs takes the
  // same mutex.
  NotifyListeners();
}

void FakeClock::Set(DateTime now) {
  {
    std::lock_guard lock(mutex_);
    const std::int64_t day = now.day > 0 ? now.day : 0;
    // Time numbers start at 1, hence the minus 1, and each hundredth is 10 ms. A time out of range
    // counts as midnight.
    const std::int64_t time = now.time >= kMidnight && now.time <= kLastHundredth ? now.time - 1 : 0;
    wall_ms_ = day * kMsPerDay + time * 10;
  }
  NotifyListeners();
}

Clock& CurrentClock() {
  // Pairs with the release in SetClock, so a thread that sees the pointer also sees the clock as
  // it was set up before.
  Clock* clock = g_installed.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : MachineClock();
}

void SetClock(Clock* clock) { g_installed.store(clock, std::memory_order_release); }

// Swaps the clock in and keeps the earlier one in a single step. Nested scopes must end in reverse
// order to restore the right clock.
ScopedClock::ScopedClock(Clock& clock) : previous_(g_installed.exchange(&clock)) {}

ScopedClock::~ScopedClock() { g_installed.store(previous_); }

// Today and ClockTime each read the clock anew, so around midnight a pair of calls may mix two
// days; one call to Now gives a matching pair.
DayNumber Today() { return CurrentClock().Now().day; }

TimeNumber ClockTime() { return CurrentClock().Now().time; }

}  // namespace kest::datetime
