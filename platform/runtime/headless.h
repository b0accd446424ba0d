// The headless driver: window models with no renderer, for tests. A test
// starts procedures, waits until every logical thread waits (Settle), reads
// controls and acts as a user would. It installs a manual clock, records
// message boxes, popups, file dialogs, beeps and program stops, and answers
// popups and file dialogs from queues the test fills.
#pragma once

#include "platform/datetime/datetime.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/input.h"
#include "platform/runtime/window.h"

namespace kest::runtime {

struct HaltRecord {
  int level = 0;
  std::string message;
  ThreadId thread = 0;
};

class HeadlessDriver {
 public:
  HeadlessDriver();   // installs its clock, responders and halt handler
  ~HeadlessDriver();  // closes down what still runs and restores the defaults
  HeadlessDriver(const HeadlessDriver&) = delete;
  HeadlessDriver& operator=(const HeadlessDriver&) = delete;

  // The program's clock while the driver lives: the windows' timers and
  // the file layer's waits both follow it. A FakeClock the test installed
  // before the driver is kept; otherwise the driver installs its own.
  datetime::FakeClock& clock() { return *clock_; }
  // Moves the clock on and settles.
  bool Advance(std::int64_t ms);

  ThreadId Start(std::string_view procedure, long stack = 25000);
  ThreadId Start(Procedure procedure, long stack = 25000);
  // Waits until every logical thread waits for an event, for time or has
  // ended. False when that did not happen within the limit (real time).
  bool Settle(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits until every logical thread has ended.
  bool WaitAllEnded(std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Windows: the top one of a thread (0: the newest open window of all).
  WindowId Top(ThreadId thread = 0);
  WindowId Find(std::string_view labelOrTitle);  // newest window whose label or title matches
  WindowId TopMessageBox();                      // newest open message box, 0 none
  int ControlOf(WindowId w, std::string_view use);

  // Reading.
  std::string Read(WindowId w, std::string_view use, Prop prop = Prop::ScreenText, long index = 0);
  long ReadLong(WindowId w, std::string_view use, Prop prop, long index = 0);
  std::vector<ListRow> Rows(WindowId w, std::string_view use);
  bool IsOpen(WindowId w);

  // Acting; each settles afterwards and returns false when the action was
  // refused (unknown window or control, modal block) or did not settle.
  bool Type(WindowId w, std::string_view use, std::string_view text);
  bool Press(WindowId w, std::string_view use);
  // Mouse presses at (x, y) of the client area, in the window's units, with
  // modifiers (key::Ctrl, key::Shift) held: each reaches what lies topmost
  // there and takes the mouse (input::MouseDown). A double click is a left
  // press followed by the double-click press.
  bool Click(WindowId w, long x, long y, KeyCode button = key::MouseLeft);
  bool RightClick(WindowId w, long x, long y, KeyCode modifiers = 0);
  bool DoubleClick(WindowId w, long x, long y, KeyCode modifiers = 0);
  // Typing without leaving the entry (input::Edit).
  bool Edit(WindowId w, std::string_view use, std::string_view text);
  // The cursor put before character start of an entry (end = start - 1),
  // or characters start..end selected (input::SetSelection).
  bool SelectText(WindowId w, std::string_view use, long start, long end);
  bool ChooseMenu(WindowId w, std::string_view use);
  bool ChooseRow(WindowId w, std::string_view use, long row, KeyCode button = key::MouseLeft);
  // A click on a list's row, expand box or column header (input::ClickList).
  bool ClickList(WindowId w, std::string_view use, long row, long zone, long column,
                 KeyCode button = key::MouseLeft);
  bool Key(WindowId w, std::string_view use, KeyCode k);  // use "" = the focus
  // Types one character as a keyboard would (a Cyrillic letter arrives as
  // key::Character with the letter in KeyChar()).
  bool TypeChar(WindowId w, std::string_view use, std::string_view ch);
  bool Scroll(WindowId w, std::string_view use, EventCode scroll, long thumbPos = 0);
  bool Wheel(WindowId w, std::string_view use, long rows);  // input::Wheel
  bool ChooseTab(WindowId w, std::string_view sheet, long tab);
  bool Resize(WindowId w, const Rect& r);
  bool Close(WindowId w);
  bool Post(WindowId w, EventCode code, std::string_view use = {});
  // The mouse: an event at (x, y) on a control (use "" = the window) with
  // the thread's mouse position set (EVENT:Accepted: a press there); the
  // end of a drag from a control at (x, y), as a release there would end it.
  bool Mouse(WindowId w, std::string_view use, EventCode code, long x, long y, KeyCode k = key::MouseLeft);
  bool DragTo(WindowId w, std::string_view use, long x, long y);
  // The mouse moved to (x, y) (input::MouseMove); the button released there.
  bool MoveMouse(WindowId w, long x, long y);
  bool MouseUp(WindowId w, long x, long y);
  // A left press at `from`, then `steps` moves toward `to` with the clock
  // 10 ms on after each (a window's drag timer ticks between them), then
  // the release at `to`.
  bool Drag(WindowId w, long fromX, long fromY, long toX, long toY, int steps = 4);
  // Presses the button of the newest message box (button::Ok ...; 0 the close box).
  bool AnswerMessage(long buttonValue);

  // Recorded dialogs; queued answers (an empty queue answers 0 / cancel).
  std::vector<MessageArgs> messages() const;
  std::vector<std::vector<PopupItem>> popups() const;
  std::vector<FileDialogArgs> fileDialogs() const;
  std::vector<std::string> stopBoxes() const;
  std::vector<HaltRecord> halts() const;
  void QueuePopupChoice(int number);
  void QueueFileChoice(std::optional<std::string> path);
  // Font and colour dialogs, answered from queues (empty: cancelled).
  std::vector<FontDialogArgs> fontDialogs() const;
  std::vector<ColorDialogArgs> colorDialogs() const;
  void QueueFontChoice(std::optional<FontChoice> font);
  void QueueColorChoice(std::optional<long> color);
  void QueueStopAnswer(bool endProgram);
  // Messages: shown as the runtime's modal box (answer with AnswerMessage);
  // with answers queued here they are answered at once instead.
  void QueueMessageAnswer(long buttonValue);

  long beeps() const;
  bool waitCursor() const;

 private:
  struct State;
  std::unique_ptr<datetime::FakeClock> ownClock_;
  datetime::FakeClock* clock_ = nullptr;
  datetime::Clock* previousClock_ = nullptr;
  std::shared_ptr<State> state_;
  bool act(WindowId w, bool ok);
};

}  // namespace kest::runtime
