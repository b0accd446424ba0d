/*
 * Runs the three toolbar windows, each on a thread of its own. Run_ToolBar asks the running ones
 * to close and starts new ones, which is how saved settings take effect. A ToolbarWindowRun opens
 * the window, places it and its buttons from the user's ACC record, starts a thread for each
 * button pressed, and writes the window's place back at the end. The thread numbers are shared
 * state: a toolbar enters its own once its window is open, and Run_ToolBar reads them to know whom
 * to close.
 */
#include "core/toolbars.h"

#include <memory>
#include <string>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/main_frame.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/toolbar_settings.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"

namespace kest::core {

// 0 means that no such toolbar is running; Run_ToolBar sends nothing to it.
runtime::ThreadId ToolbarThread_SETUP = 0;
runtime::ThreadId ToolbarThread_DBASE = 0;
runtime::ThreadId ToolbarThread_WIZARD = 0;
bool ToolbarsStarted = false;

namespace {

namespace rt = kest::runtime;
using rt::EventCode;
using rt::Prop;

constexpr long kButtonWidth = 18, kButtonHeight = 14;
constexpr long kToolbarFirstPlaceX = 10;  // first opening, before a place is kept

struct ToolbarDesc {
  std::string_view name;
  const char* label;
  const char* title;
  int titleNumber;
  rt::ThreadId* thread;
  long firstY;  // where it opens while its record holds no place yet, below the others
};

rt::WindowDesc ToolbarWindow(const ToolbarDesc& t) {
  rt::WindowDesc d;
  d.label = t.label;
  d.kind = rt::WindowKind::Plain;
  d.title = t.title;
  d.titleNumber = t.titleNumber;
  d.toolbox = true;
  const auto& buttons = ToolbarButtons(t.name);
  // Wide enough for all the buttons; OpenToolbar narrows it to those that are shown.
  d.at = {0, 0, kToolbarFirstX + kToolbarButtonStep * static_cast<long>(buttons.size()) + kToolbarMargin,
          kButtonHeight + 4};
  long x = kToolbarFirstX;
  // The controls are added in button order, and the rest of the class counts on it: button 1 of
  // the list is control 1 of the window.
  for (const ToolbarButton& b : buttons) {
    rt::ControlDesc c;
    c.use = std::string(b.use);
    c.type = rt::ControlType::Button;
    c.at = {x, 2, kButtonWidth, kButtonHeight};
    c.icon = std::string(b.icon);
    c.tipNumber = static_cast<int>(b.tip);
    c.tip = "(" + std::to_string(b.tip) + ")";
    // A button whose procedure is not built yet stays disabled.
    c.disable = b.procedure.empty() || !ProcedureBuilt(b.procedure);
    d.controls.push_back(c);
    x += kToolbarButtonStep;
  }
  return d;
}

class ToolbarWindowRun {
 public:
  // The layout is dereferenced unchecked, so the name in the description must stand in
  // ToolbarLayouts.
  explicit ToolbarWindowRun(const ToolbarDesc& t) : t_(t), layout_(*FindToolbarLayout(t.name)) {}

  void Run() {
    if (!OpenToolbar()) {
      // A failed opening may have left the file or the window open, so it goes through the same
      // closing as a normal end.
      CloseToolbar();
      return;
    }
    bool first = true;
    while (w_->Accept()) {
      const rt::Event& e = w_->event();
      switch (e.code) {
        case EventCode::OpenWindow:
          if (first) {
            first = false;
            w_->Display();
          }
          w_->Select(1);
          break;
        case EventCode::GainFocus:
        case EventCode::Sized: w_->Display(); break;
        case EventCode::Rejected:
          RefuseValue(*w_, e.control);
          break;
        case EventCode::Accepted: {
          const auto& buttons = ToolbarButtons(t_.name);
          // Control 0 is the window itself; the check lets only button numbers through to the
          // index below.
          if (e.control >= 1 && e.control <= static_cast<int>(buttons.size())) {
            const std::string_view proc = buttons[static_cast<std::size_t>(e.control - 1)].procedure;
            // On a thread of its own, so the toolbar goes on taking events while the procedure
            // runs.
            if (!proc.empty() && ProcedureBuilt(proc)) rt::StartThread(proc, kToolbarStack);
            w_->Display();
          }
          break;
        }
        default: break;
      }
    }
    CloseToolbar();
  }

 private:
  bool OpenToolbar() {
    fileOpened_ = FileOpen_ACC() == 0;
    w_ = std::make_unique<rt::Window>(ToolbarWindow(t_));
    w_->Open();
    *t_.thread = rt::CurrentThread();
    // The window is already open here, and the caller has to close it.
    if (!fileOpened_ || !ReadToolbarRecord(user_, t_.name)) return false;
    const std::string data = files::BlobGet(ACC, ACC_DATA);
    const long x0 = DataNumber(data, kToolbarXOffset, kToolbarXWidth);
    const long y0 = DataNumber(data, kToolbarYOffset, kToolbarYWidth);
    // A record that holds no place yet would open the three on one spot:
    // the first opening sets them apart, one below the other.
    const bool placed = x0 != 0 || y0 != 0;
    w_->Set(0, Prop::Xpos, placed ? x0 : kToolbarFirstPlaceX);
    w_->Set(0, Prop::Ypos, placed ? y0 : t_.firstY);
    long x = kToolbarFirstX;
    for (std::size_t i = 1; i <= layout_.count(); ++i) {
      const int control = static_cast<int>(i);
      // Hidden buttons leave no gap. With the second of three hidden, the third moves to one step
      // after the first, since x advances only for buttons shown.
      if (ItemFlag(data, layout_, i) == 0) {
        w_->Set(control, Prop::Hide, 1L);
      } else {
        w_->Set(control, Prop::Xpos, x);
        x += kToolbarButtonStep;
      }
    }
    // After the loop x stands one step past the last button shown, so this is the sum of
    // ToolbarWindow with only those buttons counted.
    w_->Set(0, Prop::Width, x + kToolbarMargin);
    return true;
  }

  void CloseToolbar() {
    if (fileOpened_) {
      bool written = false;
      // Read again rather than kept from the opening: Property_Toolbar may have saved new flags
      // meanwhile, and old data written back would undo them. Only the two place fields are
      // changed.
      if (ReadToolbarRecord(user_, t_.name)) {
        std::string data = files::BlobGet(ACC, ACC_DATA);
        // X first over five bytes, then Y from byte 4: X keeps its four.
        SetDataNumber(data, kToolbarXOffset, kToolbarXWidth + 1, w_->GetLong(0, Prop::Xpos));
        SetDataNumber(data, kToolbarYOffset, kToolbarYWidth, w_->GetLong(0, Prop::Ypos));
        files::BlobSet(ACC, ACC_DATA, data);
        files::Put(ACC);
        written = files::ErrorCode() == 0;
      }
      // A record that could not be read or written costs only the window's place, so a beep is
      // enough and the closing goes on.
      if (!written) rt::Beep();
      FileClose_ACC();
    }
    if (w_ && w_->IsOpen()) w_->Close();
    // A successor may have started meanwhile: its number is left alone.
    if (*t_.thread == rt::CurrentThread()) *t_.thread = 0;
    CallResponse() = response::Cancelled;
  }

  const ToolbarDesc& t_;
  const ToolbarLayout& layout_;
  // Taken once when the object is made, so the place is written to the record it was read from,
  // even if CurrentUser changes in between.
  const long user_ = CurrentToolbarUser();
  bool fileOpened_ = false;
  std::unique_ptr<rt::Window> w_;
};

// The settings and wizard toolbars would share one title number; the wizard
// toolbar takes the wizards' menu text instead, so each shows its own.
const ToolbarDesc kSetup{"TBAR:SETUP", "P7$WINDOW", "Настройка(2161)", 2161, &ToolbarThread_SETUP, 10};
const ToolbarDesc kDbase{"TBAR:DBASE", "P65$WINDOW", "База данных(1012)", 1012, &ToolbarThread_DBASE, 40};
const ToolbarDesc kWizard{"TBAR:WIZARD", "P1$WINDOW", "Мастера(1025)", 1025, &ToolbarThread_WIZARD, 70};

}  // namespace

// The order must follow the items of the same toolbar in ToolbarLayouts, because flag i hides or
// shows control i. A toolbar without a window here, such as TBAR:CHECKS, gets the empty list.
const std::vector<ToolbarButton>& ToolbarButtons(std::string_view toolbar) {
  static const std::vector<ToolbarButton> setup = {
      {"?BUTTON1", "Print.ico", 2163, "Setup:Printer"},
      {"?BUTTON2", "hammer.ico", 2155, "Browse:STP"},
      {"?BUTTON3", "dbase.ico", 1980, "Config:DBNames"},
      {"?BUTTON4", "user.ico", 2156, "Browse:USR"},
      {"?BUTTON5", "key.ico", 1003, "Change:USR:Pass"},
      {"?BUTTON6", "desktop_.ico", 1004, "Property:Toolbar"},
  };
  // The number in the label is not the control number. ?BUTTON6 is left out, so ?BUTTON7 is the
  // sixth control and goes with the sixth flag.
  static const std::vector<ToolbarButton> dbase = {
      {"?BUTTON1", "sht.ico", 1013, "Browse:Tree"},
      {"?BUTTON2", "dbase.ico", 1014, "Browse:BHard"},
      {"?BUTTON3", "docs.ico", 2162, "Browse:BSoft"},
      {"?BUTTON4", "F0020.ico", 1017, "Browse:Vend"},
      {"?BUTTON5", "Units_.ico", 1965, "Browse:Type"},
      {"?BUTTON7", "Model.ico", 1921, "Browse:SSoft"},
      {"?BUTTON8", "user.ico", 2159, "Browse:SPC"},
      {"?BUTTON9", "F0022.ico", 1020, "Browse:TType"},
      {"?BUTTON10", "Z0016.ico", 1023, "Start:Browse:Icon"},
      {"?BUTTON11", "F0019.ico", 1011, "View:ClipBoard"},
      {"?BUTTON12", "Report.ico", 1031, "ZRM:Report:Manager"},
  };
  static const std::vector<ToolbarButton> wizard = {
      {"?BUTTON1", "Wizard.ico", 1024, "Menu:Wizard"},
      {"?BUTTON2", "C0004.ico", 2164, "Start:Wizard:Revizovur"},
      {"?BUTTON3", "W0017.ico", 2165, "Start:Wizard:Hardware"},
      {"?BUTTON4", "App.ico", 2166, "Start:Wizard:Software"},
      {"?BUTTON5", "F0024.ico", 2160, "Browse:HWiz"},
  };
  static const std::vector<ToolbarButton> none;
  if (toolbar == "TBAR:SETUP") return setup;
  if (toolbar == "TBAR:DBASE") return dbase;
  if (toolbar == "TBAR:WIZARD") return wizard;
  return none;
}

void Run_ToolBar() {
  ProcedureFrame frame;
  if (ToolbarsStarted) {
    // The request is only posted and not waited for, so an old toolbar can still be closing while
    // its successor starts. That is why CloseToolbar compares thread numbers before it clears one.
    for (rt::ThreadId t : {ToolbarThread_DBASE, ToolbarThread_WIZARD, ToolbarThread_SETUP})
      if (t != 0) rt::PostEvent(EventCode::CloseWindow, 0, t);
  }
  ToolbarsStarted = true;
  rt::StartThread("TBAR:SETUP", kToolbarStack);
  rt::StartThread("TBAR:DBASE", kToolbarStack);
  rt::StartThread("TBAR:WIZARD", kToolbarStack);
}

void TBAR_SETUP() {
  ProcedureFrame frame;
  ToolbarWindowRun(kSetup).Run();
}
void TBAR_DBASE() {
  ProcedureFrame frame;
  ToolbarWindowRun(kDbase).Run();
}
void TBAR_WIZARD() {
  ProcedureFrame frame;
  ToolbarWindowRun(kWizard).Run();
}

// Has to run before the first Run_ToolBar, which starts the toolbars by these names. Saving the
// toolbar settings finds "Run:ToolBar" the same way.
void RegisterToolbarProcedures() {
  rt::RegisterProcedure("Run:ToolBar", &Run_ToolBar);
  rt::RegisterProcedure("TBAR:SETUP", &TBAR_SETUP);
  rt::RegisterProcedure("TBAR:DBASE", &TBAR_DBASE);
  rt::RegisterProcedure("TBAR:WIZARD", &TBAR_WIZARD);
}

}  // namespace kest::core
