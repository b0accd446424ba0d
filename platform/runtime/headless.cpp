/*
 * Drives the window models in a user's place. The constructor swaps in a manual clock and installs
 * hooks for dialogs, stops and halts; the destructor closes what still runs and then clears them.
 * Most actions turn a control's use name into its number, pass it to the input functions and wait
 * in act() until the threads have settled, so one result covers both steps. The hooks record their
 * calls in a shared State and take answers from its queues. State has its own mutex, while thread
 * and window data are read under G().m or a BatonLock.
 */
#include <algorithm>
#include <mutex>

#include "platform/runtime/detail.h"
#include "platform/runtime/headless.h"
#include "platform/text/text.h"

namespace kest::runtime {

using namespace detail;

// Held by shared_ptr because each hook keeps a copy of the pointer: a hook still running on
// another thread has its State even when the driver is gone. The mutex guards the lists and
// queues; beepsAtStart is written in the constructor and only read afterwards.
struct HeadlessDriver::State {
  mutable std::mutex m;
  std::vector<MessageArgs> messages;
  std::deque<long> messageAnswers;
  std::vector<std::vector<PopupItem>> popups;
  std::deque<int> popupChoices;
  std::vector<FileDialogArgs> fileDialogs;
  // An empty queue and a queued nullopt both reach the program as nullopt, a cancelled dialog. The
  // queued form lets a test cancel one dialog and answer the next.
  std::deque<std::optional<std::string>> fileChoices;
  std::vector<FontDialogArgs> fontDialogs;
  std::deque<std::optional<FontChoice>> fontChoices;
  std::vector<ColorDialogArgs> colorDialogs;
  std::deque<std::optional<long>> colorChoices;
  std::vector<std::string> stops;
  std::deque<bool> stopAnswers;
  std::vector<HaltRecord> halts;
  long beepsAtStart = 0;
};

namespace {
// The caller holds G().m; Settle() uses this as its wait predicate. Ended threads are skipped, so
// with no live thread the result depends on depth alone.
bool SettledLocked() {
  Global& g = G();
  if (g.depth > 0) return false;
  for (auto& [id, rec] : g.threads) {
    if (rec->ended) continue;
    if (!rec->waiting) return false;
    // A waiting thread whose condition already holds is about to run again. Counting it as settled
    // would let a test read the model before that thread has acted.
    if (rec->ready && rec->ready()) return false;
  }
  return true;
}
}  // namespace

HeadlessDriver::HeadlessDriver() : state_(std::make_shared<State>()) {
  previousClock_ = &datetime::CurrentClock();
  // The cast gives null for any clock that is not a FakeClock, and only then is an own one
  // installed. previousClock_ is a plain pointer, so the earlier clock must outlive the driver.
  clock_ = dynamic_cast<datetime::FakeClock*>(previousClock_);
  if (!clock_) {
    ownClock_ = std::make_unique<datetime::FakeClock>();
    clock_ = ownClock_.get();
    datetime::SetClock(clock_);
  }
  SetClock(nullptr);
  state_->beepsAtStart = BeepCount();
  auto s = state_;
  // The answer is taken under the lock but StandardMessage runs after it is released. The modal
  // box stays up until the test answers it, and messages() or QueueMessageAnswer() would block
  // meanwhile if the lock were still held.
  SetMessageHandler([s](const MessageArgs& a) -> long {
    std::optional<long> answer;
    {
      std::lock_guard lk(s->m);
      s->messages.push_back(a);
      if (!s->messageAnswers.empty()) {
        answer = s->messageAnswers.front();
        s->messageAnswers.pop_front();
      }
    }
    return answer ? *answer : StandardMessage(a);
  });
  SetPopupResponder([s](const std::vector<PopupItem>& items) {
    std::lock_guard lk(s->m);
    s->popups.push_back(items);
    if (s->popupChoices.empty()) return 0;
    int n = s->popupChoices.front();
    s->popupChoices.pop_front();
    return n;
  });
  SetFileDialogResponder([s](const FileDialogArgs& a) -> std::optional<std::string> {
    std::lock_guard lk(s->m);
    s->fileDialogs.push_back(a);
    if (s->fileChoices.empty()) return std::nullopt;
    auto c = s->fileChoices.front();
    s->fileChoices.pop_front();
    return c;
  });
  SetFontDialogResponder([s](const FontDialogArgs& a) -> std::optional<FontChoice> {
    std::lock_guard lk(s->m);
    s->fontDialogs.push_back(a);
    if (s->fontChoices.empty()) return std::nullopt;
    auto c = s->fontChoices.front();
    s->fontChoices.pop_front();
    return c;
  });
  SetColorDialogResponder([s](const ColorDialogArgs& a) -> std::optional<long> {
    std::lock_guard lk(s->m);
    s->colorDialogs.push_back(a);
    if (s->colorChoices.empty()) return std::nullopt;
    auto c = s->colorChoices.front();
    s->colorChoices.pop_front();
    return c;
  });
  SetStopResponder([s](const std::string& text) {
    std::lock_guard lk(s->m);
    s->stops.push_back(text);
    if (s->stopAnswers.empty()) return false;
    bool end = s->stopAnswers.front();
    s->stopAnswers.pop_front();
    return end;
  });
  SetHaltHandler([s](int level, const std::string& message) {
    std::lock_guard lk(s->m);
    s->halts.push_back(HaltRecord{level, message, CurrentThread()});
  });
}

// The order matters: windows are closed and threads joined first, and only then do the hooks and
// the clock go, because a thread on its way out may still use them.
HeadlessDriver::~HeadlessDriver() {
  // close down whatever still runs: CloseDown to every thread's window, then
  // CloseWindow, until all have ended
  for (int round = 0; round < 50 && LogicalThreadCount() > 0; ++round) {
    // The result is ignored on purpose: a thread that does not settle within 200 ms of real time
    // still gets this round's event.
    Settle(std::chrono::milliseconds(200));
    {
      std::lock_guard lk(G().m);
      // Only the last window of each live thread gets the event; those beneath get theirs in later
      // rounds, once it has gone. Round 0 sends CloseDown, round 1 CloseWindow, and so on in turn.
      // The event goes straight into the queue, so neither a modal block nor the input tap can
      // hold it back.
      for (auto& [id, rec] : G().threads)
        if (!rec->ended && !rec->windows.empty())
          G().queues[rec->windows.back()].push_back(
              QueuedEvent{Event{round % 2 ? EventCode::CloseWindow : EventCode::CloseDown, 0}, 0, -1, {}});
      G().cv.notify_all();
    }
    // A minute per round lets threads that wait for time move on as well.
    clock_->Advance(60000);
  }
  WaitAllEnded(std::chrono::seconds(5));
  // Threads are moved out under the lock and joined after it is released, so one that still needs
  // G().m to finish can take it.
  std::vector<std::thread> finished;
  {
    std::lock_guard lk(G().m);
    for (auto& [id, rec] : G().threads)
      if (rec->os.joinable()) {
        if (rec->ended)
          finished.push_back(std::move(rec->os));
        else
          rec->os.detach();  // a thread that refused to end; leave it be
      }
  }
  for (auto& t : finished) t.join();
  SetMessageHandler(nullptr);
  SetPopupResponder(nullptr);
  SetFileDialogResponder(nullptr);
  SetFontDialogResponder(nullptr);
  SetColorDialogResponder(nullptr);
  SetStopResponder(nullptr);
  SetHaltHandler(nullptr);
  SetClock(nullptr);
  // A set ownClock_ means the constructor replaced the clock. The previous one must be back before
  // ownClock_ is destroyed with the driver; a FakeClock the test installed simply stays.
  if (ownClock_) datetime::SetClock(previousClock_);
  SetWaitCursor(false);
}

bool HeadlessDriver::Advance(std::int64_t ms) {
  clock_->Advance(ms);
  return Settle();
}

ThreadId HeadlessDriver::Start(std::string_view procedure, long stack) { return StartThread(procedure, stack); }
ThreadId HeadlessDriver::Start(Procedure procedure, long stack) { return StartThread(std::move(procedure), stack); }

// The predicate is checked on entry, at each notification and once more at the limit, so a change
// that settles the threads has to notify G().cv to be seen early. The limit runs in real time, not
// on clock_.
bool HeadlessDriver::Settle(std::chrono::milliseconds limit) {
  std::unique_lock lk(G().m);
  return G().cv.wait_for(lk, limit, SettledLocked);
}

// True at once when there are no threads at all.
bool HeadlessDriver::WaitAllEnded(std::chrono::milliseconds limit) {
  std::unique_lock lk(G().m);
  return G().cv.wait_for(lk, limit, [] {
    for (auto& [id, rec] : G().threads)
      if (!rec->ended) return false;
    return true;
  });
}

// An unknown thread, or one with no windows, gives 0, the same as no window open.
WindowId HeadlessDriver::Top(ThreadId thread) {
  std::lock_guard lk(G().m);
  if (thread == 0) return G().windows.empty() ? 0 : G().windows.back()->id();
  ThreadRec* r = RecOf(thread);
  return r && !r->windows.empty() ? r->windows.back()->id() : 0;
}

WindowId HeadlessDriver::Find(std::string_view labelOrTitle) {
  BatonLock b;
  auto all = OpenWindows();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->desc().label == labelOrTitle || (*it)->title() == labelOrTitle) return (*it)->id();
  return 0;
}

WindowId HeadlessDriver::TopMessageBox() {
  BatonLock b;
  auto all = OpenWindows();
  // A window labelled P1$WINDOW counts too, even when IsMessageBox() denies it, so AnswerMessage()
  // can press its buttons.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->IsMessageBox() || (*it)->desc().label == "P1$WINDOW") return (*it)->id();
  return 0;
}

// 0 means an unknown window or name. Menu items have negative numbers, so callers test for != 0,
// or for < 0 when only a menu item will do.
int HeadlessDriver::ControlOf(WindowId w, std::string_view use) {
  BatonLock b;
  Window* win = FindWindow(w);
  return win ? win->Control(use) : 0;
}

std::string HeadlessDriver::Read(WindowId w, std::string_view use, Prop prop, long index) {
  BatonLock b;
  Window* win = FindWindow(w);
  if (!win) return std::string();
  int c = use.empty() ? 0 : win->Control(use);
  // Without this test an unknown name would fall through as control 0 and read the window's own
  // property.
  if (!use.empty() && c == 0) return std::string();
  return win->Get(c, prop, index);
}

// atol reads leading digits only: "12 pcs" gives 12, and text with no number gives 0, as does an
// unknown window.
long HeadlessDriver::ReadLong(WindowId w, std::string_view use, Prop prop, long index) {
  return std::atol(Read(w, use, prop, index).c_str());
}

std::vector<ListRow> HeadlessDriver::Rows(WindowId w, std::string_view use) {
  BatonLock b;
  Window* win = FindWindow(w);
  if (!win) return {};
  return win->Rows(win->Control(use));
}

bool HeadlessDriver::IsOpen(WindowId w) {
  BatonLock b;
  return FindWindow(w) != nullptr;
}

// The caller's action has already run when its result arrives here as ok. A refused action settles
// too, so the model is at rest whichever way it went.
bool HeadlessDriver::act(WindowId, bool ok) {
  bool settled = Settle();
  return ok && settled;
}

bool HeadlessDriver::Type(WindowId w, std::string_view use, std::string_view text) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::Type(w, c, text));
}
bool HeadlessDriver::Press(WindowId w, std::string_view use) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::Press(w, c));
}
bool HeadlessDriver::Click(WindowId w, long x, long y, KeyCode button) { return act(w, input::MouseDown(w, x, y, button)); }
bool HeadlessDriver::RightClick(WindowId w, long x, long y, KeyCode modifiers) {
  return act(w, input::MouseDown(w, x, y, key::MouseRight | modifiers));
}
// The first press settles before the second is sent, so the program handles them as two steps. If
// the first closes or blocks the window, the second is refused.
bool HeadlessDriver::DoubleClick(WindowId w, long x, long y, KeyCode modifiers) {
  if (!act(w, input::MouseDown(w, x, y, key::MouseLeft | modifiers))) return false;
  return act(w, input::MouseDown(w, x, y, key::MouseLeftDouble | modifiers));
}
bool HeadlessDriver::Edit(WindowId w, std::string_view use, std::string_view text) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::Edit(w, c, text));
}
bool HeadlessDriver::SelectText(WindowId w, std::string_view use, long start, long end) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::SetSelection(w, c, start, end));
}
// Only a negative number passes, so the name of a button or other control is refused.
bool HeadlessDriver::ChooseMenu(WindowId w, std::string_view use) {
  int c = ControlOf(w, use);
  return act(w, c < 0 && input::Press(w, c));
}
bool HeadlessDriver::ChooseRow(WindowId w, std::string_view use, long row, KeyCode button) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::ChooseRow(w, c, row, button));
}

bool HeadlessDriver::ClickList(WindowId w, std::string_view use, long row, long zone, long column, KeyCode button) {
  const int c = ControlOf(w, use);
  return act(w, c != 0 && input::ClickList(w, c, row, zone, column, button));
}
// An empty use sends 0, which input::Key replaces by the focused control. An unknown name also
// gives 0, hence the test on use itself.
bool HeadlessDriver::Key(WindowId w, std::string_view use, KeyCode k) {
  int c = use.empty() ? 0 : ControlOf(w, use);
  return act(w, (use.empty() || c != 0) && input::Key(w, c, k));
}
// "a" becomes key 'A', "A" becomes 'A' with Shift, and "7" becomes '7'. A character of several
// bytes stays key::Character, and the text itself is passed along in each case.
bool HeadlessDriver::TypeChar(WindowId w, std::string_view use, std::string_view ch) {
  int c = use.empty() ? 0 : ControlOf(w, use);
  KeyCode k = key::Character;
  if (ch.size() == 1) {  // Latin letters and digits have virtual keys of their own
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(ch[0])));
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ') k = static_cast<KeyCode>(u);
    if (ch[0] >= 'A' && ch[0] <= 'Z') k |= key::Shift;
  }
  return act(w, (use.empty() || c != 0) && input::Key(w, c, k, ch));
}
bool HeadlessDriver::Scroll(WindowId w, std::string_view use, EventCode scroll, long thumbPos) {
  int c = ControlOf(w, use);
  return act(w, c != 0 && input::Scroll(w, c, scroll, thumbPos));
}

bool HeadlessDriver::Wheel(WindowId w, std::string_view use, long rows) {
  const int c = ControlOf(w, use);
  return act(w, c != 0 && input::Wheel(w, c, rows));
}

bool HeadlessDriver::ChooseTab(WindowId w, std::string_view sheet, long tab) {
  int c = ControlOf(w, sheet);
  return act(w, c != 0 && input::ChooseTab(w, c, tab));
}
bool HeadlessDriver::Resize(WindowId w, const Rect& r) { return act(w, input::Resize(w, r)); }
bool HeadlessDriver::Close(WindowId w) { return act(w, input::Close(w)); }

bool HeadlessDriver::Mouse(WindowId w, std::string_view use, EventCode code, long x, long y, KeyCode k) {
  const int c = use.empty() ? 0 : ControlOf(w, use);
  if (!use.empty() && c == 0) return false;
  return act(w, input::Mouse(w, c, code, x, y, k));
}

bool HeadlessDriver::DragTo(WindowId w, std::string_view use, long x, long y) {
  const int c = ControlOf(w, use);
  return act(w, c != 0 && input::Drop(w, c, x, y));
}

bool HeadlessDriver::MoveMouse(WindowId w, long x, long y) { return act(w, input::MouseMove(w, x, y)); }
bool HeadlessDriver::MouseUp(WindowId w, long x, long y) { return act(w, input::MouseUp(w, x, y)); }

bool HeadlessDriver::Drag(WindowId w, long fromX, long fromY, long toX, long toY, int steps) {
  if (!Click(w, fromX, fromY)) return false;
  // At least one step, since steps is the divisor below. From 10 to 50 in 4 steps the moves go to
  // 20, 30, 40 and 50; multiplying before dividing makes the last move land exactly on the target.
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    if (!MoveMouse(w, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps)) return false;
    // a step of the clock: the window's drag timer ticks between the moves
    if (!Advance(10)) return false;
  }
  return MouseUp(w, toX, toY);
}

// The inner block gives the baton back before act() waits for the threads. The event goes through
// Window::Post, so the checks of the input functions do not apply.
bool HeadlessDriver::Post(WindowId w, EventCode code, std::string_view use) {
  bool ok = false;
  {
    BatonLock b;
    if (Window* win = FindWindow(w)) {
      int c = use.empty() ? 0 : win->Control(use);
      if (use.empty() || c != 0) {
        win->Post(code, c);
        ok = true;
      }
    }
  }
  return act(w, ok);
}

// No open box or a value outside the list returns false without settling. A listed button the box
// lacks is refused by Press(), after settling.
bool HeadlessDriver::AnswerMessage(long buttonValue) {
  WindowId box = TopMessageBox();
  if (box == 0) return false;
  if (buttonValue == 0) return Close(box);
  const char* use = nullptr;
  switch (buttonValue) {
    case button::Ok: use = "?OK"; break;
    case button::Yes: use = "?YES"; break;
    case button::No: use = "?NO"; break;
    case button::Abort: use = "?ABORT"; break;
    case button::Retry: use = "?RETRY"; break;
    case button::Ignore: use = "?IGNORE"; break;
    case button::Cancel: use = "?CANCEL"; break;
    case button::Help: use = "?HELP"; break;
    default: return false;
  }
  return Press(box, use);
}

// The copy is made under the lock, so a test can walk it while hooks go on recording. The other
// recording getters work the same way.
std::vector<MessageArgs> HeadlessDriver::messages() const {
  std::lock_guard lk(state_->m);
  return state_->messages;
}
std::vector<std::vector<PopupItem>> HeadlessDriver::popups() const {
  std::lock_guard lk(state_->m);
  return state_->popups;
}
std::vector<FontDialogArgs> HeadlessDriver::fontDialogs() const {
  std::lock_guard lk(state_->m);
  return state_->fontDialogs;
}
std::vector<ColorDialogArgs> HeadlessDriver::colorDialogs() const {
  std::lock_guard lk(state_->m);
  return state_->colorDialogs;
}
void HeadlessDriver::QueueFontChoice(std::optional<FontChoice> font) {
  std::lock_guard lk(state_->m);
  state_->fontChoices.push_back(std::move(font));
}
void HeadlessDriver::QueueColorChoice(std::optional<long> color) {
  std::lock_guard lk(state_->m);
  state_->colorChoices.push_back(color);
}

std::vector<FileDialogArgs> HeadlessDriver::fileDialogs() const {
  std::lock_guard lk(state_->m);
  return state_->fileDialogs;
}
std::vector<std::string> HeadlessDriver::stopBoxes() const {
  std::lock_guard lk(state_->m);
  return state_->stops;
}
std::vector<HaltRecord> HeadlessDriver::halts() const {
  std::lock_guard lk(state_->m);
  return state_->halts;
}
void HeadlessDriver::QueuePopupChoice(int number) {
  std::lock_guard lk(state_->m);
  state_->popupChoices.push_back(number);
}
void HeadlessDriver::QueueFileChoice(std::optional<std::string> path) {
  std::lock_guard lk(state_->m);
  state_->fileChoices.push_back(std::move(path));
}
void HeadlessDriver::QueueStopAnswer(bool endProgram) {
  std::lock_guard lk(state_->m);
  state_->stopAnswers.push_back(endProgram);
}
// One answer is used up per message: with two queued, two messages are answered at once and the
// third opens the box.
void HeadlessDriver::QueueMessageAnswer(long buttonValue) {
  std::lock_guard lk(state_->m);
  state_->messageAnswers.push_back(buttonValue);
}

// Counts from the driver's construction: 7 beeps then and 9 now gives 2.
long HeadlessDriver::beeps() const { return BeepCount() - state_->beepsAtStart; }
bool HeadlessDriver::waitCursor() const { return WaitCursorShown(); }

}  // namespace kest::runtime
