// The kinds of equipment: Browse:TType with its typed locator and the kind
// form Update:TTYPE, which the type form also calls to add a kind.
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
using detail::OnTab;

// ---- Browse:TType ------------------------------------------------------------------

rt::WindowDesc KindListWindow() {
  rt::WindowDesc d;
  d.label = "P1$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справочник видов оборудования(1963)";
  d.titleNumber = 1963;
  d.icon = "Units_.ico";
  d.at = {0, 0, 280, 212};
  d.resizable = true;
  rt::ControlDesc& list = AddControl(d, "?BROWSE:1", ControlType::List, {8, 38, 264, 132});
  // The pieces are joined into one column format. The middle one is empty and carries text number
  // 1964, so the header between the two tildes comes from the window texts, and the search entry
  // below uses the same number.
  core::SetListFormat(list, {{"160L(2)~"}, {"", 1964}, {"~@s40@"}});
  list.msgNumber = 21;
  list.imm = true;
  list.vscroll = true;
  d.controls.push_back(Button("?SELECT:2", {8, 194, 48, 14}, "&Выбрать(13)", 13, "select.gif"));
  detail::AddRecordButtons(d, 176, 48);
  // The sheet ends at 4 + 170 = 174. The list, whose bottom edge is 38 + 132 = 170, lies inside
  // it, and the reset button at 176 starts just below, so a change of one height has to be carried
  // through to the others.
  detail::AddSheet(d, {4, 4, 272, 170}, "?TAB:2", "По алфавиту(15)", 15);
  detail::AddSearch(d, "?TTYP:NAME", core::TTYP, core::TTYP_NAME, 1964, {40, 21, 232, 11});
  d.controls.push_back(
      Button("?RESETFORMAT", {164, 176, 108, 14}, "&Восстановить формат просмотра(44)", 44));
  d.controls.push_back(Button("?CLOSE", {176, 194, 46, 14}, "&Закрыть(20)", 20));
  d.controls.push_back(Button("?HELP", {226, 194, 46, 14}, "&Справка(8)", 8));
  return d;
}

// Controls are tied to their roles by name here, so a control renamed in KindListWindow must be
// renamed in this description too.
BrowseDesc MakeKindList() {
  BrowseDesc d;
  d.procedure = "Browse:TType";
  d.file = &core::TTYP;
  d.openFiles = [] { return core::FileOpen_TTYP(); };
  d.closeFiles = [] { core::FileClose_TTYP(); };
  d.readErrorText = "TTYPES";
  d.window = KindListWindow();
  d.list = "?BROWSE:1";
  // The list shows only the name; the identifier is named here although it has no column.
  d.fields = {core::TTYP_NAME, core::TTYP_ID};
  // The single order runs by name, and its locator works on the field that the search entry
  // ?TTYP:NAME shows.
  d.orders = {{.key = core::TTYP_BY_NAME, .locator = core::LocatorKind::Incremental, .locatorField = core::TTYP_NAME}};
  d.insertButton = "?INSERT:3";
  d.changeButton = "?CHANGE:3";
  d.deleteButton = "?DELETE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.locatorEntry = "?TTYP:NAME";
  // Insert is left out because adding a kind needs no existing row.
  d.needRecord = {"?TTYP:NAME", "?CHANGE:3", "?DELETE:3"};
  d.keys = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  using K = core::BrowsePopupItem::Kind;
  d.popup = {{.kind = K::Insert},
             {.kind = K::Change},
             {.kind = K::Delete},
             {.kind = K::Separator},
             {.kind = K::Select, .icon = "select.gif"}};
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.form = &Update_TTYPE;
  d.onEvent = [](core::Browse& b, const rt::Event& e) {
    // The test for zero keeps an event that belongs to no control from matching if the lookup by
    // name also gives zero.
    if (e.code == rt::EventCode::Accepted && e.control != 0 && e.control == b.window().Control("?RESETFORMAT")) {
      // The list keeps no format of its own: there is nothing to restore.
      b.RegetSelected();
      return true;
    }
    return detail::SheetAndHelp(b, e, "?CURRENTTAB");
  };
  return d;
}

// ---- Update:TTYPE ------------------------------------------------------------------

struct KindEdit {
  // Filled by the form's snapshot step and read by its update step.
  core::KeySnapshot snapshot;
};
// The form's description is static and shared by every call, so what belongs to one edit is kept
// per thread instead. Forms running in different threads then cannot overwrite each other's
// snapshot.
KindEdit& Edit() { return rt::ThreadContext::current().local<KindEdit>(); }

rt::WindowDesc KindFormWindow() {
  rt::WindowDesc d;
  d.label = "P29$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  // (a kind's form, not a type's: its own title and prompt)
  d.title = "Вид оборудования(9401)";
  d.titleNumber = 9401;
  d.at = {0, 0, 220, 78};
  d.resizable = true;
  detail::AddSheet(d, {4, 4, 212, 52}, "?TAB:1", "Об(2168)щие данные", 2168);
  // The prompt and the entry are placed on the tab; the buttons are added straight to the window
  // and sit below the sheet, which ends at 4 + 52 = 56 while they start at 60.
  d.controls.push_back(OnTab(
      rt::Control("?TTYP:NAME:PROMPT", ControlType::Prompt, {10, 26, 70, 10}, "Вид оборудования:(9402)", 9402), "?TAB:1"));
  rt::ControlDesc name = rt::Control("?TTYP:NAME", ControlType::Entry, {82, 25, 128, 11});
  name.picture = "@s40";
  // The entry is bound to the name field of the TTYP record, the same field that the name check in
  // checkOk is given.
  name.variable = core::BindField(core::TTYP, core::TTYP_NAME);
  d.controls.push_back(OnTab(name, "?TAB:1"));
  d.controls.push_back(Button("?OK", {66, 60, 48, 14}, "OK(1)", 1, "ok.gif"));
  d.controls.back().defaultButton = true;  // Return in an entry takes the form
  d.controls.push_back(Button("?CANCEL", {118, 60, 48, 14}, "Отменить(2)", 2, "cancel.gif"));
  d.controls.push_back(Button("?HELP", {168, 60, 48, 14}, "&Справка(8)", 8, "help.gif"));
  return d;
}

FormDesc MakeKindForm() {
  FormDesc d;
  d.procedure = "Update:TTYPE";
  d.file = &core::TTYP;
  d.openFiles = [] { return core::FileOpen_TTYP(); };
  d.closeFiles = [] { core::FileClose_TTYP(); };
  d.window = KindFormWindow();
  d.variant = core::FormVariant::B;
  d.snapshot = [] { Edit().snapshot = core::KeySnapshot_TTYPES(); };
  d.prime = [](core::Form&) {
    // A new kind takes its identifier from the counter named TTYP; the form has no control that
    // shows or edits it.
    files::SetInt(core::TTYP, core::TTYP_ID, core::NextCounter("TTYP"));
    return true;
  };
  // The integrity routine is handed the keys saved by the snapshot step, so that step must have
  // run earlier in the same thread.
  d.update = [](int fromForm) { return core::IntegrityUpdate_TTYPES(fromForm, Edit().snapshot); };
  d.remove = [] { return core::IntegrityDelete_TTYPES(); };
  // Each unique key is paired with the text that describes it.
  d.uniqueKeys = {{core::TTYP_BY_ID, "Первичный ключ(3012)"}, {core::TTYP_BY_NAME, "По алфавиту(15)"}};
  d.recallFields = {{"?TTYP:NAME", core::TTYP_NAME}};
  d.firstControl = "?TTYP:NAME";
  d.changeRefusal = [](core::Form&) { return RightRefusal(core::right::References); };
  d.checkOk = [](core::Form& form) {
    // The right to change is tested first; when it is refused, the name is not checked at all.
    return detail::ChangeAllowed(form) && detail::NameGiven(form, core::TTYP, core::TTYP_NAME, "?TTYP:NAME");
  };
  // Paired with DropScaler in beforeExit; between the two, onEvent passes the form's events to
  // ButtonsOrScaler.
  d.afterOpen = [](core::Form& form) { detail::AttachScaler(form); };
  d.onEvent = [](core::Form& form, const rt::Event& e) { return detail::ButtonsOrScaler(form, e, {}); };
  d.beforeExit = [](core::Form& form) { detail::DropScaler(form); };
  return d;
}

}  // namespace

void Browse_TType() {
  // Built on the first call and reused by later ones, so nothing that differs between calls may be
  // stored in it.
  static const BrowseDesc desc = MakeKindList();
  core::Browse(desc).Run();
}

void Update_TTYPE() {
  // Tested first, so a refused call ends before the description is built or the form is run.
  if (detail::RefusedAtEntry()) return;
  static const FormDesc desc = MakeKindForm();
  core::Form(desc).Run();
}

}  // namespace kest::inventory
