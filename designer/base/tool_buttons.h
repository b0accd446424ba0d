// Tool-button groups: picture buttons of the designer's toolbar that act on
// the selected frame. A group is either a one-of choice (pressing one
// releases the others and sets the group's choice) or a row of independent
// on/off toggles. A button is an image control showing one of three
// pictures (off, on, disabled) with a clickable region over it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/window.h"

namespace kest::designer {

using Byte = unsigned char;

struct ToolButton {
  Byte CHOICE = 0;          // its value in a one-of group
  long REGIONCONTROL = 0;   // the control the user clicks
  long IMAGECONTROL = 0;    // the image control that shows it
  std::string IMAGE1, IMAGE2, IMAGE3;  // off, on, disabled (STRING(32))
  Byte* USEDVARIABLE = nullptr;        // its on/off state
  long DISABLE = 0;         // 1: clicks are refused, IMAGE3 shown
  Byte STATUS = 0;          // picture shown now: 1, 2, 3; 0 before the first show
  Byte dummy = 0;           // what USEDVARIABLE points at until the caller binds it
  runtime::Window* window = nullptr;  // the window its controls are on
};

struct ToolButtonEntry {
  std::unique_ptr<ToolButton> BTRIGGER;  // owned
  Byte USEDVARIABLE = 0;                 // its state in a one-of group
};

struct ToolButtonGroup {
  std::unique_ptr<std::vector<std::unique_ptr<ToolButtonEntry>>> BTRIGGERS;  // owned
  long INDEPENDENT = 0;      // 1: every button toggles on its own
  Byte* CHOICE = nullptr;    // one-of group: the pressed button's value, 0 none
  Byte dummyChoice = 0;      // what CHOICE points at until the caller binds it
  runtime::Window* window = nullptr;  // the window the buttons are on
};

void ToolButtonInit(ToolButton& button);
void ToolButtonShowState(ToolButton& button);

// A new, empty group of a one-of kind, whose buttons lie on window.
void ToolGroupInit(ToolButtonGroup& group, runtime::Window* window);
void ToolGroupAdd(ToolButtonGroup& group, long region, long image, Byte value, std::string_view off,
                  std::string_view on, std::string_view disabled);
void ToolGroupDisableAll(ToolButtonGroup& group);
void ToolGroupEnableAll(ToolButtonGroup& group);
void ToolGroupRefresh(ToolButtonGroup& group);
// Handles the window's current event for the group; false when a disabled
// button was clicked (nothing changes then). An accepted control that is
// none of the group's regions changes nothing either.
bool ToolGroupTakeEvent(ToolButtonGroup& group);
void ToolGroupDispose(ToolButtonGroup& group);

// The button whose region is that control, or nullptr.
ToolButton* ToolGroupButton(ToolButtonGroup& group, long region);

}  // namespace kest::designer
