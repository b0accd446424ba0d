/*
 * Keeps each window as a plain in-memory model: controls, menu items, texts, drawings and an event
 * queue, with changes passed to observers through notify. The constructor copies a description
 * into changeable state; Open translates the texts, enters the window in the registry shared by
 * all threads and queues its first event. The program then calls Accept until it returns false,
 * and Close takes the window out again and wakes the window below it. Display carries variables to
 * the screen values and Update carries them back, so an event is handed out after typed text has
 * been stored. The registry, the queues and the thread records are guarded by the mutex in G(),
 * while the control state itself has no lock of its own here.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/runtime/clock.h"
#include "platform/runtime/detail.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::runtime {

using namespace detail;

// --- units -------------------------------------------------------------------
// One horizontal dialog unit is a quarter of the average character width of
// the font the windows are drawn in, one vertical unit an eighth of its
// height. Until a view tells its font, the units are those of a 6 x 13 pixel
// character cell (3/2 and 13/8 pixel).
namespace {
// Atomic because the base may be set on one thread while another converts units; no lock is taken
// on this path.
std::atomic<double> g_unit_x{1.5}, g_unit_y{13.0 / 8.0};
long Round(double v) { return std::lround(v); }
}  // namespace
// A size of zero or less puts that axis back to its default. A font 8 pixels wide and 16 high
// gives 2 pixels per unit on both axes.
void SetDialogUnitBase(double char_width_px, double char_height_px) {
  g_unit_x = char_width_px > 0 ? char_width_px / 4 : 1.5;
  g_unit_y = char_height_px > 0 ? char_height_px / 8 : 13.0 / 8.0;
}
double PxPerDuX() { return g_unit_x; }
double PxPerDuY() { return g_unit_y; }
// Results are rounded to the nearest whole number, halves away from zero, so a round trip is exact
// only for some values. With the default base 8 vertical units are 13 pixels, and 1 horizontal
// unit is 1.5, hence 2 pixels.
long DuToPxX(long du) { return Round(static_cast<double>(du) * g_unit_x); }
long DuToPxY(long du) { return Round(static_cast<double>(du) * g_unit_y); }
long PxToDuX(long px) { return Round(static_cast<double>(px) / g_unit_x); }
long PxToDuY(long px) { return Round(static_cast<double>(px) / g_unit_y); }

namespace {
std::mutex g_desktop_mutex;
Rect g_desktop;
}  // namespace
void SetDesktopArea(const Rect& px) {
  std::lock_guard lock(g_desktop_mutex);
  g_desktop = px;
}
Rect DesktopArea() {
  std::lock_guard lock(g_desktop_mutex);
  return g_desktop;
}

// Layout units are a fixed two pixels and do not follow the font; every other unit goes through
// the dialog unit base.
long UnitToPxX(WindowUnit unit, long v) { return unit == WindowUnit::Layout ? v * 2 : DuToPxX(v); }
long UnitToPxY(WindowUnit unit, long v) { return unit == WindowUnit::Layout ? v * 2 : DuToPxY(v); }
// Plain integer division would round negative values towards zero and make two pixels on each side
// of the origin share unit 0. This rounds down on both sides: 3 pixels give 1, -1 gives -1, -3
// gives -2 and -4 gives -2.
long PxToUnitX(WindowUnit unit, long px) {
  return unit == WindowUnit::Layout ? (px >= 0 ? px / 2 : -((-px + 1) / 2)) : PxToDuX(px);
}
long PxToUnitY(WindowUnit unit, long px) {
  return unit == WindowUnit::Layout ? (px >= 0 ? px / 2 : -((-px + 1) / 2)) : PxToDuY(px);
}

// One full character height, as a vertical dialog unit is an eighth of it.
long DefaultLineHeight() { return 8; }

// --- bindings ----------------------------------------------------------------
Binding Bind(std::string& v) {
  // The two lambdas hold a reference to v, so the variable must outlive each window or control
  // state that keeps the binding.
  return Binding{[&v] { return v; }, [&v](const std::string& s) { v = s; }};
}
Binding Bind(long& v) {
  // Text that does not start with a number is stored as 0, and digits before other characters
  // still count: "12x" stores 12.
  return Binding{[&v] { return std::to_string(v); }, [&v](const std::string& s) { v = std::atol(s.c_str()); }};
}
Binding Bind(int& v) {
  return Binding{[&v] { return std::to_string(v); }, [&v](const std::string& s) { v = std::atoi(s.c_str()); }};
}

// --- texts and resources -------------------------------------------------------
namespace {
// Guards both the translator and the resource directory when they are set.
std::mutex textMutex;
TextTranslator& TranslatorSlot() {
  // Allocated once and not freed, so the slot can still be used while static objects are being
  // destroyed at program end.
  static auto* t = new TextTranslator;
  return *t;
}
std::string& ResourceSlot() {
  static auto* s = new std::string;
  return *s;
}
}  // namespace

void SetTextTranslator(TextTranslator translator) {
  std::lock_guard lk(textMutex);
  TranslatorSlot() = std::move(translator);
}

std::string TranslateText(int number, const std::string& defaultText) {
  // The translator is copied under the lock and called after it is released. A translator may
  // therefore call TranslateText itself; with the lock still held that would deadlock, since
  // std::mutex is not recursive.
  TextTranslator t;
  {
    std::lock_guard lk(textMutex);
    t = TranslatorSlot();
  }
  // Number 0 marks a text without a translation, and without a translator each text keeps its
  // default.
  if (number == 0 || !t) return defaultText;
  return t(number, defaultText);
}

void SetResourceDir(std::string dir) {
  std::lock_guard lk(textMutex);
  ResourceSlot() = std::move(dir);
}
const std::string& ResourceDir() { return ResourceSlot(); }

// --- helpers -----------------------------------------------------------------
namespace {
// Types whose value is exchanged with a bound variable by Display and Update. A variable on
// another type, such as a Radio, is ignored there, because a Radio's value is the choice it stands
// for.
bool HasValue(ControlType t) {
  switch (t) {
    case ControlType::Entry:
    case ControlType::Text:
    case ControlType::Combo:
    case ControlType::Spin:
    case ControlType::DropList:
    case ControlType::Check:
    case ControlType::Option:
    case ControlType::String:
    case ControlType::Progress:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Open, ControlAt and Select use this to pass over controls that cannot have the keyboard or a
// press. Sheet is not in the list, so callers that must also pass over it test for it themselves.
bool TakesNoInput(ControlType t) {
  switch (t) {
    case ControlType::String:
    case ControlType::Image:
    case ControlType::Line:
    case ControlType::Box:
    case ControlType::Ellipse:
    case ControlType::Prompt:
    case ControlType::Option:
    case ControlType::Group:
    case ControlType::Tab:
    case ControlType::Menu:
    case ControlType::Item:
    case ControlType::Panel:
    case ControlType::Progress:
    case ControlType::None:
      return true;
    default:
      return false;
  }
}

namespace {

// Controls whose PROP:Text is their screen value.
bool TextIsValue(ControlType t) {
  return t == ControlType::Entry || t == ControlType::Text || t == ControlType::Combo || t == ControlType::Spin ||
         t == ControlType::DropList;
}

std::string Bool(bool b) { return b ? "1" : "0"; }
// Blank and a lone "0" are false and everything else is true, including "00" and "no".
bool ToBool(std::string_view v) {
  std::string t(text::Trim(v));
  return !t.empty() && t != "0";
}
// The copy into a std::string is needed because atol wants a terminating zero, which a string_view
// does not promise. Blank or non-numeric text gives 0.
long ToLong(std::string_view v) { return std::atol(std::string(v).c_str()); }

// Removes the accelerator marks of a caption and turns a doubled mark into one plain character:
// "&Save" becomes "Save" and "A&&B" becomes "A&B".
std::string StripAmp(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

// Empty parts are kept, so "a||b" gives three choices with a blank one in the middle. An empty
// string gives no choice at all rather than one blank choice.
std::vector<std::string> SplitBar(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t bar = s.find('|', start);
    out.emplace_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// Splits at line feeds and drops a carriage return before them. A final line feed adds an empty
// last line, and even empty text gives one line, which is why Prop::LineCount tests for empty text
// first.
std::vector<std::string> Lines(const std::string& v) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = v.find('\n', start);
    std::string line = v.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}
}  // namespace

// --- window ------------------------------------------------------------------
Window::Window(const WindowDesc& desc) : desc_(desc) {
  title_ = desc_.title;
  at_ = desc_.at;
  maximized_ = desc_.maximized;
  resizable_ = desc_.resizable;
  timer_ = desc_.timer;
  status_.assign(desc_.statusZones.size(), std::string());
  int n = 0;
  for (const ControlDesc& d : desc_.controls) {
    ControlState c;
    c.number = ++n;
    c.use = d.use;
    c.type = d.type;
    c.at = d.at;
    c.text = d.text;
    c.tip = d.tip;
    c.msg = d.msg;
    c.picture = d.picture;
    c.icon = d.icon;
    c.from = d.from;
    c.variable = d.variable;
    if (TextIsValue(d.type) && d.type != ControlType::DropList) {
      // A limit of 0 means that side sets none. With both given the smaller one counts: a picture
      // of 10 characters over a field of 8 allows 8, and no picture over the same field also
      // allows 8.
      const size_t picture = PictureMaxChars(d.picture), field = d.variable.width;
      c.maxChars = picture == 0 ? field : field == 0 ? picture : std::min(picture, field);
    }
    c.hide = d.hide;
    c.disable = d.disable;
    c.readOnly = d.readOnly;
    c.password = d.password;
    c.imm = d.imm;
    c.vscroll = d.vscroll;
    c.defaultButton = d.defaultButton;
    c.required = d.required;
    c.toolbar = d.toolbar;
    c.rangeLow = d.rangeLow;
    c.rangeHigh = d.rangeHigh;
    c.step = d.step;
    c.lineHeight = d.lineHeight > 0 ? d.lineHeight : DefaultLineHeight();
    c.alerts = d.alerts;
    c.formatText = d.format;
    c.format = ParseListFormat(d.format);
    if (d.type == ControlType::Check) {
      // A check box is on when its value equals checkedValue. "0" is its off value, the same one
      // that setting Prop::Checked to false writes.
      c.checkedValue = d.value.empty() ? "1" : d.value;
      c.value = "0";
    } else if (d.type == ControlType::Radio) {
      c.value = d.value.empty() ? StripAmp(d.text) : d.value;
    } else if (d.type == ControlType::Image) {
      c.value.clear();
    }
    // Tabs are counted from 1 in Shown, so a new sheet starts with its first tab chosen.
    if (d.type == ControlType::Sheet) c.selected = 1;
    c.z = n;
    controls_.push_back(std::move(c));
  }
  topZ_ = n;
  // Parents are resolved by name in a second pass, so a child may be described before its parent.
  // The menu is still empty at this point, so the name can match only a control.
  for (size_t i = 0; i < controls_.size(); ++i)
    if (!desc_.controls[i].parent.empty()) controls_[i].parent = Control(desc_.controls[i].parent);
  int nextId = -1;
  for (const MenuItemDesc& d : desc_.menu) {
    MenuItemState m;
    m.kind = d.kind;
    m.use = d.use;
    m.text = d.text;
    m.icon = d.icon;
    m.msg = d.msg;
    m.hide = d.hide;
    m.disable = d.disable;
    m.variable = d.variable;
    m.windowList = d.windowList;
    if (d.kind != MenuItemKind::Separator) {
      // Items without an id of their own get negative ones, which keeps them apart from control
      // numbers. The counter always drops below the id just used: after -1 and an explicit -10 the
      // next automatic id is -11. Separators take part in neither.
      m.id = d.id != 0 ? d.id : nextId;
      nextId = std::min(nextId, m.id) - 1;
    }
    menu_.push_back(std::move(m));
  }
  // A second pass again, so that an item may come before its submenu. The search does not stop at
  // the first match, so with two submenus of the same name the later one becomes the parent.
  for (size_t i = 0; i < menu_.size(); ++i) {
    const std::string& parent = desc_.menu[i].parent;
    if (parent.empty()) continue;
    for (auto& m : menu_)
      if (m.kind == MenuItemKind::Submenu && text::Upper(m.use) == text::Upper(parent)) menu_[i].parent = m.id;
  }
}

// The registry and the queues hold bare pointers to the window, so it must be taken out of them
// before its memory goes, also when the stack unwinds.
Window::~Window() {
  if (open_) Close();
}

// Must run on the thread that is to serve the window, as that thread is recorded as its owner.
// Calling it on an open window does nothing; after a Close the window can be opened again.
void Window::Open() {
  if (open_) return;
  // numbered texts
  if (desc_.titleNumber) title_ = TranslateText(desc_.titleNumber, desc_.title);
  // controls made before the window opened have no description of their own
  for (size_t i = 0; i < controls_.size() && i < desc_.controls.size(); ++i) {
    const ControlDesc& d = desc_.controls[i];
    if (d.textNumber) controls_[i].text = TranslateText(d.textNumber, d.text);
    if (d.tipNumber) controls_[i].tip = TranslateText(d.tipNumber, d.tip);
    if (d.msgNumber) controls_[i].msg = TranslateText(d.msgNumber, d.msg);
    // (a format the program set itself before the window opened stays)
    if (!d.formatPieces.empty() && controls_[i].formatText == d.format) {
      // The list format is put together from its fixed parts and the translated column headers; a
      // piece with header number 0 adds its fixed part alone. Text and parsed form are replaced
      // together, as the one is read back by programs and the other is used for layout.
      std::string format;
      for (const ControlDesc::FormatPiece& p : d.formatPieces)
        format += p.fixed + (p.header != 0 ? TranslateText(p.header, std::string()) : std::string());
      controls_[i].formatText = format;
      controls_[i].format = ParseListFormat(format);
    }
    // A radio button without a value of its own stands for its caption, so its value must follow
    // the translated text.
    if (controls_[i].type == ControlType::Radio && d.value.empty()) controls_[i].value = StripAmp(controls_[i].text);
  }
  for (size_t i = 0; i < menu_.size(); ++i)
    if (desc_.menu[i].textNumber) menu_[i].text = TranslateText(desc_.menu[i].textNumber, desc_.menu[i].text);
  // the first control in sight that takes input (a shape or a control on
  // a tab not chosen cannot have the keyboard)
  for (auto& c : controls_)
    if (c.type != ControlType::Button && c.type != ControlType::Tab && c.type != ControlType::Sheet &&
        !TakesNoInput(c.type) && !c.hide && !c.disable && !c.toolbar && focus_ == 0 && Shown(c.number))
      focus_ = c.number;
  {
    Global& g = G();
    std::lock_guard lk(g.m);
    // Numbers are counted up and not reused, so the id of a closed window does not come to mean
    // another window. Opening the same object again gives it a new id.
    id_ = g.nextWindowId++;
    thread_ = ThreadContext::current().id();
    g.windows.push_back(this);
    g.queues[this];
    // A thread without a record, such as a test's main thread, gets no window stack. Its windows
    // then count as not blocked, and TopWindowOf does not find them.
    if (ThreadRec* r = RecOf(thread_)) r->windows.push_back(this);
    // Queued in the same locked step that makes the window visible to other threads, so no event
    // posted from elsewhere can come before it.
    g.queues[this].push_back(QueuedEvent{Event{EventCode::OpenWindow, 0}, 0, -1, {}});
    g.cv.notify_all();
  }
  // Set before Display, because notify stays silent for a window that is not open.
  open_ = true;
  loopEnded_ = false;
  // the close that ended an earlier opening is not this one's
  closingEvent_ = false;
  refuse_ = false;
  // The timer interval is in hundredths of a second and the clock in milliseconds: a timer_ of 100
  // is due after 1000 ms. Zero or less switches it off.
  nextTimer_ = timer_ > 0 ? CurrentClock().NowMs() + timer_ * 10 : 0;
  Display();
  NotifyOpened(*this);
}

// A second call returns at once, so a program may close the window itself and leave the destructor
// nothing to do.
void Window::Close() {
  if (!open_) return;
  const bool frame = desc_.kind == WindowKind::Frame;
  // While an exception unwinds the stack this step is skipped, so the frame then closes without
  // asking the other threads to end or waiting for them.
  if (frame && std::uncaught_exceptions() == 0) {
    // the frame goes last: every other thread leaves through its exit routine
    const ThreadId me = thread_;
    {
      std::lock_guard lk(G().m);
      G().closingDown = true;
      for (auto& [id, rec] : G().threads) {
        // Only the top window of each thread is told. The windows below it get their turn as each
        // one above closes, because closingDown makes Close pass the event on.
        if (id == me || rec->ended || rec->windows.empty()) continue;
        G().queues[rec->windows.back()].push_back(QueuedEvent{Event{EventCode::CloseDown, 0}, 0, -1, {}});
      }
      G().cv.notify_all();
    }
    // Waits without a time limit until every other logical thread has ended, those without a
    // window included. A thread that refuses to close keeps the frame waiting here.
    std::unique_lock lk(G().m);
    WaitLocked(
        lk,
        [me] {
          for (auto& [id, rec] : G().threads)
            if (id != me && !rec->ended) return false;
          return true;
        },
        -1);
  }
  Window* newTop = nullptr;
  {
    Global& g = G();
    std::lock_guard lk(g.m);
    g.windows.erase(std::remove(g.windows.begin(), g.windows.end(), this), g.windows.end());
    // Events still waiting for this window are dropped with its queue.
    g.queues.erase(this);
    if (ThreadRec* r = RecOf(thread_)) {
      r->windows.erase(std::remove(r->windows.begin(), r->windows.end(), this), r->windows.end());
      if (!r->windows.empty()) newTop = r->windows.back();
    }
    if (newTop) {
      // The window that is now on top normally learns that it has the focus back. During a
      // shutdown it is told to close instead: with a form above a browse, the form gets CloseDown
      // first and the browse gets it once the form has gone.
      EventCode back = g.closingDown ? EventCode::CloseDown : EventCode::GainFocus;
      g.queues[newTop].push_back(QueuedEvent{Event{back, 0}, 0, -1, {}});
    }
    // Reset only by the frame, after the other threads have left, so that a frame opened later
    // starts without a pending shutdown.
    if (frame) g.closingDown = false;
    g.cv.notify_all();
  }
  open_ = false;
  NotifyClosed(*this);
  // what was typed into a password entry goes with the window
  for (ControlState& c : controls_)
    if (c.password) WipeSecret(c.value);
}

// A window is blocked while a window opened later on the same thread is still open above it.
// Windows of other threads do not matter.
bool Window::modalBlocked() const {
  std::lock_guard lk(G().m);
  ThreadRec* r = RecOf(thread_);
  return r && !r->windows.empty() && r->windows.back() != this;
}

// One turn of the accept loop. It waits for an event or the timer, stores what was typed, sets the
// thread's key and mouse values, and returns true with the event in event_. False means that the
// loop is over.
bool Window::Accept() {
  if (!open_ || loopEnded_) return false;
  // A close event has been handed out in the turn before, and the program did not refuse it, so
  // the loop ends now. Ending one turn late gives the program the chance to call RefuseClose while
  // it handles the event.
  if (closingEvent_ && !refuse_) {
    loopEnded_ = true;
    return false;
  }
  // Both flags are valid for one event only: a refusal does not carry over to the next close.
  closingEvent_ = false;
  refuse_ = false;
  QueuedEvent got;
  bool timer = false;
  {
    std::unique_lock lk(G().m);
    auto& q = G().queues[this];
    auto has = [&] {
      // Also true without any event once the timer is due, so the wait ends for either reason.
      return !q.empty() || (timer_ > 0 && CurrentClock().NowMs() >= nextTimer_);
    };
    for (;;) {
      // the timer may be switched off or moved while the thread waits
      while (!has()) WaitLocked(lk, has, timer_ > 0 ? nextTimer_ : -1);
      // The queue is looked at first, so the timer fires only when no event is waiting; a busy
      // queue delays it.
      if (q.empty()) {
        timer = true;
        break;
      }
      got = q.front();
      q.pop_front();
      // a mouse move: the thread's mouse position, in its turn, no event
      if (!got.positionOnly) break;
      SetMousePosition(got.mouseX, got.mouseY);
    }
  }
  if (timer) {
    TakeEdited();
    const auto now = CurrentClock().NowMs();
    // Counted from now and not from the time the timer was due, so missed ticks are not made up. A
    // timer of 1000 ms due at 5000 but taken at 5300 is next due at 6300.
    nextTimer_ = now + timer_ * 10;
    event_ = Event{EventCode::Timer, 0};
    return true;
  }
  // From here on the order matters: the event is set, typed text is stored, and only then are the
  // key and mouse values of this event put in place for the program to read.
  event_ = got.event;
  TakeEdited();
  // a close carries its own key (Esc, Ctrl+F4) or none: a key of an
  // earlier event must not pass for the reason of this one
  if (got.key != 0 || event_.code == EventCode::CloseWindow) {
    ThreadContext::current().keycode = got.key;
    ThreadContext::current().keychar = got.keychar;
  }
  // Events without a mouse position or a drop leave the earlier values standing, so MouseX and
  // DropID keep telling about the last one that had them.
  if (got.mouse) SetMousePosition(got.mouseX, got.mouseY);
  if (got.drop) SetDropID(got.dropId);
  switch (event_.code) {
    case EventCode::Accepted:
      // Stores the control's value before the program sees the event, also for a control that was
      // not marked as edited.
      if (event_.control != 0) Update(event_.control);
      break;
    case EventCode::NewSelection:
      // The chosen tab takes effect when its event is taken from the queue, not when it is posted.
      // Shown therefore follows the old tab until the program reaches this event.
      if (got.tab >= 0)
        if (ControlState* c = mutableControl(event_.control)) {
          c->selected = got.tab;
          notify(c->number, Prop::Selected);
        }
      break;
    case EventCode::CloseWindow:
    case EventCode::CloseDown:
      closingEvent_ = true;
      break;
    default:
      break;
  }
  return true;
}

// Counts only when called between the Accept that returned the close and the next one; a refusal
// made during another event is cleared by the next Accept.
void Window::RefuseClose() { refuse_ = true; }
// The next Accept returns false even when events are waiting, and it stays so until the window is
// opened again.
void Window::EndLoop() { loopEnded_ = true; }

void Window::Post(EventCode code, int control) { Enqueue(this, QueuedEvent{Event{code, control}, 0, -1, {}}); }

// Changes made before Open or after Close are kept in the model without being reported. Control 0
// stands for the window itself.
void Window::notify(int control, Prop prop) {
  if (open_) NotifyChanged(*this, control, prop);
}

// Returns nullptr for 0, for menu ids and for numbers past the end, but a freed slot of type None
// is still returned. The pointer is good only until CreateControl makes the vector grow.
ControlState* Window::mutableControl(int number) {
  if (number < 1 || number > static_cast<int>(controls_.size())) return nullptr;
  return &controls_[static_cast<size_t>(number - 1)];
}

const ControlState* Window::control(int number) const {
  if (number < 1 || number > static_cast<int>(controls_.size())) return nullptr;
  return &controls_[static_cast<size_t>(number - 1)];
}

MenuItemState* Window::mutableMenuItem(int id) {
  for (auto& m : menu_)
    if (m.id == id && m.kind != MenuItemKind::Separator) return &m;
  return nullptr;
}

const MenuItemState* Window::menuItem(int id) const { return const_cast<Window*>(this)->mutableMenuItem(id); }

// Looks a name up without regard to case and returns a control number or a menu item id, with 0
// for not found. Controls are searched first, so a control hides a menu item of the same name.
// Freed slots are passed over.
int Window::Control(std::string_view use) const {
  if (use.empty()) return 0;
  const std::string u = text::Upper(use);
  for (auto& c : controls_)
    if (c.type != ControlType::None && text::Upper(c.use) == u) return c.number;
  for (auto& m : menu_)
    if (m.kind != MenuItemKind::Separator && text::Upper(m.use) == u) return m.id;
  return 0;
}

// Brings the current values of variables and list sources to the screen state. A positive number
// refreshes that control alone; otherwise all controls and the menu's check items are refreshed.
void Window::Display(int control) {
  auto show = [&](ControlState& c) {
    if (c.source) {
      // The new rows are collected aside and then moved in, so c.rows keeps its old content while
      // the source is being read.
      std::vector<ListRow> rows;
      const size_t n = c.source.count();
      rows.reserve(n);
      for (size_t i = 0; i < n; ++i) rows.push_back(c.source.row(i));
      c.rows = std::move(rows);
      // Keeps the choice inside the shorter list: with row 10 chosen and 7 rows left, row 7
      // becomes the choice, and with no rows it is 0.
      if (c.selected > static_cast<long>(c.rows.size())) c.selected = static_cast<long>(c.rows.size());
      notify(c.number, Prop::Rows);
    }
    if (!c.variable || !HasValue(c.type)) return;
    // The variable's value replaces what was typed, so the mark must go; otherwise TakeEdited
    // would write the control's value back later.
    c.edited = false;
    std::string v = c.variable.get();
    // A password is not run through FormatPicture, and the local copy taken from the variable is
    // wiped as soon as the value is set.
    if (c.password) {
      DeformatSecret(c.picture, v, c.value);
      WipeSecret(v);
      notify(c.number, Prop::ScreenText);
      return;
    }
    // Kept exactly as the variable gives it, because the value is compared with checkedValue and a
    // picture could change its form.
    if (c.type == ControlType::Check || c.type == ControlType::Option)
      c.value = v;
    else if (c.type == ControlType::Progress)
      c.progress = ToLong(v);
    else
      c.value = FormatPicture(c.picture, v);
    notify(c.number, Prop::ScreenText);
  };
  if (control > 0) {
    if (ControlState* c = mutableControl(control)) show(*c);
    return;
  }
  for (auto& c : controls_) show(c);
  for (auto& m : menu_)
    if (m.variable && m.kind == MenuItemKind::Check) {
      m.checked = ToBool(m.variable.get());
      notify(m.id, Prop::Checked);
    }
}

// The opposite way to Display: screen values go into their variables. A negative number is a menu
// check item, a positive one a single control, and 0 takes all controls but not the menu.
void Window::Update(int control) {
  auto take = [&](ControlState& c) {
    // String and Progress only show their variable, so nothing is taken back from them.
    if (!c.variable || !HasValue(c.type) || c.type == ControlType::String || c.type == ControlType::Progress) return;
    if (c.type == ControlType::Check || c.type == ControlType::Option) {
      c.variable.set(c.value);
      return;
    }
    std::string stored;
    if (c.password) {
      // The plain text exists here only for the moment it takes to store it, and is wiped right
      // after.
      DeformatSecret(c.picture, c.value, stored);
      c.variable.set(stored);
      WipeSecret(stored);
      return;
    }
    // Text that does not fit the picture leaves the variable with its old value, without any
    // message here; StartAcceptAll is the place that rejects such a control.
    if (DeformatPicture(c.picture, c.value, stored)) c.variable.set(stored);
  };
  if (control < 0) {
    if (MenuItemState* m = mutableMenuItem(control))
      if (m->variable && m->kind == MenuItemKind::Check) m->variable.set(Bool(m->checked));
    return;
  }
  if (control > 0) {
    if (ControlState* c = mutableControl(control)) take(*c);
    return;
  }
  for (auto& c : controls_) take(c);
}

void Window::NoteEdited(int control, bool edited) {
  if (ControlState* c = mutableControl(control)) c->edited = edited;
}

void Window::TakeEdited() {
  // What the user typed is in its variable before the window acts on any
  // event (a button, the close box, a key, a timer), as if the control had
  // been left.
  for (auto& c : controls_)
    if (c.edited) {
      c.edited = false;
      Update(c.number);
    }
}

// Climbs from the control through its parents; one hidden parent hides everything on it. The limit
// of 32 levels ends the climb if parents form a circle, and the control then counts as not shown.
bool Window::Shown(int control) const {
  for (int depth = 0; depth < 32; ++depth) {
    const ControlState* c = this->control(control);
    if (!c || c->hide) return false;
    if (c->parent == 0) return true;
    const ControlState* p = this->control(c->parent);
    if (!p) return true;
    if (p->type == ControlType::Tab) {
      // on a tab: shown while that tab is its sheet's chosen one
      long ordinal = 0;
      // Finds the position of the tab among the tabs of its sheet, in order of control number. For
      // an entry on the second tab the count ends at 2, so with selected at 1 the entry is not
      // shown.
      for (const auto& x : controls_) {
        if (x.type == ControlType::Tab && x.parent == p->parent) ++ordinal;
        if (x.number == p->number) break;
      }
      const ControlState* sheet = this->control(p->parent);
      if (!sheet || sheet->selected != ordinal) return false;
    }
    control = c->parent;
  }
  return false;
}

// Gives the control numbers from bottom to top. Controls of equal z stay in number order, thanks
// to the stable sort. Raising control 1 of three gives 2, 3, 1.
std::vector<int> Window::Stacking() const {
  std::vector<int> order;
  order.reserve(controls_.size());
  for (const ControlState& c : controls_) order.push_back(c.number);
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return controls_[a - 1].z < controls_[b - 1].z; });
  return order;
}

int Window::ControlAt(long x, long y) const {
  // A sheet lies under every other control, whatever their order: buttons
  // placed on its area beside the tabs take their presses.
  const std::vector<int> order = Stacking();
  // The first pass tries everything but sheets and the second only sheets, each from the top down,
  // so the first hit is the one the user sees.
  for (bool sheets : {false, true})
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const ControlState& c = controls_[static_cast<size_t>(*it - 1)];
      if ((c.type == ControlType::Sheet) != sheets || TakesNoInput(c.type) || c.toolbar || !Shown(c.number)) continue;
      // Right and lower edges lie outside: a control at x 10 with width 20 takes 10 to 29, so
      // neighbours that touch do not both claim a point. A disabled control is still found.
      if (x >= c.at.x && x < c.at.x + c.at.w && y >= c.at.y && y < c.at.y + c.at.h) return c.number;
    }
  return 0;
}

void Window::Select(int control) {
  const ControlState* c = mutableControl(control);
  if (!c) return;
  // A control that cannot have the keyboard (a prompt, a panel, the first
  // control a form names) passes it on, as a prompt passes it to its
  // entry: to the next control that takes typing or a choice, else to the
  // next one that takes any input (a button).
  if (TakesNoInput(c->type) || c->type == ControlType::Sheet) {
    int button = 0, field = 0;
    // Numbers count from 1 and indexes from 0, so starting at index control already means the next
    // control: from control 3 the search begins with number 4. It does not wrap round to the start
    // of the window.
    for (size_t n = static_cast<size_t>(control); n < controls_.size() && field == 0; ++n) {
      const ControlState& next = controls_[n];
      if (TakesNoInput(next.type) || next.type == ControlType::Sheet || next.hide || next.disable || next.toolbar ||
          !Shown(next.number))
        continue;
      // A read-only field counts as a second choice like a button, taken only when no field that
      // can be changed follows.
      if (next.type == ControlType::Button || next.readOnly) {
        if (button == 0) button = next.number;
      } else {
        field = next.number;
      }
    }
    if (field != 0) control = field;
    else if (button != 0) control = button;
  }
  // When nothing suitable follows, the number asked for stays and gets the focus all the same.
  focus_ = control;
  notify(0, Prop::Active);
  Post(EventCode::Selected, control);
}

// Checks the controls first and stores them afterwards, so one rejected control leaves all
// variables as they were. Hidden and disabled controls are not checked.
void Window::StartAcceptAll() {
  acceptAll_ = true;
  for (auto& c : controls_) {
    if (c.hide || c.disable) continue;
    if (!TextIsValue(c.type)) continue;
    std::string stored;
    bool ok = c.password || DeformatPicture(c.picture, c.value, stored);
    // A required field that holds nothing but blanks counts as empty.
    if (ok && c.required && text::TrimRight(c.value).empty()) ok = false;
    // The value must match one of the listed choices exactly: with "Open|Closed" a value of "open"
    // is rejected. An empty value passes here, as only the required test may refuse it.
    if (c.type == ControlType::DropList && ok && !c.value.empty()) {
      auto choices = SplitBar(c.from);
      ok = std::find(choices.begin(), choices.end(), c.value) != choices.end();
    }
    if (!ok) {
      acceptAll_ = false;
      // Only the first failing control is reported; it gets the focus directly, without the
      // Selected event that Select would post.
      focus_ = c.number;
      Post(EventCode::Rejected, c.number);
      return;
    }
  }
  Update();
  acceptAll_ = false;
  Post(EventCode::Completed, 0);
}

Rect Window::GetPosition(int control) const {
  if (control == 0) return at_;
  if (const ControlState* c = this->control(control)) return c->at;
  return Rect{};
}

void Window::SetPosition(int control, const Rect& r) {
  if (control == 0) {
    at_ = r;
    notify(0, Prop::Width);
    return;
  }
  ControlState* c = mutableControl(control);
  if (!c) return;
  c->at = r;
  // With a positive deferMove_ each control move counts it down and only the last one is reported,
  // as one Layout change. With 3 set, the third move sends the notice. A negative value holds
  // notices back until the program sets it to 0.
  if (deferMove_ > 0) {
    if (--deferMove_ == 0) notify(0, Prop::Layout);
  } else if (deferMove_ == 0) {
    notify(control, Prop::Xpos);
  }
}

// Returns the number of the new control, or 0 when the type is None, the number is negative or the
// slot is in use.
int Window::CreateControl(ControlType type, int parent, int number) {
  if (type == ControlType::None || number < 0) return 0;
  // Automatic numbers start after the described controls and take the first free slot. With five
  // described controls, 6 in use and 7 destroyed, the new one becomes 7.
  if (number == 0) {
    number = static_cast<int>(desc_.controls.size()) + 1;
    while (number <= static_cast<int>(controls_.size()) &&
           controls_[static_cast<size_t>(number - 1)].type != ControlType::None)
      ++number;
  }
  // Gaps are filled with hidden slots of type None, so that a number still leads to index number -
  // 1. Asking for 10 when there are 5 adds slots 6 to 10.
  while (static_cast<int>(controls_.size()) < number) {
    ControlState free;
    free.number = static_cast<int>(controls_.size()) + 1;
    free.hide = true;
    controls_.push_back(std::move(free));
  }
  ControlState& c = controls_[static_cast<size_t>(number - 1)];
  if (c.type != ControlType::None) return 0;
  c = ControlState{};
  c.number = number;
  c.type = type;
  c.parent = parent;
  // A new control starts hidden and without a place, so it does not appear before the program has
  // set it up and shown it.
  c.hide = true;
  c.lineHeight = DefaultLineHeight();
  c.z = ++topZ_;
  if (type == ControlType::Check) c.value = "0";
  notify(0, Prop::Structure);
  return number;
}

void Window::RaiseControl(int number) {
  ControlState* c = mutableControl(number);
  // A control already on top keeps its z, which avoids a needless Structure notice.
  if (!c || c->type == ControlType::None || c->z == topZ_) return;
  c->z = ++topZ_;
  notify(0, Prop::Structure);
}

void Window::DestroyControl(int number) {
  ControlState* c = mutableControl(number);
  if (!c || c->type == ControlType::None) return;
  // The slot is emptied and not erased, since erasing would shift the numbers of all controls
  // after it. CreateControl can fill it again.
  ControlState free;
  free.number = number;
  free.hide = true;
  *c = std::move(free);
  if (focus_ == number) focus_ = 0;
  notify(0, Prop::Structure);
}

void Window::DrawBlank() {
  // A window without drawings sends no notice.
  if (drawing_.empty()) return;
  drawing_.clear();
  drawn_.clear();
  notify(0, Prop::Drawing);
}

void Window::AddDrawing(DrawOp op) {
  // The set drops an operation that is already on the list, so a program that repeats its drawing
  // on every event does not make the list grow. The first one keeps its place in the order.
  // DrawBlank must clear the set as well, or the same drawing could not be made again.
  if (!drawn_.emplace(static_cast<int>(op.kind), op.at.x, op.at.y, op.at.w, op.at.h, op.color, op.fill, op.text).second)
    return;
  drawing_.push_back(std::move(op));
  notify(0, Prop::Drawing);
}

void Window::DrawLine(long x, long y, long w, long h, long color) {
  AddDrawing(DrawOp{DrawOp::Kind::Line, Rect{x, y, w, h}, color, -1, {}});
}

void Window::DrawBox(long x, long y, long w, long h, long color, long fill) {
  AddDrawing(DrawOp{DrawOp::Kind::Box, Rect{x, y, w, h}, color, fill, {}});
}

void Window::DrawText(long x, long y, std::string_view text, long color) {
  AddDrawing(DrawOp{DrawOp::Kind::Text, Rect{x, y, 0, 0}, color, -1, std::string(text)});
}

void Window::SetRows(int control, std::vector<ListRow> rows) {
  ControlState* c = mutableControl(control);
  if (!c) return;
  // For a control that also has a list source these rows last until the next Display, which reads
  // the source anew.
  c->rows = std::move(rows);
  if (c->selected > static_cast<long>(c->rows.size())) c->selected = static_cast<long>(c->rows.size());
  notify(control, Prop::Rows);
}

void Window::SetListSource(int control, ListSource source) {
  // Only stores the source; its rows are read when Display next shows the control.
  if (ControlState* c = mutableControl(control)) c->source = std::move(source);
}

const std::vector<ListRow>& Window::Rows(int control) const {
  // A static empty list lets the function return a reference even for an unknown control.
  static const std::vector<ListRow> none;
  const ControlState* c = this->control(control);
  return c ? c->rows : none;
}

long Window::VisibleRows(int control) const {
  const ControlState* c = this->control(control);
  if (!c || c->lineHeight <= 0) return 0;
  // Headers take up one line. A list 100 units high with lines of 8 shows 11 rows with headers, as
  // 92 / 8 is 11, and 12 without. A row that fits only in part is not counted.
  long h = c->at.h - (c->format.anyHeader() ? c->lineHeight : 0);
  return h > 0 ? h / c->lineHeight : 0;
}

void Window::Alert(int control, KeyCode k) {
  if (control == 0) {
    windowAlerts_.push_back(k);
    return;
  }
  if (ControlState* c = mutableControl(control)) c->alerts.push_back(k);
}

bool Window::Alerted(int control, KeyCode k) const {
  // Keys alerted for the window hold for each of its controls, so these are searched first and the
  // control need not exist.
  if (std::find(windowAlerts_.begin(), windowAlerts_.end(), k) != windowAlerts_.end()) return true;
  const ControlState* c = this->control(control);
  return c && std::find(c->alerts.begin(), c->alerts.end(), k) != c->alerts.end();
}

// --- properties --------------------------------------------------------------
std::string Window::Get(int control, Prop prop, long index) const {
  // The sign of the number picks the target: 0 the window, negative a menu item, positive a
  // control. Values are returned as text, and an unknown target or property gives an empty string.
  if (control == 0) {
    switch (prop) {
      case Prop::Xpos: return std::to_string(at_.x);
      case Prop::Ypos: return std::to_string(at_.y);
      case Prop::Width: return std::to_string(at_.w);
      case Prop::Height: return std::to_string(at_.h);
      case Prop::Text: return title_;
      case Prop::Maximize: return Bool(maximized_);
      case Prop::Iconize: return Bool(iconized_);
      case Prop::Resize: return Bool(resizable_);
      case Prop::DeferMove: return std::to_string(deferMove_);
      case Prop::Timer: return std::to_string(timer_);
      case Prop::AcceptAll: return Bool(acceptAll_);
      case Prop::Icon: return desc_.icon;
      case Prop::Type: return "0";
      case Prop::Use: return desc_.label;
      case Prop::Cursor: return cursor_;
      case Prop::Status:
        return index >= 1 && index <= static_cast<long>(status_.size()) ? status_[static_cast<size_t>(index - 1)]
                                                                           : std::string();
      case Prop::DragID:
      case Prop::DropID: {
        // Drop identifiers are stored under property name and index, joined by a comma; Set builds
        // the key in the same way.
        auto it = dropIds_.find(std::string(PropName(prop)) + "," + std::to_string(index));
        return it == dropIds_.end() ? std::string() : it->second;
      }
      default: return std::string();
    }
  }
  if (control < 0) {
    const MenuItemState* m = menuItem(control);
    if (!m) return std::string();
    switch (prop) {
      case Prop::Text: return m->text;
      case Prop::Hide: return Bool(m->hide);
      case Prop::Disable: return Bool(m->disable);
      case Prop::Checked: return Bool(m->checked);
      case Prop::Icon: return m->icon;
      case Prop::Msg: return m->msg;
      case Prop::Use: return m->use;
      case Prop::Type:
        return std::to_string(static_cast<int>(m->kind == MenuItemKind::Submenu ? ControlType::Menu : ControlType::Item));
      default: return std::string();
    }
  }
  const ControlState* c = this->control(control);
  if (!c) return std::string();
  switch (prop) {
    case Prop::Xpos: return std::to_string(c->at.x);
    case Prop::Ypos: return std::to_string(c->at.y);
    case Prop::Width: return std::to_string(c->at.w);
    case Prop::Height: return std::to_string(c->at.h);
    case Prop::Text:
      if (TextIsValue(c->type)) return c->value;
      if (c->type == ControlType::Image) return c->icon;
      return c->text;
    case Prop::ScreenText:
      if (c->type == ControlType::Progress) return std::to_string(c->progress);
      // A String whose value is still empty shows its caption, so one without a variable has a
      // screen text too.
      return HasValue(c->type) || TextIsValue(c->type) ? (c->type == ControlType::String && c->value.empty() ? c->text : c->value)
                                                       : c->text;
    case Prop::Hide: return Bool(c->hide);
    case Prop::Disable: return Bool(c->disable);
    case Prop::ReadOnly: return Bool(c->readOnly);
    case Prop::Password: return Bool(c->password);
    case Prop::Imm: return Bool(c->imm);
    case Prop::VScroll: return Bool(c->vscroll);
    case Prop::Default: return Bool(c->defaultButton);
    case Prop::Tip: return c->tip;
    case Prop::Msg: return c->msg;
    case Prop::Picture: return c->picture;
    case Prop::Icon: return c->icon;
    case Prop::From: return c->from;
    case Prop::Format: return c->formatText;
    case Prop::Use: return c->use;
    case Prop::Cursor: return c->cursor;
    case Prop::Type: return std::to_string(static_cast<int>(c->type));
    case Prop::Selected:
      if (c->type == ControlType::Option) return c->value;
      return std::to_string(c->selected);
    // The number of rows that fit in the control, not the number of rows in the list.
    case Prop::Items: return std::to_string(VisibleRows(control));
    case Prop::LineHeight: return std::to_string(c->lineHeight);
    case Prop::VScrollPos: return std::to_string(c->vscrollPos);
    case Prop::HScroll: return Bool(c->hscroll);
    case Prop::HScrollPos: return std::to_string(c->hscrollPos);
    case Prop::Progress: return std::to_string(c->progress);
    case Prop::RangeLow: return std::to_string(c->rangeLow);
    case Prop::RangeHigh: return std::to_string(c->rangeHigh);
    case Prop::ImageBlob: return c->imageBlob;
    case Prop::IconList: {
      auto it = c->iconList.find(index);
      return it == c->iconList.end() ? std::string() : it->second;
    }
    case Prop::Checked: return Bool(c->type == ControlType::Check && c->value == c->checkedValue);
    case Prop::LineCount: return std::to_string(c->value.empty() ? 0 : Lines(c->value).size());
    case Prop::Line: {
      auto lines = Lines(c->value);
      return index >= 1 && index <= static_cast<long>(lines.size()) ? lines[static_cast<size_t>(index - 1)]
                                                                      : std::string();
    }
    default: {
      // A property without a field of its own is read from the store that Set fills, by name and
      // index, so a program gets back what it set.
      auto it = c->extra.find(std::string(PropName(prop)) + "," + std::to_string(index));
      return it == c->extra.end() ? std::string() : it->second;
    }
  }
}

long Window::GetLong(int control, Prop prop, long index) const { return ToLong(Get(control, prop, index)); }

void Window::Set(int control, Prop prop, long value, long index) { Set(control, prop, std::to_string(value), index); }

// Changes the model and then reports the property at the end of each branch. A branch that returns
// early has either been reported by SetPosition or has nothing to report. Some properties are
// reported under another name, such as Structure or Rows, to tell observers how far the change
// reaches.
void Window::Set(int control, Prop prop, std::string_view value, long index) {
  if (control == 0) {
    Rect r = at_;
    switch (prop) {
      case Prop::Xpos: r.x = ToLong(value); SetPosition(0, r); return;
      case Prop::Ypos: r.y = ToLong(value); SetPosition(0, r); return;
      case Prop::Width: r.w = ToLong(value); SetPosition(0, r); return;
      case Prop::Height: r.h = ToLong(value); SetPosition(0, r); return;
      case Prop::Text: title_ = std::string(value); break;
      case Prop::Maximize: maximized_ = ToBool(value); break;
      case Prop::Iconize: iconized_ = ToBool(value); break;
      case Prop::Resize: resizable_ = ToBool(value); break;
      case Prop::Cursor:
        // Setting the same cursor again is not reported.
        if (cursor_ == value) return;
        cursor_ = std::string(value);
        break;
      case Prop::Active: break;  // the renderer makes it the active window
      case Prop::DeferMove: {
        // Setting 0 while moves are held back reports them all at once as Layout. A value other
        // than 0 is only stored, as nothing has moved yet.
        const bool pending = deferMove_ != 0;
        deferMove_ = ToLong(value);
        if (deferMove_ == 0 && pending) prop = Prop::Layout;
        else if (deferMove_ != 0) return;
        break;
      }
      case Prop::Timer:
        timer_ = ToLong(value);
        nextTimer_ = timer_ > 0 ? CurrentClock().NowMs() + timer_ * 10 : 0;
        {
          std::lock_guard lk(G().m);
          // Wakes an Accept that may be waiting for the old deadline, so that it starts a new wait
          // with the new one.
          G().cv.notify_all();
        }
        break;
      case Prop::Status:
        if (index < 1) index = 1;
        // The status line grows to the zone asked for, with blank zones in between: setting zone 4
        // of a window with two adds zones 3 and 4.
        if (static_cast<long>(status_.size()) < index) status_.resize(static_cast<size_t>(index));
        status_[static_cast<size_t>(index - 1)] = std::string(value);
        break;
      case Prop::DragID:
      case Prop::DropID:
        // a window that takes drops: what lands on it beside its controls
        dropIds_[std::string(PropName(prop)) + "," + std::to_string(index)] = std::string(value);
        return;
      default: return;
    }
    notify(0, prop);
    return;
  }
  if (control < 0) {
    MenuItemState* m = mutableMenuItem(control);
    if (!m) return;
    switch (prop) {
      case Prop::Text: m->text = std::string(value); break;
      case Prop::Hide: m->hide = ToBool(value); prop = Prop::Structure; break;
      case Prop::Disable: m->disable = ToBool(value); break;
      case Prop::Checked: m->checked = ToBool(value); break;
      case Prop::Icon: m->icon = std::string(value); break;
      case Prop::Msg: m->msg = std::string(value); break;
      default: return;
    }
    notify(control, prop);
    return;
  }
  ControlState* c = mutableControl(control);
  if (!c) return;
  // SetPosition takes a whole rectangle, so one side is changed in a copy of the present one. Each
  // property set this way counts as one move for DeferMove: setting Xpos and Ypos uses up two.
  Rect r = c->at;
  switch (prop) {
    case Prop::Xpos: r.x = ToLong(value); SetPosition(control, r); return;
    case Prop::Ypos: r.y = ToLong(value); SetPosition(control, r); return;
    case Prop::Width: r.w = ToLong(value); SetPosition(control, r); return;
    case Prop::Height: r.h = ToLong(value); SetPosition(control, r); return;
    // What counts as text depends on the type: the value of an entry, the icon of an image, the
    // caption of the rest. The password test comes first because a password field would also match
    // TextIsValue. An image has either an icon or a blob, so setting one clears the other.
    case Prop::Text:
      if (c->password) DeformatSecret("", value, c->value);
      else if (TextIsValue(c->type)) c->value = std::string(value);
      else if (c->type == ControlType::Image) c->icon = std::string(value), c->imageBlob.clear();
      else c->text = std::string(value);
      break;
    case Prop::ScreenText:
      if (c->type == ControlType::Progress) c->progress = ToLong(value);
      else if (c->password) DeformatSecret("", value, c->value);
      else c->value = std::string(value);
      break;
    case Prop::Hide:
      c->hide = ToBool(value);
      // A hidden control cannot keep the keyboard; focus_ of 0 means that no control has it.
      if (c->hide && focus_ == control) focus_ = 0;
      prop = Prop::Structure;
      break;
    case Prop::Disable: c->disable = ToBool(value); break;
    case Prop::ReadOnly: c->readOnly = ToBool(value); break;
    case Prop::Password: c->password = ToBool(value); break;
    case Prop::Imm: c->imm = ToBool(value); break;
    case Prop::VScroll: c->vscroll = ToBool(value); break;
    case Prop::Default: c->defaultButton = ToBool(value); break;
    case Prop::Tip: c->tip = std::string(value); break;
    case Prop::Msg: c->msg = std::string(value); break;
    case Prop::Picture: c->picture = std::string(value); break;
    case Prop::Icon: c->icon = std::string(value); break;
    case Prop::Cursor: c->cursor = std::string(value); break;
    case Prop::From: c->from = std::string(value); prop = Prop::Rows; break;
    case Prop::Format:
      c->formatText = std::string(value);
      c->format = ParseListFormat(value);
      break;
    case Prop::Selected:
      if (c->type == ControlType::Option) {
        c->value = std::string(value);
      } else {
        long v = ToLong(value);
        // A list accepts only rows it has, so its rows must be set before its choice: on an empty
        // list any choice becomes 0. Other types, such as a sheet, keep the number as given.
        if (c->type == ControlType::List) v = std::clamp(v, 0L, static_cast<long>(c->rows.size()));
        c->selected = v;
      }
      break;
    // At least 1, because VisibleRows divides by it.
    case Prop::LineHeight: c->lineHeight = std::max(1L, ToLong(value)); break;
    case Prop::VScrollPos: c->vscrollPos = std::clamp(ToLong(value), 0L, 100L); break;
    case Prop::HScroll: c->hscroll = ToBool(value); break;
    case Prop::HScrollPos: c->hscrollPos = std::clamp(ToLong(value), 0L, 100L); break;
    case Prop::Progress: c->progress = ToLong(value); break;
    case Prop::RangeLow: c->rangeLow = ToLong(value); break;
    case Prop::RangeHigh: c->rangeHigh = ToLong(value); break;
    case Prop::ImageBlob: c->imageBlob = std::string(value); c->icon.clear(); break;
    case Prop::IconList: c->iconList[index] = std::string(value); break;
    // Changes the screen value alone; the bound variable follows with the next Update of this
    // control.
    case Prop::Checked: c->value = ToBool(value) ? c->checkedValue : "0"; break;
    case Prop::Items:
    case Prop::Type:
    case Prop::Use:
    case Prop::LineCount:
      return;  // read-only
    case Prop::SelStart:
      // the cursor alone: a selection is made by a SelEnd set afterwards
      c->extra[std::string(PropName(prop)) + ",0"] = std::string(value);
      // An end one before the start marks an empty selection: SelStart 5 sets SelEnd to 4.
      c->extra[std::string(PropName(Prop::SelEnd)) + ",0"] = std::to_string(ToLong(value) - 1);
      break;
    default:
      c->extra[std::string(PropName(prop)) + "," + std::to_string(index)] = std::string(value);
      break;
  }
  notify(control, prop);
}

// --- registry of open windows -----------------------------------------------------
std::vector<Window*> OpenWindows() {
  std::lock_guard lk(G().m);
  // The copy stays whole while windows open and close, but its pointers do not keep a window
  // alive.
  return G().windows;
}

Window* FindWindow(WindowId id) {
  std::lock_guard lk(G().m);
  // An id whose window has closed gives nullptr, so holding an id is sturdier than holding a
  // pointer.
  for (Window* w : G().windows)
    if (w->id() == id) return w;
  return nullptr;
}

Window* AppFrame() {
  std::lock_guard lk(G().m);
  for (Window* w : G().windows)
    if (w->kind() == WindowKind::Frame) return w;
  return nullptr;
}

std::vector<ThreadId> WindowThreads() {
  std::lock_guard lk(G().m);
  std::vector<ThreadId> out;
  for (auto& [id, rec] : G().threads)
    if (!rec->ended && !rec->windows.empty()) out.push_back(id);
  return out;
}

Window* TopWindowOf(ThreadId thread) {
  std::lock_guard lk(G().m);
  ThreadRec* r = RecOf(thread);
  return r && !r->windows.empty() ? r->windows.back() : nullptr;
}

void AddObserver(WindowObserver* observer) {
  std::lock_guard lk(G().m);
  // The observer is not owned; it must be removed before it is destroyed.
  G().observers.push_back(observer);
}

void RemoveObserver(WindowObserver* observer) {
  std::lock_guard lk(G().m);
  auto& v = G().observers;
  v.erase(std::remove(v.begin(), v.end(), observer), v.end());
}

}  // namespace kest::runtime
