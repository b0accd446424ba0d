// The time source of timers and timed waits. Tests install a manual clock
// so that nothing in them sleeps.
#pragma once

#include <cstdint>
#include <memory>

namespace kest::runtime {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;  // milliseconds from any fixed origin
  virtual bool IsManual() const { return false; }
};

// The clock in use: unless one was installed, the program's clock of the
// day-and-time layer (a FakeClock installed there is followed, and wakes
// the waiters when it moves).
Clock& CurrentClock();
void SetClock(std::shared_ptr<Clock> clock);  // nullptr goes back to real time

}  // namespace kest::runtime
