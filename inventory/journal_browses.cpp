// The journals' windows Browse:BHard and Browse:BSoft: the rows newest
// first, one page at a time from the journal's keys, narrowed to an item,
// a department, an account and a period. Read-only: no button or key of
// theirs writes a row.
#include "inventory/journal_browses.h"

#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "inventory/rights.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;

// What the user narrowed the journal to, kept with the window's thread.
struct JournalFilter {
  long item = 0;  // HRD:HID, 0: every item
  std::string department;
  std::string account;
  long from = 0, to = 0;  // days, 0: open
  bool changed = false;
};
JournalFilter& Filter() { return rt::ThreadContext::current().local<JournalFilter>(); }

// The fields of one journal that the browse and its filter look at.
struct JournalSpec {
  const char* procedure;
  const files::Declaration* file;
  long title;
  const char* titleText;
  const char* byDate;
  const char* byItem;
  const char* date;
  const char* item;
  const char* user;
  std::vector<const char*> departments;  // a row belongs to the department named in any of them
  std::vector<std::string> fields;       // date, time, operation, then the shown texts, then the row number
  std::vector<std::pair<long, const char*>> columns;  // header text and picture of each shown text
};

const JournalSpec& HardSpec() {
  static const JournalSpec s{
      "Browse:BHard",
      &core::BHR,
      8700,
      "Журнал перемещений оборудования(8700)",
      core::BHR_BY_DATE,
      core::BHR_BY_HARD,
      core::BHR_DATE,
      core::BHR_HARD_ID,
      core::BHR_USER,
      {core::BHR_OLD_TREE_ID, core::BHR_OLD_TREE_NAME, core::BHR_NEW_TREE_ID, core::BHR_NEW_TREE_NAME},
      {core::BHR_DATE, core::BHR_TIME, core::BHR_OPERATION, core::BHR_HARD_NAME, core::BHR_OLD_TREE_NAME,
       core::BHR_OLD_PARENT_NAME, core::BHR_NEW_TREE_NAME, core::BHR_NEW_PARENT_NAME, core::BHR_USER, core::BHR_STATION,
       core::BHR_ID},
      {{8704, "@s40"}, {8705, "@s40"}, {8727, "@s40"}, {8706, "@s40"}, {8727, "@s40"}, {8728, "@s20"}, {8709, "@s20"}}};
  return s;
}

const JournalSpec& SoftSpec() {
  static const JournalSpec s{
      "Browse:BSoft",
      &core::BSF,
      8701,
      "Журнал операций с программным обеспечением(8701)",
      core::BSF_BY_DATE,
      core::BSF_BY_HARD,
      core::BSF_DATE,
      core::BSF_HARD_ID,
      core::BSF_USER,
      {core::BSF_TREE_ID, core::BSF_TREE_NAME},
      {core::BSF_DATE, core::BSF_TIME, core::BSF_OPERATION, core::BSF_SSOFT_NAME, core::BSF_HARD_NAME,
       core::BSF_TREE_NAME, core::BSF_SOURCE, core::BSF_USER, core::BSF_STATION, core::BSF_ID},
      {{8710, "@s40"}, {8704, "@s40"}, {8729, "@s40"}, {8726, "@s12"}, {8728, "@s20"}, {8709, "@s20"}}};
  return s;
}

bool Contains(std::string_view where, const std::string& what) {
  return text::FoldKey(where).find(text::FoldKey(what)) != std::string::npos;
}

bool RowMatches(const JournalSpec& s) {
  const JournalFilter& f = Filter();
  const long date = static_cast<long>(files::GetInt(*s.file, s.date));
  if (f.to != 0 && date > f.to) return false;
  if (f.item != 0 && files::GetInt(*s.file, s.item) != f.item) return false;
  if (!text::TrimRight(f.account).empty() && !Contains(files::GetString(*s.file, s.user), std::string(text::TrimRight(f.account))))
    return false;
  if (!text::TrimRight(f.department).empty()) {
    const std::string wanted(text::TrimRight(f.department));
    bool any = false;
    for (const char* field : s.departments) any = any || Contains(files::GetString(*s.file, field), wanted);
    if (!any) return false;
  }
  return true;
}

// The newest row of the filter's period first: the walk starts at the
// period's last day (or the end) and goes back.
void StartAtPeriodEnd(const JournalSpec& s, bool byItem) {
  files::Clear(*s.file, 1);
  if (byItem) files::SetInt(*s.file, s.item, Filter().item);
  if (Filter().to != 0) files::SetInt(*s.file, s.date, Filter().to);
}

bool InPeriodStart(const JournalSpec& s, bool byItem) {
  if (byItem && files::GetInt(*s.file, s.item) != Filter().item) return false;
  return Filter().from == 0 || files::GetInt(*s.file, s.date) >= Filter().from;
}

std::string HardOperation(long op) {
  switch (op) {
    case core::hard_operation::Paste: return core::WindowText(8712);
    case core::hard_operation::Form: return core::WindowText(8713);
    case core::hard_operation::Import: return core::WindowText(8714);
    case core::hard_operation::Delete: return core::WindowText(8715);
    default: return std::to_string(op);
  }
}

std::string SoftOperation(long op) {
  switch (op) {
    case core::soft_operation::Install: return core::WindowText(8716);
    case core::soft_operation::Remove: return core::WindowText(8717);
    case core::soft_operation::Change: return core::WindowText(8718);
    case core::soft_operation::Delete: return core::WindowText(8715);
    default: return std::to_string(op);
  }
}

std::string Formatted(const std::string& number, const char* picture) {
  const long n = std::stol(number.empty() ? "0" : number);
  if (n == 0) return {};
  return datetime::Format(datetime::Value(std::int64_t{n}), picture).value_or(number);
}

rt::WindowDesc JournalWindow(const JournalSpec& s) {
  rt::WindowDesc d;
  d.label = s.file == &core::BHR ? "BHARD$BROWSE" : "BSOFT$BROWSE";
  d.kind = rt::WindowKind::MdiChild;
  d.title = s.titleText;
  d.titleNumber = static_cast<int>(s.title);
  d.icon = s.file == &core::BHR ? "dbase.ico" : "docs.ico";
  d.at = {0, 0, 470, 236};
  d.resizable = true;
  // the filter
  rt::AddControl(d, "?F:ITEM:PROMPT", ControlType::Prompt, {6, 7, 72, 10}, "Номер оборудования:(8724)", 8724);
  rt::ControlDesc& item = rt::AddControl(d, "?F:ITEM", ControlType::Entry, {80, 6, 40, 11});
  item.picture = "@n_10b";
  item.variable = rt::Bind(Filter().item);
  rt::AddControl(d, "?F:DEPT:PROMPT", ControlType::Prompt, {126, 7, 58, 10}, "Подразделение:(8711)", 8711);
  rt::ControlDesc& dept = rt::AddControl(d, "?F:DEPT", ControlType::Entry, {186, 6, 102, 11});
  dept.picture = "@s40";
  dept.variable = rt::Bind(Filter().department);
  rt::AddControl(d, "?F:USER:PROMPT", ControlType::Prompt, {292, 7, 56, 10}, "Пользователь:(8708)", 8708);
  rt::ControlDesc& user = rt::AddControl(d, "?F:USER", ControlType::Entry, {350, 6, 114, 11});
  user.picture = "@s40";
  user.variable = rt::Bind(Filter().account);
  rt::AddControl(d, "?F:FROM:PROMPT", ControlType::Prompt, {6, 23, 72, 10}, "Период с:(8720)", 8720);
  rt::ControlDesc& from = rt::AddControl(d, "?F:FROM", ControlType::Entry, {80, 22, 40, 11});
  from.picture = "@d6.b";
  from.variable = rt::Bind(Filter().from);
  rt::AddControl(d, "?F:TO:PROMPT", ControlType::Prompt, {126, 23, 58, 10}, "по:(8721)", 8721);
  rt::ControlDesc& to = rt::AddControl(d, "?F:TO", ControlType::Entry, {186, 22, 40, 11});
  to.picture = "@d6.b";
  to.variable = rt::Bind(Filter().to);
  rt::AddControl(d, "?APPLY", ControlType::Button, {292, 20, 84, 14}, "&Применить(8722)", 8722).defaultButton = true;
  rt::AddControl(d, "?RESET", ControlType::Button, {380, 20, 84, 14}, "&Сбросить(8723)", 8723);
  // the rows
  std::string format = "44L(2)|M~" + core::WindowText(8702) + "~@s10@30L(2)|M~" + core::WindowText(8703) +
                       "~@s8@60L(2)|M~" + core::WindowText(8707);
  for (const auto& [header, picture] : s.columns)
    format += std::string("~") + picture + "@80L(2)|M~" + core::WindowText(header);
  format += "~@s1@";
  rt::ControlDesc& list = rt::AddControl(d, "?LIST", ControlType::List, {6, 40, 458, 172});
  list.format = format;
  list.imm = true;
  list.vscroll = true;
  rt::AddControl(d, "?CLOSE", ControlType::Button, {370, 216, 46, 14}, "&Закрыть(20)", 20);
  rt::AddControl(d, "?HELP", ControlType::Button, {418, 216, 46, 14}, "&Справка(8)", 8).icon = "help.gif";
  return d;
}

// Built for each window: its filter entries are bound to the filter of the
// thread that runs it.
core::BrowseDesc MakeJournalBrowse(const JournalSpec& s) {
  core::BrowseDesc d;
  d.procedure = s.procedure;
  d.file = s.file;
  d.openFiles = [&s] { return core::FileOpenCounted(*s.file); };
  d.closeFiles = [&s] { core::FileCloseCounted(*s.file); };
  d.readErrorText = s.file->message_name;
  d.window = JournalWindow(s);
  d.list = "?LIST";
  d.fields = s.fields;
  const bool hard = s.file == &core::BHR;
  d.rowText = [hard](const std::vector<std::string>& v) {
    std::vector<std::string> row;
    row.push_back(Formatted(v.at(0), "@d6."));
    row.push_back(Formatted(v.at(1), "@t1"));
    const long op = std::stol(v.at(2).empty() ? "0" : v.at(2));
    row.push_back(hard ? HardOperation(op) : SoftOperation(op));
    for (std::size_t i = 3; i + 1 < v.size(); ++i) row.push_back(v[i]);
    if (!hard) {
      // the source column
      std::string& source = row[6];
      source = core::WindowText(source == "1" ? 8714 : 8719);
    }
    row.push_back(v.back());
    return row;
  };
  d.orders = {{.key = s.byDate,
               .filter = [&s] { return RowMatches(s); },
               .beforeView = [&s] { StartAtPeriodEnd(s, false); },
               .range = [&s] { return InPeriodStart(s, false); }},
              {.key = s.byItem,
               .filter = [&s] { return RowMatches(s); },
               .beforeView = [&s] { StartAtPeriodEnd(s, true); },
               .range = [&s] { return InPeriodStart(s, true); }}};
  d.currentOrder = [](core::Browse&) { return Filter().item != 0 ? 2L : 1L; };
  d.restartPage = [](core::Browse&) {
    const bool changed = Filter().changed;
    Filter().changed = false;
    return changed;
  };
  d.descendingAtOpen = true;
  d.closeButton = "?CLOSE";
  d.keys = {rt::key::MouseRight};
  d.popup = {{.kind = core::BrowsePopupItem::Kind::Button, .icon = "", .button = "?APPLY", .text = 8722},
             {.kind = core::BrowsePopupItem::Kind::Button, .icon = "", .button = "?RESET", .text = 8723}};
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.onEvent = [](core::Browse& b, const rt::Event& e) {
    if (e.code != EventCode::Accepted || e.control == 0) return false;
    rt::Window& w = b.window();
    if (e.control == w.Control("?APPLY") || e.control == w.Control("?RESET")) {
      if (e.control == w.Control("?RESET")) {
        Filter() = JournalFilter{};
      } else {
        for (const char* use : {"?F:ITEM", "?F:DEPT", "?F:USER", "?F:FROM", "?F:TO"}) w.Update(w.Control(use));
      }
      Filter().changed = true;
      w.Display();
      b.SetRefreshPending();
      b.RefreshBrowse();
      return true;
    }
    if (e.control == w.Control("?HELP")) return true;
    return false;
  };
  return d;
}

void RunJournal(const JournalSpec& s, long item) {
  if (!RequireRight(core::right::Reports)) return;
  Filter() = JournalFilter{};
  Filter().item = item;
  const core::BrowseDesc desc = MakeJournalBrowse(s);
  core::Browse(desc).Run();
}

}  // namespace

void Browse_BHard() { RunJournal(HardSpec(), 0); }
void Browse_BSoft() { RunJournal(SoftSpec(), 0); }

void StartItemJournal(long hid) {
  rt::StartThread([hid] { RunJournal(HardSpec(), hid); });
}

void RegisterJournalProcedures() {
  rt::RegisterProcedure("Browse:BHard", &Browse_BHard);
  rt::RegisterProcedure("Browse:BSoft", &Browse_BSoft);
}

}  // namespace kest::inventory
