// Update:HRD, the equipment item form, and Change:ComputerName.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/accounts.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/integrity.h"
#include "core/procedure_frame.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/assets.h"
#include "inventory/directory_common.h"
#include "inventory/icon_picker.h"
#include "inventory/item_forms.h"
#include "inventory/item_forms_internal.h"
#include "inventory/rights.h"
#include "inventory/tree.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using core::FormDesc;
using rt::AddControl;
using rt::Button;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;
using namespace kest::core;

// What one running item form keeps of its own; forms on several threads
// (one per structure window) each have theirs.
struct ItemEdit {
  // The item's key values from before editing, filled by the form's snapshot step and handed to
  // UpdateItemAndAsset when the change is written.
  KeySnapshot snapshot;
};
using ItemEdits = std::vector<ItemEdit>;
// The innermost running form of this thread. Valid only between the emplace_back and pop_back in
// Update_HRD. Don't hold the reference while another item form may start, because a growing vector
// moves its elements.
ItemEdit& Edit() { return rt::ThreadContext::current().local<ItemEdits>().back(); }

// Identifiers are joined, measured and compared as prefixes here, so trailing blanks from a field
// must go first.
std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// Builds the layout at its design size of 290 by 166. Later code finds controls by their use names
// (ShowItemPicture, RereadOn, ItemEvent and the lists in MakeItemForm), so a renamed control must
// be renamed there too.
rt::WindowDesc ItemWindow() {
  rt::WindowDesc d;
  d.label = "HRD$FORM";
  d.title = "О(2179)бновление записи оборудования";
  d.titleNumber = 2179;
  d.icon = "Computer.ico";
  d.resizable = true;
  d.at = {0, 0, 290, 166};
  auto& c = d.controls;
  c.push_back(rt::Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 282, 138}));
  c.push_back(detail::OnTab(rt::Control("?TAB:1", ControlType::Tab, {4, 4, 282, 138}, "Общие(2168) данные", 2168),
                            "?CURRENTTAB"));
  const char* general = "?TAB:1";
  c.push_back(detail::OnTab(rt::Control("?HARD:NAME:PROMPT", ControlType::Prompt, {10, 24, 104, 10},
                                        "Наиме(2170)нование оборудования:", 2170),
                            general));
  c.push_back(detail::OnTab(FormEntry("?HRD:NAME", {116, 22, 164, 12}, "@s200", 1968, BindField(HRD, HRD_NAME)), general));
  // The three computer name controls start hidden; the form's afterOpen step shows them for the
  // items they apply to.
  rt::ControlDesc cn1 = rt::Control("?CN1", ControlType::Prompt, {10, 42, 104, 10}, "Имя компьютера:(1973)", 1973);
  cn1.hide = true;
  c.push_back(detail::OnTab(cn1, general));
  rt::ControlDesc cn2 = Button("?CN2", {116, 40, 16, 14}, "", 0, "Computer.ico");
  cn2.hide = true;
  cn2.tipNumber = 1978;
  c.push_back(detail::OnTab(cn2, general));
  rt::ControlDesc cn = FormEntry("?HRD:COMPUTERNAME", {134, 41, 146, 12}, "@s40", 1978, BindField(HRD, HRD_COMPUTERNAME));
  cn.hide = true;
  cn.readOnly = true;  // changed only through its dialog, which checks the name
  c.push_back(detail::OnTab(cn, general));
  c.push_back(detail::OnTab(
      rt::Control("?TYP:NAME:PROMPT", ControlType::Prompt, {10, 60, 104, 10}, "Тип обор(2180)удования:", 2180), general));
  rt::ControlDesc b4 = Button("?B4", {116, 58, 16, 14}, "", 0, "find.gif");
  b4.tipNumber = 2014;
  c.push_back(detail::OnTab(b4, general));
  rt::ControlDesc type = FormEntry("?TYP:NAME", {134, 59, 146, 12}, "@s80", 2014, BindField(TYP, TYP_NAME));
  type.readOnly = true;
  c.push_back(detail::OnTab(type, general));
  rt::ControlDesc b5 = Button("?B5", {116, 76, 16, 14}, "", 0, "find.gif");
  b5.tipNumber = 2016;
  c.push_back(detail::OnTab(b5, general));
  c.push_back(detail::OnTab(
      rt::Control("?VEND:NAME:PROMPT", ControlType::Prompt, {10, 78, 104, 10}, "Прои(2131)зводитель:", 2131), general));
  rt::ControlDesc vendor = FormEntry("?VND:NAME", {134, 77, 146, 12}, "@s80", 2016, BindField(VND, VND_NAME));
  vendor.readOnly = true;
  c.push_back(detail::OnTab(vendor, general));
  rt::ControlDesc b6 = Button("?B6", {116, 94, 16, 14}, "", 0, "find.gif");
  b6.tipNumber = 1940;
  c.push_back(detail::OnTab(b6, general));
  c.push_back(detail::OnTab(rt::Control("?IMAGE1", ControlType::Image, {134, 94, 40, 40}), general));
  c.push_back(detail::OnTab(
      rt::Control("?STRING1", ControlType::String, {10, 96, 104, 10}, "Из(1940)ображение:", 1940), general));

  c.push_back(detail::OnTab(
      rt::Control("?TAB2", ControlType::Tab, {4, 4, 282, 138}, "Дополнительн(2181)ые сведения", 2181), "?CURRENTTAB"));
  const char* more = "?TAB2";
  c.push_back(detail::OnTab(
      rt::Control("?HRD:FMAN:PROMPT", ControlType::Prompt, {10, 24, 104, 10}, "Закрепленное(2169) лицо:", 2169), more));
  c.push_back(detail::OnTab(FormEntry("?HRD:FMAN", {116, 22, 164, 12}, "@s40", 2171, BindField(HRD, HRD_FMAN)), more));
  c.push_back(detail::OnTab(
      rt::Control("?HRD:SNO:PROMPT", ControlType::Prompt, {10, 42, 104, 10}, "Сери(2172)йный номер:", 2172), more));
  c.push_back(detail::OnTab(FormEntry("?HRD:SNO", {116, 40, 100, 12}, "@s20", 2173, BindField(HRD, HRD_SNO)), more));
  c.push_back(detail::OnTab(
      rt::Control("?HRD:ARC:PROMPT", ControlType::Prompt, {10, 60, 104, 10}, "Дата сп(2174)исания:", 2174), more));
  c.push_back(detail::OnTab(FormEntry("?HRD:ARC", {116, 58, 60, 12}, "@d6.", 2175, BindField(HRD, HRD_ARC)), more));
  c.push_back(detail::OnTab(
      rt::Control("?HRD:REM:PROMPT", ControlType::Prompt, {10, 78, 104, 10}, "Прим(2176)ечание:", 2176), more));
  c.push_back(detail::OnTab(FormEntry("?HRD:REM", {116, 76, 164, 12}, "@s255", 2177, BindField(HRD, HRD_REM)), more));
  // Level, identifier and department are bound to their fields but stay hidden: PrimeItem works
  // them out and the user does not enter them.
  rt::ControlDesc level = FormEntry("?HRD:TREELEVEL", {116, 94, 40, 12}, "@n-13", 3017, BindField(HRD, HRD_TREELEVEL));
  level.hide = true;
  c.push_back(detail::OnTab(level, more));
  rt::ControlDesc id = FormEntry("?HRD:ID", {116, 108, 164, 12}, "@s40", 3016, BindField(HRD, HRD_ID));
  id.hide = true;
  c.push_back(detail::OnTab(id, more));
  rt::ControlDesc tree = FormEntry("?HRD:TREE:ID", {116, 122, 164, 12}, "@s40", 2182, BindField(HRD, HRD_TREE_ID));
  tree.hide = true;
  tree.tipNumber = 0;
  c.push_back(detail::OnTab(tree, more));

  AddAssetTab(d, "?CURRENTTAB");

  c.push_back(Button("?OK", {134, 146, 48, 16}, "OK(1)", 1, "ok.gif"));
  c.back().defaultButton = true;
  c.push_back(Button("?CANCEL", {186, 146, 48, 16}, "Отменить(2)", 2, "cancel.gif"));
  c.push_back(Button("?HELP", {238, 146, 48, 16}, "&Справка(8)", 8, "help.gif"));
  return d;
}

// Brings the buffers of the looked-up files in line with the item, so that the bound entries show
// the right names. Call it after anything that may have moved those files, such as a selector or
// another window, and before Display.
void ReadTypeAndVendor() {
  ReadEntry(TYP, TYP_BY_ID, TYP_ID, files::GetString(HRD, HRD_TYPE_ID));
  ReadEntry(VND, VND_BY_ID, VND_ID, files::GetInt(HRD, HRD_VEND_ID));
  ReadAssetNames();
}

void ShowItemPicture(rt::Window& w) {
  // A negative number marks a picture taken over from the type (see ChooseType), a positive one a
  // picture chosen for the item itself. The sign matters only there: -7 and 7 show the same
  // picture, and 0 hides the control.
  const long icon = std::labs(static_cast<long>(files::GetInt(HRD, HRD_ICON)));
  const int image = w.Control("?IMAGE1");
  if (icon != 0) {
    w.Set(image, Prop::Text, ProgramDir + "icon.dll[" + std::to_string(icon) + "]");
    w.Set(image, Prop::Hide, 0L);
  } else {
    w.Set(image, Prop::Hide, 1L);
  }
}

// The items below the one in the buffer: the next item in identifier order
// begins with its identifier.
bool HasSubItems() {
  const std::string id = Trimmed(files::GetString(HRD, HRD_ID));
  if (id.empty()) return false;
  // The search goes through AHRD, so the item in the HRD buffer stays as it is.
  files::Clear(AHRD);
  files::SetString(AHRD, AHRD_ID, id);
  files::SetFrom(AHRD, AHRD_BY_ID);
  // The first Next gives the item itself and the second the one after it. An error on either means
  // that nothing follows, so there are no sub-items.
  for (int i = 0; i < 2; ++i) {
    files::Next(AHRD);
    if (files::ErrorCode() != 0) return false;
  }
  const std::string next = Trimmed(files::GetString(AHRD, AHRD_ID));
  // For "0003" a next identifier of "00030001" is longer and begins with it, so it lies below;
  // "0004" does not. A sub-item sorts directly behind its parent, which is why looking at one
  // record is enough.
  return next.size() > id.size() && text::KeyEqual(next.substr(0, id.size()), id);
}

// Insert: the new item takes its place under the item in the buffer (or
// at the top of the department in TR) before the window opens.
bool PrimeItem(Form&) {
  files::SetString(HRD, HRD_NAME, "");
  files::SetString(HRD, HRD_FMAN, "");
  files::SetString(HRD, HRD_SNO, "");
  files::SetInt(HRD, HRD_ICON, 0);
  files::SetInt(HRD, HRD_VEND_ID, 0);
  files::SetInt(HRD, HRD_ARC, 0);
  files::SetString(HRD, HRD_TYPE_ID, "0");
  files::Clear(VND);
  files::Clear(TYP);
  // The buffer still holds the parent here. Its level, identifier and department are read before
  // the lines below overwrite those same fields. Level 0 means there is no parent and the item
  // goes to the top of the department.
  const long parentLevel = static_cast<long>(files::GetInt(HRD, HRD_TREELEVEL));
  const std::string parent = Trimmed(files::GetString(HRD, HRD_ID));
  // A child lies in its parent's department, whatever department row the
  // window had selected when its hardware row was read.
  const std::string department =
      parentLevel == 0 ? Trimmed(files::GetString(TR, TR_ID)) : Trimmed(files::GetString(HRD, HRD_TREE_ID));
  files::SetInt(HRD, HRD_HID, NextCounter("HRD:HID"));
  if (parentLevel + 1 >= kDeepestItemLevel) {
    StopMessage(2185);
    return false;
  }
  // Each parent has a counter of its own, named "H" plus its identifier, and top items share "H".
  // Sibling numbers therefore run separately under every parent. The depth is checked first, so an
  // item refused for its depth takes no sibling number.
  const long segment = parentLevel == 0 ? NextCounter("H") : NextCounter("H" + parent);
  if (segment > kLargestSegment) {
    StopMessage(2187);
    return false;
  }
  // The identifier spells out the path: sub-item 12 of "0007" becomes "00070012", while a top item
  // is just its segment. HasSubItems relies on this, and so does the length test in afterOpen.
  files::SetString(HRD, HRD_ID, (parentLevel == 0 ? std::string() : parent) + ItemSegment(segment));
  files::SetString(HRD, HRD_TREE_ID, department);
  files::SetString(HRD, HRD_NAME, "");
  files::SetInt(HRD, HRD_TREELEVEL, parentLevel + 1);
  return true;
}

void ChooseType(Form& form) {
  rt::Window& w = *form.window();
  // Loads the item's present type into TYP before the selector is called.
  ReadEntry(TYP, TYP_BY_ID, TYP_ID, files::GetString(HRD, HRD_TYPE_ID));
  if (CallSelectorKeepingItem(kTypeSelector) == response::Completed) {
    files::SetString(HRD, HRD_TYPE_ID, files::GetString(TYP, TYP_ID));
    // The type's picture is stored negated, as a default. An item with 12 keeps its own picture,
    // while one with 0 or -7 takes that of the new type, so a later change of type can replace it
    // again.
    if (files::GetInt(HRD, HRD_ICON) < 1) files::SetInt(HRD, HRD_ICON, -files::GetInt(TYP, TYP_ICON));
  }
  // Read again even when nothing was chosen, because the selector may have left TYP on another
  // record than the item's.
  ReadTypeAndVendor();
  ShowItemPicture(w);
  w.Display();
}

void ChooseVendor(Form& form) {
  ReadEntry(VND, VND_BY_ID, VND_ID, files::GetInt(HRD, HRD_VEND_ID));
  if (CallSelectorKeepingItem(kVendorSelector) == response::Completed)
    files::SetInt(HRD, HRD_VEND_ID, files::GetInt(VND, VND_ID));
  // As in ChooseType, the vendor is looked up again from the item whether or not one was chosen.
  ReadTypeAndVendor();
  form.window()->Display();
}

void ChooseIcon(Form& form) {
  long icon;
  {
    // The block ends before HRD_ICON is set, so the end of the guard cannot undo the new number.
    files::KeepRecord keep(HRD);
    icon = Browse_Icon();
  }
  files::SetInt(HRD, HRD_ICON, icon);
  ShowItemPicture(*form.window());
  form.window()->Display();
}

void ChangeName(Form& form) {
  CallRequest() = request::Change;
  // No KeepRecord here, unlike for the selectors: the dialog puts the new name into the HRD buffer
  // and it has to stay there.
  Change_ComputerName();
  ReadTypeAndVendor();
  form.window()->Display();
}

bool ItemEvent(Form& form, const rt::Event& e) {
  // Refreshing comes first, then the asset tab, then the form's own buttons, with the scaler
  // taking what is left. The variable handled has a value only when RereadOn returned true.
  if (bool handled; RereadOn(form, e, &ReadTypeAndVendor, handled)) return handled;
  if (AssetEvent(form, e)) return true;
  return detail::ButtonsOrScaler(
      form, e, {{"?B4", &ChooseType}, {"?B5", &ChooseVendor}, {"?B6", &ChooseIcon}, {"?CN2", &ChangeName}});
}

// AHRD and HRD are opened side by side: HRD holds the record being edited, and AHRD serves the
// lookups of HasSubItems and NameTaken.
constexpr detail::FileUse kItemFiles[] = {{&FileOpen_AHRD, &FileClose_AHRD},
                                          {&FileOpen_HRD, &FileClose_HRD},
                                          {&FileOpen_TR, &FileClose_TR},
                                          {&FileOpen_TYP, &FileClose_TYP},
                                          {&FileOpen_VND, &FileClose_VND}};

// Either every file is open and the answer is 0, or whatever was opened has been closed again and
// the answer is not 0.
int OpenItemFiles() {
  if (int err = detail::OpenFiles(kItemFiles)) return err;
  if (int err = OpenAssetFiles()) {
    detail::CloseFiles(kItemFiles);
    return err;
  }
  // A delete of an item that holds other items is refused before anything
  // else is asked.
  if (CallRequestOfForm() == request::Delete && HasSubItems()) {
    rt::ShowMessage(WindowText(2183), WindowText(2184), rt::icon::Hand, rt::button::Ok);
    CloseAssetFiles();
    detail::CloseFiles(kItemFiles);
    return 1;
  }
  return 0;
}

// The description is built once and shared by all runs on all threads, so its callbacks must not
// keep state of their own. They reach the running form through Edit() or the Form passed to them.
FormDesc MakeItemForm() {
  FormDesc d;
  d.procedure = "Update:HRD";
  d.file = &HRD;
  d.openFiles = &OpenItemFiles;
  d.closeFiles = [] {
    CloseAssetFiles();
    detail::CloseFiles(kItemFiles);
  };
  d.window = ItemWindow();
  d.variant = FormVariant::A;
  d.snapshot = [] { Edit().snapshot = KeySnapshot_Hard(); };
  d.prime = &PrimeItem;
  d.update = [](int fromForm) { return UpdateItemAndAsset(fromForm, Edit().snapshot); };
  d.insert = &InsertItemAndAsset;
  d.remove = [] { return IntegrityDelete_Hard(); };
  d.uniqueKeys = {{HRD_BY_ID, "Первичный ключ(3012)"},
                  {HRD_BY_HID, "Первичный ключ(3012)"},
                  {HRD_BY_COMPUTERNAME, "По наименованию компьютера(3023)"}};
  d.recallFields = {{"?HRD:NAME", HRD_NAME},           {"?HRD:COMPUTERNAME", HRD_COMPUTERNAME},
                    {"?HRD:FMAN", HRD_FMAN},           {"?HRD:SNO", HRD_SNO},
                    {"?HRD:ARC", HRD_ARC},             {"?HRD:REM", HRD_REM},
                    {"?HRD:TREELEVEL", HRD_TREELEVEL}, {"?HRD:ID", HRD_ID},
                    {"?HRD:TREE:ID", HRD_TREE_ID}};
  d.firstControl = "?HRD:NAME";
  d.changeRefusal = [](Form&) { return RightRefusal(right::Structure); };
  d.checkOk = [](Form& form) {
    // Only a change is tested here; without the right, an insert or a delete has already been
    // turned away by RefusedAtEntry in Update_HRD.
    if (form.request() == request::Change && !RequireRight(right::Structure)) return false;
    NextCounter(kRefreshCounter);
    return true;
  };
  d.afterOpen = [](Form& form) {
    rt::Window& w = *form.window();
    detail::AttachScaler(form);
    ShowItemPicture(w);
    // A four-character identifier is a single segment, so "0007" at the top of a department shows
    // the computer name controls. "00070012" shows them only if it already has a name.
    if (!Trimmed(files::GetString(HRD, HRD_COMPUTERNAME)).empty() ||
        text::Length(Trimmed(files::GetString(HRD, HRD_ID))) == 4)
      for (const char* use : {"?CN1", "?CN2", "?HRD:COMPUTERNAME"}) w.Set(w.Control(use), Prop::Hide, 0L);
    // The asset record is loaded before ReadTypeAndVendor, which also reads the names belonging to
    // the asset.
    LoadAssetOfItem();
    ReadTypeAndVendor();
    w.Display();
  };
  d.checkSecond = &AssetCheck;
  d.secondChanged = &AssetChanged;
  d.onEvent = &ItemEvent;
  d.beforeExit = &LeaveItemForm;
  return d;
}

// ---- Change:ComputerName -----------------------------------------------------------

rt::WindowDesc NameWindow(std::string& name) {
  // The entry is bound to the caller's string, which must outlive the window; Change_ComputerName
  // declares it before the window for that reason.
  rt::WindowDesc d;
  d.label = "NAME$WINDOW";
  d.title = "Смена имени компьютера(1972)";
  d.titleNumber = 1972;
  d.icon = "Computer.ico";
  d.at = {0, 0, 230, 110};
  d.centered = true;
  AddControl(d, "?IMAGE1", ControlType::Image, {6, 6, 24, 24}).icon = "Stop.gif";
  const int lines[] = {1974, 1975, 1976, 1977};
  const char* texts[] = {"Внимание! Смена имени компьютера может привести(1974)", "к ошибочной работе программ-агентов.(1975)",
                         "Перед сменой имени компьютера ознакомьтесь(1976)", "с документацией.(1977)"};
  for (int i = 0; i < 4; ++i)
    AddControl(d, "?STRING" + std::to_string(i + 1), ControlType::String, {36, 6L + 10L * i, 190, 10}, texts[i], lines[i]);
  AddControl(d, "?PROMPT1", ControlType::Prompt, {6, 56, 60, 10}, "Имя компьютера:(1973)", 1973);
  // This refers to an element of d.controls, so it is filled in completely before the buttons are
  // added, as adding may move the elements.
  rt::ControlDesc& entry = AddControl(d, "?COMPUTERNAME", ControlType::Entry, {70, 55, 154, 12});
  entry.picture = "@s40";
  entry.tipNumber = 1978;
  entry.msgNumber = 1978;
  entry.variable = rt::Bind(name);
  d.controls.push_back(Button("?BUTTON1", {122, 88, 50, 16}, "Ok(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;
  d.controls.push_back(Button("?BUTTON2", {176, 88, 50, 16}, "Cancel(2)", 2, "cancel.gif"));
  return d;
}

// Another item already has the name (the key ignores case and blanks).
bool NameTaken(const std::string& name) {
  files::Clear(AHRD);
  files::SetString(AHRD, AHRD_COMPUTERNAME, name);
  files::Get(AHRD, AHRD_BY_COMPUTERNAME);
  if (files::ErrorCode() != 0) return false;
  // Finding the edited item itself is no clash, so confirming an unchanged name is accepted. The
  // internal number HRD_HID decides, not the name.
  return files::GetInt(AHRD, AHRD_HID) != files::GetInt(HRD, HRD_HID);
}

}  // namespace

// Runs a registered procedure as a selector and returns its response. A name that is not
// registered counts as cancelled, so callers leave their fields alone.
long CallByName(const char* procedure) {
  const rt::Procedure* p = rt::FindProcedure(procedure);
  if (p == nullptr) return response::Cancelled;
  CallRequest() = request::Select;
  (*p)();
  return CallResponse();
}

void ReadEntry(const files::Declaration& d, const char* key, const char* idField, const files::Value& id) {
  files::Clear(d);
  files::SetValue(files::FindField(d, idField), id);
  files::Get(d, key);
  // A failed lookup leaves an empty buffer, so the form shows a blank name and not that of the
  // record read before.
  if (files::ErrorCode() != 0) files::Clear(d);
}

long CallSelectorKeepingItem(const char* selector) {
  // The selector may use HRD and AST itself, and both buffers hold edits not yet written. The
  // guards last until the function returns; the choice is then read from the selector's own file.
  files::KeepRecord keepItem(HRD);
  files::KeepRecord keepAsset(AST);
  return CallByName(selector);
}

// Pads to four digits so that text order follows number order: 7 gives "0007". A longer number is
// not cut (12345 stays "12345"), so PrimeItem refuses numbers above kLargestSegment.
std::string ItemSegment(long n) {
  std::string s = std::to_string(n);
  return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

void StopMessage(long text) {
  rt::ShowMessage(WindowText(text), WindowText(17), rt::icon::Hand, rt::button::Ok);
}

// One text number serves as both tip and message. A caller can still change one of them
// afterwards, as ItemWindow does when it sets the tip of ?HRD:TREE:ID to 0.
rt::ControlDesc FormEntry(std::string_view use, rt::Rect at, std::string_view picture, int tip, rt::Binding variable) {
  rt::ControlDesc c = rt::Control(use, ControlType::Entry, at);
  c.picture = std::string(picture);
  c.tipNumber = tip;
  c.msgNumber = tip;
  c.variable = std::move(variable);
  return c;
}

// Returns whether the event was one that calls for reading the looked-up names again. The separate
// answer in handled says whether the form should stop there; when the result is false, handled is
// left untouched.
bool RereadOn(Form& form, const rt::Event& e, void (*reread)(), bool& handled) {
  rt::Window& w = *form.window();
  // Regaining the focus, resizing and changing the tab count. The test for control 0 keeps events
  // of the window itself from being taken for the sheet's.
  if (e.code != EventCode::GainFocus && e.code != EventCode::Sized &&
      !(e.control != 0 && e.control == w.Control("?CURRENTTAB") && e.code == EventCode::NewSelection))
    return false;
  reread();
  if (detail::ScalerEvent(form, e)) {
    handled = true;
  } else {
    w.Display();
    // The focus event is passed on after the redraw unless the scaler took it, so the form's own
    // handling of it still runs.
    handled = e.code != EventCode::GainFocus;
  }
  return true;
}

void LeaveItemForm(Form& form) {
  detail::DropScaler(form);
  // A cancelled form does not raise the counter here; this comes in addition to the raise in
  // checkOk.
  if (form.frame().response == response::Completed) NextCounter(kRefreshCounter);
}

// The request the innermost item form of this thread was started with. It is kept apart from
// CallRequest(), which calls made from within the form overwrite (CallByName sets Select,
// ChangeName sets Change).
long CallRequestOfForm() { return rt::ThreadContext::current().local<FormRequest>().value; }

void Update_HRD() {
  // Leaves before anything is pushed, so there is nothing to undo on this path.
  if (detail::RefusedAtEntry(right::Structure)) return;
  const long request = CallRequest();
  static const FormDesc desc = MakeItemForm();
  auto& edits = rt::ThreadContext::current().local<ItemEdits>();
  edits.emplace_back();
  FormRequest& kept = rt::ThreadContext::current().local<FormRequest>();
  // An item form may start inside another on the same thread. The outer request is put back
  // afterwards, and the edit states are stacked and removed in reverse order.
  const long outer = kept.value;
  kept.value = request;
  PushAssetEdit();
  Form(desc).Run();
  PopAssetEdit();
  kept.value = outer;
  edits.pop_back();
}

// Changes the name in the HRD buffer only; writing the record is left to the item form that called
// it. The response is Completed only when a free name was confirmed.
void Change_ComputerName() {
  ProcedureFrame frame;
  std::string name;
  if (FileOpen_AHRD() != 0) return;
  if (FileOpen_HRD() != 0) {
    FileClose_AHRD();
    return;
  }
  rt::Window w(NameWindow(name));
  w.Open();
  RestoreWindowPlace(SettingsFile, "Change:ComputerName");
  // The bound string is filled before Display, so the entry opens with the present name.
  name = Trimmed(files::GetString(HRD, HRD_COMPUTERNAME));
  w.Display();
  while (w.Accept()) {
    const rt::Event& e = w.event();
    switch (e.code) {
      case EventCode::OpenWindow: w.Select(w.Control("?COMPUTERNAME")); break;
      case EventCode::GainFocus: w.Display(); break;
      case EventCode::Accepted:
        if (e.control == w.Control("?BUTTON1")) {
          // Brings the text on the screen into name first; otherwise the check could run on an
          // older value.
          w.Update(w.Control("?COMPUTERNAME"));
          if (NameTaken(name)) {
            StopMessage(1979);
            // A taken name keeps the dialog open with the focus back on the entry, and the buffer
            // is not touched.
            w.Select(w.Control("?COMPUTERNAME"));
          } else {
            files::SetString(HRD, HRD_COMPUTERNAME, name);
            frame.response = response::Completed;
            w.Post(EventCode::CloseWindow);
          }
        } else if (e.control == w.Control("?BUTTON2")) {
          w.Post(EventCode::CloseWindow);
        }
        break;
      default: break;
    }
  }
  FileClose_AHRD();
  FileClose_HRD();
  SaveWindowPlace(SettingsFile, "Change:ComputerName");
  w.Close();
}

}  // namespace kest::inventory
