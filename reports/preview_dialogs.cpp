/*
 * Builds and runs the small modal dialogs of the print preview. Each one describes its window,
 * binds the input controls to long variables, opens the window and handles events in an accept
 * loop until a button ends it. The print and jump dialogs edit local copies and hand a choice on
 * when OK is pressed, while the display dialog edits the caller's variables directly. Out-of-range
 * input is clamped and shown again. Printing without the copies uses the same window description,
 * narrowed before the window is made from it.
 */
#include "reports/preview_dialogs.h"

#include <algorithm>
#include <string>

#include "platform/print/printer.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"
#include "reports/printer_settings.h"

namespace kest::reports {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// Labels for the sample sheets ?PAGE1 to ?PAGE9, three per stack. Collated, each stack is one copy
// holding pages 3, 2, 1; in the table below, each stack is one page repeated three times.
constexpr const char* kCollated[] = {"  3", "  2", "  1", "  3", "  2", "  1", "  3", "  2", "  1"};
constexpr const char* kUncollated[] = {"  1", "  1", "  1", "  2", "  2", "  2", "  3", "  3", "  3"};

// Returns the control it was given, so a message number can be set inside the expression that adds
// the control.
rt::ControlDesc& WithMsg(rt::ControlDesc& c, int number) {
  c.msgNumber = number;
  return c;
}

rt::WindowDesc PrintWindow() {
  rt::WindowDesc d = rt::ModalDialog("P23$REPORTWINDOW", "Печать отчета(561)", 561, {0, 0, 246, 160});
  rt::AddControl(d, "?PANEL1", ControlType::Panel, {4, 4, 238, 24});
  rt::AddControl(d, "?PRINTERNAME", ControlType::String, {8, 7, 230, 9}, "PrinterName").parent = "?PANEL1";
  rt::AddControl(d, "?PRINTERPORT", ControlType::String, {8, 16, 230, 9}, "PrinterPort").parent = "?PANEL1";
  rt::AddControl(d, "?GROUPPRINTCOPY", ControlType::Group, {4, 32, 110, 100}, "Копии(562)", 562);
  rt::AddControl(d, "?PROMPT:COPYREPORT", ControlType::Prompt, {10, 44, 50, 10}, "Число копий:(563)", 563);
  WithMsg(rt::AddSpin(d, "?COPYREPORT", {64, 43, 40, 12}, 1, 100), 564);
  WithMsg(rt::AddControl(d, "?COLLATE", ControlType::Check, {10, 60, 90, 10}, "Сортировать(565)", 565), 566);
  // Each sheet is drawn a little right of and below the one before it in its stack. For i = 4,
  // stack and place are both 1, so ?PAGE5 sits at x 14 + 32 + 4 = 50 and y 76 + 6 = 82.
  for (int i = 0; i < 9; ++i) {
    const long stack = i / 3;
    const long place = i % 3;
    rt::AddControl(d, "?PAGE" + std::to_string(i + 1), ControlType::String,
                   {14 + stack * 32 + place * 4, 76 + place * 6, 14, 18}, kCollated[i]);
  }
  rt::AddControl(d, "?OPTIONPAGE", ControlType::Option, {118, 32, 124, 100}, "Cтраницы(567)", 567);
  const char* radios[] = {"Все", "Текущая", "Отмеченные", "Не отмеченные", "Диапазон", "Четные", "Нечетные"};
  // The order of the radios must match PageOption, because a radio's value is its position. The
  // fifth (i = 4) has text 576, message 577 and value 5, which is kPageRange.
  for (int i = 0; i < 7; ++i) {
    auto& r = rt::AddControl(d, "?OPTIONPAGE:RADIO" + std::to_string(i + 1), ControlType::Radio,
                             {124, 42 + i * 10, 110, 10}, std::string(radios[i]) + "(" + std::to_string(568 + 2 * i) + ")",
                             568 + 2 * i);
    r.msgNumber = 569 + 2 * i;
    r.value = std::to_string(i + 1);
    r.parent = "?OPTIONPAGE";
  }
  rt::AddControl(d, "?PAGEPROMPT1", ControlType::Prompt, {124, 114, 14, 10}, "с(582)", 582);
  WithMsg(rt::AddControl(d, "?PRINTPAGE1", ControlType::Spin, {140, 113, 36, 12}), 583);
  rt::AddControl(d, "?PAGEPROMPT2", ControlType::Prompt, {178, 114, 12, 10}, "по(584)", 584);
  WithMsg(rt::AddControl(d, "?PRINTPAGE2", ControlType::Spin, {192, 113, 40, 12}), 585);
  auto& ok = WithMsg(rt::AddControl(d, "?OKBUTTON", ControlType::Button, {118, 138, 60, 16}, "&Печать(9)", 9), 561);
  ok.defaultButton = true;
  WithMsg(rt::AddControl(d, "?CANCELBUTTON", ControlType::Button, {182, 138, 60, 16}, "Отменить(2)", 2), 586);
  return d;
}

// The dialog without its copies: the page choice takes the left side and
// the window is as wide as it.
void LeaveOutCopies(rt::WindowDesc& d) {
  // Equals the page group's x of 118 less the left margin of 4, so that group lands at x 4 and the
  // window shrinks from 246 to 132 units.
  constexpr long kCopiesWidth = 114;  // the copies group and the gap after it
  d.at.w -= kCopiesWidth;
  for (rt::ControlDesc& c : d.controls) {
    // The length test catches ?PAGE1 to ?PAGE9, which have six characters, but spares ?PAGEPROMPT1
    // and ?PAGEPROMPT2, which the range fields still need.
    if (c.use == "?GROUPPRINTCOPY" || c.use == "?PROMPT:COPYREPORT" || c.use == "?COPYREPORT" ||
        c.use == "?COLLATE" || (c.use.rfind("?PAGE", 0) == 0 && c.use.size() <= 6)) {
      // Hidden rather than removed: PreviewPrintDialog still looks up the copies and collate
      // controls by name and dereferences the result.
      c.hide = true;
    } else if (c.use == "?PANEL1" || c.use == "?PRINTERNAME" || c.use == "?PRINTERPORT") {
      c.at.w -= kCopiesWidth;
    } else if (c.at.x >= kCopiesWidth) {
      c.at.x -= kCopiesWidth;
    }
  }
}

}  // namespace

// The controls are bound to locals, and options is written in the OK branch alone, which is how
// leaving any other way keeps it unchanged. The page choice starts at all pages and collation
// starts on, whatever options holds.
bool PreviewPrintDialog(PreviewPrintOptions& options, long page_count, bool askCopies) {
  long copies = askCopies ? std::clamp(options.copies, 1L, 100L) : 1L;
  long from = options.from;
  long to = options.to;
  long collate = 1;
  long option = kAllPages;
  rt::WindowDesc desc = PrintWindow();
  if (!askCopies) LeaveOutCopies(desc);
  rt::FindControl(desc, "?COPYREPORT")->variable = rt::Bind(copies);
  rt::FindControl(desc, "?COLLATE")->variable = rt::Bind(collate);
  rt::FindControl(desc, "?OPTIONPAGE")->variable = rt::Bind(option);
  rt::FindControl(desc, "?PRINTPAGE1")->variable = rt::Bind(from);
  rt::FindControl(desc, "?PRINTPAGE2")->variable = rt::Bind(to);
  rt::Window w(desc);
  w.Open();
  const int copies_spin = w.Control("?COPYREPORT");
  const int collate_box = w.Control("?COLLATE");
  const int group = w.Control("?OPTIONPAGE");
  const int first = w.Control("?PRINTPAGE1");
  const int last = w.Control("?PRINTPAGE2");
  // The two range fields limit each other: the first page runs from 1 up to the last, and the last
  // from the first up to the page count.
  w.Set(first, Prop::RangeLow, 1L);
  w.Set(first, Prop::RangeHigh, to);
  w.Set(last, Prop::RangeLow, from);
  w.Set(last, Prop::RangeHigh, page_count);
  const PrinterSettings printer = CurrentPrinterSettings();
  w.Set(w.Control("?PRINTERNAME"), Prop::Text, printer.device);
  w.Set(w.Control("?PRINTERPORT"), Prop::Text, printer.port);
  if (page_count == 1) w.Set(group, Prop::Disable, 1L);
  // The range fields stay disabled until the range radio is chosen, since the dialog opens on all
  // pages.
  w.Set(first, Prop::Disable, 1L);
  w.Set(last, Prop::Disable, 1L);
  w.Display();
  bool printed = false;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code == EventCode::Rejected) {
      // A spin box keeps its value within its range.
      w.Update(e.control);
      // The order matters: from is held to the current to, then to is held to the new from, so
      // from never ends up above to. With to at 5, a from of 9 becomes 5. The max calls keep each
      // upper bound from falling below its lower one, which std::clamp requires.
      copies = std::clamp(copies, 1L, 100L);
      from = std::clamp(from, 1L, std::max(1L, to));
      to = std::clamp(to, from, std::max(from, page_count));
      // Puts the clamped value back on the control before the Update below reads that control
      // again.
      w.Display(e.control);
    }
    // A rejected entry goes on as well, so that its corrected value also refreshes the limits and
    // states that depend on it.
    if (e.code != EventCode::Accepted && e.code != EventCode::NewSelection && e.code != EventCode::Rejected) continue;
    w.Update(e.control);
    if (e.control == copies_spin) {
      // With a single copy or a single page both orders come out the same, so collation needs at
      // least two of each.
      w.Set(collate_box, Prop::Disable, copies < 2 || page_count < 2 ? 1L : 0L);
    } else if (e.control == collate_box && e.code == EventCode::Accepted) {
      for (int i = 0; i < 9; ++i)
        w.Set(w.Control("?PAGE" + std::to_string(i + 1)), Prop::Text, collate != 0 ? kCollated[i] : kUncollated[i]);
    } else if (e.control == group && e.code == EventCode::Accepted) {
      // This is the value for Disable, so 0 opens the fields for a range and 1 closes them for the
      // other choices.
      const long range = option == kPageRange ? 0L : 1L;
      w.Set(first, Prop::Disable, range);
      w.Set(last, Prop::Disable, range);
    } else if (e.control == first) {
      // Moves the other field's limit along: once the first page is 4, the last page cannot be set
      // below 4.
      w.Set(last, Prop::RangeLow, from);
    } else if (e.control == last) {
      w.Set(first, Prop::RangeHigh, to);
    } else if (e.control == w.Control("?OKBUTTON") && e.code == EventCode::Accepted) {
      w.Update();
      options.option = option;
      // For any other choice the caller's earlier range is left as it was.
      if (option == kPageRange) {
        options.from = from;
        options.to = to;
      }
      options.copies = copies;
      // With the copies left out, the hidden box still leaves the local at 1, so 0 has to be
      // written explicitly. The copies were already fixed at 1 at the start.
      options.collate = askCopies ? collate : 0;
      printed = true;
      w.EndLoop();
    } else if (e.control == w.Control("?CANCELBUTTON") && e.code == EventCode::Accepted) {
      w.EndLoop();
    }
  }
  w.Close();
  return printed;
}

// Bound straight to the caller's variables, so edits take effect there as they are made and
// closing the dialog does not undo them.
void PreviewDisplayDialog(long& across, long& down) {
  rt::WindowDesc d =
      rt::ModalDialog("P22$SELECTWINDOW", "Изменение параментров просмотра отчета(557)", 557, {0, 0, 150, 74});
  rt::AddControl(d, "?GROUP1", ControlType::Group, {4, 4, 142, 46}, "Показ страниц(558)", 558);
  rt::AddControl(d, "?GROUP2", ControlType::Group, {10, 14, 62, 30}, "Столбцов(559)", 559);
  rt::AddSpin(d, "?INPUT:PAGESACROSS", {18, 26, 40, 12}, 1, 10, "@n2").variable = rt::Bind(across);
  rt::AddControl(d, "?GROUP3", ControlType::Group, {78, 14, 62, 30}, "Рядов(560)", 560);
  rt::AddSpin(d, "?INPUT:PAGESDOWN", {86, 26, 40, 12}, 1, 10, "@n2").variable = rt::Bind(down);
  rt::AddControl(d, "?OK", ControlType::Button, {50, 54, 50, 16}, "OK(1)", 1).defaultButton = true;
  rt::Window w(d);
  w.Open();
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code == EventCode::Accepted || e.code == EventCode::NewSelection || e.code == EventCode::Rejected) {
      w.Update(e.control);
      // Runs before the OK test, so the values are back within 1 to 10 when OK ends the loop; an
      // entry of 12 becomes 10.
      across = std::clamp(across, 1L, 10L);
      down = std::clamp(down, 1L, 10L);
      if (e.code == EventCode::Rejected) w.Display(e.control);
      if (e.control == w.Control("?OK") && e.code == EventCode::Accepted) w.EndLoop();
    }
  }
  w.Close();
}

// Typing changes chosen, and result takes it over on OK. Cancelling therefore returns current
// exactly as passed in, without clamping.
long PreviewJumpDialog(long current, long page_count) {
  long chosen = current;
  long result = current;
  rt::WindowDesc d = rt::ModalDialog("P21$JUMPWINDOW", "Перейти к странице отчета(553)", 553, {0, 0, 150, 48});
  rt::AddControl(d, "?JUMPPROMPT", ControlType::Prompt, {8, 9, 40, 10}, "&Страница:(536)", 536);
  // The max keeps the range valid when there are no pages: it becomes 1 to 1 instead of 1 to 0.
  auto& page = WithMsg(rt::AddSpin(d, "?JUMPPAGE", {52, 8, 50, 12}, 1, std::max(1L, page_count), "@n5"), 554);
  page.variable = rt::Bind(chosen);
  WithMsg(rt::AddControl(d, "?OKBUTTON", ControlType::Button, {20, 28, 50, 16}, "OK(1)", 1), 555).defaultButton = true;
  WithMsg(rt::AddControl(d, "?CANCELBUTTON", ControlType::Button, {78, 28, 50, 16}, "О&тменить(2)", 2), 556);
  rt::Window w(d);
  w.Open();
  while (w.Accept()) {
    const rt::Event& e = w.event();
    if (e.code == EventCode::Rejected || e.code == EventCode::Accepted || e.code == EventCode::NewSelection) {
      w.Update(e.control);
    }
    if (e.control == w.Control("?JUMPPAGE")) {
      chosen = std::clamp(chosen, 1L, std::max(1L, page_count));
      w.Display(e.control);
    }
    if (e.code != EventCode::Accepted) continue;
    if (e.control == w.Control("?OKBUTTON")) {
      w.Update();
      // Clamped again because the Update just before may have read a fresh value from the page
      // field. With 12 pages, 40 gives 12 and 0 gives 1.
      result = std::clamp(chosen, 1L, std::max(1L, page_count));
      w.EndLoop();
    } else if (e.control == w.Control("?CANCELBUTTON")) {
      w.EndLoop();
    }
  }
  w.Close();
  return result;
}

}  // namespace kest::reports
