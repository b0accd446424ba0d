// The vendor directory and the software catalogue: two name directories
// built alike, each a browse by name with an entry locator, a direction
// toggle and a merge button, and a form of one entry. What differs between
// them is data (NameDirectory below).
#include <string>
#include <vector>

#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "inventory/directories.h"
#include "inventory/directory_common.h"
#include "inventory/rights.h"
#include "platform/runtime/thread.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using core::BrowseDesc;
using core::FormDesc;
using rt::AddControl;
using rt::Button;
using rt::ControlType;
using rt::EventCode;
using detail::OnTab;

// ---- the browses -------------------------------------------------------------------

struct NameDirectory {
  // Names a procedure for the descriptors. It is passed on as given, while the behaviour comes
  // from the function pointers further down.
  const char* browse;  // procedure names
  const char* form;
  // Besides saying which file to work on, this pointer tells the two directories apart:
  // MakeNameList and MakeNameForm compare it with core::VND or core::SSFT to choose control labels
  // and the form's extra handling.
  const files::Declaration* file;
  int (*open)();
  int (*close)();
  const char* id;
  const char* name;
  const char* byName;
  const char* byId;
  const char* blob;
  // Counter from which a record's id is drawn. The two directories name different counters, so
  // their ids run independently of each other.
  const char* counter;
  const char* readError;   // text of warning 35
  // Label of the merge button. It must match a control in the list window, because the
  // record-dependent controls, the popup entry and the event handler all find the button by it.
  const char* mergeButton;
  void (*connect)();
  void (*update)();
  // Text number for the direction button in ascending order. It matches the number that button has
  // in the window: 2231 for vendors, 42 for the catalogue.
  long ascendingText;
  bool popupIcons;
  // The integrity functions work as a pair: the key snapshot taken by this one is handed to
  // integrityUpdate when the record is saved.
  core::KeySnapshot (*snapshot)();
  long (*integrityUpdate)(long, core::KeySnapshot&);
  long (*integrityDelete)();
};

// Must live as long as the program: the descriptors built from it are static, and their callbacks
// hold references to it instead of copies. It also closes a loop, since update points at
// Update_Vend, which builds its form from this same table.
const NameDirectory kVendors{.browse = "Browse:Vend",
                             .form = "Update:Vend",
                             .file = &core::VND,
                             .open = &core::FileOpen_VND,
                             .close = &core::FileClose_VND,
                             .id = core::VND_ID,
                             .name = core::VND_NAME,
                             .byName = core::VND_BY_NAME,
                             .byId = core::VND_BY_ID,
                             .blob = core::VND_BLOB_ICON,
                             .counter = "VEND",
                             .readError = "Vend",
                             .mergeButton = "?SELECT:3",
                             .connect = &Connect_Vend,
                             .update = &Update_Vend,
                             .ascendingText = 2231,
                             .popupIcons = false,
                             .snapshot = &core::KeySnapshot_Vend,
                             .integrityUpdate = &core::IntegrityUpdate_Vend,
                             .integrityDelete = &core::IntegrityDelete_Vend};

// Same lifetime rule as kVendors. The label "?CONNECT" and the text number 42 have to agree with
// CatalogueListWindow.
const NameDirectory kCatalogue{.browse = "Browse:SSoft",
                               .form = "Update:SSoft",
                               .file = &core::SSFT,
                               .open = &core::FileOpen_SSFT,
                               .close = &core::FileClose_SSFT,
                               .id = core::SSFT_ID,
                               .name = core::SSFT_NAME,
                               .byName = core::SSFT_BY_NAME,
                               .byId = core::SSFT_BY_ID,
                               .blob = core::SSFT_BLOB_ICON,
                               .counter = "SSOFT",
                               .readError = "SSoft",
                               .mergeButton = "?CONNECT",
                               .connect = &Connect_SSoft,
                               .update = &Update_SSoft,
                               .ascendingText = 42,
                               .popupIcons = true,
                               .snapshot = &core::KeySnapshot_SSoft,
                               .integrityUpdate = &core::IntegrityUpdate_SSoft,
                               .integrityDelete = &core::IntegrityDelete_SSoft};

// Sets the tip and message numbers separately, where core::WithTip takes a single number. It works
// on a copy and returns it, so a button can be built, tipped and placed on a tab in one
// expression.
rt::ControlDesc Tipped(rt::ControlDesc c, int tip, int msg) {
  c.tipNumber = tip;
  c.msgNumber = msg;
  return c;
}

rt::WindowDesc VendorListWindow() {
  rt::WindowDesc d;
  d.label = "P8$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справочник производителей(1969)";
  d.titleNumber = 1969;
  d.icon = "F0020.ico";
  d.at = {0, 0, 230, 230};
  d.resizable = true;
  detail::AddSheet(d, {4, 4, 222, 172}, "?TAB:2", "По алфавиту(15)", 15);
  // The list's settings are completed before another control is added, because the reference
  // points at an entry of the window's control collection, and adding more entries may move it.
  rt::ControlDesc& list = AddControl(d, "?BROWSE:1", ControlType::List, {8, 38, 214, 134});
  core::SetListFormat(list, {{"160L(2)~"}, {"", 2140}, {"~@s40@"}});
  list.msgNumber = 21;
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(Button("?SELECT:2", {8, 212, 50, 14}, "&Выбрать(13)", 13, "select.gif"));
  d.controls.push_back(Button("?CHANGEDIRECT", {8, 180, 70, 14}, "&Нап(2231)равление [>", 2231));
  detail::AddRecordButtons(d, 196, 50);
  // Despite its label this is the merge button, the one kVendors.mergeButton names. It sits below
  // the sheet, which ends at 4 + 172 = 176, so the search entry above can run to 40 + 182 = 222,
  // the right edge of the list.
  d.controls.push_back(Tipped(Button("?SELECT:3", {82, 180, 64, 14}, "&Объединить(1970)", 1970, "select.gif"), 2232, 0));
  detail::AddSearch(d, "?VND:NAME", core::VND, core::VND_NAME, 2014, {40, 21, 182, 11});
  d.controls.push_back(Button("?CLOSE", {176, 196, 50, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {176, 180, 50, 14}, "&Справка(8)", 8));
  return d;
}

rt::WindowDesc CatalogueListWindow() {
  rt::WindowDesc d;
  d.label = "P44$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справочник программного обеспечения(1921)";
  d.titleNumber = 1921;
  d.icon = "App.ico";
  d.at = {0, 0, 300, 214};
  d.resizable = true;
  rt::ControlDesc& list = AddControl(d, "?BROWSE:1", ControlType::List, {8, 38, 284, 134});
  core::SetListFormat(list, {{"80L(2)|M~"}, {"", 1923}, {"~C(0)@s80@"}});
  core::WithTip(list, 21);
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(Button("?SELECT:2", {82, 180, 50, 14}, "&Выбрать(13)", 13, "select.gif"));
  detail::AddRecordButtons(d, 196, 50);
  detail::AddSheet(d, {4, 4, 292, 172}, "?TAB:2", "По алфавиту(15)", 15);
  // Here the merge button shares the search row on the tab. The entry ends at 40 + 190 = 230 and
  // the button starts at 236, so widening the entry by more than 6 units would make them overlap.
  d.controls.push_back(
      OnTab(Tipped(Button("?CONNECT", {236, 20, 56, 14}, "&Объединить(1922)", 1922, "select.gif"), 2232, 2232), "?TAB:2"));
  detail::AddSearch(d, "?SSFT:NAME", core::SSFT, core::SSFT_NAME, 1923, {40, 21, 190, 11});
  d.controls.push_back(Button("?CHANGEDIRECT", {8, 180, 70, 14}, "&Направление [>(42)", 42));
  d.controls.push_back(Button("?CLOSE", {190, 196, 50, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {244, 196, 50, 14}, "&Справка(8)", 8));
  return d;
}

// Builds the browse for either directory. The callbacks capture dir by reference and run long
// after this function has returned, so only an object of static lifetime may be passed in.
BrowseDesc MakeNameList(const NameDirectory& dir, rt::WindowDesc window) {
  BrowseDesc d;
  d.procedure = dir.browse;
  d.file = dir.file;
  d.openFiles = dir.open;
  // Wrapped in a lambda that drops the status close returns, whereas open is assigned directly so
  // that its result reaches the browse.
  d.closeFiles = [&dir] { dir.close(); };
  d.readErrorText = dir.readError;
  d.window = std::move(window);
  d.list = "?BROWSE:1";
  // The list formats describe one column, for the name. The id is carried as a further field
  // without a column of its own.
  d.fields = {dir.name, dir.id};
  // A single order, by name, so no currentOrder callback is set, unlike the type browse, which
  // picks its order from the selected tab.
  d.orders = {{.key = dir.byName, .locator = core::LocatorKind::Entry, .locatorField = dir.name}};
  d.insertButton = "?INSERT:3";
  d.changeButton = "?CHANGE:3";
  d.deleteButton = "?DELETE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.directionButton = "?CHANGEDIRECT";
  d.ascendingText = dir.ascendingText;
  // Has to equal the label the window builder gave to AddSearch; a third directory would need its
  // own case here and in MakeNameForm.
  d.locatorEntry = dir.file == &core::VND ? "?VND:NAME" : "?SSFT:NAME";
  // Reads d.locatorEntry, so it must stay after the assignment above; placed earlier, the list
  // would start with an unset label.
  d.needRecord = {d.locatorEntry, dir.mergeButton, "?CHANGE:3", "?DELETE:3", "?CHANGEDIRECT"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  using K = core::BrowsePopupItem::Kind;
  // Decides per directory whether popup entries name an icon file: popupIcons is true for the
  // catalogue and false for vendors. The lambda is used only while the popup is being built.
  auto icon = [&dir](const char* name) { return std::string(dir.popupIcons ? name : ""); };
  d.popup = {{.kind = K::Insert, .icon = icon("Insert.Ico")},
             {.kind = K::Change, .icon = icon("Edit.Ico")},
             {.kind = K::Delete, .icon = icon("Delete.Ico")},
             {.kind = K::Separator},
             {.kind = K::Select, .icon = icon("Mark.Ico")},
             {.kind = K::Separator},
             {.kind = K::Button, .icon = icon("Mark.Ico"), .button = dir.mergeButton},
             {.kind = K::Separator},
             {.kind = K::Direction}};
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.lineHeightFactor = 1.3;
  d.form = dir.update;
  d.prepareInsert = [&dir] { detail::ClearForInsert(*dir.file); };
  // The merge button is dealt with first and reported as handled; everything else goes to the
  // shared sheet and help handling. The test for zero keeps an event that belongs to no control
  // from being taken for the button.
  d.onEvent = [&dir](core::Browse& b, const rt::Event& e) {
    if (e.code == EventCode::Accepted && e.control != 0 && e.control == b.window().Control(dir.mergeButton)) {
      detail::MergeFromBrowse(b, dir.connect);
      return true;
    }
    return detail::SheetAndHelp(b, e, "?CURRENTTAB");
  };
  return d;
}

// ---- the forms ---------------------------------------------------------------------

struct NameEdit {
  // Kept per form run and not in the descriptor, since the descriptor is static and shared by all
  // runs of the form.
  core::KeySnapshot snapshot;
};
// Returns the entry of the innermost form running on this thread. Vendor and catalogue forms use
// the same stack. It may be called only while RunForm has an entry pushed, because back() on an
// empty vector is undefined.
NameEdit& Edit() { return rt::ThreadContext::current().local<std::vector<NameEdit>>().back(); }

rt::WindowDesc VendorFormWindow() {
  rt::WindowDesc d;
  d.label = "P37$FORMWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Изменение з(2189)аписи...";
  d.titleNumber = 2189;
  d.icon = "Folder04.ico";
  d.at = {0, 0, 220, 64};
  AddControl(d, "?PANEL1", ControlType::Panel, {4, 4, 212, 36});
  rt::ControlDesc& prompt =
      AddControl(d, "?VND:NAME:PROMPT", ControlType::Prompt, {10, 17, 52, 10}, "Прои(2131)зводитель", 2131);
  // Set before the next AddControl call, which may move the entry this reference points at.
  prompt.parent = "?PANEL1";
  rt::ControlDesc& name = AddControl(d, "?VND:NAME", ControlType::Entry, {64, 16, 146, 11});
  name.picture = "@s40";
  name.variable = core::BindField(core::VND, core::VND_NAME);
  name.tip = name.msg = "Наименование производителя";
  core::WithTip(name, 2016);
  name.parent = "?PANEL1";
  d.controls.push_back(Button("?OK", {114, 46, 48, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {168, 46, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  return d;
}

rt::WindowDesc CatalogueFormWindow() {
  rt::WindowDesc d;
  d.label = "P34$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "И(2200)зменение записи программного обеспечения";
  d.titleNumber = 2200;
  d.icon = "App.ico";
  d.at = {0, 0, 300, 78};
  d.resizable = true;
  detail::AddSheet(d, {4, 4, 292, 52}, "?TAB:1", "Общ(2168)ие данные", 2168);
  d.controls.push_back(OnTab(
      rt::Control("?SSFT:NAME:PROMPT", ControlType::Prompt, {10, 26, 74, 10}, "Наи(1971)менование ПО:", 1971), "?TAB:1"));
  rt::ControlDesc name = rt::Control("?SSFT:NAME", ControlType::Entry, {86, 25, 204, 11});
  // Catalogue names take up to 80 characters, as in the list's "@s80" column; the vendor form and
  // list both use 40. Change the form and its list together.
  name.picture = "@s80";
  name.variable = core::BindField(core::SSFT, core::SSFT_NAME);
  core::WithTip(name, 1916);
  d.controls.push_back(OnTab(name, "?TAB:1"));
  d.controls.push_back(Button("?OK", {144, 60, 48, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {196, 60, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  d.controls.push_back(Button("?HELP", {248, 60, 48, 14}, "&Справка(8)", 8, "help.gif"));
  return d;
}

// Builds the form for either directory. As in MakeNameList, the callbacks keep a reference to dir,
// so it must have static lifetime.
FormDesc MakeNameForm(const NameDirectory& dir, rt::WindowDesc window) {
  FormDesc d;
  d.procedure = dir.form;
  d.file = dir.file;
  d.openFiles = dir.open;
  d.closeFiles = [&dir] { dir.close(); };
  d.window = std::move(window);
  d.variant = core::FormVariant::A;
  // Stores the keys in the current run's entry, from which the update callback below passes them
  // to the integrity update.
  d.snapshot = [&dir] { Edit().snapshot = dir.snapshot(); };
  d.prime = [&dir](core::Form&) {
    files::BlobEmpty(*dir.file, dir.blob);
    // Each call draws a number from the counter, so this belongs to new records only; run on an
    // existing one, it would replace the id.
    files::SetInt(*dir.file, dir.id, core::NextCounter(dir.counter));
    return true;
  };
  d.update = [&dir](int fromForm) { return dir.integrityUpdate(fromForm, Edit().snapshot); };
  d.remove = [&dir] { return dir.integrityDelete(); };
  d.uniqueKeys = {{dir.byId, "Первичный ключ(3012)"}, {dir.byName, "По алфавиту(15)"}};
  const std::string entry = dir.file == &core::VND ? "?VND:NAME" : "?SSFT:NAME";
  d.recallFields = {{entry, dir.name}};
  d.changeRefusal = [](core::Form&) { return RightRefusal(core::right::References); };
  // The checks short-circuit: when the change is not allowed, the name is not examined. The local
  // string entry is captured by copy because it is gone once this function returns, while dir
  // refers to a lasting object.
  d.checkOk = [&dir, entry](core::Form& form) {
    return detail::ChangeAllowed(form) && detail::NameGiven(form, *dir.file, dir.name, entry);
  };
  // Only the catalogue form is resizable and has a sheet and a help button, so only it needs the
  // scaler and an event handler. The vendor form is a fixed panel with one entry.
  if (dir.file == &core::SSFT) {
    d.firstControl = "?SSFT:NAME:PROMPT";
    d.afterOpen = [](core::Form& form) { detail::AttachScaler(form); };
    d.onEvent = [](core::Form& form, const rt::Event& e) {
      rt::Window& w = *form.window();
      // These events on the sheet just redraw the window and count as handled, so they do not
      // reach the button and scaler handling below.
      if (e.control != 0 && e.control == w.Control("?CURRENTTAB") &&
          (e.code == EventCode::Accepted || e.code == EventCode::NewSelection || e.code == EventCode::TabChanging ||
           e.code == EventCode::Selected)) {
        w.Display();
        return true;
      }
      return detail::ButtonsOrScaler(form, e, {});
    };
    // Counterpart of AttachScaler in afterOpen; the two must be kept or removed together.
    d.beforeExit = [](core::Form& form) { detail::DropScaler(form); };
  }
  return d;
}

// Runs one form with its own NameEdit. The entry has to be pushed before Run, as the callbacks
// reach it through Edit(), and popped afterwards so that an outer form on the same thread finds
// its own entry on top again.
void RunForm(const FormDesc& desc) {
  // Comes before the push, so a refused call leaves the stack as it was.
  if (detail::RefusedAtEntry()) return;
  auto& edits = rt::ThreadContext::current().local<std::vector<NameEdit>>();
  edits.emplace_back();
  core::Form(desc).Run();
  edits.pop_back();
}

}  // namespace

void Browse_Vend() {
  // Built on the first call and reused by later ones, so nothing belonging to a single run may be
  // stored in it.
  static const BrowseDesc desc = MakeNameList(kVendors, VendorListWindow());
  core::Browse(desc).Run();
}

void Browse_SSoft() {
  static const BrowseDesc desc = MakeNameList(kCatalogue, CatalogueListWindow());
  core::Browse(desc).Run();
}

void Update_Vend() {
  // The descriptor is built on the first call even if RunForm then refuses entry. This procedure
  // is also what the vendor browse opens as its form, through kVendors.update.
  static const FormDesc desc = MakeNameForm(kVendors, VendorFormWindow());
  RunForm(desc);
}

void Update_SSoft() {
  static const FormDesc desc = MakeNameForm(kCatalogue, CatalogueFormWindow());
  RunForm(desc);
}

}  // namespace kest::inventory
