/*
 * Keeps the enabled flag and tip of the record buttons in one process-wide state, together with
 * the id of the window that holds them. Setters change the state first and then copy it to the
 * main frame's controls, if there is a frame. A press goes the other way: the button must be
 * enabled and the holder open before the event is posted to it.
 */
#include "core/record_toolbar.h"

#include <array>
#include <map>

#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;

struct ButtonState {
  bool enabled = false;
  std::string tip;
};

// Guarded by the baton, as every process-wide value of the program.
struct ToolbarState {
  // 0 while nobody holds the toolbar.
  rt::WindowId holder = 0;
  std::map<int, ButtonState> buttons;
};

ToolbarState& State() {
  static ToolbarState state;
  return state;
}

bool Known(int button) {
  for (int b : RecordButtons())
    if (b == button) return true;
  return false;
}

std::string UseOf(int button) { return "?TBREC" + std::to_string(button); }

struct Look {
  int button;
  const char* icon;
};
// Icons in the same left-to-right order as RecordButtons(); a new button needs an entry in both,
// or it is either never drawn or never enabled.
constexpr std::array<Look, 10> kLooks = {{{record_button::Insert, "Insert.ico"},
                                          {record_button::Last, "Lastpage.ico"},
                                          {record_button::First, "Firstpag.ico"},
                                          {record_button::NextPage, "Nextpage.ico"},
                                          {record_button::PreviousPage, "Prevpage.ico"},
                                          {record_button::NextRecord, "Nextrec.ico"},
                                          {record_button::PreviousRecord, "Prevrec.ico"},
                                          {record_button::Button2010, "Locate.ico"},
                                          {record_button::Ditto, "Ditto.ico"},
                                          {record_button::Help, "help.gif"}}};

// Without a frame or a matching control nothing is shown, but the state is kept, and
// ShowRecordToolbar can bring a frame opened later up to date.
void ShowButton(int button) {
  rt::Window* frame = rt::AppFrame();
  if (!frame) return;
  const int c = frame->Control(UseOf(button));
  if (c == 0) return;
  const ButtonState& s = State().buttons[button];
  frame->Set(c, rt::Prop::Disable, s.enabled ? 0L : 1L);
  frame->Set(c, rt::Prop::Tip, s.tip);
}

void ResetAll() {
  for (int b : RecordButtons()) {
    State().buttons[b] = ButtonState{};
    ShowButton(b);
  }
}

}  // namespace

const std::vector<int>& RecordButtons() {
  static const std::vector<int> buttons = {2000, 2004, 2005, 2006, 2007, 2008, 2009, 2010, 2011, 2012};
  return buttons;
}

void ClaimRecordToolbar(const rt::Window& w) {
  // Returning early keeps the holder's flags and tips; resetting here would wipe them on a
  // repeated claim.
  if (State().holder == w.id()) return;
  State().holder = w.id();
  ResetAll();
}

void ReleaseRecordToolbar(const rt::Window& w) {
  // A window that closes late must not clear the buttons its successor has already set up.
  if (State().holder != w.id()) return;
  State().holder = 0;
  ResetAll();
}

bool HoldsRecordToolbar(const rt::Window& w) { return State().holder == w.id(); }

void EnableRecordButton(int button, bool on) {
  if (!Known(button)) return;
  State().buttons[button].enabled = on;
  ShowButton(button);
}

void SetRecordButtonTip(int button, std::string tip) {
  if (!Known(button)) return;
  State().buttons[button].tip = std::move(tip);
  ShowButton(button);
}

bool RecordButtonEnabled(int button) {
  auto& buttons = State().buttons;
  auto it = buttons.find(button);
  // Looked up with find, not the index operator, so asking about an unknown number adds no entry
  // and gives false.
  return it != buttons.end() && it->second.enabled;
}

std::string RecordButtonTip(int button) {
  auto& buttons = State().buttons;
  auto it = buttons.find(button);
  return it == buttons.end() ? std::string() : it->second.tip;
}

bool ForwardRecordButton(int button) {
  if (!RecordButtonEnabled(button)) return false;
  // The holder is kept as an id and looked up at each press, so no pointer to a destroyed window
  // is held.
  rt::Window* holder = rt::FindWindow(State().holder);
  if (!holder || !holder->IsOpen()) return false;
  holder->Post(rt::EventCode::Accepted, button);
  return true;
}

bool PressRecordButton(int button) {
  // ForwardRecordButton reads shared state and expects the baton to be held, so it is taken here
  // for the whole call.
  rt::BatonLock lock;
  return ForwardRecordButton(button);
}

std::vector<rt::ControlDesc> RecordToolbarControls() {
  std::vector<rt::ControlDesc> out;
  // Buttons are 14 wide and 15 apart: the first stands at 2, the second at 17, the tenth at 137.
  long x = 2;
  for (const Look& look : kLooks) {
    rt::ControlDesc c = rt::Button(UseOf(look.button), rt::Rect{x, 1, 14, 13}, "", 0, look.icon);
    // Starts disabled, matching the default state, until the state is shown on the open frame.
    c.disable = true;
    out.push_back(std::move(c));
    x += 15;
  }
  return out;
}

int RecordButtonOfUse(std::string_view use) {
  for (int b : RecordButtons())
    if (use == UseOf(b)) return b;
  return 0;
}

void ShowRecordToolbar() {
  for (int b : RecordButtons()) ShowButton(b);
}

}  // namespace kest::core
