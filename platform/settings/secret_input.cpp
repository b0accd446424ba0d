/*
 * Gets a password from the terminal or from standard input, whichever InputIsTerminal picks, and
 * turns a failure into false plus a reason. The caller's string is wiped on entry and again before
 * a false return.
 */
#include "platform/settings/secret_input.h"

#include "platform/settings/secret_console.h"
#include "platform/text/system.h"

namespace kest::settings {

using detail::InputIsTerminal;
using detail::ReadHiddenLine;
using detail::ReadInputLine;
using text::Wipe;

bool ReadNewSecret(const std::string& prompt, std::string* secret, std::string* error) {
  Wipe(*secret);
  std::string again;
  bool ok = false;
  if (!InputIsTerminal()) {
    ok = ReadInputLine(secret);
    if (!ok) *error = "nothing on standard input";
  } else if (!ReadHiddenLine(prompt, secret) || !ReadHiddenLine(prompt + " again", &again)) {
    *error = "the input ended";
  } else if (*secret != again) {
    *error = "the two entries differ";
  } else {
    ok = true;
  }
  Wipe(again);
  // An empty secret is refused here for both sources: two empty entries at the terminal match each
  // other and would otherwise pass.
  if (ok && secret->empty()) {
    *error = "no password given";
    ok = false;
  }
  if (!ok) Wipe(*secret);
  return ok;
}

bool ReadSecret(const std::string& prompt, std::string* secret, std::string* error) {
  Wipe(*secret);
  const bool ok = InputIsTerminal() ? ReadHiddenLine(prompt, secret) : ReadInputLine(secret);
  if (!ok || secret->empty()) {
    *error = ok ? "no password given" : "nothing on standard input";
    Wipe(*secret);
    return false;
  }
  return true;
}

}  // namespace kest::settings
