// The computer import: one run of the collector becomes an equipment item
// of a chosen department and type, with a child item for every mapped
// device and an installed-software record for every mapped program, all in
// one transaction (record_computer.h), or brings the computer of its name
// up to date. An unmapped name stops the import or opens the list
// wizard in-line, after which the import starts again from the beginning.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/counters.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/procedure_frame.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "import/mapping_writes.h"
#include "import/record_computer.h"
#include "import/wizard_common.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::import {

namespace {

namespace rt = kest::runtime;
using collector::W;
using collector::WH;
using collector::WS;
using core::HRD;
using core::SFT;
using core::TR;
using core::TYP;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

enum Step { kFilesStep = 1, kRunsStep, kQuestionStep, kBusyStep, kFinalStep };

constexpr long kUnfinishedMark = 2119;     // shown in place of the system of a run under way
constexpr long kUnfinishedRefused = 2125;  // a run under way cannot be imported
constexpr long kUpdateQuestion = 8402;     // the run's computer is on record: update it?
constexpr long kChooseDepartment = 8100;   // no department highlighted for the computer
constexpr long kChooseType = 8101;         // no type highlighted for the computer
constexpr long kChooseRun = 8025;          // no collection run highlighted to import
constexpr double kImportTimeout = 10;  // seconds
// The station's settings keep the type the last import gave its computer,
// under the procedure's section.
constexpr char kSection[] = "Wizard:Revizovur";
constexpr char kLastTypeKey[] = "LastType";

struct TypeRow {
  std::string name, id;
  files::Position position;
};
struct DepartmentRow {
  std::string name;
  long level = 0;
  std::string id;
};

struct ImportState {
  std::string runFile, deviceFile, softwareFile;
  long runTable = 0, deviceTable = 0, softwareTable = 0;
  long stopRun = 0;  // 0 runs the list wizards on an unknown name, 1 stops
  std::string tempComp, tempTree;  // identifiers of the highlighted rows
  std::string chosenType, chosenDepartment;
  std::string computerName;  // of the run, as shown on the question tab
  std::vector<CollectedRun> runs;
  std::vector<TypeRow> types;
  std::vector<DepartmentRow> departments;
  CollectedRun run;
  RunMark seenMark;  // the run's mark when the user chose it
  long response = core::response::Cancelled;
  long result = 0;
  bool opened[3] = {false, false, false};  // W, WH, WS opened by this window
};

rt::WindowDesc ImportWindow(ImportState& s) {
  rt::WindowDesc d;
  d.label = "P48$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Импорт компьютеров(2100)";
  d.titleNumber = 2100;
  d.icon = "C0004.ico";
  d.at = {0, 0, 334, 210};
  AddWizardSheet(d, {"?TAB1", "?TAB2", "?TAB3", "?TABBUSY", "?TABFINAL"}, {4, 4, 326, 202}, "Импорт компьютеров(2100)", 2100);

  On(rt::AddControl(d, "?PICTURE1", ControlType::Image, {10, 24, 70, 150}), "?TAB1").icon = "wiz.GIF";
  struct FileRow {
    const char* prompt;
    const char* text;
    int number;
    const char* entry;
    const char* lookup;
    const char* check;
    std::string* name;
    long* table;
  } rows[] = {{"?W:FILE:PROMPT", "Основной файл(2101):", 2101, "?W:FILE", "?LOOKUPW", "?TABLE:INCLUDED", &s.runFile, &s.runTable},
              {"?WHARD:FILE:PROMPT", "(2102)Файл оборудования:", 2102, "?WHARD:FILE", "?LOOKUPH", "?TABLE:INCLUDEDH",
               &s.deviceFile, &s.deviceTable},
              {"?WSOFT:FILE:PROMPT", "(2103)Файл ПО:", 2103, "?WSOFT:FILE", "?LOOKUPS", "?TABLE:INCLUDEDS", &s.softwareFile,
               &s.softwareTable}};
  long y = 24;
  for (const FileRow& r : rows) {
    On(rt::AddControl(d, r.prompt, ControlType::Prompt, {86, y, 200, 10}, r.text, r.number), "?TAB1");
    AddEntry(d, r.entry, {86, y + 11, 200, 11}, "?TAB1", "@s255", rt::Bind(*r.name));
    On(rt::AddControl(d, r.lookup, ControlType::Button, {290, y + 10, 16, 13}, "..."), "?TAB1");
    On(rt::AddControl(d, r.check, ControlType::Check, {86, y + 25, 200, 10}, "Мультитабличный файл(2104)", 2104), "?TAB1")
        .variable = rt::Bind(*r.table);
    y += 42;
  }
  On(rt::AddControl(d, "?NEXT1", ControlType::Button, {254, 182, 68, 14}, "Дальше >>>(2105)", 2105), "?TAB1").defaultButton = true;

  On(rt::AddControl(d, "?PICTURE2", ControlType::Image, {8, 24, 40, 150}), "?TAB2").icon = "Wkey256.gif";
  {
    auto& l = On(rt::AddControl(d, "?LIST1", ControlType::List, {52, 24, 270, 152}), "?TAB2");
    l.vscroll = true;
  }
  On(rt::AddControl(d, "?NEXT2", ControlType::Button, {254, 182, 68, 14}, "Дальше >>>(2105)", 2105), "?TAB2").defaultButton = true;

  On(rt::AddControl(d, "?COMPUTER:PROMPT", ControlType::Prompt, {10, 22, 170, 10}, "Укажите оборудование, соответствующее"), "?TAB3");
  On(rt::AddControl(d, "?QM:COMPUTERNAME", ControlType::String, {180, 22, 128, 10}), "?TAB3").variable = rt::Bind(s.computerName);
  {
    auto& l = On(rt::AddControl(d, "?TEMPCOMP", ControlType::List, {10, 34, 144, 100}), "?TAB3");
    l.vscroll = true;
    l.format = "140L(2)|M~Наименование~@s80@";
    l.alerts = {rt::key::Insert, rt::key::Delete, rt::key::CtrlEnter, rt::key::MouseRight, rt::key::MouseLeftDouble};
  }
  On(rt::AddControl(d, "?TREE:PROMPT", ControlType::Prompt, {160, 34, 148, 10}, "Укажите расположение компьютера:"), "?TAB3");
  {
    auto& l = On(rt::AddControl(d, "?TEMP:TR", ControlType::List, {160, 46, 148, 88}), "?TAB3");
    l.vscroll = true;
    l.format = "144L(2)T~Наименование отдела~@s200@";
    l.alerts = {rt::key::MouseLeftDouble};
  }
  On(rt::AddControl(d, "?STOP:PROMPT1", ControlType::Prompt, {10, 138, 298, 10}, "Если в процессе импорта будет найдено неизвестное оборудование"), "?TAB3");
  {
    auto& o = On(rt::AddControl(d, "?STOPRUN", ControlType::Option, {10, 148, 220, 32}, "или программное обеспечение:"), "?TAB3");
    o.variable = rt::Bind(s.stopRun);
    On(rt::AddControl(d, "?STOPRUN:RADIO1", ControlType::Radio, {18, 158, 200, 10}, "Запустить мастера импорта"), "?STOPRUN").value = "0";
    On(rt::AddControl(d, "?STOPRUN:RADIO2", ControlType::Radio, {18, 168, 200, 10}, "Остановить импорт компьютера"), "?STOPRUN").value = "1";
  }
  On(rt::AddControl(d, "?NEXT3", ControlType::Button, {254, 182, 68, 14}, "Дальше >>>"), "?TAB3").defaultButton = true;

  On(rt::AddControl(d, "?BUSY", ControlType::String, {86, 70, 200, 10}, "Ждите, идет обработка...(2108)", 2108), "?TABBUSY");
  On(rt::AddControl(d, "?PROGRESS", ControlType::Progress, {86, 86, 200, 10}), "?TABBUSY");

  On(rt::AddControl(d, "?PICTURE5", ControlType::Image, {10, 24, 70, 150}), "?TABFINAL").icon = "Wiz.gif";
  On(rt::AddControl(d, "?DONE:TEXT", ControlType::String, {86, 70, 200, 10}, "Мастер успешно завершил свою работу.(2107)", 2107), "?TABFINAL");
  On(rt::AddControl(d, "?FINISH", ControlType::Button, {254, 182, 68, 14}, "Готово(2106)", 2106), "?TABFINAL").defaultButton = true;
  return d;
}

// The row a list read anew highlights: the highlighted identifier's, else
// the chosen one's, else row 1 (with firstWhenNone; else none); an
// identifier no longer there highlights nothing (the row past the end).
// highlighted follows the row.
template <class Row>
long FollowChosen(const std::vector<Row>& rows, const std::string& chosen, std::string& highlighted,
                  bool firstWhenNone = true) {
  if (highlighted.empty() && !chosen.empty())
    for (const Row& r : rows)
      if (r.id == chosen) {
        highlighted = r.id;
        break;
      }
  if (rows.empty()) {
    highlighted.clear();
    return 0;
  }
  if (highlighted.empty() && !firstWhenNone) return 0;
  if (highlighted.empty()) {
    highlighted = rows[0].id;
    return 1;
  }
  long row = static_cast<long>(rows.size()) + 1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == highlighted) row = static_cast<long>(i + 1);
  return row;
}

class ComputerImport {
 public:
  long Run();

 private:
  int c(std::string_view use) const { return w_->Control(use); }
  void openRoutine();
  bool loadTypes();
  bool loadDepartments();
  void lookup(std::string& name, long title);
  void onTableCheck(int control);
  void onFilesNext();
  void onRunsNext();
  void takeLastType();
  void typeMaintenance(long request);
  // What one attempt of the import came to.
  enum class Outcome { Stay, Done, Again, Stopped };
  Outcome importComputer();
  void refuse(const char* list, long text);
  Outcome justImported();
  void advance();
  void close() {
    w_->Post(EventCode::CloseWindow);
    closing_ = true;
  }
  void exitRoutine();

  ImportState s_;
  core::ProcedureFrame frame_;
  std::unique_ptr<rt::Window> w_;
  bool closing_ = false;
  rt::Rect opened_;  // where the window opened; it stays there
  long progress_ = 0;
};

long ComputerImport::Run() {
  openRoutine();
  while (w_->Accept()) {
    const rt::Event& e = w_->event();
    if (closing_ && e.code != EventCode::CloseWindow) continue;
    switch (e.code) {
      case EventCode::OpenWindow:
        // A mapping that could not be opened was warned about: the window closes.
        takeLastType();
        if (files::FileStatus(core::HWIZ) == 0 || !loadTypes() || !loadDepartments()) close();
        break;
      case EventCode::Moved:
        RefuseMove(*w_, opened_);
        break;
      case EventCode::Rejected:
        core::RefuseValue(*w_, e.control);
        break;
      case EventCode::NewSelection:
        if (e.control == c("?SHEET")) {
          w_->Set(e.control, Prop::Selected, w_->GetLong(e.control, Prop::Selected));
        } else if (e.control == c("?TEMPCOMP")) {
          // a row the user highlights is the one "Дальше >>>" takes, as a
          // double click takes it
          const long row = w_->GetLong(e.control, Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(s_.types.size()))
            s_.chosenType = s_.tempComp = s_.types[static_cast<size_t>(row - 1)].id;
        } else if (e.control == c("?TEMP:TR")) {
          const long row = w_->GetLong(e.control, Prop::Selected);
          if (row >= 1 && row <= static_cast<long>(s_.departments.size()))
            s_.chosenDepartment = s_.tempTree = s_.departments[static_cast<size_t>(row - 1)].id;
        }
        break;
      case EventCode::AlertKey: {
        const rt::KeyCode k = rt::Keycode();
        if (e.control == c("?TEMPCOMP")) {
          if (k == rt::key::MouseLeftDouble) {
            s_.chosenType = s_.tempComp;
          } else if (k == rt::key::Insert) {
            typeMaintenance(core::request::Insert);
          } else if (k == rt::key::CtrlEnter) {
            typeMaintenance(core::request::Change);
          } else if (k == rt::key::Delete) {
            typeMaintenance(core::request::Delete);
          } else if (k == rt::key::MouseRight) {
            const int item = rt::PopupMenu("Добавить    |Изменить    |Удалить");
            if (item >= 1 && item <= 3) typeMaintenance(item);
          }
        } else if (e.control == c("?TEMP:TR") && k == rt::key::MouseLeftDouble) {
          s_.chosenDepartment = s_.tempTree;
        }
        break;
      }
      case EventCode::Accepted:
        w_->Update(e.control);
        if (e.control == c("?LOOKUPW")) {
          lookup(s_.runFile, 2114);
        } else if (e.control == c("?LOOKUPH")) {
          lookup(s_.deviceFile, 2116);
        } else if (e.control == c("?LOOKUPS")) {
          lookup(s_.softwareFile, 2117);
        } else if (e.control == c("?TABLE:INCLUDED") || e.control == c("?TABLE:INCLUDEDH")) {
          onTableCheck(e.control);
        } else if (e.control == c("?NEXT1")) {
          onFilesNext();
        } else if (e.control == c("?NEXT2")) {
          onRunsNext();
        } else if (e.control == c("?NEXT3")) {
          w_->Update();
          Outcome o = Outcome::Again;
          while (o == Outcome::Again) o = importComputer();  // a restart is a loop, not a recursion
          if (o == Outcome::Stopped) close();
        } else if (e.control == c("?FINISH")) {
          s_.result = 1;
          close();
        }
        break;
      default:
        break;
    }
  }
  exitRoutine();
  return s_.result;
}

void ComputerImport::openRoutine() {
  core::FileOpen_HWIZ();
  core::FileOpen_HRD();
  core::FileOpen_SSFT();
  core::FileOpen_SFT();
  core::FileOpen_TTYP();
  core::FileOpen_TR();
  core::FileOpen_TYP();
  core::FileOpen_VND();
  OpenImportedRuns();
  core::OpenJournals();
  s_.runFile = collector::DataFileName_W;
  s_.deviceFile = collector::DataFileName_WH;
  s_.softwareFile = collector::DataFileName_WS;
  if (CutTableSuffix(s_.runFile)) s_.runTable = 1;
  if (CutTableSuffix(s_.deviceFile)) s_.deviceTable = 1;
  if (CutTableSuffix(s_.softwareFile)) s_.softwareTable = 1;
  w_ = std::make_unique<rt::Window>(ImportWindow(s_));
  w_->Open();
  opened_ = w_->GetPosition();
  w_->Set(c("?LIST1"), Prop::Format,
          core::TranslatedFormat({{"85L(2)|M~"}, {"", 2109}, {"~@s40@89L(2)|M~"}, {"", 2110},
                                  {"~@s40@48L(2)|M~"}, {"", 2111}, {"~@d6.@32L(2)|M~"}, {"", 2112}, {"~@t4@"}}));
  w_->SetListSource(c("?LIST1"), rt::ListSource{[this] { return s_.runs.size(); }, [this](size_t i) {
                                                  const auto& r = s_.runs[i];
                                                  // a run under way has no system yet: it is marked there
                                                  const std::string os =
                                                      r.returnCode != collector::kRunFinished ? core::WindowText(kUnfinishedMark) : r.os;
                                                  return rt::ListRow{{r.computer, os, std::to_string(r.date), std::to_string(r.time)}};
                                                }});
  w_->SetListSource(c("?TEMPCOMP"), rt::ListSource{[this] { return s_.types.size(); },
                                                   [this](size_t i) { return rt::ListRow{{s_.types[i].name}}; }});
  w_->SetListSource(c("?TEMP:TR"), rt::ListSource{[this] { return s_.departments.size(); }, [this](size_t i) {
                                                    const auto& d = s_.departments[i];
                                                    return rt::ListRow{{d.name, std::to_string(d.level)}};
                                                  }});
  ShowStep(*w_, "?SHEET", kFilesStep);
  w_->Display();
}

// The type the station's last import gave its computer is the one chosen
// when the window opens, while it is on record: an import of the next
// computer of a series needs no choice, and the first type by name (after
// one import, a device type such as a processor) is never offered instead.
void ComputerImport::takeLastType() {
  const std::string last(text::Trim(core::GETINI(kSection, kLastTypeKey, "", core::SettingsFile)));
  if (last.empty()) return;
  files::Clear(TYP);
  files::SetString(TYP, core::TYP_ID, last);
  files::Get(TYP, core::TYP_BY_ID);
  if (files::ErrorCode() == 0) s_.chosenType = last;
  files::Clear(TYP);
}

// Both lists are read by key through the files the window opened; the
// highlight follows the chosen identifier, or row 1 takes it in the
// departments; a type is highlighted only when it is the chosen one.
bool ComputerImport::loadTypes() {
  s_.types.clear();
  if (!ReadInKeyOrder(TYP, core::TYP_BY_NAME, "Type", [this] {
        s_.types.push_back({std::string(text::TrimRight(files::GetString(TYP, core::TYP_NAME))),
                            std::string(text::TrimRight(files::GetString(TYP, core::TYP_ID))), files::GetPosition(TYP)});
      }))
    return false;
  w_->Display(c("?TEMPCOMP"));
  w_->Set(c("?TEMPCOMP"), Prop::Selected, FollowChosen(s_.types, s_.chosenType, s_.tempComp, false));
  return true;
}

bool ComputerImport::loadDepartments() {
  s_.departments.clear();
  if (!ReadInKeyOrder(TR, core::TR_BY_ID, "Tree", [this] {
        s_.departments.push_back({std::string(text::TrimRight(files::GetString(TR, core::TR_NAME))),
                                  static_cast<long>(files::GetInt(TR, core::TR_TREELEVEL)),
                                  std::string(text::TrimRight(files::GetString(TR, core::TR_ID)))});
      }))
    return false;
  w_->Display(c("?TEMP:TR"));
  w_->Set(c("?TEMP:TR"), Prop::Selected, FollowChosen(s_.departments, s_.chosenDepartment, s_.tempTree));
  return true;
}

void ComputerImport::lookup(std::string& name, long title) { LookUpFile(*w_, name, title, 2115); }

void ComputerImport::onTableCheck(int control) {
  if (w_->GetLong(control, Prop::Checked) == 0) return;
  if (control == c("?TABLE:INCLUDED")) {
    for (auto [name, table] : {std::pair{&s_.deviceFile, &s_.deviceTable}, std::pair{&s_.softwareFile, &s_.softwareTable}})
      if (text::Trim(*name).empty()) {
        *name = s_.runFile;
        *table = 1;
      }
  } else if (text::Trim(s_.softwareFile).empty()) {
    s_.softwareFile = s_.runFile;
    s_.softwareTable = 1;
  }
  w_->Display();
}

void ComputerImport::onFilesNext() {
  w_->Update();
  const std::pair<const std::string*, const char*> names[] = {
      {&s_.runFile, "?W:FILE"}, {&s_.deviceFile, "?WHARD:FILE"}, {&s_.softwareFile, "?WSOFT:FILE"}};
  for (const auto& [name, use] : names)
    if (text::Trim(*name).empty()) {
      refuse(use, core::kTypeAFileName);
      return;
    }
  collector::DataFileName_W = s_.runFile + (s_.runTable ? kRunTable : "");
  collector::DataFileName_WH = s_.deviceFile + (s_.deviceTable ? kDeviceTable : "");
  collector::DataFileName_WS = s_.softwareFile + (s_.softwareTable ? kSoftwareTable : "");
  ShowStep(*w_, "?SHEET", kBusyStep);
  const files::Declaration* decls[] = {&W, &WH, &WS};
  const std::string* paths[] = {&collector::DataFileName_W, &collector::DataFileName_WH, &collector::DataFileName_WS};
  for (int i = 0; i < 3; ++i) {
    if (OpenHandOver(*decls[i]) != 0) {
      const std::string detail = files::FileErrorText();
      rt::ShowMessage(files::ErrorText() + (detail.empty() ? std::string() : " (" + detail + ")"), *paths[i],
                      rt::icon::Hand, rt::button::Ok);
      close();
      return;
    }
    s_.opened[i] = true;
  }
  const int progress = c("?PROGRESS");
  w_->Set(progress, Prop::Hide, 0L);
  w_->Set(progress, Prop::RangeLow, 0L);
  w_->Set(progress, Prop::RangeHigh, static_cast<long>(files::Records(W)));
  w_->Set(progress, Prop::Progress, 1L);
  s_.runs.clear();
  files::Set(W, "W:BY_COMPUTER");
  long shown = 1;
  for (files::Next(W); files::ErrorCode() == 0; files::Next(W)) {
    s_.runs.push_back(ReadCollectedRun());
    w_->Set(progress, Prop::Progress, ++shown);
    LetOthersRun();
  }
  // A run the walk could not read (a damaged file, or a value another
  // program left where a number belongs) is told with the file, not taken
  // for the end of the list.
  if (files::ErrorCode() != files::kNoRecord) {
    std::string text = files::ErrorText();
    if (const std::string detail = files::FileErrorText(); !detail.empty()) text += " (" + detail + ")";
    rt::ShowMessage(text, collector::DataFileName_W, rt::icon::Hand, rt::button::Ok);
    close();
    return;
  }
  if (s_.runs.empty()) {
    rt::ShowMessage(core::WindowText(2113), core::WindowText(kErrorCaption), rt::icon::Hand, rt::button::Ok);
    close();
    return;
  }
  w_->Display(c("?LIST1"));
  w_->Set(c("?LIST1"), Prop::Selected, 1L);
  ShowStep(*w_, "?SHEET", kRunsStep);
  w_->Set(progress, Prop::Hide, 1L);
  w_->Display();
}

void ComputerImport::onRunsNext() {
  const long row = w_->GetLong(c("?LIST1"), Prop::Selected);
  if (row < 1 || row > static_cast<long>(s_.runs.size())) {
    refuse("?LIST1", kChooseRun);
    return;
  }
  const CollectedRun& run = s_.runs[static_cast<size_t>(row - 1)];
  // a run under way or stopped early may lack its devices: importing it
  // would report a computer as complete that is not
  if (run.returnCode != collector::kRunFinished) {
    rt::ShowMessage(core::WindowText(kUnfinishedRefused), core::WindowText(kErrorCaption), rt::icon::Exclamation,
                    rt::button::Ok);
    w_->Select(c("?LIST1"));
    return;
  }
  s_.run = run;
  // the import goes on only while the run stays as the user chose it: a
  // run another station imports meanwhile is not written twice
  s_.seenMark = ReadRunMark(run);
  // the whole name of a shortened one, as the computer's name will show it
  s_.computerName = run.wholeName.empty() ? run.computer : run.wholeName;
  // the type highlighted is the chosen one, or none: the user chooses
  s_.tempComp.clear();
  w_->Set(c("?TEMPCOMP"), Prop::Selected, FollowChosen(s_.types, s_.chosenType, s_.tempComp, false));
  if (!s_.departments.empty()) {
    w_->Set(c("?TEMP:TR"), Prop::Selected, 1L);
    s_.tempTree = s_.departments[0].id;
  }
  ShowStep(*w_, "?SHEET", kQuestionStep);
  w_->Display();
}

// Types are kept through their own form, called by name.
void ComputerImport::typeMaintenance(long request) {
  const rt::Procedure* form = rt::FindProcedure("Update:Type");
  if (!form || !*form) {
    rt::Beep();
    return;
  }
  const long row = w_->GetLong(c("?TEMPCOMP"), Prop::Selected);
  if (request == core::request::Insert) {
    files::Clear(TYP);
    files::BlobEmpty(TYP, core::TYP_BLOB_ICON);
  } else {
    if (row < 1 || row > static_cast<long>(s_.types.size())) {
      refuse("?TEMPCOMP", kChooseType);
      return;
    }
    files::Reget(TYP, s_.types[static_cast<size_t>(row - 1)].position);
    if (files::ErrorCode() != 0) {
      core::SaveFileError();
      core::ShowWarning(35, "Type");
      return;
    }
  }
  core::CallRequest() = request;
  (*form)();
  const long answer = core::CallResponse();
  if (answer == core::response::Completed) {
    if (request == core::request::Delete)
      s_.tempComp.clear();
    else
      s_.tempComp = std::string(text::TrimRight(files::GetString(TYP, core::TYP_ID)));
    if (!loadTypes()) {
      close();
      return;
    }
    w_->Post(EventCode::NewSelection, c("?TEMPCOMP"));
  } else {
    w_->Select(c("?TEMPCOMP"));
  }
  core::CallRequest() = 0;
  core::CallResponse() = 0;
}

void ComputerImport::advance() {
  progress_ = progress_ >= 100 ? 0 : progress_ + 1;
  w_->Set(c("?PROGRESS"), Prop::Progress, progress_);
  LetOthersRun();
}

// A refusal says why: the list to choose in takes the focus, and its
// message (in the frame's status bar) is the reason, besides the beep.
void ComputerImport::refuse(const char* list, long text) { RefuseFor(*w_, c(list), text); }

ComputerImport::Outcome ComputerImport::importComputer() {
  // 1: the choices must still exist (the department is checked first)
  files::Clear(TR);
  files::SetString(TR, core::TR_ID, s_.chosenDepartment);
  files::Get(TR, core::TR_BY_ID);
  if (s_.chosenDepartment.empty() || files::ErrorCode() != 0) {
    refuse("?TEMP:TR", kChooseDepartment);
    return Outcome::Stay;
  }
  files::Clear(TYP);
  files::SetString(TYP, core::TYP_ID, s_.chosenType);
  files::Get(TYP, core::TYP_BY_ID);
  if (s_.chosenType.empty() || files::ErrorCode() != 0) {
    refuse("?TEMPCOMP", kChooseType);
    return Outcome::Stay;
  }
  const std::string typeId(text::TrimRight(files::GetString(TYP, core::TYP_ID)));
  const std::string treeId(text::TrimRight(files::GetString(TR, core::TR_ID)));

  // 2, 3
  progress_ = 1;
  w_->Set(c("?PROGRESS"), Prop::RangeLow, 0L);
  w_->Set(c("?PROGRESS"), Prop::RangeHigh, 100L);
  w_->Set(c("?PROGRESS"), Prop::Progress, progress_);
  w_->Set(c("?PROGRESS"), Prop::Hide, 0L);
  ShowStep(*w_, "?SHEET", kBusyStep);
  w_->Display();
  advance();

  // 5-9: the run's names are looked up before anything is written; an
  // unknown one stops the import or opens its list wizard in-line
  const RunContent content = ReadRunContent(s_.run.id);
  advance();
  if (!content.failure.empty()) {
    ImportFailure(content.failure, kErrorCaption);
    return Outcome::Stopped;
  }
  if (!content.unknownPrograms.empty() || !content.unknownDevices.empty()) {
    const bool program = !content.unknownPrograms.empty();
    LetOthersRun();
    if (s_.stopRun == 0 && (program ? Wizard_Software(1) : Wizard_Hardware(1)) == 1) return Outcome::Again;
    ImportFailure(core::WindowText(2120), program ? kErrorCaption : kImportErrorCaption);
    return Outcome::Stopped;
  }
  // imported at another station since it was chosen: said at once, before
  // any question (the transaction looks again)
  if (ReadRunMark(s_.run) != s_.seenMark) return justImported();
  // a computer of the run's name on record is brought up to date, unless
  // the user wants a new one beside it
  RecordMode mode = RecordMode::NewWithoutName;
  auto yes = [](const std::string& question) {
    return rt::ShowMessage(question, core::WindowText(2100), rt::icon::Question, rt::button::Yes | rt::button::No) ==
           rt::button::Yes;
  };
  if (ComputerRecorded(s_.run)) {
    if (yes(core::WindowText(kUpdateQuestion))) mode = RecordMode::UpdateRecorded;
  } else if (CutNameRecorded(s_.run)) {
    // recorded from an older collector under the name cut to 40
    // characters, or another workstation's own name of those characters:
    // only the user can tell
    if (yes(core::WindowText(kCutNameRecordedText) + " " + CutName(s_.run) + "|" + core::WindowText(kTakeOverText) +
            " " + s_.run.computer + "? " + core::WindowText(kTakeOverNoText)))
      mode = RecordMode::TakeOverCutName;
  }
  const RecordResult r =
      RecordComputer(s_.run, content, Placement{typeId, treeId}, mode, false, kImportTimeout, &s_.seenMark);
  if (r.kind == RecordResult::Kind::AlreadyImported) return justImported();
  if (r.kind == RecordResult::Kind::Older) {
    rt::ShowMessage(core::WindowText(kOlderRunText) + "|" + core::WindowText(kOlderRunDateText) + " " +
                        RunMoment(s_.run.date, s_.run.time) + ", " + core::WindowText(kLastRunDateText) + " " +
                        RunMoment(r.lastDate, r.lastTime),
                    core::WindowText(2100), rt::icon::Exclamation, rt::button::Ok);
    return Outcome::Stopped;
  }
  if (r.kind == RecordResult::Kind::Busy) {
    rt::ShowMessage("[" + core::DataFileName_HARD + core::WindowText(473), core::WindowText(kErrorCaption),
                    rt::icon::Hand, rt::button::Ok);
    return Outcome::Stopped;
  }
  if (!r.written()) {
    if (!r.shown) ImportFailure(r.message, kErrorCaption);
    return Outcome::Stopped;
  }
  advance();

  // 10
  s_.response = core::response::Completed;
  core::WriteIni(kSection, kLastTypeKey, typeId, core::SettingsFile);
  LetOthersRun();
  w_->Set(c("?PROGRESS"), Prop::Hide, 1L);
  ShowStep(*w_, "?SHEET", kFinalStep);
  w_->Display();
  return Outcome::Done;
}

// Another station imported the run meanwhile: nothing was written here.
ComputerImport::Outcome ComputerImport::justImported() {
  rt::ShowMessage(core::WindowText(kJustImportedText), core::WindowText(2100), rt::icon::Exclamation,
                  rt::button::Ok);
  return Outcome::Stopped;
}

void ComputerImport::exitRoutine() {
  if (files::InTransaction()) files::Rollback();
  core::FileClose_HWIZ();
  core::FileClose_HRD();
  core::FileClose_SSFT();
  core::FileClose_SFT();
  core::FileClose_TTYP();
  core::FileClose_TR();
  core::FileClose_TYP();
  core::FileClose_VND();
  CloseImportedRuns();
  core::CloseJournals();
  const files::Declaration* decls[] = {&W, &WH, &WS};
  for (int i = 0; i < 3; ++i)
    if (s_.opened[i]) CloseHandOver(*decls[i]);
  w_->Close();
  frame_.response = s_.response;
  frame_.Leave();
}

}  // namespace

long Wizard_Revizovur(long) { return ComputerImport().Run(); }

}  // namespace kest::import
