/*
 * Turns what a user does into changes of the window model and events on the window's queue, which
 * the program handles later. Apart from SetTap, Placed and the FindDrop lookups, the public
 * functions take a Target, which holds the baton and yields no window when it is closed or blocked
 * by a modal one. They then check the control, write the new state and call Send, where a tap can
 * hold the event back. A mouse drag spans several calls that share one PressState: a press arms
 * it, the first move starts it and the release ends it.
 */
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/runtime/detail.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/input.h"
#include "platform/runtime/picture.h"
#include "platform/text/text.h"

namespace kest::runtime::input {

using namespace detail;

// Model changes of user input; friend access to the window's internals is
// not needed: the public setters notify the renderer as program changes do.
namespace {

// The lock is declared first, so the baton is held before the lookup and until the calling
// function returns; the checks, the model change and the queued event form one step. w is null for
// an unknown, closed or modally blocked window, and callers must test it.
struct Target {
  BatonLock lock;
  Window* w = nullptr;
  explicit Target(WindowId id) {
    w = FindWindow(id);
    if (w && (!w->IsOpen() || w->modalBlocked())) w = nullptr;
  }
};

// Guards the tap slot alone, so SetTap needs no baton.
std::mutex tapMutex;
// Allocated once and never deleted, so a thread that still sends events during program exit finds
// the slot intact.
Tap& TapSlot() {
  static auto* tap = new Tap;
  return *tap;
}

// A mouse press's place, which the events it causes carry.
struct Point {
  long x = 0, y = 0;
};

// The tap is copied under the mutex and called outside it, so a tap may itself call SetTap without
// locking up. When it returns false the event is dropped, but model changes made before the call
// remain.
void Send(Window* w, EventCode code, int control, KeyCode key = 0, long tab = -1, std::string_view typed = {},
          const Point* at = nullptr) {
  Tap tap;
  {
    std::lock_guard lk(tapMutex);
    tap = TapSlot();
  }
  if (tap && !tap(w->id(), Event{code, control})) return;
  QueuedEvent e{Event{code, control}, key, tab, std::string(typed)};
  // Only events with a place are marked as mouse events; a key press or a plain Press() leaves the
  // mouse fields alone.
  if (at) {
    e.mouse = true;
    e.mouseX = at->x;
    e.mouseY = at->y;
  }
  Enqueue(w, std::move(e));
}

// An event with its mouse position or drop identifier, seen by the tap too.
void Send(Window* w, QueuedEvent e) {
  Tap tap;
  {
    std::lock_guard lk(tapMutex);
    tap = TapSlot();
  }
  if (tap && !tap(w->id(), e.event)) return;
  Enqueue(w, std::move(e));
}

// Takes null, so the result of w->control() can be passed straight in. It looks only at the
// control's own flags; whether the control is really on view is a matter for w->Shown().
bool Usable(const ControlState* c) { return c && !c->hide && !c->disable; }

// More characters than the control takes: refused, never cut.
bool TooLong(const ControlState* c, std::string_view text) {
  // A maxChars of 0 means no limit. With maxChars 5, "abcde" passes and "abcdef" is too long.
  return c->maxChars > 0 && text::Length(text) > c->maxChars;
}

// The push button of a window that Enter presses: the default one.
const ControlState* DefaultButton(Window* w) {
  // The first match in control order wins. Shown() is asked as well because Usable() knows only
  // the button's own flags.
  for (const auto& b : w->controls())
    if (b.type == ControlType::Button && b.defaultButton && Usable(&b) && w->Shown(b.number)) return &b;
  return nullptr;
}


// Splits at each bar and keeps empty parts: "A|B|" gives "A", "B" and "". An empty string gives no
// choices rather than one empty choice.
std::vector<std::string> Choices(const std::string& from) {
  std::vector<std::string> out;
  size_t start = 0;
  if (from.empty()) return out;
  for (;;) {
    size_t bar = from.find('|', start);
    out.push_back(from.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// The caller must hold the baton through a Target. Negative numbers are menu items, others are
// controls. The model changes before Accepted is queued, so the program finds the new value when
// it handles the event. False means nothing was changed or sent.
bool PressLocked(Window* w, int control, KeyCode key, const Point* at = nullptr) {
  if (control < 0) {
    const MenuItemState* m = w->menuItem(control);
    if (!m || m->hide || m->disable || m->kind == MenuItemKind::Submenu) return false;
    if (m->kind == MenuItemKind::Check) w->Set(control, Prop::Checked, m->checked ? 0L : 1L);
    Send(w, EventCode::Accepted, control, key, -1, {}, at);
    return true;
  }
  const ControlState* c = w->control(control);
  if (!Usable(c)) return false;
  switch (c->type) {
    case ControlType::Check:
      // A check box is on when its value equals checkedValue, so the toggle compares the two
      // instead of reading a flag.
      w->Set(control, Prop::Checked, c->value == c->checkedValue ? 0L : 1L);
      Send(w, EventCode::Accepted, control, key, -1, {}, at);
      return true;
    // A radio button stores nothing itself: its value goes to the parent option, and Accepted
    // names the option, not the button. One without an option as parent is refused.
    case ControlType::Radio: {
      if (c->parent == 0) return false;
      const ControlState* option = w->control(c->parent);
      if (!option || option->type != ControlType::Option) return false;
      w->Set(c->parent, Prop::ScreenText, c->value);
      Send(w, EventCode::Accepted, c->parent, key, -1, {}, at);
      return true;
    }
    case ControlType::Button:
      Send(w, EventCode::Accepted, control, key, -1, {}, at);
      return true;
    case ControlType::Region:  // a click on a region is its acceptance
      // Press() passes key 0; the program then sees the left mouse button, the same key code a
      // plain click gives.
      Send(w, EventCode::Accepted, control, key != 0 ? key : key::MouseLeft, -1, {}, at);
      return true;
    default:
      return false;
  }
}

// Esc: a message box gives its cancel choice, or is closed as by its close
// box when it has none; any other window but the frame is asked to close,
// with Esc as the key code, as its close box would.
void EscapeLocked(Window* w) {
  if (w->IsMessageBox()) {
    const int cancel = w->Control("?CANCEL");
    const ControlState* c = w->control(cancel);
    if (c && Usable(c) && w->Shown(cancel)) {
      PressLocked(w, cancel, key::Esc);
      return;
    }
    Send(w, EventCode::CloseWindow, 0, key::Esc);
    return;
  }
  // A window without a system menu ignores Esc, just as the frame does.
  if (w->kind() == WindowKind::Frame || !w->desc().systemMenu) return;
  Send(w, EventCode::CloseWindow, 0, key::Esc);
}

// Returns false only for keys a list does not handle, so that Key() can go on to the window's
// default handling.
bool ListKey(Window* w, const ControlState* c, KeyCode k) {
  const long rows = static_cast<long>(c->rows.size());
  // For an imm list the selection is not moved here: the key only becomes a scroll event, and what
  // follows is up to the program.
  if (c->imm) {
    EventCode e = EventCode::None;
    switch (k) {
      case key::Down: e = EventCode::ScrollDown; break;
      case key::Up: e = EventCode::ScrollUp; break;
      case key::PgDn: e = EventCode::PageDown; break;
      case key::PgUp: e = EventCode::PageUp; break;
      case key::Home:
      case key::Ctrl | key::Home: e = EventCode::ScrollTop; break;
      case key::End:
      case key::Ctrl | key::End: e = EventCode::ScrollBottom; break;
      default: return false;
    }
    Send(w, e, c->number, k);
    return true;
  }
  long sel = c->selected;
  // At least one row, so PgUp and PgDn still move when VisibleRows gives 0.
  const long page = std::max(1L, w->VisibleRows(c->number));
  // Rows count from 1, and 0 means no selection. With 10 rows, row 9 selected and a page of 4,
  // PgDn stops at 10; Up on row 1 stays there; in an empty list each of these keys leads to 0.
  switch (k) {
    case key::Down: sel = std::min(rows, sel + 1); break;
    case key::Up: sel = std::max(rows > 0 ? 1L : 0L, sel - 1); break;
    case key::PgDn: sel = std::min(rows, sel + page); break;
    case key::PgUp: sel = std::max(rows > 0 ? 1L : 0L, sel - page); break;
    case key::Home:
    case key::Ctrl | key::Home: sel = rows > 0 ? 1 : 0; break;
    case key::End:
    case key::Ctrl | key::End: sel = rows; break;
    default: return false;
  }
  // At either end nothing changes and no event is sent, yet the key still counts as handled.
  if (sel != c->selected) {
    w->Set(c->number, Prop::Selected, sel);
    Send(w, EventCode::NewSelection, c->number, k);
  }
  return true;
}

}  // namespace

bool Press(WindowId id, int control) {
  Target t(id);
  return t.w && PressLocked(t.w, control, 0);
}

// Replaces the text and marks the control as edited but sends no event; Type() is the call that
// ends in Accepted or Rejected. Text that is too long is refused here with false.
bool Edit(WindowId id, int control, std::string_view text) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->readOnly || TooLong(c, text)) return false;
  t.w->Set(control, Prop::ScreenText, text);
  t.w->NoteEdited(control);
  return true;
}

// Characters count from 1. Start 3 with end 2 puts the cursor before the third character and
// selects nothing.
bool SetSelection(WindowId id, int control, long start, long end) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || start < 1) return false;
  t.w->Set(control, Prop::SelStart, start);
  t.w->Set(control, Prop::SelEnd, end);
  return true;
}

// Stands for typing a whole value and leaving the control. True means the input was delivered, not
// that the value was accepted: a rejected value also returns true, and the verdict is in the
// queued event.
bool Type(WindowId id, int control, std::string_view text) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->readOnly) return false;
  switch (c->type) {
    case ControlType::Entry:
    case ControlType::Text:
    case ControlType::Combo:
    case ControlType::Spin:
    case ControlType::DropList:
      break;
    default:
      return false;
  }
  // the control leaves its edited state: Accepted takes the value, Rejected
  // keeps it from the variable
  t.w->NoteEdited(control, false);
  // The screen keeps its old text here, since the new one is never set.
  if (TooLong(c, text)) {
    Send(t.w, EventCode::Rejected, control);
    return true;
  }
  // Set before the checks, so a value that is then rejected stays on screen as it was typed.
  t.w->Set(control, Prop::ScreenText, text);
  // Only the success of the conversion matters here; the converted value is not used further.
  std::string stored;
  // a password goes to no picture codec (see DeformatSecret)
  bool ok = c->password || DeformatPicture(c->picture, text, stored);
  // The text must equal one of the choices exactly: with "Yes|No", the text "no" is rejected.
  if (ok && c->type == ControlType::DropList) {
    auto choices = Choices(c->from);
    ok = std::find(choices.begin(), choices.end(), std::string(text)) != choices.end();
  }
  // Both limits are included: a range of 1 to 10 accepts 10 and rejects 11. A spin with a picture
  // is judged by its picture alone.
  if (ok && c->type == ControlType::Spin && c->picture.empty()) {
    long v = std::atol(std::string(text).c_str());
    ok = v >= c->rangeLow && v <= c->rangeHigh;
  }
  Send(t.w, ok ? EventCode::Accepted : EventCode::Rejected, control);
  return true;
}

bool ChooseRow(WindowId id, int control, long row, KeyCode button) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->type != ControlType::List) return false;
  if (row < 1 || row > static_cast<long>(c->rows.size())) return false;
  // The mouse properties and the selection are set before the events are queued, so the program
  // reads the new ones while handling them. NewSelection is sent even when the row was already
  // selected, unlike with the arrow keys.
  t.w->Set(control, Prop::MouseDownRow, row);
  t.w->Set(control, Prop::MouseDownZone, kZoneRow);
  t.w->Set(control, Prop::Selected, row);
  Send(t.w, EventCode::NewSelection, control, button);
  if (t.w->Alerted(control, button)) Send(t.w, EventCode::AlertKey, control, button);
  return true;
}

bool ClickList(WindowId id, int control, long row, long zone, long column, KeyCode button) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->type != ControlType::List) return false;
  const long rows = static_cast<long>(c->rows.size());
  // One past the last row is allowed: with 5 rows, row 6 passes and row 7 does not. Such a click
  // leaves the selection alone and can only cause an alert.
  if (row < 1 || row > rows + 1) return false;
  t.w->Set(control, Prop::MouseDownRow, row);
  t.w->Set(control, Prop::MouseDownZone, zone);
  t.w->Set(control, Prop::MouseDownField, column);
  if (row == rows + 1) {
    if (t.w->Alerted(control, button)) Send(t.w, EventCode::AlertKey, control, button);
    return true;
  }
  // The sign of the tree cell's level tells the state: a negative one, such as -2, means the row
  // is closed and sends Expanded; 0 or more sends Contracted. Neither the level nor the selection
  // is changed here.
  if (zone == kZoneExpandBox) {
    long level = 0;
    for (std::size_t i = 0; i < c->format.columns.size(); ++i) {
      if (c->format.columns[i].tree) level = CellOf(c->format, i, c->rows[static_cast<std::size_t>(row - 1)]).level;
    }
    Send(t.w, level < 0 ? EventCode::Expanded : EventCode::Contracted, control, button);
    return true;
  }
  t.w->Set(control, Prop::Selected, row);
  Send(t.w, EventCode::NewSelection, control, button);
  if (t.w->Alerted(control, button)) Send(t.w, EventCode::AlertKey, control, button);
  return true;
}

// Keys are tried in a fixed order: alerts first, then the focused or named control, then the
// window's defaults for Enter, Esc and Ctrl+F4. An alerted key therefore never reaches the
// editing, list or button handling below it.
bool Key(WindowId id, int control, KeyCode k, std::string_view typed) {
  Target t(id);
  if (!t.w) return false;
  if (control == 0) control = t.w->Focus();
  // Done before the alert test, so alerts are matched against the translated key.
  k = TranslateKey(k);
  if (t.w->Alerted(control, k)) {
    Send(t.w, EventCode::AlertKey, control, k, -1, typed);
    return true;
  }
  const ControlState* c = t.w->control(control);
  if (c && Usable(c)) {
    switch (c->type) {
      case ControlType::Entry:
      case ControlType::Text:
      case ControlType::Combo:
      case ControlType::Spin:
        // For a password the key is still used up, but the clipboard keeps what it had.
        if (k == key::CtrlC) {
          if (!c->password) SetClipboardText(c->value);
          return true;
        }
        // Cutting from a password clears the entry without copying it. In a read-only entry the
        // key goes on to the window's defaults.
        if (k == key::CtrlX && !c->readOnly) {
          if (!c->password) SetClipboardText(c->value);
          t.w->Set(control, Prop::ScreenText, std::string_view());
          return true;
        }
        if (k == key::CtrlV && !c->readOnly) {
          t.w->Set(control, Prop::ScreenText, c->value + ClipboardText());
          return true;
        }
        break;
      case ControlType::List:
        if (ListKey(t.w, c, k)) return true;
        break;
      case ControlType::Button:
      case ControlType::Check:
      case ControlType::Radio:
        // Enter on a focused button presses that one; the default button gets Enter only when the
        // focused control has not used it.
        if (k == key::Space || k == key::Enter) return PressLocked(t.w, control, k);
        break;
      default:
        break;
    }
  }
  if (k == key::Enter)
    if (const ControlState* b = DefaultButton(t.w)) return PressLocked(t.w, b->number, k);
  if (k == key::Esc) EscapeLocked(t.w);
  // Ctrl+F4 asks an MDI child to close, with the key as its key code
  if (k == (key::Ctrl | (key::F1 + 3)) && t.w->kind() == WindowKind::MdiChild && t.w->desc().systemMenu)
    Send(t.w, EventCode::CloseWindow, 0, k);
  return true;  // a key nothing wanted is swallowed
}

// The topmost control at the point decides what happens. A press without effect, such as one on a
// disabled control, still returns true, because the window did take it.
bool MouseDown(WindowId id, long x, long y, KeyCode key) {
  Target t(id);
  if (!t.w) return false;
  // The button without Ctrl, Shift and the like; key keeps them for the alert test and the events.
  const KeyCode button = key & ~key::ModifierMask;
  // every event of the press carries its place: the program reads it as
  // MouseX()/MouseY() with the key code
  const Point at{x, y};
  auto send = [&](EventCode code, int control) { Send(t.w, code, control, key, -1, {}, &at); };
  const int control = t.w->ControlAt(x, y);
  const ControlState* c = t.w->control(control);
  if (!c) {
    if (t.w->Alerted(0, key)) send(EventCode::AlertKey, 0);
    return true;
  }
  if (!Usable(c)) return true;  // a disabled control swallows the press
  const bool pressable =
      c->type == ControlType::Button || c->type == ControlType::Check || c->type == ControlType::Radio;
  // An alert replaces the usual effect: a button with this press alerted is not pushed. Focus
  // moves first, except to buttons, checks, radios and regions.
  if (t.w->Alerted(control, key)) {
    if (!pressable && c->type != ControlType::Region && t.w->Focus() != control) t.w->Select(control);
    send(EventCode::AlertKey, control);
    return true;
  }
  if (pressable) {
    // Only a plain left press works these controls; a right press or Ctrl with the left button is
    // swallowed.
    if (button != key::MouseLeft || (key & key::ModifierMask) != 0) return true;
    if (t.w->Focus() != control) t.w->Select(control);
    return PressLocked(t.w, control, key, &at);
  }
  if (c->type == ControlType::Region) {
    // a region takes no focus: a left press is its acceptance, and arms a
    // drag when the region is a drag source
    if (button == key::MouseLeft) {
      // Arms a drag only for a left press without modifiers, whereas the acceptance that follows
      // is sent with modifiers held as well.
      detail::NoteMousePress(*t.w, control, key);
      send(EventCode::Accepted, control);
    }
    return true;
  }
  if (t.w->Focus() != control) t.w->Select(control);
  return true;
}

// An empty tap lets all events through. A Send that has already copied the old tap may still call
// it after this returns, so whatever that tap refers to has to live on a little longer.
void SetTap(Tap tap) {
  std::lock_guard lk(tapMutex);
  TapSlot() = std::move(tap);
}

// Only ScrollDrag uses thumbPos, and sets it before the event so the program can read it. The
// other codes leave the model as it is and just tell the program.
bool Scroll(WindowId id, int control, EventCode scroll, long thumbPos) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->type != ControlType::List) return false;
  switch (scroll) {
    case EventCode::ScrollUp:
    case EventCode::ScrollDown:
    case EventCode::PageUp:
    case EventCode::PageDown:
    case EventCode::ScrollTop:
    case EventCode::ScrollBottom:
      break;
    case EventCode::ScrollDrag:
      t.w->Set(control, Prop::VScrollPos, thumbPos);
      break;
    default:
      return false;
  }
  Send(t.w, scroll, control);
  return true;
}

// Each row is an event of its own: -3 queues three ScrollUp events, 2 queues two ScrollDown
// events, and 0 queues nothing but still returns true.
bool Wheel(WindowId id, int control, long rows) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->type != ControlType::List) return false;
  for (long i = 0; i < std::abs(rows); ++i)
    Send(t.w, rows < 0 ? EventCode::ScrollUp : EventCode::ScrollDown, control, key::MouseWheel);
  return true;
}

// Needs at least one scroll bar. Both positions are set before the single event, which does not
// say which of them moved.
bool ScrollImage(WindowId id, int control, long horizontal, long vertical) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(control);
  if (!Usable(c) || c->type != ControlType::Image || (!c->hscroll && !c->vscroll)) return false;
  t.w->Set(control, Prop::HScrollPos, horizontal);
  t.w->Set(control, Prop::VScrollPos, vertical);
  Send(t.w, EventCode::ScrollDrag, control);
  return true;
}

// Tabs are counted by their parent and numbered from 1, so a sheet with 3 tabs takes 1 to 3. The
// new tab is not set here: it travels in the NewSelection event, queued behind TabChanging.
bool ChooseTab(WindowId id, int sheet, long tab) {
  Target t(id);
  if (!t.w) return false;
  const ControlState* c = t.w->control(sheet);
  if (!Usable(c) || c->type != ControlType::Sheet) return false;
  long tabs = 0;
  for (const auto& x : t.w->controls())
    if (x.type == ControlType::Tab && x.parent == sheet) ++tabs;
  if (tab < 1 || tab > tabs) return false;
  // the program sees the old tab while it handles TabChanging
  Send(t.w, EventCode::TabChanging, sheet);
  Send(t.w, EventCode::NewSelection, sheet, 0, tab);
  return true;
}

namespace {

// The one mouse of the screen: a left press on a drag source arms a drag,
// the first move with the button held starts it, the release ends it.
struct PressState {
  // 0 means no drag is armed. NoteMousePress sets window, source and key together.
  WindowId window = 0;
  int source = 0;  // the control pressed, when it is a drag source
  KeyCode key = 0;
  // Set by the first move, so Dragging is sent once per drag and a press released without a move
  // ends no drag.
  bool dragging = false;
};
PressState& Pressed() {  // guarded by the baton
  static PressState p;
  return p;
}

QueuedEvent MouseEvent(EventCode code, int control, long x, long y, KeyCode key) {
  QueuedEvent e{Event{code, control}, key, -1, {}};
  e.mouse = true;
  e.mouseX = x;
  e.mouseY = y;
  return e;
}

// Goes straight to Enqueue, past the tap: this only reports where the mouse is, with no event code
// for the program.
void PostPosition(Window* w, long x, long y) {
  QueuedEvent e = MouseEvent(EventCode::None, 0, x, y, 0);
  e.positionOnly = true;
  Enqueue(w, std::move(e));
}

// Reads from index 1 up to the first blank entry, so anything after a gap is not seen: "A", "B",
// blank, "C" gives "A" and "B".
std::vector<std::string> Identifiers(const Window& w, int control, Prop prop) {
  std::vector<std::string> ids;
  for (long i = 1;; ++i) {
    std::string id = w.Get(control, prop, i);
    if (text::TrimRight(id).empty()) break;
    ids.push_back(std::move(id));
  }
  return ids;
}

// The end of a drag from source: EVENT:Drag on the source and, when the
// point lies on something that takes one of its identifiers, EVENT:Drop
// there; both carry the drop identifier (blank: it landed on nothing).
void ReleaseDrag(Window* w, int source, long x, long y, KeyCode key) {
  const DropPlace place = FindDrop(*w, source, x, y);
  QueuedEvent drag = MouseEvent(EventCode::Drag, source, x, y, key);
  drag.drop = true;
  drag.dropId = place.id;
  Send(w, drag);
  // The source has had its Drag event by now, with a blank identifier, so it learns of the end
  // even when nothing took the drop.
  if (place.id.empty()) return;
  QueuedEvent drop = MouseEvent(EventCode::Drop, place.control, x, y, key);
  drop.drop = true;
  drop.dropId = place.id;
  Send(w, drop);
}

}  // namespace

// Looks for the control that takes the drop and falls back to the window itself, control 0. A
// default DropPlace, with a blank id, means no taker; a source without drag identifiers never
// finds one.
DropPlace FindDrop(const Window& w, int source, long x, long y) {
  const std::vector<std::string> drags = Identifiers(w, source, Prop::DragID);
  if (drags.empty()) return {};
  // beyond the window nothing takes a drop (a window of no size has no edge)
  const Rect at = w.position();
  if (x < 0 || y < 0 || (at.w > 0 && x > at.w) || (at.h > 0 && y > at.h)) return {};
  auto takes = [&](int control) -> std::string {
    // The target's order decides when several identifiers match: if the source offers X and Y and
    // the target lists Y before X, the result is Y.
    for (const std::string& id : Identifiers(w, control, Prop::DropID))
      if (std::find(drags.begin(), drags.end(), id) != drags.end()) return id;
    return {};
  };
  const std::vector<int> order = w.Stacking();
  // Walked from the end, so of overlapping controls the later in stacking order is asked first.
  // One that takes none of the identifiers does not hide those beneath; the search goes on.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const ControlState* c = w.control(*it);
    if (c->type == ControlType::None || c->number == source || !w.Shown(c->number)) continue;
    // Both edges count as inside: a control at x 10 with width 20 takes 10 to 30.
    if (x < c->at.x || y < c->at.y || x > c->at.x + c->at.w || y > c->at.y + c->at.h) continue;
    if (std::string id = takes(c->number); !id.empty()) return DropPlace{c->number, id};
  }
  if (std::string id = takes(0); !id.empty()) return DropPlace{0, id};
  return {};
}

std::string DropTarget(const Window& w, int source, long x, long y) { return FindDrop(w, source, x, y).id; }

bool Mouse(WindowId id, int control, EventCode code, long x, long y, KeyCode key) {
  Target t(id);
  if (!t.w) return false;
  // An Accepted event stands for a press, so it arms a drag or, when the control is no drag
  // source, drops one armed earlier. Other codes leave the press state alone.
  if (code == EventCode::Accepted) detail::NoteMousePress(*t.w, control, key);
  Send(t.w, MouseEvent(code, control, x, y, key));
  return true;
}

bool MouseMove(WindowId id, long x, long y) {
  Target t(id);
  if (!t.w) return false;
  PostPosition(t.w, x, y);
  PressState& p = Pressed();
  // The position is posted on every move, but Dragging only on the first one after the press, with
  // the key of that press.
  if (p.window == id && p.source != 0 && !p.dragging) {
    p.dragging = true;
    Send(t.w, MouseEvent(EventCode::Dragging, p.source, x, y, p.key));
  }
  return true;
}

bool MouseUp(WindowId id, long x, long y) {
  const PressState p = Pressed();
  // Cleared before the window is checked, so the release ends the drag even when the window has
  // been closed or blocked meanwhile.
  Pressed() = PressState{};
  Target t(id);
  if (!t.w) return false;
  PostPosition(t.w, x, y);
  // The release must come in the window of the press, and the source is looked up again because
  // the control may have gone during the drag.
  if (p.window == id && p.dragging && t.w->control(p.source)) ReleaseDrag(t.w, p.source, x, y, p.key);
  return true;
}

// Plays the end of a drag in one call, with no press or Dragging event before it. Clearing the
// press state keeps a later MouseUp from ending the same drag twice.
bool Drop(WindowId id, int source, long x, long y) {
  Target t(id);
  if (!t.w || !t.w->control(source)) return false;
  Pressed() = PressState{};
  ReleaseDrag(t.w, source, x, y, key::MouseLeft);
  return true;
}

bool Focus(WindowId id, int control) {
  Target t(id);
  if (!t.w || !Usable(t.w->control(control))) return false;
  t.w->Select(control);
  return true;
}

// The old position is read before the change to tell which events are due. From (0, 0) at 100 by
// 50 to (10, 0) at 100 by 80 sends Sized, then Moved; an unchanged rectangle sends neither.
bool Resize(WindowId id, const Rect& r) {
  Target t(id);
  if (!t.w) return false;
  const Rect old = t.w->position();
  t.w->SetPosition(0, r);
  if (old.w != r.w || old.h != r.h) Send(t.w, EventCode::Sized, 0);
  if (old.x != r.x || old.y != r.y) Send(t.w, EventCode::Moved, 0);
  return true;
}

// Records a position without sending events. It takes the baton itself instead of a Target, so a
// window blocked by a modal one can still be placed.
bool Placed(WindowId id, const Rect& r) {
  BatonLock lock;
  Window* w = FindWindow(id);
  if (!w || !w->IsOpen()) return false;
  w->SetPosition(0, r);
  return true;
}

// Sends its two events on each call, even when the window was already in that state.
bool Maximize(WindowId id, bool on) {
  Target t(id);
  if (!t.w) return false;
  t.w->Set(0, Prop::Maximize, on ? 1L : 0L);
  Send(t.w, on ? EventCode::Maximized : EventCode::Restored, 0);
  Send(t.w, EventCode::Sized, 0);
  return true;
}

// Sends no Sized event, unlike Maximize.
bool Iconize(WindowId id, bool on) {
  Target t(id);
  if (!t.w) return false;
  t.w->Set(0, Prop::Iconize, on ? 1L : 0L);
  Send(t.w, on ? EventCode::Iconized : EventCode::Restored, 0);
  return true;
}

// Only queues the request: the window is still open when this returns.
bool Close(WindowId id) {
  Target t(id);
  if (!t.w) return false;
  Send(t.w, EventCode::CloseWindow, 0);
  return true;
}

bool Activate(WindowId id) {
  Target t(id);
  if (!t.w) return false;
  Send(t.w, EventCode::GainFocus, 0);
  return true;
}

}  // namespace kest::runtime::input

namespace kest::runtime::detail {

// The caller holds the baton. The old state is cleared first, so a press on anything that is not a
// drag source also disarms an earlier one. A drag needs a plain left press and a control whose
// first DragID is not blank.
void NoteMousePress(Window& w, int control, KeyCode key) {
  auto& p = input::Pressed();
  p = {};
  if (key != key::MouseLeft || control == 0 || !w.control(control)) return;
  if (text::TrimRight(w.Get(control, Prop::DragID, 1)).empty()) return;
  p.window = w.id();
  p.source = control;
  p.key = key;
}

}  // namespace kest::runtime::detail
