// The designer frame `RFormatter` (menus, toolbar, the desktop area on which
// a report page is drawn, six hot lines) and the designer's small windows
// that run on threads of their own: `MDIFrameWindow` (the frame the
// designer opens in when the host has none), `PropertyBoxWindow` (shows
// nothing), and the designer's about window.
#pragma once

#include <string_view>
#include <vector>

#include "platform/runtime/props.h"
#include "platform/runtime/window.h"

namespace kest::designer {

// The drop identifier that the drag handles carry and the frame accepts.
inline constexpr std::string_view kDropName = "DropName";

// The tool bar across the top of the frame (its tools lie in it, above the
// client area that holds the page), in layout units.
inline constexpr long kToolStripHeight = 18;

// One text of the frame that TranslateDesignerFrame sets.
struct FrameText {
  int number;  // its number in the frame's table (1-39 menus, 40-47, 72, 73 tips)
  std::string_view use;
  std::string_view russian;
  std::string_view english;
  std::string_view key;
  std::string_view section;  // "DeskTop", or "BandTypes" for 13 to 20
  runtime::Prop prop;        // Text for the menus, Tip for the tool buttons
};
const std::vector<FrameText>& DesignerFrameTexts();

// The description of `RFormatter`, bound to ShowPropertyBox, ShowMask and
// Metrics (its three check items).
runtime::WindowDesc RFormatterDesc();

// Sets every text of the frame (the current window) through ReportKitText,
// with the control's current text as the Russian one, then ShowPropertyBox
// and ShowMask from "Vantrelle" (default 1, not written) and Metrics.
void TranslateDesignerFrame(runtime::Window& frame);

// The values the property box is bound to: a frame's contents and picture.
extern std::string PropertyBoxContents;  // STRING(255)
extern std::string PropertyBoxPicture;   // STRING(20)

runtime::WindowDesc MDIFrameWindowDesc();
runtime::WindowDesc PropertyBoxWindowDesc();
runtime::WindowDesc DesignerAboutDesc();

// Procedures, each on a thread of its own; they tell the designer only by
// posting EVENT:CloseWindow to DesignerThread (when they open and at
// close-down).
void MDIFrameWindow();
void PropertyBoxWindow();
// Opens the about window (built at start-up) on the calling thread until a
// click or its close box.
void ShowDesignerAbout();

// Registers "MDIFrameWindow" and "PropertyBoxWindow".
void RegisterDesignerFrameProcedures();

}  // namespace kest::designer
