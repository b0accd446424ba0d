// The import mapping table: the browse of every mapping row in name order
// with the names of the type, catalogue entry and vendor it points to, and
// the form of one row with its three pick lists.
#include <memory>
#include <string>
#include <vector>

#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/form.h"
#include "core/integrity.h"
#include "core/procedure_frame.h"
#include "core/record_toolbar.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_scaler.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

namespace rt = kest::runtime;
using core::HWIZ;
using core::SSFT;
using core::TYP;
using core::VND;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// The browse and the form read the mapping with the names it points to;
// only the mapping file must open (a missing name file shows blank names).
int OpenMappingFiles() {
  const int code = core::FileOpen_HWIZ();
  core::FileOpen_SSFT();
  core::FileOpen_TYP();
  core::FileOpen_VND();
  return code;
}

void CloseMappingFiles() {
  core::FileClose_HWIZ();
  core::FileClose_SSFT();
  core::FileClose_TYP();
  core::FileClose_VND();
}

// ---- Browse:HWiz --------------------------------------------------------------

rt::WindowDesc BrowseWindow() {
  // Lays out the browse window. MakeMappingBrowse refers to these controls by their use names as
  // text, so a name changed here has to be changed there too. The compiler does not notice a
  // mismatch.
  rt::WindowDesc d;
  d.label = "P1$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Справочник сопостовления для импорта оборудования(1910)";
  d.titleNumber = 1910;
  d.icon = "rec.ico";
  d.at = {0, 0, 380, 200};
  d.resizable = true;
  rt::ControlDesc& list = rt::AddControl(d, "?BROWSE:1", ControlType::List, {10, 36, 360, 124});
  // Headings are given by number between the literal pieces of the format. The four columns have
  // to stay in step with the four strings that rowText returns: name, type, catalogue entry and
  // vendor.
  core::SetListFormat(list, {{"100L(2)|M~"}, {"", 1913}, {"~@s200@96L(2)|M~"}, {"", 1914},
                                        {"~@s80@80L(2)|M~"}, {"", 1916}, {"~@s80@80L(2)|M~"}, {"", 1915}, {"~@s40@"}});
  list.msgNumber = 21;
  list.imm = true;
  list.vscroll = true;
  list.parent = "?TAB:2";
  rt::ControlDesc& select = rt::AddControl(d, "?SELECT:2", ControlType::Button, {130, 164, 46, 14}, "&Выбрать(13)", 13);
  select.icon = "Mark.ico";
  select.tipNumber = 13;
  select.msgNumber = 13;
  rt::ControlDesc& insert = rt::AddControl(d, "?INSERT:3", ControlType::Button, {178, 164, 46, 14}, "&Добавить(10)", 10);
  insert.icon = "Insert.ico";
  insert.tipNumber = insert.msgNumber = 36;
  rt::ControlDesc& change = rt::AddControl(d, "?CHANGE:3", ControlType::Button, {226, 164, 46, 14}, "&Изменить(11)", 11);
  change.icon = "edit.gif";
  change.tipNumber = change.msgNumber = 2189;
  rt::ControlDesc& del = rt::AddControl(d, "?DELETE:3", ControlType::Button, {274, 164, 46, 14}, "&Удалить(12)", 12);
  del.icon = "delete.gif";
  del.tipNumber = del.msgNumber = 2233;
  rt::AddControl(d, "?CURRENTTAB", ControlType::Sheet, {4, 4, 372, 178});
  rt::AddControl(d, "?TAB:2", ControlType::Tab, {4, 4, 372, 178}, "По алфавиту(1911)", 1911).parent = "?CURRENTTAB";
  rt::AddControl(d, "?LOCATOR:PROMPT", ControlType::Prompt, {10, 22, 40, 10}, "Поиск(14):", 14).parent = "?TAB:2";
  rt::ControlDesc& locator = rt::AddControl(d, "?HWIZ:NAME", ControlType::Entry, {52, 21, 120, 11});
  locator.parent = "?TAB:2";
  locator.picture = "@s200";
  locator.msgNumber = 1968;
  // The search entry is bound to the name field of the mapping's record buffer, so typing here
  // changes that buffer and not a separate variable.
  locator.variable = core::BindField(HWIZ, core::HWIZ_NAME);
  rt::AddControl(d, "?CHANGEDIRECT", ControlType::Button, {176, 20, 60, 13}, "&Направление [>(42)", 42).parent = "?TAB:2";
  rt::AddControl(d, "?RESETFORMAT", ControlType::Button, {238, 20, 132, 13}, "&Восстановить формат просмотра(44)", 44)
      .parent = "?TAB:2";
  rt::AddControl(d, "?CLOSE", ControlType::Button, {322, 184, 46, 14}, "&Закрыть(20)", 20);
  rt::AddControl(d, "?HELP", ControlType::Button, {274, 184, 46, 14}, "&Справка(8)", 8).icon = "help.gif";
  return d;
}

// Describes the browse as data and small functions; core::Browse does the work. Nothing in it
// depends on a single call, which is why Browse_HWiz can keep one copy.
core::BrowseDesc MakeMappingBrowse() {
  using Item = core::BrowsePopupItem;
  core::BrowseDesc d;
  d.procedure = "Browse:HWiz";
  d.file = &HWIZ;
  d.openFiles = &OpenMappingFiles;
  d.closeFiles = &CloseMappingFiles;
  d.readErrorText = "HWiz";
  d.window = BrowseWindow();
  d.list = "?BROWSE:1";
  // The order counts: rowText takes the first four by position and leaves out the three ids at the
  // end. A new shown field has to go before them, with rowText and the list format changed to
  // match.
  d.fields = {core::HWIZ_NAME, core::TYP_NAME, core::SSFT_NAME, core::VND_NAME, core::SSFT_ID, core::VND_ID, core::TYP_ID};
  // Each join finds the named record by its id key from the number or type id in the mapping row.
  // They supply the names in the second to fourth columns.
  d.joins = {{&SSFT, core::SSFT_BY_ID, core::HWIZ_SOFTID, core::SSFT_ID},
             {&VND, core::VND_BY_ID, core::HWIZ_VENDID, core::VND_ID},
             {&TYP, core::TYP_BY_ID, core::HWIZ_TYPEID, core::TYP_ID}};
  d.rowText = [](const std::vector<std::string>& t) {
    return std::vector<std::string>{t.at(0), t.at(1), t.at(2), t.at(3)};
  };
  // The single order is by name, and the entry above the list searches in that same field.
  d.orders = {{.key = core::HWIZ_BY_NAME, .locator = core::LocatorKind::Entry, .locatorField = core::HWIZ_NAME}};
  d.insertButton = "?INSERT:3";
  d.changeButton = "?CHANGE:3";
  d.deleteButton = "?DELETE:3";
  d.selectButton = "?SELECT:2";
  d.closeButton = "?CLOSE";
  d.directionButton = "?CHANGEDIRECT";
  d.locatorEntry = "?HWIZ:NAME";
  d.needRecord = {"?CHANGE:3", "?DELETE:3", "?CHANGEDIRECT", "?HWIZ:NAME"};
  d.keys = {rt::key::MouseLeftDouble, rt::key::MouseRight, rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter};
  d.popup = {{.kind = Item::Kind::Insert, .icon = "Insert.Ico"},
             {.kind = Item::Kind::Change, .icon = "Edit.Ico"},
             {.kind = Item::Kind::Delete, .icon = "Delete.Ico"},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Select},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Columns},
             {.kind = Item::Kind::Separator},
             {.kind = Item::Kind::Button, .button = "?RESETFORMAT", .text = 44},
             {.kind = Item::Kind::Direction}};
  d.keptFormat = true;
  d.sizing = core::BrowseSizing::DesignMinimum;
  d.lineHeightFactor = 1.3;
  d.saveAndMove = true;
  // Adding, changing and deleting go through the form at the end of the namespace, which sets up
  // its own state for each call.
  d.form = &Update_HWIZ;
  // Handles the two buttons that the description has no field for. True means the event is dealt
  // with here; false leaves it to the browse.
  d.onEvent = [](core::Browse& b, const rt::Event& e) {
    if (e.code != EventCode::Accepted || e.control == 0) return false;
    if (e.control == b.control("?RESETFORMAT")) {
      // the designed layout, all four columns shown with their widths
      rt::Window& w = b.window();
      const std::string current = w.Get(b.listControl(), Prop::Format);
      // Reads the designed layout from the settings. If none is stored, the current format serves
      // as the default and is set again, so the button then changes nothing.
      w.Set(b.listControl(), Prop::Format, core::GETINI("Browse:HWiz", "?Browse:1:Original", current, core::SettingsFile));
      b.SetRefreshPending();
      b.RefreshBrowse();
      return true;
    }
    if (e.control == b.control("?HELP")) {
      // The selected record is read again, and the event counts as handled.
      b.RegetSelected();
      return true;
    }
    return false;
  };
  return d;
}

// ---- Update:HWIZ --------------------------------------------------------------

struct PickRow {
  // One line of a pick list. Only the name is shown; the id goes into the mapping row.
  std::string name;
  std::string id;  // TYP:ID, or the number as text
  // Lets Maintain read the record again when it is to be changed or deleted, without a search by
  // name.
  files::Position position;
};

struct PickList {
  // What FillPick and Maintain need to know about a directory, so that the same code serves types,
  // vendors and the catalogue. The first seven members are fixed by MappingForm; rows and useValue
  // change while the form is open.
  const files::Declaration* file;
  const char* use;
  const char* key;
  const char* nameField;
  const char* idField;
  const char* form;       // the directory's form, called by name
  const char* readError;  // text of warning 35
  std::vector<PickRow> rows;
  // Decides the highlight when the list is filled. It is separate from the chosen values of
  // MappingForm, which are what OK saves.
  std::string useValue;  // the highlighted row's id
};

struct MappingForm {
  // The state of one open form, held on the stack of Update_HWIZ. The two check boxes are bound to
  // these first two members, so the object must outlive the window.
  long doNotImport = 0;
  long doNotImportSoft = 0;
  // "0" stands for a row that is not imported as equipment, blank for no type. For the two numbers
  // below, 0 means nothing chosen.
  std::string chosenType;
  long chosenVend = 0;
  long chosenSoft = 0;
  // Go by the file here and not by the control name: ?SSOFT:TEMP lists the equipment types, while
  // ?S:TEMP lists the software catalogue.
  PickList types{&TYP, "?SSOFT:TEMP", core::TYP_BY_NAME, core::TYP_NAME, core::TYP_ID, "Update:Type", "Type", {}, {}};
  PickList vendors{&VND, "?VENDTEMP", core::VND_BY_NAME, core::VND_NAME, core::VND_ID, "Update:Vend", "Vend", {}, {}};
  PickList catalogue{&SSFT, "?S:TEMP", core::SSFT_BY_NAME, core::SSFT_NAME, core::SSFT_ID, "Update:SSoft", "SSoft", {}, {}};
  core::WindowScaler scaler;
};

// A slot for each thread, returned by reference so that Update_HWIZ can set and restore it. The
// callbacks of the form reach their state through it; it must be set before MakeMappingForm is
// called.
MappingForm*& Current() { return rt::ThreadContext::current().local<MappingForm*>(); }

// Gives the id of the record in the buffer as text, whether the field is a string or an integer.
// Trailing blanks are cut, so the result can be compared with what ChosenOf returns. A value of
// another kind gives an empty text.
std::string IdText(const files::Declaration& file, const char* field) {
  const files::Value v = files::GetValue(files::FindField(file, field));
  if (const auto* s = std::get_if<std::string>(&v)) return std::string(text::TrimRight(*s));
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  return {};
}

// Reads an unsigned decimal number: " 10 " gives 10. Blank text gives 0, and one character that is
// not a digit makes the whole result 0, so "12a" and "-5" are 0 as well.
long NumberOf(std::string_view s) {
  long v = 0;
  for (char ch : text::Trim(s)) {
    if (ch < '0' || ch > '9') return 0;
    v = v * 10 + (ch - '0');
  }
  return v;
}

// Lays out the form and ties its two check boxes to m. The use names are looked up as text by
// FillPick, ShowParts and the event code, so they have to match.
rt::WindowDesc FormWindow(MappingForm& m) {
  rt::WindowDesc d;
  d.label = "P15$QUICKWINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Изменение записи(2189)";
  d.titleNumber = 2189;
  d.icon = "Folder04.ico";
  d.at = {0, 0, 350, 236};
  d.resizable = true;
  rt::AddControl(d, "?SHEET", ControlType::Sheet, {4, 4, 342, 206});
  rt::AddControl(d, "?TAB1", ControlType::Tab, {4, 4, 342, 206}, "Сопоставление импорта оборудования(2190)", 2190).parent = "?SHEET";
  rt::AddControl(d, "?NAME:PROMPT", ControlType::Prompt, {10, 24, 60, 10}, "Строка импорта:(2192)", 2192).parent = "?TAB1";
  rt::ControlDesc& name = rt::AddControl(d, "?HWIZ:NAME", ControlType::Entry, {72, 23, 266, 11});
  name.parent = "?TAB1";
  name.picture = "@s200";
  name.tipNumber = name.msgNumber = 1968;
  name.variable = core::BindField(HWIZ, core::HWIZ_NAME);
  rt::AddControl(d, "?GROUP:HARD", ControlType::Group, {10, 38, 160, 168}, "Оборудование(2021)", 2021).parent = "?TAB1";
  rt::ControlDesc& no = rt::AddControl(d, "?DONOTIMPORT", ControlType::Check, {16, 48, 150, 10}, "Не импортировать(2136)", 2136);
  no.parent = "?GROUP:HARD";
  no.variable = rt::Bind(m.doNotImport);
  rt::AddControl(d, "?VEND:PROMPT", ControlType::Prompt, {16, 60, 150, 10}, "Производитель:(2131)", 2131).parent = "?GROUP:HARD";
  // Makes one of the three lists. They have no bound variable; their rows come from FillPick when
  // the window opens.
  auto pick = [&](const char* use, rt::Rect at, const char* parent, std::string format) -> rt::ControlDesc& {
    rt::ControlDesc& l = rt::AddControl(d, use, ControlType::List, at);
    l.parent = parent;
    l.vscroll = true;
    l.format = std::move(format);
    // These keys arrive as AlertKey events on the list, where onEvent turns them into a choice or
    // a call of Maintain. A key missing here would never reach that code.
    l.alerts = {rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter, rt::key::MouseRight, rt::key::MouseLeftDouble};
    return l;
  };
  pick("?VENDTEMP", {16, 70, 148, 56}, "?GROUP:HARD", core::TranslatedFormat({{"160L(2)|M~"}, {"", 2140}, {"~@s40@"}}));
  rt::AddControl(d, "?GROUP:SOFT", ControlType::Group, {176, 38, 164, 168}, "Программное обеспечение(1021)", 1021).parent = "?TAB1";
  rt::ControlDesc& noSoft =
      rt::AddControl(d, "?DONOTIMPORTSOFT", ControlType::Check, {182, 48, 150, 10}, "Не импортировать(2136)", 2136);
  noSoft.parent = "?GROUP:SOFT";
  noSoft.variable = rt::Bind(m.doNotImportSoft);
  rt::AddControl(d, "?SOFT:PROMPT", ControlType::Prompt, {182, 60, 150, 10}, "Название:(2191)", 2191).parent = "?GROUP:SOFT";
  pick("?S:TEMP", {182, 70, 152, 130}, "?GROUP:SOFT", core::TranslatedFormat({{"320L(2)|M~"}, {"", 1021}, {"~@s80@"}}));
  rt::AddControl(d, "?TYPE:PROMPT", ControlType::Prompt, {16, 130, 150, 10}, "Тип оборудования:(2132)", 2132).parent = "?GROUP:HARD";
  pick("?SSOFT:TEMP", {16, 140, 148, 60}, "?GROUP:HARD", core::TranslatedFormat({{"160L(2)|M~"}, {"", 2140}, {"~@s80@"}}));
  rt::AddControl(d, "?OK", ControlType::Button, {196, 216, 46, 14}, "&OK(1)", 1).icon = "ok.gif";
  rt::AddControl(d, "?CANCEL", ControlType::Button, {246, 216, 46, 14}, "&Отменить(2)", 2).icon = "cancel.gif";
  rt::AddControl(d, "?HELP", ControlType::Button, {296, 216, 46, 14}, "&Справка(8)", 8).icon = "help.gif";
  return d;
}

// Hides the vendor and type lists, or the software list, while the matching box is ticked. The
// chosen values stay as they are, so clearing the tick brings the earlier choice back.
void ShowParts(rt::Window& w, const MappingForm& m) {
  for (const char* use : {"?VEND:PROMPT", "?VENDTEMP", "?TYPE:PROMPT", "?SSOFT:TEMP"})
    w.Set(w.Control(use), Prop::Hide, m.doNotImport ? 1L : 0L);
  for (const char* use : {"?SOFT:PROMPT", "?S:TEMP"}) w.Set(w.Control(use), Prop::Hide, m.doNotImportSoft ? 1L : 0L);
}

// Every record of the list's file in name order, read by key; the row of
// the chosen id is highlighted (its use variable takes the id while blank).
bool FillPick(rt::Window& w, PickList& p, const std::string& chosen) {
  // Reads the file from the start of the key and rebuilds the list. This moves the file's position
  // and fills its buffer, so anything needed from the current record must be taken before the
  // call.
  p.rows.clear();
  files::Set(*p.file, p.key);
  for (;;) {
    files::Next(*p.file);
    const int err = files::ErrorCode();
    // The end of the file is also reported as an error code, so it has to be told apart before the
    // general check.
    if (err == files::kNoRecord) break;
    if (err != 0) {
      core::SaveFileError();
      core::ShowWarning(35, p.readError);
      // The list on screen is left as it was. Both callers close the window on false.
      return false;
    }
    PickRow r{std::string(text::TrimRight(files::GetString(*p.file, p.nameField))), IdText(*p.file, p.idField),
              files::GetPosition(*p.file)};
    // A highlight that is already set wins over the chosen id. When the form opens useValue is
    // blank, so the saved choice is taken, provided its record still exists.
    if (p.useValue.empty() && r.id == chosen) p.useValue = r.id;
    p.rows.push_back(std::move(r));
  }
  std::vector<rt::ListRow> rows;
  // Rows count from 1, so 0 means that no row matched and nothing is highlighted.
  long selected = 0;
  for (size_t i = 0; i < p.rows.size(); ++i) {
    rows.push_back(rt::ListRow{{p.rows[i].name}});
    if (p.rows[i].id == p.useValue) selected = static_cast<long>(i + 1);
  }
  if (p.rows.empty()) p.useValue.clear();
  const int c = w.Control(p.use);
  w.SetRows(c, std::move(rows));
  w.Set(c, Prop::Selected, selected);
  return true;
}

// Stores the picked id in the member that belongs to the list. The list is told by its address, so
// p must be one of m's own three and not a copy. A blank id becomes 0 for vendor and catalogue.
void Choose(MappingForm& m, PickList& p, const std::string& id) {
  if (&p == &m.types) m.chosenType = id;
  if (&p == &m.vendors) m.chosenVend = NumberOf(id);
  if (&p == &m.catalogue) m.chosenSoft = NumberOf(id);
}

// The way back from Choose: the saved choice as text for FillPick. A number 0 becomes blank
// instead of "0", so it matches no record.
std::string ChosenOf(const MappingForm& m, const PickList& p) {
  if (&p == &m.types) return m.chosenType;
  if (&p == &m.vendors) return m.chosenVend ? std::to_string(m.chosenVend) : std::string();
  return m.chosenSoft ? std::to_string(m.chosenSoft) : std::string();
}

// Adds, changes or deletes a record of a pick list through its directory's
// form. That form's integrity walks rewrite this thread's HWIZ buffer and
// position, so the form's own row is kept around the call: OK must write
// the row the form was opened on.
void Maintain(core::Form& f, MappingForm& m, PickList& p, long request) {
  // Readies the record in the directory's buffer, calls that form, and on success refills the list
  // and takes the record over as the choice. After a cancelled call the list and the choice stay
  // as they were.
  rt::Window& w = *f.window();
  // The form is looked up by its name at run time. If none is registered under it, the key only
  // gives a beep.
  const rt::Procedure* form = rt::FindProcedure(p.form);
  if (!form || !*form) {
    rt::Beep();
    return;
  }
  const long row = w.GetLong(w.Control(p.use), Prop::Selected);
  if (request == core::request::Insert) {
    // A new record needs no highlighted row. Fields and blobs are emptied first, so that nothing
    // from a record read earlier gets into it.
    files::Reget(*p.file, files::Position{});
    files::Clear(*p.file);
    for (const files::BlobDecl& b : p.file->blobs) files::BlobEmpty(*p.file, b.name);
  } else {
    // Covers 0, when nothing is highlighted, and an empty list; the index below would otherwise
    // leave the vector.
    if (row < 1 || row > static_cast<long>(p.rows.size())) {
      core::RefuseFor(w, w.Control(p.use), core::kChooseARow);
      return;
    }
    // After FillPick the buffer does not hold the highlighted record, so it is read again by its
    // position. If that fails, as it can when the record has gone since, the form is not called.
    files::Reget(*p.file, p.rows[static_cast<size_t>(row - 1)].position);
    if (files::ErrorCode() != 0) {
      core::SaveFileError();
      core::ShowWarning(35, p.readError);
      return;
    }
  }
  long answer = 0;
  {
    // The block ends right after the call, so the mapping row is back in its buffer before
    // anything below goes on. The answer is taken out through the variable declared outside.
    files::KeepRecord keep(HWIZ);
    core::CallRequest() = request;
    (*form)();
    answer = core::CallResponse();
  }
  if (answer == core::response::Completed) {
    // The id must be read before FillPick, which moves on through the file. After a deletion it is
    // blank, so FillPick falls back on the earlier choice: deleting another row keeps that choice,
    // while deleting the chosen one finds no match and leaves the choice empty.
    p.useValue = request == core::request::Delete ? std::string() : IdText(*p.file, p.idField);
    if (!FillPick(w, p, ChosenOf(m, p))) {
      w.Post(EventCode::CloseWindow);
      return;
    }
    // the row's acceptance follows: the chosen id is the new record's
    Choose(m, p, p.useValue);
  } else {
    w.Select(w.Control(p.use));
  }
}

// Takes the shared record toolbar for this form and enables the buttons that suit the request. It
// runs when the window opens and again when it regains focus after another window has taken the
// toolbar.
void SetUpToolbar(core::Form& f) {
  using namespace core::record_button;
  rt::Window& w = *f.window();
  core::ClaimRecordToolbar(w);
  core::EnableRecordButton(Ditto, true);
  // Adding allows saving and going on to another new record; changing allows saving and moving to
  // any neighbour. For a deletion neither branch applies, so only Ditto and possibly Help are
  // enabled here.
  if (f.request() == core::request::Insert) {
    for (int b : {NextRecord, Insert}) {
      core::EnableRecordButton(b, true);
      core::SetRecordButtonTip(b, "Сохранить запись и добавить другую");
    }
  } else if (f.request() == core::request::Change) {
    const std::pair<int, const char*> tips[] = {{Last, "Сохранение изменений и переход к последней записи"},
                                                {First, "Сохранение изменений и переход к первой записи"},
                                                {NextPage, "Сохранение изменений и переход к следующей странице"},
                                                {PreviousPage, "Сохранение изменений и переход к предыдущей странице"},
                                                {NextRecord, "Сохранение изменений и переход к следующей записи"},
                                                {PreviousRecord, "Сохранение изменений и переход к предыдущей записи"},
                                                {Insert, "Сохранение изменений и добавление новой записи"}};
    for (const auto& [b, tip] : tips) {
      core::EnableRecordButton(b, true);
      core::SetRecordButtonTip(b, tip);
    }
  }
  core::EnableRecordButton(Help, w.GetLong(w.Control("?HELP"), Prop::Disable) == 0);
}

// Builds the description for one call. Current must already point to the call's state: the window
// is bound to it here, and the callbacks read it again whenever they run.
core::FormDesc MakeMappingForm() {
  core::FormDesc d;
  d.procedure = "Update:HWIZ";
  d.file = &HWIZ;
  d.openFiles = &OpenMappingFiles;
  d.closeFiles = &CloseMappingFiles;
  d.window = FormWindow(*Current());
  d.variant = core::FormVariant::A;
  d.update = [](int fromForm) { return core::IntegrityUpdate_HWiz(fromForm); };
  d.remove = [] { return core::IntegrityDelete_HWiz(); };
  d.uniqueKeys = {{core::HWIZ_BY_NAME, "По наименованию оборудования(3028)"}};
  d.recallFields = {{"?HWIZ:NAME", core::HWIZ_NAME}};
  d.firstControl = "?HWIZ:NAME";
  d.afterOpen = [](core::Form& f) {
    MappingForm& m = *Current();
    rt::Window& w = *f.window();
    const std::string typeId(text::TrimRight(files::GetString(HWIZ, core::HWIZ_TYPEID)));
    // A type that is "0", blank or not a number counts as not imported, and the vendor is then
    // dropped as well. A row with type "0" and software number 0 thus opens with both boxes ticked
    // and all three lists hidden.
    if (NumberOf(typeId) == 0) {
      m.doNotImport = 1;
      m.chosenType = "0";
      m.chosenVend = 0;
    } else {
      m.chosenType = typeId;
      m.chosenVend = static_cast<long>(files::GetInt(HWIZ, core::HWIZ_VENDID));
    }
    m.chosenSoft = static_cast<long>(files::GetInt(HWIZ, core::HWIZ_SOFTID));
    if (m.chosenSoft == 0) m.doNotImportSoft = 1;
    w.Set(0, Prop::Resize, 1L);
    // The scaler takes the window's measures before it is asked to rescale, and the lists are
    // shown or hidden once the boxes have their values. The rows come later, with the OpenWindow
    // event, which uses the choices set here.
    m.scaler.Setup(w, 2);
    m.scaler.Rescale();
    ShowParts(w, m);
    w.Display();
  };
  d.onEvent = [](core::Form& f, const rt::Event& e) {
    MappingForm& m = *Current();
    rt::Window& w = *f.window();
    switch (e.code) {
      case EventCode::OpenWindow: {
        SetUpToolbar(f);
        // The calls stop at the first failure, so the user sees one warning and the window closes
        // without reading the other lists.
        bool ok = FillPick(w, m.types, m.chosenType) && FillPick(w, m.vendors, ChosenOf(m, m.vendors)) &&
                  FillPick(w, m.catalogue, ChosenOf(m, m.catalogue));
        if (!ok) w.Post(EventCode::CloseWindow);
        return false;  // the form's own first refresh follows
      }
      case EventCode::GainFocus:
        // Claims the toolbar only if another window took it in the meantime.
        if (!core::HoldsRecordToolbar(w)) SetUpToolbar(f);
        return false;
      case EventCode::Sized:
        m.scaler.Rescale();
        return false;
      case EventCode::Accepted:
        if (e.control == w.Control("?DONOTIMPORT") || e.control == w.Control("?DONOTIMPORTSOFT")) {
          // Brings the tick from the screen into the bound member; ShowParts reads that member and
          // would otherwise act on the old state.
          w.Update(e.control);
          ShowParts(w, m);
          return true;
        }
        // The toolbar's buttons arrive as accepted controls with numbers from Insert to Help, so
        // the test relies on these constants forming one range.
        if (e.control >= core::record_button::Insert && e.control <= core::record_button::Help) {
          using namespace core::record_button;
          if (e.control == Ditto) {
            // Ditto fills in the name from the form's history, and only while the cursor is in the
            // name field. Elsewhere the press is taken and does nothing.
            if (w.Focus() == w.Control("?HWIZ:NAME")) {
              const core::RecordImage h = core::Form::History("Update:HWIZ");
              files::SetValue(files::FindField(HWIZ, core::HWIZ_NAME), core::ImageValue(HWIZ, h, core::HWIZ_NAME));
              w.Display();
            }
          } else if (e.control != Help && e.control != Button2010) {
            // The wanted move is noted and OK is pressed in the user's place, so the row passes
            // checkOk and is saved before the move. If checkOk refuses, it clears the note.
            core::CallNavigation() = e.control;
            w.Post(EventCode::Accepted, w.Control("?OK"));
          }
          return true;
        }
        return false;
      case EventCode::AlertKey:
        for (PickList* p : {&m.types, &m.vendors, &m.catalogue}) {
          if (e.control != w.Control(p->use)) continue;
          const rt::KeyCode k = rt::Keycode();
          // A choice is made by a double click. Moving the highlight alone changes nothing that OK
          // would save.
          if (k == rt::key::MouseLeftDouble) {
            const long row = w.GetLong(e.control, Prop::Selected);
            if (row >= 1 && row <= static_cast<long>(p->rows.size())) {
              p->useValue = p->rows[static_cast<size_t>(row - 1)].id;
              Choose(m, *p, p->useValue);
            }
          } else if (k == rt::key::Insert) {
            Maintain(f, m, *p, core::request::Insert);
          } else if (k == rt::key::CtrlEnter) {
            Maintain(f, m, *p, core::request::Change);
          } else if (k == rt::key::Delete) {
            Maintain(f, m, *p, core::request::Delete);
          } else if (k == rt::key::MouseRight) {
            const std::string popup = p == &m.types ? "[1(~Insert.Ico)]Добавить|[2(~Edit.Ico)]Изменить|[3(~Delete.Ico)]Удалить"
                                                    : "Добавить|Изменить|Удалить";
            const int item = rt::PopupMenu(popup);
            // The item number is passed on as the request, so the menu's order of add, change and
            // delete has to agree with the values of those three requests. Leaving the menu
            // without a choice gives a number outside 1 to 3.
            if (item >= 1 && item <= 3) Maintain(f, m, *p, item);
          }
          return true;
        }
        return false;
      default:
        return false;
    }
  };
  // Checks the row and moves the state of the form into the mapping's buffer; false keeps the form
  // open. A deletion needs neither and passes at once.
  d.checkOk = [](core::Form& f) {
    MappingForm& m = *Current();
    rt::Window& w = *f.window();
    if (f.request() == core::request::Delete) return true;
    // Brings what was typed into the bound variables and the buffer first, so the checks below see
    // the current name and ticks.
    w.Update();
    // a blank import name lies outside the name key: the browse could
    // never show, change or delete that row
    if (text::Trim(files::GetString(HWIZ, core::HWIZ_NAME)).empty()) {
      core::RefuseFor(w, w.Control("?HWIZ:NAME"), core::kTypeTheName);
      // A refused save must not leave the move of a toolbar button behind, or a later plain OK
      // would carry it out.
      core::CallNavigation() = 0;
      return false;
    }
    // The ticks win over the lists: a choice made before ticking stays in memory but is not saved.
    // The "0" written here is what afterOpen reads back as a ticked box.
    if (m.doNotImport) {
      files::SetString(HWIZ, core::HWIZ_TYPEID, "0");
      files::SetInt(HWIZ, core::HWIZ_VENDID, 0);
    } else {
      // If the box is cleared and no type picked, chosenType still holds the "0" from afterOpen.
      // It is saved as blank, so "0" is written only when the box is ticked.
      files::SetString(HWIZ, core::HWIZ_TYPEID, m.chosenType == "0" ? std::string() : m.chosenType);
      files::SetInt(HWIZ, core::HWIZ_VENDID, m.chosenVend);
    }
    // Number 0 stands for software that is not imported, and afterOpen ticks the box for it.
    files::SetInt(HWIZ, core::HWIZ_SOFTID, m.doNotImportSoft ? 0 : m.chosenSoft);
    return true;
  };
  d.beforeExit = [](core::Form& f) {
    // The exit can come without a window, and then there is no toolbar to give back.
    if (f.window()) core::ReleaseRecordToolbar(*f.window());
  };
  return d;
}

}  // namespace

void Browse_HWiz() {
  // Built on the first call and shared by later ones, which works because the description holds no
  // state of a single call.
  static const core::BrowseDesc desc = MakeMappingBrowse();
  core::Browse(desc).Run();
}

void Update_HWIZ() {
  MappingForm state;
  // The earlier pointer is kept and put back, so a form opened on the same thread while another is
  // still running does not leave the outer one with a dead state.
  MappingForm* outer = Current();
  // Set before the description is made, since MakeMappingForm follows this pointer at once. The
  // state is declared first in the function and so outlives the description and the form.
  Current() = &state;
  // the description binds this call's state, so it is made for each call
  const core::FormDesc desc = MakeMappingForm();
  core::Form(desc).Run();
  Current() = outer;
}

}  // namespace kest::import
