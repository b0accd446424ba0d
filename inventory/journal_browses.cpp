// The journals' windows Browse:BHard and Browse:BSoft: the rows newest
// first, one page at a time from the journal's keys, narrowed to an item,
// a department, an account and a period. Read-only: no button or key of
// theirs writes a row.
#include "inventory/journal_browses.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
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

// One choice of a filter's pick list: the text shown and what it stands for.
struct Choice {
  std::string shown;
  std::string id;  // TR:ID, or USR_:ID as text; blank: no narrowing
};

// What the user narrowed the journal to, kept with the window's thread.
// The department and the account are picked from lists of those that
// exist; the journal's rows are matched by their identifiers, so a renamed
// department or account still finds its older rows.
struct JournalFilter {
  long item = 0;  // HRD:HID, 0: every item
  std::string department;  // the pick list's text
  std::string account;
  long from = 0, to = 0;  // days, 0: open
  bool changed = false;
  std::vector<Choice> departments, accounts;  // the pick lists, "all" first
  std::string departmentId;
  long accountId = 0;
};
JournalFilter& Filter() { return rt::ThreadContext::current().local<JournalFilter>(); }

// What a pick list's text stands for; blank when it is none of them.
std::string ChosenId(const std::vector<Choice>& choices, const std::string& shown) {
  for (const Choice& c : choices)
    if (c.shown == shown) return c.id;
  return {};
}

std::string ChoiceList(const std::vector<Choice>& choices) {
  std::string from;
  for (const Choice& c : choices) from += (from.empty() ? "" : "|") + c.shown;
  return from;
}

// The shown text of a choice: no bar (it separates the choices), and one
// that another choice already shows is told apart by its identifier.
void AddChoice(std::vector<Choice>& choices, std::string shown, std::string id) {
  for (char& ch : shown)
    if (ch == '|') ch = '/';
  for (const Choice& c : choices)
    if (c.shown == shown) {
      shown += " (" + id + ")";
      break;
    }
  choices.push_back({std::move(shown), std::move(id)});
}

// The departments in the order of the structure window's tree, each
// indented by its level; the accounts in the order they were made. A file
// that cannot be read leaves its list with "all" alone.
void LoadChoices(JournalFilter& f) {
  f.departments = {{core::WindowText(8748), ""}};
  f.accounts = {{core::WindowText(8748), ""}};
  f.department = f.account = core::WindowText(8748);
  if (core::FileOpenCounted(core::TR) == 0) {
    struct Department {
      std::string id, name;
      long level;
    };
    std::vector<Department> found;
    files::Clear(core::TR);
    files::Set(core::TR, core::TR_BY_ID);
    for (files::Next(core::TR); files::ErrorCode() == 0; files::Next(core::TR)) {
      found.push_back({std::string(text::TrimRight(files::GetString(core::TR, core::TR_ID))),
                       std::string(text::TrimRight(files::GetString(core::TR, core::TR_NAME))),
                       static_cast<long>(files::GetInt(core::TR, core::TR_TREELEVEL))});
    }
    core::FileCloseCounted(core::TR);
    std::stable_sort(found.begin(), found.end(),
                     [](const Department& a, const Department& b) { return text::KeyCompare(a.id, b.id) < 0; });
    for (const Department& d : found) {
      AddChoice(f.departments, std::string(static_cast<std::size_t>(2 * std::max(0L, d.level - 1)), ' ') + d.name,
                d.id);
    }
  }
  if (core::FileOpenCounted(core::USR_) == 0) {
    files::Clear(core::USR_);
    files::Set(core::USR_, core::USR_BY_ID);
    for (files::Next(core::USR_); files::ErrorCode() == 0; files::Next(core::USR_)) {
      AddChoice(f.accounts, std::string(text::TrimRight(files::GetString(core::USR_, core::USR_FAMILY))),
                std::to_string(files::GetInt(core::USR_, core::USR_ID)));
    }
    core::FileCloseCounted(core::USR_);
  }
}

// The picked department and account taken from the pick lists' texts.
void TakeChoices(JournalFilter& f) {
  f.departmentId = ChosenId(f.departments, f.department);
  f.accountId = std::atol(ChosenId(f.accounts, f.account).c_str());
}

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
  const char* account;  // USR_:ID of who made the change
  std::vector<const char*> departments;  // a row belongs to the department (TR:ID) in any of them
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
      core::BHR_USR_ID,
      {core::BHR_OLD_TREE_ID, core::BHR_NEW_TREE_ID},
      {core::BHR_DATE, core::BHR_TIME, core::BHR_OPERATION, core::BHR_HARD_NAME, core::BHR_OLD_TREE_NAME,
       core::BHR_OLD_PARENT_NAME, core::BHR_NEW_TREE_NAME, core::BHR_NEW_PARENT_NAME, core::BHR_USER, core::BHR_STATION,
       core::BHR_ID},
      {{8704, "@s40"}, {8705, "@s40"}, {8755, "@s40"}, {8706, "@s40"}, {8757, "@s40"}, {8728, "@s20"}, {8709, "@s20"}}};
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
      core::BSF_USR_ID,
      {core::BSF_TREE_ID},
      {core::BSF_DATE, core::BSF_TIME, core::BSF_OPERATION, core::BSF_SSOFT_NAME, core::BSF_HARD_NAME,
       core::BSF_TREE_NAME, core::BSF_SOURCE, core::BSF_USER, core::BSF_STATION, core::BSF_ID},
      {{8710, "@s40"}, {8704, "@s40"}, {8729, "@s40"}, {8726, "@s12"}, {8728, "@s20"}, {8709, "@s20"}}};
  return s;
}

bool RowMatches(const JournalSpec& s) {
  const JournalFilter& f = Filter();
  const long date = static_cast<long>(files::GetInt(*s.file, s.date));
  if (f.to != 0 && date > f.to) return false;
  if (f.item != 0 && files::GetInt(*s.file, s.item) != f.item) return false;
  if (f.accountId != 0 && files::GetInt(*s.file, s.account) != f.accountId) return false;
  if (!f.departmentId.empty()) {
    bool any = false;
    for (const char* field : s.departments)
      any = any || text::KeyEqual(text::TrimRight(files::GetString(*s.file, field)), f.departmentId);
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

// The oldest row of the period last: End's walk starts at the period's
// first day (or the start) and goes forward.
void StartAtPeriodStart(const JournalSpec& s, bool byItem) {
  files::Clear(*s.file, -1);
  if (byItem) files::SetInt(*s.file, s.item, Filter().item);
  if (Filter().from != 0) files::SetInt(*s.file, s.date, Filter().from);
}

bool InPeriodStart(const JournalSpec& s, bool byItem) {
  if (byItem && files::GetInt(*s.file, s.item) != Filter().item) return false;
  return Filter().from == 0 || files::GetInt(*s.file, s.date) >= Filter().from;
}

// The text of a journal row's operation; its number when it is none of them.
using OperationTexts = std::vector<std::pair<long, long>>;  // operation, text number
std::string OperationText(const OperationTexts& texts, long op) {
  for (const auto& [code, text] : texts)
    if (code == op) return core::WindowText(text);
  return std::to_string(op);
}
const OperationTexts kHardOperations = {{core::hard_operation::Paste, 8712},
                                        {core::hard_operation::Form, 8713},
                                        {core::hard_operation::Import, 8714},
                                        {core::hard_operation::Delete, 8715}};
const OperationTexts kSoftOperations = {{core::soft_operation::Install, 8716},
                                        {core::soft_operation::Remove, 8717},
                                        {core::soft_operation::Change, 8718},
                                        {core::soft_operation::Delete, 8715}};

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
  rt::ControlDesc& dept = rt::AddControl(d, "?F:DEPT", ControlType::DropList, {186, 6, 102, 11});
  dept.from = ChoiceList(Filter().departments);
  dept.variable = rt::Bind(Filter().department);
  rt::AddControl(d, "?F:USER:PROMPT", ControlType::Prompt, {292, 7, 56, 10}, "Пользователь:(8708)", 8708);
  rt::ControlDesc& user = rt::AddControl(d, "?F:USER", ControlType::DropList, {350, 6, 114, 11});
  user.from = ChoiceList(Filter().accounts);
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
    row.push_back(OperationText(hard ? kHardOperations : kSoftOperations, op));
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
               .range = [&s] { return InPeriodStart(s, false); },
               .atEnd = [&s] { StartAtPeriodStart(s, false); }},
              {.key = s.byItem,
               .filter = [&s] { return RowMatches(s); },
               .beforeView = [&s] { StartAtPeriodEnd(s, true); },
               .range = [&s] { return InPeriodStart(s, true); },
               .atEnd = [&s] { StartAtPeriodStart(s, true); }}};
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
      JournalFilter& f = Filter();
      if (e.control == w.Control("?RESET")) {
        f.item = f.from = f.to = 0;
        f.department = f.departments.front().shown;
        f.account = f.accounts.front().shown;
      } else {
        for (const char* use : {"?F:ITEM", "?F:DEPT", "?F:USER", "?F:FROM", "?F:TO"}) w.Update(w.Control(use));
      }
      TakeChoices(f);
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
  LoadChoices(Filter());
  TakeChoices(Filter());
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
