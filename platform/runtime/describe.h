// Builders for window descriptions: the fields nearly every control sets,
// in the order a window layout lists them. Whatever else a control needs
// (picture, variable, tip, ...) the caller sets on the returned value.
#pragma once

#include <string_view>

#include "platform/runtime/window.h"

namespace kest::runtime {

ControlDesc Control(std::string_view use, ControlType type, Rect at, std::string_view text = {}, int number = 0);
ControlDesc Button(std::string_view use, Rect at, std::string_view text, int number, std::string_view icon = {});

// Appends a Control(...) to d and gives it back for the fields left to set;
// the reference holds until the next control is appended.
ControlDesc& AddControl(WindowDesc& d, std::string_view use, ControlType type, Rect at, std::string_view text = {},
                        int number = 0);

// A modal window centred over its owner: the head of every small dialog.
WindowDesc ModalDialog(std::string_view label, std::string_view title, int titleNumber, Rect at);

// The description's control with this use label; nullptr when it has none.
ControlDesc* FindControl(WindowDesc& d, std::string_view use);

// A spin box from low to high.
ControlDesc& AddSpin(WindowDesc& d, std::string_view use, Rect at, long low, long high, std::string_view picture = {});

}  // namespace kest::runtime
