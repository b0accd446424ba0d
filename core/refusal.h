// How a window refuses what the user asked for: it says why, where the user
// looks, besides the beep nobody may hear. Every window of every subsystem
// refuses through these, so a reason is shown the same way everywhere.
#pragma once

#include <string_view>

#include "platform/runtime/window.h"

namespace kest::core {

// Reasons that windows of several subsystems give.
inline constexpr long kTypeTheName = 8003;    // a record saved with no name
inline constexpr long kChooseARow = 8023;     // an action on a list row with none highlighted
inline constexpr long kTypeAFileName = 8024;  // a step that reads a file named by none

// The control to act on takes the focus and its message (shown in the
// frame's status bar while the control has the focus) is the reason, a
// text of the window-text table.
void RefuseFor(runtime::Window& w, int control, long text);

// An entry's value its picture, its list of choices or its range refused
// (EVENT:Rejected): the variable's value comes back on the screen and the
// entry says which of these was wrong.
void RefuseValue(runtime::Window& w, int control);

// The reason for a window that has no status bar in sight (the designer,
// the windows it opens): a short box with the information icon, captioned
// with the window's title (w may be null: no caption); the control, when
// given, takes the focus after.
void RefuseInBox(runtime::Window* w, int control, long text);
void RefuseInBox(runtime::Window* w, int control, std::string_view reason);

}  // namespace kest::core
