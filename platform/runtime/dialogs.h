// Message boxes, popup menus, file dialogs, the stop box, beeps and the
// wait cursor. Each reaches the user through a replaceable handler or
// responder, so the renderer and tests decide how they are answered.
// Handlers are called on the asking logical thread with the baton held; a
// handler that waits for a person must give the baton away (BatonYield).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::runtime {

// --- message boxes -----------------------------------------------------------
namespace button {
inline constexpr long Ok = 1;
inline constexpr long Yes = 2;
inline constexpr long No = 4;
inline constexpr long Abort = 8;
inline constexpr long Retry = 16;
inline constexpr long Ignore = 32;
inline constexpr long Cancel = 64;
inline constexpr long Help = 128;
}  // namespace button

namespace icon {
inline constexpr const char* Hand = "ICON:Hand";  // the stop icon
inline constexpr const char* Question = "ICON:Question";
inline constexpr const char* Exclamation = "ICON:Exclamation";
inline constexpr const char* Asterisk = "ICON:Asterisk";  // the fourth, help-like icon
inline constexpr const char* Application = "ICON:Application";  // the system's own logo
}  // namespace icon

struct MessageArgs {
  std::string text;
  std::string caption;
  std::string icon;     // icon::Hand ... or empty
  std::string buttons;  // the sum of the wanted button values, as text; may be empty
  bool buttonsOmitted = false;
  long defaultButton = 0;
};

// Returns the value of the button pressed, 0 when the box was closed
// otherwise. Like every procedure with a window it takes the thread's call
// request at entry and leaves CallRequest 0 and CallResponse 2.
long ShowMessage(const MessageArgs& args);
long ShowMessage(std::string_view text, std::string_view caption = {}, std::string_view icon = {},
                 std::optional<long> buttons = std::nullopt, long defaultButton = 0);

// The message hook: every ShowMessage goes to it. nullptr: the runtime's own
// box (a plain modal window with the text and the buttons asked for).
using MessageHandler = std::function<long(const MessageArgs&)>;
void SetMessageHandler(MessageHandler handler);
// The runtime's own box, whatever the hook (the start-up uses it before the
// program's box is installed).
long StandardMessage(const MessageArgs& args);

// The texts on the buttons of the runtime's own box (and so of the stop
// box). `list` gives them separated by commas in the order OK, Yes, No,
// Abort, Retry, Ignore, Cancel, Help, the order the start-up's locale step
// joins them in; an empty or blank entry, or one the list does not reach,
// keeps that button's built-in text, so an empty list brings all of them
// back.
void SetButtonTexts(std::string_view list);
// The text the runtime's own box shows on the button (button::Ok ...); ""
// for a value that is not one button.
std::string ButtonText(long buttonValue);

// The language the platform's own texts are in (its buttons, messages and
// standard dialogs), as a language tag ("ru", "en"); empty until the
// program tells it. A view shows its toolkit's own texts (the buttons of a
// file dialog) in this language.
void SetPlatformLanguage(std::string_view tag);
std::string PlatformLanguage();

// --- the stop box ------------------------------------------------------------
// Shows text and asks whether to end the program; ends it (HaltProgram with
// level 1 and text) when the user says so, else returns.
void StopBox(std::string_view text);
using StopResponder = std::function<bool(const std::string& text)>;  // true: end the program
void SetStopResponder(StopResponder responder);  // nullptr: ask with the runtime's own box

// --- popup menus -------------------------------------------------------------
// Popup text: items separated by "|"; an item "-" is a separator; a leading
// "~" disables an item, a leading "+" shows it checked; a leading
// "[n(~Name.ico)]" gives it an icon (n is PROP:Icon's number, "~" marks a
// program resource); "Text{a|b}" is a submenu. Items are numbered 1, 2 ... in
// order, separators and submenu titles not counted.
struct PopupItem {
  std::string text;
  std::string icon;  // file name without the "~"; empty: none
  bool separator = false;
  bool disabled = false;
  bool checked = false;
  int number = 0;  // 0 for separators and submenus
  std::vector<PopupItem> children;  // submenu items
  bool submenu() const { return !children.empty(); }
};
std::vector<PopupItem> ParsePopup(std::string_view text);

// Returns the chosen item's number, 0 when nothing (or a disabled item) was chosen.
int PopupMenu(std::string_view text);
using PopupResponder = std::function<int(const std::vector<PopupItem>& items)>;
void SetPopupResponder(PopupResponder responder);  // nullptr: nothing is chosen

// --- file dialogs ------------------------------------------------------------
enum class FileDialogKind { OpenExisting, SaveName, Directory };
struct FileDialogArgs {
  FileDialogKind kind = FileDialogKind::OpenExisting;
  std::string title;
  std::string initial;   // file or directory to start from
  std::string patterns;  // "Text|*.txt|All|*.*"
};
// The chosen path, or nothing when the user cancelled.
std::optional<std::string> FileDialog(const FileDialogArgs& args);
using FileDialogResponder = std::function<std::optional<std::string>(const FileDialogArgs&)>;
void SetFileDialogResponder(FileDialogResponder responder);  // nullptr: cancelled

// --- font and colour dialogs ---------------------------------------------------
// Colours keep red in the low byte; a font's style is its weight (400, 700)
// plus 0x1000 italic, 0x2000 underline, 0x4000 strike-out.
struct FontChoice {
  std::string typeface;  // at most 32 characters
  long size = 0;         // points
  long color = 0;
  long style = 0;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};
// True when the user chose a font (the choice is then in `font`); false
// when cancelled, `font` unchanged.
bool FontDialog(std::string_view title, FontChoice& font);
// True when the user chose a colour (then in `color`).
bool ColorDialog(std::string_view title, long& color);
struct FontDialogArgs {
  std::string title;
  FontChoice font;
};
struct ColorDialogArgs {
  std::string title;
  long color = 0;
};
using FontDialogResponder = std::function<std::optional<FontChoice>(const FontDialogArgs&)>;
using ColorDialogResponder = std::function<std::optional<long>(const ColorDialogArgs&)>;
void SetFontDialogResponder(FontDialogResponder responder);    // nullptr: cancelled
void SetColorDialogResponder(ColorDialogResponder responder);  // nullptr: cancelled

// --- beeps and the wait cursor -----------------------------------------------
void Beep(int kind = 0);
long BeepCount();  // beeps since the program started
void SetWaitCursor(bool on);
bool WaitCursorShown();
class WaitCursor {  // shows the wait cursor for a scope
 public:
  WaitCursor() : was_(WaitCursorShown()) { SetWaitCursor(true); }
  ~WaitCursor() { SetWaitCursor(was_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool was_;
};

// --- the text clipboard (entries' Ctrl+C, Ctrl+V, Ctrl+X) --------------------
void SetClipboardText(std::string text);
std::string ClipboardText();

}  // namespace kest::runtime
