#include "core/window_helpers.h"

#include <openssl/crypto.h>

#include <utility>

#include "platform/runtime/describe.h"

namespace kest::core {

runtime::ControlDesc PasswordEntry(std::string_view use, runtime::Rect at, runtime::Binding variable) {
  runtime::ControlDesc c = runtime::Control(use, runtime::ControlType::Entry, at);
  c.picture = "@s20";
  c.password = true;
  c.variable = std::move(variable);
  return c;
}

void WithTip(runtime::ControlDesc& c, int number) {
  c.tipNumber = number;
  c.msgNumber = number;
}

void Wipe(std::string& s) {
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace kest::core
