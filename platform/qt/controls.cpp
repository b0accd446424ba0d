// The widgets of the control kinds other than lists. Every control sits on
// the window's client area at its own dialog-unit place (controls on tabs,
// groups and panels keep window coordinates, as they are designed), so a
// sheet is a tab bar with a frame, and the controls of the chosen tab are
// the ones shown.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include "platform/qt/views.h"
#include "platform/runtime/input.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/thread.h"

namespace kest::qt::detail {

using runtime::ControlState;
using runtime::ControlType;
using runtime::KeyCode;

namespace {

// Keys the program asked to see (alerted) go to it instead of the widget;
// Enter also presses the window's default button after an entry took its
// text. The model decides, so it is asked under the baton.
bool Alerted(runtime::WindowId id, int control, KeyCode k) {
  runtime::BatonLock lock;
  runtime::Window* w = runtime::FindWindow(id);
  if (!w) return false;
  return w->Alerted(control, runtime::TranslateKey(k));
}

class KeyFilter : public QObject {
 public:
  KeyFilter(WindowView& view, int control, QObject* parent) : QObject(parent), view_(view), control_(control) {}
  std::function<void()> beforeEnter;  // entries take their text first
  bool modelKeys = false;             // buttons: Return and Space go to the model

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return QObject::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const KeyCode code = KeyCodeOf(k->key(), k->modifiers());
    if (code == 0) return false;
    const runtime::WindowId id = view_.id();
    const int control = control_;
    if (Alerted(id, control, code)) {
      view_.host().Input(id, [=] { return runtime::input::Key(id, control, code); });
      return true;
    }
    if (code == runtime::key::Enter && beforeEnter) {
      beforeEnter();
      view_.host().Input(id, [=] { return runtime::input::Key(id, control, code); });
      return true;
    }
    if (modelKeys && (code == runtime::key::Enter || code == runtime::key::Space)) {
      // the model decides what Return and Space do to a button
      if (!k->isAutoRepeat()) view_.host().Input(id, [=] { return runtime::input::Key(id, control, code); });
      return true;
    }
    return false;
  }

 private:
  WindowView& view_;
  int control_;
};

// Lines, boxes, ellipses and regions: drawn, never focused.
class ShapeWidget : public QWidget {
 public:
  ShapeWidget(ControlType type, QWidget* parent) : QWidget(parent), type_(type) {
    setAttribute(Qt::WA_TransparentForMouseEvents, type_ != ControlType::Region);
    // a move over a region, with no button held, goes on to the window too
    setMouseTracking(type_ == ControlType::Region);
  }
  // PROP:Color is the pen (a region shows an outline only with one),
  // PROP:Fill the inside of a box.
  QSize sizeHint() const override { return QSize(1, 1); }  // a width or height of 0: one pixel
  void SetColors(std::optional<QColor> pen, std::optional<QColor> fill) {
    if (pen == pen_ && fill == fill_) return;
    pen_ = pen;
    fill_ = fill;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (type_ == ControlType::Region && !pen_) return;
    QPainter p(this);
    p.setPen(pen_ ? *pen_ : palette().color(QPalette::WindowText));
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (type_ == ControlType::Line) {
      // a line of no width or no height is the edge of what it borders
      if (width() <= 1) p.drawLine(0, 0, 0, height() - 1);
      else if (height() <= 1) p.drawLine(0, 0, width() - 1, 0);
      else p.drawLine(r.topLeft(), r.bottomRight());
    } else if (type_ == ControlType::Box || type_ == ControlType::Region) {
      if (fill_ && type_ == ControlType::Box) p.fillRect(rect(), *fill_);
      if (pen_ || !fill_) p.drawRect(r);
    } else {
      p.drawEllipse(r);
    }
  }

 private:
  ControlType type_;
  std::optional<QColor> pen_, fill_;
};

// An image scaled into its place with its proportions kept.
class ImageWidget : public QWidget {
 public:
  explicit ImageWidget(QWidget* parent) : QWidget(parent) {}
  void SetPicture(const QPixmap& p) {
    pixmap_ = p;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    if (pixmap_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QSize s = pixmap_.size();
    if (s.width() > width() || s.height() > height()) s.scale(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), pixmap_);
  }

 private:
  QPixmap pixmap_;
};

// Check boxes and radio buttons take a click anywhere on their place, as
// designed, not only on the mark and the text.
template <class B>
class WholeButton : public B {
 public:
  using B::B;
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
};

QStringList Choices(const std::string& from) {
  if (from.empty()) return {};
  return Q(from).split('|');
}

// --- kinds ---------------------------------------------------------------------

// A label that wraps its text within its width: a word too long for a
// line is broken inside itself (BreakableText) whenever the width or the
// font changes, and its height for a width is that of the broken text.
class WrappingLabel : public QLabel {
 public:
  explicit WrappingLabel(QWidget* parent) : QLabel(parent) {}
  void SetWhole(const QString& text) {
    if (text == whole_) return;  // (its wrap follows from the text)
    whole_ = text;
    Rewrap();
  }
  int heightForWidth(int w) const override {
    return wordWrap() ? WrappedHeight(whole_, fontMetrics(), w) : QLabel::heightForWidth(w);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    Rewrap();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) Rewrap();
  }

 private:
  void Rewrap() {
    const QString t = wordWrap() ? BreakableText(whole_, fontMetrics(), width()) : whole_;
    if (text() != t) setText(t);
  }
  QString whole_;
};

class LabelView : public ControlView {
 public:
  LabelView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    label_ = new WrappingLabel(w.client());
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setWordWrap(false);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget_ = label_;
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    // a string with a scroll bar: its text scrolls inside its place
    Scroll(s.type == ControlType::String && s.vscroll);
    ControlView::Apply(s, old, win);
    // A string shows its variable when it has one, else its text.
    const std::string& shown = s.type == ControlType::String && !s.value.empty() ? s.value : s.text;
    WrappingLabel* l = label_;
    QWidget* holder = area_ ? area_->parentWidget() : l->parentWidget();  // what it lies on
    const QString t = LineBreaks(S(StripMnemonic(shown)));
    l->setWordWrap(t.contains('\n') || s.type == ControlType::String);
    l->SetWhole(t);
    // a colour and a weight of its own (PROP:FontColor, the fourth entry of
    // PROP:Font)
    const std::optional<QColor> color = ModelColor(s, runtime::Prop::FontColor);
    QPalette pal = l->palette();
    const QColor want = color ? *color : holder->palette().color(QPalette::WindowText);
    if (pal.color(QPalette::WindowText) != want) {
      pal.setColor(QPalette::WindowText, want);
      l->setPalette(pal);
    }
    // a font of its own (PROP:Font: typeface, points, colour, style) is
    // drawn at the scale of the window: a point is 2/3 of a dialog unit
    auto entry = [&s](int index) {
      auto it = s.extra.find(std::string(runtime::PropName(runtime::Prop::Font)) + "," + std::to_string(index));
      return it == s.extra.end() ? std::string() : it->second;
    };
    QFont f = holder->font();
    if (const std::string face = entry(1); !face.empty()) f.setFamily(Q(ReportFamily(face)));
    if (const long size = std::atol(entry(2).c_str()); size > 0)
      f.setPixelSize(static_cast<int>(runtime::DuToPxY(size * 2 / 3 > 0 ? size * 2 / 3 : 1)));
    const long style = std::atol(entry(4).c_str());
    f.setBold((style & 0x0FFF) >= 600);
    f.setItalic((style & 0x1000) != 0);
    f.setUnderline((style & 0x2000) != 0);
    f.setStrikeOut((style & 0x4000) != 0);
    if (l->font() != f) l->setFont(f);
  }

 private:
  // Puts the label into a scroll area of its place, or back onto the
  // client area, where it lay among the other controls.
  void Scroll(bool on) {
    if (on == (area_ != nullptr)) return;
    if (on) {
      QWidget* client = label_->parentWidget();
      area_ = new QScrollArea(client);
      area_->setFrameShape(QFrame::NoFrame);
      area_->setFocusPolicy(Qt::NoFocus);
      area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      area_->viewport()->setAutoFillBackground(false);
      area_->setGeometry(label_->geometry());
      area_->stackUnder(label_);
      area_->setVisible(label_->isVisibleTo(client));
      // as wide as the area shows, as high as its text wraps
      QSizePolicy policy = label_->sizePolicy();
      policy.setHorizontalPolicy(QSizePolicy::Ignored);
      label_->setSizePolicy(policy);
      area_->setWidgetResizable(true);
      area_->setWidget(label_);
      label_->setAutoFillBackground(false);
      widget_ = area_;
    } else {
      QWidget* client = area_->parentWidget();
      area_->takeWidget();
      label_->setParent(client);
      label_->setGeometry(area_->geometry());
      label_->stackUnder(area_);
      label_->setVisible(area_->isVisibleTo(client));
      QSizePolicy policy = label_->sizePolicy();
      policy.setHorizontalPolicy(QSizePolicy::Preferred);
      label_->setSizePolicy(policy);
      delete area_;
      area_ = nullptr;
      widget_ = label_;
    }
  }

  WrappingLabel* label_ = nullptr;
  QScrollArea* area_ = nullptr;  // while the text scrolls
};

// A number the model keeps for the renderer only (PROP:SelStart ...).
long ExtraLong(const ControlState& s, runtime::Prop p) {
  auto it = s.extra.find(std::string(runtime::PropName(p)) + ",0");
  return it == s.extra.end() ? 0L : std::atol(it->second.c_str());
}

// Calls back when its widget gains the focus.
class FocusIn : public QObject {
 public:
  FocusIn(std::function<void()> gained, QObject* parent) : QObject(parent), gained_(std::move(gained)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) gained_();
    return QObject::eventFilter(o, e);
  }

 private:
  std::function<void()> gained_;
};

// Eats the wheel events that reach the widget itself: its viewport and its
// scroll bars took what they could of them before, and Qt hands what they
// left on to the parents.
class WheelStop : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Wheel) return QObject::eventFilter(o, e);
    e->accept();
    return true;
  }
};

}  // namespace

void KeepWheel(QWidget* scrolled) { scrolled->installEventFilter(new WheelStop(scrolled)); }

namespace {

// A field that takes no typing looks so: its ground is the window's, as
// desktops draw a read-only field, not the white of one that takes input.
void LookReadOnly(QWidget* w, bool readOnly) {
  const QColor ground = readOnly ? w->parentWidget()->palette().color(QPalette::Window)
                                 : w->parentWidget()->palette().color(QPalette::Base);
  if (w->palette().color(QPalette::Base) == ground) return;
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, ground);
  w->setPalette(pal);
}

class EntryView : public ControlView {
 public:
  EntryView(WindowView& w, const ControlState& s) : ControlView(w, s), password_(s.password) {
    auto* e = new QLineEdit(w.client());
    widget_ = e;
    auto* f = new KeyFilter(w, s.number, e);
    f->beforeEnter = [this] { Commit(); };
    e->installEventFilter(f);
    QObject::connect(e, &QLineEdit::editingFinished, e, [this] { Commit(); });
    // every keystroke reaches the model, so that the window has the text
    // whatever it acts on next (the close box, a timer, a key)
    QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString& text) {
      if (window_.applying()) return;
      const runtime::WindowId id = window_.id();
      const int n = number_;
      std::string t = password_ ? SecretS(text) : S(text);
      window_.host().Input(id, [&] { return runtime::input::Edit(id, n, t); });
      runtime::WipeSecret(t);  // a password's copy goes at once
    });
    // where the user leaves the cursor, or what he selects, reaches the
    // model too: the program inserts there (PROP:SelStart, PROP:SelEnd)
    QObject::connect(e, &QLineEdit::cursorPositionChanged, e, [this] { ReportSelection(); });
    QObject::connect(e, &QLineEdit::selectionChanged, e, [this] { ReportSelection(); });
    e->installEventFilter(new FocusIn([this] { ReportSelection(); }, e));
  }
  // The widget's cursor or selection as the model keeps it: 1-based, a bare
  // cursor with its end one below its start.
  std::pair<long, long> Selection() const {
    auto* e = static_cast<QLineEdit*>(widget_);
    if (e->hasSelectedText()) {
      const long start = e->selectionStart() + 1;
      return {start, start + e->selectionLength() - 1};
    }
    const long start = e->cursorPosition() + 1;
    return {start, start - 1};
  }
  void ReportSelection() {
    auto* e = static_cast<QLineEdit*>(widget_);
    // a focus leaving the entry clears its selection: the model keeps the
    // place the user left
    if (window_.applying() || !e->hasFocus()) return;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    const auto [start, end] = Selection();
    window_.host().Input(id, [=] { return runtime::input::SetSelection(id, n, start, end); });
  }
  void Commit() {
    auto* e = static_cast<QLineEdit*>(widget_);
    if (window_.applying() || !e->isModified()) return;
    e->setModified(false);
    const runtime::WindowId id = window_.id();
    const int n = number_;
    std::string text = password_ ? SecretS(e->text()) : S(e->text());
    window_.host().Input(id, [&] { return runtime::input::Type(id, n, text); });
    runtime::WipeSecret(text);
  }
  // Whether the widget shows another text than the model's, without a
  // copy of a password left behind by the comparison.
  bool ShowsOther(const std::string& value) const {
    auto* e = static_cast<QLineEdit*>(widget_);
    if (!password_) return S(e->text()) != value;
    std::string shown = SecretS(e->text());
    const bool other = shown != value;
    runtime::WipeSecret(shown);
    return other;
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* e = static_cast<QLineEdit*>(widget_);
    password_ = s.password;
    e->setEchoMode(s.password ? QLineEdit::Password : QLineEdit::Normal);
    e->setReadOnly(s.readOnly);
    LookReadOnly(e, s.readOnly);
    // no more characters than the picture and the variable hold
    const int most = s.maxChars > 0 ? static_cast<int>(s.maxChars) : 32767;
    if (e->maxLength() != most) e->setMaxLength(most);
    if (ShowsOther(s.value) && (!old || old->value != s.value || !e->isModified())) {
      QSignalBlocker b(e);
      e->setText(Q(s.value));
      e->setModified(false);
    }
    // PROP:SelStart and PROP:SelEnd (1-based): the cursor, or a selection.
    const auto selection = [&s](runtime::Prop p) {
      auto it = s.extra.find(std::string(runtime::PropName(p)) + ",0");
      return it == s.extra.end() ? 0L : std::atol(it->second.c_str());
    };
    const long start = selection(runtime::Prop::SelStart), end = selection(runtime::Prop::SelEnd);
    const auto changed = [&](runtime::Prop p) {
      const std::string key = std::string(runtime::PropName(p)) + ",0";
      auto a = s.extra.find(key);
      if (!old) return a != s.extra.end();
      auto b = old->extra.find(key);
      return (a == s.extra.end()) != (b == old->extra.end()) || (a != s.extra.end() && a->second != b->second);
    };
    // what the widget already shows (the user's own cursor coming back) is
    // left alone, so a selection being dragged keeps its anchor
    const std::pair<long, long> wanted{start, end >= start ? end : start - 1};
    if (start > 0 && (changed(runtime::Prop::SelStart) || changed(runtime::Prop::SelEnd)) && Selection() != wanted) {
      if (end >= start) {
        e->setSelection(static_cast<int>(start - 1), static_cast<int>(end - start + 1));
      } else {
        e->setCursorPosition(static_cast<int>(start - 1));
      }
    }
  }
 private:
  bool password_ = false;  // a password entry: its text goes through SecretS
};

class TextView : public ControlView {
 public:
  TextView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* t = new QPlainTextEdit(w.client());
    widget_ = t;
    t->installEventFilter(new KeyFilter(w, s.number, t));
    t->installEventFilter(new FocusOut(*this, t));
    QObject::connect(t, &QPlainTextEdit::textChanged, t, [this] {
      if (window_.applying()) return;
      const runtime::WindowId id = window_.id();
      const int n = number_;
      const std::string out = Stored();
      window_.host().Input(id, [=] { return runtime::input::Edit(id, n, out); });
    });
    QObject::connect(t, &QPlainTextEdit::cursorPositionChanged, t, [this] { ReportSelection(); });
    QObject::connect(t, &QPlainTextEdit::selectionChanged, t, [this] { ReportSelection(); });
    t->installEventFilter(new FocusIn([this] { ReportSelection(); }, t));
    KeepWheel(t);
  }
  // The cursor or selection as the model counts it (1-based, in the
  // program's text, where every line end is two characters).
  std::pair<long, long> Selection() const {
    auto* t = static_cast<QPlainTextEdit*>(widget_);
    const QString plain = t->toPlainText();
    const auto stored = [&plain](int widgetPos) { return static_cast<long>(widgetPos + plain.left(widgetPos).count('\n')); };
    const QTextCursor c = t->textCursor();
    if (c.hasSelection()) return {stored(c.selectionStart()) + 1, stored(c.selectionEnd())};
    const long start = stored(c.position()) + 1;
    return {start, start - 1};
  }
  void ReportSelection() {
    auto* t = static_cast<QPlainTextEdit*>(widget_);
    if (window_.applying() || !t->hasFocus()) return;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    const auto [start, end] = Selection();
    window_.host().Input(id, [=] { return runtime::input::SetSelection(id, n, start, end); });
  }
  // The program keeps line ends as CR LF.
  std::string Stored() const {
    std::string out;
    for (char c : S(static_cast<QPlainTextEdit*>(widget_)->toPlainText())) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }
  void Commit() {
    auto* t = static_cast<QPlainTextEdit*>(widget_);
    if (window_.applying() || !t->document()->isModified()) return;
    t->document()->setModified(false);
    const runtime::WindowId id = window_.id();
    const int n = number_;
    const std::string out = Stored();
    window_.host().Input(id, [=] { return runtime::input::Type(id, n, out); });
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* t = static_cast<QPlainTextEdit*>(widget_);
    t->setReadOnly(s.readOnly);
    LookReadOnly(t, s.readOnly);
    bool replaced = false;  // the program's text replaced the widget's, cursor and all
    if ((!old || old->value != s.value) && Stored() != s.value) {
      QSignalBlocker b(t);
      t->setPlainText(LineBreaks(s.value));
      t->document()->setModified(false);
      replaced = true;
    }
    // PROP:SelStart and PROP:SelEnd: the cursor, or a selection
    const long start = ExtraLong(s, runtime::Prop::SelStart), end = ExtraLong(s, runtime::Prop::SelEnd);
    const std::pair<long, long> wanted{start, end >= start ? end : start - 1};
    const bool changed = !old || replaced || ExtraLong(*old, runtime::Prop::SelStart) != start ||
                         ExtraLong(*old, runtime::Prop::SelEnd) != end;
    if (start > 0 && changed && Selection() != wanted) {
      // the program's position back to the widget's, whose line ends are one character
      const QString plain = t->toPlainText();
      const auto widgetPos = [&plain](long stored) {
        int pos = 0;
        for (long counted = 0; pos < plain.size() && counted < stored; ++pos) counted += plain[pos] == '\n' ? 2 : 1;
        return pos;
      };
      QSignalBlocker b(t);
      QTextCursor c = t->textCursor();
      if (wanted.second >= wanted.first) {
        c.setPosition(widgetPos(wanted.first - 1));
        c.setPosition(widgetPos(wanted.second), QTextCursor::KeepAnchor);
      } else {
        c.setPosition(widgetPos(wanted.first - 1));
      }
      t->setTextCursor(c);
    }
  }

 private:
  class FocusOut : public QObject {
   public:
    FocusOut(TextView& v, QObject* parent) : QObject(parent), v_(v) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::FocusOut) v_.Commit();
      return QObject::eventFilter(o, e);
    }

   private:
    TextView& v_;
  };
};

class ButtonView : public ControlView {
 public:
  ButtonView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    QAbstractButton* b = nullptr;
    if (s.type == ControlType::Check) b = new WholeButton<QCheckBox>(w.client());
    else if (s.type == ControlType::Radio) b = new WholeButton<QRadioButton>(w.client());
    else b = new QPushButton(w.client());
    if (auto* r = qobject_cast<QRadioButton*>(b)) r->setAutoExclusive(false);
    if (auto* p = qobject_cast<QPushButton*>(b)) p->setAutoDefault(false);
    widget_ = b;
    auto* keys = new KeyFilter(w, s.number, b);
    keys->modelKeys = true;
    b->installEventFilter(keys);
    // The model decides what a press does to a check or radio: the widget
    // shows the model's state again after every press.
    QObject::connect(b, &QAbstractButton::clicked, b, [this] { window_.Press(number_); });
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* b = static_cast<QAbstractButton*>(widget_);
    QSignalBlocker blocker(b);
    const QString t = Q(s.text);
    if (b->text() != t) b->setText(t);
    if (!old || old->icon != s.icon) {
      b->setIcon(s.icon.empty() ? QIcon() : LoadIcon(s.icon));
      b->setIconSize(QSize(16, 16));
    }
    if (auto* p = qobject_cast<QPushButton*>(b)) p->setDefault(s.defaultButton);
    if (s.type == ControlType::Check) {
      b->setChecked(s.value == s.checkedValue);
    } else if (s.type == ControlType::Radio) {
      bool on = false;
      if (s.parent > 0 && static_cast<size_t>(s.parent) <= win.controls.size())
        on = win.controls[static_cast<size_t>(s.parent) - 1].value == s.value;
      b->setChecked(on);
    }
  }
};

class ComboView : public ControlView {
 public:
  ComboView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* c = new QComboBox(w.client());
    c->setEditable(s.type == ControlType::Combo);
    c->setInsertPolicy(QComboBox::NoInsert);
    widget_ = c;
    c->installEventFilter(new KeyFilter(w, s.number, c));
    QObject::connect(c, &QComboBox::activated, c, [this, c](int index) {
      if (window_.applying()) return;
      Send(S(c->itemText(index)));
    });
    if (c->lineEdit()) {
      QObject::connect(c->lineEdit(), &QLineEdit::editingFinished, c, [this, c] {
        if (window_.applying() || !c->lineEdit()->isModified()) return;
        c->lineEdit()->setModified(false);
        Send(S(c->currentText()));
      });
    }
  }
  void Send(const std::string& text) {
    const runtime::WindowId id = window_.id();
    const int n = number_;
    window_.host().Input(id, [=] { return runtime::input::Type(id, n, text); });
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* c = static_cast<QComboBox*>(widget_);
    QSignalBlocker b(c);
    if (!old || old->from != s.from) {
      c->clear();
      c->addItems(Choices(s.from));
    }
    const QString v = Q(s.value);
    if (c->isEditable()) {
      // the list opens on the row the text names, or else on the one the
      // program selected (PROP:Selected), with the text as it stands
      int row = c->findText(v, Qt::MatchFixedString);
      if (row < 0 && s.selected >= 1 && s.selected <= c->count()) row = static_cast<int>(s.selected) - 1;
      if (c->currentIndex() != row) c->setCurrentIndex(row);
      if (c->currentText() != v) c->setEditText(v);
    } else {
      c->setCurrentIndex(c->findText(v, Qt::MatchExactly));
    }
  }
};

class SpinBox : public QSpinBox {
 public:
  explicit SpinBox(QWidget* parent) : QSpinBox(parent) {}
  std::function<void()> stepped;
  void stepBy(int steps) override {
    QSpinBox::stepBy(steps);
    if (stepped) stepped();
  }
};

class SpinView : public ControlView {
 public:
  SpinView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* sp = new SpinBox(w.client());
    widget_ = sp;
    sp->installEventFilter(new KeyFilter(w, s.number, sp));
    sp->stepped = [this] { Send(); };
    QObject::connect(sp, &QSpinBox::editingFinished, sp, [this] { Send(); });
  }
  void Send() {
    auto* sp = static_cast<SpinBox*>(widget_);
    if (window_.applying()) return;
    const std::string text = S(sp->cleanText());
    if (text == shown_) return;
    shown_ = text;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    window_.host().Input(id, [=] { return runtime::input::Type(id, n, text); });
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* sp = static_cast<SpinBox*>(widget_);
    QSignalBlocker b(sp);
    sp->setRange(static_cast<int>(s.rangeLow), static_cast<int>(s.rangeHigh));
    sp->setSingleStep(static_cast<int>(s.step > 0 ? s.step : 1));
    sp->setReadOnly(s.readOnly);
    sp->setValue(std::atoi(s.value.c_str()));
    shown_ = S(sp->cleanText());
  }

 private:
  std::string shown_;
};

// A sheet: its tabs are the Tab controls that name it as parent.
class SheetWidget : public QWidget {
 public:
  explicit SheetWidget(QWidget* parent) : QWidget(parent) {
    pane = new QFrame(this);
    pane->setFrameShape(QFrame::StyledPanel);
    bar = new QTabBar(this);
    bar->setDrawBase(false);
    bar->setExpanding(false);
  }
  // The tab bar on top, the frame below it; laid out by hand so that the
  // bar has its height however the tabs came and went.
  void Relayout() {
    const int h = bar->count() > 0 ? bar->sizeHint().height() : 0;
    bar->setGeometry(0, 0, width(), h);
    pane->setGeometry(0, h > 0 ? h - 1 : 0, width(), height() - (h > 0 ? h - 1 : 0));
    bar->raise();
  }
  void resizeEvent(QResizeEvent*) override { Relayout(); }
  QTabBar* bar;
  QFrame* pane;
};

class SheetView : public ControlView {
 public:
  SheetView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* sh = new SheetWidget(w.client());
    // under every other control, also those described before it (buttons
    // placed on its area beside the tabs)
    sh->lower();
    widget_ = sh;
    sh->bar->installEventFilter(new KeyFilter(w, s.number, sh->bar));
    QObject::connect(sh->bar, &QTabBar::currentChanged, sh, [this, sh](int index) {
      if (window_.applying() || index < 0) return;
      const long tab = sh->bar->tabData(index).toLongLong();
      const runtime::WindowId id = window_.id();
      const int n = number_;
      window_.host().Input(id, [=] { return runtime::input::ChooseTab(id, n, tab); });
    });
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* sh = static_cast<SheetWidget*>(widget_);
    QSignalBlocker b(sh->bar);
    // tabs: (ordinal among all tabs of the sheet, text), hidden ones left out
    std::vector<std::pair<long, QString>> tabs;
    long ordinal = 0;
    for (const auto& c : win.controls) {
      if (c.type != ControlType::Tab || c.parent != s.number) continue;
      ++ordinal;
      if (!c.hide) tabs.emplace_back(ordinal, Q(c.text));
    }
    bool same = static_cast<int>(tabs.size()) == sh->bar->count();
    for (size_t i = 0; same && i < tabs.size(); ++i)
      same = sh->bar->tabData(static_cast<int>(i)).toLongLong() == tabs[i].first;
    if (!same) {
      while (sh->bar->count() > 0) sh->bar->removeTab(0);
      for (const auto& t : tabs) sh->bar->setTabData(sh->bar->addTab(t.second), QVariant::fromValue(t.first));
    }
    for (size_t i = 0; i < tabs.size(); ++i)
      if (sh->bar->tabText(static_cast<int>(i)) != tabs[i].second) sh->bar->setTabText(static_cast<int>(i), tabs[i].second);
    for (size_t i = 0; i < tabs.size(); ++i)
      if (tabs[i].first == s.selected) sh->bar->setCurrentIndex(static_cast<int>(i));
    sh->Relayout();
  }
};

class GroupView : public ControlView {
 public:
  GroupView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    if (s.type == ControlType::Panel) {
      auto* f = new QFrame(w.client());
      f->setFrameShape(QFrame::Panel);
      f->setFrameShadow(QFrame::Sunken);
      widget_ = f;
    } else {
      widget_ = new QGroupBox(w.client());
    }
    // groups and panels often lie over the controls they frame
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    if (auto* g = qobject_cast<QGroupBox*>(widget_)) {
      const QString t = StripMnemonic(s.text);
      if (g->title() != t) g->setTitle(t);
    }
  }
};

// An image with the scroll bars the program asks for, over a picture it
// draws in part (a page of the preview): the bars and the mouse wheel move
// the thumbs, and the program draws the part they show. Clicks go on to the
// window, as on any picture.
class ImageBox : public QWidget {
 public:
  explicit ImageBox(QWidget* parent) : QWidget(parent) {
    picture = new ImageWidget(this);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    horizontal = new QScrollBar(Qt::Horizontal, this);
    vertical = new QScrollBar(Qt::Vertical, this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(picture, 0, 0);
    grid->addWidget(vertical, 0, 1);
    grid->addWidget(horizontal, 1, 0);
    for (QScrollBar* bar : {horizontal, vertical}) {
      bar->setRange(0, 100);
      bar->setSingleStep(2);
      bar->setPageStep(10);
      bar->hide();
    }
  }
  ImageWidget* picture;
  QScrollBar* horizontal;
  QScrollBar* vertical;
  std::function<void()> moved;  // a bar or the wheel moved a thumb

 protected:
  void wheelEvent(QWheelEvent* e) override {
    const bool sideways = e->angleDelta().x() != 0 || (e->modifiers() & Qt::ShiftModifier);
    QScrollBar* bar = sideways ? horizontal : vertical;
    const int delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    if (!bar->isVisible() || delta == 0) {
      e->ignore();
      return;
    }
    e->accept();
    // three lines a notch, as a list moves
    const int steps = -delta * 3 / 120;
    const int to = std::clamp(bar->value() + (steps != 0 ? steps : (delta < 0 ? 1 : -1)) * bar->singleStep(),
                              bar->minimum(), bar->maximum());
    if (to == bar->value()) return;
    bar->setValue(to);
    if (moved) moved();
  }
};

class ImageView : public ControlView {
 public:
  ImageView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    box_ = new ImageBox(w.client());
    widget_ = box_;
    // without bars the picture takes no mouse of its own: clicks, moves
    // and the wheel go to what lies under it
    box_->setAttribute(Qt::WA_TransparentForMouseEvents, !s.hscroll && !s.vscroll);
    box_->moved = [this] { Moved(); };
    for (QScrollBar* bar : {box_->horizontal, box_->vertical}) {
      QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this](int action) {
        if (action != QAbstractSlider::SliderMove) QTimer::singleShot(0, box_, [this] { Moved(); });
      });
      QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [this] { Moved(); });
    }
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    box_->setAttribute(Qt::WA_TransparentForMouseEvents, !s.hscroll && !s.vscroll);
    box_->horizontal->setVisible(s.hscroll);
    box_->vertical->setVisible(s.vscroll);
    {
      QSignalBlocker h(box_->horizontal), v(box_->vertical);
      if (!box_->horizontal->isSliderDown()) box_->horizontal->setValue(static_cast<int>(s.hscrollPos));
      if (!box_->vertical->isSliderDown()) box_->vertical->setValue(static_cast<int>(s.vscrollPos));
    }
    if (old && old->icon == s.icon && old->imageBlob == s.imageBlob && old->value == s.value) return;
    QPixmap p;
    if (!s.imageBlob.empty()) p = PictureFromBytes(s.imageBlob);
    else if (!s.value.empty()) p = LoadPicture(s.value);
    if (p.isNull() && !s.icon.empty()) p = LoadPicture(s.icon);
    box_->picture->SetPicture(p);
  }

 private:
  void Moved() {
    if (window_.applying()) return;
    const runtime::WindowId id = window_.id();
    const int n = number_;
    const long h = box_->horizontal->sliderPosition(), v = box_->vertical->sliderPosition();
    window_.host().Input(id, [=] { return runtime::input::ScrollImage(id, n, h, v); });
  }
  ImageBox* box_;
};

class ProgressView : public ControlView {
 public:
  ProgressView(WindowView& w, const ControlState& s) : ControlView(w, s) {
    auto* p = new QProgressBar(w.client());
    p->setTextVisible(false);
    p->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget_ = p;
  }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    auto* p = static_cast<QProgressBar*>(widget_);
    p->setRange(static_cast<int>(s.rangeLow), static_cast<int>(std::max(s.rangeLow, s.rangeHigh)));
    p->setValue(static_cast<int>(std::clamp(s.progress, s.rangeLow, std::max(s.rangeLow, s.rangeHigh))));
  }
};

class ShapeView : public ControlView {
 public:
  ShapeView(WindowView& w, const ControlState& s) : ControlView(w, s) { widget_ = new ShapeWidget(s.type, w.client()); }
  void Apply(const ControlState& s, const ControlState* old, const WindowSnapshot& win) override {
    ControlView::Apply(s, old, win);
    static_cast<ShapeWidget*>(widget_)->SetColors(ModelColor(s, runtime::Prop::Color),
                                                  ModelColor(s, runtime::Prop::Fill));
  }
};

class NoWidgetView : public ControlView {
 public:
  using ControlView::ControlView;
};

}  // namespace

// --- the common part -------------------------------------------------------------

ControlView::ControlView(WindowView& window, const ControlState& s)
    : window_(window), number_(s.number), type_(s.type) {}

ControlView::~ControlView() = default;  // widgets belong to the client area

void ControlView::Place(const runtime::Rect& at) {
  if (!widget_) return;
  QSize hint = widget_->sizeHint();
  const int w = at.w > 0 ? window_.PxX(at.w) : hint.width();
  const int h = at.h > 0 ? window_.PxY(at.h) : hint.height();
  const QRect r(window_.PxX(at.x), window_.PxY(at.y), w, h);
  if (widget_->geometry() != r) widget_->setGeometry(r);
}

void ControlView::Apply(const ControlState& s, const ControlState* old, const WindowSnapshot&) {
  if (!widget_) return;
  if (!old || old->text != s.text || old->at != s.at) Place(s.at);
  widget_->setEnabled(!s.disable);
  const QString tip = Q(s.tip);
  if (widget_->toolTip() != tip) widget_->setToolTip(tip);
  widget_->setStatusTip(Q(s.msg));
}

void ControlView::SetShown(bool shown) {
  if (widget_ && widget_->isVisibleTo(widget_->parentWidget()) != shown) widget_->setVisible(shown);
}

bool PaintedOnSurface(const WindowView& w, const ControlState& s) {
  if (!w.PaintsPrimitives() || s.toolbar) return false;
  switch (s.type) {
    case ControlType::String:
    case ControlType::Image:
    case ControlType::Line:
    case ControlType::Box:
    case ControlType::Ellipse:
    case ControlType::Region: return true;
    default: return false;
  }
}

namespace {
std::unique_ptr<ControlView> MakeWidgetView(WindowView& w, const ControlState& s);
}  // namespace

std::unique_ptr<ControlView> MakeControlView(WindowView& w, const ControlState& s) {
  if (PaintedOnSurface(w, s)) return std::make_unique<NoWidgetView>(w, s);
  std::unique_ptr<ControlView> v = MakeWidgetView(w, s);
  // a tool-bar control lies in the strip above the client area
  if (s.toolbar && w.toolStrip() && v->widget()) v->widget()->setParent(w.toolStrip());
  return v;
}

namespace {
std::unique_ptr<ControlView> MakeWidgetView(WindowView& w, const ControlState& s) {
  switch (s.type) {
    case ControlType::String:
    case ControlType::Prompt: return std::make_unique<LabelView>(w, s);
    case ControlType::Entry: return std::make_unique<EntryView>(w, s);
    case ControlType::Text: return std::make_unique<TextView>(w, s);
    case ControlType::Button:
    case ControlType::Check:
    case ControlType::Radio: return std::make_unique<ButtonView>(w, s);
    case ControlType::Combo:
    case ControlType::DropList: return std::make_unique<ComboView>(w, s);
    case ControlType::Spin: return std::make_unique<SpinView>(w, s);
    case ControlType::Sheet: return std::make_unique<SheetView>(w, s);
    case ControlType::Group:
    case ControlType::Option:
    case ControlType::Panel: return std::make_unique<GroupView>(w, s);
    case ControlType::Image: return std::make_unique<ImageView>(w, s);
    case ControlType::Progress: return std::make_unique<ProgressView>(w, s);
    case ControlType::List: return MakeListView(w, s);
    case ControlType::Line:
    case ControlType::Box:
    case ControlType::Ellipse:
    case ControlType::Region: return std::make_unique<ShapeView>(w, s);
    default: return std::make_unique<NoWidgetView>(w, s);
  }
}
}  // namespace

}  // namespace kest::qt::detail
