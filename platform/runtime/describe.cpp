/*
 * Fills plain description structs that a caller then finishes and opens as a window. Control sets
 * the common fields, Button and AddControl build on it, and AddSpin goes through AddControl; the
 * string views are copied into owned strings, so the arguments need not outlive the call.
 */
#include "platform/runtime/describe.h"

#include <string>

namespace kest::runtime {

ControlDesc Control(std::string_view use, ControlType type, Rect at, std::string_view text, int number) {
  ControlDesc c;
  c.use = std::string(use);
  c.type = type;
  c.at = at;
  c.text = std::string(text);
  c.textNumber = number;
  return c;
}

ControlDesc Button(std::string_view use, Rect at, std::string_view text, int number, std::string_view icon) {
  ControlDesc c = Control(use, ControlType::Button, at, text, number);
  c.icon = std::string(icon);
  return c;
}

ControlDesc& AddControl(WindowDesc& d, std::string_view use, ControlType type, Rect at, std::string_view text,
                        int number) {
  return d.controls.emplace_back(Control(use, type, at, text, number));
}

WindowDesc ModalDialog(std::string_view label, std::string_view title, int titleNumber, Rect at) {
  WindowDesc d;
  d.label = std::string(label);
  d.title = std::string(title);
  d.titleNumber = titleNumber;
  d.at = at;
  d.centered = true;
  d.modal = true;
  return d;
}

// The first match wins when a use label repeats. The pointer leads into d.controls, so like
// AddControl's reference it holds only until the next append.
ControlDesc* FindControl(WindowDesc& d, std::string_view use) {
  for (ControlDesc& c : d.controls)
    if (c.use == use) return &c;
  return nullptr;
}

ControlDesc& AddSpin(WindowDesc& d, std::string_view use, Rect at, long low, long high, std::string_view picture) {
  ControlDesc& c = AddControl(d, use, ControlType::Spin, at);
  c.rangeLow = low;
  c.rangeHigh = high;
  c.picture = std::string(picture);
  return c;
}

}  // namespace kest::runtime
