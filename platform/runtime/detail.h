// Internal state shared by the runtime's source files; not for other folders.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/renderer.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"

namespace kest::runtime::detail {

struct QueuedEvent {
  QueuedEvent() = default;
  QueuedEvent(Event e, KeyCode k = 0, long t = -1, std::string typed = {})
      : event(e), key(k), tab(t), keychar(std::move(typed)) {}
  Event event;
  KeyCode key = 0;     // the key that caused it; becomes the thread's key code
  long tab = -1;       // NewSelection of a sheet: the tab to show when taken
  std::string keychar; // the character that key typed, if any
  bool mouse = false;  // a mouse event: its position becomes the thread's
  long mouseX = 0, mouseY = 0;
  bool drop = false;   // the end of a drag: its drop identifier becomes the thread's
  std::string dropId;
  bool positionOnly = false;  // a mouse move: only the position, never an event
};

// A mouse press on control reached the window (key: the button): a left
// press on a control with a drag identifier arms a drag, which the first
// move with the button held starts (input::MouseMove). Baton held.
void NoteMousePress(Window& w, int control, KeyCode key);

struct ThreadRec {
  ThreadId id = 0;
  long stack = 0;
  std::thread os;
  std::unique_ptr<ThreadContext> context;
  bool ended = false;
  bool waiting = false;          // inside a wait with the baton given away
  std::function<bool()> ready;   // while waiting: true when it has work
  std::vector<Window*> windows;  // open windows, newest last
};

struct Global {
  std::mutex m;
  std::condition_variable cv;
  std::thread::id holder;  // the OS thread holding the baton
  int depth = 0;           // nested acquisitions by the holder
  ThreadId nextId = 1;
  std::map<ThreadId, std::unique_ptr<ThreadRec>> threads;
  std::map<std::string, Procedure, std::less<>> procedures;
  std::vector<Window*> windows;  // every open window, in opening order
  std::map<Window*, std::deque<QueuedEvent>> queues;
  bool closingDown = false;
  std::vector<WindowObserver*> observers;
  WindowId nextWindowId = 1;
};

Global& G();
ThreadRec* CurrentRec();  // nullptr on a non-logical thread
ThreadRec* RecOf(ThreadId id);  // needs G().m

// Gives the baton away and waits, under lk (locked on G().m), until ready()
// holds or deadline (clock ms; <0 none) passes; then takes the baton again.
void WaitLocked(std::unique_lock<std::mutex>& lk, std::function<bool()> ready, std::int64_t deadline);

// Queue access (locks G().m itself).
void Enqueue(Window* w, QueuedEvent e);
void NotifyOpened(Window& w);
void NotifyChanged(Window& w, int control, Prop prop);
void NotifyClosed(Window& w);
std::vector<WindowObserver*> Observers();

struct HaltSignal {};  // unwinds a logical thread after a program stop

}  // namespace kest::runtime::detail
