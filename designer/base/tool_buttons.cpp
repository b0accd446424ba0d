/*
 * Runs groups of picture buttons that either exclude one another or switch separately. A button
 * reads its state through USEDVARIABLE and a group passes the chosen value through CHOICE, so
 * callers can bind their own variables. ToolGroupInit comes first, then ToolGroupAdd, then
 * ToolGroupRefresh to show the pictures and ToolGroupTakeEvent for window events. Enabling and
 * disabling only set flags, which the next refresh makes visible.
 */
#include "designer/base/tool_buttons.h"

namespace kest::designer {

void ToolButtonInit(ToolButton& button) {
  // The pointer leads into the button itself, so the button must stay at its address while bound
  // this way.
  button.USEDVARIABLE = &button.dummy;
  button.DISABLE = 1;
}

void ToolButtonShowState(ToolButton& button) {
  // 3 is disabled, 2 on and 1 off; disabled wins over on.
  const Byte state = button.DISABLE != 0 ? 3 : (*button.USEDVARIABLE != 0 ? 2 : 1);
  if (state == button.STATUS) return;
  if (button.window) {
    const std::string& picture = state == 3 ? button.IMAGE3 : state == 2 ? button.IMAGE2 : button.IMAGE1;
    button.window->Set(static_cast<int>(button.IMAGECONTROL), runtime::Prop::Text, picture);
  }
  button.STATUS = state;
}

void ToolGroupInit(ToolButtonGroup& group, runtime::Window* window) {
  group.BTRIGGERS = std::make_unique<std::vector<std::unique_ptr<ToolButtonEntry>>>();
  // A caller that wants separate switches sets this after the call and before ToolGroupAdd, which
  // binds buttons by it.
  group.INDEPENDENT = 0;
  group.CHOICE = &group.dummyChoice;
  group.window = window;
}

void ToolGroupAdd(ToolButtonGroup& group, long region, long image, Byte value, std::string_view off,
                  std::string_view on, std::string_view disabled) {
  if (!group.BTRIGGERS) ToolGroupInit(group, group.window);
  auto entry = std::make_unique<ToolButtonEntry>();
  entry->BTRIGGER = std::make_unique<ToolButton>();
  ToolButton& b = *entry->BTRIGGER;
  ToolButtonInit(b);
  b.CHOICE = value;
  b.REGIONCONTROL = region;
  b.IMAGECONTROL = image;
  b.IMAGE1 = std::string(off.substr(0, 32));
  b.IMAGE2 = std::string(on.substr(0, 32));
  b.IMAGE3 = std::string(disabled.substr(0, 32));
  b.window = group.window;
  // The entry lives on the heap, so this pointer holds when the vector grows. An independent
  // button stays on its dummy until a variable is bound.
  if (group.INDEPENDENT == 0) b.USEDVARIABLE = &entry->USEDVARIABLE;
  group.BTRIGGERS->push_back(std::move(entry));
}

void ToolGroupDisableAll(ToolButtonGroup& group) {
  if (!group.BTRIGGERS) return;
  for (auto& e : *group.BTRIGGERS) e->BTRIGGER->DISABLE = 1;
}

void ToolGroupEnableAll(ToolButtonGroup& group) {
  if (!group.BTRIGGERS) return;
  for (auto& e : *group.BTRIGGERS) e->BTRIGGER->DISABLE = 0;
}

void ToolGroupRefresh(ToolButtonGroup& group) {
  if (!group.BTRIGGERS) return;
  for (auto& e : *group.BTRIGGERS) {
    ToolButton& b = *e->BTRIGGER;
    // A disabled button keeps its old flag; the first refresh after enabling brings it up to date.
    if (group.INDEPENDENT == 0 && b.DISABLE == 0) *b.USEDVARIABLE = *group.CHOICE == b.CHOICE ? 1 : 0;
    ToolButtonShowState(b);
  }
}

// The group owns the button: the pointer ends with ToolGroupDispose or another ToolGroupInit.
ToolButton* ToolGroupButton(ToolButtonGroup& group, long region) {
  if (!group.BTRIGGERS) return nullptr;
  for (auto& e : *group.BTRIGGERS)
    if (e->BTRIGGER->REGIONCONTROL == region) return e->BTRIGGER.get();
  return nullptr;
}

// False means just one thing: a disabled button of this group was accepted.
bool ToolGroupTakeEvent(ToolButtonGroup& group) {
  if (!group.window || group.window->event().code != runtime::EventCode::Accepted) return true;
  const long accepted = group.window->event().control;
  ToolButton* pressed = ToolGroupButton(group, accepted);
  // a control of another group or of the window: not this group's business
  if (!pressed) return true;
  if (pressed->DISABLE != 0) return false;
  // Pressing the button that is already on leaves it on, so a press cannot clear an exclusive
  // group.
  if (group.INDEPENDENT == 0) {
    *group.CHOICE = 0;
    for (auto& e : *group.BTRIGGERS) {
      ToolButton& b = *e->BTRIGGER;
      if (b.REGIONCONTROL == accepted) {
        *b.USEDVARIABLE = 1;
        *group.CHOICE = b.CHOICE;
      } else {
        *b.USEDVARIABLE = 0;
      }
      ToolButtonShowState(b);
    }
  } else {
    *pressed->USEDVARIABLE = *pressed->USEDVARIABLE == 1 ? 0 : 1;
    ToolButtonShowState(*pressed);
  }
  return true;
}

void ToolGroupDispose(ToolButtonGroup& group) {
  if (group.BTRIGGERS) group.BTRIGGERS->clear();
  group.BTRIGGERS.reset();
}

}  // namespace kest::designer
