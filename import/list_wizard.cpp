/*
 * Walks a hand-over file and sees to it that collected names get a mapping row. The free functions
 * describe the window; Run opens files and window, handles events until the window closes, and
 * cleans up in exitRoutine. Next on the file tab leads through onFileNext and startRun to walk,
 * which maps names itself or stops at each unmapped one to ask. Without questions the whole walk
 * is one transaction, which finish commits. In-line, the caller has already opened the hand-over
 * file, so the controls for choosing it are hidden.
 */
#include "import/list_wizard.h"

#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/registry_paths.h"
#include "collector/handover/handover_files.h"
#include "core/window_texts.h"
#include "import/wizard_common.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::import {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

// The controls are bound to fields of s, so s must outlive the window made from this description.
rt::WindowDesc ListWizardWindow(const ListWizardLook& look, const HandOverList& list, ListWizardState& s) {
  rt::WindowDesc d;
  d.label = look.label;
  d.kind = rt::WindowKind::MdiChild;
  d.title = look.title;
  d.titleNumber = look.titleNumber;
  d.icon = look.icon;
  d.at = {0, 0, 300, 200};
  d.systemMenu = look.systemMenu;
  AddWizardSheet(d, {"?TAB1", "?TABBUSY", "?TABDECIDE", look.linkTab, "?TABFINAL"}, {4, 4, 292, 192}, look.title,
                 look.titleNumber);

  // file
  On(rt::AddControl(d, "?PICTURE1", ControlType::Image, {10, 24, 70, 160}), "?TAB1").icon = "wiz.GIF";
  On(rt::AddControl(d, std::string(list.fileUse) + ":PROMPT", ControlType::Prompt, {90, 26, 120, 10},
                    "Имя файла имп(2126)орта:", 2126),
     "?TAB1");
  AddEntry(d, list.fileUse, {90, 38, 180, 11}, "?TAB1", "@s255", rt::Bind(s.fileName));
  On(rt::AddControl(d, "?LOOKUP", ControlType::Button, {272, 37, 16, 13}, "..."), "?TAB1");
  On(rt::AddControl(d, "?TABLE:INCLUDED", ControlType::Check, {90, 54, 180, 10}, look.tableText, look.tableNumber), "?TAB1")
      .variable = rt::Bind(s.tableIncluded);
  {
    auto& o = On(rt::AddControl(d, "?STOPQUESTION", ControlType::Option, {90, 70, 190, 40}, look.importText, 2127), "?TAB1");
    o.variable = rt::Bind(s.stopQuestion);
    // These values land in stopQuestion: with 0 startRun opens one transaction for the whole run,
    // with 1 walk stops at each unmapped name.
    On(rt::AddControl(d, "?STOPQUESTION:RADIO1", ControlType::Radio, {98, 82, 170, 10}, "Без вопросов(2128)", 2128), "?STOPQUESTION").value = "0";
    On(rt::AddControl(d, "?STOPQUESTION:RADIO2", ControlType::Radio, {98, 94, 170, 10}, "Подтверждать обновление(2129)", 2129), "?STOPQUESTION").value = "1";
  }
  On(rt::AddControl(d, "?NEXT1", ControlType::Button, {220, 172, 68, 14}, "Дальше >>>(2105)", 2105), "?TAB1").defaultButton = true;

  // busy
  On(rt::AddControl(d, "?BUSY", ControlType::String, {90, 60, 190, 10}, look.busyText, 2108), "?TABBUSY");
  On(rt::AddControl(d, "?PROGRESS", ControlType::Progress, {90, 76, 190, 10}), "?TABBUSY");
  return d;
}

void AddWhatMake(rt::WindowDesc& d, ListWizardState& s, rt::Rect at, const std::pair<const char*, int> (&choices)[4]) {
  auto& o = On(rt::AddControl(d, "?WHAT:MAKE", ControlType::Option, at), "?TABDECIDE");
  o.variable = rt::Bind(s.whatMake);
  // Choice i stores i in whatMake, 0 to 3, and the rows lie 12 units apart: with at.y 40 they
  // stand at 46, 58, 70 and 82.
  for (int i = 0; i < 4; ++i)
    On(rt::AddControl(d, "?WHAT:MAKE:RADIO" + std::to_string(i + 1), ControlType::Radio, {98, at.y + 6 + 12L * i, 180, 10},
                      choices[i].first, choices[i].second),
       "?WHAT:MAKE")
        .value = std::to_string(i);
}

void AddFinalStep(rt::WindowDesc& d, const ListWizardLook& look) {
  On(rt::AddControl(d, "?PICTURE5", ControlType::Image, {10, 24, 70, 160}), "?TABFINAL").icon = "wiz.GIF";
  On(rt::AddControl(d, "?DONE:TEXT", ControlType::String, {90, 60, 190, 10}, look.doneText, 2107), "?TABFINAL");
  On(rt::AddControl(d, "?FINISH", ControlType::Button, {220, 172, 68, 14}, look.finishText, 2106), "?TABFINAL").defaultButton = true;
}

long ListWizard::Run() {
  openRoutine();
  while (w_->Accept()) {
    const rt::Event& e = w_->event();
    // Once the wizard is closing, events still waiting are dropped, so that none starts another
    // step; only CloseWindow gets through.
    if (closing_ && e.code != EventCode::CloseWindow) continue;
    // The concrete wizard sees each event first; when it returns true, the common handling below
    // is skipped.
    if (onEvent(e)) continue;
    switch (e.code) {
      case EventCode::Moved:
        RefuseMove(*w_, opened_);
        break;
      case EventCode::Rejected:
        core::RefuseValue(*w_, e.control);
        break;
      case EventCode::NewSelection:
        if (e.control == c("?SHEET")) w_->Set(e.control, Prop::Selected, w_->GetLong(e.control, Prop::Selected));
        break;
      case EventCode::Accepted:
        // twin entries show one field: take only what was accepted, show it on both
        w_->Update(e.control);
        w_->Display();
        if (e.control == c("?LOOKUP")) {
          LookUpFile(*w_, s_.fileName, list_.lookupTitle, 700);
        } else if (e.control == c("?NEXT1")) {
          onFileNext();
        } else if (e.control == c("?NEXT2")) {
          decide();
        } else if (e.control == c(list_.linkButton)) {
          link();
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

void ListWizard::openRoutine() {
  openFiles();
  s_.fileName = *list_.dataFileName;
  // The entry shows the name without its table suffix, and the check box stands for it; onFileNext
  // puts the two together again.
  if (CutTableSuffix(s_.fileName)) s_.tableIncluded = 1;
  w_ = std::make_unique<rt::Window>(describe());
  w_->Open();
  opened_ = w_->GetPosition();
  if (s_.inLine)
    for (const std::string& use : {std::string(list_.fileUse) + ":PROMPT", std::string(list_.fileUse), std::string("?LOOKUP"),
                                   std::string("?TABLE:INCLUDED")})
      w_->Set(c(use), Prop::Hide, 1L);
  prepare();
  ShowStep(*w_, "?SHEET", kFileStep);
  // A mapping that could not be opened was warned about: the window closes.
  if (files::FileStatus(core::HWIZ) == 0) close();
  w_->Display();
}

std::string ListWizard::collected() const {
  return collector::HandOverText(*list_.file, list_.nameField);
}

void ListWizard::onFileNext() {
  // In-line the name is neither checked nor written back, because the caller's file is already
  // open.
  if (!s_.inLine && text::Trim(s_.fileName).empty()) {
    RefuseFor(*w_, c(list_.fileUse), core::kTypeAFileName);
    return;
  }
  if (!s_.inLine) *list_.dataFileName = s_.fileName + (s_.tableIncluded ? list_.tableSuffix : "");
  ShowStep(*w_, "?SHEET", kBusyStep);
  startRun();
}

// The text is a copy made before Rollback runs, so it still tells of the first error. Any failure
// ends the wizard.
void ListWizard::fail(std::string text) {
  if (files::InTransaction()) files::Rollback();
  ImportFailure(text);
  close();
}

// On false, fail has already rolled back, reported and closed, so the caller only has to return.
bool ListWizard::commit() {
  files::Commit();
  if (files::ErrorCode() == 0) return true;
  fail(files::ErrorText() + " " + core::DataFileName_HWIZ);
  return false;
}

// Saves one row in a transaction of its own that takes in HWIZ alone; it is not for use inside the
// transaction startRun opens for a run without questions.
bool ListWizard::writeAlone(const MappingRow& row) {
  files::Logout(5, {&core::HWIZ});
  if (files::ErrorCode() != 0) {
    fail(files::ErrorText());
    return false;
  }
  if (auto failure = AddMapping(row)) {
    fail(*failure);
    return false;
  }
  return commit();
}

void ListWizard::startRun() {
  if (!s_.inLine) {
    if (OpenHandOver(*list_.file) != 0) {
      fail(files::ErrorText() + " " + *list_.dataFileName);
      return;
    }
    // Tells exitRoutine to close the file; one opened by the caller stays open.
    s_.openedHandOver = true;
  }
  // One transaction covers a run without questions: if the tenth name fails, the rows written for
  // the nine before it are rolled back too. With questions none is opened here, so nothing stays
  // locked while the user decides.
  if (s_.stopQuestion == 0) {
    files::Logout(5, runFiles());
    if (files::ErrorCode() != 0) {
      fail(files::ErrorText());
      return;
    }
  }
  progress_ = 0;
  w_->Set(c("?PROGRESS"), Prop::RangeLow, 0L);
  // The bar counts records, not names to map, so walk moves it on for skipped records as well.
  w_->Set(c("?PROGRESS"), Prop::RangeHigh, static_cast<long>(files::Records(*list_.file)));
  w_->Set(c("?PROGRESS"), Prop::Progress, 0L);
  // Starts at the beginning of the key's order, so that the first Next in walk reads the first
  // record.
  files::Set(*list_.file, list_.key);
  walk();
}

// Reads on from the current record to the next name without a mapping row:
// without questions it is mapped at once, with questions the wizard stops
// there and asks.
void ListWizard::walk() {
  for (;;) {
    files::Next(*list_.file);
    const int err = files::ErrorCode();
    // Running out of records is the normal end and leads to finish; any other error ends the
    // wizard as a failure.
    if (err == files::kNoRecord) break;
    if (err != 0) {
      fail(files::ErrorText() + " " + *list_.dataFileName);
      return;
    }
    w_->Set(c("?PROGRESS"), Prop::Progress, ++progress_);
    const std::string name = collected();
    // Asked afresh for each record: a name that occurs twice is mapped the first time and skipped
    // the second.
    if (name.empty() || MappingExists(name)) continue;
    if (s_.stopQuestion != 0) {
      // Returning keeps the place in the file, so the next call of walk goes on with the record
      // after this one.
      ask(name);
      ShowStep(*w_, "?SHEET", kDecisionStep);
      w_->Display();
      return;
    }
    LetOthersRun();
    if (auto failure = importAlone(name)) {
      fail(*failure);
      return;
    }
    LetOthersRun();
  }
  finish();
}

void ListWizard::finish() {
  // Commits before success is shown: if that fails, neither the result 1 nor the final tab
  // appears.
  if (files::InTransaction() && !commit()) return;
  // An in-line wizard skips the final tab and reports 1 to its caller at once.
  if (s_.inLine) {
    s_.result = 1;
    close();
    return;
  }
  ShowStep(*w_, "?SHEET", kFinalStep);
  w_->Display();
}

void ListWizard::exitRoutine() {
  // A transaction is still open here when the window closed before finish; its rows are undone
  // before the files close.
  if (files::InTransaction()) files::Rollback();
  closeFiles();
  if (s_.openedHandOver) CloseHandOver(*list_.file);
  w_->Close();
  // The response is Cancelled however the wizard ended; the outcome goes back through s_.result.
  frame_.response = core::response::Cancelled;
  frame_.Leave();
}

}  // namespace kest::import
