/*
 * Runs a one-column list of pictures and returns the number of the row the user takes, or 0.
 * Browse_Icon builds the window from PickerWindow, lets the list draw its rows from
 * core::IconQueue, loads the pictures and then handles events until the window closes. List rows
 * follow the order of the queue, so a row number leads straight back to its entry. FitPicker lays
 * out the list and the button, and has to run after the window's place is restored and again after
 * each resize.
 */
#include "inventory/icon_picker.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/prepare.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/tree.h"
#include "platform/runtime/window.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr char kSection[] = "Browse:Icon";
// Wide enough for its title beside the title bar's buttons and for its
// one column of icons beside the list's scroll bar (so no scroll bar
// across); a wider picker would show only blank beside the column.
constexpr rt::Rect kDesigned{0, 0, 100, 200};
constexpr long kMaxWidth = 100;
constexpr long kMaxHeight = 1200;

// The picker never gets smaller than designed, nor wider or higher than its
// limits; the list takes the rest of the height and the button stays below
// it.
void FitPicker(rt::Window& w, int list, int button) {
  rt::Rect at = w.GetPosition(0);
  const long width = std::clamp(at.w, kDesigned.w, kMaxWidth);
  // A window 150 high is brought up to 200 and one 1500 high down to 1200. The width ends at 100
  // whatever came in, because its two limits are equal.
  const long height = std::clamp(at.h, kDesigned.h, kMaxHeight);
  if (width != at.w || height != at.h) {
    at.w = width;
    at.h = height;
    w.SetPosition(0, at);
  }
  // At the designed height of 200 the list is 172 high and the button starts at 180, the same
  // numbers PickerWindow uses; change both places together.
  w.SetPosition(list, {4, 4, width - 8, height - 28});
  w.SetPosition(button, {4, height - 20, width - 8, 16});
}

rt::WindowDesc PickerWindow() {
  rt::WindowDesc d;
  d.label = "ICON$WINDOW";
  d.title = "Иконки(1917)";
  d.titleNumber = 1917;
  d.icon = "Crdfle11.ico";
  d.resizable = true;
  d.at = kDesigned;
  rt::ControlDesc list;
  list.use = "?LIST1";
  list.type = ControlType::List;
  list.at = {4, 4, kDesigned.w - 8, 172};
  list.vscroll = true;
  list.alerts = {rt::key::MouseLeftDouble};
  d.controls.push_back(list);
  rt::ControlDesc choose;
  choose.use = "?BUTTON1";
  choose.type = ControlType::Button;
  choose.at = {4, 180, kDesigned.w - 8, 16};
  choose.text = "Выбрать(13)";
  choose.textNumber = 13;
  choose.icon = "edit.gif";
  choose.defaultButton = true;
  d.controls.push_back(choose);
  return d;
}

}  // namespace

long Browse_Icon() {
  // The response is set by hand because this exit comes before a ProcedureFrame exists.
  if (core::ShowIcons == 0) {
    core::CallResponse() = core::response::Cancelled;
    return 0;
  }
  core::ProcedureFrame frame;
  long result = 0;
  rt::Window w(PickerWindow());
  w.Open();
  const int list = w.Control("?LIST1");
  const int button = w.Control("?BUTTON1");
  // The pieces are joined into one list format; text 1918 falls between the two tildes and so
  // becomes the column heading.
  w.Set(list, Prop::Format, core::TranslatedFormat({{"56L(2)I~"}, {"", 1918}, {"~@n-14@"}}));
  w.SetListSource(list, {[] { return core::IconQueue.size(); },
                         [](std::size_t i) {
                           const core::IconEntry& e = core::IconQueue[i];
                           return rt::ListRow{{std::to_string(e.IC_NO), std::to_string(e.IC_ID)}};
                         }});
  core::RestoreWindowPlace(core::SettingsFile, kSection);
  // The restored size may lie outside the limits, so it is corrected before the first display.
  FitPicker(w, list, button);
  IconRowHeight(w, list);
  for (const core::IconEntry& e : core::IconQueue)
    w.Set(list, Prop::IconList, core::ProgramDir + "icon.dll[" + std::to_string(e.IC_ID) + "]", e.IC_NO);
  w.Display();
  // With row 1 selected the button gives a result at once; an empty queue has no row to select.
  if (!core::IconQueue.empty()) w.Set(list, Prop::Selected, 1L);
  bool first = true;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow:
        if (first) {
          first = false;
          w.Select(button);
        }
        break;
      case EventCode::Sized:
        FitPicker(w, list, button);
        w.Display();
        break;
      case EventCode::GainFocus: w.Display(); break;
      case EventCode::AlertKey:
        // A double click is turned into a press of the button, so a choice is taken in one place
        // only.
        if (e.control == list && rt::Keycode() == rt::key::MouseLeftDouble) w.Post(EventCode::Accepted, button);
        break;
      case EventCode::Accepted:
        if (e.control == button) {
          // Rows count from 1 and the queue from 0: row 3 is entry 2. With no valid row the result
          // stays 0, and the window closes all the same.
          const long row = w.GetLong(list, Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(core::IconQueue.size()))
            result = core::IconQueue[static_cast<std::size_t>(row - 1)].IC_NO;
          w.Post(EventCode::CloseWindow);
        }
        break;
      default: break;
    }
  }
  w.Set(0, Prop::Hide, 1L);
  // The place is saved while the window is still open, since it belongs to the current window.
  core::SaveWindowPlace(core::SettingsFile, kSection);
  w.Close();
  return result;
}

void Start_Browse_Icon() { Browse_Icon(); }

}  // namespace kest::inventory
