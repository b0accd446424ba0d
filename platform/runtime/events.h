// Window events: what accept() hands to a window procedure.
#pragma once

#include <string_view>

namespace kest::runtime {

enum class EventCode : int {
  None = 0,
  // field events (they name a control)
  Accepted = 1,
  NewSelection = 2,
  ScrollUp = 3,
  ScrollDown = 4,
  PageUp = 5,
  PageDown = 6,
  ScrollTop = 7,
  ScrollBottom = 8,
  Locate = 9,
  Expanded = 10,
  Contracted = 11,
  ScrollDrag = 12,
  AlertKey = 13,
  PreAlertKey = 14,
  Dragging = 15,
  Drag = 16,
  Drop = 17,
  TabChanging = 18,
  Selected = 19,
  Rejected = 20,
  LoseFocus = 21,
  // window events (control 0)
  CloseWindow = 0x201,
  CloseDown = 0x202,
  OpenWindow = 0x203,
  GainFocus = 0x204,
  LoseWindowFocus = 0x205,
  Sized = 0x206,
  Moved = 0x207,
  Maximized = 0x208,
  Iconized = 0x209,
  Restored = 0x20A,
  Timer = 0x20B,
  Completed = 0x20C,
  User = 0x400,  // program-defined events start here
};

struct Event {
  EventCode code = EventCode::None;
  int control = 0;  // control number, 0 for the window, negative for a menu item
};

std::string_view EventName(EventCode code);  // "EVENT:Accepted", ... for traces and tests

}  // namespace kest::runtime
