// One window model shown as widgets: the frame as a main window around an
// MDI area, a child of the frame as an MDI sub-window, a plain window as a
// window of its own above the frame. The client area measures exactly the
// model's size in dialog units; menu bar and status bar come on top of it.
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "platform/qt/views.h"
#include "platform/runtime/input.h"

namespace kest::qt::detail {

using runtime::ControlType;
using runtime::MenuItemKind;
using runtime::WindowKind;

// --- the Qt windows ------------------------------------------------------------

Body::Body(WindowView& view, QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags), view_(view) {}

void Body::closeEvent(QCloseEvent* e) {
  if (view_.closing) {
    e->accept();
    return;
  }
  // The close box asks the program; the window goes when its model closes.
  e->ignore();
  view_.UserClose();
}

void Body::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  view_.UserGeometry();
  // the frame's child area changed: the toolboxes over it follow
  if (view_.kind() == WindowKind::Frame) ArrangeToolboxesSoon(view_.host());
}

void Body::moveEvent(QMoveEvent* e) {
  QMainWindow::moveEvent(e);
  if (view_.kind() != WindowKind::MdiChild || !view_.mdiArea()) view_.UserGeometry();
  if (view_.kind() == WindowKind::Frame) ArrangeToolboxesSoon(view_.host());
}

namespace {

// The toolboxes on the screen, in the order they opened.
std::vector<std::pair<runtime::WindowId, Body*>> OpenToolboxes() {
  std::vector<std::pair<runtime::WindowId, Body*>> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* body = dynamic_cast<Body*>(w);
    if (body && body->isVisible() && !body->isMinimized() && !body->view().closing && body->view().model().toolbox)
      boxes.emplace_back(body->view().id(), body);
  }
  std::sort(boxes.begin(), boxes.end());
  return boxes;
}

// The toolboxes' places, each taken in the order they opened: where it
// stands when that lies inside the room and clear of those placed before
// it, else the nearest such place below or beside one of them (or the
// room's corner). One larger than the room keeps to its top-left corner.
void ArrangeToolboxes(Host& host) {
  QWidget* frame = host.FrameWidget();
  QMdiArea* area = host.MdiArea();
  if (!frame || !area || !frame->isVisible() || frame->isMinimized()) return;
  QWidget* view = area->viewport();
  QRect room(view->mapToGlobal(QPoint(0, 0)), view->size());
  if (QScreen* screen = frame->screen()) room = room.intersected(screen->availableGeometry());
  if (room.isEmpty()) return;
  const std::vector<std::pair<runtime::WindowId, Body*>> boxes = OpenToolboxes();
  if (boxes.empty()) return;
  QMargins frameBorder;
  if (frame->windowHandle()) frameBorder = frame->windowHandle()->frameMargins();
  std::vector<QRect> placed;
  for (const auto& [id, body] : boxes) {
    // its outer rectangle, the window manager's border included (before
    // the manager has framed it, the border it gave the frame)
    QMargins border = body->windowHandle() ? body->windowHandle()->frameMargins() : QMargins();
    if (border.isNull()) border = frameBorder;
    const QSize outer = body->size() + QSize(border.left() + border.right(), border.top() + border.bottom());
    const QPoint now = body->geometry().topLeft() - QPoint(border.left(), border.top());
    auto inside = [&](QPoint p) {
      p.setX(std::max(room.left(), std::min(p.x(), room.right() + 1 - outer.width())));
      p.setY(std::max(room.top(), std::min(p.y(), room.bottom() + 1 - outer.height())));
      return p;
    };
    auto clear = [&](QPoint p) {
      const QRect r(p, outer);
      return room.contains(r) && std::none_of(placed.begin(), placed.end(), [&](const QRect& o) { return o.intersects(r); });
    };
    QPoint at = inside(now);
    if (outer.width() <= room.width() && outer.height() <= room.height() && !clear(at)) {
      std::vector<QPoint> candidates{room.topLeft()};
      for (const QRect& o : placed) {
        candidates.push_back(inside(QPoint(o.left(), o.bottom() + 1)));
        candidates.push_back(inside(QPoint(o.right() + 1, o.top())));
        candidates.push_back(inside(QPoint(at.x(), o.bottom() + 1)));
      }
      std::optional<QPoint> best;
      for (const QPoint& c : candidates)
        if (clear(c) && (!best || (c - at).manhattanLength() < (*best - at).manhattanLength())) best = c;
      if (best) at = *best;
    }
    if (outer.width() > room.width() || outer.height() > room.height()) at = room.topLeft();
    placed.emplace_back(at, outer);
    if (at != now) body->move(at);
  }
}

}  // namespace

void ArrangeToolboxesSoon(Host& host) {
  QWidget* frame = host.FrameWidget();
  if (!frame || OpenToolboxes().empty()) return;
  Host* h = &host;
  QTimer::singleShot(0, frame, [h] { ArrangeToolboxes(*h); });
  QTimer::singleShot(300, frame, [h] { ArrangeToolboxes(*h); });
}

void Body::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) view_.UserState();
}

void Body::keyPressEvent(QKeyEvent* e) {
  const runtime::KeyCode code = KeyCodeOf(e->key(), e->modifiers());
  if (code == 0 || e->isAutoRepeat()) {
    QMainWindow::keyPressEvent(e);
    return;
  }
  e->accept();
  view_.Key(code);
}

SubWindow::SubWindow(WindowView& view) : view_(view) { setAttribute(Qt::WA_DeleteOnClose, false); }

void SubWindow::closeEvent(QCloseEvent* e) {
  if (view_.closing) {
    e->accept();
    return;
  }
  e->ignore();
  view_.UserClose();
}

void SubWindow::moveEvent(QMoveEvent* e) {
  QMdiSubWindow::moveEvent(e);
  view_.UserGeometry();
}

void SubWindow::changeEvent(QEvent* e) {
  QMdiSubWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) view_.UserState();
}

// --- the view -----------------------------------------------------------------

namespace {

bool EffectivelyVisible(const WindowSnapshot& s, int number, int depth = 0) {
  if (number <= 0 || static_cast<size_t>(number) > s.controls.size() || depth > 32) return false;
  const auto& c = s.controls[static_cast<size_t>(number) - 1];
  if (c.hide) return false;
  if (c.parent <= 0 || static_cast<size_t>(c.parent) > s.controls.size()) return true;
  const auto& p = s.controls[static_cast<size_t>(c.parent) - 1];
  if (p.type == ControlType::Tab) {
    // on a tab: shown while that tab is its sheet's chosen one
    if (p.parent <= 0 || static_cast<size_t>(p.parent) > s.controls.size()) return false;
    const auto& sheet = s.controls[static_cast<size_t>(p.parent) - 1];
    long ordinal = 0;
    for (const auto& x : s.controls) {
      if (x.type == ControlType::Tab && x.parent == p.parent) ++ordinal;
      if (x.number == p.number) break;
    }
    if (sheet.selected != ordinal) return false;
  }
  return EffectivelyVisible(s, c.parent, depth + 1);
}

// A click on a window's background, or on a control that takes no clicks
// of its own (a string, an image, a panel), reaches the program as a mouse
// key when the window alerts that key (an about window closes on a click).
class MouseAlerts : public QObject {
 public:
  MouseAlerts(WindowView& view, QObject* parent) : QObject(parent), view_(view) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
      return QObject::eventFilter(o, e);
    const auto* m = static_cast<QMouseEvent*>(e);
    runtime::KeyCode code = 0;
    if (m->button() == Qt::LeftButton)
      code = e->type() == QEvent::MouseButtonDblClick ? runtime::key::MouseLeftDouble : runtime::key::MouseLeft;
    else if (m->button() == Qt::RightButton)
      code = runtime::key::MouseRight;
    if (code == 0) return false;
    const runtime::WindowId id = view_.id();
    {
      runtime::BatonLock lock;
      runtime::Window* w = runtime::FindWindow(id);
      if (!w || !w->Alerted(0, code)) return false;
    }
    view_.host().Input(id, [=] { return runtime::input::Key(id, 0, code); });
    return true;
  }

 private:
  WindowView& view_;
};

// Every move of the mouse over the window (a drag goes on beyond it) and
// every release reach the model, in window dialog units: the program reads
// the position, and a press on a drag source becomes a drag.
class MouseFollow : public QObject {
 public:
  MouseFollow(WindowView& view, QWidget* client) : QObject(client), view_(view), client_(client) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    const bool move = e->type() == QEvent::MouseMove;
    const bool release = e->type() == QEvent::MouseButtonRelease;
    if (!move && !release) return QObject::eventFilter(o, e);
    const auto* m = static_cast<QMouseEvent*>(e);
    if (release && m->button() != Qt::LeftButton) return false;
    // the event may come on its way up from a control: take it once, on the client
    if (o != client_) return false;
    const QPoint at = m->position().toPoint();
    const long x = view_.UnitX(at.x()), y = view_.UnitY(at.y());
    const runtime::WindowId id = view_.id();
    if (move) view_.host().Input(id, [=] { return runtime::input::MouseMove(id, x, y); });
    else view_.host().Input(id, [=] { return runtime::input::MouseUp(id, x, y); });
    return false;
  }

 private:
  WindowView& view_;
  QWidget* client_;
};

class Applying {
 public:
  explicit Applying(int& n) : n_(n) { ++n_; }
  ~Applying() { --n_; }
  Applying(const Applying&) = delete;
  Applying& operator=(const Applying&) = delete;

 private:
  int& n_;
};

}  // namespace

// The window's graphics layer: lines, boxes and texts the program drew,
// under every control.
class DrawingLayer : public QWidget {
 public:
  explicit DrawingLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void SetDrawing(const std::vector<runtime::DrawOp>& ops) {
    if (ops == ops_) return;
    ops_ = ops;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (ops_.empty()) return;
    QPainter p(this);
    auto x = [](long v) { return static_cast<int>(runtime::DuToPxX(v)); };
    auto y = [](long v) { return static_cast<int>(runtime::DuToPxY(v)); };
    for (const runtime::DrawOp& op : ops_) {
      p.setPen(ColorOf(op.color < 0 ? 0 : op.color));
      switch (op.kind) {
        case runtime::DrawOp::Kind::Line:
          p.drawLine(x(op.at.x), y(op.at.y), x(op.at.x + op.at.w), y(op.at.y + op.at.h));
          break;
        case runtime::DrawOp::Kind::Box: {
          const QRect r(x(op.at.x), y(op.at.y), x(op.at.w), y(op.at.h));
          if (op.fill >= 0) p.fillRect(r, ColorOf(op.fill));
          if (op.color >= 0) p.drawRect(r.adjusted(0, 0, -1, -1));
          break;
        }
        case runtime::DrawOp::Kind::Text:
          p.drawText(QPoint(x(op.at.x), y(op.at.y) + p.fontMetrics().ascent()), Q(op.text));
          break;
      }
    }
  }

 private:
  std::vector<runtime::DrawOp> ops_;
};

WindowView::WindowView(Host& host, const WindowSnapshot& s)
    : host_(host), id_(s.id), kind_(s.kind), unit_(s.unit) {
  Applying a(applying_);
  if (s.kind == WindowKind::Frame) {
    body_ = new Body(*this, nullptr, Qt::Window);
    client_ = new QWidget(body_);
    auto* lay = new QVBoxLayout(client_);
    // A frame's own controls (its toolbar) lie in a strip above the child
    // windows, never over them.
    long strip = 0;
    for (const auto& c : s.controls) strip = std::max(strip, c.at.y + c.at.h);
    lay->setContentsMargins(0, strip > 0 ? static_cast<int>(runtime::DuToPxY(strip + 1)) : 0, 0, 0);
    mdi_ = new QMdiArea(client_);
    // a child that closes gives the area back to the child the user was on
    // before it (a form whose picker closed), not to the oldest one
    mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    // a child larger than the area (the report designer's page) is
    // scrolled to
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lay->addWidget(mdi_);
    const QPixmap bg = LoadPicture(s.background);
    if (!bg.isNull()) mdi_->setBackground(QBrush(bg));
    Build(s);
    return;
  }
  // A child of the frame opened over a plain window of its own thread (a
  // selector a form calls while it waits) would lie under that window:
  // it is a window of its own above it, as the form's other windows are.
  QWidget* opener = host.OpenerOf(s);
  const bool overWindow = opener && opener != host.FrameWidget();
  if (s.kind == WindowKind::MdiChild && overWindow) kind_ = WindowKind::Plain;
  if (s.kind == WindowKind::MdiChild && host.MdiArea() && !overWindow) {
    sub_ = new SubWindow(*this);
    body_ = new Body(*this, nullptr, Qt::Widget);
    sub_->setWidget(body_);
    host.MdiArea()->addSubWindow(sub_);
    client_ = new QWidget(body_);
  } else {
    body_ = new Body(*this, opener, Qt::Dialog);
    client_ = new QWidget(body_);
    if (QMdiArea* area = host.MdiArea(); area && s.kind != WindowKind::Frame) {
      returnTo_ = area->activeSubWindow();
      for (QMdiSubWindow* child : area->subWindowList()) childrenAtOpen_.emplace_back(child);
    }
  }
  Build(s);
}

void WindowView::Build(const WindowSnapshot& s) {
  // tool-bar controls lie in a strip of their own above the client area
  long strip = 0;
  if (s.kind != WindowKind::Frame)
    for (const auto& c : s.controls)
      if (c.toolbar) strip = std::max(strip, c.at.y + c.at.h + 1);
  // A child whose client area scrolls keeps that area at the program's
  // size inside a scroll area: the window may be smaller than its page,
  // and what the program draws (rulers included) moves with the page.
  QWidget* shown = client_;
  if (s.scrolls) {
    scroll_ = new QScrollArea(body_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidget(client_);
    shown = scroll_;
  }
  if (strip > 0) {
    auto* central = new QWidget(body_);
    auto* lay = new QVBoxLayout(central);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    strip_ = new QWidget(central);
    strip_->setFixedHeight(PxY(strip));
    shown->setParent(central);
    lay->addWidget(strip_);
    lay->addWidget(shown, 1);
    body_->setCentralWidget(central);
  } else {
    body_->setCentralWidget(shown);
  }
  body_->setAttribute(Qt::WA_DeleteOnClose, false);
  if (s.kind != WindowKind::Frame) client_->installEventFilter(new MouseAlerts(*this, client_));
  if (s.kind != WindowKind::Frame) {
    client_->setMouseTracking(true);
    client_->installEventFilter(new MouseFollow(*this, client_));
  }
  if (s.kind != WindowKind::Frame) layer_ = PaintsPrimitives() ? MakeSurface(*this, client_) : new DrawingLayer(client_);
  for (const auto& c : s.controls) controls_.push_back(MakeControlView(*this, c));
  if (layer_) layer_->lower();
}

WindowView::~WindowView() {
  closing = true;
  WipeSecrets(model_);
  // Sub-windows and bodies own every widget of the view.
  if (sub_) {
    if (QMdiArea* area = sub_->mdiArea()) area->removeSubWindow(sub_);
    delete sub_.data();
  } else if (body_) {
    // windows opened over this one stay open when it closes first (another
    // thread's, or one the program keeps): they go over the frame
    QWidget* frame = host_.FrameWidget();
    for (QObject* o : body_->children()) {
      auto* child = dynamic_cast<Body*>(o);
      if (!child || !child->isWindow()) continue;
      const bool shown = child->isVisible();
      const QPoint at = child->pos();
      child->setParent(frame != body_ ? frame : nullptr, child->windowFlags());
      child->move(at);
      if (shown) child->show();
    }
    // The keyboard goes back to the window this one was opened over, not
    // to whichever window the window manager picks (the frame, with a
    // child that then stands in front of the form).
    const QPointer<QWidget> opener = body_->isWindow() ? body_->parentWidget() : nullptr;
    const bool active = body_->isActiveWindow();
    delete body_.data();
    if (active && opener && opener->isVisible()) {
      opener->window()->raise();
      opener->window()->activateWindow();
    }
    // the window manager activates the frame a moment later, and the area
    // then takes whichever child had the focus last: the child this window
    // was opened over is made the active one once that has happened
    // A child opened since this window did (the preview a question about
    // printing led to) keeps the keyboard and its place in front.
    if (QPointer<QMdiSubWindow> back = returnTo_; back && back->isVisible()) {
      auto restore = [back, known = childrenAtOpen_] {
        if (!back || !back->isVisible() || !back->mdiArea()) return;
        QWidget* now = QApplication::activeWindow();
        if (now && now != back->window()) return;  // the user went elsewhere
        // a child that a window of its thread opened meanwhile (a form after
        // a question) blocks waits for that one, which has the keyboard
        if (auto* own = dynamic_cast<SubWindow*>(back.data()); own && own->view().model().blocked) return;
        QMdiSubWindow* front = back->mdiArea()->activeSubWindow();
        if (front && front != back &&
            std::none_of(known.begin(), known.end(), [&](const QPointer<QMdiSubWindow>& c) { return c == front; }))
          return;
        back->mdiArea()->setActiveSubWindow(back);
      };
      restore();
      QTimer::singleShot(kWindowSystemGrace, back, restore);
    }
  }
}

// A window under a modal one of its thread has its client area disabled.
// Qt passes the keyboard of a control that goes disabled on to the next
// control that takes it, which can be one of another child of the frame:
// when the frame has the keyboard again (the modal window closed), that
// child would be made the active one and raised over this window and the
// windows the user was on. The window's body keeps the keyboard meanwhile
// (what it gets goes to a blocked model, which takes nothing), and the
// control gets it back when the window is usable again.
void WindowView::ApplyBlocked(bool blocked) {
  if (client_->isEnabled() == !blocked) return;
  QWidget* focus = body_->window()->focusWidget();
  if (blocked && focus && client_->isAncestorOf(focus)) {
    focusWhileBlocked_ = focus;
    body_->setFocus(Qt::OtherFocusReason);
  }
  client_->setEnabled(!blocked);
  if (!blocked && focusWhileBlocked_) {
    if (focus == body_ && focusWhileBlocked_->isVisible() && focusWhileBlocked_->isEnabled())
      focusWhileBlocked_->setFocus(Qt::OtherFocusReason);
    focusWhileBlocked_ = nullptr;
  }
}

QWidget* WindowView::top() const {
  if (sub_) return sub_;
  return body_;
}

QWidget* WindowView::controlWidget(int number) const {
  if (number <= 0 || static_cast<size_t>(number) > controls_.size()) return nullptr;
  return controls_[static_cast<size_t>(number) - 1]->widget();
}

int WindowView::ControlOfWidget(const QWidget* w) const {
  for (; w; w = w->parentWidget()) {
    if (w == client_) return 0;
    for (const auto& c : controls_)
      if (c->widget() == w) return c->number();
  }
  return 0;
}

// Widgets lie as the model stacks its controls: a made or raised control
// above the others.
void WindowView::ApplyStacking(const WindowSnapshot& s, bool anyFresh) {
  std::vector<long> zs;
  zs.reserve(s.controls.size());
  for (const auto& c : s.controls) zs.push_back(c.z);
  if (!anyFresh && zs == stacking_) return;
  stacking_ = zs;
  std::vector<size_t> order(s.controls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return zs[a] < zs[b]; });
  for (size_t i : order)
    if (i < controls_.size())
      if (QWidget* w = controls_[i]->widget(); w && s.controls[i].type != ControlType::Sheet) w->raise();
  // a sheet lies under every other control, as the model's presses take it
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (*it < controls_.size() && s.controls[*it].type == ControlType::Sheet)
      if (QWidget* w = controls_[*it]->widget()) w->lower();
}

QSize WindowView::ClientPx(const runtime::Rect& r) const { return QSize(PxX(std::max(1L, r.w)), PxY(std::max(1L, r.h))); }

void WindowView::Apply(const WindowSnapshot& s) {
  Applying a(applying_);
  const bool first = !shown_;
  const WindowSnapshot* old = first ? nullptr : &model_;
  const int oldFocus = model_.focus;
  // (a refusal tells why in the message of the control it points to,
  // which may be the one the user is on already; read before the model
  // shown is replaced by this one)
  const bool messageChanged = old && s.focus > 0 && static_cast<size_t>(s.focus) <= s.controls.size() &&
                              static_cast<size_t>(s.focus) <= old->controls.size() &&
                              old->controls[static_cast<size_t>(s.focus) - 1].msg != s.controls[static_cast<size_t>(s.focus) - 1].msg;

  const QString title = Q(s.title);
  if (body_->windowTitle() != title) {
    body_->setWindowTitle(title);
    if (sub_) sub_->setWindowTitle(title);
  }
  if (first) {
    QIcon icon = s.icon.empty() ? QIcon() : LoadIcon(s.icon);
    // The application frame's icon is the program's: a window without one
    // of its own carries that, never the toolkit's logo.
    if (s.kind == WindowKind::Frame && !icon.isNull()) QApplication::setWindowIcon(icon);
    if (icon.isNull()) icon = QApplication::windowIcon();
    if (!icon.isNull()) {
      body_->setWindowIcon(icon);
      if (sub_) sub_->setWindowIcon(icon);
    }
  }
  ApplyMenu(s);
  ApplyStatus(s);

  // controls made or removed while the window is open: a number whose kind
  // changed gets a new widget
  std::vector<bool> fresh(s.controls.size(), false);
  for (size_t i = 0; i < s.controls.size(); ++i) {
    if (i < controls_.size() && controls_[i]->type() == s.controls[i].type) continue;
    if (i < controls_.size()) {
      delete controls_[i]->widget();
      controls_[i] = MakeControlView(*this, s.controls[i]);
    } else {
      controls_.push_back(MakeControlView(*this, s.controls[i]));
    }
    fresh[i] = true;
  }
  for (size_t i = 0; i < controls_.size() && i < s.controls.size(); ++i) {
    const runtime::ControlState* was =
        old && !fresh[i] && i < old->controls.size() ? &old->controls[i] : nullptr;
    controls_[i]->Apply(s.controls[i], was, s);
  }
  ApplyStacking(s, std::find(fresh.begin(), fresh.end(), true) != fresh.end());
  if (layer_) {
    layer_->setGeometry(QRect(QPoint(0, 0), client_->size().expandedTo(ClientPx(s.at))));
    if (PaintsPrimitives()) ApplySurface(layer_, s);
    else static_cast<DrawingLayer*>(layer_)->SetDrawing(s.drawing);
    layer_->lower();
  }
  ApplyVisibility(s);

  // A frame blocked by a modal window of its own thread keeps its children
  // usable: only its menu waits.
  if (s.kind == WindowKind::Frame) body_->menuBar()->setEnabled(!s.blocked);
  else ApplyBlocked(s.blocked);

  // the model shown before goes with its password entries wiped
  WipeSecrets(model_);
  model_ = s;
  ApplyGeometry(s, first);

  if (first) {
    shown_ = true;
    QWidget* t = top();
    if (s.maximized) ShowMaximized();
    else if (s.iconized) t->showMinimized();
    else t->show();
    t->raise();
    t->activateWindow();
    if (s.toolbox) ArrangeToolboxesSoon(host_);
    if (sub_ && sub_->mdiArea()) {
      sub_->mdiArea()->setActiveSubWindow(sub_);
      // showing fits a sub-window into the area as it then was: give it
      // its own size again, now that its frame and title bar are measured
      ApplyGeometry(s, false, true);
    }
  } else {
    QWidget* t = top();
    const bool isMax = t->isMaximized(), isMin = t->isMinimized();
    if (s.maximized && !isMax) ShowMaximized();
    else if (s.iconized && !isMin) t->showMinimized();
    else if (!s.maximized && !s.iconized && (isMax || isMin)) {
      t->showNormal();
      ApplyGeometry(s, false);
    }
  }
  if (messageChanged && s.kind != WindowKind::Frame && !s.messageBox)
    host_.ControlMessage(Q(s.controls[static_cast<size_t>(s.focus) - 1].msg));
  if (first || oldFocus != s.focus) {
    // the frame's status bar tells what the control the user is on is for
    if (s.kind != WindowKind::Frame && !s.messageBox && s.focus > 0 && static_cast<size_t>(s.focus) <= s.controls.size())
      host_.ControlMessage(Q(s.controls[static_cast<size_t>(s.focus) - 1].msg));
    if (QWidget* f = controlWidget(s.focus)) {
      if (auto* focusProxy = f->findChild<QAbstractScrollArea*>()) f = focusProxy;
      f->setFocus(Qt::OtherFocusReason);
    }
  }
}

void WindowView::ApplyGeometry(const WindowSnapshot& s, bool first, bool placing) {
  placing = placing || first;
  if (s.maximized || s.iconized) return;
  QWidget* t = top();
  if (t->isMaximized() || t->isMinimized()) return;
  // A window that already shows the model's place and size, counted in
  // its units, stays as it is: converting the units back to pixels would
  // move it by a pixel (a tiled child would then overlap its neighbour).
  if (!first && t->isVisible() && client_) {
    const QPoint at = t->pos();
    if (UnitX(at.x()) == s.at.x && UnitY(at.y()) == s.at.y && UnitX(client_->width()) == s.at.w &&
        UnitY(client_->height()) == s.at.h)
      return;
  }
  const QSize client = ClientPx(s.at);
  // what a sub-window adds around its body (frame and title bar), measured
  // before the body changes
  QSize extra;
  if (sub_) {
    QStyle* st = sub_->style();
    const int fw = st->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub_);
    extra = sub_->isVisible() ? sub_->size() - body_->size()
                              : QSize(2 * fw, st->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub_) + fw);
  }
  // menu bar and status bar from their own heights: the layout of a window
  // not yet shown says nothing reliable
  const bool menu = body_->menuWidget() && !body_->menuBar()->actions().isEmpty();
  const QSize bars(0, (menu ? body_->menuBar()->sizeHint().height() : 0) + (strip_ ? strip_->height() : 0) +
                          (!s.statusZones.empty() ? body_->statusBar()->sizeHint().height() : 0));
  QSize want = client + bars;
  if (scroll_) {
    // the page keeps the program's size; the window around it is sized
    // below, to what the frame's area (or the screen) holds
    client_->setFixedSize(client);
    QSize least(0, bars.height() + PxY(24));
    for (const auto& c : s.controls)
      if (c.toolbar) least.setWidth(std::max(least.width(), PxX(c.at.x + c.at.w + 2)));
    least = least.boundedTo(want);
    body_->setMinimumSize(least);
    body_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    body_->resize(want);
  } else if (s.resizable) {
    // never more than the program itself sized it to, nor than the screen
    // holds
    QSize least(s.minWidth > 0 ? PxX(std::min(s.minWidth, s.at.w)) + bars.width() : 0,
                s.minHeight > 0 ? PxY(std::min(s.minHeight, s.at.h)) + bars.height() : 0);
    if (QScreen* screen = top()->screen()) least = least.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    body_->setMinimumSize(least);
    body_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    body_->resize(want);
  } else {
    body_->setFixedSize(want);
  }
  if (top()->isVisible() && body_->layout() && !scroll_) {
    // correct for what the layout really gives the bars
    body_->layout()->activate();
    const QSize diff = client - client_->size();
    if (!diff.isNull() && std::abs(diff.width()) < 64 && std::abs(diff.height()) < 64) {
      want += diff;
      if (s.resizable) body_->resize(want);
      else body_->setFixedSize(want);
    }
  }
  QPoint pos(PxX(s.at.x), PxY(s.at.y));
  // A window without a place of its own (0, 0) is placed by us: a message
  // box centred over its opener, a window opened over another one
  // cascaded from it (its title stays in sight), any other centred in the
  // frame. Every window is then shifted to lie wholly on the screen and
  // inside the frame's client area. The model takes the place it got, as
  // the desktop answers a window's real position: a place saved when it
  // closes opens it there again (and keeps its maximized state, which is
  // not restored for a window stored at 0).
  const bool unplaced = s.at.x == 0 && s.at.y == 0;
  if (sub_) {
    // the sub-window is sized by the user's drag and the tiling: it keeps
    // its body's least size with its frame around it
    if (s.resizable || scroll_) sub_->setMinimumSize(body_->minimumSize() + extra);
    QSize outer = want + extra;
    if (QMdiArea* area = sub_->mdiArea(); area && scroll_) {
      // never larger than the frame's area: the page scrolls inside it,
      // with room for the one scroll bar a page cut on one side needs
      const QSize room = area->viewport()->size();
      const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_);
      if (outer.height() > room.height()) outer.rwidth() += bar;
      if (outer.width() > room.width()) outer.rheight() += bar;
      sub_->setMaximumSize(outer);
      outer = outer.boundedTo(room).expandedTo(sub_->minimumSize());
    }
    if (QMdiArea* area = sub_->mdiArea(); area && placing && !scroll_ && s.resizable) {
      // A resizable child opens no larger than the frame's area (its
      // title bar and close button would lie beyond the area's edge, under
      // its scroll bar), nor smaller than its least size; the program
      // learns the size it got, as from the user's drag.
      const QSize fitted = outer.boundedTo(area->viewport()->size()).expandedTo(sub_->minimumSize());
      if (fitted != outer) {
        const QSize shrunk = client - (outer - fitted);
        runtime::Rect r = s.at;
        r.w = std::max(1L, UnitX(shrunk.width()));
        r.h = std::max(1L, UnitY(shrunk.height()));
        while (r.w > 1 && PxX(r.w) > shrunk.width()) --r.w;
        while (r.h > 1 && PxY(r.h) > shrunk.height()) --r.h;
        want = ClientPx(r) + bars;
        body_->resize(want);
        outer = want + extra;
        if (!(r == model_.at)) {
          model_.at = r;
          const runtime::WindowId id = id_;
          host_.Input(id, [id, r] { return runtime::input::Resize(id, r); });
        }
      }
    }
    if (sub_->size() != outer) sub_->resize(outer);
    QPoint at = unplaced ? sub_->pos() : pos;
    if (QMdiArea* area = sub_->mdiArea(); area && placing) {
      // The windows that float above the frame (the toolbars) would hide
      // a child opened under them: it goes below them, else beside them,
      // where it still fits.
      const QSize room = area->viewport()->size();
      std::vector<QRect> floating;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != area->window() && w->isVisible() && !w->isMinimized() && dynamic_cast<Body*>(w))
          floating.push_back(QRect(area->viewport()->mapFromGlobal(w->frameGeometry().topLeft()), w->frameGeometry().size()));
      // (a child larger than the area is scrolled to anyway)
      auto fits = [&](QPoint p) {
        return (p.x() + sub_->width() <= room.width() || sub_->width() > room.width()) &&
               (p.y() + sub_->height() <= room.height() || sub_->height() > room.height());
      };
      for (int pass = 0; pass < 8; ++pass) {
        const QRect mine(at, sub_->size());
        auto over = std::find_if(floating.begin(), floating.end(), [&](const QRect& r) { return r.intersects(mine); });
        if (over == floating.end()) break;
        if (const QPoint below(at.x(), over->bottom() + 1); fits(below)) at = below;
        else if (const QPoint beside(over->right() + 1, at.y()); fits(beside)) at = beside;
        else break;
      }
      // wholly inside the area where it fits
      if (sub_->width() <= room.width()) at.setX(std::max(0, std::min(at.x(), room.width() - sub_->width())));
      if (sub_->height() <= room.height()) at.setY(std::max(0, std::min(at.y(), room.height() - sub_->height())));
    }
    if (sub_->pos() != at) sub_->move(at);
    return;
  }
  if (unplaced && !first) return;
  if (first) pos = FitOnScreen(s, unplaced ? std::optional<QPoint>() : std::optional<QPoint>(pos), want);
  if (body_->pos() != pos) body_->move(pos);
  if (first && (unplaced || pos != QPoint(PxX(s.at.x), PxY(s.at.y)))) {
    runtime::Rect r = s.at;
    r.x = UnitX(pos.x());
    r.y = UnitY(pos.y());
    if (r.x == 0 && r.y == 0) return;
    model_.at = r;
    const runtime::WindowId id = id_;
    host_.Input(id, [id, r] { return runtime::input::Placed(id, r); });
  }
}

// Where a top-level window of this body size opens: at `asked`, or placed
// by us when it has no place; then shifted so that it lies, title bar and
// border included, wholly on the screen and, when it fits there, inside
// the frame's client area. A resizable window larger than that room is
// made smaller.
QPoint WindowView::FitOnScreen(const WindowSnapshot& s, std::optional<QPoint> asked, QSize& want) {
  QWidget* opener = body_->parentWidget() ? body_->parentWidget()->window() : nullptr;
  QWidget* frame = host_.FrameWidget();
  QScreen* screen = opener ? opener->screen() : QApplication::primaryScreen();
  if (!screen) screen = QApplication::primaryScreen();
  if (!screen) return asked.value_or(QPoint());
  QRect room = screen->availableGeometry();
  // the window manager's border, as it framed the frame (or the opener)
  QMargins border;
  for (QWidget* w : {opener, frame})
    if (w && w->windowHandle() && !w->windowHandle()->frameMargins().isNull()) {
      border = w->windowHandle()->frameMargins();
      break;
    }
  // (with neither, as the window manager framed the program's other windows)
  if (border.isNull()) border = WindowBorder(nullptr);
  if (frame && frame != body_ && frame->isVisible() && !frame->isMinimized()) {
    QRect client = frame->frameGeometry();
    if (QMdiArea* area = host_.MdiArea())
      client = QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
    client = client.intersected(room);
    const QSize outer = want + QSize(border.left() + border.right(), border.top() + border.bottom());
    if (outer.width() <= client.width() && outer.height() <= client.height()) room = client;
  }
  QSize outer = want + QSize(border.left() + border.right(), border.top() + border.bottom());
  if (s.resizable && (outer.width() > room.width() || outer.height() > room.height())) {
    want = want.boundedTo(room.size() - (outer - want));
    body_->resize(want);
    outer = want + QSize(border.left() + border.right(), border.top() + border.bottom());
  }
  QPoint at;
  if (asked) {
    at = *asked;
  } else if (QWidget* from = s.messageBox ? nullptr : host_.NewestOfThread(s)) {
    // cascaded from the window of its thread that opened it (a child of
    // the frame counts where it stands on the screen)
    const int step = std::max(24, border.top());
    const QPoint corner = qobject_cast<QMdiSubWindow*>(from) ? from->mapToGlobal(QPoint(0, 0))
                                                             : from->frameGeometry().topLeft();
    at = corner + QPoint(step, step);
  } else {
    const QRect over = opener && (opener != frame || !host_.MdiArea())
                           ? opener->frameGeometry()
                           : (frame && frame->isVisible() ? room : screen->availableGeometry());
    at = over.center() - QPoint(outer.width() / 2, outer.height() / 2);
  }
  // the frame itself is only centred: it is mostly maximized, and a place
  // at the screen's corner (0) would not be restored
  if (kind_ == WindowKind::Frame) return at;
  at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - outer.width())));
  at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - outer.height())));
  return at;
}

void WindowView::ApplyMenu(const WindowSnapshot& s) {
  if (s.menu.empty()) return;
  std::string shape;
  for (const auto& m : s.menu)
    shape += std::to_string(m.id) + ":" + std::to_string(static_cast<int>(m.kind)) + ":" + std::to_string(m.parent) + ";";
  QMenuBar* bar = body_->menuBar();
  if (shape != menuShape_) {
    menuShape_ = shape;
    bar->clear();
    actions_.clear();
    menus_.clear();
    for (const auto& m : s.menu) {
      QMenu* parentMenu = nullptr;
      if (m.parent != 0) {
        auto it = menus_.find(m.parent);
        if (it == menus_.end()) continue;
        parentMenu = it->second;
      }
      if (m.kind == MenuItemKind::Separator) {
        if (parentMenu) parentMenu->addSeparator();
        else bar->addSeparator();
        continue;
      }
      if (m.kind == MenuItemKind::Submenu) {
        QMenu* sub = parentMenu ? parentMenu->addMenu(Q(m.text)) : bar->addMenu(Q(m.text));
        menus_[m.id] = sub;
        actions_[m.id] = sub->menuAction();
        if (m.windowList) ListChildWindows(sub);
        continue;
      }
      QAction* a = parentMenu ? parentMenu->addAction(Q(m.text)) : bar->addAction(Q(m.text));
      a->setCheckable(m.kind == MenuItemKind::Check);
      const int id = m.id;
      QObject::connect(a, &QAction::triggered, a, [this, id] {
        if (!applying()) Press(id);
      });
      actions_[m.id] = a;
    }
  }
  for (const auto& m : s.menu) {
    auto it = actions_.find(m.id);
    if (m.kind == MenuItemKind::Separator || it == actions_.end()) continue;
    QAction* a = it->second;
    QSignalBlocker b(a);
    const QString t = Q(m.text);
    if (a->text() != t) a->setText(t);
    a->setVisible(!m.hide);
    a->setEnabled(!m.disable);
    a->setStatusTip(Q(m.msg));
    if (!m.icon.empty()) a->setIcon(LoadIcon(m.icon));
    if (a->isCheckable()) a->setChecked(m.checked);
  }
}

// The open child windows under the menu's own items, as desktop programs
// list them: numbered, the active one checked; choosing one brings it up.
// The list is made anew each time the menu opens.
void WindowView::ListChildWindows(QMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    for (QAction* a : menu->actions())
      if (a->property("kestWindowList").toBool()) {
        menu->removeAction(a);
        a->deleteLater();
      }
    if (!mdi_) return;
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
      if (!sub->isVisible() && !sub->isMinimized()) continue;
      if (n == 0) menu->addSeparator()->setProperty("kestWindowList", true);
      ++n;
      const QString number = n < 10 ? QStringLiteral("&%1 ").arg(n) : QStringLiteral("%1 ").arg(n);
      QAction* a = menu->addAction(number + sub->windowTitle());
      a->setProperty("kestWindowList", true);
      a->setCheckable(true);
      a->setChecked(sub == mdi_->activeSubWindow());
      QPointer<QMdiSubWindow> target(sub);
      QObject::connect(a, &QAction::triggered, menu, [this, target] {
        if (!target || !mdi_) return;
        if (target->isMinimized()) target->showNormal();
        mdi_->setActiveSubWindow(target);
        // the area scrolls to it where it lies out of sight: its title bar
        // in view, the rest as far as the area holds
        const QRect at = target->geometry(), view = mdi_->viewport()->rect();
        auto shift = [](int from, int to, int size, int room) {
          if (from >= 0 && to <= room) return 0;
          return size > room || from < 0 ? from : to - room;
        };
        if (const int dx = shift(at.left(), at.right() + 1, at.width(), view.width()))
          mdi_->horizontalScrollBar()->setValue(mdi_->horizontalScrollBar()->value() + dx);
        if (const int dy = shift(at.top(), at.bottom() + 1, at.height(), view.height()))
          mdi_->verticalScrollBar()->setValue(mdi_->verticalScrollBar()->value() + dy);
      });
    }
  });
}

void WindowView::ApplyStatus(const WindowSnapshot& s) {
  if (s.statusZones.empty()) return;
  QStatusBar* bar = body_->statusBar();
  while (statusLabels_.size() < s.statusZones.size()) {
    auto* l = new QLabel(bar);
    const long du = s.statusZones[statusLabels_.size()];
    // The first zone is the message zone; the ones after it stay in view
    // while a control's message is shown over the first.
    if (du > 0) l->setMinimumWidth(static_cast<int>(runtime::DuToPxX(du)));
    if (statusLabels_.empty()) {
      bar->addWidget(l, du > 0 ? 0 : 1);
    } else {
      bar->addPermanentWidget(l, du > 0 ? 0 : 1);
    }
    statusLabels_.push_back(l);
  }
  for (size_t i = 0; i < statusLabels_.size(); ++i) {
    const QString t = i < s.status.size() ? Q(s.status[i]) : QString();
    if (statusLabels_[i]->text() != t) statusLabels_[i]->setText(t);
  }
}

// Maximized as the window system does it; where nothing does (an X display
// without a window manager: no frame is ever put around the window) the
// window is laid over the screen's free area by hand once the window
// system has had its chance.
void WindowView::ShowMaximized() {
  QWidget* t = top();
  t->showMaximized();
  if (sub_) return;
  QPointer<QWidget> window(t);
  QTimer::singleShot(kWindowSystemGrace, t, [this, window] {
    if (!window || closing || !model_.maximized || !window->isMaximized()) return;
    QWindow* handle = window->windowHandle();
    QScreen* screen = window->screen();
    if (!handle || !screen || !handle->frameMargins().isNull()) return;
    const QRect area = screen->availableGeometry();
    if (window->geometry() != area) window->setGeometry(area);
  });
}

void WindowView::ShowMessage(const QString& text) {
  if (model_.statusZones.empty() || !body_) return;
  if (text.isEmpty()) body_->statusBar()->clearMessage();
  else body_->statusBar()->showMessage(text);
}

void WindowView::ApplyVisibility(const WindowSnapshot& s) {
  for (size_t i = 0; i < controls_.size(); ++i) controls_[i]->SetShown(EffectivelyVisible(s, static_cast<int>(i) + 1));
}

// --- the user's actions ----------------------------------------------------------

void WindowView::UserClose() {
  const runtime::WindowId id = id_;
  host_.Input(id, [id] { return runtime::input::Close(id); });
}

void WindowView::Press(int control) {
  const runtime::WindowId id = id_;
  host_.Input(id, [id, control] { return runtime::input::Press(id, control); });
}

void WindowView::Key(runtime::KeyCode code) {
  const runtime::WindowId id = id_;
  // A key that reaches the window itself acts on the control the window
  // shows focused. Qt moves that focus on Tab in a window that is not the
  // active one too, and then says nothing of it: the program hears of the
  // move here, before the key.
  if (!applying()) {
    const int shown = top() ? ControlOfWidget(top()->focusWidget()) : 0;
    if (shown != 0 && shown != model_.focus)
      host_.Input(id, [id, shown] { return runtime::input::Focus(id, shown); });
  }
  host_.Input(id, [id, code] { return runtime::input::Key(id, 0, code); });
}

void WindowView::UserGeometry() {
  if (applying() || closing || !shown_ || !body_ || !client_) return;
  QWidget* t = top();
  if (t->isMinimized()) return;
  const QPoint pos = t->pos();
  runtime::Rect r{UnitX(pos.x()), UnitY(pos.y()), UnitX(client_->width()), UnitY(client_->height())};
  // maximized, the program lays its controls out over the size it got,
  // and keeps its place for when it is restored
  if (t->isMaximized()) {
    r.x = model_.at.x;
    r.y = model_.at.y;
  }
  if (r == model_.at) return;
  // a window placed by us (centred) that the user has not moved keeps its
  // model position
  model_.at = r;
  const runtime::WindowId id = id_;
  host_.Input(id, [id, r] { return runtime::input::Resize(id, r); });
}

void WindowView::UserState() {
  if (applying() || closing || !shown_) return;
  QWidget* t = top();
  const runtime::WindowId id = id_;
  if (t->isMinimized() && !model_.iconized) {
    model_.iconized = true;
    host_.Input(id, [id] { return runtime::input::Iconize(id, true); });
  } else if (t->isMaximized() && !model_.maximized) {
    model_.maximized = true;
    host_.Input(id, [id] { return runtime::input::Maximize(id, true); });
    // the size may have come before the state
    UserGeometry();
  } else if (!t->isMinimized() && !t->isMaximized()) {
    if (model_.iconized) {
      model_.iconized = false;
      host_.Input(id, [id] { return runtime::input::Iconize(id, false); });
    }
    if (model_.maximized) {
      model_.maximized = false;
      host_.Input(id, [id] { return runtime::input::Maximize(id, false); });
    }
  }
}

}  // namespace kest::qt::detail
