// Window models. A window is described as C++ data (WindowDesc with its
// ControlDesc and MenuItemDesc rows), opened on the calling logical thread
// and driven by its accept loop:
//
//   Window w(kDesc);
//   w.Open();
//   while (w.Accept()) {
//     switch (w.event().code) { ... }
//   }
//   w.Close();
//
// Controls are numbered 1..n in description order; menu items -1, -2 ...
// (or as given); 0 is the window itself. Geometry is in dialog units.
// Every change of a model is reported to the renderer (renderer.h). All
// calls need the baton, which a logical thread holds while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/runtime/events.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/list_format.h"
#include "platform/runtime/props.h"
#include "platform/runtime/thread.h"

namespace kest::runtime {

// Type numbers are those PROP:Type returns.
enum class ControlType : int {
  None = 0,
  String = 1,
  Image = 2,
  Region = 3,
  Line = 4,
  Box = 5,
  Ellipse = 6,
  Prompt = 7,
  Entry = 8,
  Button = 9,
  Option = 10,  // a group of radio buttons sharing one value
  Group = 11,
  Check = 12,
  Text = 13,  // multi-line text
  List = 14,
  Combo = 15,  // entry with a drop-down of choices
  Spin = 16,
  Sheet = 17,
  Tab = 18,
  Menu = 19,
  Item = 20,
  Radio = 21,
  Panel = 22,
  Progress = 23,
  DropList = 34,  // choice among fixed values, no typing
};

enum class WindowKind { Frame, MdiChild, Plain };

// What a window's positions count in: dialog units (below), or layout
// units, two pixels each way, for a window that draws to the scale of a
// page (the report designer's frame).
enum class WindowUnit { Dialog, Layout };

struct Rect {
  long x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Dialog units to pixels and back: the one conversion the renderer uses.
// A horizontal unit is a quarter of the average character width of the
// windows' font, a vertical unit an eighth of its height; the view sets
// them from its font (docs/runtime.md). Until then a character cell is
// 6 x 13 pixels: 3/2 pixel a horizontal unit, 13/8 a vertical one.
void SetDialogUnitBase(double char_width_px, double char_height_px);
double PxPerDuX();
double PxPerDuY();
long DuToPxX(long du);
long DuToPxY(long du);
long PxToDuX(long px);
long PxToDuY(long px);
// The part of the screen the windows may take, in pixels, as the view that
// shows them finds it; empty while none tells it (headless), and then no
// window is sized by the screen.
void SetDesktopArea(const Rect& px);
Rect DesktopArea();
// The same for a window of either unit.
long UnitToPxX(WindowUnit unit, long v);
long UnitToPxY(WindowUnit unit, long v);
long PxToUnitX(WindowUnit unit, long px);
long PxToUnitY(WindowUnit unit, long px);

// Mouse pointers (PROP:Cursor); blank is the arrow.
namespace cursor {
inline constexpr std::string_view Arrow = "";
inline constexpr std::string_view Wait = "Wait";
inline constexpr std::string_view Cross = "Cross";
inline constexpr std::string_view No = "No";
inline constexpr std::string_view SizeNWSE = "SizeNWSE";  // north-west / south-east
inline constexpr std::string_view SizeNESW = "SizeNESW";  // north-east / south-west
inline constexpr std::string_view SizeWE = "SizeWE";
inline constexpr std::string_view SizeNS = "SizeNS";
inline constexpr std::string_view SizeAll = "SizeAll";
}  // namespace cursor

// A program variable shown by a control (its USE variable). Values travel
// as text; Bind() makes one for the usual variable kinds.
struct Binding {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  size_t width = 0;  // characters the variable holds (a STRING(n) field: n); 0: no limit of its own
  explicit operator bool() const { return static_cast<bool>(get); }
};
Binding Bind(std::string& variable);
Binding Bind(long& variable);
Binding Bind(int& variable);

// Rows of a list, read anew from the program's own queue at every Display.
struct ListSource {
  std::function<size_t()> count;
  std::function<ListRow(size_t index)> row;  // 0-based
  explicit operator bool() const { return static_cast<bool>(count); }
};

struct ControlDesc {
  std::string use;  // "?LIST1"; may be empty
  ControlType type = ControlType::None;
  Rect at;
  std::string text;  // default text; may carry its "(n)" mark
  int textNumber = 0;  // translated at open when not 0
  std::string parent;  // use label of the tab, group, option or panel it lies on
  std::string tip;
  int tipNumber = 0;
  std::string msg;
  int msgNumber = 0;
  std::string picture;  // "@s20" for entries, spins and strings
  std::string format;   // list column format (list_format.h)
  // the format again as fixed pieces and column headers by text number:
  // when given, the format is made of them as the window opens, so its
  // headers are in the language of that moment, as the other texts are
  struct FormatPiece {
    std::string fixed;
    int header = 0;
  };
  std::vector<FormatPiece> formatPieces;
  std::string icon;     // button icon, image file ("icon.dll[17]", "Msgbox01.ico")
  std::string from;     // combo and drop-list choices, "|" between them
  std::string value;    // radio: its value (default: its text); check: the "on" value ("1")
  Binding variable;     // the USE variable
  bool hide = false;
  bool disable = false;
  bool readOnly = false;
  bool password = false;  // entry shows '*' for every character
  bool imm = false;       // list: every scroll movement comes to the program as an event
  bool vscroll = false;   // list: vertical scroll bar; string: its text scrolls inside its place
  bool defaultButton = false;
  bool required = false;  // entry: the accept-all pass rejects it empty
  // lies on the window's tool bar, a strip above the client area, at its
  // place within that strip; a press at a point of the client area never
  // reaches it
  bool toolbar = false;
  long rangeLow = 0;      // spin, progress
  long rangeHigh = 100;
  long step = 1;
  long lineHeight = 0;  // list: 0 is the default line height
  std::vector<KeyCode> alerts;
};

enum class MenuItemKind { Item, Submenu, Separator, Check };

struct MenuItemDesc {
  std::string use;  // "?FILEMENU"
  MenuItemKind kind = MenuItemKind::Item;
  std::string text;
  int textNumber = 0;
  std::string parent;  // use label of its submenu; empty: the menu bar
  int id = 0;          // 0: the next free number downward from -1
  std::string icon;
  std::string msg;
  bool hide = false;
  bool disable = false;
  Binding variable;  // check items: "1" when checked
  bool windowList = false;  // a frame's submenu that lists its open child windows below its items
};

struct WindowDesc {
  std::string label;  // "P7$APPFRAME"
  WindowKind kind = WindowKind::Plain;
  std::string title;
  int titleNumber = 0;
  std::string icon;
  std::string background;  // frame background picture
  Rect at;
  bool resizable = false;
  long minWidth = 0, minHeight = 0;  // the smallest client area a user may size it to (0: no limit)
  bool maximized = false;  // opens maximized
  bool centered = false;
  bool systemMenu = true;  // has a close box
  bool modal = false;
  // A small window of tools that floats over the frame: the view keeps it
  // inside the frame's child area and clear of the others of its kind.
  bool toolbox = false;
  long timer = 0;  // hundredths of a second, 0: none
  WindowUnit unit = WindowUnit::Dialog;
  // a frame: scroll bars of its child area; a child of the frame: its
  // client area keeps its size and scrolls inside a window made smaller
  // than it (the window never opens larger than the frame's area)
  bool hscroll = false, vscroll = false;
  std::vector<long> statusZones;  // frame status bar zone widths; empty: no status bar
  std::vector<ControlDesc> controls;
  std::vector<MenuItemDesc> menu;
};

// The live state of one control, as the renderer reads it.
struct ControlState {
  int number = 0;
  std::string use;
  ControlType type = ControlType::None;
  int parent = 0;  // number of the tab/group/option/panel control it lies on, 0: the window
  Rect at;
  std::string text;   // caption (translated)
  std::string value;  // screen value (entry text, check "1"/"0", list unused)
  std::string tip, msg, picture, icon, from;
  std::string cursor;  // PROP:Cursor, blank: the window's
  std::string imageBlob;  // raw image bytes set through PROP:ImageBlob
  std::string checkedValue = "1";  // check: the value that means on
  Binding variable;
  bool hide = false, disable = false, readOnly = false, password = false;
  bool imm = false, vscroll = false, defaultButton = false, required = false;
  bool toolbar = false;
  long rangeLow = 0, rangeHigh = 100, step = 1, progress = 0;
  // lists
  std::string formatText;
  ListFormat format;
  std::vector<ListRow> rows;
  ListSource source;
  long selected = 0;    // list row / sheet tab (1-based), 0 none
  long lineHeight = 0;  // vertical dialog units
  long vscrollPos = 0;
  bool hscroll = false;  // image: horizontal scroll bar
  long hscrollPos = 0;
  std::map<long, std::string> iconList;  // list icon table
  std::vector<KeyCode> alerts;
  std::map<std::string, std::string> extra;  // properties the runtime only keeps
  // Its place in the stacking: a higher value lies above. Description
  // controls lie in their order; a made or raised control goes on top.
  long z = 0;
  size_t maxChars = 0;  // entry-like controls: the most characters typing may give (picture and variable); 0 none
  bool edited = false;  // typed by the user and not yet taken into the variable
  bool visible() const { return !hide; }
};

// Controls that take no input of their own: a mouse press on them goes to
// whatever lies under them (the window, or a control below).
bool TakesNoInput(ControlType type);

struct MenuItemState {
  int id = 0;
  std::string use;
  MenuItemKind kind = MenuItemKind::Item;
  int parent = 0;  // id of its submenu, 0: the menu bar
  std::string text, icon, msg;
  bool hide = false, disable = false, checked = false;
  Binding variable;
  bool windowList = false;
};

// One drawing of a window's graphics layer (under its controls), in window
// dialog units. Colours keep red in the low byte; -1 is none.
struct DrawOp {
  enum class Kind { Line, Box, Text };
  Kind kind = Kind::Line;
  Rect at;          // line: from (x, y) by (w, h); box: its rectangle; text: where it starts
  long color = 0;   // pen or text colour
  long fill = -1;   // box fill
  std::string text;
  friend bool operator==(const DrawOp&, const DrawOp&) = default;
};

using WindowId = std::uint64_t;

long DefaultLineHeight();  // vertical dialog units of one list row (8)

class Window {
 public:
  explicit Window(const WindowDesc& desc);
  ~Window();  // closes the window when it is still open
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens on the calling thread: translates numbered texts, shows bound
  // values, posts EVENT:OpenWindow, tells the renderer. A window opened
  // while the thread already has one is modal to it.
  void Open();
  // Closes: tells the renderer, gives the thread's previous window back its
  // events (it gets EVENT:GainFocus). Closing the application frame first
  // closes down every other logical thread (EVENT:CloseDown) and waits for
  // them to end.
  void Close();
  bool IsOpen() const { return open_; }

  // The accept loop. Returns false when the loop is to end: after an
  // EVENT:CloseWindow or EVENT:CloseDown that was not refused, or once the
  // window is closed. Waits with the baton given away when no event is due.
  bool Accept();
  const Event& event() const { return event_; }
  void RefuseClose();  // while handling CloseWindow/CloseDown: stay open
  void EndLoop();      // the next Accept() returns false
  void Post(EventCode code, int control = 0);  // into this window's queue

  // Bound variables <-> screen.
  void Display(int control = 0);  // 0: every control
  void Update(int control = 0);   // screen values into the variables
  // Focus: moves it and posts EVENT:Selected to the control.
  void Select(int control);
  int Focus() const { return focus_; }
  // Typed by the user (input.h) without leaving the control: the screen
  // value is taken into the variable before the window's next event.
  void NoteEdited(int control, bool edited = true);
  // Accept-all pass: checks every entry against its picture; posts
  // EVENT:Rejected for the first that fails, else EVENT:Completed.
  void StartAcceptAll();

  // Controls.
  int Control(std::string_view use) const;  // 0 when unknown
  int FirstField() const { return controls_.empty() ? 0 : 1; }
  int LastField() const { return static_cast<int>(controls_.size()); }
  const ControlState* control(int number) const;  // nullptr when unknown
  const std::vector<ControlState>& controls() const { return controls_; }
  const std::vector<MenuItemState>& menu() const { return menu_; }
  const MenuItemState* menuItem(int id) const;
  // Shown on the screen: not hidden, nor on a hidden control or a tab of
  // its sheet that is not chosen.
  bool Shown(int control) const;
  // The control a mouse press at (x, y) of the client area reaches: the
  // topmost shown control that lies there and takes input, sheets under
  // all others; 0 for the window itself.
  int ControlAt(long x, long y) const;
  // Every control number from the bottom of the stacking to its top.
  std::vector<int> Stacking() const;

  // Properties by name; control 0 is the window, negative a menu item.
  std::string Get(int control, Prop prop, long index = 0) const;
  long GetLong(int control, Prop prop, long index = 0) const;
  void Set(int control, Prop prop, std::string_view value, long index = 0);
  void Set(int control, Prop prop, long value, long index = 0);
  void Set(int control, Prop prop, const char* value, long index = 0) { Set(control, prop, std::string_view(value), index); }
  Rect GetPosition(int control = 0) const;
  void SetPosition(int control, const Rect& r);

  // Lists.
  void SetRows(int control, std::vector<ListRow> rows);
  void SetListSource(int control, ListSource source);  // read at Display
  const std::vector<ListRow>& Rows(int control) const;
  long VisibleRows(int control) const;  // PROP:Items

  // Controls made and removed while the window lives. A new control gets
  // the first free number after the description's controls, or `number`
  // when that one is free (0 when it is taken), and starts hidden at
  // 0, 0, 0, 0 on `parent` (0: the window). A removed control's number is
  // free again; until reused it reads as a control of no type.
  // A made control lies above every other one.
  int CreateControl(ControlType type, int parent = 0, int number = 0);
  void DestroyControl(int number);
  // Puts a control above every other one.
  void RaiseControl(int number);
  // The stacking place of the control on top (ControlState::z).
  long StackingTop() const { return topZ_; }

  // The graphics layer: lines, boxes and texts drawn on the window under its
  // controls, kept until DrawBlank. A drawing equal to one already there is
  // not added again: what is drawn over and over stays one list entry.
  void DrawBlank();
  void DrawLine(long x, long y, long w, long h, long color);
  void DrawBox(long x, long y, long w, long h, long color, long fill = -1);
  void DrawText(long x, long y, std::string_view text, long color);
  const std::vector<DrawOp>& drawing() const { return drawing_; }

  void Alert(int control, KeyCode k);  // control 0: every control of the window
  bool Alerted(int control, KeyCode k) const;

  // Identity.
  WindowId id() const { return id_; }
  ThreadId thread() const { return thread_; }
  const WindowDesc& desc() const { return desc_; }
  WindowKind kind() const { return desc_.kind; }
  WindowUnit unit() const { return desc_.unit; }
  const std::string& cursor() const { return cursor_; }
  std::string title() const { return title_; }
  Rect position() const { return at_; }
  bool maximized() const { return maximized_; }
  bool iconized() const { return iconized_; }
  bool resizable() const { return resizable_; }
  long timer() const { return timer_; }
  bool modalBlocked() const;  // another window of its thread lies above it
  const std::vector<std::string>& statusTexts() const { return status_; }
  bool IsMessageBox() const { return messageBox_; }
  void MarkMessageBox() { messageBox_ = true; }  // for driver and renderer

 private:
  friend struct WindowAccess;
  void notify(int control, Prop prop);
  void TakeEdited();
  ControlState* mutableControl(int number);
  MenuItemState* mutableMenuItem(int id);

  WindowDesc desc_;
  WindowId id_ = 0;
  ThreadId thread_ = 0;
  bool open_ = false;
  bool loopEnded_ = false;
  bool refuse_ = false;
  bool closingEvent_ = false;  // the last event returned was CloseWindow/CloseDown
  bool messageBox_ = false;
  Event event_;
  std::string title_;
  Rect at_;
  bool maximized_ = false, iconized_ = false, resizable_ = false;
  long timer_ = 0;
  std::int64_t nextTimer_ = 0;
  long deferMove_ = 0;
  bool acceptAll_ = false;
  int focus_ = 0;
  std::vector<ControlState> controls_;
  long topZ_ = 0;  // the highest stacking place given
  std::vector<MenuItemState> menu_;
  std::vector<std::string> status_;
  std::vector<KeyCode> windowAlerts_;
  std::vector<DrawOp> drawing_;
  std::map<std::string, std::string> dropIds_;  // the window's own PROP:DragID / DropID entries
  std::set<std::tuple<int, long, long, long, long, long, long, std::string>> drawn_;  // drawing_'s entries
  std::string cursor_;
  void AddDrawing(DrawOp op);
};

// All open windows, in opening order (renderer and driver; baton held).
std::vector<Window*> OpenWindows();
Window* FindWindow(WindowId id);
Window* AppFrame();  // the open application frame, or nullptr
// The logical threads that have an open window, in ascending number, and a
// thread's top window (the one its accept loop serves; nullptr: none). A
// thread may read and change another thread's windows while it holds the
// baton, as the report designer does with the host's windows.
std::vector<ThreadId> WindowThreads();
Window* TopWindowOf(ThreadId thread);

// Text translation at open: number and default text -> shown text. The
// default keeps the default text. The language table installs its lookup.
using TextTranslator = std::function<std::string(int number, const std::string& defaultText)>;
void SetTextTranslator(TextTranslator translator);
std::string TranslateText(int number, const std::string& defaultText);

// Resources (icons, pictures) live in one directory beside the program.
void SetResourceDir(std::string dir);
const std::string& ResourceDir();

}  // namespace kest::runtime
