// Internal to platform/qt: the widgets that show one window model, and the
// copy of a model they are built from.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/window.h"

class QMdiArea;
class QScrollArea;
class QMenu;
class QAction;
class QLabel;

namespace kest::qt::detail {

// A window model as it stood when the GUI took the baton. Bindings and list
// sources are dropped: they reach into program variables, which only the
// baton holder may read.
struct WindowSnapshot {
  runtime::WindowId id = 0;
  runtime::ThreadId thread = 0;
  runtime::WindowKind kind = runtime::WindowKind::Plain;
  runtime::WindowUnit unit = runtime::WindowUnit::Dialog;
  std::string cursor;  // PROP:Cursor of the window
  std::string label, title, icon, background;
  runtime::Rect at;
  bool maximized = false, iconized = false, resizable = false, systemMenu = true;
  long minWidth = 0, minHeight = 0;  // the least client area a user may size it to
  bool centered = false, messageBox = false, blocked = false;
  bool toolbox = false;  // floats over the frame, clear of the others of its kind
  bool scrolls = false;  // a child whose client area scrolls inside it
  int focus = 0;
  std::vector<runtime::ControlState> controls;  // rows filled in for lists
  std::vector<runtime::MenuItemState> menu;
  std::vector<std::string> status;
  std::vector<long> statusZones;
  std::vector<runtime::DrawOp> drawing;  // the graphics layer under the controls
};
WindowSnapshot TakeSnapshot(const runtime::Window& w);  // baton held

QString Q(const std::string& s);
std::string S(const QString& s);
// S for a password entry's text: the UTF-8 buffer the conversion makes on
// the way is wiped, not given back with the password in it. The caller
// wipes the result (runtime::WipeSecret).
std::string SecretS(const QString& s);
// Wipes what a snapshot holds of its password entries (their values), for
// a snapshot about to be replaced or to go.
void WipeSecrets(WindowSnapshot& s);
QString StripMnemonic(const std::string& s);  // "&Файл" -> "Файл", "&&" -> "&"
QString LineBreaks(const std::string& s);     // CR LF and lone CR become LF
// A wrapped label's text at a width of `width` pixels: a word wider than
// that gets zero-width spaces where it may break (after "\\" and "/",
// else between any two characters), so that no line runs past the side.
// Unchanged when every line fits.
QString BreakableText(const QString& text, const QFontMetrics& fm, int width);
// The height in pixels that a wrapped label `width` pixels wide needs for
// the text (its lines broken as BreakableText breaks them).
int WrappedHeight(const QString& text, const QFontMetrics& fm, int width);
// The windows' font measures the texts that programs size their windows
// to (runtime::WrappedTextHeight) until RemoveTextFit.
void InstallTextFit(const QFont& font);
void RemoveTextFit();
// The window manager's border around a window: prefer's, else that of
// any framed window of the program, else the last one seen (none yet: a
// title bar's height on a window system, nothing offscreen).
QMargins WindowBorder(QWidget* prefer);
// Tells the runtime the desktop area of the frame's screen (nullptr: the
// primary screen) and the window manager's border (WindowBorder).
void UpdateDesktop(QWidget* frame);

// A colour of the models (red in the low byte); -1 and text that is no
// number give nothing.
std::optional<QColor> ModelColor(const runtime::ControlState& c, runtime::Prop prop, long index = 0);
QColor ColorOf(long value);
// The installed family that stands for a report typeface ("Arial Cyr" is
// Liberation Sans, ...).
std::string ReportFamily(const std::string& typeface);

// Pictures and icons of the program's resources: a file name in the
// resource directory ("Msgbox01.ico", "~ok.ico"), else the icon of the
// desktop theme that the picture table gives the name ("icon.dll[17]"
// with or without a directory, "Save.ico"), else for the message-box icons
// and the save picture the style's own. A name none of these knows, and the
// library entries 0 and above 106, give a null picture.
QPixmap LoadPicture(const std::string& name);
QPixmap PictureFromBytes(const std::string& bytes);
QIcon LoadIcon(const std::string& name);

// The picture table (resources/icons.tsv): the theme icon of a name (empty
// when the table has none), that icon, and the names in the table's order.
QString ThemeIconOf(const std::string& name);
// The state a tool button's picture shows: off, on (drawn pressed) or
// disabled (drawn dimmed), from the table's column.
enum class PictureState { Off, On, Disabled };
PictureState ThemeStateOf(const std::string& name);
QIcon ThemeIcon(const std::string& name);
bool IsLibraryPicture(const std::string& name);  // an "icon.dll[n]" name
const std::vector<std::string>& PictureTableNames();
// Null, or every pixel fully transparent.
bool BlankPixmap(const QPixmap& p);

// Qt key event -> the system's key code (0 when it has none).
runtime::KeyCode KeyCodeOf(int qtKey, Qt::KeyboardModifiers mods);

// What the views need of the renderer: input goes through here so that the
// window is re-read after every action (a refused change snaps back).
class Host {
 public:
  virtual ~Host() = default;
  // Runs action at once (it may refer to the caller's locals), then reads the window again.
  virtual void Input(runtime::WindowId w, const std::function<bool()>& action) = 0;
  virtual QMdiArea* MdiArea() = 0;   // the frame's, or nullptr
  virtual QWidget* FrameWidget() = 0;  // the frame's main window, or nullptr
  // The window a new plain window stands over: the newest plain window of
  // its thread, else the frame (nullptr: none).
  virtual QWidget* OpenerOf(const WindowSnapshot& s) = 0;
  // The newest other window of its thread as it stands on the screen (a
  // child of the frame: its sub-window), or nullptr: where a new window
  // without a place of its own is cascaded from.
  virtual QWidget* NewestOfThread(const WindowSnapshot& s) = 0;
  // The message of the control the user is on, in the frame's status bar
  // (empty: the zones' own texts again).
  virtual void ControlMessage(const QString& text) = 0;
};

class WindowView;

// The body of every window: menu bar, status bar and the client area that
// holds the controls at their dialog-unit places.
class Body : public QMainWindow {
 public:
  Body(WindowView& view, QWidget* parent, Qt::WindowFlags flags);
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  // Keys that no control took (Return with no entry in focus, Esc, Space
  // when the focus is on a picture) go to the model.
  void keyPressEvent(QKeyEvent* e) override;
  WindowView& view() const { return view_; }

 private:
  WindowView& view_;
};

// Moves the toolboxes that float over the frame (windows of
// WindowDesc::toolbox) so that each lies inside the frame's child area
// and none covers another; soon after, and once more when the window
// manager has framed them. A toolbox that fits where it is stays there.
void ArrangeToolboxesSoon(Host& host);

class SubWindow : public QMdiSubWindow {
 public:
  explicit SubWindow(WindowView& view);
  WindowView& view() const { return view_; }
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  WindowView& view_;
};

class ControlView;

class WindowView {
 public:
  WindowView(Host& host, const WindowSnapshot& s);
  ~WindowView();
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  void Apply(const WindowSnapshot& s);
  runtime::WindowId id() const { return id_; }
  runtime::WindowKind kind() const { return kind_; }
  QWidget* top() const;  // the sub-window of an MDI child, else the body
  Body* body() const { return body_; }
  QWidget* client() const { return client_; }
  QWidget* controlWidget(int number) const;
  QMdiArea* mdiArea() const { return mdi_; }
  Host& host() { return host_; }
  // The window's units and pixels, both ways.
  runtime::WindowUnit unit() const { return unit_; }
  int PxX(long v) const { return static_cast<int>(runtime::UnitToPxX(unit_, v)); }
  int PxY(long v) const { return static_cast<int>(runtime::UnitToPxY(unit_, v)); }
  long UnitX(int px) const { return runtime::PxToUnitX(unit_, px); }
  long UnitY(int px) const { return runtime::PxToUnitY(unit_, px); }
  // A window drawn to scale (layout units) paints its lines, boxes, texts,
  // regions and images on one surface: they have no widgets of their own.
  bool PaintsPrimitives() const { return unit_ == runtime::WindowUnit::Layout; }
  // The strip above the client area that holds the tool-bar controls; nullptr: none.
  QWidget* toolStrip() const { return strip_; }
  bool applying() const { return applying_ > 0; }
  const WindowSnapshot& model() const { return model_; }

  // From the widgets: the user's own actions.
  // A message over the status bar's zones for a while (empty: none).
  void ShowMessage(const QString& text);
  void UserClose();
  void UserGeometry();  // moved or resized
  void UserState();     // maximized, minimized, restored
  void Press(int control);
  void Key(runtime::KeyCode code);
  // The control whose widget (or a child of it) is w; 0 for none.
  int ControlOfWidget(const QWidget* w) const;
  bool closing = false;  // the model closed: let Qt close the widget

 private:
  void Build(const WindowSnapshot& s);  // the widgets inside the body, once
  // first: the window is being shown; placing: it is placed anew as it
  // opens (also the apply right after it is shown), when a child of the
  // frame is fitted inside the frame's area.
  void ApplyGeometry(const WindowSnapshot& s, bool first, bool placing = false);
  QPoint FitOnScreen(const WindowSnapshot& s, std::optional<QPoint> asked, QSize& want);
  void ApplyMenu(const WindowSnapshot& s);
  void ApplyStatus(const WindowSnapshot& s);
  void ListChildWindows(QMenu* menu);
  void ApplyVisibility(const WindowSnapshot& s);
  void ApplyBlocked(bool blocked);
  void ShowMaximized();
  static constexpr int kWindowSystemGrace = 300;  // ms a window manager has to maximize a window
  void ApplyStacking(const WindowSnapshot& s, bool anyFresh);
  QSize ClientPx(const runtime::Rect& r) const;

  Host& host_;
  runtime::WindowId id_;
  runtime::WindowKind kind_;
  QPointer<Body> body_;
  QPointer<SubWindow> sub_;
  // a window of its own opened over a child of the frame: that child, made
  // the active one again when this window closes
  QPointer<QMdiSubWindow> returnTo_;
  std::vector<QPointer<QMdiSubWindow>> childrenAtOpen_;  // the frame's children when this window opened
  QPointer<QWidget> focusWhileBlocked_;  // the control that had the keyboard when a modal window came over
  QWidget* client_ = nullptr;
  QMdiArea* mdi_ = nullptr;  // frame only
  QWidget* layer_ = nullptr;  // the graphics layer, under every control
  QWidget* strip_ = nullptr;  // the tool-bar strip
  QScrollArea* scroll_ = nullptr;  // around the client area of a child that scrolls
  runtime::WindowUnit unit_ = runtime::WindowUnit::Dialog;
  std::vector<std::unique_ptr<ControlView>> controls_;  // index = number - 1
  std::map<int, QAction*> actions_;
  std::map<int, QMenu*> menus_;
  std::string menuShape_;
  std::vector<QLabel*> statusLabels_;
  WindowSnapshot model_;
  std::vector<long> stacking_;  // the controls' stacking places last applied
  int applying_ = 0;
  bool shown_ = false;
};

// One control's widget. Kinds that draw nothing of their own (tabs, which
// live in their sheet's tab bar, and menu controls) have no widget.
class ControlView {
 public:
  ControlView(WindowView& window, const runtime::ControlState& s);
  virtual ~ControlView();
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  // The widget gets the state; `old` is what it showed before (nullptr on
  // the first call), so that the user's editing is not disturbed needlessly.
  virtual void Apply(const runtime::ControlState& s, const runtime::ControlState* old,
                     const WindowSnapshot& window);
  QWidget* widget() const { return widget_; }
  int number() const { return number_; }
  runtime::ControlType type() const { return type_; }
  void SetShown(bool shown);

 protected:
  void Place(const runtime::Rect& at);
  WindowView& window_;
  int number_;
  runtime::ControlType type_;
  QWidget* widget_ = nullptr;
};

std::unique_ptr<ControlView> MakeControlView(WindowView& window, const runtime::ControlState& s);
// Painted by the window's surface rather than shown as a widget.
bool PaintedOnSurface(const WindowView& window, const runtime::ControlState& s);
// The surface of a window that paints its primitives: the graphics layer
// and the lines, boxes, texts, regions and images in their stacking order,
// all from the snapshot; a press on it goes to input::MouseDown.
QWidget* MakeSurface(WindowView& view, QWidget* parent);
void ApplySurface(QWidget* surface, const WindowSnapshot& s);
// The Qt cursor of a PROP:Cursor name.
Qt::CursorShape CursorShapeOf(const std::string& name);
std::unique_ptr<ControlView> MakeListView(WindowView& window, const runtime::ControlState& s);
// The wheel over a control that scrolls (a list, a text) is the control's
// alone: what it cannot scroll further (at its end) goes no further up to
// the window and the frame's area of child windows, which would scroll
// instead.
void KeepWheel(QWidget* scrolled);

}  // namespace kest::qt::detail
