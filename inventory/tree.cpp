/*
 * Runs the window that shows the department tree on the left and, on the right, the equipment,
 * installed software and data of the selected department. An event loop turns buttons, list keys
 * and a one-second timer into commands, and commands that change stored records reload the row
 * vectors the lists draw from. The data tab edits the TR file buffer directly, so code that reads
 * TR for another purpose must read the selected department again before the user goes on. A shared
 * refresh counter tells when the lists have gone stale. Equipment can be put on a clipboard kept
 * outside the window and pasted as a subtree in one transaction.
 */
#include "inventory/tree.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/journals.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/refusal.h"
#include "core/warnings.h"
#include "core/lang_text.h"
#include "core/main_frame.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/window_place.h"
#include "core/window_scaler.h"
#include "core/window_texts.h"
#include "inventory/icon_picker.h"
#include "inventory/assets.h"
#include "inventory/item_forms.h"
#include "inventory/item_forms_internal.h"
#include "inventory/journal_browses.h"
#include "inventory/rights.h"
#include "inventory/searches.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using namespace kest::core;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// The window's place is restored and saved under this section, so both calls must use the same
// name or the saved place is not found again.
constexpr char kSection[] = "Browse:Tree";
// Limits the name kept in a list row. The full name stays in the record, and the department search
// tests this clipped text.
constexpr std::size_t kDepartmentNameWidth = 80;
constexpr double kIconLineFactor = 1.3;

// The tabs of the right sheet, in order.
constexpr long kHardwareTab = 1;
// The selected tab of ?SHEET2 is counted from 1 in the order Describe adds the tabs, so a tab
// added before ?TAB3 must raise this number too.
constexpr long kDataTab = 4;
constexpr long kTypeWhatToFind = 8008;  // a department search with nothing to look for
constexpr long kNoDepartment = 1952;    // an action on a department with none highlighted
constexpr long kChooseAProgram = 8043;  // a program's action on an item's row
constexpr long kClipboardEmpty = 8044;  // a paste with nothing copied or cut
constexpr long kRefreshPoll = 100;      // hundredths of a second between looks at "REFRESH"

// Builds the name of one numbered icon inside the library: Library(17) gives "icon.dll[17]".
// ProgramLibrary puts the program's directory in front of the same text.
std::string Library(long n) { return "icon.dll[" + std::to_string(n) + "]"; }
std::string ProgramLibrary(long n) { return ProgramDir + Library(n); }

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// Fills what all the window's controls share. The parent is given by its use name, the same kind
// of name C() later turns into a control number.
rt::ControlDesc Control(const char* use, ControlType type, rt::Rect at, const char* text = "", int number = 0,
                        const char* parent = "") {
  rt::ControlDesc c;
  c.use = use;
  c.type = type;
  c.at = at;
  c.text = text;
  c.textNumber = number;
  c.parent = parent;
  return c;
}

// One text number serves as both the tip and the message. ShowDataRights relies on these numbers
// staying in the description to bring the designed texts back after a refusal.
rt::ControlDesc Button(const char* use, rt::Rect at, const char* icon, int tip, const char* parent,
                       const char* text = "", int number = 0) {
  rt::ControlDesc c = Control(use, ControlType::Button, at, text, number, parent);
  c.icon = icon;
  c.tipNumber = tip;
  c.msgNumber = tip;
  return c;
}

// The variable ties the entry to a search string or to a field of the TR buffer, so what is typed
// lands there without any copying code in the event loop.
rt::ControlDesc Entry(const char* use, rt::Rect at, const char* picture, int tip, rt::Binding variable,
                      const char* parent) {
  rt::ControlDesc c = Control(use, ControlType::Entry, at, "", 0, parent);
  c.picture = picture;
  c.tipNumber = tip;
  c.msgNumber = tip;
  c.variable = std::move(variable);
  return c;
}

// The alert keys arrive as AlertKey events, which Run hands to OnDepartmentKey or OnItemKey. A key
// left out of this list does not reach their switches.
rt::ControlDesc List(const char* use, rt::Rect at, const char* parent, std::vector<rt::KeyCode> alerts) {
  rt::ControlDesc c = Control(use, ControlType::List, at, "", 0, parent);
  c.vscroll = true;
  c.alerts = std::move(alerts);
  return c;
}

// The search texts of the window and the buttons that search for them.
constexpr std::pair<const char*, const char*> kSearchEntries[] = {
    {"?FINDSTR", "?BUTTON4"}, {"?FINDHARD", "?BUTTON11"}, {"?FINDSOFT", "?BUTTON15"}};

// Holds one run of the window: its open files, its controls and the rows behind the three lists.
// Run opens, loops and closes, and the commands meet in LoadDepartmentItems, which brings the TR
// buffer, the lists and the buttons back in step with the selected department.
class TreeWindow {
 public:
  void Run();

 private:
  // ---- the Part's routines
  bool OpenTreeWindow();
  void LoadDepartmentList();
  void LoadDepartmentItems();
  void LoadDepartmentIcons();
  void LoadItemIcons();
  void SetTreeButtons();
  void CheckRefresh();
  void FindDepartment();
  void CloseTreeWindow();
  void CopyToClipboard();
  void PasteClipboard();
  void MakeClipboardCopy();

  // ---- pieces
  rt::WindowDesc Describe();
  bool ReadSelectedDepartment();
  void BuildItemLists();
  void SelectFound(const FoundRow& found);
  void ShowRootOnly();
  void ShowDepartmentPicture(long icon);
  void SaveDepartment();
  void ChangePicture();
  void OnDepartmentKey();
  void OnItemKey(int list);
  void HardwarePopup();
  void SoftwarePopup();
  void InsertDepartment();
  void DeleteDepartment();
  void ItemCommand(long request);
  void SoftwareCommand(long request);
  void ClearClipboard();
  void SearchItems(bool software);
  long SelectedRow(int list, std::size_t count) const;
  void SelectRow(int list, long row);
  bool DepartmentMatches(std::size_t row, int& entry);
  long SelectedDepartmentRow() const;
  long FindDepartmentRow(std::string_view id) const;
  void SelectDepartmentRow(long row);
  void EnableDataButtons(bool on);
  void ShowDataRights();
  int C(std::string_view use) const { return w_->Control(use); }
  void Accept(std::string_view use) { w_->Post(EventCode::Accepted, C(use)); }

  ProcedureFrame frame_;
  // Null until OpenTreeWindow creates it. The first department load runs before that, so the
  // methods it uses test this pointer.
  std::unique_ptr<rt::Window> w_;
  WindowScaler scaler_;
  // Row n of a list is element n - 1 of its vector. Row 0 means that nothing is selected.
  std::vector<DepartmentRow> departments_;
  std::vector<HardwareRow> hardware_;
  // The ID of a row depends on its level: at level 1 it is the HID of an equipment item, at level
  // 2 the identifier of an installed program's record.
  std::vector<SoftwareRow> software_;
  // Setting it to "0" forces the next load to rebuild the item lists, since department identifiers
  // are built from four-character segments and so differ from it.
  std::string shownDepartment_;  // blank: the first load builds the lists
  // The counter value at the last check. It starts at 0, so a counter that already stands higher
  // causes one reload at the first check.
  long seenRefresh_ = 0;
  std::string findStr_, findHard_, findSoft_;
  KeySnapshot snapshot_;  // of the department in the TR buffer
  long pendingRow_ = 0;   // the department row selected before the window shows
  int opened_ = 0;        // files opened, in the order of kFiles
  // Kept apart from w_ so that closing saves the place and closes the window just when Open has
  // been called.
  bool windowOpened_ = false;
  int list1_ = 0, list2_ = 0, list3_ = 0;
  std::string dataRefusal_;  // why the department data tab is read-only; empty: it is not
};

// Pairs the open and close routines of one file, so that a failed start can close exactly the
// files that were opened before it.
struct FileRoutines {
  int (*open)();
  int (*close)();
};
const FileRoutines kFiles[] = {
    {&FileOpen_AHRD, &FileClose_AHRD}, {&FileOpen_ATR, &FileClose_ATR}, {&FileOpen_HRD, &FileClose_HRD},
    {&FileOpen_SSFT, &FileClose_SSFT}, {&FileOpen_SFT, &FileClose_SFT}, {&FileOpen_TR, &FileClose_TR},
    {&FileOpen_TYP, &FileClose_TYP},
};

// Describes the window as data: positions, texts with their numbers, icons, and the variables
// behind the entries. The description is also read later, when ShowDataRights walks it to find the
// fields of the data tab.
rt::WindowDesc TreeWindow::Describe() {
  rt::WindowDesc d;
  d.label = "TREE$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Структура предприятия(1928)";
  d.titleNumber = 1928;
  d.icon = "tree.ico";
  d.resizable = true;
  d.at = core::kStructureWindowSize;  // (the frame first opens with room for it)
  // a change made in another window or at another station (a computer
  // imported by the wizard) shows within a second, with no action here
  d.timer = kRefreshPoll;
  auto& c = d.controls;
  // The three lists share these keys, but the same key can act differently: Enter opens the data
  // tab from the departments and the item's form from the other two lists.
  const std::vector<rt::KeyCode> listKeys = {rt::key::MouseRight, rt::key::Insert,    rt::key::MouseLeftDouble,
                                             rt::key::CtrlEnter,  rt::key::Delete,    rt::key::Enter};
  // the left side: the departments
  c.push_back(Control("?SHEET1", ControlType::Sheet, {4, 4, 200, 292}));
  c.push_back(Control("?TAB1", ControlType::Tab, {4, 4, 200, 292}, "Предприятие(1929)", 1929, "?SHEET1"));
  c.push_back(Button("?BUTTON4", {8, 22, 16, 14}, "find.gif", 14, "?TAB1"));
  c.push_back(Control("?STRING1", ControlType::String, {26, 25, 34, 10}, "Поиск(14)", 14, "?TAB1"));
  c.push_back(Entry("?FINDSTR", {62, 23, 138, 12}, "@s80", 14, rt::Bind(findStr_), "?TAB1"));
  c.push_back(List("?LIST1", {8, 40, 192, 232}, "?TAB1", listKeys));
  c.push_back(Button("?BUTTON1", {8, 276, 20, 16}, "new.gif", 36, "?TAB1"));
  c.push_back(Button("?BUTTON2", {30, 276, 20, 16}, "edit.gif", 2189, "?TAB1"));
  c.push_back(Button("?BUTTON3", {52, 276, 20, 16}, "delete.gif", 2233, "?TAB1"));
  // the right side: equipment, software, network, the department's data
  c.push_back(Control("?SHEET2", ControlType::Sheet, {208, 4, 348, 292}));
  c.push_back(Control("?TAB2", ControlType::Tab, {208, 4, 348, 292}, "Железо(1931)", 1931, "?SHEET2"));
  c.push_back(Button("?BUTTON5", {214, 22, 20, 16}, "new.gif", 36, "?TAB2"));
  c.push_back(Button("?BUTTON6", {236, 22, 20, 16}, "edit.gif", 2189, "?TAB2"));
  c.push_back(Button("?BUTTON7", {258, 22, 20, 16}, "delete.gif", 2233, "?TAB2"));
  c.push_back(Control("?FINDHARD:PROMPT", ControlType::Prompt, {300, 25, 34, 10}, "Поиск(14):", 14, "?TAB2"));
  c.push_back(Entry("?FINDHARD", {336, 23, 190, 12}, "@s40", 14, rt::Bind(findHard_), "?TAB2"));
  c.push_back(Button("?BUTTON11", {530, 22, 20, 16}, "find.gif", 14, "?TAB2"));
  c.push_back(List("?LIST2", {214, 42, 336, 248}, "?TAB2", listKeys));
  c.push_back(Control("?TAB2:2", ControlType::Tab, {208, 4, 348, 292}, "Софт(1932)", 1932, "?SHEET2"));
  c.push_back(Button("?BUTTON8", {214, 22, 20, 16}, "new.gif", 36, "?TAB2:2"));
  c.push_back(Button("?BUTTON9", {236, 22, 20, 16}, "edit.gif", 2189, "?TAB2:2"));
  c.push_back(Button("?BUTTON10", {258, 22, 20, 16}, "delete.gif", 2233, "?TAB2:2"));
  c.push_back(Button("?BUTTON15", {530, 22, 20, 16}, "Find.gif", 14, "?TAB2:2"));
  c.push_back(Control("?FINDSOFT:PROMPT", ControlType::Prompt, {300, 25, 34, 10}, "Поиск:(14)", 14, "?TAB2:2"));
  c.push_back(Entry("?FINDSOFT", {336, 23, 190, 12}, "@s40", 14, rt::Bind(findSoft_), "?TAB2:2"));
  c.push_back(List("?LIST3", {214, 42, 336, 248}, "?TAB2:2", listKeys));
  // The network tab holds no controls of its own, yet it counts as the third tab and so keeps the
  // data tab at number 4.
  c.push_back(Control("?TAB2:3", ControlType::Tab, {208, 4, 348, 292}, "Сеть(1933)", 1933, "?SHEET2"));
  c.push_back(Control("?TAB3", ControlType::Tab, {208, 4, 348, 292}, "Данные подразделения(1934)", 1934, "?SHEET2"));
  const char* tab = "?TAB3";
  c.push_back(Control("?PROMPT5", ControlType::Prompt, {214, 26, 70, 10}, "Отдел(1935):", 1935, tab));
  // The entries of this tab are bound to the TR buffer itself. Typing changes the buffer at once,
  // and the stored record changes when SaveDepartment runs.
  c.push_back(Entry("?TR:NAME", {290, 24, 260, 12}, "@s255", 1943, BindField(TR, TR_NAME), tab));
  c.push_back(Control("?TREE:CAB:PROMPT", ControlType::Prompt, {214, 44, 70, 10}, "Кабинет(1936):", 1936, tab));
  c.push_back(Entry("?TR:CAB", {290, 42, 40, 12}, "@s6", 1944, BindField(TR, TR_CAB), tab));
  c.push_back(
      Control("?TREE:TELEPHONE:PROMPT", ControlType::Prompt, {214, 62, 70, 10}, "Телефон(1937):", 1937, tab));
  c.push_back(Entry("?TR:TELEPHONE", {290, 60, 70, 12}, "p<<<<<<-##-##p", 1945, BindField(TR, TR_TELEPHONE), tab));
  c.push_back(Control("?TREE:FMAN:PROMPT", ControlType::Prompt, {214, 80, 70, 10}, "Начальник(1938):", 1938, tab));
  c.push_back(Entry("?TR:FMAN", {290, 78, 180, 12}, "@s40", 1946, BindField(TR, TR_FMAN), tab));
  c.push_back(Control("?TREE:ARC:PROMPT", ControlType::Prompt, {214, 98, 70, 10}, "В архив(1939):", 1939, tab));
  c.push_back(Entry("?TR:ARC", {290, 96, 60, 12}, "@d6.", 1947, BindField(TR, TR_ARC), tab));
  c.push_back(Control("?STRING2", ControlType::String, {214, 118, 70, 10}, "Изображение(1940):", 1940, tab));
  rt::ControlDesc image = Control("?IMAGE1", ControlType::Image, {290, 116, 48, 48}, "", 0, tab);
  c.push_back(image);
  c.push_back(Button("?BUTTON12", {346, 116, 110, 16}, "find.gif", 1941, tab, "Сменить изображение(1941)", 1941));
  c.push_back(Button("?BUTTON:13", {346, 270, 100, 16}, "Save.ico", 1942, tab, "Сохранить(1942)", 1942));
  c.push_back(Button("?BUTTON:14", {450, 270, 100, 16}, "cancel.gif", 2, tab, "Отменить(2)", 2));
  return d;
}

// ---- opening and closing ---------------------------------------------------------

bool TreeWindow::OpenTreeWindow() {
  // Stops at the first file that does not open. With opened_ at 2 when the third fails,
  // CloseTreeWindow closes the first two and leaves the rest alone.
  for (const FileRoutines& f : kFiles) {
    if (f.open() != 0) return false;
    ++opened_;
  }
  // Runs before the window exists, so the row to select goes into pendingRow_ and the icon and
  // button steps are passed over. They are done below, once the controls are there.
  LoadDepartmentList();
  w_ = std::make_unique<rt::Window>(Describe());
  w_->Open();
  windowOpened_ = true;
  list1_ = C("?LIST1");
  list2_ = C("?LIST2");
  list3_ = C("?LIST3");
  // Enter in a search text searches, as its button does
  for (const auto& [entry, button] : kSearchEntries) w_->Alert(C(entry), rt::key::Enter);
  w_->Set(list1_, Prop::Format, TranslatedFormat({{"320L(2)IT~"}, {"", 1930}, {"~@s200@"}}));
  w_->Set(list2_, Prop::Format, TranslatedFormat({{"1020L(2)IT~"}, {"", 1931}, {"~@s255@"}}));
  w_->Set(list3_, Prop::Format, TranslatedFormat({{"1020L(2)IT(R)~"}, {"", 1932}, {"~@s255@"}}));
  // The sources read the vectors whenever the list asks, so a rebuilt vector needs no new source.
  // Each row gives its text, icon number and level first, in the order the list format expects,
  // and its keys after them.
  w_->SetListSource(list1_, {[this] { return departments_.size(); },
                             [this](std::size_t i) {
                               const DepartmentRow& r = departments_[i];
                               return rt::ListRow{{r.NAMEOTD, std::to_string(r.ICONVIEW), std::to_string(r.TREELEVEL),
                                                   r.ID}};
                             }});
  w_->SetListSource(list2_, {[this] { return hardware_.size(); },
                             [this](std::size_t i) {
                               const HardwareRow& r = hardware_[i];
                               return rt::ListRow{{r.NAME, std::to_string(r.ICONID), std::to_string(r.TREELEVEL),
                                                   r.TREE_ID, r.ID, std::to_string(r.HID), r.COMPUTERNAME}};
                             }});
  w_->SetListSource(list3_, {[this] { return software_.size(); },
                             [this](std::size_t i) {
                               const SoftwareRow& r = software_[i];
                               return rt::ListRow{{r.NAME, std::to_string(r.ICONID), std::to_string(r.TREELEVEL),
                                                   std::to_string(r.ID)}};
                             }});
  // Setup runs while the window still has its designed size. The saved place may then change that
  // size, and Rescale fits the controls to it; the other way round the scaler would start from the
  // restored size.
  scaler_.Setup(*w_, 2);
  RestoreWindowPlace(SettingsFile, kSection);
  scaler_.Rescale();
  for (int list : {list1_, list2_, list3_}) IconRowHeight(*w_, list);
  // With icons switched off the lists use a small fixed set, and its entry numbers must match the
  // ICONID values chosen in BuildItemLists: 1 to 3 for equipment by level and 4 for the root line,
  // while software uses 1 for a program and 2 for its item.
  if (ShowIcons == 0) {
    w_->Set(list1_, Prop::IconList, Library(17), 1);
    const long items[] = {5, 60, 45, 58};
    for (long i = 0; i < 4; ++i) w_->Set(list2_, Prop::IconList, Library(items[i]), i + 1);
    w_->Set(list3_, Prop::IconList, Library(5), 1);
    w_->Set(list3_, Prop::IconList, "~app.ico", 2);
  }
  w_->Display();
  // The window now exists, so the selection goes to the list control and no longer to pendingRow_.
  // It must be made before LoadDepartmentItems, which reads the department the list has selected.
  SelectDepartmentRow(departments_.empty() ? 0 : 1);
  LoadDepartmentIcons();
  SetTreeButtons();
  LoadDepartmentItems();
  LoadItemIcons();
  return true;
}

// Also runs after a failed start, where opened_ and windowOpened_ tell how far it got. Both are
// reset, so a second call would close nothing twice.
void TreeWindow::CloseTreeWindow() {
  for (int i = 0; i < opened_; ++i) kFiles[i].close();
  opened_ = 0;
  if (windowOpened_) {
    // Saved before Close, while there is still an open window whose place can be taken.
    SaveWindowPlace(SettingsFile, kSection);
    w_->Close();
    windowOpened_ = false;
  }
  departments_.clear();
  hardware_.clear();
  software_.clear();
  frame_.response = response::Cancelled;
}

// ---- the department list -----------------------------------------------------------

long TreeWindow::SelectedDepartmentRow() const {
  // Before the window exists the answer comes from pendingRow_. A number outside the list, as
  // after rows have gone, becomes 0, so callers may index with row - 1 after testing for 0.
  const long row = w_ ? w_->GetLong(list1_, Prop::Selected) : pendingRow_;
  return row >= 1 && row <= static_cast<long>(departments_.size()) ? row : 0;
}

// Brings the row into range first: 7 of 5 rows selects row 5, and a negative number selects
// nothing. The list is displayed before the selection is set, so that it has taken in the new
// rows.
void TreeWindow::SelectDepartmentRow(long row) {
  if (row > static_cast<long>(departments_.size())) row = static_cast<long>(departments_.size());
  if (row < 0) row = 0;
  if (w_) {
    w_->Display(list1_);
    w_->Set(list1_, Prop::Selected, row);
  } else {
    pendingRow_ = row;
  }
}

// Returns the row counted from 1, or 0 when the identifier is not in the loaded list. That 0 can
// go straight to SelectDepartmentRow, which then clears the selection.
long TreeWindow::FindDepartmentRow(std::string_view id) const {
  for (std::size_t i = 0; i < departments_.size(); ++i)
    if (text::KeyEqual(departments_[i].ID, id)) return static_cast<long>(i + 1);
  return 0;
}

// Rebuilds the rows from the TR file. The selection is kept by row number, not by identifier, so
// callers that need a certain department afterwards look it up with FindDepartmentRow and select
// it themselves.
void TreeWindow::LoadDepartmentList() {
  const long remembered = w_ ? w_->GetLong(list1_, Prop::Selected) : pendingRow_;
  departments_.clear();
  files::Clear(TR);
  files::Set(TR, TR_BY_ID);
  for (;;) {
    files::Next(TR);
    if (files::ErrorCode() != 0) break;
    DepartmentRow r;
    r.ID = Trimmed(files::GetString(TR, TR_ID));
    r.NAMEOTD = text::Clip(files::GetString(TR, TR_NAME), kDepartmentNameWidth);
    r.TREELEVEL = static_cast<long>(files::GetInt(TR, TR_TREELEVEL));
    r.ICONVIEW = ShowIcons != 0 ? static_cast<long>(files::GetInt(TR, TR_ICON)) : 1;
    departments_.push_back(std::move(r));
  }
  // A sub-department's identifier begins with its parent's, so this order puts each parent ahead
  // of its children, as the tree display needs.
  std::stable_sort(departments_.begin(), departments_.end(),
                   [](const DepartmentRow& a, const DepartmentRow& b) { return text::KeyCompare(a.ID, b.ID) < 0; });
  if (w_) {
    LoadDepartmentIcons();
    SetTreeButtons();
  }
  SelectDepartmentRow(remembered);
  // The walk above has used up the TR buffer. Without this read the data tab would no longer hold
  // the selected department.
  ReadSelectedDepartment();
}

// Gives the list one icon per distinct number in use. The icon number is also the entry number,
// which lets a row pass its ICONVIEW without a lookup. The walk goes through ATR, so the
// department being edited in TR stays untouched.
void TreeWindow::LoadDepartmentIcons() {
  if (ShowIcons == 0 || !w_) return;
  std::set<long> icons;
  files::Clear(ATR);
  files::Set(ATR, ATR_BY_ID);
  for (;;) {
    files::Next(ATR);
    if (files::ErrorCode() != 0) break;
    icons.insert(static_cast<long>(files::GetInt(ATR, ATR_ICON)));
  }
  // Number 0 stands for a department without a picture, so it gets no list entry.
  for (long n : icons)
    if (n != 0) w_->Set(list1_, Prop::IconList, ProgramLibrary(n), n);
}

// The selected department into the TR buffer, read with the change watch
// armed so that a save over another station's change is refused and shows
// what is stored; its key snapshot is taken as read.
bool TreeWindow::ReadSelectedDepartment() {
  const long row = SelectedDepartmentRow();
  // Reset first, so that every failed exit leaves no snapshot and SaveDepartment then skips the
  // update.
  snapshot_ = KeySnapshot{};
  if (row == 0) {
    // An empty buffer is a meaningful result: InsertDepartment takes the parent identifier from
    // it, and a blank parent makes a top-level department.
    files::Clear(TR);
    return false;
  }
  files::Clear(TR);
  files::SetString(TR, TR_ID, departments_[static_cast<std::size_t>(row - 1)].ID);
  // The watch applies to the read that follows, so it has to be set before Get.
  files::Watch(TR);
  files::Get(TR, TR_BY_ID);
  if (files::ErrorCode() != 0) {
    files::Clear(TR);
    return false;
  }
  snapshot_ = KeySnapshot_Tree();
  return true;
}

// ---- the item lists ----------------------------------------------------------------------

void TreeWindow::LoadDepartmentItems() {
  // The common end of most paths: it reads the department, rebuilds its item lists if needed, then
  // sets the icons, buttons and picture. TR is read again even when the lists are kept, so typing
  // that was not saved is replaced by the stored values.
  if (!ReadSelectedDepartment()) {
    // Another department's rows must not stay under this selection.
    ShowRootOnly();
    return;
  }
  const std::string id = Trimmed(files::GetString(TR, TR_ID));
  // Selecting the same department again skips the costly rebuild. Commands that change items set
  // shownDepartment_ to "0" beforehand to get past this test.
  if (id != shownDepartment_) {
    shownDepartment_ = id;
    BuildItemLists();
  }
  LoadItemIcons();
  SetTreeButtons();
  const long row = SelectedDepartmentRow();
  ShowDepartmentPicture(row == 0 ? 0 : departments_[static_cast<std::size_t>(row - 1)].ICONVIEW);
  w_->Display();
  // May come back into this method through a reload. The recursion ends because CheckRefresh notes
  // the counter's value before it loads anything.
  CheckRefresh();
}

// Shows the state for no readable department. The "0" marker makes the next department that can be
// read rebuild its lists, and the lone root line leaves the item change and delete buttons
// disabled.
void TreeWindow::ShowRootOnly() {
  shownDepartment_ = "0";
  hardware_.clear();
  software_.clear();
  HardwareRow root;
  root.NAME = Trimmed(LangText(1958));
  root.ICONID = ShowIcons != 0 ? kRootIcon : 4;
  root.TREE_ID = "0";
  root.ID = "0";
  hardware_.push_back(root);
  LoadItemIcons();
  SetTreeButtons();
  ShowDepartmentPicture(0);
  w_->Display();
}

// Fills both item vectors in one walk over the department's equipment. Items whose type requires
// software also get a heading row in the software list, followed by their programs.
void TreeWindow::BuildItemLists() {
  // the department's items, their types, programs and names as at one moment
  const files::ReadTogether reading({&HRD, &SFT, &SSFT, &TYP});
  hardware_.clear();
  software_.clear();
  HardwareRow root;
  root.NAME = Trimmed(LangText(1958));
  root.ICONID = ShowIcons != 0 ? kRootIcon : 4;
  root.TREELEVEL = 0;
  root.TREE_ID = "0";
  root.ID = "0";
  root.HID = 0;
  hardware_.push_back(root);

  // Types and catalogue entries are read once per rebuild: a department's
  // items share a handful of them.
  struct TypeSeen {
    std::string name;
    bool softRequired = false;
  };
  std::map<std::string, TypeSeen> types;
  std::map<long, std::string> catalogue;
  // A type that cannot be read is cached with a blank name as well, so a missing record costs one
  // read per rebuild and the item still appears in the list.
  auto typeOf = [&](const std::string& typeId) -> const TypeSeen& {
    auto it = types.find(typeId);
    if (it != types.end()) return it->second;
    TypeSeen t;
    files::Clear(TYP);
    files::SetString(TYP, TYP_ID, typeId);
    files::Get(TYP, TYP_BY_ID);
    if (files::ErrorCode() == 0) {
      t.name = Trimmed(files::GetString(TYP, TYP_NAME));
      t.softRequired = files::GetInt(TYP, TYP_SOFTREQUIRED) != 0;
    } else {
      files::Clear(TYP);
    }
    return types.emplace(typeId, std::move(t)).first->second;
  };
  // Works like typeOf for program names. Both return references into a std::map, which stay valid
  // when later lookups insert more entries.
  auto catalogueName = [&](long ssoftId) -> const std::string& {
    auto it = catalogue.find(ssoftId);
    if (it != catalogue.end()) return it->second;
    std::string name;
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, ssoftId);
    files::Get(SSFT, SSFT_BY_ID);
    if (files::ErrorCode() == 0) {
      name = Trimmed(files::GetString(SSFT, SSFT_NAME));
    } else {
      files::Clear(SSFT);
    }
    return catalogue.emplace(ssoftId, std::move(name)).first->second;
  };

  const bool numbers = ShowInventoryNumbers();
  // The asset file is in use only when inventory numbers are shown, and is released when this
  // object goes out of scope. If it could not be opened, the names simply appear without numbers.
  std::optional<AssetFileUse> assetFile;
  if (numbers) assetFile.emplace();
  files::Clear(HRD);
  files::SetString(HRD, HRD_TREE_ID, shownDepartment_);
  // Starts the walk at the department's first item. The key keeps a department's items together,
  // so the first record with another TREE_ID, or an error at the end of the file, ends the loop.
  files::SetFrom(HRD, HRD_BY_TREE);
  for (;;) {
    files::Next(HRD);
    if (files::ErrorCode() != 0 || !text::KeyEqual(files::GetString(HRD, HRD_TREE_ID), shownDepartment_)) break;
    HardwareRow h;
    const TypeSeen& type = typeOf(Trimmed(files::GetString(HRD, HRD_TYPE_ID)));
    h.COMPUTERNAME = files::GetString(HRD, HRD_COMPUTERNAME);
    // Type, name and computer name are joined by spaces. A type "Printer" with the name "Hall" and
    // no computer name ends in a space, which is trimmed before a number is added: "Printer Hall
    // [12]".
    h.NAME = type.name + " " + Trimmed(files::GetString(HRD, HRD_NAME)) + " " + h.COMPUTERNAME;
    if (numbers && assetFile->ok())
      if (const std::string n = InventoryNumberOf(static_cast<long>(files::GetInt(HRD, HRD_HID))); !n.empty())
        h.NAME = Trimmed(h.NAME) + " [" + n + "]";
    h.TREELEVEL = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
    // The sign of a stored icon number does not matter for display: -7 and 7 both use entry 7.
    // Without icons the entry follows the level, with level 3 and everything deeper sharing entry
    // 3.
    if (ShowIcons != 0)
      h.ICONID = std::abs(static_cast<long>(files::GetInt(HRD, HRD_ICON)));
    else
      h.ICONID = h.TREELEVEL == 1 ? 1 : h.TREELEVEL == 2 ? 2 : 3;
    h.TREE_ID = Trimmed(files::GetString(HRD, HRD_TREE_ID));
    h.ID = Trimmed(files::GetString(HRD, HRD_ID));
    h.HID = static_cast<long>(files::GetInt(HRD, HRD_HID));
    if (type.softRequired) {
      // The heading row carries the item's HID, so that SoftwareCommand can add a program to an
      // item that has none yet.
      software_.push_back({h.NAME, ShowIcons != 0 ? h.ICONID : 2, 1, h.HID});
      files::Clear(SFT);
      files::SetInt(SFT, SFT_HARD_ID, h.HID);
      files::SetFrom(SFT, SFT_BY_HARD);
      for (;;) {
        files::Next(SFT);
        if (files::ErrorCode() != 0 || files::GetInt(SFT, SFT_HARD_ID) != h.HID) break;
        const long ssoft = static_cast<long>(files::GetInt(SFT, SFT_SSOFT_ID));
        software_.push_back({catalogueName(ssoft), ShowIcons != 0 ? kSoftwareIcon : 1, 2,
                             static_cast<long>(files::GetInt(SFT, SFT_ID))});
      }
    }
    // Moved last, because the software heading above copies the name and the program loop compares
    // with the HID.
    hardware_.push_back(std::move(h));
  }
  // Identifier order puts the root line first and every item after its parent.
  std::stable_sort(hardware_.begin(), hardware_.end(),
                   [](const HardwareRow& a, const HardwareRow& b) { return text::KeyCompare(a.ID, b.ID) < 0; });
}

// Sets each distinct icon once, under its own number. Does nothing when icons are off, since
// OpenTreeWindow has already set the fixed entries.
void TreeWindow::LoadItemIcons() {
  if (ShowIcons == 0 || !w_) return;
  std::set<long> set;
  for (const HardwareRow& h : hardware_)
    if (set.insert(h.ICONID).second) w_->Set(list2_, Prop::IconList, Library(h.ICONID), h.ICONID);
  // Comes after the loop on purpose: the root line has made the loop set this entry to the library
  // icon of the same number, and this replaces it.
  w_->Set(list2_, Prop::IconList, Library(58), kRootIcon);
  set.clear();
  for (const SoftwareRow& s : software_) {
    // Everything from kSoftwareIcon upwards shares one entry with one picture. Lower numbers are
    // the icons of the heading rows and keep their own.
    const long entry = s.ICONID >= kSoftwareIcon ? kSoftwareIcon : s.ICONID;
    if (!set.insert(entry).second) continue;
    w_->Set(list3_, Prop::IconList, entry == kSoftwareIcon ? Library(72) : Library(entry), entry);
  }
}

// Number 0 hides the image control, so the picture of the department shown before does not remain.
void TreeWindow::ShowDepartmentPicture(long icon) {
  const int image = C("?IMAGE1");
  if (icon != 0) {
    w_->Set(image, Prop::Text, ProgramLibrary(icon));
    w_->Set(image, Prop::Hide, 0L);
  } else {
    w_->Set(image, Prop::Hide, 1L);
  }
}

// Derives the buttons from the loaded rows, so it must run after any change to the vectors. It
// also switches off Save and Cancel on the data tab, which suits a moment when the buffer has just
// been read.
void TreeWindow::SetTreeButtons() {
  if (!w_) return;
  auto enable = [&](const char* use, bool on) { w_->Set(C(use), Prop::Disable, on ? 0L : 1L); };
  const bool departments = !departments_.empty();
  for (const char* b : {"?BUTTON2", "?BUTTON3", "?BUTTON4", "?BUTTON5", "?BUTTON8"}) enable(b, departments);
  enable("?BUTTON1", true);
  // The root line is the first row of the equipment list, so there is something to change or
  // delete from two rows on.
  const bool items = hardware_.size() > 1;
  enable("?BUTTON6", items);
  enable("?BUTTON7", items);
  // Overrides what was set for ?BUTTON8 above. With no heading row a program has nowhere to go; a
  // single row is a heading, which allows adding but has no program to change or delete.
  if (software_.empty()) {
    for (const char* b : {"?BUTTON8", "?BUTTON9", "?BUTTON10"}) enable(b, false);
  } else if (software_.size() == 1) {
    enable("?BUTTON8", true);
    enable("?BUTTON9", false);
    enable("?BUTTON10", false);
  } else {
    for (const char* b : {"?BUTTON8", "?BUTTON9", "?BUTTON10"}) enable(b, true);
  }
  EnableDataButtons(false);
  ShowDataRights();
}

// The department data tab is the department's form: without the right to
// change the structure its fields take no typing and its picture button is
// disabled, their tips and messages saying why, so that nothing is typed
// only to be refused at the save. Rights are read as the account is stored
// now, so this is asked again at every load of the lists.
void TreeWindow::ShowDataRights() {
  // Does its work when the answer differs from the last one, so frequent reloads do not rewrite
  // the properties. An empty dataRefusal_ at the start matches the designed, editable state.
  const std::string refusal = inventory::RightRefusal(right::Structure);
  if (refusal == dataRefusal_) return;
  dataRefusal_ = refusal;
  const bool readOnly = !refusal.empty();
  for (const rt::ControlDesc& d : w_->desc().controls) {
    const bool entry = d.parent == "?TAB3" && d.type == ControlType::Entry;
    if (!entry && d.use != "?BUTTON12") continue;
    const int c = C(d.use);
    w_->Set(c, entry ? Prop::ReadOnly : Prop::Disable, readOnly ? 1L : 0L);
    // Taken from the description, so that the designed tip returns if the right is granted while
    // the window is open.
    const std::string designed = d.tipNumber != 0 ? WindowText(d.tipNumber) : d.tip;
    w_->Set(c, Prop::Tip, readOnly ? refusal : designed);
    w_->Set(c, Prop::Msg, readOnly ? refusal : (d.msgNumber != 0 ? WindowText(d.msgNumber) : d.msg));
  }
}

// A standing refusal wins over the request, so a caller may ask for the buttons without checking
// the right itself.
void TreeWindow::EnableDataButtons(bool on) {
  if (!dataRefusal_.empty()) on = false;
  w_->Set(C("?BUTTON:13"), Prop::Disable, on ? 0L : 1L);
  w_->Set(C("?BUTTON:14"), Prop::Disable, on ? 0L : 1L);
}

// Reloads departments and items when the shared counter has moved since the last look. The new
// value is stored before the loads, because LoadDepartmentItems calls this method again and would
// otherwise not come to an end.
void TreeWindow::CheckRefresh() {
  const long value = ReadCounter(kRefreshCounter);
  if (value == seenRefresh_) return;
  seenRefresh_ = value;
  LoadDepartmentList();
  shownDepartment_ = "0";
  LoadDepartmentItems();
}

// ---- the department search -------------------------------------------------------------------

// Tests one row; entry: the control of the field that matched.
bool TreeWindow::DepartmentMatches(std::size_t row, int& entry) {
  const std::string needle = Trimmed(findStr_);
  auto has = [&](std::string_view field) { return Trimmed(field).find(needle) != std::string::npos; };
  // The name comes from the loaded row, so a match here needs no file access. The comparison is
  // for the exact characters anywhere in the field, with upper and lower case kept apart.
  if (has(departments_[row].NAMEOTD)) {
    entry = C("?TR:NAME");
    return true;
  }
  // The other fields need the record, and this read replaces the TR buffer without a watch. The
  // caller must load the department again before the data tab is used.
  files::Clear(TR);
  files::SetString(TR, TR_ID, departments_[row].ID);
  files::Get(TR, TR_BY_ID);
  if (files::ErrorCode() != 0) files::Clear(TR);
  // The number is compared as plain digits without the picture's dashes: 1234567 is found by "345"
  // but not by "34-5".
  const auto telephone = static_cast<long long>(files::GetReal(TR, TR_TELEPHONE));
  if (has(files::GetString(TR, TR_CAB))) {
    entry = C("?TR:CAB");
  } else if (has(std::to_string(telephone))) {
    entry = C("?TR:TELEPHONE");
  } else if (has(files::GetString(TR, TR_FMAN))) {
    entry = C("?TR:FMAN");
  } else {
    return false;
  }
  return true;
}

// Searches downwards from the selected department and stops at the first hit with the matching
// field in focus. At the end of the list it asks whether to go on from the top, and it can be
// asked again after each full pass.
void TreeWindow::FindDepartment() {
  w_->Update(C("?FINDSTR"));
  if (Trimmed(findStr_).empty()) {
    RefuseFor(*w_, C("?FINDSTR"), kTypeWhatToFind);
    return;
  }
  w_->Set(C("?SHEET2"), Prop::Selected, kDataTab);
  // The selected row counts from 1 and the vector from 0, so the same number already means the
  // next row: with row 3 selected the search starts at index 3, which is row 4. With nothing
  // selected it starts at the first row.
  std::size_t from = static_cast<std::size_t>(SelectedDepartmentRow());  // the row after the selected one
  for (;;) {
    for (std::size_t row = from; row < departments_.size(); ++row) {
      w_->Set(list1_, Prop::Selected, static_cast<long>(row + 1));
      int entry = 0;
      if (!DepartmentMatches(row, entry)) continue;
      w_->Set(C("?SHEET2"), Prop::Selected, kDataTab);
      // Reads the matched department again, now watched, since the test may have left an unwatched
      // record in the buffer.
      LoadDepartmentItems();
      w_->Select(entry);
      w_->Display();
      CheckRefresh();
      LoadDepartmentItems();
      return;
    }
    const long answer = rt::ShowMessage(WindowText(1957), WindowText(1956) + " " + Trimmed(findStr_),
                                        rt::icon::Question, rt::button::Yes | rt::button::No);
    if (answer != rt::button::Yes) break;
    // The second pass starts at the first row, which the first pass may
    // never have reached.
    SelectDepartmentRow(departments_.empty() ? 0 : 1);
    from = 0;
  }
  // After a declined pass the highlight stands on the last row tested, so the buffer and the item
  // lists are brought in line with it.
  LoadDepartmentItems();
}

// ---- the department data tab -------------------------------------------------------------------

void TreeWindow::SaveDepartment() {
  // Stores the TR buffer under the key it was read with, then reloads everything. The department
  // is found again by identifier, because another station may have added or removed rows above it.
  if (!inventory::RequireRight(right::Structure)) return;
  const std::string id = Trimmed(files::GetString(TR, TR_ID));
  // The window never edits an identifier: a buffer whose identifier is not
  // the one read would make the update move that department's items.
  if (snapshot_.Taken() && text::KeyEqual(id, snapshot_.text)) IntegrityUpdate_Tree(0, snapshot_);
  LoadDepartmentList();
  SelectDepartmentRow(FindDepartmentRow(id));
  LoadDepartmentItems();
}

// Puts the chosen icon into the buffer and the image control and stores nothing. Save writes it
// with the other fields, while Cancel reads the record again and so restores the old picture.
void TreeWindow::ChangePicture() {
  const long icon = Browse_Icon();
  files::SetInt(TR, TR_ICON, icon);
  ShowDepartmentPicture(icon);
  EnableDataButtons(true);
  w_->Display();
}

// ---- keys of the lists -------------------------------------------------------------------------------

void TreeWindow::OnDepartmentKey() {
  // Turns list keys into the buttons' own events. Accept posts the event instead of calling the
  // command, so the command runs on a later turn of the loop, along the same path as a click.
  switch (rt::Keycode()) {
    case rt::key::MouseRight: {
      const std::string popup = "[1(~Insert.Ico)]" + WindowText(10) + "|[2(~Edit.Ico)]" + WindowText(11) +
                                "|[3(~Delete.Ico)]" + WindowText(12);
      const int chosen = rt::PopupMenu(popup);
      rt::SetKeycode(0);
      if (chosen == 1) Accept("?BUTTON1");
      if (chosen == 2) Accept("?BUTTON2");
      if (chosen == 3) Accept("?BUTTON3");
      break;
    }
    case rt::key::Insert: Accept("?BUTTON1"); break;
    case rt::key::MouseLeftDouble:
    case rt::key::CtrlEnter: Accept("?BUTTON2"); break;
    case rt::key::Delete: Accept("?BUTTON3"); break;
    case rt::key::Enter:
      w_->Set(C("?SHEET2"), Prop::Selected, kDataTab);
      w_->Display();
      break;
    default: break;
  }
  CheckRefresh();
  CheckRefresh();
}

// Serves both item lists. The list decides which set of buttons the keys stand for, and unlike the
// department list, Enter here opens the form as a double click does.
void TreeWindow::OnItemKey(int list) {
  const bool hardware = list == list2_;
  switch (rt::Keycode()) {
    case rt::key::MouseRight:
      if (hardware)
        HardwarePopup();
      else
        SoftwarePopup();
      break;
    case rt::key::Insert: Accept(hardware ? "?BUTTON5" : "?BUTTON8"); break;
    case rt::key::MouseLeftDouble:
    case rt::key::Enter:
    case rt::key::CtrlEnter: Accept(hardware ? "?BUTTON6" : "?BUTTON9"); break;
    case rt::key::Delete: Accept(hardware ? "?BUTTON7" : "?BUTTON10"); break;
    default: break;
  }
  CheckRefresh();
}


// ---- popups of the item lists ------------------------------------------------------------------------

namespace {
// A leading "~" makes the entry appear disabled. It keeps its place in the numbering, so the
// switch on the chosen number does not depend on what is enabled.
std::string PopupItem(const char* icon, long text, bool enabled) {
  return std::string(enabled ? "" : "~") + "[" + "0(~" + icon + ")]" + WindowText(text);
}
}  // namespace

// Offers only Insert when the root line, or no row, is selected and the clipboard is empty. A
// filled clipboard brings the full menu even on the root line, which is a valid target for a
// paste.
void TreeWindow::HardwarePopup() {
  const long row = SelectedRow(list2_, hardware_.size());
  // A row of 0 is tested first, so the vector is not indexed when nothing is selected.
  const bool rootLine = row == 0 || hardware_[static_cast<std::size_t>(row - 1)].TREELEVEL == 0;
  const bool empty = ClipboardQueue.empty();
  std::string popup = PopupItem("Insert.Ico", 10, true);
  if (!(rootLine && empty)) {
    popup += "|" + PopupItem("Edit.Ico", 11, true) + "|" + PopupItem("Delete.Ico", 12, true) + "|-|" +
             std::string("") + WindowText(1959) + "|" + (empty ? "~" : "") + WindowText(1960) + "|" +
             (empty || ClipboardCut == 0 ? "~" : "") + WindowText(1961) + "|" + (empty ? "~" : "") + WindowText(1962);
    // the item's own movement journal, last so the entries above keep their numbers
    popup += std::string("|-|") + (rootLine ? "~" : "") + WindowText(8725);
  }
  // Separators take no number: Insert, Edit and Delete are 1 to 3, and the first entry after the
  // line is 4. The cases below depend on this order.
  const int chosen = rt::PopupMenu(popup);
  rt::SetKeycode(0);
  switch (chosen) {
    case 1: Accept("?BUTTON5"); break;
    case 2: Accept("?BUTTON6"); break;
    case 3: Accept("?BUTTON7"); break;
    case 4: CopyToClipboard(); break;
    case 5: PasteClipboard(); break;
    case 6: MakeClipboardCopy(); break;
    case 7: ClearClipboard(); break;
    case 8:
      if (!rootLine) StartItemJournal(hardware_[static_cast<std::size_t>(row - 1)].HID);
      break;
    default: break;
  }
}

// Follows the same row counts as SetTreeButtons: one row allows adding, and more than one allows
// changing and deleting. Whether the selected row is a program is decided later, in
// SoftwareCommand.
void TreeWindow::SoftwarePopup() {
  const std::size_t rows = software_.size();
  const std::string popup = PopupItem("Insert.Ico", 10, rows >= 1) + "|" + PopupItem("Edit.Ico", 11, rows > 1) + "|" +
                            PopupItem("Delete.Ico", 12, rows > 1);
  const int chosen = rt::PopupMenu(popup);
  rt::SetKeycode(0);
  if (chosen == 1) Accept("?BUTTON8");
  if (chosen == 2) Accept("?BUTTON9");
  if (chosen == 3) Accept("?BUTTON10");
}

// ---- departments ------------------------------------------------------------------------------------------

long TreeWindow::SelectedRow(int list, std::size_t count) const {
  // Checks the list's answer against the number of loaded rows, so a result above 0 can be used as
  // an index after subtracting 1.
  const long row = w_->GetLong(list, Prop::Selected);
  return row >= 1 && row <= static_cast<long>(count) ? row : 0;
}

// A negative row becomes 0 and clears the selection. Like SelectDepartmentRow, it displays the
// list before selecting.
void TreeWindow::SelectRow(int list, long row) {
  w_->Display(list);
  w_->Set(list, Prop::Selected, std::max(row, 0L));
}

// Adds a blank department below the one in the TR buffer, then selects it and puts the cursor in
// its name. A parent of 36 characters can still take a child, giving 40; a parent of 40 is
// refused.
void TreeWindow::InsertDepartment() {
  if (!inventory::RequireRight(right::Structure)) return;
  const std::string parent = Trimmed(files::GetString(TR, TR_ID));
  // Each level adds four characters to the identifier, which holds 40.
  if (text::Length(parent) + 4 > 40) {
    rt::ShowMessage(WindowText(1948), "", rt::icon::Hand, rt::button::Ok);
    return;
  }
  // Each parent has a counter of its own, so children are numbered within their parent. The limit
  // check below matters because a larger number would not fit the fixed width of a segment.
  const long n = NextCounter("T" + parent);
  if (n > kLargestSegment) {
    rt::ShowMessage(WindowText(1949), "", rt::icon::Hand, rt::button::Ok);
    return;
  }
  const std::string id = parent + ItemSegment(n);
  files::Clear(TR);
  files::SetString(TR, TR_ID, id);
  // The level follows from the length: an identifier of 12 characters is at level 3. Both must
  // agree, as the tree is drawn from the level and sorted by the identifier.
  files::SetInt(TR, TR_TREELEVEL, static_cast<long>(text::Length(id) / 4));
  files::Add(TR);
  if (files::ErrorCode() != 0) rt::StopBox(files::ErrorText() + " " + files::Name(TR));
  LoadDepartmentList();
  const long row = FindDepartmentRow(id);
  SelectDepartmentRow(row);
  LoadDepartmentItems();
  SelectDepartmentRow(row);
  w_->Set(C("?SHEET2"), Prop::Selected, kDataTab);
  w_->Select(C("?TR:NAME"));
}

// Deletes a department that has no sub-departments, after the right, the selection and the user's
// answer have been checked. The lookup goes through ATR, so TR still holds the record to delete.
void TreeWindow::DeleteDepartment() {
  if (!inventory::RequireRight(right::Structure)) return;
  const long remembered = SelectedDepartmentRow();
  if (remembered == 0) {
    RefuseFor(*w_, list1_, kNoDepartment);
    return;
  }
  if (rt::ShowMessage(WindowText(24), WindowText(23), rt::icon::Question, rt::button::Yes | rt::button::No) !=
      rt::button::Yes)
    return;
  // The department before its sub-departments in identifier order: the
  // record after it begins with its identifier when it has any.
  const std::string id = Trimmed(files::GetString(TR, TR_ID));
  files::Clear(ATR);
  files::SetString(ATR, ATR_ID, id);
  files::SetFrom(ATR, ATR_BY_ID);
  std::string next;
  // The first Next gives the department itself and the second the record after it. For the last
  // department the second read fails and the cleared buffer counts as having no child.
  for (int i = 0; i < 2; ++i) {
    files::Next(ATR);
    if (files::ErrorCode() != 0) {
      files::Clear(ATR);
      break;
    }
  }
  next = Trimmed(files::GetString(ATR, ATR_ID));
  // With "AAAA" to be deleted, a next record "AAAAAAAB" is a sub-department and stops the
  // deletion, while "AAAB" does not. The length test keeps an equal or shorter identifier from
  // counting as a child.
  if (next.size() > id.size() && text::KeyEqual(next.substr(0, id.size()), id)) {
    rt::ShowMessage(WindowText(1951), WindowText(22), rt::icon::Hand, rt::button::Ok);
    return;
  }
  IntegrityDelete_Tree();
  if (files::ErrorCode() != 0) rt::StopBox(files::ErrorText() + " " + files::Name(TR));
  LoadDepartmentList();
  // Moves to the row above the deleted one, or stays at row 1 when the first row went.
  SelectDepartmentRow(std::max(remembered - 1, 1L));
  LoadDepartmentItems();
}

// ---- items and installed software -------------------------------------------------------------------------

void TreeWindow::ItemCommand(long req) {
  // Prepares the file buffers and then calls the item form. Insert needs a department and may
  // start from any row or none; Change and Delete need a selected row whose record can still be
  // read.
  const long row = SelectedRow(list2_, hardware_.size());
  if (req == request::Insert) {
    // The form receives the highlighted item through the HRD buffer. When no record answers to the
    // row's HID, the buffer is passed empty.
    files::Clear(HRD);
    if (row != 0) {
      files::SetInt(HRD, HRD_HID, hardware_[static_cast<std::size_t>(row - 1)].HID);
      files::Get(HRD, HRD_BY_HID);
      if (files::ErrorCode() != 0) files::Clear(HRD);
    }
    const long department = SelectedDepartmentRow();
    if (department == 0) {
      rt::ShowMessage(WindowText(1952), WindowText(17), rt::icon::Hand, rt::button::Ok);
      w_->Select(list1_);
      LoadDepartmentItems();
      return;
    }
    // The list may be older than the file, so the department is looked up again before an item is
    // added to it. If it has gone, the list is reloaded and the form is not opened.
    files::Clear(TR);
    files::SetString(TR, TR_ID, departments_[static_cast<std::size_t>(department - 1)].ID);
    files::Get(TR, TR_BY_ID);
    if (files::ErrorCode() != 0) {
      LoadDepartmentList();
      rt::ShowMessage(WindowText(1952), WindowText(17), rt::icon::Hand, rt::button::Ok);
      w_->Select(list1_);
      return;
    }
    // The buffer was filled from an existing item, and computer names are unique, so the name must
    // not carry over to the new one.
    files::SetString(HRD, HRD_COMPUTERNAME, "");
  } else {
    if (row == 0) {
      LoadDepartmentItems();
      RefuseFor(*w_, list2_, kChooseARow);
      return;
    }
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hardware_[static_cast<std::size_t>(row - 1)].HID);
    // Watched, so that the form's save does not overwrite another
    // station's change to the item.
    files::Watch(HRD);
    files::Get(HRD, HRD_BY_HID);
    if (files::ErrorCode() != 0) {
      LoadDepartmentList();
      return;
    }
  }
  // The request has to be set right before the call and the response read right after it, since
  // they are the channel between this window and the form.
  CallRequest() = req;
  Update_HRD();
  if (CallResponse() == response::Completed) {
    // The form may have added, moved or removed rows, so the lists are rebuilt even though the
    // department is the same. After a deletion the row above is selected.
    shownDepartment_ = "0";
    LoadDepartmentItems();
    SelectRow(list2_, req == request::Delete ? row - 1 : row);
  } else {
    // The department buffer may have been read for the form without the
    // watch; the data tab must keep the watched record.
    ReadSelectedDepartment();
  }
  SetTreeButtons();
}

// Does for programs what ItemCommand does for equipment. A heading row stands for the item, so it
// can receive a new program but cannot itself be changed or deleted here.
void TreeWindow::SoftwareCommand(long req) {
  const long row = SelectedRow(list3_, software_.size());
  if (req == request::Insert) {
    if (row == 0) {
      RefuseFor(*w_, list3_, kChooseARow);
      return;
    }
    const SoftwareRow& r = software_[static_cast<std::size_t>(row - 1)];
    if (r.TREELEVEL == 1) {
      // On a heading row the ID is already the item's HID, which is all the new record needs.
      files::Clear(SFT);
      files::SetInt(SFT, SFT_HARD_ID, r.ID);
    } else {
      files::Clear(SFT);
      files::SetInt(SFT, SFT_ID, r.ID);
      files::Get(SFT, SFT_BY_ID);
      if (files::ErrorCode() != 0) {
        rt::ShowMessage(WindowText(1953), WindowText(17), rt::icon::Hand, rt::button::Ok);
        return;
      }
      // On a program's row the item is found through that program's record. The buffer is then
      // cleared and only the item number is put back, so the new program starts without the other
      // one's data.
      const auto hard = files::GetInt(SFT, SFT_HARD_ID);
      files::Clear(SFT);
      files::SetInt(SFT, SFT_HARD_ID, hard);
    }
  } else {
    if (row == 0) {
      LoadDepartmentItems();
      RefuseFor(*w_, list3_, kChooseARow);
      return;
    }
    const SoftwareRow& r = software_[static_cast<std::size_t>(row - 1)];
    if (r.TREELEVEL == 1) {
      RefuseFor(*w_, list3_, kChooseAProgram);
      return;
    }
    files::Clear(SFT);
    files::SetInt(SFT, SFT_ID, r.ID);
    // Set before the read, so that a save from the form can notice a change made at another
    // station meanwhile.
    files::Watch(SFT);
    files::Get(SFT, SFT_BY_ID);
    if (files::ErrorCode() != 0) {
      LoadDepartmentList();
      return;
    }
  }
  CallRequest() = req;
  Update_SOFT();
  if (CallResponse() == response::Completed) {
    shownDepartment_ = "0";
    LoadDepartmentItems();
    SelectRow(list3_, row);
  }
  SetTreeButtons();
}

// ---- the equipment and software searches ----------------------------------------------------------------------

void TreeWindow::SearchItems(bool software) {
  // Runs the equipment or software search and goes to what was chosen. The result is a department
  // identifier, and the item found inside it is asked for separately through LastFoundRow.
  std::string& field = software ? findSoft_ : findHard_;
  w_->Update(C(software ? "?FINDSOFT" : "?FINDHARD"));
  const std::string result = software ? Find_Soft(field) : Find_Hard(field);
  field = result;
  // The search read TR with this thread's buffer: the data tab and its
  // next save must have the selected department again, watched.
  ReadSelectedDepartment();
  if (text::TrimRight(result).empty()) {
    w_->Display();
    return;
  }
  // If the identifier is not among the loaded rows, the list is loaded once more, since the
  // department may have been added after the last load. It is reported as missing when the second
  // look fails too.
  long row = FindDepartmentRow(result);
  if (row == 0) {
    LoadDepartmentList();
    row = FindDepartmentRow(result);
  }
  if (row == 0) {
    rt::ShowMessage(WindowText(1950) + " " + Trimmed(result), WindowText(17), rt::icon::Hand, rt::button::Ok);
    w_->Display();
    return;
  }
  // The field held the identifier until now. It is emptied on success, ready for the next search
  // text.
  field.clear();
  SelectDepartmentRow(row);
  // Must come before SelectFound, which looks for the item in the vectors this call fills.
  LoadDepartmentItems();
  SelectFound(LastFoundRow());
}

// The found item itself is selected, not only its department; a software
// result selects its installed-software row too.
void TreeWindow::SelectFound(const FoundRow& found) {
  for (std::size_t i = 0; found.item != 0 && i < hardware_.size(); ++i) {
    // The root line has a HID of 0 and is left out by its level, so it cannot be taken for the
    // found item.
    if (hardware_[i].TREELEVEL != 0 && hardware_[i].HID == found.item) {
      SelectRow(list2_, static_cast<long>(i + 1));
      break;
    }
  }
  for (std::size_t i = 0; found.software != 0 && i < software_.size(); ++i) {
    // Heading rows keep a HID in the same ID field, and that number may equal a program's
    // identifier, so the level is tested as well.
    if (software_[i].TREELEVEL == 2 && software_[i].ID == found.software) {
      SelectRow(list3_, static_cast<long>(i + 1));
      break;
    }
  }
}

// ---- the hardware clipboard -----------------------------------------------------------------------------------

void TreeWindow::CopyToClipboard() {
  // Takes the selected item and everything below it onto the clipboard, read from the file instead
  // of the list rows. The refresh check comes first because it may change the rows under the
  // selection.
  CheckRefresh();
  ClipboardQueue.clear();
  const long row = SelectedRow(list2_, hardware_.size());
  if (row == 0 || hardware_[static_cast<std::size_t>(row - 1)].TREELEVEL == 0) {
    // The clipboard was emptied: a viewer must show that too.
    ++ClipboardChanges;
    return;
  }
  const std::string top = hardware_[static_cast<std::size_t>(row - 1)].ID;
  files::Clear(HRD);
  files::SetString(HRD, HRD_ID, top);
  // Identifiers of the items below begin with the selected one's, so in key order they follow it
  // directly. The first record with another beginning ends the walk.
  files::SetFrom(HRD, HRD_BY_ID);
  long base = -1;
  for (;;) {
    files::Next(HRD);
    if (files::ErrorCode() != 0) break;
    const std::string id = Trimmed(files::GetString(HRD, HRD_ID));
    if (id.size() < top.size() || !text::KeyEqual(id.substr(0, top.size()), top)) break;
    const long level = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
    // The first record is the selected item, and its level becomes the zero point: an item at
    // level 3 with a child at 4 is stored with levels 0 and 1, independent of where it came from.
    if (base < 0) base = level;
    files::Clear(TYP);
    files::SetString(TYP, TYP_ID, files::GetString(HRD, HRD_TYPE_ID));
    files::Get(TYP, TYP_BY_ID);
    if (files::ErrorCode() != 0) files::Clear(TYP);
    ClipboardEntry e;
    const long icon = static_cast<long>(files::GetInt(HRD, HRD_ICON));
    e.Q_C_HRD_NAME = Trimmed(files::GetString(HRD, HRD_NAME));
    e.Q_C_NAME = Trimmed(files::GetString(TYP, TYP_NAME)) + " " + e.Q_C_HRD_NAME;
    // The display icon is made positive or follows the level, while the stored number is kept
    // unchanged in Q_C_REALICON, so that a pasted copy gets the original value.
    e.Q_C_ICON = ShowIcons != 0 ? std::labs(icon) : level == 1 ? 1 : level == 2 ? 2 : 3;
    e.Q_C_TREELEVEL = level - base;
    e.Q_C_ID = id;
    e.Q_C_HID = static_cast<long>(files::GetInt(HRD, HRD_HID));
    e.Q_C_TYPE_ID = Trimmed(files::GetString(HRD, HRD_TYPE_ID));
    e.Q_C_VEND_ID = static_cast<long>(files::GetInt(HRD, HRD_VEND_ID));
    e.Q_C_FMAN = Trimmed(files::GetString(HRD, HRD_FMAN));
    e.Q_C_SNO = Trimmed(files::GetString(HRD, HRD_SNO));
    e.Q_C_ARC = static_cast<long>(files::GetInt(HRD, HRD_ARC));
    e.Q_C_REM = Trimmed(files::GetString(HRD, HRD_REM));
    e.Q_C_COMPUTERNAME = Trimmed(files::GetString(HRD, HRD_COMPUTERNAME));
    e.Q_C_REALICON = icon;
    ClipboardQueue.push_back(std::move(e));
  }
  // The clipboard starts out as a cut. Choosing the copy entry of the popup later runs
  // MakeClipboardCopy, which turns it into a copy.
  ClipboardCut = 1;
  ++ClipboardChanges;
}

// From here on a paste creates new records out of the fields stored in the entries. While it was a
// cut, just the HID of each entry mattered.
void TreeWindow::MakeClipboardCopy() {
  ClipboardCut = 0;
  // Computer names are unique: a copy must not repeat one.
  for (ClipboardEntry& e : ClipboardQueue) e.Q_C_COMPUTERNAME.clear();
  ++ClipboardChanges;
  CheckRefresh();
}

// The change count goes up even for an empty queue, so that a viewer comparing counts redraws
// itself.
void TreeWindow::ClearClipboard() {
  ClipboardQueue.clear();
  ++ClipboardChanges;
}

namespace {

// One entry of a paste, with its place under the target: its parent among
// the pasted entries (-1: the target) and its depth below the target.
struct Placed {
  // For a cut this holds just the identifier, HID and relative level. For a copy it holds the
  // complete clipboard entry.
  ClipboardEntry entry;
  int parent = -1;
  long depth = 0;
  std::string id;  // the new identifier
};

// Tests whether one identifier is the other or lies below it. An identifier counts as starting
// with itself, which PasteClipboard relies on to refuse a paste onto the moved item.
bool StartsWith(std::string_view id, std::string_view prefix) {
  return id.size() >= prefix.size() && text::KeyEqual(id.substr(0, prefix.size()), prefix);
}

// Each entry goes under the nearest earlier entry with a lower relative
// level, else under the target; a clipboard thinned in its viewer so still
// pastes as a tree.
void Place(std::vector<Placed>& pieces) {
  // Relative levels 0, 1, 2, 1 give parents -1, 0, 1, 0 and depths 0, 1, 2, 1. With the middle
  // entry taken out, levels 0 and 2 give the second entry parent 0 and depth 1, so no gap remains.
  // Parents always stand before their children in the result.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    pieces[i].parent = -1;
    for (std::size_t j = i; j-- > 0;)
      if (pieces[j].entry.Q_C_TREELEVEL < pieces[i].entry.Q_C_TREELEVEL) {
        pieces[i].parent = static_cast<int>(j);
        break;
      }
    pieces[i].depth = pieces[i].parent < 0 ? 0 : pieces[static_cast<std::size_t>(pieces[i].parent)].depth + 1;
  }
}

// The entry of the item in the HRD buffer.
ClipboardEntry EntryOfRecord(long relativeLevel) {
  // Copies just what a move needs. The other fields stay in the stored record, which the move
  // updates in place.
  ClipboardEntry e;
  e.Q_C_TREELEVEL = relativeLevel;
  e.Q_C_ID = std::string(text::TrimRight(files::GetString(HRD, HRD_ID)));
  e.Q_C_HID = static_cast<long>(files::GetInt(HRD, HRD_HID));
  return e;
}

}  // namespace

void TreeWindow::PasteClipboard() {
  // Works in stages: check the selection, start the transaction, read the target, collect the
  // entries, check depth, draw identifiers, then write. The first failure sets a text number that
  // makes the later stages skip their work, and everything is rolled back.
  if (!inventory::RequireRight(right::Structure)) return;
  const long hwRow = SelectedRow(list2_, hardware_.size());
  const long deptRow = SelectedDepartmentRow();
  if (ClipboardQueue.empty()) {
    RefuseFor(*w_, list2_, kClipboardEmpty);
    return;
  }
  if (deptRow == 0) {
    RefuseFor(*w_, list1_, kNoDepartment);
    return;
  }
  if (hwRow == 0) {
    RefuseFor(*w_, list2_, kChooseARow);
    return;
  }
  const HardwareRow target = hardware_[static_cast<std::size_t>(hwRow - 1)];
  const std::string selectedDepartment = departments_[static_cast<std::size_t>(deptRow - 1)].ID;
  // A move is journaled in the paste's own transaction.
  if (core::FileOpenCounted(core::BHR) != 0) return;
  // Closes the journal on every way out of the method. The asset file, declared later, is released
  // before it.
  struct CloseJournal {
    ~CloseJournal() { core::FileCloseCounted(core::BHR); }
  } closeJournal;
  AssetFileUse assets;  // a copied item takes a copy of its asset record
  if (!assets.ok()) return;
  // The three files are held together so that items, journal entries and asset records change as
  // one. Each exit below must commit or roll back first.
  files::Logout(1, {&HRD, &core::BHR, &AST});
  if (files::ErrorCode() != 0) {
    StopMessage(218);
    return;
  }
  // Used for refusals that end the paste at once. The transaction is given back before the message
  // waits for the user, and the department is read again because the target lookup may have
  // replaced the TR buffer.
  auto stop = [&](long text) {
    files::Rollback();
    StopMessage(text);
    ReadSelectedDepartment();
  };
  long failure = 0;  // the text of a failed paste; 0 while it goes well

  // The target as stored now: a list row may be older than another
  // station's move of the item.
  std::string targetId, department;
  long targetLevel = 0;
  // The root line stands for the department itself: targetId stays blank and targetLevel 0, so
  // pasted items become top-level items at level 1. They are tied to the department by TREE_ID,
  // not by their identifier.
  if (target.TREELEVEL == 0) {
    files::Clear(TR);
    files::SetString(TR, TR_ID, selectedDepartment);
    files::Get(TR, TR_BY_ID);
    if (files::ErrorCode() != 0) failure = 1955;
    department = selectedDepartment;
  } else {
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, target.HID);
    files::Get(HRD, HRD_BY_HID);
    if (files::ErrorCode() != 0) {
      failure = 1955;
    } else {
      targetId = Trimmed(files::GetString(HRD, HRD_ID));
      targetLevel = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
      department = Trimmed(files::GetString(HRD, HRD_TREE_ID));
    }
  }

  std::vector<Placed> pieces;
  if (failure == 0 && ClipboardCut != 0) {
    // A cut moves the items as they are now: each top entry with every item
    // below it, also one added since the copy.
    std::vector<std::string> tops;
    // Keeps just the entries that are not below an earlier one. A cut of an item and its two
    // children leaves one top, and the walk further down finds the children again; keeping all
    // three would move them twice.
    for (const ClipboardEntry& e : ClipboardQueue) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, e.Q_C_HID);
      files::Get(HRD, HRD_BY_HID);
      if (files::ErrorCode() != 0) {
        failure = 1955;
        break;
      }
      const std::string id = Trimmed(files::GetString(HRD, HRD_ID));
      bool below = false;
      for (const std::string& t : tops) below = below || StartsWith(id, t);
      if (!below) tops.push_back(id);
    }
    // An item cannot go below itself. If the target's present identifier begins with that of a
    // moved item, the target is that item or one of its descendants, and the move would cut the
    // branch loose from the tree.
    for (const std::string& t : tops)
      if (failure == 0 && target.TREELEVEL != 0 && StartsWith(targetId, t)) {
        stop(2186);
        return;
      }
    for (std::size_t k = 0; failure == 0 && k < tops.size(); ++k) {
      files::Clear(HRD);
      files::SetString(HRD, HRD_ID, tops[k]);
      files::SetFrom(HRD, HRD_BY_ID);
      long base = -1;
      for (;;) {
        files::Next(HRD);
        if (files::ErrorCode() != 0 || !StartsWith(Trimmed(files::GetString(HRD, HRD_ID)), tops[k])) break;
        const long level = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
        // Levels are taken relative to each top, so several tops from different depths all start
        // at 0 and land side by side under the target.
        if (base < 0) base = level;
        pieces.push_back({EntryOfRecord(level - base), -1, 0, {}});
      }
    }
  } else if (failure == 0) {
    for (const ClipboardEntry& e : ClipboardQueue) pieces.push_back({e, -1, 0, {}});
  }
  Place(pieces);
  // Checked for all entries before anything is written. With a target at level 2, entries of depth
  // 0 and 1 would come to levels 3 and 4, and one entry beyond the limit refuses the whole paste.
  if (failure == 0)
    for (const Placed& p : pieces)
      if (targetLevel + p.depth + 1 > kDeepestItemLevel) {
        stop(1954);
        return;
      }
  // New identifiers, each under its parent's new one. The children of one
  // parent take consecutive values of its counter, drawn at once when its
  // first child is met: the values a draw per child would give.
  std::map<int, std::pair<long, long>> drawn;  // parent -> next value, values left
  for (std::size_t i = 0; failure == 0 && i < pieces.size(); ++i) {
    const int parentIndex = pieces[i].parent;
    const std::string parent = parentIndex < 0 ? targetId : pieces[static_cast<std::size_t>(parentIndex)].id;
    // For three children and a first value of 7, they get 7, 8 and 9 in clipboard order. The key
    // -1 stands for the target. A parent's new identifier is ready by the time it is needed,
    // because Place lets parents come first.
    auto it = drawn.find(parentIndex);
    if (it == drawn.end()) {
      long children = 0;
      for (std::size_t k = i; k < pieces.size(); ++k) children += pieces[k].parent == parentIndex ? 1 : 0;
      it = drawn.emplace(parentIndex, std::make_pair(NextCounters("H" + parent, children), children)).first;
    }
    const long n = it->second.first++;
    --it->second.second;
    // One value too large fails the whole paste, as its segment would not keep the fixed width
    // that the identifiers depend on.
    if (n > kLargestSegment) {
      failure = 2187;
      break;
    }
    pieces[i].id = parent + ItemSegment(n);
  }
  // The copies' numbers, drawn at once.
  long nextNumber = 0;
  // A move keeps the HID of each item, so numbers are drawn for copies alone, one for each entry.
  if (failure == 0 && ClipboardCut == 0 && !pieces.empty())
    nextNumber = NextCounters("HRD:HID", static_cast<long>(pieces.size()));
  for (std::size_t i = 0; failure == 0 && i < pieces.size(); ++i) {
    const Placed& p = pieces[i];
    const long level = targetLevel + p.depth + 1;
    if (ClipboardCut != 0) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, p.entry.Q_C_HID);
      files::Get(HRD, HRD_BY_HID);
      if (files::ErrorCode() == 0) {
        // Taken before the fields are changed, because the journal needs the old place and the
        // buffer holds the new one from the next line on.
        const core::ItemPlace before = core::PlaceOfItem();
        files::SetString(HRD, HRD_ID, p.id);
        files::SetString(HRD, HRD_TREE_ID, department);
        files::SetInt(HRD, HRD_TREELEVEL, level);
        files::Put(HRD);
        // The journal entry follows the successful write and belongs to the same transaction, so a
        // failure in either undoes both.
        if (files::ErrorCode() == 0 &&
            !core::JournalItemMove(core::hard_operation::Paste, before, core::PlaceOfItem()))
          failure = 1955;
      }
      if (files::ErrorCode() != 0) failure = 1955;
    } else {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, nextNumber++);
      files::SetString(HRD, HRD_ID, p.id);
      files::SetString(HRD, HRD_TREE_ID, department);
      files::SetInt(HRD, HRD_TREELEVEL, level);
      files::SetString(HRD, HRD_NAME, p.entry.Q_C_HRD_NAME);
      files::SetInt(HRD, HRD_ICON, p.entry.Q_C_REALICON);
      files::SetString(HRD, HRD_TYPE_ID, p.entry.Q_C_TYPE_ID);
      files::SetInt(HRD, HRD_VEND_ID, p.entry.Q_C_VEND_ID);
      files::SetString(HRD, HRD_FMAN, p.entry.Q_C_FMAN);
      files::SetString(HRD, HRD_SNO, p.entry.Q_C_SNO);
      files::SetInt(HRD, HRD_ARC, p.entry.Q_C_ARC);
      files::SetString(HRD, HRD_REM, p.entry.Q_C_REM);
      files::SetString(HRD, HRD_COMPUTERNAME, p.entry.Q_C_COMPUTERNAME);
      files::Add(HRD);
      // The number was advanced when it was put into the record, so nextNumber - 1 is the HID of
      // the copy just added.
      const bool added = files::ErrorCode() == 0 && CopyAsset(p.entry.Q_C_HID, nextNumber - 1);
      if (!added) {
        // Given back before the box waits for the user, so that no other
        // station waits for this one's lock meanwhile.
        const std::string error = files::ErrorText();
        files::Rollback();
        rt::StopBox(error);
        failure = 1955;
      }
    }
  }
  if (failure == 0) {
    files::Commit();
    if (files::ErrorCode() != 0) failure = 1955;
  }
  if (failure != 0) {
    // The transaction may already be over, as after a failed copy, which rolls back before its box
    // is shown. The test avoids a second rollback.
    if (files::InTransaction()) files::Rollback();
    StopMessage(failure);
  } else {
    shownDepartment_ = "0";
  }
  // A cut is used up by reaching this point, while a copy stays on the clipboard and can be pasted
  // again.
  if (ClipboardCut != 0) {
    ClipboardQueue.clear();
    ++ClipboardChanges;
  }
  // Needed on both outcomes: it puts the selected department back into the TR buffer with its
  // watch and, after a successful paste, rebuilds the lists.
  LoadDepartmentItems();
  CheckRefresh();
}

// ---- the event loop -------------------------------------------------------------------------------------

void TreeWindow::Run() {
  // every load of the lists asks for the rights (the buttons, the data tab)
  const core::RightsKept rights;
  // Handles events until the window closes. CloseTreeWindow runs even when opening failed, to give
  // back the files opened so far.
  if (OpenTreeWindow()) {
    bool first = true;
    // Control numbers are available once the window is open, so this list is built here. Any
    // accepted field in it means an edit, which enables Save and Cancel.
    const int dataEntries[] = {C("?TR:NAME"), C("?TR:CAB"), C("?TR:TELEPHONE"), C("?TR:FMAN"), C("?TR:ARC")};
    while (w_->Accept()) {
      const rt::Event& e = w_->event();
      switch (e.code) {
        case EventCode::OpenWindow:
          if (first) {
            first = false;
            w_->Select(C("?BUTTON5"));
          }
          break;
        case EventCode::GainFocus:
        case EventCode::Sized:
          if (e.code == EventCode::Sized) scaler_.Rescale();
          w_->Display();
          break;
        case EventCode::Rejected:
          core::RefuseValue(*w_, e.control);
          break;
        case EventCode::Timer:
          // the department's data tab is left alone: a rebuild reads the
          // department again, over what the user is typing there; leaving
          // the tab loads the lists anyway
          if (w_->GetLong(C("?SHEET2"), Prop::Selected) != kDataTab) CheckRefresh();
          break;
        case EventCode::NewSelection:
          // The refresh check may reload the list, so the items are loaded after it, for the
          // department that is then selected.
          if (e.control == list1_) {
            CheckRefresh();
            CheckRefresh();
            LoadDepartmentItems();
          } else if (e.control == C("?SHEET2")) {
            w_->Display();
            LoadDepartmentItems();
          }
          break;
        case EventCode::AlertKey:
          // Enter acts just when the matching search button is enabled, so the key cannot start a
          // search the button would not allow.
          for (const auto& [entry, button] : kSearchEntries)
            if (e.control == C(entry) && rt::Keycode() == rt::key::Enter && w_->GetLong(C(button), Prop::Disable) == 0)
              Accept(button);
          if (e.control == list1_)
            OnDepartmentKey();
          else if (e.control == list2_ || e.control == list3_)
            OnItemKey(e.control);
          break;
        case EventCode::Accepted:
          if (std::find(std::begin(dataEntries), std::end(dataEntries), e.control) != std::end(dataEntries)) {
            EnableDataButtons(true);
          } else if (e.control == C("?BUTTON4")) {
            FindDepartment();
          } else if (e.control == C("?BUTTON2")) {
            SaveDepartment();
          } else if (e.control == C("?BUTTON11")) {
            SearchItems(false);
          } else if (e.control == C("?BUTTON15")) {
            SearchItems(true);
          } else if (e.control == C("?BUTTON1")) {
            InsertDepartment();
          } else if (e.control == C("?BUTTON3")) {
            DeleteDepartment();
          } else if (e.control == C("?BUTTON5")) {
            ItemCommand(request::Insert);
          } else if (e.control == C("?BUTTON6")) {
            ItemCommand(request::Change);
          } else if (e.control == C("?BUTTON7")) {
            ItemCommand(request::Delete);
          } else if (e.control == C("?BUTTON8")) {
            SoftwareCommand(request::Insert);
          } else if (e.control == C("?BUTTON9")) {
            SoftwareCommand(request::Change);
          } else if (e.control == C("?BUTTON10")) {
            SoftwareCommand(request::Delete);
          } else if (e.control == C("?BUTTON:13")) {
            // Save on the data tab passes on to the edit button below the department list, so both
            // lead to SaveDepartment.
            Accept("?BUTTON2");
          } else if (e.control == C("?BUTTON:14")) {
            // Cancelling reads the stored record over the typed values. The same load switches the
            // Save and Cancel buttons off again.
            LoadDepartmentItems();
          } else if (e.control == C("?BUTTON12")) {
            ChangePicture();
          }
          break;
        default: break;
      }
    }
  }
  CloseTreeWindow();
}

}  // namespace

// Makes the rows of a list 1.3 times as high to give the icons room; adding 0.5 before the cut to
// a whole number rounds it, so 12 becomes 16. A list without a height of its own starts from the
// default. The current height is multiplied, so a second call on the same list would enlarge it
// again.
void IconRowHeight(rt::Window& w, int list) {
  long h = w.GetLong(list, Prop::LineHeight);
  if (h <= 0) h = rt::DefaultLineHeight();
  w.Set(list, Prop::LineHeight, static_cast<long>(static_cast<double>(h) * kIconLineFactor + 0.5));
}

// Returns when the window has been closed. The window's whole state lives in this local object, so
// each call starts afresh.
void Browse_Tree() {
  TreeWindow window;
  window.Run();
}

}  // namespace kest::inventory
