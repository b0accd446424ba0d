/*
 * Shows and edits a report's title, record filter, paper size, margins and orientation in a modal
 * window with two tabs. The window works on copies: stored units become display values, these
 * become the texts bound to the entries, and Save takes the same road back before it writes to the
 * job. Metrics picks the display form, either decimal numbers worth two units each or inches with
 * 48ths packed into one number. Typed text has to be parsed into the six page values before they
 * are checked or converted. Save refuses a page with no usable area, and the result tells the
 * caller whether the page geometry changed.
 */
#include <cmath>
#include <cstdio>

#include "core/refusal.h"
#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "designer/windows/property_windows.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;
using rt::Rect;

constexpr long kTypeANumber = 8034;     // a size or margin that is no number
constexpr long kNoPaperSize = 8035;     // a paper width or height of 0 or less
constexpr long kNegativeMargin = 8036;  // a margin below 0
constexpr long kNoRoomLeft = 8037;      // margins that meet or cross

// Writes a packed inch value, whole inches times 100 plus 48ths, so 824 becomes 8 inches and
// 24/48. The sign is taken off first because / and % on a negative number would put a minus on
// both parts.
std::string InchText(long held) {
  const bool negative = held < 0;
  const long a = negative ? -held : held;
  return std::string(negative ? "-" : "") + std::to_string(a / 100) + "  " + std::to_string(a % 100) + "/48\"";
}

// Reads what InchText writes and also looser forms: the quote mark, the "/48" and the 48ths may be
// left out, so "8 24" gives 824 and "8" gives 800. Returns false on empty text, on other
// characters or on more than two numbers, and held then keeps its old value.
bool ParseInchText(std::string_view in, long& held) {
  std::vector<long> numbers;
  std::string t(text::Trim(in));
  bool negative = false;
  if (!t.empty() && t.front() == '-') {
    negative = true;
    // The minus is removed and applied to the packed total at the end, since the digit scan below
    // accepts no sign.
    t.erase(0, 1);
  }
  if (!t.empty() && t.back() == '"') t.pop_back();
  std::size_t slash = t.find('/');
  if (slash != std::string::npos) {
    // the 48ths as "n/48"
    if (std::string(text::Trim(t.substr(slash + 1))) != "48") return false;
    // From here only the numbers before the slash remain, separated by spaces.
    t = t.substr(0, slash);
  }
  std::size_t pos = 0;
  while (pos < t.size()) {
    while (pos < t.size() && t[pos] == ' ') ++pos;
    if (pos >= t.size()) break;
    std::size_t end = pos;
    while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
    // A run of digits has to end at a space or at the end of the text, so "8x" and "8.5" are
    // refused instead of being read as 8.
    if (end == pos || (end < t.size() && t[end] != ' ')) return false;
    numbers.push_back(std::atol(t.substr(pos, end - pos).c_str()));
    pos = end;
  }
  if (numbers.empty() || numbers.size() > 2) return false;
  const long inches = numbers[0], parts = numbers.size() == 2 ? numbers[1] : 0;
  // Two decimal places are reserved for the 48ths; a larger number would spill into the inches.
  if (parts > 99) return false;
  held = (inches * 100 + parts) * (negative ? -1 : 1);
  return true;
}

namespace {
constexpr std::string_view kSection = "ReportPropertiesWindow";
// Row of the paper list, counted from 1, that means a size typed by hand. Save stores it in the
// job as 0.
constexpr int kCustomItem = 42;

// Whole values are written without decimals, others with one. Stored units are half display steps,
// so one decimal shows them exactly: 595 units are 297.5.
std::string MmText(double v) {
  char buf[32];
  if (std::fabs(v - std::round(v)) < 1e-9)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}
// Accepts a comma or a point as the decimal mark and requires the whole text to be a number. v is
// overwritten even when trailing characters make the result false, so callers pass a scratch
// variable.
bool ParseMm(std::string_view in, double& v) {
  std::string t(text::Trim(in));
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end && *end == '\0';
}

// The six page values in display units.
struct PageValues {
  double width = 0, height = 0, left = 0, right = 0, top = 0, bottom = 0;
};
double ToDisplay(long units) { return Metrics != 0 ? units / 2.0 : static_cast<double>(UnitsToInchDisplay(units)); }
// Metric values are doubled and cut to whole units: 297.5 gives 595, and 10.3 gives 20.
long ToUnits(double display) {
  return Metrics != 0 ? static_cast<long>(display * 2.0) : InchDisplayToUnits(static_cast<long>(display));
}

// The controls are bound to the caller's variables, so those have to outlive the window;
// PageLayoutWindow declares them before it. The texts given here are Russian and serve as the
// starting texts for the lookup made after opening.
rt::WindowDesc PageLayoutDesc(std::string& title, std::string& filter, long& landscape, std::string (&shown)[6]) {
  rt::WindowDesc d;
  d.label = "P39$PAGELAYOUTWINDOW";
  d.title = "Свойства отчета";
  d.at = Rect{0, 0, 280, 176};
  d.centered = true;
  d.modal = true;
  rt::AddControl(d, "?RPWSHEET", ControlType::Sheet, Rect{4, 4, 272, 146});
  rt::AddControl(d, "?RPWTAB1", ControlType::Tab, Rect{4, 4, 272, 146}, "Реквизиты").parent = "?RPWSHEET";
  rt::AddControl(d, "?RPWREPORTNAMEGROUPBOX", ControlType::Group, Rect{10, 22, 260, 30}, "Наименование отчета").parent =
      "?RPWTAB1";
  rt::ControlDesc& name = rt::AddControl(d, "?LOC:REPORTNAME", ControlType::Entry, Rect{16, 34, 248, 12});
  name.parent = "?RPWTAB1";
  name.picture = "@s64";
  name.variable = rt::Bind(title);
  rt::AddControl(d, "?RPWFILTERGROUPBOX", ControlType::Group, Rect{10, 56, 260, 88}, "Фильтр записей").parent = "?RPWTAB1";
  rt::ControlDesc& f = rt::AddControl(d, "?RPWFILTER", ControlType::Text, Rect{16, 68, 226, 70});
  f.parent = "?RPWTAB1";
  f.variable = rt::Bind(filter);
  // The key after F1, which is the F2 named in the button's tip. The event loop tests for the same
  // key.
  f.alerts = {rt::key::F1 + 1};
  rt::ControlDesc& search = rt::AddControl(d, "?RPWNAMESEARCH", ControlType::Button, Rect{246, 68, 18, 16});
  search.parent = "?RPWTAB1";
  search.tip = "Поиск имени - F2";
  search.icon = "SEARCH.ICO";
  rt::AddControl(d, "?RPWTAB2", ControlType::Tab, Rect{4, 4, 272, 146}, "Параметры страницы").parent = "?RPWSHEET";
  rt::AddControl(d, "?RPWPAGESIZEGROUPBOX", ControlType::Group, Rect{10, 22, 260, 50}, "Размер бумаги").parent = "?RPWTAB2";
  rt::ControlDesc& paper = rt::AddControl(d, "?RPWPAPERSIZE", ControlType::DropList, Rect{16, 34, 248, 12});
  paper.parent = "?RPWTAB2";
  rt::AddControl(d, "?RPWWIDTHPROMPT", ControlType::Prompt, Rect{16, 53, 34, 10}, "Ширина:").parent = "?RPWTAB2";
  rt::AddControl(d, "?RPWHEIGHTPROMPT", ControlType::Prompt, Rect{140, 53, 34, 10}, "Высота:").parent = "?RPWTAB2";
  rt::AddControl(d, "?RPWPAGEMARGINSGROUPBOX", ControlType::Group, Rect{10, 76, 160, 68}, "Отступ").parent = "?RPWTAB2";
  const struct {
    const char* prompt;
    const char* text;
    Rect at;
  } prompts[] = {{"?RPWMARGINLFT", "Слева:", Rect{16, 89, 34, 10}},
                 {"?RPWMARGINRIGHT", "Справа:", Rect{16, 104, 34, 10}},
                 {"?RPWMARGINTOP", "Сверху:", Rect{16, 119, 34, 10}},
                 {"?RPWMARGINBOTTOM", "Снизу:", Rect{16, 134, 34, 10}}};
  for (const auto& p : prompts) rt::AddControl(d, p.prompt, ControlType::Prompt, p.at, p.text).parent = "?RPWTAB2";
  const struct {
    const char* base;
    Rect at;
  } entries[] = {{"?PAPERWIDTH", Rect{52, 52, 70, 12}},  {"?PAPERHEIGHT", Rect{176, 52, 70, 12}},
                 {"?LEFTINDENT", Rect{52, 88, 70, 12}},  {"?RIGHTINDENT", Rect{52, 103, 70, 12}},
                 {"?TOPINDENT", Rect{52, 118, 70, 12}},  {"?BOTTOMINDENT", Rect{52, 133, 70, 12}}};
  for (int unit = 0; unit < 2; ++unit)
    for (int i = 0; i < 6; ++i) {
      rt::ControlDesc& e =
          rt::AddControl(d, std::string(entries[i].base) + (unit == 0 ? "M" : "I"), ControlType::Entry, entries[i].at);
      e.parent = "?RPWTAB2";
      e.hide = true;
      // the pair shares its value: only the set the window shows holds it
      if ((unit == 0) == (Metrics != 0)) e.variable = rt::Bind(shown[i]);
    }
  rt::AddControl(d, "?RPWORIENTATIONGROUPBOX", ControlType::Group, Rect{176, 76, 94, 30}, "Ориентация листа").parent =
      "?RPWTAB2";
  rt::ControlDesc& l = rt::AddControl(d, "?LOC:LANDSCAPEFLAG", ControlType::Check, Rect{182, 89, 80, 10}, "Альбомная");
  l.parent = "?RPWTAB2";
  l.variable = rt::Bind(landscape);
  rt::ControlDesc& ok = rt::AddControl(d, "?RPWOKBUTTON", ControlType::Button, Rect{132, 154, 70, 16}, "Сохранить");
  ok.defaultButton = true;
  ok.icon = "F_OK.ICO";
  rt::AddControl(d, "?RPWCANCELBUTTON", ControlType::Button, Rect{206, 154, 70, 16}, "Отменить").icon = "F_CANCEL.ICO";
  return d;
}
}  // namespace

// Returns 1 only when Save stored a different size, margin or orientation. It returns 0 after
// Cancel and also when just the title, filter or paper kind was saved, in which case MODIFIEDFLAG
// alone reports the change.
long PageLayoutWindow(ReportJob& job) {
  std::string title = text::Clip(job.REPORTNAME, 64), filter = text::Clip(job.FILTER, 1024);
  long landscape = job.LANDSCAPEFLAG;
  std::string shown[6];
  long result = 0;
  rt::Window w(PageLayoutDesc(title, filter, landscape, shown));
  w.Open();
  const bool metric = Metrics != 0;
  const std::string suffix = metric ? "M" : "I";
  const char* bases[] = {"?PAPERWIDTH", "?PAPERHEIGHT", "?LEFTINDENT", "?RIGHTINDENT", "?TOPINDENT", "?BOTTOMINDENT"};
  int entry[6];
  for (int i = 0; i < 6; ++i) {
    entry[i] = w.Control(std::string(bases[i]) + suffix);
    w.Set(entry[i], Prop::Hide, 0L);
  }
  const int paper = w.Control("?RPWPAPERSIZE"), check = w.Control("?LOC:LANDSCAPEFLAG");
  w.Set(paper, Prop::From, PaperSizeList());
  // Splits the list at its bars, so that row n of the control is paperItems[n - 1] and rows and
  // texts can be converted both ways.
  const std::vector<std::string> paperItems = [&] {
    std::vector<std::string> items;
    const std::string all = w.Get(paper, Prop::From);
    std::size_t start = 0;
    for (;;) {
      const std::size_t bar = all.find('|', start);
      items.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    return items;
  }();
  // A row outside the list falls back to the custom row, so the list needs at least kCustomItem
  // entries for the index to be valid.
  auto selectPaper = [&](long item) {
    if (item < 1 || item > static_cast<long>(paperItems.size())) item = kCustomItem;
    w.Set(paper, Prop::ScreenText, paperItems[static_cast<std::size_t>(item - 1)]);
    w.Set(paper, Prop::Selected, item);
  };
  // Finds the row by the text on screen. The first of several equal texts wins, and a text that is
  // not in the list counts as custom.
  auto paperRow = [&]() -> long {
    const std::string v = w.Get(paper, Prop::ScreenText);
    for (std::size_t i = 0; i < paperItems.size(); ++i)
      if (paperItems[i] == v) return static_cast<long>(i) + 1;
    return kCustomItem;
  };
  // Width and height can be typed only for custom paper; a named size dictates them. Both unit
  // sets are switched, though just one is visible.
  auto enableSize = [&](bool on) {
    for (const char* base : {"?PAPERWIDTH", "?PAPERHEIGHT"})
      for (const char* unit : {"M", "I"}) w.Set(w.Control(std::string(base) + unit), Prop::Disable, on ? 0L : 1L);
  };
  // A job may hold the custom choice as 0 or as kCustomItem, so both select the custom row and
  // open the size entries.
  selectPaper(job.PAPERSIZECHOICE != 0 ? job.PAPERSIZECHOICE : kCustomItem);
  enableSize(job.PAPERSIZECHOICE == 0 || job.PAPERSIZECHOICE == kCustomItem);

  PageValues v{ToDisplay(job.PAPERWIDTH), ToDisplay(job.PAPERHEIGHT), ToDisplay(job.LEFTINDENT),
               ToDisplay(job.RIGHTINDENT), ToDisplay(job.TOPINDENT), ToDisplay(job.BOTTOMINDENT)};
  double* values[6] = {&v.width, &v.height, &v.left, &v.right, &v.top, &v.bottom};
  // Rewrites all six texts from the page values. Calling it after a failed take therefore puts the
  // last accepted value back in the entry.
  auto show = [&] {
    for (int i = 0; i < 6; ++i)
      shown[i] = metric ? MmText(*values[i]) : InchText(static_cast<long>(*values[i]));
    w.Display();
  };
  // an entry's text as a display value; false when it is neither form
  auto take = [&](int i) {
    // Parsing goes into locals, so a text that cannot be read leaves the page value as it was.
    double d = 0;
    long held = 0;
    if (metric ? ParseMm(shown[i], d) : ParseInchText(shown[i], held)) {
      *values[i] = metric ? d : static_cast<double>(held);
      return true;
    }
    return false;
  };
  const bool openingLandscape = job.LANDSCAPEFLAG != 0;
  // The paper size as seen in the orientation the window opened with. The landscape check derives
  // both views from this pair: opened at 210 by 297, a flip shows 297 by 210 and a second flip
  // shows 210 by 297 again.
  long keptWidth = static_cast<long>(v.width), keptHeight = static_cast<long>(v.height);
  show();

  w.Set(0, Prop::Text, ReportKitText("Report properties", w.title(), "Caption", kSection));
  const struct {
    const char* use;
    Prop prop;
    const char* english;
    const char* key;
  } texts[] = {{"?RPWTAB1", Prop::Text, "General", "RPWTab1"},
               {"?RPWREPORTNAMEGROUPBOX", Prop::Text, "Report title", "RPWReportNameGroupBox"},
               {"?RPWFILTERGROUPBOX", Prop::Text, "Record filter", "RPWFilterGroupBox"},
               {"?RPWNAMESEARCH", Prop::Tip, "Name search - F2", "RPWNameSearch"},
               {"?RPWTAB2", Prop::Text, "Page layout", "RPWTab2"},
               {"?RPWPAGESIZEGROUPBOX", Prop::Text, "Page size", "RPWPageSizeGroupBox"},
               {"?RPWWIDTHPROMPT", Prop::Text, "Width:", "RPWWidthPrompt"},
               {"?RPWHEIGHTPROMPT", Prop::Text, "Height:", "RPWHeightPrompt"},
               {"?RPWPAGEMARGINSGROUPBOX", Prop::Text, "Margins", "RPWPageMarginsGroupBox"},
               {"?RPWMARGINLFT", Prop::Text, "Left:", "RPWMarginLft"},
               {"?RPWMARGINRIGHT", Prop::Text, "Right:", "RPWMarginRight"},
               {"?RPWMARGINTOP", Prop::Text, "Top:", "RPWMarginTop"},
               {"?RPWMARGINBOTTOM", Prop::Text, "Bottom:", "RPWMarginBottom"},
               {"?RPWORIENTATIONGROUPBOX", Prop::Text, "Page orientation", "RPWOrientationGroupBox"},
               {"?LOC:LANDSCAPEFLAG", Prop::Text, "Landscape", "LOC:LandscapeFlag"},
               {"?RPWOKBUTTON", Prop::Text, "&Save", "RPWOkButton"},
               {"?RPWCANCELBUTTON", Prop::Text, "Cancel", "RPWCancelButton"}};
  // Each control's current text or tip is passed along with the English wording and a key, so the
  // loop has to run after the window is open.
  for (const auto& t : texts) {
    const int c = w.Control(t.use);
    w.Set(c, t.prop, ReportKitText(t.english, w.Get(c, t.prop), t.key, kSection));
  }

  // Update brings text still being typed into filter before the search uses it, and Display shows
  // what the search put there. The search reports changed user variables straight into the job, so
  // Cancel in this window does not take that flag back.
  auto nameSearch = [&] {
    w.Update();
    NameSearchRequest r;
    r.dictionary = &job.LEVELQUEUE;
    r.target = &filter;
    r.target_size = 1024;
    r.target_control = w.Control("?RPWFILTER");
    r.modified = &job.MODIFIEDFLAG;
    r.position = &job.SAVECHOICE;
    RunNameSearch(r);
    w.Display();
  };
  auto differs = [&] { return (landscape != 0) != openingLandscape; };

  while (w.Accept()) {
    const rt::Event e = w.event();
    if (e.code == EventCode::AlertKey && rt::Keycode() == rt::key::F1 + 1) {
      nameSearch();
      continue;
    }
    if (e.code != EventCode::Accepted) continue;
    const int c = e.control;
    if (c == w.Control("?RPWNAMESEARCH")) {
      nameSearch();
    } else if (c == entry[0] || c == entry[1]) {
      const int i = c == entry[0] ? 0 : 1;
      if (!take(i)) {
        // The old value is restored before the refusal, so the entry does not keep the unreadable
        // text.
        show();
        core::RefuseInBox(&w, c, RefusalText(kTypeANumber));
        continue;
      }
      // the size in the orientation the window opened with
      if (i == 0) keptWidth = static_cast<long>(differs() ? v.height : v.width);
      if (i == 1) keptHeight = static_cast<long>(differs() ? v.width : v.height);
    } else if (c == entry[2] || c == entry[3] || c == entry[4] || c == entry[5]) {
      const int i = c == entry[2] ? 2 : c == entry[3] ? 3 : c == entry[4] ? 4 : 5;
      if (!take(i)) {
        show();
        core::RefuseInBox(&w, c, RefusalText(kTypeANumber));
      }
    } else if (c == check) {
      // landscape already holds the new state of the check box here. Width and height are swapped
      // only while it differs from the opening state.
      if (differs()) {
        v.width = static_cast<double>(keptHeight);
        v.height = static_cast<double>(keptWidth);
      } else {
        v.width = static_cast<double>(keptWidth);
        v.height = static_cast<double>(keptHeight);
      }
      show();
    } else if (c == paper) {
      const long item = paperRow();
      w.Set(paper, Prop::Selected, item);
      // Choosing the custom row keeps the current numbers and merely opens the size entries for
      // typing.
      if (item != kCustomItem) {
        PaperSizeOf(item);
        const double pw = ToDisplay(PaperSizeWidth), ph = ToDisplay(PaperSizeHeight);
        keptWidth = static_cast<long>(pw);
        keptHeight = static_cast<long>(ph);
        v.width = differs() ? ph : pw;
        v.height = differs() ? pw : ph;
      }
      enableSize(item == kCustomItem);
      show();
    } else if (c == w.Control("?RPWOKBUTTON")) {
      // Collects the entry still being edited, then every text is read again, because Save may
      // come before that entry was accepted.
      w.Update();
      int unread = -1;  // the first entry that holds no number
      for (int i = 0; i < 6 && unread < 0; ++i)
        if (!take(i)) unread = i;
      const long units[6] = {ToUnits(v.width), ToUnits(v.height), ToUnits(v.left),
                             ToUnits(v.right), ToUnits(v.top), ToUnits(v.bottom)};
      // a page the designer and the page composition can work on: a size
      // above 0, no negative margin, room left between the margins
      int bad = 0;
      long why = 0;
      // The first failure found decides the message. An unreadable entry has to come first, since
      // its unit value is still the previous one and would pass the later tests. Margins that
      // exactly meet are refused too: width 420 with margins 220 and 200 leaves nothing.
      if (unread >= 0) bad = entry[unread], why = kTypeANumber;
      else if (units[0] <= 0) bad = entry[0], why = kNoPaperSize;
      else if (units[1] <= 0) bad = entry[1], why = kNoPaperSize;
      else if (units[2] < 0) bad = entry[2], why = kNegativeMargin;
      else if (units[3] < 0) bad = entry[3], why = kNegativeMargin;
      else if (units[4] < 0) bad = entry[4], why = kNegativeMargin;
      else if (units[5] < 0) bad = entry[5], why = kNegativeMargin;
      else if (units[2] + units[3] >= units[0]) bad = entry[2], why = kNoRoomLeft;
      else if (units[4] + units[5] >= units[1]) bad = entry[4], why = kNoRoomLeft;
      if (bad != 0) {
        // The entries at fault are on the second tab, which may be hidden behind the first when
        // Save is pressed.
        w.Set(w.Control("?RPWSHEET"), Prop::Selected, 2L);
        core::RefuseInBox(&w, bad, RefusalText(why));
        continue;
      }
      // Compared with the clipped job texts, so a stored filter longer than 1024 characters is not
      // a change by itself and stays whole. Once either text differs, both are written in their
      // clipped form.
      if (title != text::Clip(job.REPORTNAME, 64) || filter != text::Clip(job.FILTER, 1024)) {
        job.REPORTNAME = title;
        job.FILTER = filter;
        job.MODIFIEDFLAG = 1;
      }
      const long item = paperRow();
      const long kind = item == kCustomItem ? 0 : item;
      const long stored[6] = {job.PAPERWIDTH, job.PAPERHEIGHT, job.LEFTINDENT,
                              job.RIGHTINDENT, job.TOPINDENT, job.BOTTOMINDENT};
      // Decides whether the page has to count as changed. In metric mode the display value is
      // compared before it is cut to units; an untouched 595 shows as 297.5 and doubles back to
      // exactly 595.
      bool same = (landscape != 0) == (job.LANDSCAPEFLAG != 0);
      for (int i = 0; i < 6 && same; ++i) {
        if (metric)
          same = *values[i] * 2.0 == static_cast<double>(stored[i]);
        else
          same = units[i] == stored[i];
      }
      if (same) {
        // only the paper kind changed: it is kept, and nothing must be drawn again
        if (kind != job.PAPERSIZECHOICE) {
          job.PAPERSIZECHOICE = kind;
          job.MODIFIEDFLAG = 1;
        }
        // Closing is only posted, so the loop goes on until Accept ends it. result stays 0 on this
        // path.
        w.Post(EventCode::CloseWindow);
        continue;
      }
      // Every check has passed by now, so the job receives the whole page at once and never a
      // partly accepted one.
      job.LANDSCAPEFLAG = landscape != 0 ? 1 : 0;
      job.PAPERWIDTH = units[0];
      job.PAPERHEIGHT = units[1];
      job.LEFTINDENT = units[2];
      job.RIGHTINDENT = units[3];
      job.TOPINDENT = units[4];
      job.BOTTOMINDENT = units[5];
      job.MODIFIEDFLAG = 1;
      job.PAPERSIZECHOICE = kind;
      result = 1;
      w.Post(EventCode::CloseWindow);
    } else if (c == w.Control("?RPWCANCELBUTTON")) {
      w.Post(EventCode::CloseWindow);
    }
  }
  w.Close();
  return result;
}

}  // namespace kest::designer
