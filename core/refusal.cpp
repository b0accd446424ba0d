#include "core/refusal.h"

#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::core {

namespace rt = kest::runtime;

namespace {

constexpr long kFillIn = 8004;       // a required entry left blank
constexpr long kChooseValue = 8005;  // a drop list given a value it does not offer
constexpr long kValueMisfit = 8006;  // too long, or not in the picture's form, or out of range

long RefusedValueText(const rt::ControlState& c) {
  if (c.required && text::TrimRight(c.value).empty()) return kFillIn;
  if (c.type == rt::ControlType::DropList) return kChooseValue;
  return kValueMisfit;
}

}  // namespace

void RefuseFor(rt::Window& w, int control, long text) {
  w.Set(control, rt::Prop::Msg, WindowText(text));
  w.Select(control);
  rt::Beep();
}

void RefuseValue(rt::Window& w, int control) {
  const rt::ControlState* c = w.control(control);
  const long text = c ? RefusedValueText(*c) : kValueMisfit;
  w.Display(control);
  RefuseFor(w, control, text);
}

void RefuseInBox(rt::Window* w, int control, long text) { RefuseInBox(w, control, WindowText(text)); }

void RefuseInBox(rt::Window* w, int control, std::string_view reason) {
  rt::Beep();
  const std::string caption = w ? std::string(text::TrimRight(w->Get(0, rt::Prop::Text))) : std::string();
  rt::ShowMessage(reason, caption, rt::icon::Asterisk, rt::button::Ok);
  if (w && control != 0) w->Select(control);
}

}  // namespace kest::core
