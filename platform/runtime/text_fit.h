// How much room a text needs and how much the screen has. The window
// models count in dialog units, but how a text wraps is known only to the
// view that draws it in its font: a procedure that sizes a control to its
// text (the message boxes) asks here, and the view answers. Until a view
// installs its measurer every character is 4 units wide and a line 8 units
// high (the character cell the units are made of).
#pragma once

#include <functional>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::runtime {

// The height in vertical dialog units that a string control `width` units
// wide needs to show `text` whole: its own line breaks (CR LF, LF) kept,
// its lines wrapped at words, and a word longer than a line broken inside
// itself. Called on logical threads with the baton held.
using TextHeightMeasurer = std::function<long(std::string_view text, long width)>;
void SetTextHeightMeasurer(TextHeightMeasurer measurer);  // empty: the character cell
long WrappedTextHeight(std::string_view text, long width);
// The character cell's answer, which the default measurer gives.
long CellTextHeight(std::string_view text, long width);

// The window manager's border around a window, in pixels: left and right
// together, top (the title bar) and bottom together. The view tells it.
void SetWindowBorder(long horizontalPx, long verticalPx);
// The largest client area a window can have and still lie wholly on the
// desktop area (DesktopArea(), window.h), its border included, in dialog
// units (x and y 0); empty while no view tells the desktop (headless).
Rect ScreenRoom();

// The height of a text area that shows `text` at `width` units: the text's
// own, at least `least`; when that would not leave `around` units of the
// screen's room for the rest of the window, as much as it leaves (never
// below `least`), and the text scrolls inside its area. Without a desktop
// (headless) the text's own height.
struct TextFit {
  long height = 0;
  bool scrolls = false;
};
TextFit FitTextToScreen(std::string_view text, long width, long least, long around);

}  // namespace kest::runtime
