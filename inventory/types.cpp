// The equipment types: Browse:Type (by name, or the types of one kind; the
// type selector of the item form; the merge of two types) and the type
// form Update:Type with its kind combo, its icon and the re-stamp of the
// icons of the type's items.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/integrity.h"
#include "core/startup.h"
#include "core/warnings.h"
#include "core/window_helpers.h"
#include "core/window_texts.h"
#include "inventory/directories.h"
#include "inventory/directory_common.h"
#include "inventory/rights.h"
#include "inventory/icon_picker.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using core::BrowseDesc;
using core::FormDesc;
using rt::AddControl;
using rt::Button;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;
using detail::OnTab;

constexpr double kRestampTimeout = 10;  // seconds

IconPicker g_picker = nullptr;

// The picture n of the icon library; 0 is the library's first picture.
std::string LibraryPicture(long n) { return core::ProgramDir + "icon.dll[" + std::to_string(n) + "]"; }
// In the list icon 0 is "no icon": nothing is shown for it.
std::string IconPath(long n) { return n == 0 ? std::string() : LibraryPicture(n); }

std::string Trimmed(const files::Declaration& d, std::string_view field) {
  return std::string(text::TrimRight(files::GetString(d, field)));
}

struct Kind {
  std::string name;
  long id = 0;
};

// The kinds by name, read on the thread's TTYP buffer. False after a read
// error other than the end (warning shown, the window asked to close).
bool ReadKinds(std::vector<Kind>& out, rt::Window& w) {
  out.clear();
  files::Set(core::TTYP, core::TTYP_BY_NAME);
  if (files::ErrorCode() != 0) {
    core::ShowWarning(36);
    return true;
  }
  for (;;) {
    files::Next(core::TTYP);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      core::ShowWarning(35, "TTYPES");
      w.Post(EventCode::CloseWindow);
      return false;
    }
    out.push_back({Trimmed(core::TTYP, core::TTYP_NAME), static_cast<long>(files::GetInt(core::TTYP, core::TTYP_ID))});
  }
  return true;
}

std::string Choices(const std::vector<Kind>& kinds) {
  std::string from;
  for (const Kind& k : kinds) {
    if (!from.empty()) from += "|";
    from += k.name;
  }
  return from;
}

// ---- Browse:Type -------------------------------------------------------------------

// What one type browse keeps besides the machinery's state. A selector runs
// inside a form on the thread of a browse, so each run has its own.
struct TypeList {
  long chosenKind = 0;  // "IDTTYP"
  long lastKind = 0;
  long order = 1;  // of the last refresh: 1 by name, 2 by kind
  bool kindsLoaded = false;
  bool icons = true;  // ShowIcons as the window opened
  std::vector<Kind> kinds;
  std::set<long> iconEntries;  // IQ:ICON: numbers the icon table holds
};
using TypeLists = std::vector<TypeList>;
TypeList& List() { return rt::ThreadContext::current().local<TypeLists>().back(); }

// (without the icons: the list's window opens with them; the first
// column as wide as its header "Иконка")
std::string TypeListFormatWithoutIcons() {
  return core::TranslatedFormat({{"32L(2)~"}, {"", 18}, {"~@n-13b@160L(2)~"}, {"", 1968}, {"~@s80@"}});
}

rt::WindowDesc TypeListWindow() {
  rt::WindowDesc d;
  d.label = "P47$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справочник типов оборудования(1965)";
  d.titleNumber = 1965;
  d.icon = "Units_.ico";
  d.at = {0, 0, 260, 226};
  d.resizable = true;
  rt::ControlDesc& list = AddControl(d, "?BROWSE:1", ControlType::List, {8, 40, 244, 148});
  core::SetListFormat(list, {{"32L(2)I~"}, {"", 18}, {"~@n-13b@160L(2)~"}, {"", 1968}, {"~@s80@"}});
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(Button("?SELECT:2", {8, 210, 48, 14}, "&Выбрать(13)", 13, "select.gif"));
  detail::AddRecordButtons(d, 192, 48);
  detail::AddSheet(d, {4, 4, 252, 186}, "?TAB:2", "По алфавиту(15)", 15);
  rt::ControlDesc merge = Button("?CONNECT", {196, 20, 56, 14}, "&Объединить(1967)", 1967, "select.gif");
  core::WithTip(merge, 2232);
  d.controls.push_back(OnTab(merge, "?TAB:2"));
  d.controls.push_back(OnTab(rt::Control("?SSOFT:NAME:PROMPT", ControlType::Prompt, {8, 24, 26, 10}, "Поиск:"), "?TAB:2"));
  rt::ControlDesc locator = rt::Control("?TYP:NAME", ControlType::Entry, {36, 23, 156, 11});
  locator.picture = "@s40";
  locator.variable = core::BindField(core::TYP, core::TYP_NAME);
  locator.tip = "Наименование типа оборудования";
  locator.msg = "Наименование типа оборудования";
  d.controls.push_back(OnTab(locator, "?TAB:2"));
  d.controls.push_back(OnTab(rt::Control("?TAB2", ControlType::Tab, {4, 4, 252, 186}, "По группе(1966)", 1966),
                             "?CURRENTTAB"));
  d.controls.push_back(OnTab(rt::Control("?STRING1", ControlType::String, {8, 24, 30, 10}, "Фильтр(25)", 25), "?TAB2"));
  rt::ControlDesc kinds = rt::Control("?TEMP:TTYP", ControlType::DropList, {40, 23, 160, 11});
  kinds.format = "160L(2)@s40@";
  d.controls.push_back(OnTab(kinds, "?TAB2"));
  d.controls.push_back(Button("?CLOSE", {156, 210, 46, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {206, 210, 46, 14}, "&Справка(8)", 8));
  d.controls.push_back(Button("?CHANGEDIRECT", {172, 192, 80, 14}, "&Направление [>(42)", 42));
  return d;
}

// The icon table gets an entry for every icon number the types use, once
// per window; the types are read through ATYP, so the browse's own buffer
// and place stay as they are.
void LoadTypeIcons(core::Browse& b) {
  if (core::ShowIcons == 0) return;
  std::set<long> used;  // TEMP:ID, sorted
  files::Clear(core::ATYP);
  files::Set(core::ATYP, core::ATYP_BY_ID);
  for (;;) {
    files::Next(core::ATYP);
    if (files::ErrorCode() != 0) break;
    used.insert(static_cast<long>(files::GetInt(core::ATYP, core::ATYP_ICON)));
  }
  TypeList& list = List();
  for (long n : used) {
    if (!list.iconEntries.insert(n).second) continue;
    b.window().Set(b.listControl(), Prop::IconList, IconPath(n), n);
  }
}

void LoadKindList(core::Browse& b) {
  TypeList& list = List();
  rt::Window& w = b.window();
  const int drop = w.Control("?TEMP:TTYP");
  std::string value = w.Get(drop, Prop::ScreenText);
  ReadKinds(list.kinds, w);
  for (const Kind& k : list.kinds)
    if (text::TrimRight(value).empty() && k.id == list.chosenKind && list.chosenKind != 0) value = k.name;
  w.Set(drop, Prop::From, Choices(list.kinds));
  if (list.kinds.empty()) value.clear();
  w.Set(drop, Prop::ScreenText, value);
}

void ChooseKind(core::Browse& b) {
  TypeList& list = List();
  rt::Window& w = b.window();
  const std::string value = w.Get(w.Control("?TEMP:TTYP"), Prop::ScreenText);
  for (const Kind& k : list.kinds)
    if (k.name == value) {
      list.chosenKind = k.id;
      break;
    }
  b.SetRefreshPending();
  b.RefreshBrowse();
}

bool TypeListEvent(core::Browse& b, const rt::Event& e) {
  rt::Window& w = b.window();
  if (e.code == EventCode::OpenWindow && !List().kindsLoaded) {
    List().kindsLoaded = true;
    LoadKindList(b);
    return false;  // the machinery's first refresh follows
  }
  if (e.control == 0) return false;
  if (e.code == EventCode::Accepted && e.control == w.Control("?TEMP:TTYP")) {
    ChooseKind(b);
    return true;
  }
  if (e.code == EventCode::NewSelection && e.control == w.Control("?TEMP:TTYP")) return true;
  if (e.code == EventCode::Accepted && e.control == w.Control("?CONNECT")) {
    detail::MergeFromBrowse(b, &Connect_Type);
    return true;
  }
  if (e.code == EventCode::NewSelection && e.control == w.Control("?CURRENTTAB")) {
    b.RefreshBrowse();
    w.Select(b.listControl());
    return true;
  }
  return detail::SheetAndHelp(b, e, "?CURRENTTAB");
}

BrowseDesc MakeTypeList() {
  BrowseDesc d;
  d.procedure = "Browse:Type";
  d.file = &core::TYP;
  static constexpr detail::FileUse files[] = {
      {&core::FileOpen_ATYP, &core::FileClose_ATYP}, {&core::FileOpen_TTYP, &core::FileClose_TTYP}, {&core::FileOpen_TYP, &core::FileClose_TYP}};
  d.openFiles = [] { return detail::OpenFiles(files); };
  d.closeFiles = [] { detail::CloseFiles(files); };
  d.readErrorText = "Type";
  d.window = TypeListWindow();
  d.list = "?BROWSE:1";
  d.fields = {core::TYP_ICON, core::TYP_NAME, core::TYP_ID, core::TYP_TYPES};
  d.rowText = [](const std::vector<std::string>& v) {
    // icon number, [icon-table entry,] name, then what identifies the type
    std::vector<std::string> row;
    row.push_back(v[0]);
    if (List().icons) row.push_back(v[0]);
    row.insert(row.end(), v.begin() + 1, v.end());
    return row;
  };
  core::BrowseOrder byName{.key = core::TYP_BY_NAME, .locator = core::LocatorKind::Entry, .locatorField = core::TYP_NAME};
  core::BrowseOrder byKind{.key = core::TYP_BY_TTYP};
  byKind.beforeView = [] { files::SetInt(core::TYP, core::TYP_TYPES, List().chosenKind); };
  byKind.range = [] { return files::GetInt(core::TYP, core::TYP_TYPES) == List().chosenKind; };
  d.orders = {byName, byKind};
  d.currentOrder = [](core::Browse& b) {
    return b.window().GetLong(b.window().Control("?CURRENTTAB"), Prop::Selected) == 2 ? 2L : 1L;
  };
  d.insertButton = "?INSERT:3";
  d.changeButton = "?CHANGE:3";
  d.deleteButton = "?DELETE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.directionButton = "?CHANGEDIRECT";
  d.locatorEntry = "?TYP:NAME";
  d.needRecord = {"?CHANGE:3", "?DELETE:3", "?CHANGEDIRECT", "?TYP:NAME"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  using K = core::BrowsePopupItem::Kind;
  d.popup = {{.kind = K::Insert},    {.kind = K::Change},    {.kind = K::Delete},
             {.kind = K::Separator}, {.kind = K::Select},    {.kind = K::Separator},
             {.kind = K::Button, .button = "?CONNECT"},      {.kind = K::Separator},
             {.kind = K::Direction}};
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.lineHeightFactor = 1.3;
  d.form = &Update_Type;
  d.prepareInsert = [] {
    detail::ClearForInsert(core::TYP);
    // in the kind order the new type belongs to the kind shown
    if (rt::ThreadContext::current().local<TypeLists>().empty() || List().order != 2) return;
    files::SetInt(core::TYP, core::TYP_TYPES, List().lastKind);
  };
  d.afterOpen = [](core::Browse& b) {
    TypeList& list = List();
    list.icons = core::ShowIcons != 0;
    if (!list.icons) b.window().Set(b.listControl(), Prop::Format, TypeListFormatWithoutIcons());
    LoadTypeIcons(b);
  };
  d.afterForm = [](core::Browse& b) { LoadTypeIcons(b); };
  d.restartPage = [](core::Browse& b) {
    TypeList& list = List();
    list.order = b.order();
    if (b.order() != 2 || list.chosenKind == list.lastKind) return false;
    list.lastKind = list.chosenKind;
    return true;
  };
  d.onEvent = TypeListEvent;
  return d;
}

// ---- Update:Type -------------------------------------------------------------------

struct TypeEdit {
  long savedIcon = 0;
  core::KeySnapshot snapshot;
  std::vector<Kind> kinds;
  std::string kindText;  // the combo's text
};
using TypeEdits = std::vector<TypeEdit>;
TypeEdit& Edit() { return rt::ThreadContext::current().local<TypeEdits>().back(); }

rt::WindowDesc TypeFormWindow() {
  rt::WindowDesc d;
  d.label = "P35$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "И(2212)зменение справочника типов оборудования";
  d.titleNumber = 2212;
  d.at = {0, 0, 260, 150};
  d.resizable = true;
  detail::AddSheet(d, {4, 4, 252, 122}, "?TAB:1", "Общие дан(2168)ные", 2168);
  d.controls.push_back(
      OnTab(rt::Control("?TYP:NAME:PROMPT", ControlType::Prompt, {10, 24, 68, 10}, "Наименова(2213)ние:", 2213), "?TAB:1"));
  rt::ControlDesc name = rt::Control("?TYP:NAME", ControlType::Entry, {82, 23, 168, 11});
  name.picture = "@s40";
  name.variable = core::BindField(core::TYP, core::TYP_NAME);
  core::WithTip(name, 2014);
  d.controls.push_back(OnTab(name, "?TAB:1"));
  d.controls.push_back(
      OnTab(rt::Control("?STRING2", ControlType::String, {10, 40, 70, 10}, "Вид оборудования:(9402)", 9402), "?TAB:1"));
  rt::ControlDesc kind = rt::Control("?TTYPE:TEMP", ControlType::Combo, {82, 39, 168, 11});
  kind.picture = "@s40";
  kind.format = "160L(2)@s40@";
  kind.variable.get = [] { return Edit().kindText; };
  kind.variable.set = [](const std::string& v) { Edit().kindText = text::Clip(v, 40); };
  core::WithTip(kind, 9401);
  d.controls.push_back(OnTab(kind, "?TAB:1"));
  rt::ControlDesc soft = rt::Control("?TYP:SOFTREQUIRED", ControlType::Check, {82, 56, 168, 10},
                                     "Т(2214)ребует установки программного обеспечения", 2214);
  soft.value = "1";
  soft.variable = core::BindField(core::TYP, core::TYP_SOFTREQUIRED);
  core::WithTip(soft, 2215);
  d.controls.push_back(OnTab(soft, "?TAB:1"));
  d.controls.push_back(
      OnTab(rt::Control("?STRING1", ControlType::String, {10, 74, 70, 10}, "Изоб(1940)ражение:", 1940), "?TAB:1"));
  d.controls.push_back(OnTab(rt::Control("?IMAGE1", ControlType::Image, {82, 72, 32, 32}), "?TAB:1"));
  d.controls.push_back(OnTab(Button("?BUTTON4", {118, 80, 16, 14}, "", 0, "find.gif"), "?TAB:1"));
  d.controls.push_back(Button("?OK", {104, 132, 48, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {156, 132, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  d.controls.push_back(Button("?HELP", {208, 132, 48, 14}, "&Справка(8)", 8, "help.gif"));
  return d;
}

// The form shows the type's picture whatever its number: a type without an
// icon (0) shows the library's first picture, so the picture never stands
// empty beside the button that changes it.
void ShowTypeIcon(rt::Window& w) {
  const int image = w.Control("?IMAGE1");
  w.Set(image, Prop::Text, LibraryPicture(static_cast<long>(files::GetInt(core::TYP, core::TYP_ICON))));
  w.Display(image);
}

void LoadKindCombo(core::Form& form) {
  TypeEdit& edit = Edit();
  rt::Window& w = *form.window();
  ReadKinds(edit.kinds, w);
  const long kind = static_cast<long>(files::GetInt(core::TYP, core::TYP_TYPES));
  for (const Kind& k : edit.kinds)
    if (text::TrimRight(edit.kindText).empty() && k.id == kind) edit.kindText = k.name;
  const int combo = w.Control("?TTYPE:TEMP");
  if (edit.kinds.empty()) edit.kindText.clear();
  w.Set(combo, Prop::From, Choices(edit.kinds));
  // the list's row of the kind the text names (after the last one when
  // none does), so the list opens on it, a kind just added included
  long row = static_cast<long>(edit.kinds.size()) + 1;
  for (std::size_t i = 0; i < edit.kinds.size(); ++i)
    if (!text::TrimRight(edit.kindText).empty() && text::KeyEqual(edit.kinds[i].name, edit.kindText)) {
      row = static_cast<long>(i) + 1;
      break;
    }
  if (!edit.kinds.empty()) w.Set(combo, Prop::Selected, row);
  w.Display(combo);
}

const Kind* FindKind(const std::string& name) {
  for (const Kind& k : Edit().kinds)
    if (text::KeyEqual(k.name, name)) return &k;
  return nullptr;
}

// The combo's text as the type's kind: an unknown name may be added as a
// new kind through the kind form. True when TYP:TYPES holds the kind named.
bool TakeKind(core::Form& form) {
  rt::Window& w = *form.window();
  const int combo = w.Control("?TTYPE:TEMP");
  w.Update(combo);
  if (const Kind* k = FindKind(Edit().kindText)) {
    files::SetInt(core::TYP, core::TYP_TYPES, k->id);
    return true;
  }
  const long answer = rt::ShowMessage(core::WindowText(2234), core::WindowText(632), rt::icon::Question,
                                      rt::button::Yes | rt::button::No, rt::button::Yes);
  if (answer == rt::button::Yes) {
    files::Reget(core::TTYP, files::Position{});
    files::Clear(core::TTYP);
    files::SetString(core::TTYP, core::TTYP_NAME, Edit().kindText);
    core::CallRequest() = core::request::Insert;
    Update_TTYPE();
    if (core::CallResponse() == core::response::Completed) {
      // the kind as the kind form saved it: its name may have been changed there
      Edit().kindText = text::Clip(std::string(text::TrimRight(files::GetString(core::TTYP, core::TTYP_NAME))), 40);
      LoadKindCombo(form);
      if (const Kind* k = FindKind(Edit().kindText)) {
        files::SetInt(core::TYP, core::TYP_TYPES, k->id);
        w.Display();
        return true;
      }
    }
  }
  w.Select(combo);
  return false;
}

void PickIcon(core::Form& form) {
  const long icon = g_picker != nullptr ? g_picker() : Browse_Icon();
  files::SetInt(core::TYP, core::TYP_ICON, icon);
  ShowTypeIcon(*form.window());
  form.window()->Display();
}

// The items of type that follow its icon (a negative one) given -icon one
// by one, after a write of them all was refused: an item that cannot be
// written keeps its icon and the others go on. The items are found first
// and written after: a write between two reads of a walk makes the driver
// read the walk's rows again, which over one type's thousands of equal key
// values costs the square of their number.
template <class Fail>
void RestampOneByOne(const std::string& type, std::int64_t icon, Fail&& fail) {
  std::vector<files::Position> following;
  files::Clear(core::HRD);
  files::SetString(core::HRD, core::HRD_TYPE_ID, type);
  files::SetFrom(core::HRD, core::HRD_BY_TYPE);
  for (;;) {
    files::Next(core::HRD);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      fail();
      break;
    }
    if (!text::KeyEqual(files::GetString(core::HRD, core::HRD_TYPE_ID), type)) break;
    if (files::GetInt(core::HRD, core::HRD_ICON) < 0) following.push_back(files::GetPosition(core::HRD));
  }
  for (const files::Position& item : following) {
    files::Reget(core::HRD, item);
    if (files::ErrorCode() != 0) {
      fail();
      continue;
    }
    files::SetInt(core::HRD, core::HRD_ICON, -icon);
    files::Put(core::HRD);
    if (files::ErrorCode() != 0) fail();
  }
}

// Every item of the type that shows the type's icon takes the new one, in
// one transaction: all in one write of the items' file, else (a write
// refused) each on its own, an item that cannot be written keeping its
// icon; the user is told once they are done.
void RestampItemIcons() {
  const std::string type = Trimmed(core::TYP, core::TYP_ID);
  const std::int64_t icon = files::GetInt(core::TYP, core::TYP_ICON);
  files::Logout(kRestampTimeout, {&core::HRD});
  if (files::ErrorCode() != 0) {
    rt::ShowMessage(core::WindowText(8), core::WindowText(9), rt::icon::Hand, rt::button::Ok);
    return;
  }
  bool failed = false;
  auto fail = [&] {
    if (!failed) core::SaveFileError();
    failed = true;
  };
  // the items that follow the type's icon (a negative one) take the new one
  files::Clear(core::HRD);
  files::SetString(core::HRD, core::HRD_TYPE_ID, type);
  files::PutAll(core::HRD, core::HRD_BY_TYPE, core::HRD_ICON, -icon, files::Which::kBelowZero);
  if (files::ErrorCode() != 0) {
    fail();
    RestampOneByOne(type, icon, fail);
  }
  files::Commit();
  if (files::ErrorCode() != 0) {
    fail();
    files::Rollback();
  }
  files::Clear(core::HRD);
  if (failed) core::ShowWarning(15, "Hard");
}

bool TypeFormEvent(core::Form& form, const rt::Event& e) {
  if (e.code == EventCode::OpenWindow) {
    LoadKindCombo(form);
    return false;  // the first redisplay follows
  }
  return detail::ButtonsOrScaler(form, e, {{"?TTYPE:TEMP", [](core::Form& f) { TakeKind(f); }}, {"?BUTTON4", &PickIcon}});
}

FormDesc MakeTypeForm() {
  FormDesc d;
  d.procedure = "Update:Type";
  d.file = &core::TYP;
  static constexpr detail::FileUse files[] = {
      {&core::FileOpen_HRD, &core::FileClose_HRD}, {&core::FileOpen_TTYP, &core::FileClose_TTYP}, {&core::FileOpen_TYP, &core::FileClose_TYP}};
  d.openFiles = [] { return detail::OpenFiles(files); };
  d.closeFiles = [] { detail::CloseFiles(files); };
  d.window = TypeFormWindow();
  d.variant = core::FormVariant::A;
  d.snapshot = [] { Edit().snapshot = core::KeySnapshot_Type(); };
  d.prime = [](core::Form&) {
    files::BlobEmpty(core::TYP, core::TYP_BLOB_ICON);
    files::SetString(core::TYP, core::TYP_ID, std::to_string(core::NextCounter("TYPE")));
    return true;
  };
  d.update = [](int fromForm) { return core::IntegrityUpdate_Type(fromForm, Edit().snapshot); };
  d.remove = [] { return core::IntegrityDelete_Type(); };
  d.uniqueKeys = {{core::TYP_BY_ID, "Первичный ключ(3012)"}, {core::TYP_BY_NAME, "По алфавиту(15)"}};
  d.recallFields = {{"?TYP:NAME", core::TYP_NAME}, {"?TYP:SOFTREQUIRED", core::TYP_SOFTREQUIRED}};
  d.firstControl = "?TYP:NAME";
  d.changeRefusal = [](core::Form&) { return RightRefusal(core::right::References); };
  d.checkOk = [](core::Form& form) {
    return detail::ChangeAllowed(form) && detail::NameGiven(form, core::TYP, core::TYP_NAME, "?TYP:NAME") &&
           TakeKind(form);
  };
  d.afterOpen = [](core::Form& form) {
    detail::AttachScaler(form);
    ShowTypeIcon(*form.window());
    form.window()->Display();
  };
  d.onEvent = TypeFormEvent;
  d.beforeExit = [](core::Form& form) {
    detail::DropScaler(form);
    const long saved = Edit().savedIcon;
    if (form.frame().response == core::response::Completed && form.request() == core::request::Change && saved != 0 &&
        files::GetInt(core::TYP, core::TYP_ICON) != saved)
      RestampItemIcons();
  };
  return d;
}

}  // namespace

void SetIconPicker(IconPicker picker) { g_picker = picker; }

void Browse_Type() {
  static const BrowseDesc desc = MakeTypeList();
  auto& lists = rt::ThreadContext::current().local<TypeLists>();
  lists.emplace_back();
  core::Browse(desc).Run();
  lists.pop_back();
}

void Update_Type() {
  if (detail::RefusedAtEntry()) return;
  static const FormDesc desc = MakeTypeForm();
  auto& edits = rt::ThreadContext::current().local<TypeEdits>();
  edits.emplace_back();
  if (core::CallRequest() == core::request::Change) edits.back().savedIcon = static_cast<long>(files::GetInt(core::TYP, core::TYP_ICON));
  core::Form(desc).Run();
  edits.pop_back();
}

}  // namespace kest::inventory
