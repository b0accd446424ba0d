// View:ClipBoard, the window that shows the hardware clipboard as a tree.
#include <cstdlib>
#include <string>

#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/searches.h"
#include "inventory/tree.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using namespace kest::core;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// Restoring and saving the window's place both use this section name, so they must stay on the
// same string.
constexpr char kSection[] = "View:ClipBoard";

rt::WindowDesc ViewerWindow() {
  rt::WindowDesc d;
  d.label = "CLIP$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Буфер обм(1011)ена";
  d.titleNumber = 1011;
  d.icon = "Folder04.ico";
  d.resizable = true;
  d.timer = 100;
  d.at = {0, 0, 220, 160};
  rt::ControlDesc& list = rt::AddControl(d, "?LIST1", ControlType::List, {4, 4, 212, 152});
  list.format = "1020LITS(100)@s255@";
  list.vscroll = true;
  // The right button has to be alerted here, or the AlertKey branch that opens the menu would not
  // be reached.
  list.alerts = {rt::key::MouseRight};
  return d;
}

}  // namespace

void View_ClipBoard() {
  ProcedureFrame frame;
  rt::Window w(ViewerWindow());
  w.Open();
  const int list = w.Control("?LIST1");
  // The list reads the live queue, not a copy, with i counted from 0. The icon's sign is dropped,
  // so an entry with icon -5 gives the text "5".
  w.SetListSource(list, {[] { return ClipboardQueue.size(); },
                         [](std::size_t i) {
                           const ClipboardEntry& e = ClipboardQueue[i];
                           return rt::ListRow{{e.Q_C_NAME, std::to_string(std::labs(e.Q_C_ICON)),
                                               std::to_string(e.Q_C_TREELEVEL)}};
                         }});
  RestoreWindowPlace(SettingsFile, kSection);
  IconRowHeight(w, list);
  // Without ShowIcons four fixed icons take slots 1 to 4, so slot 2 holds icon.dll[60]. Otherwise
  // the timer branch fills the slots.
  if (ShowIcons == 0) {
    const long items[] = {5, 60, 45, 58};
    for (long i = 0; i < 4; ++i) w.Set(list, Prop::IconList, "icon.dll[" + std::to_string(items[i]) + "]", i + 1);
  }
  long shown = -1;  // the first tick always shows the clipboard
  bool first = true;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow:
        if (first) {
          first = false;
          w.Select(list);
        }
        break;
      case EventCode::Timer:
        // Only the counter is compared, not the entries: code that alters the queue must also
        // raise ClipboardChanges, or this window keeps its old picture.
        if (ClipboardChanges != shown) {
          shown = ClipboardChanges;
          if (ShowIcons != 0)
            for (const ClipboardEntry& c : ClipboardQueue) {
              // Here the slot number equals the icon number: an entry with -60 loads icon.dll[60]
              // into slot 60.
              const long icon = std::labs(c.Q_C_ICON);
              w.Set(list, Prop::IconList, "icon.dll[" + std::to_string(icon) + "]", icon);
            }
          w.Set(list, Prop::Hide, 1L);
          w.Set(list, Prop::Hide, 0L);
          w.Display(list);
        }
        break;
      case EventCode::GainFocus:
      case EventCode::Sized: w.Display(); break;
      case EventCode::Rejected:
        core::RefuseValue(w, e.control);
        break;
      case EventCode::AlertKey:
        if (e.control == list && rt::Keycode() == rt::key::MouseRight) {
          // Emptiness is tested before the cut flag, so an empty clipboard gets text 2216 even
          // while ClipboardCut is set.
          const long text = ClipboardQueue.empty() ? 2216 : ClipboardCut != 0 ? 2217 : 2218;
          const int chosen = rt::PopupMenu(WindowText(text));
          rt::SetKeycode(0);
          switch (chosen) {
            case 1:
              ClipboardQueue.clear();
              ++ClipboardChanges;
              break;
            // The entries stay and only the flag changes, so the counter is not raised.
            case 2: ClipboardCut = 0; break;
            case 3: {
              // Selected counts from 1 and the queue from 0: row 3 erases element 2. A row of 0,
              // or one past an end that has moved since, is ignored.
              const long row = w.GetLong(list, Prop::Selected);
              if (row >= 1 && row <= static_cast<long>(ClipboardQueue.size())) {
                ClipboardQueue.erase(ClipboardQueue.begin() + (row - 1));
                ++ClipboardChanges;
              }
              break;
            }
            // Posting the event lets the loop end by itself, so the place is still saved below
            // before the window closes.
            case 5: w.Post(EventCode::CloseWindow); break;
            default: break;
          }
          w.Display(list);
        }
        break;
      default: break;
    }
  }
  SaveWindowPlace(SettingsFile, kSection);
  w.Close();
}

}  // namespace kest::inventory
