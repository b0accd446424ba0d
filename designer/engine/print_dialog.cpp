/*
 * Lets the user choose how a report is printed and sends the prepared pages to the print sink.
 * ReportPrintDialog builds its window from a description, binds the controls to local variables
 * and copies them into the ReportJob once OK has passed its checks; page texts go through
 * ParsePageRanges on the way. It then calls PrintPreparedPages, which picks pages from
 * PRINTPREVIEWQUEUE by the job's fields, so those fields must be set before that call.
 * ReplaceInFile stands apart from this path: it patches a file on disk and uses no job.
 */
#include "designer/engine/print_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <cctype>

#include "core/lang_text.h"
#include "core/number_texts.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "designer/base/texts.h"
#include "platform/print/printer.h"
#include "platform/print/sink.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr long kPagesRefused = 8026;  // a page list that is not numbers and ranges
constexpr long kNoPrinter = 8027;     // printing asked for with no printer set up

constexpr std::string_view kSection = "PrintDialog";
constexpr long kPrinterCheck = 100;  // hundredths of a second between looks at the current printer
// Smallest read size of ReplaceInFile in bytes; a search text longer than half of this makes the
// chunk grow.
constexpr std::size_t kChunk = 36862;

std::string T(std::string_view english, std::string_view russian, std::string_view key) {
  return ReportKitText(english, russian, key, kSection);
}

// The dialog's words, looked up anew at each construction. `all`, `some` and the parts of
// `parities` are also compared as values: PAGESOPTION holds the text of the chosen radio button,
// so it matches only while the same language is in use.
struct Texts {
  std::string caption, document, printer, copies, collate, pages, all, some, help1, help2, parity, parities, ok,
      cancel, to_file, total, totalOne, totalFew;
  Texts()
      : caption(T("Print Dialog", "Печать", "Caption")),
        document(T("Document:", "Документ:", "PDWReportNameString")),
        printer(T("Printer:", "Принтер:", "PDWPrinterString")),
        copies(T("&Copies:", "&Копий:", "PDWCopiesPrompt")),
        collate(T("Collate copies", "Копии в подбор", "PDWCollateCopies")),
        pages(T("&Pages", "&Диапазон страниц", "PDWPagesOption")),
        all(T("All", "Все", "PDWPagesOption:Radio1")),
        some(T("Pages:", "Страницы:", "PDWPagesOption:Radio2")),
        help1(T("Type page numbers and/or page ranges,", "Введите номера и/или диапазоны страниц,", "PDWHelpString1")),
        help2(T("comma delimited. For example, 1,3,5-12", "разделенные запятыми. Например, 1,3,5-12",
                "PDWHelpString2")),
        parity(T("&To print:", "&Напечатать:", "PDWParityPrompt")),
        parities(T("All selected pages|Odd page numbers|Even page numbers",
                   "Все страницы диапазона|Нечетные страницы|Четные страницы", "PDWParityOption")),
        ok(T("&OK", "&OK", "PDWOkButton")),
        cancel(T("&Cancel", "О&тменить", "PDWCancelButton")),
        to_file(T("Print to &file", "Печать в &файл", "PDWPrintToFile")),
        total(T("pages", "страниц", "PDWTotalPagesString")),
        totalOne(T("page", "страница", "PDWTotalPagesOne")),
        totalFew(T("pages", "страницы", "PDWTotalPagesFew")) {}
};

// Splits a list at "|". "a|b|c" gives three items, and an empty list gives one empty item, so the
// result has at least one element and front() may be called on it.
std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = list.find('|', start);
    out.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

// Describes the window without opening it. The caller finds the controls again by these names to
// bind variables and change texts, so a name changed here must be changed in ReportPrintDialog
// too.
rt::WindowDesc PrintDialogWindow(const Texts& t) {
  rt::WindowDesc d = rt::ModalDialog("P18$PRINTDIALOGWINDOW", t.caption, 0, {0, 0, 260, 172});
  d.timer = kPrinterCheck;
  rt::AddControl(d, "?PDWREPORTNAMESTRING", ControlType::String, {8, 8, 50, 10}, t.document);
  rt::AddControl(d, "?SELF:REPORTNAME", ControlType::String, {60, 8, 192, 10});
  rt::AddControl(d, "?PDWPRINTERSTRING", ControlType::String, {8, 24, 50, 10}, t.printer);
  // Shows the current printer's name as a disabled button; the timer keeps its text up to date.
  rt::AddControl(d, "?PDWPRINTERBUTTON", ControlType::Button, {60, 21, 150, 14}).disable = true;
  rt::AddControl(d, "?PDWCOPIESPROMPT", ControlType::Prompt, {8, 44, 50, 10}, t.copies);
  rt::AddSpin(d, "?PDWCOPIES", {60, 43, 40, 12}, 1, 999);
  rt::AddControl(d, "?PDWCOLLATECOPIES", ControlType::Check, {110, 44, 100, 10}, t.collate);
  rt::AddControl(d, "?PDWPAGESOPTION", ControlType::Option, {8, 60, 244, 60}, t.pages);
  // Both radio buttons name the option group as their parent, so one choice is shared between them
  // and arrives in the variable bound to the group.
  auto& all = rt::AddControl(d, "?PDWPAGESOPTION:RADIO1", ControlType::Radio, {14, 72, 60, 10}, t.all);
  all.parent = "?PDWPAGESOPTION";
  auto& some = rt::AddControl(d, "?PDWPAGESOPTION:RADIO2", ControlType::Radio, {14, 86, 60, 10}, t.some);
  some.parent = "?PDWPAGESOPTION";
  auto& text = rt::AddControl(d, "?PDWPAGESSTRING", ControlType::Entry, {76, 85, 170, 12});
  text.picture = "@s50";
  rt::AddControl(d, "?PDWHELPSTRING1", ControlType::String, {14, 100, 232, 8}, t.help1);
  rt::AddControl(d, "?PDWHELPSTRING2", ControlType::String, {14, 108, 232, 8}, t.help2);
  rt::AddControl(d, "?PDWPARITYPROMPT", ControlType::Prompt, {8, 128, 50, 10}, t.parity);
  auto& parity = rt::AddControl(d, "?PDWPARITYOPTION", ControlType::DropList, {60, 126, 120, 12});
  // The drop list takes the same "|" text that Items splits later, which is what lets the chosen
  // text be turned back into its position.
  parity.from = t.parities;
  auto& ok = rt::AddControl(d, "?PDWOKBUTTON", ControlType::Button, {136, 150, 56, 16}, t.ok);
  ok.defaultButton = true;
  rt::AddControl(d, "?PDWCANCELBUTTON", ControlType::Button, {196, 150, 56, 16}, t.cancel);
  rt::AddControl(d, "?PDWPRINTTOFILE", ControlType::Check, {8, 152, 100, 10}, t.to_file);
  // Hidden until ReportPrintDialog finds that the job can archive.
  rt::AddControl(d, "?PDWARCHIVE", ControlType::Check, {8, 140, 120, 10}, "Архивировать отчет(8738)", 8738).hide = true;
  rt::AddControl(d, "?PDWPRINTERIMAGE", ControlType::Image, {216, 21, 36, 30}).icon = "PRINTER.BMP";
  rt::AddControl(d, "?PDWTOTALPAGES", ControlType::String, {186, 128, 30, 10});
  rt::AddControl(d, "?PDWTOTALPAGESSTRING", ControlType::String, {218, 128, 34, 10}, t.total);
  return d;
}

}  // namespace

// Works in two passes: the first refuses misplaced characters and reports where, the second cuts
// the text at commas and checks the numbers. A refusal in the second pass leaves `position` at 0,
// because the fault is a value and not a character. `ranges` is empty after each refusal.
bool ParsePageRanges(std::string_view text, std::vector<PageRange>& ranges, std::size_t& position) {
  ranges.clear();
  position = 0;
  const std::string clipped(text::TrimRight(text));
  if (clipped.empty()) return false;
  // Digits, and a blank, "," or "-" only right after a digit; the one blank
  // behind the text is scanned too, so "1," ends in an accepted comma.
  const std::string scanned = clipped + " ";
  // Counts the digits of the current number. With at most 9 of them the largest value is
  // 999999999, which fits the 32-bit page number, so the second pass needs no overflow check.
  std::size_t digits = 0;
  bool after_digit = false;
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    const char c = scanned[i];
    const bool ok = std::isdigit(static_cast<unsigned char>(c)) != 0
                        ? ++digits <= kMaxPageDigits
                        : (c == ' ' || c == ',' || c == '-') && after_digit;
    if (!ok) {
      // A bad character inside the text is refused with its 1-based place: in "1,,3" the second
      // comma has index 2, so position becomes 3. Only the added blank can fail past the end, and
      // that is no error.
      if (i < clipped.size()) {
        position = i + 1;
        return false;
      }
      break;
    }
    after_digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!after_digit) digits = 0;
  }
  std::size_t start = 0;
  // `<=` lets a start equal to the size through, so a text ending in a comma yields one last empty
  // item, which the test below drops. For "1," the items are "1" and "", and the result is the
  // single range 1 to 1.
  while (start <= clipped.size()) {
    std::size_t comma = clipped.find(',', start);
    if (comma == std::string::npos) comma = clipped.size();
    const std::string item(text::Trim(std::string_view(clipped).substr(start, comma - start)));
    if (!(item.empty() && comma == clipped.size())) {
      const std::size_t dash = item.find('-');
      // Reads the leading digits; a text without any gives 0, which the range check refuses. So
      // "5-" is refused, as its upper number is 0.
      const auto number = [](std::string_view s) -> std::uint32_t {
        std::uint32_t n = 0;
        for (char c : s) {
          if (!std::isdigit(static_cast<unsigned char>(c))) break;
          n = n * 10 + static_cast<std::uint32_t>(c - '0');
        }
        return n;
      };
      PageRange r;
      // With no dash, `dash` is npos and substr takes the whole item, so a single page becomes a
      // range with equal ends: "5-12" gives 5 and 12, "3" gives 3 and 3.
      r.LOWERRANGE = number(text::Trim(std::string_view(item).substr(0, dash)));
      r.UPPERRANGE = dash == std::string::npos ? r.LOWERRANGE : number(text::Trim(std::string_view(item).substr(dash + 1)));
      if (r.LOWERRANGE == 0 || r.UPPERRANGE == 0 || r.UPPERRANGE < r.LOWERRANGE) {
        // One bad range refuses the whole text. For "1,12-5" the range 1 to 1 is already stored
        // when 12-5 fails, so it has to be dropped again.
        ranges.clear();
        return false;
      }
      ranges.push_back(r);
    }
    start = comma + 1;
  }
  return !ranges.empty();
}

// Builds a print job from the job's fields and delivers it. An empty queue, no ranges or no page
// left after filtering counts as success, and the sink is then not called.
bool PrintPreparedPages(ReportJob& job) {
  if (job.PRINTPREVIEWQUEUE.empty()) return true;
  // An empty PAGESOPTION counts as "All", so a job that has not been through the dialog prints
  // every page.
  const bool all = text::TrimRight(job.PAGESOPTION) == text::TrimRight(Texts().all) || job.PAGESOPTION.empty();
  std::vector<PageRange> ranges = job.PAGERANGES;
  // For "All" the stored PAGERANGES are ignored and the range follows the queue's present size.
  if (all) ranges = {{1, static_cast<std::uint32_t>(job.PRINTPREVIEWQUEUE.size())}};
  if (ranges.empty()) return true;
  print::PrintJob out;
  for (const PageRange& r : ranges) {
    // The counter is 64 bits wide so that the loop also ends when UPPERRANGE is the largest 32-bit
    // value.
    for (std::uint64_t n = r.LOWERRANGE; n <= r.UPPERRANGE; ++n) {
      // Parity 2 keeps odd page numbers and 3 keeps even ones; other values filter nothing. With
      // 10 pages, the range 8-12 and parity 3, pages 8 and 10 are printed: 9 and 11 are odd, and
      // 12 is beyond the queue.
      if (job.PARITYOPTION == 2 && n % 2 == 0) continue;
      if (job.PARITYOPTION == 3 && n % 2 == 1) continue;
      // Numbers are 1-based while the queue is 0-based. Pages the report does not have are passed
      // over silently, so a range may reach past the end.
      if (n < 1 || n > job.PRINTPREVIEWQUEUE.size()) continue;
      out.pages.push_back(job.PRINTPREVIEWQUEUE[static_cast<std::size_t>(n - 1)]);
    }
  }
  if (out.pages.empty()) return true;
  out.copies = std::max<long>(1, job.COPIES);
  // Collation means something only with more than one copy, so a box left ticked is ignored for a
  // single one.
  out.collate = job.COPIES > 1 && job.COLLATECOPIES != 0;
  out.toFile = job.PRINTTOFILE != 0;
  out.fileName = std::string(text::TrimRight(job.PRINTTOFILENAME));
  out.title = std::string(text::TrimRight(job.REPORTNAME));
  out.paperKind = job.PAPERSIZECHOICE;
  out.landscape = job.LANDSCAPEFLAG != 0;
  out.printer = print::CurrentPrinterName();
  bool delivered;
  {
    // The inner block ends the wait cursor before archiving or a warning begins.
    rt::WaitCursor cursor;
    delivered = print::Deliver(out);
  }
  if (delivered) {
    // Archiving comes after delivery, so pages that failed to print are not archived. It receives
    // the filtered pages, not the whole queue.
    if (job.ARCHIVEREPORT != 0 && job.CanArchive()) job.ArchivePrinted(out.pages);
    return true;
  }
  const std::shared_ptr<print::PrintSink> sink = print::CurrentPrintSink();
  // Finds a name for the warning: the sink's own target first, or the file or printer when there
  // is no sink. If that is empty, the printer name is tried and then the file name.
  std::string target = sink != nullptr ? sink->TargetOf(out) : (out.toFile ? out.fileName : out.printer);
  if (target.empty()) target = out.printer.empty() ? out.fileName : out.printer;
  job.WarnHook(30, target);
  return false;
}

namespace {

// "Печать в файл" as it was last chosen at this station.
constexpr std::string_view kPrintToFileKey = "PrintToFile";

// Where the file of a print into a file is first offered: the file chosen
// before, else the report's name in the user's documents folder (its home
// where it has none).
std::string OfferedFile(const ReportJob& job) {
  const std::string before(text::TrimRight(job.PRINTTOFILENAME));
  if (!before.empty()) return before;
  namespace fs = std::filesystem;
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  std::error_code ec;
  fs::path folder = fs::path(home) / "Documents";
  // Falls back to the home folder when "Documents" is missing; passing `ec` keeps a file system
  // error from being thrown.
  if (!fs::is_directory(folder, ec)) folder = home;
  std::string name(text::TrimRight(job.REPORTNAME));
  // Path separators and colons in the title would change the folder or the name, so "Sales 1/2" is
  // offered as "Sales 1_2.pdf". A blank title gives "report.pdf".
  for (char& c : name)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return (folder / ((name.empty() ? std::string("report") : name) + ".pdf")).string();
}

}  // namespace

// The controls work on local copies, so a cancel leaves the job's copies, ranges, parity and file
// choice as they were. The page option is the exception: it is set to "All" as the dialog starts.
long ReportPrintDialog(ReportJob& job) {
  const Texts t;
  rt::WindowDesc desc = PrintDialogWindow(t);
  long copies = std::max<long>(1, job.COPIES);
  long collate = job.COLLATECOPIES;
  // The choice remembered in the settings file wins; the job's own PRINTTOFILE is used when none
  // is stored.
  long to_file = core::GetIniNumber(kDesignerSection, kPrintToFileKey, job.PRINTTOFILE, kSystemProfile) != 0 ? 1 : 0;
  std::string pages_text = job.PAGESSTRING;
  job.PAGESOPTION = t.all;
  std::string option = job.PAGESOPTION;
  const std::vector<std::string> parities = Items(t.parities);
  std::string parity = parities.front();
  rt::FindControl(desc, "?SELF:REPORTNAME")->text = std::string(text::TrimRight(job.REPORTNAME));
  // The bound locals are read and written through the window, so they must live until it is
  // closed.
  rt::FindControl(desc, "?PDWCOPIES")->variable = rt::Bind(copies);
  rt::FindControl(desc, "?PDWCOLLATECOPIES")->variable = rt::Bind(collate);
  rt::FindControl(desc, "?PDWPAGESOPTION")->variable = rt::Bind(option);
  rt::FindControl(desc, "?PDWPAGESSTRING")->variable = rt::Bind(pages_text);
  rt::FindControl(desc, "?PDWPARITYOPTION")->variable = rt::Bind(parity);
  rt::FindControl(desc, "?PDWPRINTTOFILE")->variable = rt::Bind(to_file);
  long archive = job.ARCHIVEREPORT;
  rt::FindControl(desc, "?PDWARCHIVE")->variable = rt::Bind(archive);
  rt::FindControl(desc, "?PDWARCHIVE")->hide = !job.CanArchive();
  // The prepared pages, counted as the language counts them; before a run
  // there are none yet, and the dialog shows no count rather than "0 pages".
  const auto count = static_cast<std::int64_t>(job.PRINTPREVIEWQUEUE.size());
  rt::ControlDesc* number = rt::FindControl(desc, "?PDWTOTALPAGES");
  rt::ControlDesc* noun = rt::FindControl(desc, "?PDWTOTALPAGESSTRING");
  number->text = core::GroupedNumber(count);
  // the words are the designer's language's: the host's when it reads them
  // from the texts file, else the one the language word names
  const core::PluralForm form = ReportKitLanguage == "Russian"   ? core::PluralOf(count, true)
                                : ReportKitLanguage == "English" ? core::PluralOf(count, false)
                                                                 : core::PluralOf(count);
  const std::string& word = form == core::PluralForm::One ? t.totalOne : form == core::PluralForm::Few ? t.totalFew : t.total;
  // The count and its noun are shown as one text ("3 страницы") over the
  // places of both: two strings side by side leave the count's unused
  // width between them. The count's own string keeps the number, unshown.
  noun->text = number->text + " " + word;
  noun->at.x = number->at.x;
  // The widened text covers both places and the gap of 2 between them: 30 + 34 + 2 = 66, starting
  // at x 186 and ending at 252, where the noun ended before.
  noun->at.w = number->at.w + noun->at.w + 2;
  number->hide = true;
  noun->hide = count == 0;
  rt::Window w(desc);
  w.Open();
  const int printer = w.Control("?PDWPRINTERBUTTON");
  const int copies_spin = w.Control("?PDWCOPIES");
  const int collate_box = w.Control("?PDWCOLLATECOPIES");
  const int group = w.Control("?PDWPAGESOPTION");
  const int entry = w.Control("?PDWPAGESSTRING");
  // Called once at the start and again on each timer event, so a printer changed elsewhere shows
  // up. Setting the text only when it differs avoids needless redrawing.
  auto show_printer = [&] {
    const std::string name = print::CurrentPrinterName();
    if (w.Get(printer, Prop::Text) != name) w.Set(printer, Prop::Text, name);
  };
  show_printer();
  // These two states match the starting values: one copy has nothing to collate, and the page text
  // is of no use while "All" is chosen. The event loop applies the same rules after each change.
  w.Set(collate_box, Prop::Disable, copies == 1 ? 1L : 0L);
  w.Set(entry, Prop::Disable, 1L);
  w.Display();
  w.Select(copies_spin);
  long result = 0;
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::Timer: show_printer(); break;
      case EventCode::NewSelection:
      case EventCode::Accepted:
      case EventCode::Rejected:
        w.Update(e.control);
        if (e.control == copies_spin) {
          // A typed number can lie outside the spin range, so it is clamped and shown again: 0
          // becomes 1 and 5000 becomes 999.
          copies = std::clamp(copies, 1L, 999L);
          w.Display(copies_spin);
          w.Set(collate_box, Prop::Disable, copies == 1 ? 1L : 0L);
        } else if (e.control == group) {
          w.Set(entry, Prop::Disable, text::TrimRight(option) == text::TrimRight(t.all) ? 1L : 0L);
        } else if (e.control == w.Control("?PDWCANCELBUTTON") && e.code == EventCode::Accepted) {
          w.EndLoop();
        } else if (e.control == w.Control("?PDWOKBUTTON") && e.code == EventCode::Accepted) {
          // Brings the bound locals up to date before the checks read them, including a field the
          // user typed in last.
          w.Update();
          std::vector<PageRange> ranges;
          const bool some = text::TrimRight(option) != text::TrimRight(t.all);
          if (some) {
            std::size_t position = 0;  // where the text stops being a page text
            if (!ParsePageRanges(pages_text, ranges, position)) {
              core::RefuseInBox(&w, entry, RefusalText(kPagesRefused));
              if (position > 0) {  // the cursor before the character that is not taken
                w.Set(entry, Prop::SelStart, static_cast<long>(position));
                w.Set(entry, Prop::SelEnd, 0L);
              }
              // This `break`, like the two below, leaves the switch and not the loop: the dialog
              // stays open and the job has not yet received the choices.
              break;
            }
          } else {
            // With no prepared pages this is 1 to 0, a range that covers no page.
            ranges = {{1, static_cast<std::uint32_t>(job.PRINTPREVIEWQUEUE.size())}};
          }
          // With no printer set up the pages can only go into a file.
          if (to_file == 0 && print::CurrentPrinterName().empty()) {
            core::RefuseInBox(&w, w.Control("?PDWPRINTTOFILE"), RefusalText(kNoPrinter));
            break;
          }
          if (to_file != 0) {
            rt::FileDialogArgs args;
            args.kind = rt::FileDialogKind::SaveName;
            args.title = ReportKitText("Define output file name", "Укажите выходной файл", "Caption", "PrintToFileDialog");
            args.patterns = ReportKitText("All files", "Все файлы", "AllFiles", "PrintToFileDialog") + "|*.*";
            // The file dialog comes after the other checks, so the user is not asked for a name
            // that a later refusal would waste. Cancelling it returns to the print dialog.
            args.initial = OfferedFile(job);
            const std::optional<std::string> chosen = rt::FileDialog(args);
            if (!chosen) break;
            job.PRINTTOFILENAME = *chosen;
          }
          // Past this point nothing can refuse, so the choices go into the job together, before
          // PrintPreparedPages reads them.
          job.PAGERANGES = ranges;
          job.COPIES = static_cast<std::uint16_t>(copies);
          job.COLLATECOPIES = static_cast<BYTE>(collate != 0 ? 1 : 0);
          job.PAGESOPTION = option;
          job.PAGESSTRING = pages_text;
          job.PRINTTOFILE = static_cast<BYTE>(to_file != 0 ? 1 : 0);
          job.ARCHIVEREPORT = static_cast<BYTE>(archive != 0 ? 1 : 0);
          core::WriteIni(kDesignerSection, kPrintToFileKey, to_file != 0 ? 1L : 0L, kSystemProfile);
          const auto it = std::find(parities.begin(), parities.end(), parity);
          // The list position plus one is the stored value: "Odd page numbers" is at index 1 and
          // becomes 2. A text not in the list becomes 1, every page of the ranges.
          job.PARITYOPTION = static_cast<BYTE>(it == parities.end() ? 1 : (it - parities.begin()) + 1);
          // A failed delivery also closes the dialog; the result is then 0, the same as for a
          // cancel.
          result = PrintPreparedPages(job) ? 1 : 0;
          w.EndLoop();
        }
        break;
      default: break;
    }
  }
  w.Close();
  return result;
}

// Overwrites bytes in place, so the file's length and all offsets in it stay the same. A failed
// write does not stop the walk, but the result is then false, as it is for a read error.
bool ReplaceInFile(const std::string& file, std::string_view search, std::string_view replacement) {
  const std::size_t n = search.size();
  // An empty search text would match at the same place forever, so it is answered before the file
  // is opened.
  if (n == 0) return true;
  std::string t(replacement.substr(0, std::min(replacement.size(), n)));
  // Pads with blanks to the length of the search text: "12" for a five-character mark is written
  // as "12" and three blanks.
  t.resize(n, ' ');
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    rt::ShowMessage("File can not be opened: \"" + file + "\"", "File Error", rt::icon::Question);
    return false;
  }
  // Chunks overlap by n - 1 bytes so an occurrence across two is found;
  // a chunk is at least twice the search text, so the walk always moves on.
  const std::size_t chunk = std::max(kChunk, 2 * n);
  std::string buffer(chunk, '\0');
  off_t p = 0;
  bool ok = true;
  for (;;) {
    ssize_t got;
    // A read interrupted by a signal is repeated instead of being taken for an error.
    do {
      got = ::pread(fd, buffer.data(), chunk, p);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    const std::string_view read(buffer.data(), static_cast<std::size_t>(got));
    // The search goes on behind each match, so matches do not overlap and the new text is not
    // searched within this chunk.
    for (std::size_t q = read.find(search); q != std::string_view::npos; q = read.find(search, q + n)) {
      // `p + q` is the place in the file of a match at `q` in the buffer. A short write counts as
      // a failure.
      if (::pwrite(fd, t.data(), n, p + static_cast<off_t>(q)) != static_cast<ssize_t>(n)) ok = false;
      std::copy(t.begin(), t.end(), buffer.begin() + static_cast<std::ptrdiff_t>(q));
    }
    if (static_cast<std::size_t>(got) < chunk) break;
    // Steps back n - 1 bytes from the end of the chunk. With n = 10 and a full first chunk of
    // 36862 bytes the next read starts at 36853, so 9 bytes are read twice, one too few to hold a
    // whole match.
    p += got - static_cast<off_t>(n) + 1;
  }
  // close stands first so that it runs even after a failure; its own error makes the result false
  // as well.
  return ::close(fd) == 0 && ok;
}

}  // namespace kest::designer
