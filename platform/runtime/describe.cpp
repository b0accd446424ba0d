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

}  // namespace kest::runtime
