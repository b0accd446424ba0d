/*
 * Lets the user pick the current printer from a list of names read once, before the window opens.
 * The rows are added in the order of those names, so a row number leads straight back to its name.
 * The choice takes effect on OK alone; the window's place is restored after opening and saved
 * before closing, however the dialog ends.
 */
#include "core/printer_setup.h"

#include <string>
#include <vector>

#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/print/printer.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/runtime.h"

namespace kest::core {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

namespace {

// Serves both as the settings section of the window's place and as the name the procedure is
// registered under, so changing it affects both.
constexpr char kSection[] = "Setup:Printer";

rt::WindowDesc PrinterSetupDesc() {
  rt::WindowDesc d;
  d.label = "PRINTSETUP$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Выбор принтера(1191)";
  d.titleNumber = 1191;
  d.icon = "Print.ico";
  d.at = rt::Rect{0, 0, 220, 124};
  rt::AddControl(d, "?PROMPT", ControlType::Prompt, {8, 6, 200, 10}, "Принтеры:(1192)", 1192);
  rt::ControlDesc& list = rt::AddControl(d, "?PRINTERS", ControlType::List, {8, 18, 204, 64});
  list.format = "200L(2)";
  rt::ControlDesc& none = rt::AddControl(d, "?NOPRINTER", ControlType::String, {8, 86, 204, 10},
                                         "Принтер не установлен: отчеты печатаются в файл PDF.(1193)", 1193);
  none.hide = true;
  rt::ControlDesc ok = rt::Button("?OK", {108, 102, 50, 14}, "OK(1)", 1, "ok.gif");
  ok.defaultButton = true;
  d.controls.push_back(ok);
  d.controls.push_back(rt::Button("?CANCEL", {162, 102, 50, 14}, "Отменить(2)", 2, "cancel.gif"));
  return d;
}

}  // namespace

void Setup_Printer() {
  ProcedureFrame frame;
  const std::vector<std::string> printers = print::PrinterNames();
  rt::Window w(PrinterSetupDesc());
  w.Open();
  RestoreWindowPlace(SettingsFile, kSection);
  const int list = w.Control("?PRINTERS");
  std::vector<rt::ListRow> rows;
  // The current printer's row counted from 1; 0 means that its name is not in the list.
  long current = 0;
  for (const std::string& name : printers) {
    rows.push_back(rt::ListRow{{name}});
    if (name == print::CurrentPrinterName()) current = static_cast<long>(rows.size());
  }
  w.SetRows(list, rows);
  // With three printers and the second one current, row 2 is highlighted. A current name that is
  // not listed falls back to row 1, and an empty list selects 0, no row.
  w.Set(list, Prop::Selected, current != 0 ? current : (rows.empty() ? 0L : 1L));
  if (printers.empty()) {
    w.Set(w.Control("?NOPRINTER"), Prop::Hide, 0L);
    w.Set(w.Control("?OK"), Prop::Disable, 1L);
  }
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code != rt::EventCode::Accepted) continue;
    if (e.control == w.Control("?OK")) {
      const long row = w.GetLong(list, Prop::Selected);
      // Rows count from 1 and the vector from 0, so row 2 takes printers[1]. The check keeps a
      // selection of 0 from becoming a huge index.
      if (row >= 1 && row <= static_cast<long>(printers.size())) {
        print::SetCurrentPrinterName(printers[static_cast<std::size_t>(row - 1)]);
        frame.response = response::Completed;
      }
      // Closing is posted instead of leaving the loop here, so the window handles it as an event
      // before the place is saved.
      w.Post(rt::EventCode::CloseWindow);
    } else if (e.control == w.Control("?CANCEL")) {
      w.Post(rt::EventCode::CloseWindow);
    }
  }
  SaveWindowPlace(SettingsFile, kSection);
  w.Close();
}

void RegisterPrinterSetup() { rt::RegisterProcedure(kSection, &Setup_Printer); }

}  // namespace kest::core
