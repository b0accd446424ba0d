/*
 * Gives events and properties their text names, finds a property by its name, and translates key
 * codes through a table of aliases. The property names come from one constant table that serves
 * both directions. The aliases are the only state here that changes after its first use; they are
 * shared by all threads and are read and written under aliasMutex.
 */
#include <map>
#include <mutex>
#include <utility>

#include "platform/runtime/events.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/props.h"
#include "platform/text/text.h"

namespace kest::runtime {

// The views returned point at string literals, so they stay valid for good. The switch has no
// default, which lets a compiler warn when an event is added without a name; a code outside the
// list falls through to "EVENT:?".
std::string_view EventName(EventCode code) {
  switch (code) {
    case EventCode::None: return "EVENT:None";
    case EventCode::Accepted: return "EVENT:Accepted";
    case EventCode::NewSelection: return "EVENT:NewSelection";
    case EventCode::ScrollUp: return "EVENT:ScrollUp";
    case EventCode::ScrollDown: return "EVENT:ScrollDown";
    case EventCode::PageUp: return "EVENT:PageUp";
    case EventCode::PageDown: return "EVENT:PageDown";
    case EventCode::ScrollTop: return "EVENT:ScrollTop";
    case EventCode::ScrollBottom: return "EVENT:ScrollBottom";
    case EventCode::Locate: return "EVENT:Locate";
    case EventCode::Expanded: return "EVENT:Expanded";
    case EventCode::Contracted: return "EVENT:Contracted";
    case EventCode::ScrollDrag: return "EVENT:ScrollDrag";
    case EventCode::AlertKey: return "EVENT:AlertKey";
    case EventCode::PreAlertKey: return "EVENT:PreAlertKey";
    case EventCode::Dragging: return "EVENT:Dragging";
    case EventCode::Drag: return "EVENT:Drag";
    case EventCode::Drop: return "EVENT:Drop";
    case EventCode::TabChanging: return "EVENT:TabChanging";
    case EventCode::Selected: return "EVENT:Selected";
    case EventCode::Rejected: return "EVENT:Rejected";
    case EventCode::LoseFocus: return "EVENT:LoseFocus";
    case EventCode::CloseWindow: return "EVENT:CloseWindow";
    case EventCode::CloseDown: return "EVENT:CloseDown";
    case EventCode::OpenWindow: return "EVENT:OpenWindow";
    case EventCode::GainFocus: return "EVENT:GainFocus";
    case EventCode::LoseWindowFocus: return "EVENT:LoseWindowFocus";
    case EventCode::Sized: return "EVENT:Sized";
    case EventCode::Moved: return "EVENT:Moved";
    case EventCode::Maximized: return "EVENT:Maximized";
    case EventCode::Iconized: return "EVENT:Iconized";
    case EventCode::Restored: return "EVENT:Restored";
    case EventCode::Timer: return "EVENT:Timer";
    case EventCode::Completed: return "EVENT:Completed";
    case EventCode::User: return "EVENT:User";
  }
  return "EVENT:?";
}

namespace {
// Both PropName and PropByName read this table, so a property left out of it would have no name in
// either direction. Prop::None is left out: it prints as "PROP:?" and cannot be found by name. The
// order of the entries does not matter while names and properties are unique.
constexpr std::pair<Prop, std::string_view> kProps[] = {
    {Prop::Xpos, "Xpos"},           {Prop::Ypos, "Ypos"},
    {Prop::Width, "Width"},         {Prop::Height, "Height"},
    {Prop::Text, "Text"},           {Prop::ScreenText, "ScreenText"},
    {Prop::Hide, "Hide"},           {Prop::Disable, "Disable"},
    {Prop::ReadOnly, "ReadOnly"},   {Prop::Tip, "Tip"},
    {Prop::Msg, "Msg"},             {Prop::Icon, "Icon"},
    {Prop::IconList, "IconList"},   {Prop::Type, "Type"},
    {Prop::Use, "Use"},             {Prop::Font, "Font"},
    {Prop::FontColor, "FontColor"}, {Prop::Color, "Color"},
    {Prop::Trn, "Trn"},             {Prop::Fill, "Fill"},
    {Prop::Default, "Default"},     {Prop::Touched, "Touched"},
    {Prop::Picture, "Picture"},     {Prop::Password, "Password"},
    {Prop::Checked, "Checked"},     {Prop::Format, "Format"},
    {Prop::SelStart, "SelStart"},   {Prop::SelEnd, "SelEnd"},
    {Prop::Selected, "Selected"},   {Prop::Items, "Items"},
    {Prop::LineHeight, "LineHeight"}, {Prop::VScroll, "VScroll"},
    {Prop::VScrollPos, "VScrollPos"}, {Prop::HScroll, "HScroll"}, {Prop::HScrollPos, "HScrollPos"}, {Prop::From, "From"},
    {Prop::Imm, "Imm"},             {Prop::Line, "Line"},
    {Prop::LineCount, "LineCount"}, {Prop::ImageBlob, "ImageBlob"},
    {Prop::Progress, "Progress"},   {Prop::RangeLow, "RangeLow"},
    {Prop::RangeHigh, "RangeHigh"}, {Prop::Maximize, "Maximize"},
    {Prop::Iconize, "Iconize"},     {Prop::Resize, "Resize"},
    {Prop::DeferMove, "DeferMove"}, {Prop::Timer, "Timer"},
    {Prop::AcceptAll, "AcceptAll"}, {Prop::Active, "Active"},
    {Prop::Status, "Status"},       {Prop::Rows, "Rows"},
    {Prop::Structure, "Structure"}, {Prop::Layout, "Layout"},
    {Prop::DragID, "DragID"},       {Prop::DropID, "DropID"},
    {Prop::MouseDownRow, "MouseDownRow"}, {Prop::MouseDownZone, "MouseDownZone"},
    {Prop::MouseDownField, "MouseDownField"},
    {Prop::Cursor, "Cursor"},
    {Prop::Drawing, "Drawing"},
};
}  // namespace

std::string_view PropName(Prop p) {
  // Built once, on the first call, and safe to reach from several threads because the language
  // guards the setup of a local static. The joined "PROP:" strings must live in a lasting place,
  // as the function hands out views of them.
  static const std::map<Prop, std::string> names = [] {
    std::map<Prop, std::string> m;
    for (auto& [prop, name] : kProps) m.emplace(prop, "PROP:" + std::string(name));
    return m;
  }();
  auto it = names.find(p);
  return it == names.end() ? std::string_view("PROP:?") : std::string_view(it->second);
}

// Compares in upper case on both sides and goes through the table entry by entry. The name is
// raised before the prefix is tested, so "prop:text", "PROP:Text" and "text" all give Prop::Text.
// An unknown name gives no value.
std::optional<Prop> PropByName(std::string_view name) {
  std::string n = text::Upper(name);
  if (n.rfind("PROP:", 0) == 0) n = n.substr(5);
  for (auto& [prop, pname] : kProps)
    if (prop != Prop::None && text::Upper(pname) == n) return prop;
  return std::nullopt;
}

// --- key aliases ---------------------------------------------------------------
namespace {
// Held around every use of Aliases(), which returns a bare reference and does no locking itself.
std::mutex aliasMutex;
// The map is allocated once and never freed, so it is not torn down at program exit while another
// thread may still be translating keys.
std::map<KeyCode, KeyCode>& Aliases() {
  // the clipboard keys of the older convention act in every window from the start
  static auto* m = new std::map<KeyCode, KeyCode>{
      {key::CtrlInsert, key::CtrlC}, {key::ShiftInsert, key::CtrlV}, {key::ShiftDelete, key::CtrlX}};
  return *m;
}
}  // namespace

// Replaces an alias that from already had. Removing one that does not exist does nothing. Removal
// also works on the three built-in aliases, after which those keys pass through as themselves.
void SetKeyAlias(KeyCode from, KeyCode to) {
  std::lock_guard lk(aliasMutex);
  if (to == 0)
    Aliases().erase(from);
  else
    Aliases()[from] = to;
}

// Looks up once and does not follow chains: with A set to B and B set to C, A gives B. Modifiers
// are part of the code, so the alias of Ctrl+Ins (22Dh to 243h) leaves plain Ins alone.
KeyCode TranslateKey(KeyCode k) {
  std::lock_guard lk(aliasMutex);
  auto it = Aliases().find(k);
  return it == Aliases().end() ? k : it->second;
}

// Puts the three aliases back after they were removed or changed, and leaves others as they are.
// Each call takes aliasMutex for itself, so it must not be held here: the mutex is not recursive.
void InstallClipboardKeyAliases() {
  SetKeyAlias(key::CtrlInsert, key::CtrlC);
  SetKeyAlias(key::ShiftInsert, key::CtrlV);
  SetKeyAlias(key::ShiftDelete, key::CtrlX);
}

}  // namespace kest::runtime
