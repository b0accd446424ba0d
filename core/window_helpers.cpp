/*
 * Fills in descriptions of controls and windows for the caller, who opens them; nothing here shows
 * a window. The controls are appended to the caller's description in the order of the calls.
 * Entries and progress controls are bound to the caller's own variables, so these must outlive the
 * window that uses them. A string that held a password goes to Wipe once it has been used.
 */
#include "core/window_helpers.h"

#include <openssl/crypto.h>

#include <string>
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

void AddPasswordRow(runtime::WindowDesc& d, std::string_view use, runtime::Rect prompt, runtime::Rect entry,
                    std::string_view text, int number, runtime::Binding variable) {
  d.controls.push_back(runtime::Control(std::string(use) + ":PROMPT", runtime::ControlType::Prompt, prompt, text, number));
  d.controls.push_back(PasswordEntry(use, entry, std::move(variable)));
}

void AddOkCancel(runtime::WindowDesc& d, runtime::Rect ok, runtime::Rect cancel, std::string_view okText,
                 int okNumber) {
  runtime::ControlDesc button = runtime::Button("?OK", ok, okText, okNumber, "ok.gif");
  button.defaultButton = true;
  d.controls.push_back(button);
  d.controls.push_back(runtime::Button("?CANCEL", cancel, "Отменить(2)", 2, "cancel.gif"));
}

// Both controls keep 8 units free at each side: a width of 200 gives controls 184 wide. With top
// 20 the status line covers 20 to 30, the bar 36 to 46, and the height of 58 leaves 12 below.
runtime::WindowDesc ProgressWindow(std::string_view label, std::string_view title, int titleNumber, int width, int top,
                                   std::string_view picture, std::string& status, long& progress) {
  runtime::WindowDesc d;
  d.label = std::string(label);
  d.kind = runtime::WindowKind::Plain;
  d.title = std::string(title);
  d.titleNumber = titleNumber;
  d.at = runtime::Rect{0, 0, width, top + 38};
  d.centered = true;
  d.systemMenu = false;
  // s is filled in completely before the bar is added, so no reference is used after the list of
  // controls has grown.
  runtime::ControlDesc& s =
      runtime::AddControl(d, "?STATUS", runtime::ControlType::String, runtime::Rect{8, top, width - 16, 10});
  s.picture = std::string(picture);
  s.variable = runtime::Bind(status);
  runtime::ControlDesc& p =
      runtime::AddControl(d, "?PROGRESS1", runtime::ControlType::Progress, runtime::Rect{8, top + 16, width - 16, 10});
  p.rangeLow = 0;
  p.rangeHigh = 100;
  p.variable = runtime::Bind(progress);
  return d;
}

void WithTip(runtime::ControlDesc& c, int number) {
  c.tipNumber = number;
  c.msgNumber = number;
}

// clear() alone only resets the length and leaves the characters in memory, and a plain memset
// before it could be optimized away. Call it while the string still has its full length, as just
// size() bytes are overwritten.
void Wipe(std::string& s) {
  OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace kest::core
