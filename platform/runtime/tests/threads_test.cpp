/*
 * Checks that logical threads take turns under one baton, that each keeps its own call values, and
 * that windows on other threads go on answering while one thread waits. A test starts procedures
 * through a HeadlessDriver, lets them come to rest with Settle, then presses, closes or advances
 * the driver's clock and compares what the procedures counted. Counters are atomic because the
 * test reads them from outside; a window of another thread is reached under a BatonLock. The last
 * test does without the driver and runs a whole program by RunProgram.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"

namespace kest::runtime {
namespace {

// The label is what drv.Find("Test") looks for. Callers vary only the kind or the timer, so every
// window here has the same single button to press.
WindowDesc ButtonWindow(WindowKind kind = WindowKind::MdiChild) {
  WindowDesc d;
  d.label = "Test";
  d.kind = kind;
  d.title = "Окно";
  d.at = Rect{10, 10, 200, 100};
  ControlDesc b;
  b.use = "?OK";
  b.type = ControlType::Button;
  b.text = "OK";
  b.at = Rect{150, 80, 40, 14};
  d.controls.push_back(b);
  return d;
}

// A window procedure that counts the presses of its button and the runs of
// its exit routine.
struct Counts {
  // Raised on the window's thread and read by the test's, hence atomic. One Counts may serve
  // several windows, whose numbers then add up.
  std::atomic<int> presses{0};
  std::atomic<int> exits{0};
  std::atomic<int> timers{0};
};

// c is held by reference and must outlive the thread; d is a copy. exits grows only after Accept
// has given false and the window is closed, so it tells that the loop was left the ordinary way
// and not cut off.
void CountingWindow(Counts& c, WindowDesc d) {
  Window w(d);
  w.Open();
  while (w.Accept()) {
    if (w.event().code == EventCode::Accepted) ++c.presses;
    if (w.event().code == EventCode::Timer) ++c.timers;
  }
  w.Close();
  ++c.exits;  // the exit routine
}

TEST(Threads, NewThreadStartsWithBlankContext) {
  HeadlessDriver drv;
  // The -1 differs from the 0 expected later, so a procedure that never ran fails the test too.
  std::atomic<long> seen{-1}, key{-1}, id{0};
  ThreadId t = drv.Start([&] {
    seen = ThreadContext::current().call.request + ThreadContext::current().call.response +
           ThreadContext::current().call.navigation;
    key = Keycode();
    id = CurrentThread();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(id, t);
  // The size given when Start names none; it can still be asked after the thread has ended.
  EXPECT_EQ(StackOf(t), 25000);
}

TEST(Threads, CallValuesAreKeptPerThread) {
  HeadlessDriver drv;
  std::atomic<long> a{0}, b{0};
  drv.Start([&] {
    ThreadContext::current().call.request = 3;
    WaitMs(1000);  // the other thread runs meanwhile and sets its own
    a = ThreadContext::current().call.request;
  });
  ASSERT_TRUE(drv.Settle());
  drv.Start([&] {
    ThreadContext::current().call.request = 1;
    b = ThreadContext::current().call.request;
  });
  ASSERT_TRUE(drv.Settle());
  // Ends the first thread's wait of 1000 ms. By now the second has set its request to 1, so a
  // value shared between threads would give a 1 where a 3 is expected.
  drv.Advance(1000);
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
}

TEST(Threads, StepsWithoutAWaitAreNeverInterleaved) {
  HeadlessDriver drv;
  std::vector<char> log;  // guarded by the baton alone
  auto steps = [&log](char who) {
    return [&log, who] {
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 2000; ++i) {
          log.push_back(who);
          if (i % 100 == 0) std::this_thread::yield();  // the OS may switch; the baton holds
        }
        BatonYield gap;  // the only place where the other may run
      }
    };
  };
  drv.Start(steps('A'));
  drv.Start(steps('B'));
  ASSERT_TRUE(drv.WaitAllEnded());
  // 2 threads x 3 rounds x 2000 steps; a lost step would show here.
  ASSERT_EQ(log.size(), 12000u);
  // every run of one letter is a whole multiple of a block of 2000
  size_t run = 1;
  // Goes one past the end so that the last run is checked as well; the size test comes first and
  // keeps log[i] from being read there.
  for (size_t i = 1; i <= log.size(); ++i) {
    if (i < log.size() && log[i] == log[i - 1]) {
      ++run;
      continue;
    }
    // A thread may get the baton back straight after its gap, so runs of 4000 or 6000 are as good
    // as 2000.
    EXPECT_EQ(run % 2000, 0u) << "a block was broken at " << i;
    run = 1;
  }
}

TEST(Threads, ATimedRetryLetsOtherWindowsAnswer) {
  HeadlessDriver drv;
  Counts c;
  std::atomic<int> attempts{0};
  std::atomic<bool> retryDone{false};
  drv.Start([&] {
    // a 10-second retry: try, wait 100 ms, try again
    const auto until = CurrentClock().NowMs() + 10000;
    // The time is asked anew in each round and the wait gives the baton away; without that the
    // window's thread below could not answer its button.
    while (CurrentClock().NowMs() < until) {
      ++attempts;
      WaitMs(100);
    }
    retryDone = true;
  });
  drv.Start([&] { CountingWindow(c, ButtonWindow()); });
  ASSERT_TRUE(drv.Settle());
  WindowId w = drv.Find("Test");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv.Press(w, "?OK"));
  ASSERT_TRUE(drv.Press(w, "?OK"));
  EXPECT_EQ(c.presses, 2);
  EXPECT_FALSE(retryDone);
  // Attempts begin at 0, 100, ... 9900 ms, a hundred in all, and the hundredth step reaches the
  // deadline. The limit on i keeps a retry that never ends from hanging the test.
  for (int i = 0; i < 100 && !retryDone; ++i) drv.Advance(100);
  EXPECT_TRUE(retryDone);
  EXPECT_GE(attempts, 100);
  ASSERT_TRUE(drv.Close(w));
  EXPECT_EQ(c.exits, 1);
}

TEST(Threads, ClosingTheFrameRunsEveryThreadsExitRoutine) {
  HeadlessDriver drv;
  Counts children, frame;
  std::atomic<int> nested{0};
  drv.Start([&] {
    Window f(ButtonWindow(WindowKind::Frame));
    f.Open();
    for (int i = 0; i < 2; ++i) StartThread([&] { CountingWindow(children, ButtonWindow()); });
    // a thread whose form lies over its browse: both leave
    StartThread([&] {
      Window browse(ButtonWindow());
      browse.Open();
      bool formShown = false;
      while (browse.Accept()) {
        if (!formShown) {
          formShown = true;
          // A second event loop inside the browse's own: the browse can leave only after the
          // form's procedure has returned.
          CountingWindow(children, ButtonWindow());
        }
      }
      browse.Close();
      ++nested;
    });
    while (f.Accept()) {
    }
    f.Close();
    ++frame.exits;
  });
  ASSERT_TRUE(drv.Settle());
  // The frame, two button windows, and one thread for browse and form together.
  EXPECT_EQ(LogicalThreadCount(), 4);
  WindowId frameId = 0;
  {
    BatonLock b;
    frameId = AppFrame() ? AppFrame()->id() : 0;
  }
  ASSERT_NE(frameId, 0u);
  ASSERT_TRUE(drv.Close(frameId));
  ASSERT_TRUE(drv.WaitAllEnded());
  // The two button windows and the form; the browse around the form is counted in nested.
  EXPECT_EQ(children.exits, 3);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(frame.exits, 1);
}

TEST(Threads, RefusedCloseKeepsTheWindowOpen) {
  HeadlessDriver drv;
  std::atomic<int> closes{0};
  drv.Start([&] {
    Window w(ButtonWindow());
    w.Open();
    while (w.Accept())
      if (w.event().code == EventCode::CloseWindow && ++closes == 1) w.RefuseClose();
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  WindowId w = drv.Find("Test");
  // This close raises closes to 1 and is refused; the next finds 2 and goes through.
  ASSERT_TRUE(drv.Close(w));
  EXPECT_TRUE(drv.IsOpen(w));
  ASSERT_TRUE(drv.Close(w));
  EXPECT_FALSE(drv.IsOpen(w));
  EXPECT_EQ(closes, 2);
}

TEST(Threads, WaitHookPairGivesTheBatonAway) {
  HeadlessDriver drv;
  std::atomic<bool> release{false};
  std::vector<char> log;
  drv.Start([&] {
    log.push_back('a');
    StartThread([&] {
      log.push_back('b');
      release = true;
    });
    // The started thread needs the baton to set release, so without this hand-over the loop below
    // would spin for ever.
    BeginWait();  // as the file layer's busy wait does
    EXPECT_FALSE(HoldsBaton());
    while (!release) std::this_thread::yield();
    EndWait();
    EXPECT_TRUE(HoldsBaton());
    log.push_back('c');
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(std::string(log.begin(), log.end()), "abc");
}

TEST(Threads, TimerEventsFollowTheClock) {
  HeadlessDriver drv;
  Counts c;
  WindowDesc d = ButtonWindow();
  d.timer = 100;  // once a second
  drv.Start([&] { CountingWindow(c, d); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(c.timers, 0);
  // One millisecond short of the second, then the last one: the event comes at 1000 ms and not
  // before.
  drv.Advance(999);
  EXPECT_EQ(c.timers, 0);
  drv.Advance(1);
  EXPECT_EQ(c.timers, 1);
  drv.Advance(1000);
  EXPECT_EQ(c.timers, 2);
  // the program switches the timer off
  {
    BatonLock b;
    FindWindow(drv.Find("Test"))->Set(0, Prop::Timer, 0L);
  }
  drv.Advance(5000);
  EXPECT_EQ(c.timers, 2);
}

TEST(Threads, PostEventReachesAnotherThreadsWindow) {
  HeadlessDriver drv;
  std::atomic<int> closeDowns{0};
  ThreadId target = drv.Start([&] {
    Window w(ButtonWindow());
    w.Open();
    while (w.Accept())
      if (w.event().code == EventCode::CloseDown) ++closeDowns;
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  // The target is sent no press and no close, so the posted CloseDown is its one reason to leave
  // the loop.
  drv.Start([&] { EXPECT_TRUE(PostEvent(EventCode::CloseDown, 0, target)); });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(closeDowns, 1);
  EXPECT_FALSE(PostEvent(EventCode::Accepted, 0, target));  // it has no window any more
}

TEST(Threads, ProceduresAreStartedByName) {
  HeadlessDriver drv;
  std::atomic<long> stack{0};
  RegisterProcedure("Browse:Test", [&] { stack = StackOf(CurrentThread()); });
  ASSERT_NE(FindProcedure("Browse:Test"), nullptr);
  EXPECT_EQ(FindProcedure("Browse:Nothing"), nullptr);
  // The stack size asked for here takes the place of the default; a name that is not registered
  // starts nothing and gives 0.
  EXPECT_NE(drv.Start("Browse:Test", 50000), 0);
  EXPECT_EQ(StartThread("Browse:Nothing"), 0);
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(stack, 50000);
}

TEST(Threads, HaltProgramEndsTheThreadThroughTheHandler) {
  HeadlessDriver drv;
  std::atomic<bool> after{false}, exitRan{false};
  ThreadId t = drv.Start([&] {
    // Its destructor shows that HaltProgram unwinds the thread's stack, so local cleanup still
    // runs although the next statement does not.
    struct Exit {
      std::atomic<bool>& ran;
      ~Exit() { ran = true; }
    } guard{exitRan};
    HaltProgram(1, "Critical error!");
    after = true;  // never reached
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_FALSE(after);
  EXPECT_TRUE(exitRan);
  ASSERT_EQ(drv.halts().size(), 1u);
  EXPECT_EQ(drv.halts()[0].level, 1);
  EXPECT_EQ(drv.halts()[0].message, "Critical error!");
  EXPECT_EQ(drv.halts()[0].thread, t);
}

TEST(Threads, RunProgramWaitsForEveryThread) {
  std::atomic<int> ran{0};
  // The procedure starts two threads and returns without waiting; that both have run afterwards
  // shows that RunProgram waits for them.
  RunProgram([&] {
    EXPECT_TRUE(HoldsBaton());
    StartThread([&] { ++ran; });
    StartThread([&] { ++ran; });
  });
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(LogicalThreadCount(), 0);
}

}  // namespace
}  // namespace kest::runtime
