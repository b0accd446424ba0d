// Logical threads. Each runs one procedure on an OS thread of its own, but
// only the holder of the program lock (the baton) runs program code; a
// thread gives the baton away only while it waits (its accept loop, a timed
// wait, an explicit yield). A sequence of steps without a wait therefore
// runs undisturbed by the program's other threads.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/keys.h"

namespace kest::runtime {

using ThreadId = long;  // 1 is the program's first thread; 0 is none
using Procedure = std::function<void()>;

class Window;

// Values every logical thread holds for itself; a new thread starts with all
// of them 0 or blank.
struct CallValues {
  long request = 0;     // 1 insert, 2 change, 3 delete, 4 select
  long response = 0;    // 1 completed, 2 cancelled
  long navigation = 0;  // save-and-move request of a form
};

class ThreadContext {
 public:
  // The context of the calling thread. A thread that is no logical thread
  // (a test's main thread, the renderer) gets a context of its own too.
  static ThreadContext& current();

  ThreadId id() const { return id_; }
  CallValues call;          // CallRequest, CallResponse, CallNavigation
  KeyCode keycode = 0;      // key code of the last key event taken by accept()
  std::string keychar;      // the character that key typed (UTF-8), if any
  long mouseX = 0, mouseY = 0;  // where the last mouse event was, window dialog units
  std::string dropId;       // drop identifier of the last finished drag, blank: none
  Window* topWindow() const;  // the window the thread's accept loop serves

  // Per-thread storage for other layers (use counts, record buffers ...):
  // one T per thread, value-initialised on first use.
  template <class T>
  T& local() {
    auto& slot = slots_[std::type_index(typeid(T))];
    if (!slot.has_value()) slot = std::make_shared<T>();
    return *std::any_cast<std::shared_ptr<T>&>(slot);
  }

  explicit ThreadContext(ThreadId id) : id_(id) {}
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

 private:
  ThreadId id_;
  std::map<std::type_index, std::any> slots_;
};

// The key code of the calling thread (KEYCODE()), and its reset.
KeyCode Keycode();
void SetKeycode(KeyCode k);
// The character the last key typed (KEYCHAR()), UTF-8; empty when none.
std::string KeyChar();

// The mouse position of the thread's last mouse event (MOUSEX(), MOUSEY()),
// in dialog units of its window, and the drop identifier of its last
// finished drag (DROPID(); blank when it landed on nothing that takes it).
long MouseX();
long MouseY();
void SetMousePosition(long x, long y);
std::string DropID();
void SetDropID(std::string id);

// --- the program lock --------------------------------------------------------
// Logical threads hold it while they run; the renderer and tests take it
// briefly with BatonLock to read or change a model.
void AcquireBaton();
void ReleaseBaton();
bool HoldsBaton();  // the calling thread holds the baton

class BatonLock {  // takes the baton for a non-logical thread's short access
 public:
  BatonLock() { AcquireBaton(); }
  ~BatonLock() { ReleaseBaton(); }
  BatonLock(const BatonLock&) = delete;
  BatonLock& operator=(const BatonLock&) = delete;
};

class BatonYield {  // gives the baton away for the scope of a wait
 public:
  BatonYield();
  ~BatonYield();
  BatonYield(const BatonYield&) = delete;
  BatonYield& operator=(const BatonYield&) = delete;

 private:
  bool held_;
};

// The same as a BatonYield's scope, as two calls, for wait hooks of other
// layers (files::SetWaitHook(BeginWait, EndWait)). Pairs must nest.
void BeginWait();
void EndWait();

// Waits ms milliseconds of the current clock with the baton given away, so
// that other windows answer meanwhile (retry loops of the file layer).
void WaitMs(std::int64_t ms);

// --- threads -----------------------------------------------------------------
// Starts procedure on a new logical thread; the stack size is kept only as a
// number (StackOf). Returns the new thread's number.
ThreadId StartThread(Procedure procedure, long stack = 25000);
ThreadId StartThread(std::string_view procedureName, long stack = 25000);  // 0 when unknown
ThreadId CurrentThread();
long StackOf(ThreadId thread);  // 0 for an unknown thread
bool ThreadAlive(ThreadId thread);
int LogicalThreadCount();

// Runs procedure as the program's first logical thread (number 1) on the
// calling OS thread and returns when it has returned and every other
// logical thread has ended.
void RunProgram(Procedure procedure);

// Posts an event to a thread's current window; thread 0 means the calling
// thread. Safe from any thread, with or without the baton. Returns false
// when the thread has no window.
bool PostEvent(EventCode event, int control = 0, ThreadId thread = 0);

// --- the procedure registry --------------------------------------------------
// Procedures are found by name ("Browse:Tree") so that menus, toolbars and
// tests start them alike.
void RegisterProcedure(std::string name, Procedure procedure);
const Procedure* FindProcedure(std::string_view name);  // nullptr when unknown
std::vector<std::string> RegisteredProcedures();        // every name, sorted

// --- program stop ------------------------------------------------------------
// Ends the program with an exit level, after showing message when it is not
// empty. The handler is replaceable so tests can catch the stop; when the
// handler returns, the calling logical thread ends (its stack unwinds) and
// no further program code runs on it.
using HaltHandler = std::function<void(int level, const std::string& message)>;
[[noreturn]] void HaltProgram(int level = 0, const std::string& message = {});
void SetHaltHandler(HaltHandler handler);  // nullptr: the default (message, then exit)

}  // namespace kest::runtime
