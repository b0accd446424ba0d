// How a wrapped label lays out its text, for the label itself and for the
// programs that size a window to a text (runtime/text_fit.h): both measure
// with the same function, so the height a program asks for is the one the
// label takes.
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <QWindow>

#include <climits>
#include <mutex>

#include "platform/qt/views.h"
#include "platform/runtime/text_fit.h"

namespace kest::qt::detail {

namespace {

constexpr QChar kBreak(0x200B);  // zero-width space: a place to break, drawn as nothing
constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

bool IsSeparator(QChar c) { return c == '\\' || c == '/'; }

// One word (no blanks, no line breaks) made breakable at `width` pixels:
// after each path separator, and where a piece between those is still
// wider than the line, between any two characters of it.
QString BreakWord(const QString& word, const QFontMetrics& fm, int width) {
  QString out;
  qsizetype start = 0;
  while (start < word.size()) {
    qsizetype end = start;
    while (end < word.size() && !IsSeparator(word[end])) ++end;
    if (end < word.size()) ++end;  // the separator stays with its piece
    const QString piece = word.mid(start, end - start);
    if (!out.isEmpty()) out += kBreak;
    if (fm.horizontalAdvance(piece) <= width) {
      out += piece;
    } else {
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, piece);
      qsizetype from = 0;
      for (qsizetype to = graphemes.toNextBoundary(); to > 0; to = graphemes.toNextBoundary()) {
        if (from > 0) out += kBreak;
        out += piece.mid(from, to - from);
        from = to;
      }
    }
    start = end;
  }
  return out;
}

// The font of the windows, as plain values: each thread that measures
// makes its own QFont of them, so no font is shared between threads.
struct FontSpec {
  QString family;
  int pixelSize = 11;
};
std::mutex gFontMutex;
FontSpec gFont;

QFont FontOf(const FontSpec& spec) {
  QFont f(spec.family);
  f.setPixelSize(spec.pixelSize);
  return f;
}

long MeasureHeight(std::string_view text, long width) {
  FontSpec spec;
  {
    std::lock_guard lock(gFontMutex);
    spec = gFont;
  }
  const QFontMetrics fm(FontOf(spec));
  const int px = static_cast<int>(runtime::DuToPxX(width));
  // the text as a string's label shows it
  const int h = WrappedHeight(LineBreaks(S(StripMnemonic(std::string(text)))), fm, px);
  // whole units that hold every pixel
  long du = runtime::PxToDuY(h);
  while (runtime::DuToPxY(du) < h) ++du;
  return du;
}

}  // namespace

QString BreakableText(const QString& text, const QFontMetrics& fm, int width) {
  if (width <= 0 || fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), kFlags, text).width() <= width) return text;
  QString out;
  out.reserve(text.size() + 16);
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && !text[end].isSpace()) ++end;
    if (end > start) {
      const QString word = text.mid(start, end - start);
      out += fm.horizontalAdvance(word) > width ? BreakWord(word, fm, width) : word;
    }
    while (end < text.size() && text[end].isSpace()) out += text[end++];
    start = end;
  }
  return out;
}

int WrappedHeight(const QString& text, const QFontMetrics& fm, int width) {
  return fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), kFlags, BreakableText(text, fm, width)).height();
}

void InstallTextFit(const QFont& font) {
  {
    std::lock_guard lock(gFontMutex);
    gFont = FontSpec{font.family(), font.pixelSize() > 0 ? font.pixelSize() : 11};
  }
  runtime::SetTextHeightMeasurer(&MeasureHeight);
}

void RemoveTextFit() { runtime::SetTextHeightMeasurer(nullptr); }

QMargins WindowBorder(QWidget* prefer) {
  // the last border seen: the window manager frames every window alike
  static QMargins last;
  static bool seen = false;
  auto framed = [](QWidget* w) {
    return w && w->isVisible() && w->windowHandle() && !w->windowHandle()->frameMargins().isNull();
  };
  QWidget* from = framed(prefer) ? prefer : nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (from) break;
    if (framed(w)) from = w;
  }
  if (from) {
    last = from->windowHandle()->frameMargins();
    seen = true;
  }
  if (seen) return last;
  // none framed yet on a window system: a title bar's height at least
  if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
    return QMargins(0, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
  return {};
}

void UpdateDesktop(QWidget* frame) {
  QScreen* screen = frame && frame->screen() ? frame->screen() : QApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins border = WindowBorder(frame);
  runtime::SetDesktopArea({area.x(), area.y(), area.width(), area.height()});
  runtime::SetWindowBorder(border.left() + border.right(), border.top() + border.bottom());
}

}  // namespace kest::qt::detail
