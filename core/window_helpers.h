// Pieces the account and person windows share: their password entries,
// tips that double as status-bar messages, and clearing the buffers those
// entries were bound to.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::core {

// An entry as wide as a password that shows '*' for every character.
runtime::ControlDesc PasswordEntry(std::string_view use, runtime::Rect at, runtime::Binding variable);

// A prompt and, beside it, a password entry bound to variable.
void AddPasswordRow(runtime::WindowDesc& d, std::string_view use, runtime::Rect prompt, runtime::Rect entry,
                    std::string_view text, int number, runtime::Binding variable);

// The window's last row: its default button (OK unless told) and Cancel.
void AddOkCancel(runtime::WindowDesc& d, runtime::Rect ok, runtime::Rect cancel, std::string_view okText = "OK(1)",
                 int okNumber = 1);

// A small centered window without a system menu for work under way: a
// line of status text at top and a progress bar (0-100) under it, both
// bound; what goes above top the caller adds.
runtime::WindowDesc ProgressWindow(std::string_view label, std::string_view title, int titleNumber, int width, int top,
                                   std::string_view picture, std::string& status, long& progress);

// The same text number for the control's tip and its status-bar message.
void WithTip(runtime::ControlDesc& c, int number);

// Overwrites a typed password before the memory is given back.
void Wipe(std::string& s);

}  // namespace kest::core
