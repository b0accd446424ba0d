#include "core/std_message.h"

#include <algorithm>
#include <atomic>

#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/text_fit.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

using runtime::ControlDesc;
using runtime::ControlType;
using runtime::EventCode;
using runtime::Rect;
namespace button = runtime::button;

// --- texts -----------------------------------------------------------------------

namespace {

std::string DefaultLookup(int number) { return runtime::TranslateText(number, DefaultMessageText(number)); }

std::atomic<TextLookup> gLookup{nullptr};

// Set by ShowComposedMessage for the one box it asks for.
thread_local bool gComposed = false;

}  // namespace

std::string DefaultMessageText(int number) {
  switch (number) {
    case 1: return "ОК";
    case 2: return "Отменить";
    case 3: return "Да";
    case 4: return "Нет";
    case 5: return "Прервать";
    case 6: return "Повторить";
    case 7: return "Пропустить";
    case 8: return "&Справка";
    case 22: return "Внимание!";
    default: return "INTERNAL ERROR - NOT FOUND MESSAGE STRING :" + std::to_string(number);
  }
}

void SetMessageTextLookup(TextLookup lookup) { gLookup = lookup; }

std::string MessageText(int number) {
  TextLookup lookup = gLookup.load();
  return std::string(text::TrimRight(lookup ? lookup(number) : DefaultLookup(number)));
}

// --- the pieces ------------------------------------------------------------------

std::string TranslateNumbered(std::string_view s) {
  const size_t open = s.find('(');
  if (open == std::string_view::npos || s.find("((") != std::string_view::npos) return std::string(s);
  const size_t close = s.find(')', open + 1);
  if (close == std::string_view::npos) return std::string(s);
  const std::string_view digits = s.substr(open + 1, close - open - 1);
  // Only a text number is translated; "(x86)" or a bracket in a path is
  // part of the text. Nine digits at most, so the number fits.
  if (digits.empty() || digits.size() > 9 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(s);
  return MessageText(std::stoi(std::string(digits)));
}

std::string MessageDisplayText(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    if (c == '|') out += "\r\n";
    else out += c;
  }
  return out;
}

long MessageButtons(const runtime::MessageArgs& args) {
  if (args.buttonsOmitted) return button::Ok;
  const long b = IniNumber(args.buttons);
  return b == 0 ? button::Ok : b;
}

namespace {
struct ButtonInfo {
  long value;
  const char* use;
  int text;  // text number
};
// left to right; Help is never shown
constexpr ButtonInfo kOrder[] = {
    {button::Ok, "?OK", 1},          {button::Yes, "?YES", 3},       {button::No, "?NO", 4},
    {button::Abort, "?ABORT", 5},    {button::Retry, "?RETRY", 6},   {button::Ignore, "?IGNORE", 7},
    {button::Cancel, "?CANCEL", 2},
};
constexpr long kRightEdge = 245;  // x of the first button with none shown
constexpr long kStep = 50;
}  // namespace

std::vector<PlacedButton> LayoutMessageButtons(long buttons, long defaultButton) {
  std::vector<PlacedButton> shown;
  for (const ButtonInfo& b : kOrder)
    if (buttons & b.value) shown.push_back(PlacedButton{b.value, b.use, 0, b.value == defaultButton});
  long x = kRightEdge - kStep * static_cast<long>(shown.size());
  for (PlacedButton& p : shown) {
    p.x = x;
    x += kStep;
  }
  return shown;
}

std::string MessageIconPicture(std::string_view code) {
  if (code == runtime::icon::Hand) return "Msgbox01.ico";
  if (code == runtime::icon::Question) return "Msgbox02.ico";
  if (code == runtime::icon::Exclamation) return "Msgbox03.ico";
  if (code == runtime::icon::Asterisk) return "Msgbox04.ico";
  return {};
}

// --- the window ------------------------------------------------------------------

namespace {

constexpr long kWidth = 250;
constexpr long kButtonWidth = 45;
constexpr long kButtonHeight = 14;
constexpr long kTextX = 36;
constexpr long kTextWidth = 206;
constexpr long kMargin = 8;
constexpr long kLeastTextHeight = 20;  // as high as the icon

// Hidden until the box places and shows the buttons it was asked for.
ControlDesc HiddenButton(const char* use, const char* text) {
  ControlDesc d = runtime::Button(use, Rect{0, 0, kButtonWidth, kButtonHeight}, text, 0);
  d.hide = true;
  return d;
}

runtime::WindowDesc Description() {
  runtime::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = runtime::WindowKind::Plain;
  d.title = "Message:(22)";
  d.at = Rect{0, 0, kWidth, 64};
  d.modal = true;
  d.centered = true;
  ControlDesc image = runtime::Control("?IMAGE1", ControlType::Image, Rect{kMargin, kMargin, 20, 20});
  image.icon = "Msgbox01.ico";
  d.controls = {image,
                runtime::Control("?TARGETTEXT", ControlType::String, Rect{kTextX, kMargin, kTextWidth, 20}),
                HiddenButton("?CANCEL", "Отменить(2)"),
                HiddenButton("?RETRY", "Повторить(6)"),
                HiddenButton("?HELP", "&Справка(8)"),
                HiddenButton("?ABORT", "Прервать(5)"),
                HiddenButton("?NO", "Нет(4)"),
                HiddenButton("?IGNORE", "Пропустить(7)"),
                HiddenButton("?YES", "Да(3)"),
                HiddenButton("?OK", "ОК(1)")};
  return d;
}

}  // namespace

long StdMessage(const runtime::MessageArgs& args) {
  const bool composed = gComposed;
  gComposed = false;
  ProcedureFrame frame;

  static const runtime::WindowDesc kDesc = Description();
  runtime::Window w(kDesc);
  w.MarkMessageBox();
  w.Open();

  // 1. texts of the title and the buttons; the place of the last box
  w.Set(0, runtime::Prop::Text, MessageText(22));
  for (const ButtonInfo& b : kOrder) w.Set(w.Control(b.use), runtime::Prop::Text, MessageText(b.text));
  w.Set(w.Control("?HELP"), runtime::Prop::Text, MessageText(8));
  RestoreWindowPlace(SettingsFile, "StdMessage");

  // 2.-5. buttons, caption and text
  const long buttons = MessageButtons(args);
  std::string caption = text::Clip(args.caption, 200);
  std::string body = text::Clip(args.text, 1024);
  if (!composed) {
    caption = text::Clip(TranslateNumbered(caption), 200);
    body = text::Clip(TranslateNumbered(body), 1024);
  }
  const std::string display = text::Clip(MessageDisplayText(body), 4096);
  w.Set(0, runtime::Prop::Text, caption);
  const int target = w.Control("?TARGETTEXT");
  w.Set(target, runtime::Prop::Text, display);

  // 6. icon
  const std::string picture = MessageIconPicture(args.icon);
  if (!picture.empty()) w.Set(w.Control("?IMAGE1"), runtime::Prop::Text, picture);

  // The text's height, as the view wraps it in its font, decides where
  // the buttons stand; a text taller than the screen allows (a margin left
  // free above and below the box) scrolls inside its area, and the box
  // keeps its buttons in sight below it.
  const runtime::TextFit fit = runtime::FitTextToScreen(display, kTextWidth, kLeastTextHeight,
                                                        kMargin + kMargin + kButtonHeight + kMargin + 2 * kMargin);
  const long buttonY = kMargin + fit.height + kMargin;
  Rect at = w.GetPosition(0);
  Rect targetAt = w.GetPosition(target);
  targetAt.h = fit.height;
  w.SetPosition(target, targetAt);
  w.Set(target, runtime::Prop::VScroll, fit.scrolls ? 1L : 0L);
  at.h = buttonY + kButtonHeight + kMargin;
  w.SetPosition(0, at);

  // 7.-8. the buttons asked for, right-aligned
  int focus = 0;  // the default button, else the leftmost one
  for (const PlacedButton& b : LayoutMessageButtons(buttons, args.defaultButton)) {
    const int c = w.Control(b.use);
    w.SetPosition(c, Rect{b.x, buttonY, kButtonWidth, kButtonHeight});
    w.Set(c, runtime::Prop::Hide, 0L);
    if (b.isDefault) w.Set(c, runtime::Prop::Default, 1L);
    if (b.isDefault || focus == 0) focus = c;
  }

  long result = 0;
  bool first = true;
  bool done = false;
  while (!done && w.Accept()) {
    const runtime::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow:
      case EventCode::GainFocus:
        if (w.GetLong(0, runtime::Prop::AcceptAll) == 0) w.Display();
        if (first && e.code == EventCode::OpenWindow) {
          first = false;
          // the first control is the icon, which takes no keys: Return and
          // Space act on the button that has the focus
          w.Select(focus != 0 ? focus : w.FirstField());
        }
        break;
      case EventCode::Rejected:
        runtime::Beep();
        w.Display(e.control);
        w.Select(e.control);
        break;
      case EventCode::Accepted:
        for (const ButtonInfo& b : kOrder)
          if (e.control != 0 && e.control == w.Control(b.use)) {
            result = b.value;
            done = true;
          }
        break;
      default:
        break;
    }
  }
  SaveWindowPlace(SettingsFile, "StdMessage");
  w.Close();
  frame.Leave();  // CallResponse := 2
  return result;
}

long StdMessage(std::string_view text, std::string_view caption, std::string_view icon, std::string_view buttons,
                bool buttonsOmitted, long defaultButton) {
  runtime::MessageArgs a;
  a.text = std::string(text);
  a.caption = std::string(caption);
  a.icon = std::string(icon);
  a.buttons = std::string(buttons);
  a.buttonsOmitted = buttonsOmitted;
  a.defaultButton = defaultButton;
  return StdMessage(a);
}

void InstallStdMessage() {
  runtime::SetMessageHandler([](const runtime::MessageArgs& a) { return StdMessage(a); });
}

long ShowComposedMessage(const runtime::MessageArgs& args) {
  gComposed = true;
  const long r = runtime::ShowMessage(args);
  gComposed = false;
  return r;
}

}  // namespace kest::core
