// The surface of a window drawn to scale: one widget paints the window's
// graphics layer and its primitive controls (lines, boxes, texts, regions,
// images) from the snapshot, in their stacking order, so that a page of
// thousands of frames is one widget and not thousands. A press on it goes
// to the model as a mouse press at that point.
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/qt/views.h"
#include "platform/runtime/input.h"

namespace kest::qt::detail {

using runtime::ControlType;

namespace {

// The system colour for window text and its kin: the high bit marks a
// colour of the desktop scheme.
QColor PenOf(long value, const QPalette& palette) {
  if (value < 0) return palette.color(QPalette::WindowText);
  if ((static_cast<unsigned long>(value) & 0x80000000UL) != 0) return palette.color(QPalette::WindowText);
  return ColorOf(value);
}

std::string Extra(const runtime::ControlState& c, runtime::Prop p, long index) {
  auto it = c.extra.find(std::string(runtime::PropName(p)) + "," + std::to_string(index));
  return it == c.extra.end() ? std::string() : it->second;
}

class Surface : public QWidget {
 public:
  Surface(WindowView& view, QWidget* parent) : QWidget(parent), view_(view) { setMouseTracking(true); }

  void Set(const WindowSnapshot& s) {
    ops_ = s.drawing;
    std::vector<const runtime::ControlState*> shown;
    for (const auto& c : s.controls)
      if (PaintedOnSurface(view_, c) && Visible(s, c)) shown.push_back(&c);
    std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->z < b->z; });
    controls_.clear();
    for (auto* c : shown) controls_.push_back(*c);
    cursor_ = s.cursor;
    update();
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A page drawn to scale is a picture, not a control: while a dialog
    // holds the window (disabled meanwhile) it keeps its colours. The
    // disabled window text is the grey of the rulers and the bands' bars,
    // so ticks, figures and captions would vanish.
    QPalette pal = palette();
    pal.setCurrentColorGroup(QPalette::Active);
    for (const runtime::DrawOp& op : ops_) {
      p.setPen(PenOf(op.color, pal));
      switch (op.kind) {
        case runtime::DrawOp::Kind::Line:
          p.drawLine(X(op.at.x), Y(op.at.y), X(op.at.x + op.at.w), Y(op.at.y + op.at.h));
          break;
        case runtime::DrawOp::Kind::Box: {
          const QRect r(X(op.at.x), Y(op.at.y), X(op.at.w), Y(op.at.h));
          if (op.fill >= 0) p.fillRect(r, PenOf(op.fill, pal));
          if (op.color >= 0) p.drawRect(r.adjusted(0, 0, -1, -1));
          break;
        }
        case runtime::DrawOp::Kind::Text: {
          QFont f = font();
          f.setPixelSize(Y(6));
          p.setFont(f);
          p.drawText(QPoint(X(op.at.x), Y(op.at.y) + p.fontMetrics().ascent()), Q(op.text));
          break;
        }
      }
    }
    for (const runtime::ControlState& c : controls_) PaintControl(p, c, pal);
  }

  void mousePressEvent(QMouseEvent* e) override { Press(e, false); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Press(e, true); }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPoint at = e->position().toPoint();
    setCursor(CursorShapeOf(CursorAt(view_.UnitX(at.x()), view_.UnitY(at.y()))));
    e->ignore();  // the client area follows the mouse for the model
  }

 private:
  int X(long v) const { return view_.PxX(v); }
  int Y(long v) const { return view_.PxY(v); }

  static bool Visible(const WindowSnapshot& s, const runtime::ControlState& c) {
    for (const runtime::ControlState* x = &c; x;) {
      if (x->hide) return false;
      if (x->parent <= 0 || static_cast<size_t>(x->parent) > s.controls.size()) return true;
      x = &s.controls[static_cast<size_t>(x->parent) - 1];
    }
    return true;
  }

  void PaintControl(QPainter& p, const runtime::ControlState& c, const QPalette& pal) {
    const QRect r(X(c.at.x), Y(c.at.y), std::max(1, X(c.at.w)), std::max(1, Y(c.at.h)));
    const std::optional<QColor> pen = ModelColor(c, runtime::Prop::Color);
    const std::optional<QColor> fill = ModelColor(c, runtime::Prop::Fill);
    switch (c.type) {
      case ControlType::Line:
        p.setPen(pen ? *pen : pal.color(QPalette::WindowText));
        p.drawLine(X(c.at.x), Y(c.at.y), X(c.at.x + c.at.w), Y(c.at.y + c.at.h));
        break;
      case ControlType::Box:
        if (fill) p.fillRect(r, *fill);
        if (pen || !fill) {
          p.setPen(pen ? *pen : pal.color(QPalette::WindowText));
          p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        break;
      case ControlType::Ellipse:
        p.setPen(pen ? *pen : pal.color(QPalette::WindowText));
        p.drawEllipse(r.adjusted(0, 0, -1, -1));
        break;
      case ControlType::Region: {
        // a region shows an outline only with a colour of its own; a small
        // filled one (a sizing handle) is drawn filled, never below
        // kLeastHandle pixels
        const QRect drawn = HandleRect(c);
        if (fill && drawn != r) p.fillRect(drawn, *fill);
        if (pen) {
          p.setPen(*pen);
          p.drawRect(drawn.adjusted(0, 0, -1, -1));
        }
        break;
      }
      case ControlType::String: {
        QFont f = font();
        if (const std::string face = Extra(c, runtime::Prop::Font, 1); !face.empty()) f.setFamily(Q(ReportFamily(face)));
        // points at the page's scale: a layout unit is two pixels of 1/96 inch
        const long size = std::atol(Extra(c, runtime::Prop::Font, 2).c_str());
        f.setPixelSize(size > 0 ? static_cast<int>(size * 4 / 3) : Y(5));
        const long style = std::atol(Extra(c, runtime::Prop::Font, 4).c_str());
        f.setBold((style & 0x0FFF) >= 600);
        f.setItalic((style & 0x1000) != 0);
        f.setUnderline((style & 0x2000) != 0);
        // The line's box is the text's measured height in layout units,
        // rounded down, and the screen font of the nominal size can stand a
        // pixel or two taller: then its descent (descenders, an underscore)
        // would be cut by the box. The font steps down until ascent and
        // descent fit; the text is still clipped to the box and no further.
        if (c.at.w > 0 && c.at.h > 0)
          for (int px = f.pixelSize(); px > 1 && QFontMetrics(f).height() > r.height();) f.setPixelSize(--px);
        p.setFont(f);
        const std::optional<QColor> color = ModelColor(c, runtime::Prop::FontColor);
        p.setPen(color ? *color : pal.color(QPalette::WindowText));
        const std::string& text = c.value.empty() ? c.text : c.value;
        const QRect box = c.at.w > 0 ? r : QRect(r.topLeft(), QSize(4000, std::max(r.height(), p.fontMetrics().height())));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, StripMnemonic(text));
        break;
      }
      case ControlType::Image: {
        QPixmap pic;
        if (!c.imageBlob.empty()) pic = PictureFromBytes(c.imageBlob);
        else if (!c.icon.empty()) pic = LoadPicture(c.icon);
        if (!pic.isNull()) p.drawPixmap(r, pic);
        break;
      }
      default: break;
    }
  }

  // Where a region is drawn and taken: its own box, or for a small filled
  // region (a sizing handle) a square of at least kLeastHandle pixels
  // around its centre, so a mouse finds it.
  static constexpr int kLeastHandle = 6;
  QRect HandleRect(const runtime::ControlState& c) const {
    QRect r(X(c.at.x), Y(c.at.y), std::max(1, X(c.at.w)), std::max(1, Y(c.at.h)));
    if (c.type != ControlType::Region || !ModelColor(c, runtime::Prop::Fill)) return r;
    if (r.width() >= kLeastHandle && r.height() >= kLeastHandle) return r;
    const QPoint centre = r.center();
    r.setSize(r.size().expandedTo(QSize(kLeastHandle, kLeastHandle)));
    r.moveCenter(centre);
    return r;
  }

  bool Enlarged(const runtime::ControlState& c) const {
    return HandleRect(c) != QRect(X(c.at.x), Y(c.at.y), std::max(1, X(c.at.w)), std::max(1, Y(c.at.h)));
  }
  // The handle whose drawn square holds the point, or nullptr.
  const runtime::ControlState* HandleAt(QPoint px) const {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
      if (Enlarged(*it) && HandleRect(*it).contains(px)) return &*it;
    return nullptr;
  }

  std::string CursorAt(long x, long y) const {
    if (const runtime::ControlState* h = HandleAt(QPoint(X(x), Y(y))); h && !h->cursor.empty()) return h->cursor;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
      if (!it->cursor.empty() && x >= it->at.x && x < it->at.x + it->at.w && y >= it->at.y && y < it->at.y + it->at.h)
        return it->cursor;
    return cursor_;
  }

  void Press(QMouseEvent* e, bool twice) {
    runtime::KeyCode key = 0;
    if (e->button() == Qt::LeftButton) key = twice ? runtime::key::MouseLeftDouble : runtime::key::MouseLeft;
    else if (e->button() == Qt::RightButton) key = runtime::key::MouseRight;
    if (key == 0) return;
    if (e->modifiers() & Qt::ControlModifier) key |= runtime::key::Ctrl;
    if (e->modifiers() & Qt::ShiftModifier) key |= runtime::key::Shift;
    const QPoint at = e->position().toPoint();
    long x = view_.UnitX(at.x()), y = view_.UnitY(at.y());
    // a press on the drawn square of a handle is a press on the handle
    if (const runtime::ControlState* h = HandleAt(at)) {
      x = h->at.x + h->at.w / 2;
      y = h->at.y + h->at.h / 2;
    }
    const runtime::WindowId id = view_.id();
    view_.host().Input(id, [=] { return runtime::input::MouseDown(id, x, y, key); });
    e->accept();
  }

  WindowView& view_;
  std::vector<runtime::DrawOp> ops_;
  std::vector<runtime::ControlState> controls_;
  std::string cursor_;
};

}  // namespace

QWidget* MakeSurface(WindowView& view, QWidget* parent) { return new Surface(view, parent); }
void ApplySurface(QWidget* surface, const WindowSnapshot& s) { static_cast<Surface*>(surface)->Set(s); }

Qt::CursorShape CursorShapeOf(const std::string& name) {
  if (name == runtime::cursor::Wait) return Qt::WaitCursor;
  if (name == runtime::cursor::Cross) return Qt::CrossCursor;
  if (name == runtime::cursor::No) return Qt::ForbiddenCursor;
  if (name == runtime::cursor::SizeNWSE) return Qt::SizeFDiagCursor;
  if (name == runtime::cursor::SizeNESW) return Qt::SizeBDiagCursor;
  if (name == runtime::cursor::SizeWE) return Qt::SizeHorCursor;
  if (name == runtime::cursor::SizeNS) return Qt::SizeVerCursor;
  if (name == runtime::cursor::SizeAll) return Qt::SizeAllCursor;
  // a cursor file of the program ("~glove.cur") stands for a pointing hand
  if (!name.empty() && name[0] == '~') return Qt::PointingHandCursor;
  return Qt::ArrowCursor;
}

}  // namespace kest::qt::detail
