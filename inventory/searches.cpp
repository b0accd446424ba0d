// Find:Hard and Find:Soft: one search window, over the equipment items or
// over the installed software.
#include "inventory/searches.h"

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/warnings.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "inventory/assets.h"
#include "inventory/tree.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::inventory {

namespace {

namespace rt = kest::runtime;
using namespace kest::core;
using rt::AddControl;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr long kChooseFound = 8020;  // a found entry taken with none highlighted

// Which of the two searches a window runs. It selects the files opened, the controls described,
// the criteria tested and the shape of a result row.
enum class Over { Hard, Soft };

// The longest text, in characters, that a result name or the status line may show. It agrees with
// the @s40 pictures of the list and of ?ACTION.
constexpr std::size_t kShown = 40;

std::string Trimmed(std::string_view s) { return std::string(text::TrimRight(s)); }

// Run empties it at the start, so after a window closed without a choice it holds no row from an
// earlier search. Being thread-local, it must be read on the thread that ran the search.
thread_local FoundRow g_found;  // what Pick chose last on this thread

// One found row, copied out of the record buffers so that drawing the list reads no file. An
// equipment result leaves SID and SFT_ID at 0.
struct Result {
  std::string NAMEHARD;
  long HARD_ICON = 0;
  std::string NAMEOTD;
  std::string TR_ID;
  long HARD_HID = 0;
  long SID = 0;
  std::string COMPUTERNAME;
  long SFT_ID = 0;  // the installed-software row of a software result
};

struct Choice {
  std::string name;
  // Text suits both kinds of key: equipment types have string ids, while vendors, suppliers and
  // the like have numeric ones.
  std::string id;  // as text
};

// One run of a search window, from opening its files to returning the choice. The search is a
// state machine fed by the window's timer: StartSearch prepares it, Step takes one record, Examine
// tests it, Add stores a row, and Finish ends it from whichever side the end comes. The controls
// are bound to members of this object, so it must stay in place while the window is open.
class SearchWindow {
 public:
  SearchWindow(Over over, std::string_view text) : over_(over), callerText_(Trimmed(text)) {}
  std::string Run();

 private:
  rt::WindowDesc Describe();
  bool OpenFiles();
  void CloseFiles();
  void LoadChoices(const files::Declaration& file, const char* key, const char* idField, const char* nameField,
                   std::vector<Choice>& into, std::string& shown, std::string& chosen, const char* name,
                   const char* list);
  void ShowChoiceLists();
  void StartSearch(bool fromOpening);
  void Step();
  bool Examine();
  void Add();
  void Finish();
  void Pick();
  void Popup();
  void TakeChoice(const std::vector<Choice>& choices, const std::string& shown, std::string& chosen);
  bool TakeAssetChoice(int control);
  int C(std::string_view use) const { return w_->Control(use); }

  Over over_;
  std::string callerText_;
  ProcedureFrame frame_;
  std::unique_ptr<rt::Window> w_;
  // How many files of the list in OpenFiles were opened, counted from its front. CloseFiles closes
  // just that many.
  int opened_ = 0;
  bool windowOpened_ = false;
  // criteria
  std::string name_, computer_, fman_, sno_, rem_;
  // A zero arc_ means no write-off date was asked for. arczn_ holds the sign's value: 1 for <, 0
  // for =, 2 for >. A typeFind_ of 1 searches within the previous results.
  long arc_ = 0, arczn_ = 0, typeOn_ = 0, vendOn_ = 0, typeFind_ = 0;
  std::string typeShown_, vendShown_;  // the drop lists' values (the names shown)
  // The ids behind the names shown. The drop lists write only names into the bound members, so
  // TakeChoice must follow each selection to keep the ids in step, because the search compares
  // ids.
  std::string chosenType_, chosenVendor_;
  std::vector<Choice> types_, vendors_;
  // the asset criteria: the supplier and the person picked from their directories
  long supplierOn_ = 0, personOn_ = 0;
  std::string supplierShown_, personShown_, chosenSupplier_, chosenPerson_;
  std::vector<Choice> suppliers_, persons_;
  AssetCriteria assets_;
  std::set<long> assetHits_;  // the items the asset criteria found
  // search state
  bool searching_ = false;
  // Fixed when a search starts, so switching the radio while it runs does not change what Step
  // walks through.
  bool inFound_ = false;
  // Records taken so far. It serves as the progress bar's value and, in a search within results,
  // as the one-based place in found_.
  long position_ = 0;
  std::vector<Result> results_;
  std::vector<Result> found_;  // the previous results, for a search in them
  std::string action_;
  // The tree id that Run returns. It stays empty when the window closes without a choice.
  std::string result_;
};

rt::ControlDesc Bound(rt::ControlDesc c, rt::Binding b) {
  c.variable = std::move(b);
  return c;
}

// The radios of a comparison's option, one per sign, left to right from x.
void AddSignRadios(rt::WindowDesc& d, const std::string& option, const std::string& prefix,
                   std::initializer_list<std::pair<const char*, const char*>> signs, long x, long y) {
  int i = 0;
  for (const auto& [sign, value] : signs) {
    // Radios stand 28 units apart and are numbered from 1: from x = 170 three of them land at 198,
    // 226 and 254. The value is given separately, so a sign's position says nothing about the
    // number it stores.
    rt::ControlDesc r = rt::Control(prefix + std::to_string(i + 1), ControlType::Radio, {x + 28L * i, y, 26, 10}, sign);
    r.value = value;
    r.parent = option;
    d.controls.push_back(r);
    ++i;
  }
}

// A drop list of a directory's names, hidden until its box is ticked.
rt::ControlDesc HiddenDropList(const std::string& use, rt::Rect at, const char* format, std::string& shown) {
  rt::ControlDesc list = rt::Control(use, ControlType::DropList, at);
  list.format = format;
  list.variable = rt::Bind(shown);
  list.hide = true;
  return list;
}

// A directory criterion: its tick box, its text and the drop list of the
// directory's names, shown while the box is ticked.
void AddPickList(const std::function<void(rt::ControlDesc)>& on, const char* use, long y, const char* label,
                 int number, std::string& shown, long& ticked) {
  // The control names are built from one stem: ?D:SUPPLIER gives ?D:SUPPLIERON, ?D:SUPPLIER:PROMPT
  // and ?D:SUPPLIERTEMP. The event loop, ShowChoiceLists and TakeAssetChoice look up those exact
  // names, so a changed suffix must change there too.
  rt::ControlDesc box = rt::Control(std::string(use) + "ON", ControlType::Check, {10, y, 12, 10});
  box.icon = "Ok.ico";
  box.variable = rt::Bind(ticked);
  on(std::move(box));
  on(rt::Control(std::string(use) + ":PROMPT", ControlType::String, {24, y + 1, 84, 10}, label, number));
  on(HiddenDropList(std::string(use) + "TEMP", {110, y, 149, 12}, "160L(2)@s40@", shown));
}

// Builds the whole window as data, with two layouts that share the names of common controls such
// as ?D:NAME, ?TYPEON, ?TYPETEMP and ?GO. That lets the search and the event loop treat both
// windows alike, and only the controls of the equipment window need a check of over_.
rt::WindowDesc SearchWindow::Describe() {
  const bool hard = over_ == Over::Hard;
  rt::WindowDesc d;
  d.label = hard ? "P21$WINDOW" : "P42$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = hard ? "Поиск оборудования(2020)" : "Поиск программного обеспечения(2121)";
  d.titleNumber = hard ? 2020 : 2121;
  d.icon = "Explorer.ico";
  d.at = {0, 0, 269, 198};
  // The timer is what moves the search on: Run takes a batch of steps at each tick.
  d.timer = 1;
  d.resizable = true;
  // The returned reference points into d.controls, and the next control added may move that
  // vector's storage. Finish with one reference before adding another control, as is done with
  // again below.
  auto button = [&](const char* use, rt::Rect at, const char* text, int n, const char* icon) -> rt::ControlDesc& {
    d.controls.push_back(rt::Button(use, at, text, n, icon));
    return d.controls.back();
  };
  button("?GO", {4, 178, 50, 16}, "Искать!(2023)", 2023, "find.gif");
  // It lies on the same rectangle as ?GO and is hidden until StartSearch shows it. Finish hides it
  // again.
  button("?STOP", {4, 178, 50, 16}, "Стоп!(2024)", 2024, "stop.gif").hide = true;
  rt::ControlDesc& again = button("?AGAIN", {58, 178, 50, 16}, "Еще(2025)", 2025, "Drag1pg.ico");
  if (hard) {
    again.tip = "Установить новые параметры поиска.";
  } else {
    again.tipNumber = 2122;
  }
  // Disabled until Add stores the first result.
  button("?BUTTON1", {112, 178, 50, 16}, "Нашел(2026)", 2026, "ok.gif").disable = true;
  button("?CLOSE", {215, 178, 50, 16}, hard ? "Выход(2)" : "Выход(504)", hard ? 2 : 504, "cancel.gif");
  rt::ControlDesc& action = AddControl(d, "?ACTION", ControlType::String, {4, 164, 200, 10});
  action.picture = "@s40";
  action.variable = rt::Bind(action_);
  AddControl(d, "?SHEET1", ControlType::Sheet, {4, 4, 261, 156});
  AddControl(d, "?TAB1", ControlType::Tab, {4, 4, 261, 156}, "Найдено(8001)", 8001).parent = "?SHEET1";
  rt::ControlDesc& list = AddControl(d, "?LIST1", ControlType::List, {10, 22, 249, 120});
  list.parent = "?TAB1";
  list.vscroll = true;
  // These keys reach the event loop as AlertKey: the right button opens the menu, and the other
  // three take the highlighted row.
  list.alerts = {rt::key::MouseRight, rt::key::MouseLeftDouble, rt::key::Enter, rt::key::CtrlEnter};
  rt::ControlDesc& progress = AddControl(d, "?PROGRESS1", ControlType::Progress, {10, 146, 249, 8});
  progress.parent = "?TAB1";
  progress.hide = true;
  AddControl(d, "?TAB2", ControlType::Tab, {4, 4, 261, 156}, "Условия поиска(8002)", 8002).parent = "?SHEET1";
  auto on2 = [&](rt::ControlDesc c) -> rt::ControlDesc& {
    c.parent = "?TAB2";
    d.controls.push_back(std::move(c));
    return d.controls.back();
  };
  auto entry = [&](const char* use, rt::Rect at, const char* picture, std::string& v) -> rt::ControlDesc& {
    rt::ControlDesc c = rt::Control(use, ControlType::Entry, at);
    c.picture = picture;
    c.variable = rt::Bind(v);
    return on2(std::move(c));
  };
  if (hard) {
    on2(rt::Control("?D:NAME:PROMPT", ControlType::Prompt, {10, 24, 98, 10}, "Наименование оборудования:"));
    entry("?D:NAME", {110, 22, 149, 12}, "@s200", name_);
    on2(rt::Control("?PANEL1", ControlType::Panel, {8, 20, 253, 112}));
    on2(rt::Control("?D:COMPUTERNAME:PROMPT", ControlType::Prompt, {10, 38, 98, 10}, "Сетевое имя компьютера"));
    entry("?D:COMPUTERNAME", {110, 36, 149, 12}, "@s40", computer_);
    on2(rt::Control("?STRING4", ControlType::String, {10, 134, 98, 10}));
    on2(rt::Control("?D:FMAN:PROMPT", ControlType::Prompt, {10, 52, 98, 10}, "Закрепленное лицо:"));
    entry("?D:FMAN", {110, 50, 149, 12}, "@s40", fman_);
    on2(rt::Control("?D:SNO:PROMPT", ControlType::Prompt, {10, 66, 98, 10}, "Серийный номер:"));
    entry("?D:SNO", {110, 64, 100, 12}, "@s20", sno_);
    on2(rt::Control("?D:ARC:PROMPT", ControlType::Prompt, {10, 80, 98, 10}, "Дата списания:"));
    rt::ControlDesc date = rt::Control("?D:ARC", ControlType::Entry, {110, 78, 60, 12});
    date.picture = "@d6.";
    date.variable = rt::Bind(arc_);
    on2(std::move(date));
    on2(HiddenDropList("?TYPETEMP", {110, 94, 149, 12}, "160L(4)~Наименование~@s40@", typeShown_));
    on2(HiddenDropList("?VENDTEMP", {110, 108, 149, 12}, "160L(2)~Наименование~L(4)@s40@", vendShown_));
    rt::ControlDesc vendOn = rt::Control("?VENDON", ControlType::Check, {10, 108, 12, 10});
    vendOn.icon = "Ok.ico";
    vendOn.variable = rt::Bind(vendOn_);
    on2(std::move(vendOn));
    on2(rt::Control("?STRING3", ControlType::String, {24, 109, 76, 10}, "Производитель:"));
    rt::ControlDesc typeOn = rt::Control("?TYPEON", ControlType::Check, {10, 94, 12, 10});
    typeOn.icon = "Ok.ico";
    typeOn.variable = rt::Bind(typeOn_);
    on2(std::move(typeOn));
    on2(rt::Control("?STRING2", ControlType::String, {24, 95, 76, 10}, "Тип оборудования:"));
    on2(Bound(rt::Control("?D:TYPEFIND", ControlType::Option, {10, 136, 250, 18}), rt::Bind(typeFind_)));
    rt::ControlDesc r4 = rt::Control("?OPTION2:RADIO4", ControlType::Radio, {12, 140, 100, 10}, "Новый поиск");
    r4.value = "0";
    r4.parent = "?D:TYPEFIND";
    d.controls.push_back(r4);
    rt::ControlDesc r5 = rt::Control("?D:TYPEFIND:RADIO5", ControlType::Radio, {120, 140, 120, 10}, "Искать в найденном");
    r5.value = "1";
    r5.parent = "?D:TYPEFIND";
    d.controls.push_back(r5);
    // Hidden until a date is entered; the handler of ?D:ARC shows it then. Its starting value of 0
    // means the equals sign.
    rt::ControlDesc zn = Bound(rt::Control("?D:ARCZN", ControlType::Option, {168, 77, 90, 14}), rt::Bind(arczn_));
    zn.hide = true;
    on2(std::move(zn));
    // The values are those that Examine tests in arczn_, so both places must change together.
    // Equals is 0 although it stands in the middle.
    AddSignRadios(d, "?D:ARCZN", "?OPTION1:RADIO", {{"<", "1"}, {"=", "0"}, {">", "2"}}, 170, 79);
    on2(rt::Control("?D:REM:PROMPT", ControlType::Prompt, {10, 124, 98, 10}, "Примечание:"));
    entry("?D:REM", {110, 122, 149, 12}, "@s200", rem_);
    // The asset criteria on a tab of their own.
    AddControl(d, "?TAB3", ControlType::Tab, {4, 4, 261, 156}, "Учёт(9201)", 9201).parent = "?SHEET1";
    auto on3 = [&](rt::ControlDesc c) {
      c.parent = "?TAB3";
      d.controls.push_back(std::move(c));
    };
    auto text3 = [&](const char* use, long y, const char* prompt, int number, const char* picture, std::string& v) {
      on3(rt::Control(std::string(use) + ":PROMPT", ControlType::Prompt, {10, y + 2, 98, 10}, prompt, number));
      rt::ControlDesc c = rt::Control(use, ControlType::Entry, {110, y, 149, 12});
      c.picture = picture;
      c.variable = rt::Bind(v);
      on3(std::move(c));
    };
    text3("?D:INVNO", 22, "Инвентарный номер:(9202)", 9202, "@s30", assets_.number);
    AddPickList(on3, "?D:SUPPLIER", 39, "Поставщик:(9205)", 9205, supplierShown_, supplierOn_);
    AddPickList(on3, "?D:PERSON", 55, "Ответственное лицо:(9208)", 9208, personShown_, personOn_);
    on3(rt::Control("?D:WARRANTY:PROMPT", ControlType::Prompt, {10, 72, 98, 10}, "Гарантия до:(9207)", 9207));
    rt::ControlDesc warranty = rt::Control("?D:WARRANTY", ControlType::Entry, {110, 70, 60, 12});
    warranty.picture = "@d6.";
    warranty.variable = rt::Bind(assets_.warranty);
    on3(std::move(warranty));
    // The date and its sign are bound straight to assets_, so they need no copying in StartSearch,
    // unlike the supplier and the person.
    on3(Bound(rt::Control("?D:WARRANTYZN", ControlType::Option, {174, 69, 60, 14}), rt::Bind(assets_.warrantySign)));
    AddSignRadios(d, "?D:WARRANTYZN", "?D:WARRANTYZN:RADIO", {{"<", "1"}, {">", "2"}}, 176, 71);
  } else {
    on2(rt::Control("?D:NAME:PROMPT", ControlType::Prompt, {10, 24, 90, 10}, "Наименование ПО(1916):", 1916));
    rt::ControlDesc& n = entry("?D:NAME", {104, 22, 155, 12}, "@s200", name_);
    n.tipNumber = 1968;
    // Here the type controls and members serve the software catalogue: Run fills types_ from SSFT,
    // and chosenType_ holds a catalogue id.
    on2(HiddenDropList("?TYPETEMP", {104, 40, 155, 12}, "160L(2)@s40@", typeShown_));
    rt::ControlDesc typeOn = rt::Control("?TYPEON", ControlType::Check, {10, 40, 12, 10});
    typeOn.variable = rt::Bind(typeOn_);
    on2(std::move(typeOn));
    on2(rt::Control("?STRING2", ControlType::String, {24, 41, 76, 10}, "Из справочника:(2123)", 2123));
    on2(rt::Control("?PANEL1", ControlType::Panel, {8, 20, 253, 40}));
    on2(Bound(rt::Control("?D:TYPEFIND", ControlType::Option, {10, 62, 250, 18}), rt::Bind(typeFind_)));
    rt::ControlDesc r4 = rt::Control("?OPTION2:RADIO4", ControlType::Radio, {12, 66, 100, 10}, "Новый поиск");
    r4.value = "0";
    r4.parent = "?D:TYPEFIND";
    d.controls.push_back(r4);
    rt::ControlDesc r5 =
        rt::Control("?D:TYPEFIND:RADIO5", ControlType::Radio, {120, 66, 120, 10}, "Искать в найденном(27)", 27);
    r5.value = "1";
    r5.parent = "?D:TYPEFIND";
    d.controls.push_back(r5);
  }
  return d;
}

bool SearchWindow::OpenFiles() {
  using Open = int (*)();
  // The order must match the list in CloseFiles entry for entry, because closing goes by position.
  const std::vector<Open> opens = over_ == Over::Hard
                                      ? std::vector<Open>{&FileOpen_HRD, &FileOpen_TTYP, &FileOpen_TR, &FileOpen_TYP, &FileOpen_VND,
                                                          &FileOpen_AST, &FileOpen_AVND, &FileOpen_USR_}
                                      : std::vector<Open>{&FileOpen_HRD, &FileOpen_SSFT, &FileOpen_SFT, &FileOpen_TR};
  for (Open open : opens) {
    // Stops at the first failure without counting it. Run still calls CloseFiles, which releases
    // the files opened before it.
    if (open() != 0) return false;
    ++opened_;
  }
  return true;
}

void SearchWindow::CloseFiles() {
  using Close = int (*)();
  const std::vector<Close> closes =
      over_ == Over::Hard ? std::vector<Close>{&FileClose_HRD, &FileClose_TTYP, &FileClose_TR, &FileClose_TYP, &FileClose_VND,
                                               &FileClose_AST, &FileClose_AVND, &FileClose_USR_}
                          : std::vector<Close>{&FileClose_HRD, &FileClose_SSFT, &FileClose_SFT, &FileClose_TR};
  // If the third open failed, opened_ is 2, so just the first two files are closed. Resetting the
  // count makes a second call do nothing.
  for (int i = 0; i < opened_; ++i) closes[static_cast<std::size_t>(i)]();
  opened_ = 0;
}

// A drop list's rows, read in key order. The row the list shows is the
// chosen one from the start: a ticked box then searches for what it shows.
void SearchWindow::LoadChoices(const files::Declaration& file, const char* key, const char* idField,
                               const char* nameField, std::vector<Choice>& into, std::string& shown,
                               std::string& chosen, const char* name, const char* listUse) {
  into.clear();
  // Starts the file at the beginning of the key's order, so that the loop below reads it from the
  // first record on.
  files::Clear(file);
  files::Set(file, key);
  for (;;) {
    files::Next(file);
    const int err = files::ErrorCode();
    // Running out of records is the normal end. Another error warns and posts a close, yet the
    // rows read so far still go into the list, since the code after the loop runs either way.
    if (err == files::kNoRecord) break;
    if (err != 0) {
      ShowWarning(35, name);
      w_->Post(EventCode::CloseWindow);
      break;
    }
    const files::FieldRef ref = files::FindField(file, idField);
    const files::Value v = files::GetValue(ref);
    // A string id is trimmed and a numeric one is written in decimal, the same forms that Examine
    // compares against.
    std::string id = std::holds_alternative<std::string>(v) ? Trimmed(std::get<std::string>(v))
                                                            : std::to_string(std::get<std::int64_t>(v));
    into.push_back({Trimmed(files::GetString(file, nameField)), std::move(id)});
  }
  std::string from;
  // The names are joined with a bar between them and none at the ends, for instance Dell|Samsung.
  for (std::size_t i = 0; i < into.size(); ++i) from += (i == 0 ? "" : "|") + into[i].name;
  const int list = C(listUse);
  w_->Set(list, Prop::From, from);
  // Falls back to the first row, and an earlier choice replaces it if its id is still among the
  // rows. An empty directory leaves both the shown name and the id empty.
  const Choice* showing = into.empty() ? nullptr : &into.front();
  for (const Choice& c : into)
    if (!chosen.empty() && c.id == chosen) showing = &c;
  shown = showing ? showing->name : std::string();
  chosen = showing ? showing->id : std::string();
  w_->Display(list);
}

// Turns the name a drop list wrote into its id. The first row of that name is taken, and a name
// that matches no row leaves the earlier id as it was.
void SearchWindow::TakeChoice(const std::vector<Choice>& choices, const std::string& shown, std::string& chosen) {
  for (const Choice& c : choices)
    if (c.name == Trimmed(shown)) {
      chosen = c.id;
      return;
    }
}

// The supplier's or the person's list, when control is one of them.
bool SearchWindow::TakeAssetChoice(int control) {
  // The software window has no supplier or person list, so it leaves before their controls are
  // looked up, as does an event that carries no control.
  if (over_ != Over::Hard || control == 0) return false;
  if (control == C("?D:SUPPLIERTEMP")) {
    TakeChoice(suppliers_, supplierShown_, chosenSupplier_);
  } else if (control == C("?D:PERSONTEMP")) {
    TakeChoice(persons_, personShown_, chosenPerson_);
  } else {
    return false;
  }
  return true;
}

// Sets the lists' visibility from the tick boxes, so it is called once at opening and again after
// a box changes. The first list is in both windows, the rest only in the equipment one.
void SearchWindow::ShowChoiceLists() {
  w_->Set(C("?TYPETEMP"), Prop::Hide, typeOn_ != 0 ? 0L : 1L);
  if (over_ != Over::Hard) return;
  w_->Set(C("?VENDTEMP"), Prop::Hide, vendOn_ != 0 ? 0L : 1L);
  w_->Set(C("?D:SUPPLIERTEMP"), Prop::Hide, supplierOn_ != 0 ? 0L : 1L);
  w_->Set(C("?D:PERSONTEMP"), Prop::Hide, personOn_ != 0 ? 0L : 1L);
}

// ---- the search -------------------------------------------------------------------------------------------

void SearchWindow::StartSearch(bool fromOpening) {
  const files::Declaration& file = over_ == Over::Hard ? HRD : SFT;
  if (!fromOpening) {
    action_.clear();
    found_.clear();
    // The copy has to come before results_ is cleared, or a search within the results would have
    // nothing to walk.
    if (typeFind_ == 1) found_ = results_;
    results_.clear();
    w_->Set(C("?SHEET1"), Prop::Selected, 1L);
  } else {
    found_.clear();
    if (over_ == Over::Soft) typeFind_ = 0;
  }
  inFound_ = !fromOpening && typeFind_ == 1;
  const int progress = C("?PROGRESS1");
  w_->Set(progress, Prop::RangeLow, 0L);
  // The range counts what Step will walk: the earlier results, or the records of the whole file.
  // With 12 earlier results the bar runs from 0 to 12.
  w_->Set(progress, Prop::RangeHigh,
          inFound_ ? static_cast<long>(found_.size()) : static_cast<long>(files::Records(file)));
  w_->Set(progress, Prop::Progress, 0L);
  w_->Set(progress, Prop::Hide, 0L);
  position_ = 0;
  assetHits_.clear();
  // The supplier and the person are set before Any and ItemsByAssets look at assets_. An unticked
  // box gives 0, whatever its list last showed.
  assets_.supplier = supplierOn_ != 0 ? std::atol(chosenSupplier_.c_str()) : 0;
  assets_.person = personOn_ != 0 ? std::atol(chosenPerson_.c_str()) : 0;
  if (over_ == Over::Hard && assets_.Any()) {
    // The asset records are searched once, up front. During the walk Examine needs just a set
    // lookup for each item.
    const std::vector<long> hits = ItemsByAssets(assets_);
    assetHits_.insert(hits.begin(), hits.end());
  }
  files::Clear(file);
  // Sets the start of the walk that Step continues with Next. A search within results does not use
  // this position, as it fetches each record by its id.
  files::Set(file, over_ == Over::Hard ? HRD_BY_HID : SFT_BY_ID);
  searching_ = true;
  w_->Set(C("?STOP"), Prop::Hide, 0L);
  if (!fromOpening) {
    w_->Set(C("?GO"), Prop::Disable, 1L);
    w_->Set(C("?AGAIN"), Prop::Hide, 1L);
  }
  w_->Display();
  // Asked only what the asset records answer, a new search reads just the
  // items their keys found, not every item.
  const bool itemCriteria = !Trimmed(name_).empty() || !Trimmed(computer_).empty() || !Trimmed(fman_).empty() ||
                            !Trimmed(sno_).empty() || !Trimmed(rem_).empty() || arc_ != 0 || typeOn_ != 0 ||
                            vendOn_ != 0;
  if (over_ == Over::Hard && !inFound_ && assets_.Any() && !itemCriteria) {
    // The set is sorted by item number, so these rows come in the order a walk by HRD_BY_HID would
    // give. An item that can no longer be read is passed over.
    for (const long hid : assetHits_) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, hid);
      files::Get(HRD, HRD_BY_HID);
      if (files::ErrorCode() == 0) Add();
    }
    // Finish clears searching_, set above, so the next timer tick does not walk the file as well.
    Finish();
  }
}

// Takes one record: finds it, tests it and stores it if it matches. It ends the search itself, so
// the caller must look at searching_ after each call.
void SearchWindow::Step() {
  ++position_;
  const files::Declaration& file = over_ == Over::Hard ? HRD : SFT;
  if (inFound_) {
    // position_ was raised on entry, so it counts from 1: with 3 earlier results, steps 1 to 3
    // read them and step 4 finishes.
    if (position_ > static_cast<long>(found_.size())) {
      Finish();
      return;
    }
    const Result& previous = found_[static_cast<std::size_t>(position_ - 1)];
    files::Clear(file);
    if (over_ == Over::Hard) {
      files::SetInt(HRD, HRD_HID, previous.HARD_HID);
      files::Get(HRD, HRD_BY_HID);
    } else {
      files::SetInt(SFT, SFT_ID, previous.SFT_ID);
      files::Get(SFT, SFT_BY_ID);
    }
    if (files::ErrorCode() != 0) return;  // gone since: skipped
  } else {
    files::Next(file);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) {
      Finish();
      return;
    }
    if (err != 0) {
      // The results so far stay; the search says why it stopped short.
      ShowWarning(35, over_ == Over::Hard ? "Hard" : "Soft");
      Finish();
      return;
    }
  }
  if (Examine()) Add();
}

// Tests the record now in the HRD or SFT buffer. The criteria are alternatives: one match is
// enough, and a blank or unticked one matches nothing, so a search with no criteria finds no rows.
// For software it also leaves the catalogue entry in the SSFT buffer, where Add reads it.
bool SearchWindow::Examine() {
  auto contains = [](std::string_view field, const std::string& criterion) {
    const std::string c = text::Upper(Trimmed(criterion));
    // Compares without regard to case, so "lap" is found in "Laptop 5". The test for an empty
    // criterion is needed because find reports an empty string at position 0, which would make
    // every record match.
    return !c.empty() && text::Upper(Trimmed(field)).find(c) != std::string::npos;
  };
  if (over_ == Over::Soft) {
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, files::GetInt(SFT, SFT_SSOFT_ID));
    files::Get(SSFT, SSFT_BY_ID);
    // A missing catalogue entry must not be tested by whatever the buffer holds, so it is blanked.
    if (files::ErrorCode() != 0) files::Clear(SSFT);
    if (contains(files::GetString(SSFT, SSFT_NAME), name_)) return true;
    return typeOn_ != 0 && std::atol(chosenType_.c_str()) == files::GetInt(SFT, SFT_SSOFT_ID);
  }
  if (contains(files::GetString(HRD, HRD_COMPUTERNAME), computer_) || contains(files::GetString(HRD, HRD_NAME), name_) ||
      contains(files::GetString(HRD, HRD_FMAN), fman_) || contains(files::GetString(HRD, HRD_SNO), sno_) ||
      contains(files::GetString(HRD, HRD_REM), rem_))
    return true;
  const long arc = static_cast<long>(files::GetInt(HRD, HRD_ARC));
  // An item still in service has no write-off date to compare.
  if (arc_ != 0 && arc != 0) {
    // The typed date stands left of the sign and the item's date right of it. With < chosen, a
    // typed day 100 matches an item written off on day 120 and not one written off on day 90.
    if (arczn_ == 0 && arc == arc_) return true;
    if (arczn_ == 1 && arc_ < arc) return true;
    if (arczn_ == 2 && arc_ > arc) return true;
  }
  // Type ids are strings in the item record and are trimmed to match, while vendor ids are numbers
  // and are turned into text first.
  if (typeOn_ != 0 && Trimmed(files::GetString(HRD, HRD_TYPE_ID)) == chosenType_) return true;
  if (vendOn_ != 0 && std::to_string(files::GetInt(HRD, HRD_VEND_ID)) == chosenVendor_) return true;
  // The set is empty when no asset criteria were given, so this then answers false.
  return assetHits_.count(static_cast<long>(files::GetInt(HRD, HRD_HID))) != 0;
}

// Builds a result row from the current record and the records it refers to. An equipment item must
// already be in HRD; for software, SFT and SSFT must be as Examine left them, and the item holding
// the software is fetched here. A reference that cannot be read gives blank fields, and the row is
// still added.
void SearchWindow::Add() {
  Result r;
  if (over_ == Over::Soft) {
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, files::GetInt(SFT, SFT_HARD_ID));
    files::Get(HRD, HRD_BY_HID);
    if (files::ErrorCode() != 0) files::Clear(HRD);
  }
  files::Clear(TR);
  files::SetString(TR, TR_ID, files::GetString(HRD, HRD_TREE_ID));
  files::Get(TR, TR_BY_ID);
  if (files::ErrorCode() != 0) files::Clear(TR);
  r.NAMEOTD = text::Clip(Trimmed(files::GetString(TR, TR_NAME)), kShown);
  // Taken from the item and not from the tree record, so the id is kept even when its tree entry
  // is missing. It is not cut to kShown, because Run returns it.
  r.TR_ID = Trimmed(files::GetString(HRD, HRD_TREE_ID));
  r.HARD_HID = static_cast<long>(files::GetInt(HRD, HRD_HID));
  r.COMPUTERNAME = Trimmed(files::GetString(HRD, HRD_COMPUTERNAME));
  if (over_ == Over::Hard) {
    files::Clear(TYP);
    files::SetString(TYP, TYP_ID, files::GetString(HRD, HRD_TYPE_ID));
    files::Get(TYP, TYP_BY_ID);
    if (files::ErrorCode() != 0) files::Clear(TYP);
    // Type name, item name and computer name are joined with spaces, then cut to 40 characters.
    // The computer name was set above for this use as well as for its own field.
    r.NAMEHARD = text::Clip(Trimmed(files::GetString(TYP, TYP_NAME)) + " " + Trimmed(files::GetString(HRD, HRD_NAME)) +
                                " " + r.COMPUTERNAME,
                            kShown);
    // The icon is kept as a positive number, because the same number is both the entry set in the
    // icon list below and the one the row shows in its icon cell. Zero means no icon is set.
    r.HARD_ICON = std::labs(static_cast<long>(files::GetInt(HRD, HRD_ICON)));
    // Only the new row's entry: setting every row's per result would make a
    // long search quadratic.
    if (r.HARD_ICON != 0)
      w_->Set(C("?LIST1"), Prop::IconList, ProgramDir + "icon.dll[" + std::to_string(r.HARD_ICON) + "]", r.HARD_ICON);
  } else {
    r.NAMEHARD = text::Clip(Trimmed(files::GetString(SSFT, SSFT_NAME)), kShown);
    r.HARD_ICON = kSoftwareIcon;
    r.SID = static_cast<long>(files::GetInt(SSFT, SSFT_ID));
    r.SFT_ID = static_cast<long>(files::GetInt(SFT, SFT_ID));
    w_->Set(C("?LIST1"), Prop::IconList, "~app.ico", kSoftwareIcon);
  }
  results_.push_back(std::move(r));
  w_->Set(C("?BUTTON1"), Prop::Disable, 0L);
}

// Ends a search and returns the buttons to their resting state, undoing what StartSearch did. It
// is reached when the records run out, on a read error, from ?STOP and after the direct read of
// asset hits. Run also calls it with no search under way, to set up an idle window.
void SearchWindow::Finish() {
  searching_ = false;
  const std::size_t n = results_.size();
  std::string status;
  if (over_ == Over::Hard) {
    // The status grows out of action_, which holds the caller's text after an opening search and
    // is empty after ?GO. Three items, for example, give text 2032 followed by 3.
    status = Trimmed(action_);
    status += n == 0 ? Trimmed(WindowText(2030)) : n == 1 ? Trimmed(WindowText(2031)) : Trimmed(WindowText(2032)) + std::to_string(n);
  } else if (n == 0) {
    status = Trimmed(WindowText(2029)) + " " + callerText_ + "  " + Trimmed(WindowText(2030));
  } else if (n == 1) {
    status = Trimmed(action_) + "  " + Trimmed(WindowText(2031));
  } else {
    status = Trimmed(action_) + Trimmed(WindowText(2032)) + std::to_string(n);
  }
  action_ = text::Clip(status, kShown);
  w_->Set(C("?STOP"), Prop::Hide, 1L);
  w_->Set(C("?AGAIN"), Prop::Hide, 0L);
  w_->Set(C("?PROGRESS1"), Prop::Hide, 1L);
  w_->Set(C("?GO"), Prop::Disable, 0L);
  // Only the copy goes. results_ stays for the list, and as the source of a later search within
  // the results.
  found_.clear();
  w_->Display();
  w_->Select(C("?LIST1"));
  // Highlights the first row, so that Enter or ?BUTTON1 works at once.
  if (!results_.empty()) w_->Set(C("?LIST1"), Prop::Selected, 1L);
}

void SearchWindow::Pick() {
  const long row = w_->GetLong(C("?LIST1"), Prop::Selected);
  // List rows count from 1 and results_ from 0, so row 1 takes results_[0]. With no valid row the
  // user is told so and the window stays open.
  if (row < 1 || row > static_cast<long>(results_.size())) {
    RefuseFor(*w_, C("?LIST1"), kChooseFound);
    return;
  }
  const Result& picked = results_[static_cast<std::size_t>(row - 1)];
  result_ = picked.TR_ID;
  // Leaves the exact row for LastFoundRow, since the returned tree id names only the place in the
  // tree. An equipment result has 0 as its software row.
  g_found = {picked.HARD_HID, over_ == Over::Soft ? picked.SFT_ID : 0};
  w_->Post(EventCode::CloseWindow);
}

void SearchWindow::Popup() {
  // The menu text depends on whether there are results, but the choices keep the same numbers in
  // both. Each is posted as Accepted on the matching button, so menu and button share one handler.
  // Another answer does nothing.
  const int chosen = rt::PopupMenu(WindowText(results_.empty() ? 2028 : 2027));
  rt::SetKeycode(0);
  if (chosen == 1) w_->Post(EventCode::Accepted, C("?AGAIN"));
  if (chosen == 2) w_->Post(EventCode::Accepted, C("?BUTTON1"));
  if (chosen == 3) w_->Post(EventCode::Accepted, C("?CLOSE"));
}

// Runs the window from start to end and returns the chosen tree id. If a file does not open, no
// window appears, the files already open are closed and the result is empty.
std::string SearchWindow::Run() {
  g_found = {};
  const char* section = over_ == Over::Hard ? "Find:Hard" : "Find:Soft";
  if (OpenFiles()) {
    w_ = std::make_unique<rt::Window>(Describe());
    w_->Open();
    windowOpened_ = true;
    const int list = C("?LIST1");
    if (over_ == Over::Hard) {
      w_->Set(list, Prop::Format, TranslatedFormat({{"139L(2)|MI~"}, {"", 2021}, {"~L(4)@s40@160L(2)~"}, {"", 2022}, {"~L(4)@s40@"}}));
    } else {
      w_->Set(list, Prop::Format,
              TranslatedFormat({{"99L(2)|MI~"}, {"", 1021}, {"~@s40@75L(2)|M~"}, {"", 1978}, {"~@s40@160L(2)M~"}, {"", 2022},
                                {"~L(4)@s40@"}}));
      w_->Set(list, Prop::IconList, "~app.ico", kSoftwareIcon);
    }
    // The list asks for rows when it draws, straight from results_, so new rows need just a
    // Display. The cells must keep the order of the format set above, and the second one is the
    // icon number that Add registered.
    w_->SetListSource(list, {[this] { return results_.size(); },
                             [this](std::size_t i) {
                               const Result& r = results_[i];
                               if (over_ == Over::Hard)
                                 return rt::ListRow{{r.NAMEHARD, std::to_string(r.HARD_ICON), r.NAMEOTD, r.TR_ID,
                                                     std::to_string(r.HARD_HID)}};
                               return rt::ListRow{{r.NAMEHARD, std::to_string(r.HARD_ICON), r.COMPUTERNAME, r.NAMEOTD,
                                                   r.TR_ID, std::to_string(r.HARD_HID), std::to_string(r.SID)}};
                             }});
    RestoreWindowPlace(SettingsFile, section);
    // With a text the search starts at once, and the name criterion is filled in too, so it can be
    // seen and changed later. Without one, the posted ?AGAIN takes the user to the criteria tab.
    if (!callerText_.empty()) {
      name_ = callerText_;
      action_ = Trimmed(WindowText(2029)) + " " + callerText_;
      StartSearch(true);
    } else {
      Finish();
      w_->Post(EventCode::Accepted, C("?AGAIN"));
    }
    IconRowHeight(*w_, list);
    ShowChoiceLists();
    w_->Display();
    while (w_->Accept()) {
      const rt::Event& e = w_->event();
      switch (e.code) {
        case EventCode::OpenWindow:
          if (over_ == Over::Hard) {
            // These loads read the directory files to their end and move their positions. HRD and
            // SFT, which a running search walks with Next, are not among them, so a search started
            // before this event keeps its place.
            LoadChoices(TYP, TYP_BY_ID, TYP_ID, TYP_NAME, types_, typeShown_, chosenType_, "Type", "?TYPETEMP");
            LoadChoices(VND, VND_BY_ID, VND_ID, VND_NAME, vendors_, vendShown_, chosenVendor_, "Vend", "?VENDTEMP");
            LoadChoices(AVND, AVND_BY_NAME, AVND_ID, AVND_NAME, suppliers_, supplierShown_, chosenSupplier_, "Vend",
                        "?D:SUPPLIERTEMP");
            LoadChoices(USR_, USR_BY_FAMILY, USR_ID, USR_FAMILY, persons_, personShown_, chosenPerson_, "USR_",
                        "?D:PERSONTEMP");
          } else {
            LoadChoices(SSFT, SSFT_BY_NAME, SSFT_ID, SSFT_NAME, types_, typeShown_, chosenType_, "SSoft", "?TYPETEMP");
          }
          break;
        case EventCode::Timer:
          // A tick takes at most kSearchBatch steps, so events such as ?STOP are handled between
          // batches. searching_ is tested before each step because Step may have finished the
          // search.
          for (long i = 0; searching_ && i < kSearchBatch; ++i) Step();
          // A finished search has already hidden the bar and redrawn the window in Finish.
          if (searching_) {
            w_->Set(C("?PROGRESS1"), Prop::Progress, position_);
            w_->Display();
          }
          break;
        case EventCode::GainFocus:
        case EventCode::Sized: w_->Display(); break;
        case EventCode::Rejected:
          core::RefuseValue(*w_, e.control);
          break;
        case EventCode::NewSelection:
        case EventCode::TabChanging:
          if (e.control == C("?SHEET1")) w_->Display();
          // A selection is taken here as well as under Accepted, so the id follows the name shown
          // in either case.
          if (e.control == C("?TYPETEMP")) TakeChoice(types_, typeShown_, chosenType_);
          if (e.control == C("?VENDTEMP")) TakeChoice(vendors_, vendShown_, chosenVendor_);
          TakeAssetChoice(e.control);
          break;
        case EventCode::AlertKey:
          if (e.control == list) {
            if (rt::Keycode() == rt::key::MouseRight)
              Popup();
            else
              Pick();
          }
          break;
        case EventCode::Accepted:
          if (e.control == C("?GO")) {
            // Has to come before StartSearch, which reads the criteria from the bound members.
            w_->Update();
            StartSearch(false);
          } else if (e.control == C("?STOP")) {
            // Stopping early keeps the rows found so far, and the status counts them.
            Finish();
          } else if (e.control == C("?AGAIN")) {
            // Brings the criteria tab to the front and hides the button itself. The next Finish
            // shows it again.
            w_->Set(C("?SHEET1"), Prop::Selected, 2L);
            w_->Set(C("?AGAIN"), Prop::Hide, 1L);
            w_->Display();
          } else if (e.control == C("?BUTTON1")) {
            Pick();
          } else if (e.control == C("?CLOSE")) {
            w_->Post(EventCode::CloseWindow);
          } else if (e.control == C("?TYPEON") || e.control == C("?VENDON") ||
                     (over_ == Over::Hard && (e.control == C("?D:SUPPLIERON") || e.control == C("?D:PERSONON")))) {
            ShowChoiceLists();
          } else if (e.control == C("?TYPETEMP")) {
            TakeChoice(types_, typeShown_, chosenType_);
          } else if (over_ == Over::Hard && e.control == C("?VENDTEMP")) {
            TakeChoice(vendors_, vendShown_, chosenVendor_);
          } else if (TakeAssetChoice(e.control)) {
          } else if (over_ == Over::Hard && e.control == C("?D:ARC")) {
            // The sign matters only with a date, so it is shown for a nonzero date and hidden when
            // the date is cleared.
            w_->Set(C("?D:ARCZN"), Prop::Hide, arc_ != 0 ? 0L : 1L);
          } else if (e.control == C("?SHEET1")) {
            w_->Display();
          }
          break;
        default: break;
      }
    }
  }
  // Runs even when OpenFiles failed, to release the files opened before the failure.
  CloseFiles();
  if (windowOpened_) {
    // The place is saved while the window is still open, and only if it was opened at all.
    SaveWindowPlace(SettingsFile, section);
    w_->Close();
  }
  // Cleared after the window has closed, since the list draws from results_.
  results_.clear();
  found_.clear();
  return result_;
}

}  // namespace

// To be called after Find_Hard or Find_Soft returns and before the next search on the same thread,
// which resets the value.
FoundRow LastFoundRow() { return g_found; }

// Returns the tree id of the chosen item, or an empty string if none was chosen. A blank text
// opens the window on its criteria without searching.
std::string Find_Hard(std::string_view text) { return SearchWindow(Over::Hard, text).Run(); }

std::string Find_Soft(std::string_view text) { return SearchWindow(Over::Soft, text).Run(); }

}  // namespace kest::inventory
