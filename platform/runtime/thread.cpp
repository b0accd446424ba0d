/*
 * Runs logical threads on OS threads and lets only the holder of the baton go on. The baton is a
 * holder and a nesting depth in the shared Global, guarded by its mutex; a thread takes it before
 * its procedure runs, gives it up while it waits and gets it back at the same depth. Baton,
 * events, clock and thread ends share one condition variable, so a wake-up proves nothing and each
 * waiter tests its own condition again. Code that calls out to observers or handlers first copies
 * them and drops the mutex.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/datetime/datetime.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/detail.h"
#include "platform/runtime/dialogs.h"
#include "platform/threads/per_thread.h"

namespace kest::runtime {
namespace detail {

Global& G() {
  static Global* g = new Global;  // lives to the very end: threads may outlive main's statics
  return *g;
}

namespace {
thread_local ThreadRec* tlsRec = nullptr;
}

ThreadRec* CurrentRec() { return tlsRec; }

// The caller must hold G().m, since StartThread may insert into the map at the same time.
ThreadRec* RecOf(ThreadId id) {
  auto it = G().threads.find(id);
  return it == G().threads.end() ? nullptr : it->second.get();
}

// Expects G().m locked through lk and returns with it locked. The wait ends when ready() is true
// or CurrentClock reaches the deadline in milliseconds; a negative deadline sets no limit. ready()
// is called under the mutex, so it must not lock G().m itself.
void WaitLocked(std::unique_lock<std::mutex>& lk, std::function<bool()> ready, std::int64_t deadline) {
  Global& g = G();
  ThreadRec* me = CurrentRec();
  const auto self = std::this_thread::get_id();
  int depth = 0;
  if (g.depth > 0 && g.holder == self) {
    // The whole depth is given up at once, however often the baton was taken, or the threads this
    // one waits for could not run.
    depth = g.depth;
    g.depth = 0;
    g.holder = {};
  }
  auto due = [&] { return ready() || (deadline >= 0 && CurrentClock().NowMs() >= deadline); };
  if (me) {
    me->waiting = true;
    me->ready = due;
  }
  g.cv.notify_all();
  // A fake clock of the day-and-time layer wakes the waiters when moved.
  std::uint64_t subscription = 0;
  datetime::Clock* fake = nullptr;
  if (CurrentClock().IsManual()) {
    fake = &datetime::CurrentClock();
    subscription = fake->Subscribe([] {
      // Taking the mutex before the notify closes a gap: a waiter that has just tested the old
      // time is then already asleep in the wait and cannot miss the wake-up.
      std::lock_guard wake(G().m);
      G().cv.notify_all();
    });
  }
  while (!due()) {
    // Only real time can be slept off. Under a manual clock the thread waits without a limit, and
    // the notify sent when the clock moves makes it test the deadline again.
    if (deadline >= 0 && !CurrentClock().IsManual()) {
      auto left = deadline - CurrentClock().NowMs();
      g.cv.wait_for(lk, std::chrono::milliseconds(left > 0 ? left : 0));
    } else {
      g.cv.wait(lk);
    }
  }
  if (fake) fake->Unsubscribe(subscription);
  if (me) {
    me->waiting = false;
    // The stored copy of due refers to this call's parameters, so it must not outlive the call.
    me->ready = nullptr;
  }
  if (depth > 0) {
    // Another thread may run with the baton before this one gets it back, so what ready() saw can
    // have changed again by the time the call returns.
    g.cv.wait(lk, [&] { return g.depth == 0; });
    g.holder = self;
    g.depth = depth;
  }
}

void Enqueue(Window* w, QueuedEvent e) {
  Global& g = G();
  std::lock_guard lk(g.m);
  auto it = g.queues.find(w);
  // An event for a window without a queue is dropped; looking it up with find keeps a queue from
  // being created for it.
  if (it == g.queues.end()) return;
  // a run of moves the thread has not taken yet: only the last one counts
  if (e.positionOnly && !it->second.empty() && it->second.back().positionOnly) it->second.pop_back();
  it->second.push_back(std::move(e));
  g.cv.notify_all();
}

// Returns a copy so that the callbacks run without G().m and may call functions that lock it. An
// observer must therefore outlive a round of notices already begun.
std::vector<WindowObserver*> Observers() {
  std::lock_guard lk(G().m);
  return G().observers;
}

void NotifyOpened(Window& w) {
  for (auto* o : Observers()) o->windowOpened(w);
}
void NotifyChanged(Window& w, int control, Prop prop) {
  for (auto* o : Observers()) o->windowChanged(w, control, prop);
}
void NotifyClosed(Window& w) {
  for (auto* o : Observers()) o->windowClosed(w);
}

}  // namespace detail

using namespace detail;

// --- clock -------------------------------------------------------------------
namespace {
// Unless a test installs a clock of its own here, the runtime keeps the
// time of the program's one clock, so a fake clock installed there moves
// the timers and timed waits of the windows together with the file layer.
class SteadyClock final : public Clock {
 public:
  std::int64_t NowMs() override { return datetime::CurrentClock().TicksMs(); }
  bool IsManual() const override {
    return dynamic_cast<datetime::FakeClock*>(&datetime::CurrentClock()) != nullptr;
  }
};

// The slot is not destroyed at exit, so a thread still running then finds a clock.
std::shared_ptr<Clock>& ClockSlot() {
  static std::shared_ptr<Clock>* slot = new std::shared_ptr<Clock>(std::make_shared<SteadyClock>());
  return *slot;
}
std::atomic<Clock*> currentClock{nullptr};
}  // namespace

// Reads an atomic instead of locking G().m, because WaitLocked and WaitMs call it with that mutex
// already held.
Clock& CurrentClock() {
  Clock* c = currentClock.load();
  if (!c) {
    c = ClockSlot().get();
    currentClock.store(c);
  }
  return *c;
}

void SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard lk(G().m);
  ClockSlot() = clock ? std::move(clock) : std::make_shared<SteadyClock>();
  currentClock.store(ClockSlot().get());
  // Sleeping waiters reckoned with the former clock; once woken they test their deadline against
  // the new one.
  G().cv.notify_all();
}

// --- thread context ----------------------------------------------------------
ThreadContext& ThreadContext::current() {
  if (ThreadRec* r = CurrentRec()) return *r->context;
  // a thread the runtime did not start (the program's first, a test's)
  struct Outside {
    ThreadContext context{0};
  };
  return threads::PerThread<Outside>().context;
}

Window* ThreadContext::topWindow() const {
  std::lock_guard lk(G().m);
  ThreadRec* r = RecOf(id_);
  if (!r || r->windows.empty()) return nullptr;
  return r->windows.back();
}

KeyCode Keycode() { return ThreadContext::current().keycode; }
void SetKeycode(KeyCode k) {
  ThreadContext::current().keycode = k;
  // Otherwise KeyChar would still give the character that belonged to the key before.
  ThreadContext::current().keychar.clear();
}
std::string KeyChar() { return ThreadContext::current().keychar; }

long MouseX() { return ThreadContext::current().mouseX; }
long MouseY() { return ThreadContext::current().mouseY; }
void SetMousePosition(long x, long y) {
  ThreadContext::current().mouseX = x;
  ThreadContext::current().mouseY = y;
}
std::string DropID() { return ThreadContext::current().dropId; }
void SetDropID(std::string id) { ThreadContext::current().dropId = std::move(id); }

// --- baton -------------------------------------------------------------------
void AcquireBaton() {
  std::unique_lock lk(G().m);
  Global& g = G();
  auto me = std::this_thread::get_id();
  // Nested calls by the holder only count up, as waiting for depth 0 would block the thread on
  // itself. Each AcquireBaton thus needs its own ReleaseBaton.
  if (g.depth > 0 && g.holder == me) {
    ++g.depth;
    return;
  }
  g.cv.wait(lk, [&] { return g.depth == 0; });
  g.holder = me;
  g.depth = 1;
}

// After two acquires the first release leaves depth 1 and the baton stays taken; the second frees
// it. A call from a thread that does not hold it changes nothing.
void ReleaseBaton() {
  std::lock_guard lk(G().m);
  Global& g = G();
  if (g.depth > 0 && g.holder == std::this_thread::get_id()) {
    if (--g.depth == 0) g.holder = {};
    g.cv.notify_all();
  }
}

bool HoldsBaton() {
  std::lock_guard lk(G().m);
  return G().depth > 0 && G().holder == std::this_thread::get_id();
}

namespace {
thread_local int yieldDepth = 0;
}

// Gives up the baton for the life of the object, and the destructor takes it back at the old
// depth. That depth lies in a thread_local, so the object must be destroyed on the thread that
// made it. When the baton is not held, held_ stays false and both ends do nothing.
BatonYield::BatonYield() {
  std::lock_guard lk(G().m);
  Global& g = G();
  held_ = g.depth > 0 && g.holder == std::this_thread::get_id();
  if (held_) {
    yieldDepth = g.depth;
    g.depth = 0;
    g.holder = {};
    if (ThreadRec* r = CurrentRec()) {
      r->waiting = true;
      r->ready = [] { return true; };  // a yield is not a settled wait
    }
    g.cv.notify_all();
  }
}

BatonYield::~BatonYield() {
  if (!held_) return;
  std::unique_lock lk(G().m);
  Global& g = G();
  if (ThreadRec* r = CurrentRec()) {
    r->waiting = false;
    r->ready = nullptr;
  }
  int depth = yieldDepth;
  // Blocks until the present holder lets go, so leaving the scope of a yield can take as long as
  // another thread's work.
  g.cv.wait(lk, [&] { return g.depth == 0; });
  g.holder = std::this_thread::get_id();
  g.depth = depth;
}

namespace {
struct HookWaits {
  std::vector<std::unique_ptr<BatonYield>> yields;
};
}
// BeginWait and EndWait work as a stack per thread and must be paired on the same thread. In
// nested pairs the outermost yield gives up the baton and the inner ones find it gone. An EndWait
// too many is ignored.
void BeginWait() { threads::PerThread<HookWaits>().yields.push_back(std::make_unique<BatonYield>()); }
void EndWait() {
  auto& yields = threads::PerThread<HookWaits>().yields;
  if (!yields.empty()) yields.pop_back();
}

void WaitMs(std::int64_t ms) {
  std::unique_lock lk(G().m);
  // For 0 or less the deadline is already reached, so WaitLocked returns without sleeping and no
  // other thread gets the baton in between.
  const std::int64_t deadline = CurrentClock().NowMs() + (ms > 0 ? ms : 0);
  WaitLocked(lk, [] { return false; }, deadline);
}

// --- threads -----------------------------------------------------------------
namespace {
// Moves the handles of ended threads out, so that the caller can join them after it has let go of
// G().m. The calling thread is left out because it cannot join itself; a handle moved out is no
// longer joinable and so is not collected twice.
void ReapEndedLocked(std::vector<std::thread>& out) {
  for (auto& [id, rec] : G().threads)
    if (rec->ended && rec->os.joinable() && rec->os.get_id() != std::this_thread::get_id())
      out.push_back(std::move(rec->os));
}

// The body of a logical thread, which RunProgram also runs on its own caller's thread. Exceptions
// must stop here, since one that leaves the function of a std::thread terminates the whole
// program.
void RunOnThread(ThreadRec* rec, Procedure procedure) {
  tlsRec = rec;
  AcquireBaton();
  try {
    procedure();
  } catch (const HaltSignal&) {
    // the program stop has been reported; the thread just ends
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kest: thread %ld ended by an unexpected error: %s\n", rec->id, e.what());
  } catch (...) {
    std::fprintf(stderr, "kest: thread %ld ended by an unexpected error\n", rec->id);
  }
  {
    std::unique_lock lk(G().m);
    Global& g = G();
    rec->ended = true;
    rec->windows.clear();
    // Set to 0 outright rather than counted down, as an exception can leave nested acquires open.
    // This happens under the same lock as ended, so no thread sees the baton free while this one
    // still counts as alive.
    g.depth = 0;
    g.holder = {};
    g.cv.notify_all();
  }
  tlsRec = nullptr;
}
}  // namespace

// Returns without waiting for the new thread. If the caller holds the baton, the procedure stands
// still in AcquireBaton until the caller waits, yields or releases it.
ThreadId StartThread(Procedure procedure, long stack) {
  std::vector<std::thread> finished;
  ThreadRec* rec = nullptr;
  {
    std::lock_guard lk(G().m);
    Global& g = G();
    ReapEndedLocked(finished);
    auto owned = std::make_unique<ThreadRec>();
    rec = owned.get();
    rec->id = g.nextId++;
    rec->stack = stack;
    rec->context = std::make_unique<ThreadContext>(rec->id);
    // The map owns the record. rec can be used after the lock because later inserts do not move
    // the record its unique_ptr points to.
    g.threads[rec->id] = std::move(owned);
  }
  for (auto& t : finished) t.join();
  rec->os = std::thread(RunOnThread, rec, std::move(procedure));
  return rec->id;
}

ThreadId StartThread(std::string_view procedureName, long stack) {
  const Procedure* p = FindProcedure(procedureName);
  // An unknown name starts nothing and gives 0.
  if (!p) return 0;
  return StartThread(*p, stack);
}

ThreadId CurrentThread() { return ThreadContext::current().id(); }

long StackOf(ThreadId thread) {
  std::lock_guard lk(G().m);
  ThreadRec* r = RecOf(thread);
  return r ? r->stack : 0;
}

bool ThreadAlive(ThreadId thread) {
  std::lock_guard lk(G().m);
  ThreadRec* r = RecOf(thread);
  return r && !r->ended;
}

int LogicalThreadCount() {
  std::lock_guard lk(G().m);
  int n = 0;
  for (auto& [id, rec] : G().threads)
    if (!rec->ended) ++n;
  return n;
}

// Runs the procedure as a logical thread on the calling thread and returns only when the other
// logical threads have ended too.
void RunProgram(Procedure procedure) {
  ThreadRec* rec = nullptr;
  {
    std::lock_guard lk(G().m);
    Global& g = G();
    auto owned = std::make_unique<ThreadRec>();
    rec = owned.get();
    rec->id = g.nextId++;
    rec->context = std::make_unique<ThreadContext>(rec->id);
    g.threads[rec->id] = std::move(owned);
  }
  RunOnThread(rec, std::move(procedure));
  std::vector<std::thread> all;
  {
    std::unique_lock lk(G().m);
    // The whole map is tested at each wake-up, so threads started during this wait are waited for
    // as well.
    G().cv.wait(lk, [&] {
      for (auto& [id, r] : G().threads)
        if (!r->ended) return false;
      return true;
    });
    ReapEndedLocked(all);
  }
  for (auto& t : all) t.join();
}

// Appends the event to the queue of the last window in the thread's list; thread 0 stands for the
// caller's own. The result is false, and nothing is queued, when the thread is unknown or ended or
// has no window, or that window has no queue.
bool PostEvent(EventCode event, int control, ThreadId thread) {
  Global& g = G();
  std::lock_guard lk(g.m);
  if (thread == 0) thread = ThreadContext::current().id();
  ThreadRec* r = RecOf(thread);
  if (!r || r->ended || r->windows.empty()) return false;
  Window* w = r->windows.back();
  auto it = g.queues.find(w);
  if (it == g.queues.end()) return false;
  it->second.push_back(QueuedEvent{Event{event, control}, 0, -1, {}});
  g.cv.notify_all();
  return true;
}

// --- procedure registry --------------------------------------------------------
void RegisterProcedure(std::string name, Procedure procedure) {
  std::lock_guard lk(G().m);
  G().procedures[std::move(name)] = std::move(procedure);
}

// The pointer leads into the map and is used after the lock is gone, so registering the same name
// again replaces the procedure behind it.
const Procedure* FindProcedure(std::string_view name) {
  std::lock_guard lk(G().m);
  auto it = G().procedures.find(name);
  return it == G().procedures.end() ? nullptr : &it->second;
}

std::vector<std::string> RegisteredProcedures() {
  std::lock_guard lk(G().m);
  std::vector<std::string> names;
  for (const auto& [name, procedure] : G().procedures) names.push_back(name);
  return names;
}

// --- program stop ------------------------------------------------------------
namespace {
HaltHandler& HaltSlot() {
  static HaltHandler* h = new HaltHandler;
  return *h;
}
}  // namespace

void SetHaltHandler(HaltHandler handler) {
  std::lock_guard lk(G().m);
  HaltSlot() = std::move(handler);
}

// Does not return. With a handler set, it reports the stop and throws HaltSignal, which
// RunOnThread catches, so only the calling thread ends here; a procedure that swallows all
// exceptions would keep running. Without a handler, it shows any message and ends the whole
// process.
void HaltProgram(int level, const std::string& message) {
  HaltHandler handler;
  {
    std::lock_guard lk(G().m);
    // Copied so that the handler runs without G().m and may use functions that lock it.
    handler = HaltSlot();
  }
  if (handler) {
    handler(level, message);
    throw HaltSignal{};
  }
  if (!message.empty()) StandardMessage(MessageArgs{message, "", icon::Hand, "1", false, 0});
  // _Exit runs no destructors or exit handlers and may leave buffered output unwritten, so the
  // streams are flushed first.
  std::fflush(nullptr);
  std::_Exit(level);
}

}  // namespace kest::runtime
