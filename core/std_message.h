// The program's own message box. Installed as the runtime's message hook at
// start, it shows every ShowMessage of the program (the standard warnings
// included) in the window P1$WINDOW: one of four icons, the text with "|" as
// line breaks, and only the buttons asked for, right-aligned in the order
// OK, Yes, No, Abort, Retry, Ignore, Cancel. Its place is kept in section
// "StdMessage" of the settings file.
//
// A text or caption that carries a text number, "(22)Внимание!", is shown
// as that text of the language table alone; standard warnings are shown as
// composed (ShowComposedMessage).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/dialogs.h"

namespace kest::core {

// --- texts by number -------------------------------------------------------------
// The message box asks for its texts through this one function, so the
// language table can take its place when it is loaded. The default gives
// the text the runtime's translator has for the number, falling back to the
// message box's own Russian defaults (1 OK ... 8 Help, 22 the title).
using TextLookup = std::string (*)(int number);
void SetMessageTextLookup(TextLookup lookup);  // nullptr: the default
std::string MessageText(int number);         // through the lookup, trailing blanks removed
std::string DefaultMessageText(int number);  // the built-in defaults

// --- the pieces of the box, for the box itself and its tests ---------------------
// "(n)" translation: a text that holds no "(" or holds "((" stays as it is;
// otherwise, when its first "(" and the next ")" enclose digits only, the
// whole text becomes MessageText(n). Brackets around anything else ("(x86)",
// a path) leave the text as it is.
std::string TranslateNumbered(std::string_view text);
// "|" becomes CR LF.
std::string MessageDisplayText(std::string_view text);
// The buttons value after the defaults: omitted, empty or 0 is OK alone.
long MessageButtons(const runtime::MessageArgs& args);

struct PlacedButton {
  long value = 0;      // runtime::button::Ok ...
  std::string use;     // "?OK" ...
  long x = 0;          // dialog units
  bool isDefault = false;
};
// The shown buttons in their order, at x = 245 - 50 * count, then steps of
// 50; Help is never shown.
std::vector<PlacedButton> LayoutMessageButtons(long buttons, long defaultButton);
// The picture of an icon code; empty for an unknown code (the window's
// default picture stays).
std::string MessageIconPicture(std::string_view iconCode);

// --- the box ---------------------------------------------------------------------
// Runs on the caller's thread and returns when the window closes: the value
// of the button pressed, 0 when it was closed otherwise. Takes the call
// request at entry and leaves CallRequest 0, CallResponse 2.
long StdMessage(const runtime::MessageArgs& args);
long StdMessage(std::string_view text, std::string_view caption, std::string_view icon, std::string_view buttons,
                bool buttonsOmitted, long defaultButton);
// Makes StdMessage the handler of every runtime::ShowMessage.
void InstallStdMessage();
// ShowMessage with text and caption taken as they are (no "(n)"
// translation): the way the standard warnings are shown.
long ShowComposedMessage(const runtime::MessageArgs& args);

}  // namespace kest::core
