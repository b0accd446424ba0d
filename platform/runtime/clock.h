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

// A clock that moves only when told to. Advance() wakes every waiter whose
// time has come.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 0) : now_(start) {}
  std::int64_t NowMs() override;
  bool IsManual() const override { return true; }
  void Advance(std::int64_t ms);

 private:
  std::int64_t now_;
};

// The clock in use (steady real time unless one was installed).
Clock& CurrentClock();
void SetClock(std::shared_ptr<Clock> clock);  // nullptr goes back to real time

}  // namespace kest::runtime
