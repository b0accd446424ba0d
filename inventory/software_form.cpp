// Update:SOFT, the installed-software form.
#include <string>

#include "core/accounts.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/procedure_frame.h"
#include "core/integrity.h"
#include "core/journals.h"
#include "core/refusal.h"
#include "inventory/directory_common.h"
#include "inventory/item_forms.h"
#include "inventory/item_forms_internal.h"
#include "inventory/rights.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using core::FormDesc;
using rt::ControlType;
using rt::EventCode;
using namespace kest::core;

constexpr long kChooseInCatalogue = 8009;  // an installed program saved with no catalogue program

// Sheet with one tab: what goes through OnTab with `tab` lies on it, while the three buttons are
// pushed directly and sit below the sheet, which ends at 4 + 92 = 96, inside a window 120 high.
// The number in brackets in each text repeats the number passed beside it.
rt::WindowDesc SoftwareWindow() {
  rt::WindowDesc d;
  d.label = "SFT$FORM";
  d.title = "Обн(2193)овление записи ПО";
  d.titleNumber = 2193;
  d.icon = "Model.ico";
  d.resizable = true;
  d.at = {0, 0, 230, 120};
  auto& c = d.controls;
  const char* tab = "?TAB:1";
  c.push_back(rt::Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 222, 92}));
  c.push_back(detail::OnTab(rt::Control(tab, ControlType::Tab, {4, 4, 222, 92}, "Общие(2168) данные", 2168), "?CURRENTTAB"));
  c.push_back(detail::OnTab(
      rt::Control("?SSOFT:NAME:PROMPT", ControlType::Prompt, {10, 24, 70, 10}, "Наиме(2140)нование:", 2140), tab));
  rt::ControlDesc pick = rt::Button("?BUTTON4", {82, 22, 16, 14}, "", 0, "find.gif");
  pick.tipNumber = 2014;
  c.push_back(detail::OnTab(pick, tab));
  rt::ControlDesc name = FormEntry("?SSFT:NAME", {100, 23, 120, 12}, "@s40", 2014, BindField(SSFT, SSFT_NAME));
  name.readOnly = true;  // the name of the chosen catalogue entry
  c.push_back(detail::OnTab(name, tab));
  // Hidden, yet it has to exist under this name: recallFields in MakeSoftwareForm refers to the
  // hardware id by this control.
  rt::ControlDesc hard = FormEntry("?SFT:HARD:ID", {100, 38, 60, 12}, "@n-14", 2178, BindField(SFT, SFT_HARD_ID));
  hard.hide = true;
  c.push_back(detail::OnTab(hard, tab));
  c.push_back(detail::OnTab(
      rt::Control("?SFT:DATE_IN:PROMPT", ControlType::Prompt, {10, 42, 70, 10}, "Дата ин(2194)сталляции:", 2194), tab));
  c.push_back(detail::OnTab(FormEntry("?SFT:DATE_IN", {100, 41, 60, 12}, "@d6.", 2195, BindField(SFT, SFT_DATE_IN)), tab));
  c.push_back(detail::OnTab(rt::Control("?SFT:DATE_OUT:PROMPT", ControlType::Prompt, {10, 58, 70, 10},
                                        "Дата деинсталляции:(2196)", 2196),
                            tab));
  rt::ControlDesc out = FormEntry("?SFT:DATE_OUT", {100, 57, 60, 12}, "@d6.", 0, BindField(SFT, SFT_DATE_OUT));
  out.msgNumber = 2197;
  c.push_back(detail::OnTab(out, tab));
  c.push_back(detail::OnTab(
      rt::Control("?SFT:DATE_REV:PROMPT", ControlType::Prompt, {10, 74, 70, 10}, "Дата рев(2198)изии:", 2198), tab));
  c.push_back(detail::OnTab(FormEntry("?SFT:DATE_REV", {100, 73, 60, 12}, "@d6.", 2199, BindField(SFT, SFT_DATE_REV)), tab));
  c.push_back(rt::Button("?OK", {74, 100, 48, 16}, "OK(1)", 1, "ok.gif"));
  c.back().defaultButton = true;
  c.push_back(rt::Button("?CANCEL", {126, 100, 48, 16}, "Отменить(2)", 2, "cancel.gif"));
  c.push_back(rt::Button("?HELP", {178, 100, 48, 16}, "&Справка(8)", 8, "help.gif"));
  return d;
}

// Loads the SSFT row that SFT_SSOFT_ID points to, so that the read-only name field, bound to
// SSFT_NAME, shows it. A failed read leaves SSFT cleared, so the name is blank and no earlier
// row's name stays.
void ReadCatalogueEntry() {
  files::Clear(SSFT);
  files::SetInt(SSFT, SSFT_ID, files::GetInt(SFT, SFT_SSOFT_ID));
  files::Get(SSFT, SSFT_BY_ID);
  if (files::ErrorCode() != 0) files::Clear(SSFT);
}

void ChooseCatalogueEntry(Form& form) {
  long answer;
  {
    // The inner block ends this guard on the SFT record before the chosen id is stored below; keep
    // that assignment outside it.
    files::KeepRecord keep(SFT);
    answer = CallByName(kCatalogueSelector);
  }
  // On Completed the SSFT record holds the picked row. With any other answer the old id stays, and
  // the reread below brings SSFT back to the entry that id names.
  if (answer == response::Completed) files::SetInt(SFT, SFT_SSOFT_ID, files::GetInt(SSFT, SSFT_ID));
  ReadCatalogueEntry();
  form.window()->Display();
}

bool SoftwareEvent(Form& form, const rt::Event& e) {
  // `handled` is read only when RereadOn returns true; otherwise the event goes on to the button
  // table and the scaler.
  if (bool handled; RereadOn(form, e, &ReadCatalogueEntry, handled)) return handled;
  return detail::ButtonsOrScaler(form, e, {{"?BUTTON4", &ChooseCatalogueEntry}});
}

FormDesc MakeSoftwareForm() {
  FormDesc d;
  d.procedure = "Update:SOFT";
  d.file = &SFT;
  // Static storage lets the two lambdas below use the table without a capture, and keeps it alive
  // after this function returns.
  static constexpr detail::FileUse files[] = {{&FileOpen_SSFT, &FileClose_SSFT}, {&FileOpen_SFT, &FileClose_SFT}};
  d.openFiles = [] { return detail::OpenFiles(files); };
  d.closeFiles = [] { detail::CloseFiles(files); };
  d.window = SoftwareWindow();
  d.variant = FormVariant::A;
  // A new row starts with a counter value as its id and today as both installation and revision
  // date. No catalogue entry is set here; checkOk refuses the row while that id is 0.
  d.prime = [](Form&) {
    files::SetInt(SFT, SFT_ID, NextCounter("Soft"));
    files::SetInt(SFT, SFT_DATE_IN, datetime::Today());
    files::SetInt(SFT, SFT_DATE_REV, datetime::Today());
    return true;
  };
  d.update = [](int fromForm) { return IntegrityUpdate_Soft(fromForm); };
  d.remove = [] { return IntegrityDelete_Soft(); };
  d.insert = [] { return AddSoftwareJournaled(kByHand); };
  d.uniqueKeys = {{SFT_BY_ID, "Первичный ключ(3012)"}};
  d.recallFields = {{"?SFT:HARD:ID", SFT_HARD_ID},
                    {"?SFT:DATE_IN", SFT_DATE_IN},
                    {"?SFT:DATE_OUT", SFT_DATE_OUT},
                    {"?SFT:DATE_REV", SFT_DATE_REV}};
  d.firstControl = "?SSOFT:NAME:PROMPT";
  d.changeRefusal = [](Form&) { return RightRefusal(right::Structure); };
  d.checkOk = [](Form& form) {
    if (form.request() == request::Change && !RequireRight(right::Structure)) return false;
    // A delete skips this test, so a row with catalogue id 0 can still be removed. Changing such a
    // row ends here with the refusal placed at the choose button, before the refresh counter
    // moves.
    if (form.request() != request::Delete && files::GetInt(SFT, SFT_SSOFT_ID) == 0) {
      core::RefuseFor(*form.window(), form.window()->Control("?BUTTON4"), kChooseInCatalogue);
      return false;
    }
    // Advanced only once every test above has passed, for deletes too; the value returned is not
    // needed.
    NextCounter(kRefreshCounter);
    return true;
  };
  d.afterOpen = [](Form& form) {
    detail::AttachScaler(form);
    // The name must be read before Display, or the window would open without the current entry's
    // name.
    ReadCatalogueEntry();
    form.window()->Display();
  };
  d.onEvent = &SoftwareEvent;
  d.beforeExit = &LeaveItemForm;
  return d;
}

}  // namespace

void Update_SOFT() {
  if (detail::RefusedAtEntry(right::Structure)) return;
  // Built on the first permitted call and shared by later ones, so nothing belonging to a single
  // run may be kept in it; the callbacks get their Form as an argument.
  static const FormDesc desc = MakeSoftwareForm();
  Form(desc).Run();
}

}  // namespace kest::inventory
