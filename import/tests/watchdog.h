// A guard for a test of something that may run for ever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kest::import::testing {

// Ends the test program when a case outlasts its time, naming where it was
// at: a read that runs for ever fails its test instead of holding the
// whole run. The time allows for a machine loaded many times over.
class Watchdog {
 public:
  explicit Watchdog(std::string test, std::chrono::seconds limit = std::chrono::seconds(60))
      : test_(std::move(test)), thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return over_; })) {
            std::fprintf(stderr, "\n%s: still at %s after %lld s: it runs for ever\n", test_.c_str(),
                         reading_.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  void Reading(std::string what) {
    std::lock_guard lock(mutex_);
    reading_ = std::move(what);
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool over_ = false;
  std::string test_, reading_;
  std::thread thread_;
};

}  // namespace kest::import::testing
