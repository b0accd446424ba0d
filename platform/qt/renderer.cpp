// The mirror of the window models. Logical threads tell the observer what
// changed while they hold the baton; the observer only notes the window
// numbers (no Qt call off the GUI thread). A timer on the GUI thread takes
// the baton briefly, copies the changed models and lets go, then brings the
// widgets up to date. Popups and file dialogs asked for on a logical thread
// wait, with the baton given away, until the GUI thread has shown them.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
#include <QFontMetricsF>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/qt/qt.h"
#include "platform/qt/views.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/input.h"
#include "platform/runtime/renderer.h"
#include "platform/runtime/thread.h"

namespace kest::qt {

using detail::Q;
using detail::S;
using detail::WindowSnapshot;
using detail::WindowView;

namespace {

// One question for the person at the screen, asked by a logical thread.
struct Request {
  enum class Kind { Popup, File, Font, Color } kind = Kind::Popup;
  std::vector<runtime::PopupItem> popup;
  runtime::FileDialogArgs file;
  runtime::FontDialogArgs font;
  runtime::ColorDialogArgs color;
  std::optional<runtime::FontChoice> fontChosen;
  std::optional<long> colorChosen;
  bool done = false;
  int choice = 0;
  std::optional<std::string> path;
};

// A small font dialog: typeface, size, bold, italic, underline, strike-out
// and a colour button (QColorDialog). Its words are the toolkit's own font
// and colour dialogs' words, so they come in the language those speak.
std::optional<runtime::FontChoice> AskFont(const runtime::FontDialogArgs& args) {
  QDialog dialog;
  dialog.setWindowTitle(args.title.empty() ? QCoreApplication::translate("QFontDialog", "Select Font") : Q(args.title));
  auto* form = new QFormLayout(&dialog);
  auto* face = new QFontComboBox(&dialog);
  face->setCurrentFont(QFont(Q(detail::ReportFamily(args.font.typeface))));
  auto* size = new QSpinBox(&dialog);
  size->setRange(1, 255);
  size->setValue(args.font.size > 0 ? static_cast<int>(args.font.size) : 10);
  auto* bold = new QCheckBox(QCoreApplication::translate("QFontDatabase", "Bold"), &dialog);
  bold->setChecked((args.font.style & 0x0FFF) >= 600);
  auto* italic = new QCheckBox(QCoreApplication::translate("QFontDatabase", "Italic"), &dialog);
  italic->setChecked((args.font.style & 0x1000) != 0);
  auto* underline = new QCheckBox(QCoreApplication::translate("QFontDialog", "&Underline"), &dialog);
  underline->setChecked((args.font.style & 0x2000) != 0);
  auto* strike = new QCheckBox(QCoreApplication::translate("QFontDialog", "Stri&keout"), &dialog);
  strike->setChecked((args.font.style & 0x4000) != 0);
  long color = args.font.color;
  auto* colorButton = new QPushButton(QCoreApplication::translate("QColorDialog", "Select Color") + QStringLiteral("..."), &dialog);
  QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
    const QColor c = QColorDialog::getColor(detail::ColorOf(color), &dialog);
    if (c.isValid()) color = c.red() | (c.green() << 8) | (c.blue() << 16);
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(face);
  form->addRow(size);
  for (QWidget* w : {static_cast<QWidget*>(bold), static_cast<QWidget*>(italic), static_cast<QWidget*>(underline),
                     static_cast<QWidget*>(strike), static_cast<QWidget*>(colorButton), static_cast<QWidget*>(buttons)})
    form->addRow(w);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  runtime::FontChoice out;
  // a report typeface the screen shows through another family keeps its name
  const QString family = face->currentFont().family();
  out.typeface = family == Q(detail::ReportFamily(args.font.typeface)) ? args.font.typeface : S(family).substr(0, 32);
  out.size = size->value();
  out.color = color;
  out.style = (bold->isChecked() ? 700 : 400) | (italic->isChecked() ? 0x1000 : 0) |
              (underline->isChecked() ? 0x2000 : 0) | (strike->isChecked() ? 0x4000 : 0);
  return out;
}

void AddPopupItems(QMenu* menu, const std::vector<runtime::PopupItem>& items, std::map<QAction*, int>& numbers) {
  for (const auto& it : items) {
    if (it.separator) {
      menu->addSeparator();
      continue;
    }
    if (it.submenu()) {
      QMenu* sub = menu->addMenu(Q(it.text));
      if (!it.icon.empty()) sub->setIcon(detail::LoadIcon(it.icon));
      sub->setEnabled(!it.disabled);
      AddPopupItems(sub, it.children, numbers);
      continue;
    }
    QAction* a = menu->addAction(Q(it.text));
    if (!it.icon.empty()) a->setIcon(detail::LoadIcon(it.icon));
    a->setEnabled(!it.disabled);
    if (it.checked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    numbers[a] = it.number;
  }
}

// "Text files|*.txt|All|*.*" -> "Text files (*.txt);;All (*.*)"
QString FilterOf(const std::string& patterns) {
  const QStringList parts = Q(patterns).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

}  // namespace

struct Renderer::Impl : public runtime::WindowObserver, public detail::Host {
  explicit Impl(bool takeDialogs) : takeDialogs_(takeDialogs) {}

  // --- observer: any logical thread, baton held --------------------------------
  void windowOpened(runtime::Window& w) override { Note(w.id(), true); }
  void windowChanged(runtime::Window& w, int, runtime::Prop) override { Note(w.id(), false); }
  void windowClosed(runtime::Window& w) override {
    std::lock_guard lk(m_);
    closed_.push_back(w.id());
    dirty_.erase(w.id());
    structure_ = true;
    pending_ = true;
  }
  void beep(int) override {
    beeps_.fetch_add(1);
    pending_ = true;
  }
  void waitCursor(bool on) override {
    wait_ = on;
    pending_ = true;
  }
  bool tileChildren() override {
    tile_ = true;
    pending_ = true;
    return true;
  }
  void Note(runtime::WindowId id, bool opened) {
    std::lock_guard lk(m_);
    dirty_.insert(id);
    if (opened) structure_ = true;
    pending_ = true;
  }

  // --- host: GUI thread ---------------------------------------------------------
  void Input(runtime::WindowId w, const std::function<bool()>& action) override {
    action();
    // Read the window again whatever came of it: a refused change snaps back.
    std::lock_guard lk(m_);
    dirty_.insert(w);
    pending_ = true;
  }
  QMdiArea* MdiArea() override {
    WindowView* f = FrameView();
    return f ? f->mdiArea() : nullptr;
  }
  QWidget* FrameWidget() override {
    WindowView* f = FrameView();
    return f ? f->body() : nullptr;
  }
  void ControlMessage(const QString& text) override {
    if (WindowView* f = FrameView()) f->ShowMessage(text);
  }
  // A plain window belongs to the newest plain window of its own thread
  // (the form whose button opened a selector), else to the frame: the
  // window system keeps it above that one and gives the focus back to it.
  QWidget* OpenerOf(const WindowSnapshot& s) override {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
      WindowView& v = *it->second;
      if (it->first == s.id || v.closing || v.kind() != runtime::WindowKind::Plain) continue;
      if (v.model().thread != s.thread || !v.body() || !v.body()->isVisible()) continue;
      return v.body();
    }
    return FrameWidget();
  }
  QWidget* NewestOfThread(const WindowSnapshot& s) override {
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
      WindowView& v = *it->second;
      if (it->first == s.id || v.closing || v.kind() == runtime::WindowKind::Frame) continue;
      if (v.model().thread != s.thread || !v.top() || !v.top()->isVisible()) continue;
      return v.top();
    }
    return nullptr;
  }
  WindowView* FrameView() {
    for (auto& [id, v] : views_)
      if (v->kind() == runtime::WindowKind::Frame) return v.get();
    return nullptr;
  }

  // --- the GUI tick -----------------------------------------------------------
  void Sync() {
    if (syncing_) return;  // a popup's own event loop ticks too
    syncing_ = true;
    if (quit_.load()) {
      syncing_ = false;
      QCoreApplication::exit(quitStatus_.load());
      return;
    }
    ApplyLanguage();
    SyncWindows();
    detail::UpdateDesktop(FrameWidget());
    if (tile_.exchange(false))
      if (QMdiArea* area = MdiArea()) TileSubWindows(*area);
    for (int b = beepsDone_; b < beeps_.load(); ++b) QApplication::beep();
    beepsDone_ = beeps_.load();
    const bool wait = wait_.load();
    if (wait != waitShown_) {
      if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
      else QApplication::restoreOverrideCursor();
      waitShown_ = wait;
    }
    AnswerRequests();
    syncing_ = false;
  }

  void SyncWindows() {
    if (!pending_.exchange(false)) return;
    std::set<runtime::WindowId> dirty;
    std::vector<runtime::WindowId> closed;
    bool structure = false;
    {
      std::lock_guard lk(m_);
      dirty.swap(dirty_);
      closed.swap(closed_);
      structure = structure_;
      structure_ = false;
    }
    std::vector<WindowSnapshot> snaps;
    {
      runtime::BatonLock baton;
      // An opened or closed window changes which windows lie under a modal
      // one: every window is read again then.
      if (structure)
        for (runtime::Window* w : runtime::OpenWindows()) dirty.insert(w->id());
      for (runtime::WindowId id : dirty) {
        runtime::Window* w = runtime::FindWindow(id);
        if (w && w->IsOpen()) snaps.push_back(detail::TakeSnapshot(*w));
      }
    }
    for (runtime::WindowId id : closed) views_.erase(id);
    // the frame first, so that its children find their MDI area
    std::stable_sort(snaps.begin(), snaps.end(), [](const WindowSnapshot& a, const WindowSnapshot& b) {
      return (a.kind == runtime::WindowKind::Frame) > (b.kind == runtime::WindowKind::Frame);
    });
    for (const auto& s : snaps) {
      auto it = views_.find(s.id);
      if (it == views_.end()) it = views_.emplace(s.id, std::make_unique<WindowView>(*this, s)).first;
      it->second->Apply(s);
    }
    // the views keep what they need: what a snapshot holds of a password goes now
    for (auto& s : snaps) detail::WipeSecrets(s);
  }

  // The frame's children in rows over the whole area, each with its frame
  // and title inside its own place, none over another. A window keeps the
  // least size its controls need (a fixed one its size), its frame and
  // title around its body: smaller, its right part would be cut off or its
  // controls laid over each other. Of the ways to share the children among
  // rows (in the order they opened) the one that holds them all in the area
  // is taken, the squarest of those; when none does, the one that runs
  // least past it, and the area scrolls to the rest. Each row shares the
  // width left over among its windows, the rows the height left over. The
  // new places and sizes reach the models as the user's own moves do.
  static void TileSubWindows(QMdiArea& area) {
    std::vector<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder))
      if (sub->isVisible() && !sub->isMinimized()) subs.push_back(sub);
    if (subs.empty()) return;
    std::vector<QSize> least;
    for (QMdiSubWindow* sub : subs) {
      if (sub->isMaximized()) sub->showNormal();
      QSize l = sub->minimumSize();
      if (QWidget* body = sub->widget(); body && body->minimumSize().isValid())
        l = l.expandedTo(body->minimumSize() + (sub->size() - body->size()));
      least.push_back(l.expandedTo(QSize(1, 1)));
    }
    const int n = static_cast<int>(subs.size());
    // the area's whole room, with no scroll bar; one a layout needs is
    // taken off the other side
    const QSize room = area.contentsRect().size();
    const int bar = area.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &area);
    struct Layout {
      int perRow = 0;
      std::vector<int> heights;  // the least height of each row
      int width = 0, height = 0; // the least room the rows need
    };
    auto layoutOf = [&](int perRow) {
      Layout l;
      l.perRow = perRow;
      for (int first = 0; first < n; first += perRow) {
        int w = 0, h = 0;
        for (int i = first; i < std::min(n, first + perRow); ++i) {
          w += least[static_cast<size_t>(i)].width();
          h = std::max(h, least[static_cast<size_t>(i)].height());
        }
        l.heights.push_back(h);
        l.width = std::max(l.width, w);
        l.height += h;
      }
      return l;
    };
    auto past = [&](const Layout& l) {  // how far it runs past the area, scroll bars counted
      const bool across = l.width > room.width(), down = l.height > room.height();
      return std::max(0, l.width - room.width() + (down ? bar : 0)) +
             std::max(0, l.height - room.height() + (across ? bar : 0));
    };
    Layout best;
    for (int perRow = 1; perRow <= n; ++perRow) {
      const Layout l = layoutOf(perRow);
      if (best.perRow == 0) {
        best = l;
        continue;
      }
      const int rows = static_cast<int>(l.heights.size()), bestRows = static_cast<int>(best.heights.size());
      if (past(l) != past(best) ? past(l) < past(best)
                                : std::abs(perRow - rows) < std::abs(best.perRow - bestRows))
        best = l;
    }
    const bool across = best.width > room.width(), down = best.height > room.height();
    const QSize view(room.width() - (down ? bar : 0), room.height() - (across ? bar : 0));
    area.horizontalScrollBar()->setValue(0);
    area.verticalScrollBar()->setValue(0);
    const int rows = static_cast<int>(best.heights.size());
    const int spareH = std::max(0, view.height() - best.height);
    int y = 0;
    for (int row = 0; row < rows; ++row) {
      const int h = best.heights[static_cast<size_t>(row)] + spareH * (row + 1) / rows - spareH * row / rows;
      const int first = row * best.perRow, last = std::min(n, first + best.perRow);
      int need = 0;
      for (int i = first; i < last; ++i) need += least[static_cast<size_t>(i)].width();
      const int spareW = std::max(0, view.width() - need), count = last - first;
      int x = 0;
      for (int i = first; i < last; ++i) {
        const int k = i - first;
        const int w = least[static_cast<size_t>(i)].width() + spareW * (k + 1) / count - spareW * k / count;
        subs[static_cast<size_t>(i)]->setGeometry(x, y, w, h);
        x += w;
      }
      y += h;
    }
  }

  // The toolkit's own texts (the standard dialogs and their buttons) in the
  // language of the platform's texts, from the toolkit's translations as
  // the system installed them; a language without them keeps the
  // toolkit's English. One translation serves the application, whichever
  // renderer ticks first (GUI thread only).
  static void ApplyLanguage() {
    static std::string language;
    static QTranslator* translator = nullptr;
    const std::string tag = runtime::PlatformLanguage();
    if (tag == language) return;
    language = tag;
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
      translator = nullptr;
    }
    if (tag.empty()) return;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_") + Q(tag), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return;
    translator = t.release();
    QCoreApplication::installTranslator(translator);
  }

  // --- questions from logical threads --------------------------------------------
  // Called on the asking thread with the baton held: gives it away and waits.
  void Ask(Request& r) {
    runtime::BatonYield yield;
    std::unique_lock lk(m_);
    requests_.push_back(&r);
    pending_ = true;
    cv_.wait(lk, [&] { return r.done; });
  }

  void AnswerRequests() {
    for (;;) {
      Request* r = nullptr;
      {
        std::lock_guard lk(m_);
        if (requests_.empty()) return;
        r = requests_.front();
        requests_.pop_front();
      }
      if (r->kind == Request::Kind::Popup) {
        QMenu menu;
        std::map<QAction*, int> numbers;
        AddPopupItems(&menu, r->popup, numbers);
        QAction* chosen = menu.exec(QCursor::pos());
        auto it = numbers.find(chosen);
        r->choice = it != numbers.end() && chosen->isEnabled() ? it->second : 0;
      } else if (r->kind == Request::Kind::Font) {
        r->fontChosen = AskFont(r->font);
      } else if (r->kind == Request::Kind::Color) {
        const QColor chosen = QColorDialog::getColor(detail::ColorOf(r->color.color), nullptr, Q(r->color.title));
        if (chosen.isValid()) r->colorChosen = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
      } else {
        const QString title = Q(r->file.title), start = Q(r->file.initial), filter = FilterOf(r->file.patterns);
        QString path;
        switch (r->file.kind) {
          case runtime::FileDialogKind::OpenExisting: path = QFileDialog::getOpenFileName(nullptr, title, start, filter); break;
          case runtime::FileDialogKind::SaveName: path = QFileDialog::getSaveFileName(nullptr, title, start, filter); break;
          case runtime::FileDialogKind::Directory: path = QFileDialog::getExistingDirectory(nullptr, title, start); break;
        }
        if (!path.isEmpty()) r->path = S(path);
      }
      {
        std::lock_guard lk(m_);
        r->done = true;
      }
      cv_.notify_all();
    }
  }

  void Install() {
    runtime::AddObserver(this);
    if (takeDialogs_) {
      runtime::SetPopupResponder([this](const std::vector<runtime::PopupItem>& items) {
        Request r;
        r.kind = Request::Kind::Popup;
        r.popup = items;
        Ask(r);
        return r.choice;
      });
      runtime::SetFileDialogResponder([this](const runtime::FileDialogArgs& args) {
        Request r;
        r.kind = Request::Kind::File;
        r.file = args;
        Ask(r);
        return r.path;
      });
      runtime::SetFontDialogResponder([this](const runtime::FontDialogArgs& args) {
        Request r;
        r.kind = Request::Kind::Font;
        r.font = args;
        Ask(r);
        return r.fontChosen;
      });
      runtime::SetColorDialogResponder([this](const runtime::ColorDialogArgs& args) {
        Request r;
        r.kind = Request::Kind::Color;
        r.color = args;
        Ask(r);
        return r.colorChosen;
      });
    }
    timer_ = new QTimer();
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { Sync(); });
    timer_->start(10);
    QObject::connect(qApp, &QApplication::focusChanged, timer_, [this](QWidget*, QWidget* now) { FocusMoved(now); });
  }

  void Uninstall() {
    runtime::RemoveObserver(this);
    if (takeDialogs_) {
      runtime::SetPopupResponder(nullptr);
      runtime::SetFileDialogResponder(nullptr);
      runtime::SetFontDialogResponder(nullptr);
      runtime::SetColorDialogResponder(nullptr);
    }
    delete timer_;
    timer_ = nullptr;
    // nobody is left to answer: let waiting threads go with "nothing chosen"
    std::lock_guard lk(m_);
    for (Request* r : requests_) r->done = true;
    requests_.clear();
    cv_.notify_all();
  }

  // The user moved the focus: the model hears of it when it is another
  // control than the one it has.
  void FocusMoved(QWidget* now) {
    if (!now || syncing_) return;
    // the frame's client area holds its children's widgets too: the
    // window is the one whose control the widget is
    for (auto& [id, v] : views_) {
      if (v->applying() || !v->client() || !v->client()->isAncestorOf(now)) continue;
      const int c = v->ControlOfWidget(now);
      if (c == 0) continue;
      if (c != v->model().focus) {
        const runtime::WindowId w = id;
        Input(w, [w, c] { return runtime::input::Focus(w, c); });
      }
      return;
    }
  }

  bool takeDialogs_;
  std::mutex m_;
  std::condition_variable cv_;
  std::set<runtime::WindowId> dirty_;
  std::vector<runtime::WindowId> closed_;
  bool structure_ = false;
  std::deque<Request*> requests_;
  std::atomic<bool> pending_{true};
  std::atomic<int> beeps_{0};
  int beepsDone_ = 0;
  std::atomic<bool> wait_{false};
  std::atomic<bool> tile_{false};  // the frame's children to be tiled
  bool waitShown_ = false;
  std::atomic<bool> quit_{false};
  std::atomic<int> quitStatus_{0};
  bool syncing_ = false;
  QTimer* timer_ = nullptr;
  std::map<runtime::WindowId, std::unique_ptr<WindowView>> views_;
};

Renderer::Renderer(bool takeDialogs) : impl_(std::make_unique<Impl>(takeDialogs)) {
  ApplyDefaultFont();
  detail::InstallTextFit(QApplication::font());
  detail::UpdateDesktop(nullptr);
  impl_->Install();
}

Renderer::~Renderer() {
  runtime::SetDesktopArea({});
  impl_->Uninstall();
  detail::RemoveTextFit();
  // A view that goes asks the others for the frame (its windows move over
  // it), so each leaves the map before it is destroyed, the frame last:
  // map::clear() would let it walk nodes already freed.
  auto& views = impl_->views_;
  while (!views.empty()) {
    auto it = std::prev(views.end());
    while (it != views.begin() && it->second && it->second->kind() == runtime::WindowKind::Frame) --it;
    std::unique_ptr<WindowView> view = std::move(it->second);
    views.erase(it);
    view.reset();
  }
}

void Renderer::Sync() {
  impl_->pending_ = true;
  {
    // windows open before the renderer came are read too
    runtime::BatonLock baton;
    std::lock_guard lk(impl_->m_);
    for (runtime::Window* w : runtime::OpenWindows())
      if (!impl_->views_.count(w->id())) {
        impl_->dirty_.insert(w->id());
        impl_->structure_ = true;
      }
  }
  impl_->Sync();
}

QWidget* Renderer::WidgetOf(runtime::WindowId window) const {
  auto it = impl_->views_.find(window);
  return it == impl_->views_.end() ? nullptr : it->second->top();
}

QWidget* Renderer::ControlWidget(runtime::WindowId window, int control) const {
  auto it = impl_->views_.find(window);
  return it == impl_->views_.end() ? nullptr : it->second->controlWidget(control);
}

void Renderer::Quit(int status) {
  impl_->quitStatus_ = status;
  impl_->quit_ = true;
}

void ApplyDefaultFont() {
  const QStringList families = QFontDatabase::families();
  QString family = QStringLiteral("DejaVu Sans");
  for (const QString& f : {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")})
    if (families.contains(f)) {
      family = f;
      break;
    }
  QFont font(family);
  font.setPixelSize(11);
  QApplication::setFont(font);
  // Dialog units follow this font as the desktop derives them from the
  // dialog font: a quarter of the average letter width, an eighth of the
  // cell height (ascent and descent each taken up to whole pixels). The
  // letters averaged are those the designed texts are written in: the
  // Cyrillic alphabet, wider in these fonts than the Latin one.
  const QFontMetricsF fm(font);
  const QString letters = QString::fromUtf8("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
  const double width = fm.horizontalAdvance(letters) / static_cast<double>(letters.size());
  const double height = std::ceil(fm.ascent()) + std::ceil(fm.descent());
  runtime::SetDialogUnitBase(width, height);
}

}  // namespace kest::qt
