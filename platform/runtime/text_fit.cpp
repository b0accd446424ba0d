/*
 * Works out how high a text area must be and holds that height to what the desktop can show. The
 * text's height comes from the installed measurer or, without one, from a count of fixed character
 * cells; the limit comes from the desktop less the window border, turned into dialog units. The
 * measurer is shared behind a mutex and the border sizes are atomics, so a view can set them while
 * another thread measures.
 */
#include "platform/runtime/text_fit.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/text/text.h"

namespace kest::runtime {

namespace {

std::mutex gMeasurerMutex;
std::shared_ptr<const TextHeightMeasurer> gMeasurer;

std::atomic<long> gBorderWidth{0}, gBorderHeight{0};

constexpr long kCellWidth = 4;   // horizontal units of one character
constexpr long kCellHeight = 8;  // vertical units of one line

// Lines of one paragraph at `perLine` characters a line: words go on the
// line while they fit, a word longer than a line is broken inside itself.
long CellLines(std::string_view paragraph, long perLine) {
  long lines = 1, used = 0;
  size_t pos = 0;
  while (pos < paragraph.size()) {
    const size_t space = paragraph.find(' ', pos);
    const std::string_view word =
        paragraph.substr(pos, space == std::string_view::npos ? std::string_view::npos : space - pos);
    const long length = static_cast<long>(text::Length(word));
    // With perLine 10 and 6 used, a word of 3 makes exactly 10 with its blank and stays; a word of
    // 4 would make 11 and starts a new line.
    if (used > 0 && used + 1 + length > perLine) {
      ++lines;
      used = 0;
    } else if (used > 0) {
      ++used;  // the blank before the word
    }
    used += length;
    // A word of 25 at perLine 10 adds two lines and leaves 5 used, so the next word can join its
    // tail.
    while (used > perLine) {
      ++lines;
      used -= perLine;
    }
    if (space == std::string_view::npos) break;
    pos = space + 1;
  }
  return lines;
}

}  // namespace

void SetTextHeightMeasurer(TextHeightMeasurer measurer) {
  std::lock_guard lock(gMeasurerMutex);
  gMeasurer = measurer ? std::make_shared<const TextHeightMeasurer>(std::move(measurer)) : nullptr;
}

long CellTextHeight(std::string_view s, long width) {
  // At least one character a line: with perLine 0 the breaking loop in CellLines would not end.
  const long perLine = std::max(1L, width / kCellWidth);
  long lines = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = s.find('\n', start);
    std::string_view line = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines += CellLines(line, perLine);
    // The text after the last line feed counts even when empty: "a" plus a line feed gives two
    // lines, 16 units, and an empty text one line, 8 units.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines * kCellHeight;
}

long WrappedTextHeight(std::string_view s, long width) {
  std::shared_ptr<const TextHeightMeasurer> measurer;
  {
    // Only the pointer is copied under the lock. The measurer runs without it and stays alive
    // through the call even if another one is installed meanwhile.
    std::lock_guard lock(gMeasurerMutex);
    measurer = gMeasurer;
  }
  return measurer ? (*measurer)(s, width) : CellTextHeight(s, width);
}

void SetWindowBorder(long horizontalPx, long verticalPx) {
  gBorderWidth = std::max(0L, horizontalPx);
  gBorderHeight = std::max(0L, verticalPx);
}

Rect ScreenRoom() {
  const Rect desktop = DesktopArea();
  if (desktop.w <= 0 || desktop.h <= 0) return {};
  const long widthPx = std::max(1L, desktop.w - gBorderWidth), heightPx = std::max(1L, desktop.h - gBorderHeight);
  // whole units that still lie within the pixels
  long w = PxToDuX(widthPx), h = PxToDuY(heightPx);
  while (w > 1 && DuToPxX(w) > widthPx) --w;
  while (h > 1 && DuToPxY(h) > heightPx) --h;
  return Rect{0, 0, w, h};
}

TextFit FitTextToScreen(std::string_view s, long width, long least, long around) {
  TextFit fit;
  fit.height = std::max(least, WrappedTextHeight(s, width));
  const Rect screen = ScreenRoom();
  if (screen.h <= 0) return fit;
  const long room = screen.h - around;
  if (fit.height > room) {
    // With a screen of 200, around 40 and least 8, a text of 300 is cut to 160 and scrolls. Were
    // the room only 5, the height would stay at 8.
    fit.height = std::max(least, room);
    fit.scrolls = true;
  }
  return fit;
}

}  // namespace kest::runtime
