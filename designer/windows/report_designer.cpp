/*
 * Runs the report designer: one modal run over a ReportJob, from moving the host's windows aside
 * to putting them back. ReportDesigner prepares the window and enters an event loop, which hands
 * menu and tool commands, alert keys and drags to functions that change the job; page, caption and
 * command states are then refreshed from it. File commands pass through the same job, whose
 * MODIFIEDFLAG decides whether leaving, opening or starting anew asks first. The thread globals
 * serve as the mark that a designer is running, so they must be zero again before another can
 * open.
 */
#include "designer/windows/report_designer.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/main_frame.h"
#include "core/paths.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "designer/base/tool_buttons.h"
#include "designer/engine/dictionary.h"
#include "designer/engine/layout_print.h"
#include "designer/engine/report_file.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/property_windows.h"
#include "platform/expr/expr.h"
#include "platform/print/printer.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::EventCode;
using rt::Prop;

constexpr long kOneDesignerAtATime = 8039;  // a second designer asked for

// Points at the caller's job while ReportDesigner runs and is null otherwise; the job is not owned
// here.
ReportJob* CurrentReport = nullptr;
// Set by SurveyHost when the host has an application frame. DesignerFrameThread is started just
// when this stayed 0, so at most one of the two is nonzero, and either one being nonzero turns a
// second designer away.
rt::ThreadId AppFrameThread = 0;
rt::ThreadId DesignerFrameThread = 0;
rt::ThreadId PropertyBoxThread = 0;
// Set to 1 by the New command and read by CloseHandling, which then empties the report instead of
// letting the window close.
long NewReportRequest = 0;
// The control and mouse place of the last left click that arrived as an Accepted event; the event
// loop stores them before the command runs.
long PressedControl = 0, PressedMouseX = 0, PressedMouseY = 0;

namespace {

constexpr std::string_view kDeskTop = "DeskTop";
// F4 and F6 are reached by counting from F1, which relies on the function keys having consecutive
// codes: F1 + 3 is F4, F1 + 5 is F6.
constexpr rt::KeyCode kF4 = rt::key::F1 + 3;
constexpr rt::KeyCode kF6 = rt::key::F1 + 5;
constexpr rt::KeyCode kShiftTab = rt::key::Shift | rt::key::Tab;
constexpr rt::KeyCode kCtrlTab = rt::key::Ctrl | rt::key::Tab;
constexpr rt::KeyCode kCtrlShiftTab = rt::key::Ctrl | rt::key::Shift | rt::key::Tab;
constexpr rt::KeyCode kCtrlF6 = rt::key::Ctrl | kF6;
constexpr rt::KeyCode kCtrlShiftF6 = rt::key::Ctrl | rt::key::Shift | kF6;

// Drops trailing blanks only, so leading ones survive. Blank below trims both sides, and so a
// string of nothing but spaces counts as empty.
std::string Clip(std::string_view s) { return std::string(text::TrimRight(s)); }
bool Blank(std::string_view s) { return text::Trim(s).empty(); }

int ControlOf(rt::Window& w, std::string_view use) { return w.Control(use); }

// The property is Disable, so the flag is turned round. A use name the window lacks gives control
// 0 and is passed over, which lets callers list names without checking them first.
void Enable(rt::Window& w, std::string_view use, bool on) {
  if (const int c = w.Control(use); c != 0) w.Set(c, Prop::Disable, on ? 0L : 1L);
}
// A control that does not exist counts as disabled.
bool Enabled(rt::Window& w, std::string_view use) {
  const int c = w.Control(use);
  return c != 0 && w.GetLong(c, Prop::Disable) == 0;
}

// The application frame of a thread (not a window it shows above it).
rt::Window* FrameOf(rt::ThreadId thread) {
  // Thread 0 stands for no thread; ShowDesignerCaption depends on getting null for it.
  if (thread == 0) return nullptr;
  for (rt::Window* w : rt::OpenWindows())
    if (w->thread() == thread && w->kind() == rt::WindowKind::Frame) return w;
  // With no frame on the thread, its top window is returned instead. The result may therefore be
  // an ordinary window, which is why SurveyHost tests the kind again before taking it for the
  // application frame.
  return rt::TopWindowOf(thread);
}

// One host window moved aside while a report is designed.
struct HostWindow {
  rt::ThreadId thread = 0;
  rt::WindowId window = 0;
  // The position as read after a maximized window was restored, not the maximized one. RestoreHost
  // uses it only when moved is set.
  long x = 0, y = 0;
  bool moved = false;
  bool maximized = false;
};

// What one run of the designer keeps besides the report object.
struct DesignerRun {
  std::vector<HostWindow> hostWindows;
};

rt::WindowDesc WaitWindowDesc() {
  rt::WindowDesc d;
  d.label = "WAITWINDOW";
  d.kind = rt::WindowKind::Plain;
  d.at = rt::Rect{0, 0, 80, 24};
  d.centered = true;
  d.systemMenu = false;
  d.title = ReportKitText("Report Formatter", "Редактор отчетов", "ReportFormatter", kDeskTop);
  rt::ControlDesc c;
  c.use = "?WAITTEXT";
  c.type = rt::ControlType::String;
  c.at = rt::Rect{8, 8, 64, 10};
  c.text = ReportKitText("Wait...", "Подождите...", "Wait", kDeskTop);
  d.controls.push_back(c);
  return d;
}

// Opens WaitWindow, starts the tool window's procedure once it is open and
// waits until that window tells it has opened (EVENT:CloseWindow).
rt::ThreadId StartAndWait(rt::Procedure procedure, long stack) {
  rt::Window wait(WaitWindowDesc());
  wait.Open();
  rt::ThreadId started = 0;
  // Accept ends the loop once a close of this window goes through. The test for started == 0 keeps
  // a repeated OpenWindow event from starting a second thread.
  while (wait.Accept()) {
    if (wait.event().code == EventCode::OpenWindow && started == 0) started = rt::StartThread(procedure, stack);
  }
  wait.Close();
  return started;
}

void StartPropertyBox() { PropertyBoxThread = rt::StartThread(&PropertyBoxWindow); }

// The host's windows: its application frame, and every other thread's top
// window, restored from maximized and moved into sight, so that the
// designer opens in front of them as a child of its own.
void SurveyHost(DesignerRun& run) {
  const rt::ThreadId me = rt::CurrentThread();
  for (rt::ThreadId thread : rt::WindowThreads()) {
    if (thread == me) continue;
    rt::Window* w = rt::TopWindowOf(thread);
    if (!w) continue;
    // The first thread found with a real frame becomes AppFrameThread; later threads skip this
    // branch, as the variable is no longer 0.
    if (rt::Window* frame = FrameOf(thread); frame && frame->kind() == rt::WindowKind::Frame && AppFrameThread == 0) {
      AppFrameThread = thread;
      if (!frame->desc().hscroll || !frame->desc().vscroll)
        rt::HaltProgram(0, "Application Frame window must have HVSCROLL attribute.");
      // The frame itself is neither moved nor recorded. If another window lies on top of it in the
      // same thread, that window goes on to be recorded below.
      if (frame == w) continue;
    }
    HostWindow c;
    c.thread = thread;
    c.window = w->id();
    // Maximize is taken off before the position is read, so that the stored x and y are those of
    // the normal window.
    if (w->maximized()) {
      w->Set(0, Prop::Maximize, 0L);
      c.maximized = true;
    }
    const rt::Rect at = w->position();
    c.x = at.x;
    c.y = at.y;
    rt::Rect to = at;
    // Only negative coordinates are corrected: a window at (-15, 40) goes to (0, 40) and is marked
    // moved, one at (700, 40) stays where it is.
    if (to.x < 0) to.x = 0;
    if (to.y < 0) to.y = 0;
    if (!(to == at)) {
      w->SetPosition(0, to);
      c.moved = true;
    }
    run.hostWindows.push_back(c);
  }
}

void RestoreHost(DesignerRun& run) {
  if (AppFrameThread != 0) {
    for (const HostWindow& c : run.hostWindows) {
      // Looked up again by id rather than through a kept pointer, because the host may have closed
      // the window during the run.
      rt::Window* w = rt::FindWindow(c.window);
      if (!w) continue;  // closed meanwhile
      if (c.moved) {
        // Starts from the present rectangle and puts back x and y alone, so a size changed in the
        // meantime is kept. This comes before maximizing, since the stored place belongs to the
        // normal state.
        rt::Rect at = w->position();
        at.x = c.x;
        at.y = c.y;
        w->SetPosition(0, at);
      }
      // each window gets its own state back: one maximized child does not
      // maximize the others
      if (c.maximized) w->Set(0, Prop::Maximize, 1L);
    }
  } else if (DesignerFrameThread != 0) {
    // Without a host frame the designer opened its own, and that frame is asked to close here
    // through its thread.
    rt::PostEvent(EventCode::CloseWindow, 0, DesignerFrameThread);
  }
}

void FillToolGroups(ReportJob& job, rt::Window& w) {
  struct Button {
    std::string_view name;  // LEFT ...
    std::string_view prefix;
  };
  // Finds each button's region and image by built names and adds both to a fresh group. For ALIGN
  // and LEFT these are ?TOOLALIGNLEFT and ?TOOLALIGNLEFTIMAGE, with the icons ~A1LEFT.ICO,
  // ~A2LEFT.ICO and ~A3LEFT.ICO.
  auto fill = [&](std::shared_ptr<ToolButtonGroup>& group, std::string_view usePrefix, std::string_view iconPrefix,
                  std::initializer_list<std::string_view> names, bool independent) {
    group = std::make_shared<ToolButtonGroup>();
    ToolGroupInit(*group, &w);
    group->INDEPENDENT = independent ? 1 : 0;
    // Values count from 1 in the order of the names and start over in each group: LEFT is 1 and
    // BOTH is 4 in the first one. Reordering a list changes the value its buttons stand for.
    Byte value = 0;
    for (std::string_view name : names) {
      ++value;
      const std::string use = "?TOOL" + std::string(usePrefix) + std::string(name);
      const long region = ControlOf(w, use), image = ControlOf(w, use + "IMAGE");
      auto icon = [&](char n) { return "~" + std::string(1, iconPrefix[0]) + n + std::string(name) + ".ICO"; };
      ToolGroupAdd(*group, region, image, value, icon('1'), icon('2'), icon('3'));
    }
  };
  fill(job.TOOLALIGNH, "ALIGN", "A", {"LEFT", "CENTER", "RIGHT", "BOTH"}, false);
  fill(job.TOOLALIGNV, "ALIGN", "A", {"TOP", "MIDDLE", "BOTTOM", "SPREAD"}, false);
  fill(job.TOOLBORDERS, "BORDER", "L", {"LEFT", "RIGHT", "TOP", "BOTTOM"}, true);
}

void CreateHandles(ReportJob& job, rt::Window& w) {
  // The cursors repeat after four, so handles n and n + 4 share one: 1 and 5 both show the
  // left-right arrow. A handle's index thus fixes its sizing direction, and the order must not be
  // changed on its own.
  static constexpr std::string_view cursors[8] = {rt::cursor::SizeNWSE, rt::cursor::SizeWE, rt::cursor::SizeNESW,
                                                  rt::cursor::SizeNS,   rt::cursor::SizeNWSE, rt::cursor::SizeWE,
                                                  rt::cursor::SizeNESW, rt::cursor::SizeNS};
  for (int n = 0; n < 8; ++n) {
    const int c = w.CreateControl(rt::ControlType::Region);
    // Stored even when creation failed. A 0 in the array means no handle, and the clean-up at the
    // end of ReportDesigner skips it.
    job.SIZERCONTROL[n] = c;
    if (c == 0) continue;
    w.SetPosition(c, rt::Rect{0, 0, 2, 2});
    w.Set(c, Prop::Fill, 255L);
    w.Set(c, Prop::Color, 255L);
    w.Set(c, Prop::DragID, kDropName, 1);
    w.Set(c, Prop::Cursor, cursors[n]);
  }
  // a drag ends on the frame: released anywhere on it, the dragged place
  // is kept; beyond it, put back
  w.Set(0, Prop::DropID, kDropName, 1);
}

// The alert keys of the designer frame.
void AlertKeys(rt::Window& w) {
  // These keys reach the loop as AlertKey events, and AlertKey has a case for each of them. A key
  // added here needs a case there, and the reverse. Keys already alerted are not alerted twice.
  for (rt::KeyCode k : {rt::key::Tab, kShiftTab, kCtrlTab, kCtrlShiftTab, kCtrlF6, kCtrlShiftF6, rt::key::Enter,
                        rt::key::Ctrl | rt::key::Up, rt::key::Ctrl | rt::key::Down, rt::key::Ctrl | rt::key::Left,
                        rt::key::Ctrl | rt::key::Right, rt::key::MouseLeftDouble, rt::key::MouseRight})
    if (!w.Alerted(0, k)) w.Alert(0, k);
}

// Commands the platform does not offer here: help, and the printer choice
// when the print layer has no printer to choose.
constexpr char kPrinterChoice[] = "Setup:Printer";  // the program's printer choice
constexpr char kDesignerHelp[] = "Help:Designer";   // the program's help at the designer's section

void PlatformCommands(rt::Window& w) {
  // help opens the program's help file at the designer's section, where
  // the program has one
  const rt::Procedure* help = rt::FindProcedure(kDesignerHelp);
  // Two things are needed: the name must be registered, and the procedure under it must not be
  // empty. Command makes the same double test before starting help.
  for (std::string_view use : {"?MENUHELPINDEX", "?MENUHELPSEARCH", "?MENUHELPONHELP"}) Enable(w, use, help && *help);
  const rt::Procedure* choice = rt::FindProcedure(kPrinterChoice);
  Enable(w, "?MENUFILESELECTPRINTER", (choice && *choice) || !print::CurrentPrinterName().empty());
}

// Any nonzero switch is stored as 1. Metrics is not written here, because its own command saves it
// as Yes or No at the moment it changes.
void WriteSwitches() {
  core::WriteIni(kDesignerSection, "ShowPropertyBox", ShowPropertyBox != 0 ? 1L : 0L, kSystemProfile);
  core::WriteIni(kDesignerSection, "ShowMask", ShowMask != 0 ? 1L : 0L, kSystemProfile);
}

// The close question; true when the designer may go on (saved, or No).
bool AskToSave(ReportJob& job) {
  if (job.MODIFIEDFLAG == 0) return true;
  const std::string message =
      text::Upper(FilePart(Clip(job.FILENAME))) + "  " +
      ReportKitText("file has been changed. Do you want to save changes?",
                    "Файл был изменен. Хотите ли Вы сохранить изменения?", "Message", "SaveAndExitMessage");
  const long answer = rt::ShowMessage(
      message, ReportKitText("Exit Report Formatter", "Выход из редактора", "Caption", "SaveAndExitMessage"),
      rt::icon::Question, rt::button::Yes + rt::button::No + rt::button::Cancel, rt::button::Yes);
  // No counts as leave to go on and drops the changes; any answer other than Yes or No, such as
  // Cancel, stops the caller.
  if (answer == rt::button::No) return true;
  if (answer != rt::button::Yes) return false;
  // a save that did not write (cancelled, or failed) keeps the designer
  return SaveReportCommand(job);
}

void NewReport(ReportJob& job) {
  NewReportRequest = 0;
  ClearReportLayout(job);
  job.PAGEID = 1;
  // With an empty name the next Save turns into Save As, so the new report cannot land in the file
  // of the previous one.
  job.FILENAME.clear();
  job.REPORTNAME = ReportKitText("New Report", "Новый отчет", "NewReport", kDeskTop);
  job.FILTER.clear();
  job.LEFTINDENT = 40;
  job.RIGHTINDENT = 30;
  job.TOPINDENT = 20;
  job.BOTTOMINDENT = 20;
  RedrawPage(job);
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
  // Cleared last, so that nothing done while the empty page is set up counts as a change of the
  // user's.
  job.MODIFIEDFLAG = 0;
}

// The close handling; true when the window may close.
bool CloseHandling(ReportJob& job, rt::Window& w) {
  const rt::KeyCode k = rt::Keycode();
  // A close that comes from Esc or Ctrl+F4 is refused before any question is asked. The key code
  // is cleared so that it is not taken for the cause of a later close.
  if (k == rt::key::Esc || k == (rt::key::Ctrl | kF4)) {
    rt::SetKeycode(0);
    return false;
  }
  if (AskToSave(job)) {
    // A close asked for by New ends here as well: with the changes saved or given up, the report
    // is emptied and false is returned, which keeps the window open.
    if (NewReportRequest != 1) return true;
    NewReport(job);
  } else {
    // a New that was cancelled is not carried over to the next close
    NewReportRequest = 0;
  }
  (void)w;
  if (ShowPropertyBox != 0) StartPropertyBox();
  return false;
}

void CreateLayoutControls(ReportJob& job, bool withDictionary) {
  for (auto& band : job.BANDS) {
    BandCreateControls(*band);
    if (withDictionary && band->BANDTYPE == kGroupBreak) AddGroupTotalsNode(job, *band);
  }
  for (auto& frame : job.OBJECTS) FrameCreateControls(*frame);
  // Runs as a pass of its own, so the band regions are recreated after the controls of all bands
  // and frames exist.
  for (auto& band : job.BANDS) ElementRecreateRegion(*band->RECTANGLE);
}

void Command(ReportJob& job, rt::Window& w, int control) {
  // Commands are told apart by the control's use name in upper case, so a menu item and its tool
  // button can share a branch. A control that matches no name counts as part of the page and leads
  // to a selection at the mouse.
  const std::string use = text::Upper(w.Get(control, Prop::Use));
  auto is = [&](std::initializer_list<std::string_view> uses) {
    return std::any_of(uses.begin(), uses.end(), [&](std::string_view u) { return use == u; });
  };
  if (is({"?MENUFILECREATE", "?TOOLFILECREATE"})) {
    NewReportCommand(job);
  } else if (is({"?MENUFILEOPEN", "?TOOLFILEOPEN"})) {
    OpenReportCommand(job);
  } else if (is({"?MENUFILESAVE", "?TOOLFILESAVE"})) {
    SaveReportCommand(job);
  } else if (is({"?MENUFILESAVEAS"})) {
    SaveReportAsCommand(job);
  } else if (is({"?MENUFILEPRINT", "?TOOLFILEPRINT"})) {
    PrintLayoutCommand(job);
  } else if (is({"?MENUFILESELECTPRINTER"})) {
    // the program's printer choice, where the program has one; the printer
    // chosen there prints at its own scale
    if (const rt::Procedure* choice = rt::FindProcedure(kPrinterChoice); choice && *choice) {
      (*choice)();
      // The choice is called directly and not on a thread of its own, so it has returned by now
      // and the scale read is that of the newly chosen printer.
      LoadPrinterScale(job.LANDSCAPEFLAG == 1);
    }
  } else if (is({"?MENUREPORTPROPERTIES"})) {
    ReportPropertiesCommand(job);
  } else if (is({"?MENUREPORTFONT"})) {
    ChooseFont(job, true);
  } else if (is({"?TOOLFONT"})) {
    ChooseFont(job, false);
  } else if (is({"?MENUFILEEXIT"})) {
    w.Post(EventCode::CloseDown);
  } else if (use.rfind("?MENUBANDCREATE", 0) == 0 && use.size() > 15) {
    static constexpr std::string_view items[8] = {"PAGEHEADER", "REPORTHEADER", "GROUPBREAK",   "GROUPHEADER",
                                                  "DETAIL",     "GROUPFOOTER",  "REPORTFOOTER", "PAGEFOOTER"};
    // The prefix has 15 characters and the rest names the band type. ?MENUBANDCREATEDETAIL leaves
    // DETAIL, the fifth item, and so calls InsertBand with 5. The order of the list is that of the
    // type numbers.
    for (long t = 1; t <= 8; ++t)
      if (use.substr(15) == items[t - 1]) InsertBand(job, t);
  } else if (is({"?MENUBANDPROPERTIES"})) {
    EditBandProperties(job);
  } else if (is({"?MENUBANDDELETE"})) {
    DeleteBand(job);
  } else if (is({"?MENUOBJECTCREATE"})) {
    // at the band's corner: the band's context menu puts one where clicked
    NewFrame(job, 0, 0, true);
  } else if (is({"?MENUOBJECTPROPERTIES"})) {
    EditFrameProperties(job);
  } else if (is({"?MENUOBJECTDELETE"})) {
    DeleteFrame(job);
  } else if (is({"?MENUOBJECTCUT", "?TOOLOBJECTCUT"})) {
    CutFrame(job);
  } else if (is({"?MENUOBJECTCOPY", "?TOOLOBJECTCOPY"})) {
    CopyFrame(job);
  } else if (is({"?MENUOBJECTPASTE", "?TOOLOBJECTPASTE"})) {
    PasteFrame(job, 0, 0, true);
  } else if (is({"?SHOWPROPERTYBOX"})) {
    if (ShowPropertyBox != 0) StartPropertyBox();
  } else if (is({"?SHOWMASK"})) {
    for (auto& frame : job.OBJECTS)
      if (!Blank(frame->PICTURE)) FrameLayoutText(*frame, nullptr);
  } else if (is({"?METRICS"})) {
    DrawRulers(job);
    for (auto& band : job.BANDS) BandDrawRuler(*band);
    core::WriteIni(kDesignerSection, "Metrics", Metrics != 0 ? "Yes" : "No", kSystemProfile);
  } else if (is({"?DEFAULTOBJECT"})) {
    EditDefaultFrame(job);
  } else if (is({"?MENUHELPINDEX", "?MENUHELPSEARCH", "?MENUHELPONHELP"})) {
    if (const rt::Procedure* help = rt::FindProcedure(kDesignerHelp); help && *help) rt::StartThread(*help);
  } else if (is({"?MENUHELPABOUT"})) {
    rt::SetKeycode(0);
    ShowDesignerAbout();
  } else if (use.rfind("?TOOLALIGN", 0) == 0 || use.rfind("?TOOLBORDER", 0) == 0) {
    // ?TOOLBORDERCOLOR begins with ?TOOLBORDER too, but it opens the colour choice and belongs to
    // no button group, so it is singled out.
    if (use != "?TOOLBORDERCOLOR") TakeToolButton(job, control);
    else ChooseBorderColor(job);
  } else if (is({"?TOOLFILLCOLOR"})) {
    ChooseFillColor(job);
  } else if (control > 0) {
    SelectAtMouse(job);
  }
}

void AlertKey(ReportJob& job) {
  const rt::KeyCode k = rt::Keycode();
  switch (k) {
    case rt::key::MouseRight:
      // Selecting comes first, because ShowContextMenu picks its menu by what is selected.
      SelectAtMouse(job);
      ShowContextMenu(job);
      rt::SetKeycode(0);
      RefreshCommandStates(job);
      break;
    case rt::key::MouseLeftDouble:
    case rt::key::Enter:
      // SELECTEDTYPE is 2 for a band and 1 for frames. With 0, nothing selected, Enter and the
      // double click do nothing.
      if (job.SELECTEDTYPE == 2) EditBandProperties(job);
      else if (job.SELECTEDTYPE == 1) EditFrameProperties(job);
      break;
    case rt::key::Tab:
    case kShiftTab:
    case kCtrlTab:
    case kCtrlShiftTab:
    case kCtrlF6:
    case kCtrlShiftF6: SelectByKey(job, k); break;
    case rt::key::Ctrl | rt::key::Left:
    case rt::key::Ctrl | rt::key::Up:
    case rt::key::Ctrl | rt::key::Right:
    case rt::key::Ctrl | rt::key::Down: NudgeSelection(job, k); break;
    default: break;
  }
}

void EventLoop(ReportJob& job, rt::Window& w) {
  while (w.Accept()) {
    const rt::Event e = w.event();
    if (job.FINDTARGETMODE != 0) {
      // pointing at the band a new band belongs to: nothing else acts,
      // not even a request to close
      InsertBand(job, job.FINDTARGETMODE);
      if (e.code == EventCode::CloseWindow || e.code == EventCode::CloseDown) w.RefuseClose();
      continue;
    }
    switch (e.code) {
      case EventCode::Accepted:
        // Accepted can also come from the keyboard or a menu, so the place is kept only for a left
        // click, and before Command can act on it.
        if (rt::Keycode() == rt::key::MouseLeft) {
          PressedMouseX = rt::MouseX();
          PressedMouseY = rt::MouseY();
          PressedControl = e.control;
        }
        Command(job, w, e.control);
        break;
      case EventCode::AlertKey: AlertKey(job); break;
      // Dragging switches the window's timer on, and each tick then calls TrackDrag. Drag and Drop
      // switch it off before FinishDrag, so no tick is asked for once the drag is settled.
      case EventCode::Dragging: w.Set(0, Prop::Timer, 1L); break;
      case EventCode::Drag:
      case EventCode::Drop:
        w.Set(0, Prop::Timer, 0L);
        FinishDrag(job);
        break;
      case EventCode::Timer: TrackDrag(job); break;
      case EventCode::CloseWindow:
        if (!CloseHandling(job, w)) w.RefuseClose();
        break;
      case EventCode::CloseDown:
        WriteSwitches();
        // A CloseDown is refused and turned into a CloseWindow, so that the Exit command, New and
        // a close of the window all meet the save question in one place, CloseHandling.
        w.Post(EventCode::CloseWindow);
        w.RefuseClose();
        break;
      case EventCode::OpenWindow:
        if (ShowPropertyBox != 0) StartPropertyBox();
        // The report's controls are made only now, when the window is open; RedrawPage below then
        // places them.
        RebuildLayout(job);
        job.SELECTEDTYPE = 0;
        RefreshCommandStates(job);
        RefreshNewBandCommands(job);
        RedrawPage(job);
        break;
      case EventCode::LoseWindowFocus: w.Set(0, Prop::Active, 1L); break;
      default: break;
    }
  }
}

}  // namespace

std::string FilePart(std::string_view path) {
  // Cuts at the last separator of either kind, so a\b/c.rpt gives c.rpt. A name without a
  // separator comes back whole, and a path that ends in one gives an empty string.
  const std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// ---- the designer ------------------------------------------------------------------

void ReportDesigner(ReportJob& job) {
  if (AppFrameThread != 0 || DesignerFrameThread != 0) {
    core::RefuseInBox(rt::ThreadContext::current().topWindow(), 0, RefusalText(kOneDesignerAtATime));
    return;
  }
  core::DesignerThread = rt::CurrentThread();
  CurrentReport = &job;
  DesignerRun run;

  SurveyHost(run);
  if (AppFrameThread == 0) {
    DesignerFrameThread = StartAndWait(&MDIFrameWindow, 2500);
    rt::PostEvent(EventCode::GainFocus, 0, DesignerFrameThread);
  }

  ShowPropertyBox = ShowMask = Metrics = 0;
  // Holds the window only if none exists yet. An existing RFormatter is borrowed and outlives the
  // run, while one made here is destroyed on return.
  std::unique_ptr<rt::Window> own;
  rt::Window* frame = RFormatter.get();
  if (!frame) {
    own = std::make_unique<rt::Window>(RFormatterDesc());
    frame = own.get();
  }
  rt::Window& w = *frame;
  job.WINDOW = &w;
  SetDesignWindow(&w);
  w.Open();
  w.Set(0, Prop::Text, "");
  AlertKeys(w);

  FillToolGroups(job, w);
  // One flag per band type, type t at index t - 1. At the start the three group types (3, 4 and 6)
  // are off and the other five are on; the context menu greys its New Band items by these flags.
  static constexpr BYTE enable[8] = {1, 1, 0, 0, 1, 0, 1, 1};
  std::copy(std::begin(enable), std::end(enable), std::begin(job.NEWBANDENABLE));
  job.DESKTOPCONTROL = ControlOf(w, "?STATICDESKTOPCONTROL");
  for (int i = 0; i < 6; ++i) job.HOTLINE[i] = ControlOf(w, "?HOTLINE" + std::to_string(i + 1));
  CreateHandles(job, w);

  // The default frame belongs to the job and is kept from one run to the next, so it is made and
  // initialized just once.
  if (!job.DEFAULTOBJECT) {
    job.DEFAULTOBJECT = std::make_shared<ReportFrame>();
    FrameInit(*job.DEFAULTOBJECT);
  }
  // the defaults' size without saved values follows the Metrics setting,
  // so it is read first
  LoadMetricsSetting();
  FrameDefaultsLoad(*job.DEFAULTOBJECT);
  TranslateDesignerFrame(w);
  PlatformCommands(w);

  EventLoop(job, w);

  FrameDefaultsSave(*job.DEFAULTOBJECT);
  RestoreHost(run);

  ClearSelection(job);
  // Only the controls go; the bands and frames stay in the job for its owner. ClearReportLayout,
  // by contrast, disposes of the objects as well.
  for (auto& f : job.OBJECTS) FrameDestroyControls(*f);
  for (auto& b : job.BANDS) BandDestroyControls(*b);
  for (long& c : job.SIZERCONTROL) {
    if (c) w.DestroyControl(static_cast<int>(c));
    // Zeroed so that no number of a destroyed control stays behind in the job.
    c = 0;
  }
  w.DrawBlank();
  w.Close();
  SetDesignWindow(nullptr);
  // The drawing functions return early when WINDOW is null, so a later call on this job does not
  // touch the closed window.
  job.WINDOW = nullptr;
  // Without this reset the test at the top of ReportDesigner would refuse every later call.
  AppFrameThread = DesignerFrameThread = 0;
  core::DesignerThread = 0;
  ShowMask = 0;
  CurrentReport = nullptr;
}

void RegisterReportDesigner() { SetReportDesigner(&ReportDesigner); }

// ---- the page --------------------------------------------------------------------

void RedrawPage(ReportJob& job) {
  rt::Window* w = job.WINDOW;
  if (!w) return;
  rt::WaitCursor wait;
  rt::Rect at = w->position();
  // Heights are doubled on screen while widths are not, and the margins leave room for the rulers.
  // With a paper width of 400 and indents of 40 and 30, the work area starts at x 50 and is 330
  // wide.
  at.w = job.PAPERWIDTH + 20;
  at.h = job.PAPERHEIGHT * 2 + 8;
  w->SetPosition(0, at);
  DrawRulers(job);
  if (job.DESKTOPCONTROL)
    w->SetPosition(static_cast<int>(job.DESKTOPCONTROL),
                   rt::Rect{job.LEFTINDENT + 10, 10, job.PAPERWIDTH - job.LEFTINDENT - job.RIGHTINDENT,
                            job.PAPERHEIGHT * 2 - job.TOPINDENT - job.BOTTOMINDENT + 8});
  long sum = 0;
  for (auto& band : job.BANDS) {
    // Bands are stacked in list order with 8 units after each: heights of 30 and 50 give starts of
    // 0 and 38, and a third band would start at 96. The start is set before the refresh calls, so
    // that they find the new value.
    band->STARTPOSITION = sum;
    BandRefresh(*band);
    RefreshBandFrames(job, *band);
    sum += band->RECTANGLE->HEIGHT + 8;
  }
  ShowDesignerCaption(job);
}

void DrawRulers(ReportJob& job) {
  rt::Window* w = job.WINDOW;
  if (!w) return;
  const long paper = job.PAPERWIDTH;
  const long height = job.PAPERHEIGHT * 2 + 18;
  job.HRULELENGTH = paper;
  // Wipes the earlier drawing first, so switching Metrics leaves no marks of the old scale.
  w->DrawBlank();
  w->DrawBox(0, 0, 10, height, 0xC0C0C0, 0xC0C0C0);
  w->DrawBox(paper + 10, 0, 11, height, 0xC0C0C0, 0xC0C0C0);
  w->DrawBox(10, 0, paper, 10, 0xFFFFFF, 0xC0C0C0);
  constexpr long kWindowText = 0x80000008;
  w->DrawLine(10, 0, paper, 0, kWindowText);
  const bool metric = Metrics != 0;
  // Tick length and label depend on the distance from the ruler's start. Metric ticks come every 2
  // units: 60 gets length 8 and the label 3, 50 gets length 4, 24 keeps 2. Otherwise they come
  // every 3 units: 96 gets length 9 and the label 2, 24 gets 7, 12 gets 5, 6 gets 3.
  for (long x = 10; x <= paper + 10; x += metric ? 2 : 3) {
    const long d = x - 10;
    long length = 2;
    std::optional<long> label;
    if (metric) {
      if (d % 20 == 0) length = 8, label = d / 20;
      else if (d % 10 == 0) length = 4;
    } else {
      if (d % 48 == 0) length = 9, label = d / 48;
      else if (d % 24 == 0) length = 7;
      else if (d % 12 == 0) length = 5;
      else if (d % 6 == 0) length = 3;
    }
    w->DrawLine(x, 0, 0, length, kWindowText);
    if (label) w->DrawText(x + 1, 2, std::to_string(*label), kWindowText);
  }
}

// The caption is the designer window's own, so that the windows list of
// the host's frame names it and the host's title stays the program's; the
// designer's own frame, which holds nothing else, carries it too.
void ShowDesignerCaption(ReportJob& job) {
  const std::string caption = ReportKitText("Report Formatter", "Редактор отчетов", "ReportFormatter", kDeskTop) +
                              " \"" + ReportKindTitle(Clip(job.REPORTTYPE)) + "\" (" +
                              text::Upper(FilePart(Clip(job.FILENAME))) + ") - " + Clip(job.REPORTNAME);
  if (job.WINDOW) job.WINDOW->Set(0, Prop::Text, caption);
  if (AppFrameThread == 0)
    if (rt::Window* own = FrameOf(DesignerFrameThread)) own->Set(0, Prop::Text, caption);
}

void RebuildLayout(ReportJob& job) {
  rt::WaitCursor wait;
  CreateLayoutControls(job, true);
  PlaceUserVariables(job);
}

void ClearReportLayout(ReportJob& job) {
  // The selection goes before the objects it refers to are disposed of.
  ClearSelection(job);
  for (auto& f : job.OBJECTS) {
    FrameDestroyControls(*f);
    FrameDispose(*f);
  }
  for (auto& b : job.BANDS) {
    BandDestroyControls(*b);
    BandDispose(*b);
  }
  job.OBJECTS.clear();
  job.BANDS.clear();
  job.SELOBJECTS.clear();
  auto& tree = job.LEVELQUEUE;
  // Goes backwards, so that erasing an entry does not shift those still to be visited. Nodes with
  // memory of their own are unbound from the expression names first, while the name can still be
  // read.
  for (std::size_t i = tree.size(); i-- > 0;) {
    DictionaryEntry& e = tree[i];
    if (e.MEMORYALLOCATED()) {
      expr::Unbind(Clip(e.owned->FIELDNAME));
      tree.erase(tree.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const long level = e.LEVEL < 0 ? -e.LEVEL : e.LEVEL;
    if (level == 0) break;  // the "User Variables" root
    // Levels 1 and 2 stay, with the sign removed: -2 becomes 2. Deeper entries are erased.
    if (level == 1 || level == 2) {
      e.LEVEL = level;
      continue;
    }
    tree.erase(tree.begin() + static_cast<std::ptrdiff_t>(i));
  }
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
}

void RefreshCommandStates(ReportJob& job) {
  // The handles are placed on every call, so any change of the selection followed by this function
  // moves them too.
  PlaceHandles(job);
  rt::Window* pw = job.WINDOW;
  if (!pw) return;
  rt::Window& w = *pw;
  const BYTE t = job.SELECTEDTYPE;
  const ReportBand* band = t == 2 ? CurrentBand(job) : nullptr;
  Enable(w, "?MENUBANDCREATE", true);
  Enable(w, "?MENUBANDPROPERTIES", t == 2);
  Enable(w, "?MENUBANDDELETE", t == 2 && BandDeleteAllowed(job));
  // A group break band takes no frames; the context menu greys New frame under the same condition.
  Enable(w, "?MENUOBJECTCREATE", t == 2 && !(band && band->BANDTYPE == kGroupBreak));
  for (std::string_view use : {"?MENUOBJECTPROPERTIES", "?MENUOBJECTDELETE", "?MENUOBJECTCUT", "?MENUOBJECTCOPY",
                               "?TOOLOBJECTCUT", "?TOOLOBJECTCOPY", "?TOOLFILLCOLOR", "?TOOLBORDERCOLOR"})
    Enable(w, use, t == 1);
  for (std::string_view use : {"?MENUOBJECTPASTE", "?TOOLOBJECTPASTE"}) Enable(w, use, t == 2 && PasteAllowed(job));
  Enable(w, "?TOOLFONT", t == 1 || t == 2);
  // bound to the reference frame, or to dummies and disabled
  BindToolButtons(job);
}

// ---- the File commands ---------------------------------------------------------------

void NewReportCommand(ReportJob& job) {
  // Nothing is emptied here. The request travels with the posted CloseDown through the event loop
  // to CloseHandling, so that New asks about unsaved changes just as Exit does.
  NewReportRequest = 1;
  if (job.WINDOW) job.WINDOW->Post(EventCode::CloseDown);
}

namespace {
// The report folder SEARCHPATH as the program opens it, made when missing;
// nullopt (after the stop message) when it cannot be made. Blank: none.
std::optional<std::string> ReportFolder(ReportJob& job) {
  std::string folder = Clip(job.SEARCHPATH);
  // An empty string means that no folder is set, which is not a failure; only nullopt tells the
  // caller to give up.
  if (folder.empty() || folder == "." || folder == "..") return std::string();
  std::error_code ec;
  std::string resolved = std::filesystem::path(core::ProgramPath(folder)).lexically_normal().string();
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  if (!std::filesystem::is_directory(resolved, ec)) std::filesystem::create_directories(resolved, ec);
  // The folder is tested again instead of trusting the result of the creation, so one that
  // appeared in the meantime is accepted. The error code overloads keep a file system failure from
  // throwing.
  if (!std::filesystem::is_directory(resolved, ec)) {
    rt::StopBox("Invalid path " + folder);
    return std::nullopt;
  }
  return resolved;
}

// Runs a file operation on FILENAME as the program opens it.
template <class F>
bool OnReportFile(ReportJob& job, F&& work) {
  const std::string named = job.FILENAME;
  // The full path is in place only while work runs; afterwards the name as given returns, for the
  // caption and later saves. A FILENAME set inside work is therefore lost.
  job.FILENAME = core::ProgramPath(Clip(named));
  const bool ok = work();
  job.FILENAME = named;
  return ok;
}
}  // namespace

void OpenReportCommand(ReportJob& job) {
  // Kept because loading can replace REPORTTYPE with the kind stored in the file; the two are
  // compared after the load.
  const std::string kept = job.REPORTTYPE;
  const std::optional<std::string> folder = ReportFolder(job);
  if (!folder) return;
  // The dialog starts in the report folder; the process's current
  // directory, which other threads' relative names depend on, stays.
  rt::FileDialogArgs args;
  args.kind = rt::FileDialogKind::OpenExisting;
  args.title = ReportKitText("Open report file", "Открыть файл отчета", "Caption:OpenReportDialog", kDeskTop) +
               " \"" + Clip(kept) + "\"";
  args.patterns = ReportKitText("Report Files (*.rpt)", "Файлы отчетов (*.rpt)", "ReportFiles", kDeskTop) + "|*.rpt";
  const std::string current = Clip(job.FILENAME);
  // Only the file part of the present name is joined to the folder: /app/reports and old/sales.rpt
  // give /app/reports/sales.rpt.
  args.initial = folder->empty() ? current : *folder + "/" + FilePart(current);
  const std::optional<std::string> chosen = rt::FileDialog(args);
  if (!chosen) return;
  // unsaved changes are not dropped without the question
  if (!AskToSave(job)) return;
  // The present report is given up only from here on. A folder that cannot be made, a cancelled
  // dialog or a cancelled save question has already returned with the report untouched.
  ClearReportLayout(job);
  job.FILENAME = *chosen;
  const bool loaded = OnReportFile(job, [&] {
    bool ok = ReportFileOpen(job, kReportWriteMode);
    if (ok) ok = ReportFileLoad(job);
    ReportFileClose(job);
    return ok;
  });
  // A report read only in part (warned) is kept to look at, but a Save
  // must not overwrite the file with that part: it asks for a name.
  if (!loaded) job.FILENAME.clear();
  if (loaded && Clip(job.REPORTTYPE) != Clip(kept)) {
    constexpr std::string_view kSection = "ReportTypeErrorMessage";
    const std::string message =
        Clip(job.FILENAME) + "  " +
        ReportKitText("file contain report of type", "файл содержит отчет вида", "Message1", kSection) + " \"" +
        ReportKindTitle(Clip(job.REPORTTYPE)) + "\" " +
        ReportKitText(". You can edit this report and save as report of type",
                      ". Вы можете его отредактировать и сохранить как отчет вида", "Message2", kSection) +
        " \"" + ReportKindTitle(Clip(kept)) + "\" ";
    rt::ShowMessage(message, ReportKitText("Attention", "Внимание", "Caption", kSection), rt::icon::Exclamation,
                    rt::button::Ok, rt::button::Ok);
    // The designer keeps its own report kind, and the cleared name sends the next Save to Save As,
    // so the file of the other kind is not overwritten.
    job.FILENAME.clear();
    job.REPORTTYPE = kept;
  }
  // The controls must exist before RedrawPage can place them. This also runs after a failed load,
  // to show what was read.
  RebuildLayout(job);
  RedrawPage(job);
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
  job.MODIFIEDFLAG = 0;
}

bool SaveReportCommand(ReportJob& job) {
  if (Blank(job.FILENAME)) return SaveReportAsCommand(job);
  const bool ok = OnReportFile(job, [&] {
    bool written = ReportFileOpen(job, kReportWriteMode);
    if (written) written = ReportFileSave(job);
    ReportFileClose(job);
    return written;
  });
  // a failed write leaves the changes unsaved: leaving asks again
  if (ok) job.MODIFIEDFLAG = 0;
  return ok;
}

bool SaveReportAsCommand(ReportJob& job) {
  const bool ok = SaveReportAs(job);
  // Refreshed whatever the outcome, since a successful save may have given the report another
  // name.
  ShowDesignerCaption(job);
  return ok;
}

void PrintLayoutCommand(ReportJob& job) {
  ClearSelection(job);
  // the page stays drawn under the preview of its layout
  PrintLayout(job);
  RedrawPage(job);
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
}

void ReportPropertiesCommand(ReportJob& job) {
  // A result of 1 stands for changed settings; with any other the page is left as drawn.
  if (PageLayoutWindow(job) == 1) RedrawPage(job);
}

// ---- the context menu -------------------------------------------------------------------

void ShowContextMenu(ReportJob& job) {
  auto text = [](std::string_view english, std::string_view russian, std::string_view key, std::string_view section) {
    return ReportKitText(english, russian, key, section);
  };
  // A leading ~ greys an entry but does not remove it, so the numbers of the entries after it stay
  // the same.
  auto off = [](bool disabled) { return std::string(disabled ? "~" : ""); };
  if (job.SELECTEDTYPE == 1 && job.SELOBJECTS.size() == 1) {
    constexpr std::string_view s = "PopupFrame";
    const int choice = rt::PopupMenu(text("&Properties", "&Свойства", "Properties", s) + "|" +
                                     text("&Font", "&Шрифт", "Font", s) + "|-|" + text("&Cut", "&Вырезать", "Cut", s) +
                                     "|" + text("&Copy", "&Копировать", "Copy", s) + "|-|" +
                                     text("&Delete", "&Удалить", "Delete", s));
    // Separators take no number: Cut is choice 3 although a line stands between it and Font.
    switch (choice) {
      case 1: EditFrameProperties(job); break;
      case 2: ChooseFont(job, false); break;
      case 3: CutFrame(job); break;
      case 4: CopyFrame(job); break;
      case 5: DeleteFrame(job); break;
      default: break;
    }
    return;
  }
  if (job.SELECTEDTYPE == 1 && job.SELOBJECTS.size() > 1) {
    AlignmentMenu(job);
    return;
  }
  // Read before the menu opens, because the mouse moves to pick an entry, and the new or pasted
  // frame belongs where the click was.
  const long mx = rt::MouseX(), my = rt::MouseY();
  if (job.SELECTEDTYPE == 2) {
    constexpr std::string_view s = "PopupBand";
    const ReportBand* band = CurrentBand(job);
    const bool sorting = band && band->BANDTYPE == kGroupBreak;
    const bool detail = band && band->BANDTYPE == kDetail;
    // Reads the state RefreshCommandStates gave the window's own menu item, so both menus agree on
    // whether a detail band can be deleted.
    const bool deleteOff = detail && job.WINDOW && !Enabled(*job.WINDOW, "?MENUBANDDELETE");
    const int choice = rt::PopupMenu(
        off(sorting) + text("&New frame", "&Новый кадр", "NewFrame", s) + "|-|" + off(!PasteAllowed(job)) +
        text("&Paste frame", "&Вставить кадр", "PasteFrame", s) + "|-|" +
        text("Band &Properties", "&Свойства секции", "BandProperties", s) + "|" + off(sorting) +
        text("Band &Font", "&Шрифт секции", "BandFont", s) + "|-|" + off(deleteOff) +
        text("&Delete Band", "&Удалить секцию", "DeleteBand", s));
    switch (choice) {
      case 1: NewFrame(job, mx, my, false); break;
      case 2: PasteFrame(job, mx, my, false); break;
      case 3: EditBandProperties(job); break;
      case 4: ChooseFont(job, false); break;
      case 5: DeleteBand(job); break;
      default: break;
    }
    return;
  }
  constexpr std::string_view s = "PopupReport";
  std::string bands;
  static constexpr std::string_view items[8] = {
      "?MENUBANDCREATEPAGEHEADER",  "?MENUBANDCREATEREPORTHEADER", "?MENUBANDCREATEGROUPBREAK",
      "?MENUBANDCREATEGROUPHEADER", "?MENUBANDCREATEDETAIL",       "?MENUBANDCREATEGROUPFOOTER",
      "?MENUBANDCREATEREPORTFOOTER", "?MENUBANDCREATEPAGEFOOTER"};
  for (int t = 1; t <= 8; ++t) {
    // Takes the wording from the window's menu, so both menus read alike; an empty text falls back
    // to the name of the band type.
    std::string item = job.WINDOW ? job.WINDOW->Get(job.WINDOW->Control(items[t - 1]), Prop::Text) : std::string();
    if (item.empty()) item = BandTypeText(t);
    if (t > 1) bands += "|";
    bands += off(job.NEWBANDENABLE[t - 1] == 0) + item;
  }
  const int choice = rt::PopupMenu(text("Report &Properties", "&Свойства отчета", "ReportProperties", s) + "|" +
                                   text("Report &Font", "&Шрифт отчета", "ReportFont", s) + "|" +
                                   text("&New Band", "&Новая секция", "NewBand", s) + "{" + bands + "}");
  // The New Band entry takes no number itself; its eight items follow the first two entries as 3
  // to 10. Choice 7 is thus band type 5, the detail band.
  if (choice == 1) ReportPropertiesCommand(job);
  else if (choice == 2) ChooseFont(job, true);
  else if (choice >= 3 && choice <= 10) InsertBand(job, choice - 2);
}

}  // namespace kest::designer
