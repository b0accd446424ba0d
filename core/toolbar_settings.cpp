/*
 * Keeps the toolbar records and runs the window in which a user chooses the buttons of each
 * toolbar. Property_Toolbar loads one record per toolbar into the lists of a Settings object,
 * double clicks turn flags there, and saving writes them back into the records and runs
 * "Run:ToolBar" to restart the toolbars. Nothing reaches the records between loading and saving,
 * except that loading adds those that are missing. The field functions below turn fixed text
 * fields into numbers and back, and the toolbars use them too for the place of their windows.
 */
#include "core/toolbar_settings.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/lang_text.h"
#include "core/login.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// The system's LONG is 32 bits wide.
constexpr long long kLongMax = 2147483647LL;
constexpr long long kLongMin = -2147483648LL;

// long may be wider than 32 bits on the platform, so the range is held explicitly.
long Clamp(long long v) { return static_cast<long>(std::clamp(v, kLongMin, kLongMax)); }

// The number at the start of text: blanks, an optional minus, digits.
long LeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  // Counted as a wider number and held there, so a long run of digits
  // cannot overflow.
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // The cap is one above the largest positive value, because the negative range reaches one
    // further: "-2147483648" must come out whole. Without a minus, Clamp brings the cap back to
    // 2147483647.
    if (v > kLongMax + 1) v = kLongMax + 1;
  }
  return Clamp(negative ? -v : v);
}

// The window's lists, one per toolbar, in the order of the tabs.
struct TabDesc {
  const char* tab;
  const char* tabText;
  long tabNumber;
  const char* list;
  const char* format;  // before the header text
  const char* formatEnd;
  // Joins the tab to its layout and its rows by name, through LayoutIndex, so the order of the
  // tabs need not follow another table.
  std::string_view toolbar;
};
const TabDesc kTabs[] = {
    {"?TAB1", "Настройка(2150)", 2150, "?LIST1", "160L(2)J~", "~C(0)@s40@", "TBAR:SETUP"},
    {"?TAB2", "База данных(1012)", 1012, "?LIST2", "160L(2)J~", "~C(0)@s40@", "TBAR:DBASE"},
    {"?TAB3", "Проверки(2041)", 2041, "?LIST3", "160L(2)|MJ~", "~C(0)@s40@", "TBAR:CHECKS"},
    {"?TAB4", "Буфер обмена(1011)", 1011, "?LIST4", "160L(2)|MJ~", "~C@s40@", "TBAR:CLIPBOARD"},
    {"?TAB5", "Мастера(1025)", 1025, "?LIST5", "160L(2)|MJ~", "~C@s40@", "TBAR:WIZARD"},
};
// The order in which the records are read (and made) at open.
const std::string_view kLoadOrder[] = {"TBAR:SETUP", "TBAR:DBASE", "TBAR:CHECKS", "TBAR:WIZARD", "TBAR:CLIPBOARD"};

struct Item {
  std::string text;  // STRING(40)
  long flag = 0;
};

struct Settings {
  std::vector<std::vector<Item>> items = std::vector<std::vector<Item>>(5);  // by toolbar, as ToolbarLayouts()
  // Only zero or not zero matters: anything else makes the exit offer a save. A complete save sets
  // it back to 0.
  long changes = 0;
  // Together with windowOpened it tells the exit part what has to be undone, since loading can
  // fail after the file is open but before there is a window.
  bool filesOpened = false;
  bool windowOpened = false;
  long user = 0;
};

// An unknown name gives 0, the place of TBAR:SETUP, so callers pass only names that stand in
// ToolbarLayouts.
std::size_t LayoutIndex(std::string_view name) {
  const auto& all = ToolbarLayouts();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].name == name) return i;
  return 0;
}

// Builds the description only; nothing is shown until Property_Toolbar opens it. Each tab has the
// sheet as its parent and each list its tab, which is what ties a list to one page.
rt::WindowDesc SettingsWindow(Settings& s) {
  rt::WindowDesc d;
  d.label = "P13$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Настройка панелей инструментов(1004)";
  d.titleNumber = 1004;
  d.icon = "Remteacc.ico";
  d.at = {0, 0, 230, 170};
  rt::ControlDesc sheet;
  sheet.use = "?SHEET1";
  sheet.type = ControlType::Sheet;
  sheet.at = {4, 4, 222, 140};
  d.controls.push_back(sheet);
  for (const TabDesc& t : kTabs) {
    rt::ControlDesc tab;
    tab.use = t.tab;
    tab.type = ControlType::Tab;
    tab.at = {4, 4, 222, 140};
    tab.text = t.tabText;
    tab.textNumber = static_cast<int>(t.tabNumber);
    tab.parent = "?SHEET1";
    d.controls.push_back(tab);
    rt::ControlDesc list;
    list.use = t.list;
    list.type = ControlType::List;
    list.at = {10, 22, 210, 116};
    list.parent = t.tab;
    // The column header is text 2151, set between the two halves of the format, so it can follow
    // the language.
    SetListFormat(list, {{t.format}, {"", 2151}, {t.formatEnd}});
    list.vscroll = true;
    // The double click arrives as an AlertKey event, on which Property_Toolbar turns the flag of
    // the row.
    list.alerts = {rt::key::MouseLeftDouble};
    d.controls.push_back(list);
  }
  rt::ControlDesc save;
  save.use = "?BUTTON1";
  save.type = ControlType::Button;
  save.at = {204, 150, 22, 16};
  save.icon = "Save.ico";  // the platform's standard save picture
  d.controls.push_back(save);
  (void)s;
  return d;
}

// Replaces the rows of all five lists from the Settings object, so it has to run after each change
// of a flag for the window to show it.
void ShowRows(rt::Window& w, const Settings& s) {
  for (const TabDesc& t : kTabs) {
    std::vector<rt::ListRow> rows;
    for (const Item& item : s.items[LayoutIndex(t.toolbar)]) rows.push_back({{item.text, std::to_string(item.flag)}});
    w.SetRows(w.Control(t.list), std::move(rows));
  }
}

void RecordFailed() {
  rt::ShowMessage(WindowText(2153) + " " + files::ErrorText(), "Error", rt::icon::Hand, rt::button::Ok);
}

// The records of the user number, made when missing, into the lists.
bool LoadToolbarSettings(Settings& s) {
  if (FileOpen_ACC() != 0) return false;
  // Set before the records are read, so that the file is closed at exit even when a record cannot
  // be made.
  s.filesOpened = true;
  for (std::string_view name : kLoadOrder) {
    const ToolbarLayout& layout = *FindToolbarLayout(name);
    // A user who opens the window for the first time gets a record with each item shown. Either
    // way the ACC buffer then holds the record whose BLOB is read below.
    if (!ReadToolbarRecord(s.user, name)) {
      files::Clear(ACC);
      files::SetInt(ACC, ACC_ID_USR, s.user);
      files::SetString(ACC, ACC_ID, name);
      files::BlobSet(ACC, ACC_DATA, NewToolbarData(layout));
      files::Add(ACC);
      if (files::ErrorCode() != 0) {
        RecordFailed();
        return false;
      }
    }
    const std::string data = files::BlobGet(ACC, ACC_DATA);
    std::vector<Item>& items = s.items[LayoutIndex(name)];
    items.clear();
    for (std::size_t i = 1; i <= layout.count(); ++i) {
      long flag = ItemFlag(data, layout, i);
      // Such a toolbar may hold other values than 1, and a field of "3" is listed as 1. The next
      // save writes that 1 back.
      if (layout.flagsAreBits && flag != 0) flag = 1;
      items.push_back({text::Clip(LangText(layout.items[i - 1]), 40), flag});
    }
  }
  return true;
}

// Writes the flags into the records and restarts the toolbars. False when
// a record could not be written (told).
bool SaveToolbarSettings(Settings& s) {
  for (const ToolbarLayout& layout : ToolbarLayouts()) {
    // Reading the record again brings in its present BLOB, so the window place in the head is kept
    // and only the item fields are replaced.
    ReadToolbarRecord(s.user, layout.name);
    files::SetInt(ACC, ACC_ID_USR, s.user);
    files::SetString(ACC, ACC_ID, layout.name);
    std::string data = files::BlobGet(ACC, ACC_DATA);
    const std::vector<Item>& items = s.items[LayoutIndex(layout.name)];
    for (std::size_t i = 1; i <= layout.count() && i <= items.size(); ++i) SetItemFlag(data, layout, i, items[i - 1].flag);
    files::BlobSet(ACC, ACC_DATA, data);
    files::Put(ACC);
    // Records written before the failing one stay written. The change count is left as it was, so
    // the exit still offers a save, which goes through all toolbars again.
    if (files::ErrorCode() != 0) {
      RecordFailed();
      return false;
    }
  }
  s.changes = 0;
  // Found by its registered name; when nothing is registered under it, the save still counts as
  // done.
  if (const rt::Procedure* run = rt::FindProcedure("Run:ToolBar")) (*run)();
  return true;
}

bool AskSave() {
  return rt::ShowMessage(WindowText(1986), WindowText(2152), rt::icon::Question, rt::button::Yes | rt::button::No, 0) ==
         rt::button::Yes;
}

}  // namespace

const std::array<ToolbarLayout, 5>& ToolbarLayouts() {
  // Built on the first call and kept until the program ends, so references and pointers to its
  // entries stay valid. The order of the items fixes their field offsets in stored records:
  // inserting one in the middle would give old flags to other buttons.
  static const std::array<ToolbarLayout, 5> all = {{
      {"TBAR:SETUP", 2, {2154, 2155, 1980, 2156, 1003, 2152}, false},
      {"TBAR:DBASE", 2, {1013, 1014, 1015, 2157, 2158, 1921, 2159, 1965, 1023, 1011, 1031}, true},
      {"TBAR:CHECKS", 2, {1031}, true},
      {"TBAR:CLIPBOARD", 4, {1011}, false},
      {"TBAR:WIZARD", 4, {1024, 2148, 1027, 1026, 2160}, false},
  }};
  return all;
}

const ToolbarLayout* FindToolbarLayout(std::string_view name) {
  for (const ToolbarLayout& l : ToolbarLayouts())
    if (text::Equal(l.name, name)) return &l;
  return nullptr;
}

// "12 Name" gives 12. Surnames without a leading number all give 0, so those users share one set
// of toolbar records.
long ToolbarUserNumber(std::string_view surname) { return LeadingNumber(surname); }

long CurrentToolbarUser() { return ToolbarUserNumber(CurrentUser); }

long DataNumber(std::string_view data, std::size_t offset, std::size_t width) {
  // substr throws when the offset lies beyond the end, so short data is caught first. A field that
  // is only cut off is read as far as it goes.
  if (offset >= data.size()) return 0;
  return LeadingNumber(data.substr(offset, width));
}

void SetDataNumber(std::string& data, std::size_t offset, std::size_t width, long value) {
  std::string t = std::to_string(value);
  // resize both pads and cuts: in four bytes -7 becomes "-7  " and 12345 becomes "1234". The
  // blanks also wipe digits left from a longer number.
  t.resize(width, ' ');
  if (data.size() < offset + width) data.resize(offset + width, ' ');
  data.replace(offset, width, t);
}

// For TBAR:SETUP this gives 108 + 6 * 2 + 1 = 121 bytes.
std::string NewToolbarData(const ToolbarLayout& layout) {
  std::string data(kToolbarHeadBytes, ' ');
  SetDataNumber(data, kToolbarXOffset, kToolbarXWidth, 0);
  SetDataNumber(data, kToolbarYOffset, kToolbarYWidth, 0);
  for (std::size_t i = 1; i <= layout.count(); ++i) SetItemFlag(data, layout, i, 1);
  data.push_back(' ');
  return data;
}

// Items count from 1: the third item of TBAR:WIZARD lies at 108 + 4 * 2 = 116. A field beyond the
// end of the data reads as 0, which means a hidden button.
long ItemFlag(std::string_view data, const ToolbarLayout& layout, std::size_t item) {
  return DataNumber(data, layout.offset(item), layout.width);
}

void SetItemFlag(std::string& data, const ToolbarLayout& layout, std::size_t item, long flag) {
  SetDataNumber(data, layout.offset(item), layout.width, flag);
}

bool ReadToolbarRecord(long user, std::string_view name) {
  // Clear comes first, then both key fields, because the lookup takes its key from the buffer.
  files::Clear(ACC);
  files::SetInt(ACC, ACC_ID_USR, user);
  files::SetString(ACC, ACC_ID, name);
  files::Get(ACC, ACC_BY_USR);
  // Any error counts as not found, not only a missing record.
  return files::ErrorCode() == 0;
}

void Property_Toolbar() {
  ProcedureFrame frame;
  Settings s;
  s.user = CurrentToolbarUser();
  std::unique_ptr<rt::Window> w;
  if (LoadToolbarSettings(s)) {
    w = std::make_unique<rt::Window>(SettingsWindow(s));
    w->Open();
    for (const TabDesc& t : kTabs) w->Set(w->Control(t.list), Prop::IconList, "~ok.ico", 1);
    RestoreWindowPlace(SettingsFile, "Property:Toolbar");
    s.windowOpened = true;
    s.changes = 0;
    ShowRows(*w, s);
    bool first = true;
    while (w->Accept()) {
      const rt::Event& e = w->event();
      switch (e.code) {
        case EventCode::OpenWindow:
          if (first) {
            first = false;
            ShowRows(*w, s);
          }
          w->Select(w->Control("?LIST1"));
          break;
        case EventCode::GainFocus:
        case EventCode::Sized: w->Display(); break;
        case EventCode::Rejected:
          RefuseValue(*w, e.control);
          break;
        case EventCode::AlertKey:
          for (const TabDesc& t : kTabs) {
            if (e.control != w->Control(t.list)) continue;
            if (rt::Keycode() == rt::key::MouseLeftDouble) {
              const long row = w->GetLong(e.control, Prop::Selected);
              std::vector<Item>& items = s.items[LayoutIndex(t.toolbar)];
              // Rows count from 1 and the items from 0. The check keeps a click with no row
              // selected away from the list.
              if (row >= 1 && row <= static_cast<long>(items.size())) {
                long& flag = items[static_cast<std::size_t>(row - 1)].flag;
                // Any value but 0 counts as shown, so it turns to 0, and the next click gives 1.
                flag = flag == 0 ? 1 : 0;
              }
            }
            ++s.changes;
            ShowRows(*w, s);
          }
          break;
        case EventCode::Accepted:
          if (e.control == w->Control("?BUTTON1")) {
            if (!SaveToolbarSettings(s)) w->EndLoop();  // the exit routine offers the save again
          } else if (e.control == w->Control("?SHEET1")) {
            w->Display();
          }
          break;
        case EventCode::NewSelection:
        case EventCode::TabChanging:
        case EventCode::Selected:
          if (e.control == w->Control("?SHEET1")) w->Display();
          break;
        default: break;
      }
    }
  }
  // Exit: pending changes are offered again after every failed save, until
  // one succeeds or the user lets them go.
  if (s.filesOpened) {
    while (s.changes != 0 && s.windowOpened && AskSave()) {
      if (SaveToolbarSettings(s)) break;
    }
  }
  // Only after the last offer to save, which still needs the file open.
  if (s.filesOpened) FileClose_ACC();
  if (s.windowOpened) {
    SaveWindowPlace(SettingsFile, "Property:Toolbar");
    w->Close();
  }
}

// The last button of the settings toolbar starts the procedure by this name.
void RegisterToolbarSettingsProcedures() { rt::RegisterProcedure("Property:Toolbar", &Property_Toolbar); }

}  // namespace kest::core
