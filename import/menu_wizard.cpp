// The wizard menu: a small fixed window that introduces the three import
// wizards and runs each on its own thread, so it waits while one is open.
#include <memory>

#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_scaler.h"
#include "import/import.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"

namespace kest::import {

// Bound to the ?SHOWMASTERS check box; starts at 1, so the box is ticked until something sets it
// otherwise.
long ShowWizardMenu = 1;

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr char kSection[] = "Menu:Wizard";

// Builds one tab per table row, with its picture and button as children of that tab, so they
// belong to its page. The button names must stay the same as those Menu_Wizard looks up.
rt::WindowDesc MenuWindow() {
  rt::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Меню мас(1024)теров";
  d.titleNumber = 1024;
  d.icon = "Wizard.ico";
  d.at = {0, 0, 330, 150};
  rt::AddControl(d, "?SHEET", ControlType::Sheet, {4, 4, 322, 124});
  // The number in brackets inside each text is repeated in the field after it, as in "Закрыть(20)"
  // and 20; change both together.
  struct Tab {
    const char* use;
    const char* text;
    int number;
    const char* picture;
    const char* button;
    const char* buttonText;
    int buttonNumber;
  } tabs[] = {{"?TAB1", "О мас(2146)терах", 2146, "wiz.GIF", "?CLOSE", "Закрыть(20)", 20},
              {"?TAB2", "Импорт списка(1026) ПО", 1026, "Wfile256.gif", "?SOFTWARE", "Запустить мас(2147)тера", 2147},
              {"?TAB3", "Импорт списка оборудова(1027)ния", 1027, "Wkey256.gif", "?HARDWARE", "Запустить мас(2147)тера", 2147},
              {"?TAB4", "Импорт одиночного компьюте(2148)ра", 2148, "Wkey256.gif", "?COMPUTER", "Запустить мас(2147)тера", 2147}};
  for (const Tab& t : tabs) {
    rt::AddControl(d, t.use, ControlType::Tab, {4, 4, 322, 124}, t.text, t.number).parent = "?SHEET";
    rt::ControlDesc& image = rt::AddControl(d, std::string(t.use) + ":PICTURE", ControlType::Image, {12, 24, 70, 96});
    image.parent = t.use;
    image.icon = t.picture;
    rt::AddControl(d, t.button, ControlType::Button, {230, 106, 88, 14}, t.buttonText, t.buttonNumber).parent = t.use;
  }
  // Has no parent tab and starts at y 134, below the sheet's end at 4 + 124 = 128, so it belongs
  // to the window and not to one page.
  rt::AddControl(d, "?SHOWMASTERS", ControlType::Check, {8, 134, 200, 10}, "(2149)Показывать при следующем запуске", 2149)
      .variable = rt::Bind(ShowWizardMenu);
  return d;
}

}  // namespace

void Menu_Wizard() {
  core::ProcedureFrame frame;
  core::FileOpen_STR();
  rt::Window w(MenuWindow());
  w.Open();
  // fixed size: the window is as large as it was designed, no more, no less
  const rt::Rect size = w.GetPosition();
  w.Set(0, Prop::Resize, 0L);
  core::WindowScaler scaler;
  scaler.Setup(w, 2);
  core::RestoreWindowPlace(core::SettingsFile, kSection);
  // Only the position is kept from the restored place. Width and height go back to the size
  // measured after Open, so a stored size cannot stretch a window that the user cannot resize.
  rt::Rect at = w.GetPosition();
  at.w = size.w;
  at.h = size.h;
  w.SetPosition(0, at);
  scaler.Rescale();
  w.Display();
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::Accepted: {
        // Stays null for ?CLOSE and ?SHOWMASTERS, which sends them to the branches below.
        long (*wizard)(long) = nullptr;
        if (e.control == w.Control("?SOFTWARE")) wizard = &Wizard_Software;
        if (e.control == w.Control("?HARDWARE")) wizard = &Wizard_Hardware;
        if (e.control == w.Control("?COMPUTER")) wizard = &Wizard_Revizovur;
        if (wizard) {
          wizard(0);
          // Puts back the request the menu was entered with, so a finished wizard leaves no other
          // request behind for the next one.
          frame.request = frame.entryRequest;
          if (w.GetLong(0, Prop::AcceptAll) == 0) w.Display();
        } else if (e.control == w.Control("?CLOSE")) {
          // The close is only posted: the loop runs on until Accept returns false, then the
          // cleanup after it follows.
          w.Post(EventCode::CloseWindow);
        } else if (e.control == w.Control("?SHOWMASTERS")) {
          w.Update(e.control);
        }
        break;
      }
      case EventCode::Sized:
        scaler.Rescale();
        w.Display();
        break;
      case EventCode::CloseDown:
        scaler.Release();
        break;
      case EventCode::OpenWindow:
      case EventCode::GainFocus:
        if (w.GetLong(0, Prop::AcceptAll) == 0) w.Display();
        break;
      case EventCode::Rejected:
        core::RefuseValue(w, e.control);
        break;
      default:
        break;
    }
  }
  core::FileClose_STR();
  // The place is saved before Close, while the window still has a position to read.
  core::SaveWindowPlace(core::SettingsFile, kSection);
  w.Close();
  // Set on every way out, whether or not a wizard ran.
  frame.response = core::response::Cancelled;
  frame.Leave();
}

}  // namespace kest::import
