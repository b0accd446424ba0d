#include "platform/threads/per_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kest::threads::PerThread;

// What the objects of the tests saw being destroyed, in order.
std::mutex g_mutex;
std::vector<std::string> g_ended;
void Ended(std::string what) {
  std::lock_guard lock(g_mutex);
  g_ended.push_back(std::move(what));
}

struct First {
  std::string name = "first";
  ~First() { Ended(name); }
};
// Made after First, and reads it while it ends: First is still there.
struct Second {
  std::map<std::string, std::string> held{{"a", std::string(100, 'x')}};
  ~Second() { Ended("second, after " + PerThread<First>().name); }
};
// Made first by the end of Third.
struct Late {
  std::string text = std::string(64, 'l');
  ~Late() { Ended("late"); }
};
struct Third {
  ~Third() {
    PerThread<Late>().text += "!";
    Ended("third");
  }
};

TEST(PerThread, EachThreadHasItsOwnAndTheyEndWithItTheLastMadeFirst) {
  g_ended.clear();
  First* mine = &PerThread<First>();
  EXPECT_EQ(mine, &PerThread<First>());
  First* theirs = nullptr;
  std::thread t([&] {
    theirs = &PerThread<First>();
    theirs->name = "first of the thread";
    PerThread<Second>();
    PerThread<Third>();
  });
  t.join();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(mine->name, "first");
  // Third ends first and makes Late, which ends before the others.
  EXPECT_EQ(g_ended, (std::vector<std::string>{"third", "late", "second, after first of the thread",
                                               "first of the thread"}));
}

// Many threads ending while others take and give back memory: the
// objects' memory must not be freed under their destructors, nor reused
// before they ran.
struct Heavy {
  std::map<int, std::string> rows;
  std::vector<std::string> texts;
  ~Heavy() {
    std::size_t sum = 0;
    for (const auto& [k, v] : rows) sum += v.size();
    for (const std::string& t : texts) sum += t.size();
    if (sum != 0) g_heavy_ended.fetch_add(1);
  }
  static inline std::atomic<int> g_heavy_ended{0};
};
struct Text {
  std::string s;
};

TEST(PerThread, ThreadsEndingUnderLoadDestroyEveryObjectOnItsOwnMemory) {
  Heavy::g_heavy_ended = 0;
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int i = 0; i < 2; ++i) {
    churn.emplace_back([&] {
      while (!stop) {
        std::vector<std::string> v(64, std::string(48, 'c'));
        v.clear();
      }
    });
  }
  constexpr int kThreads = 200;
  for (int round = 0; round < kThreads / 8; ++round) {
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i) {
      ts.emplace_back([i] {
        Heavy& h = PerThread<Heavy>();
        for (int r = 0; r < 50; ++r) h.rows[r] = std::string(40 + i, 'r');
        h.texts.assign(20, std::string(33, 't'));
        PerThread<Text>().s = "Программы и компоненты";
      });
    }
    for (std::thread& t : ts) t.join();
  }
  stop = true;
  for (std::thread& t : churn) t.join();
  EXPECT_EQ(Heavy::g_heavy_ended.load(), kThreads);
}

}  // namespace
