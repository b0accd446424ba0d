/*
 * Keeps one replaceable answerer per kind of dialog in a mutex-guarded slot and asks it whenever
 * the program needs the user. A call copies the answerer out under the lock and runs it after the
 * lock is released. With none installed, message and stop boxes fall back to a modal window built
 * and run here, while popup, file, font and colour requests count as cancelled. Beeps, tiling and
 * the wait cursor go to the window observers instead.
 */
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/runtime/detail.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/text_fit.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::runtime {

using namespace detail;

namespace {
// Guards the contents of every Slot. It is not recursive, so no handler may be called while it is
// held: one that installs another handler would deadlock.
std::mutex slotMutex;

// One value per type T, created on first use and never deleted, so it stays usable while other
// statics are destroyed at exit. Callers hold slotMutex while they touch the reference.
template <class T>
T& Slot() {
  static T* t = new T;
  return *t;
}

template <class T>
T Copy() {
  std::lock_guard lk(slotMutex);
  return Slot<T>();
}

template <class T>
void Put(T v) {
  std::lock_guard lk(slotMutex);
  Slot<T>() = std::move(v);
}

// The type is the slot's key, so two settings kept as bare std::string would share one slot; a
// struct around each keeps them apart.
struct ClipboardSlot {
  std::string text;
};
struct LanguageSlot {
  std::string tag;
};
}  // namespace

void SetPlatformLanguage(std::string_view tag) { Put(LanguageSlot{std::string(tag)}); }
std::string PlatformLanguage() { return Copy<LanguageSlot>().tag; }

// --- message boxes -----------------------------------------------------------
void SetMessageHandler(MessageHandler handler) { Put(std::move(handler)); }

long ShowMessage(const MessageArgs& args) {
  // the frame of every procedure with a window: take the request, clear the
  // call values, answer "cancelled"
  CallValues& call = ThreadContext::current().call;
  call.request = 0;
  call.response = 0;
  MessageHandler handler = Copy<MessageHandler>();
  long result = handler ? handler(args) : StandardMessage(args);
  // Set again after the handler, so whatever it left in the call values is overwritten.
  call.request = 0;
  call.response = 2;
  return result;
}

long ShowMessage(std::string_view text, std::string_view caption, std::string_view iconCode,
                 std::optional<long> buttons, long defaultButton) {
  MessageArgs a;
  a.text = std::string(text);
  a.caption = std::string(caption);
  a.icon = std::string(iconCode);
  // Omitted buttons and an explicit 0 stay distinguishable for a handler: the first gives an empty
  // text with the flag set, the second "0". StandardMessage shows OK for both.
  a.buttonsOmitted = !buttons.has_value();
  a.buttons = buttons ? std::to_string(*buttons) : std::string();
  a.defaultButton = defaultButton;
  return ShowMessage(a);
}

namespace {
// use ties the three steps together: it labels the control in the window, and after a press it is
// matched again to find value.
struct StdButton {
  long value;
  const char* use;
  const char* text;  // shown until the locale gives another
};
// the order in which the buttons stand, left to right
constexpr StdButton kButtons[] = {
    {button::Ok, "?OK", "OK"},          {button::Yes, "?YES", "Да"},
    {button::No, "?NO", "Нет"},         {button::Abort, "?ABORT", "Прервать"},
    {button::Retry, "?RETRY", "Повторить"}, {button::Ignore, "?IGNORE", "Пропустить"},
    {button::Cancel, "?CANCEL", "Отмена"},
};
constexpr const char* kHelpText = "Справка";

// The order of the list SetButtonTexts takes.
constexpr long kListOrder[] = {button::Ok,    button::Yes,    button::No,     button::Abort,
                               button::Retry, button::Ignore, button::Cancel, button::Help};
// Doubles as ListIndex's answer for "not in the list", so it must be tested before it is used as
// an index.
constexpr std::size_t kListLength = std::size(kListOrder);

struct ButtonTextsSlot {
  std::string texts[kListLength];  // "" : the built-in text
};

std::size_t ListIndex(long value) {
  for (std::size_t i = 0; i < kListLength; ++i)
    if (kListOrder[i] == value) return i;
  return kListLength;
}

// Help is handled apart because it has a place in the text list but no entry in kButtons.
std::string BuiltInText(long value) {
  if (value == button::Help) return kHelpText;
  for (const auto& b : kButtons)
    if (b.value == value) return b.text;
  return {};
}

std::string BarsToLines(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|')
      out += "\r\n";
    else
      out += c;
  }
  return out;
}
}  // namespace

void SetButtonTexts(std::string_view list) {
  ButtonTextsSlot slot;
  std::size_t i = 0;
  std::string_view rest = list;
  // "Fine,,Nope" replaces OK and No and leaves Yes built in, since its entry is empty. Entries
  // past the eighth are ignored. The slot starts out blank, so each call replaces the whole
  // earlier list rather than merging with it.
  while (!list.empty() && i < kListLength) {
    const std::size_t comma = rest.find(',');
    slot.texts[i++] = std::string(text::TrimRight(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  Put(std::move(slot));
}

// The value must be exactly one button: a sum such as Yes + No (6) matches no list entry and gives
// "".
std::string ButtonText(long value) {
  const std::size_t i = ListIndex(value);
  if (i == kListLength) return {};
  std::string given = Copy<ButtonTextsSlot>().texts[i];
  return given.empty() ? BuiltInText(value) : given;
}

long StandardMessage(const MessageArgs& args) {
  // Text that is not a number reads as 0 and so ends as OK. Help is masked out because the box has
  // no such button: 128 alone also becomes OK, and 129 is plain OK.
  long buttons = args.buttonsOmitted ? button::Ok : std::atol(args.buttons.c_str());
  buttons &= ~button::Help;
  if (buttons == 0) buttons = button::Ok;
  WindowDesc d;
  d.label = "MessageBox";
  d.kind = WindowKind::Plain;
  d.modal = true;
  d.centered = true;
  d.title = args.caption;
  // The text takes the lines it needs and the buttons go below it; one
  // the screen cannot hold (8 units left free above and below the box)
  // scrolls inside its area. Around the text: 6 units above it, 8 between
  // it and the buttons, the buttons' 14 and 6 below them.
  constexpr long kAround = 6 + 8 + 14 + 6;
  const std::string shownText = BarsToLines(args.text);
  // The height reserved is 34 units around the text plus 8 free above and below the box, 50 in
  // all. A text fitted at 36 units gives a box 70 high with its buttons at 50.
  const TextFit fit = FitTextToScreen(shownText, 220, 36, kAround + 2 * 8);
  d.at = Rect{0, 0, 260, fit.height + kAround};
  ControlDesc image;
  image.use = "?IMAGE1";
  image.type = ControlType::Image;
  image.at = Rect{6, 6, 20, 20};
  image.icon = args.icon;
  image.hide = args.icon.empty();
  d.controls.push_back(image);
  ControlDesc textControl;
  textControl.use = "?TARGETTEXT";
  textControl.type = ControlType::String;
  textControl.at = Rect{32, 6, 220, fit.height};
  textControl.text = shownText;
  textControl.vscroll = fit.scrolls;
  d.controls.push_back(textControl);
  int shown = 0;
  for (const auto& b : kButtons)
    if (buttons & b.value) ++shown;
  // Right-aligns the row: each button is 45 wide with a gap of 5. Two buttons start at 155 and
  // 205, and the last ends at 250 in the 260-wide box.
  long x = 255 - 50 * shown;
  for (const auto& b : kButtons) {
    if (!(buttons & b.value)) continue;
    ControlDesc c;
    c.use = b.use;
    c.type = ControlType::Button;
    c.text = ButtonText(b.value);
    c.at = Rect{x, fit.height + 14, 45, 14};
    c.defaultButton = args.defaultButton == b.value;
    x += 50;
    d.controls.push_back(c);
  }
  Window w(d);
  w.MarkMessageBox();
  w.Open();
  // Return and Space act on the focused button: the default one, else the first
  int focus = 0;
  // The first button is taken while focus is still 0, and after that only the default one replaces
  // it. With Yes and No shown and No the default, focus moves from Yes to No.
  for (const auto& c : w.controls())
    if (c.type == ControlType::Button && (c.defaultButton || focus == 0)) focus = c.number;
  if (focus != 0) w.Select(focus);
  long result = 0;
  // A press records its value and posts CloseWindow so that the loop can end; a box closed any
  // other way leaves result at 0.
  while (w.Accept()) {
    if (w.event().code == EventCode::Accepted) {
      const ControlState* c = w.control(w.event().control);
      for (const auto& b : kButtons)
        if (c && c->use == b.use) result = b.value;
      w.Post(EventCode::CloseWindow);
    }
  }
  w.Close();
  return result;
}

// --- stop box ----------------------------------------------------------------
void SetStopResponder(StopResponder responder) { Put(std::move(responder)); }

void StopBox(std::string_view text) {
  StopResponder responder = Copy<StopResponder>();
  bool end = false;
  if (responder) {
    end = responder(std::string(text));
  } else {
    MessageArgs a;
    // The two bars become two line breaks, which puts an empty line before the question; bars
    // inside the given text break lines too.
    a.text = std::string(text) + "||Завершить работу программы?";
    a.caption = "Остановка программы";
    a.icon = icon::Hand;
    a.buttons = std::to_string(button::Yes | button::No);
    a.defaultButton = button::No;
    // Calls StandardMessage directly, so an installed message handler is bypassed and the thread's
    // call values are not reset. Closing the box without a button gives 0, which counts as No.
    end = StandardMessage(a) == button::Yes;
  }
  if (end) HaltProgram(1);
}

// --- popup menus ---------------------------------------------------------------
namespace {
// Splits at "|" outside braces.
std::vector<std::string> SplitItems(std::string_view s) {
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (c == '{') ++depth;
    // A stray closing brace is kept as text and cannot push depth below 0, which would stop later
    // bars from splitting.
    if (c == '}' && depth > 0) --depth;
    if (c == '|' && depth == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

// number is shared by all levels of the recursion, so numbering runs on through submenus:
// "A|-|B{C|D}|E" gives A 1, C 2, D 3 and E 4, while B and the separator keep 0.
std::vector<PopupItem> ParseLevel(std::string_view text, int& number) {
  std::vector<PopupItem> items;
  // Needed because SplitItems returns one empty piece for empty text, which would become a
  // numbered item.
  if (text.empty()) return items;
  for (std::string raw : SplitItems(text)) {
    PopupItem item;
    std::string_view s = raw;
    if (text::Trim(s) == "-") {
      item.separator = true;
      items.push_back(item);
      continue;
    }
    // prefixes in any order: "~" disabled, "+" checked, "[n(~Name)]" icon
    for (bool more = true; more && !s.empty();) {
      more = false;
      if (s[0] == '~') {
        item.disabled = true;
        s.remove_prefix(1);
        more = true;
      } else if (s[0] == '+') {
        item.checked = true;
        s.remove_prefix(1);
        more = true;
      } else if (s[0] == '[') {
        size_t close = s.find(']');
        // An unclosed bracket ends the prefixes and stays in the item's text.
        if (close == std::string_view::npos) break;
        std::string_view inside = s.substr(1, close - 1);
        size_t open = inside.find('(');
        size_t end = inside.rfind(')');
        if (open != std::string_view::npos && end != std::string_view::npos && end > open) {
          std::string_view name = inside.substr(open + 1, end - open - 1);
          if (!name.empty() && name[0] == '~') name.remove_prefix(1);
          item.icon = std::string(name);
        }
        s.remove_prefix(close + 1);
        more = true;
      }
    }
    size_t brace = s.find('{');
    if (brace != std::string_view::npos && !s.empty() && s.back() == '}') {
      item.text = std::string(s.substr(0, brace));
      item.children = ParseLevel(s.substr(brace + 1, s.size() - brace - 2), number);
      // Empty braces, as in "B{}", make no submenu, so the item is numbered and can be chosen like
      // a plain one.
      if (item.children.empty()) item.number = ++number;
    } else {
      item.text = std::string(s);
      item.number = ++number;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Searches depth first. Numbers above 0 are unique within a parsed menu, so a hit below a disabled
// submenu can end the search at once.
const PopupItem* FindNumber(const std::vector<PopupItem>& items, int n) {
  for (const auto& i : items) {
    if (i.number == n && !i.separator) return &i;
    if (const PopupItem* c = FindNumber(i.children, n)) {
      if (i.disabled) return nullptr;  // a disabled submenu cannot be opened
      return c;
    }
  }
  return nullptr;
}
}  // namespace

std::vector<PopupItem> ParsePopup(std::string_view text) {
  int number = 0;
  return ParseLevel(text, number);
}

void SetPopupResponder(PopupResponder responder) { Put(std::move(responder)); }

int PopupMenu(std::string_view text) {
  auto items = ParsePopup(text);
  PopupResponder responder = Copy<PopupResponder>();
  if (!responder) return 0;
  int n = responder(items);
  // The responder's number is checked against the parsed items, so one that is out of range or
  // belongs to a disabled item becomes 0. Asking for 0 may find a submenu title, which also
  // carries 0, and the result is still 0.
  const PopupItem* chosen = FindNumber(items, n);
  if (!chosen || chosen->disabled) return 0;
  return n;
}

// --- file dialogs ------------------------------------------------------------
void SetFileDialogResponder(FileDialogResponder responder) { Put(std::move(responder)); }

std::optional<std::string> FileDialog(const FileDialogArgs& args) {
  FileDialogResponder responder = Copy<FileDialogResponder>();
  if (!responder) return std::nullopt;
  return responder(args);
}

// --- font and colour dialogs ---------------------------------------------------
void SetFontDialogResponder(FontDialogResponder responder) { Put(std::move(responder)); }
void SetColorDialogResponder(ColorDialogResponder responder) { Put(std::move(responder)); }

bool FontDialog(std::string_view title, FontChoice& font) {
  FontDialogResponder responder = Copy<FontDialogResponder>();
  if (!responder) return false;
  std::optional<FontChoice> chosen = responder(FontDialogArgs{std::string(title), font});
  if (!chosen) return false;
  // The caller's font is written only once a choice exists, so a cancel leaves it as it was. The
  // typeface is then cut to the 32 characters FontChoice allows.
  font = *chosen;
  font.typeface = font.typeface.substr(0, 32);
  return true;
}

bool ColorDialog(std::string_view title, long& color) {
  ColorDialogResponder responder = Copy<ColorDialogResponder>();
  if (!responder) return false;
  std::optional<long> chosen = responder(ColorDialogArgs{std::string(title), color});
  if (!chosen) return false;
  color = *chosen;
  return true;
}

// --- beeps, wait cursor, clipboard ---------------------------------------------
namespace {
std::atomic<long> beeps{0};
std::atomic<bool> waitCursor{false};
}  // namespace

void Beep(int kind) {
  ++beeps;
  for (auto* o : Observers()) o->beep(kind);
}
long BeepCount() { return beeps.load(); }

bool TileChildren() {
  bool taken = false;
  // The call stands left of the || so that each observer is asked even after one has already
  // answered true.
  for (auto* o : Observers()) taken = o->tileChildren() || taken;
  return taken;
}

void SetWaitCursor(bool on) {
  // exchange returns the previous state in one atomic step, so observers hear only real changes. A
  // nested WaitCursor finds true, sets true and restores true, and notifies nobody.
  if (waitCursor.exchange(on) == on) return;
  for (auto* o : Observers()) o->waitCursor(on);
}
bool WaitCursorShown() { return waitCursor.load(); }

void SetClipboardText(std::string text) {
  std::lock_guard lk(slotMutex);
  Slot<ClipboardSlot>().text = std::move(text);
}
std::string ClipboardText() { return Copy<ClipboardSlot>().text; }

}  // namespace kest::runtime
