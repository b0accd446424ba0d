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

// The same text number for the control's tip and its status-bar message.
void WithTip(runtime::ControlDesc& c, int number);

// Overwrites a typed password before the memory is given back.
void Wipe(std::string& s);

}  // namespace kest::core
