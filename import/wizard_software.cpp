// The software-list wizard: every program name of WS gets a mapping row in
// HWIZ, with a catalogue entry of its own made without questions, or
// decided name by name (a corrected name, a link to an entry picked from
// the catalogue, skip, ignore).
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/procedure_frame.h"
#include "core/record_toolbar.h"
#include "core/registry_paths.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "import/mapping_writes.h"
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
using collector::WS;
using core::SSFT;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

enum Step { kFileStep = 1, kBusyStep, kDecisionStep, kListStep, kFinalStep };
enum Choice { kImport = 0, kLink = 1, kSkip = 2, kIgnore = 3 };

// The catalogue list holds one page of SSFT in name order, read anew from
// the file at every move, so its cost does not grow with the catalogue.
class CataloguePage {
 public:
  struct Row {
    std::string name;
    long id = 0;
    files::Position position;
  };

  void SetSize(long rows) { size_ = rows < 1 ? 1 : rows; }
  const std::vector<Row>& rows() const { return rows_; }
  long current() const { return current_; }
  void SetCurrent(long row) { current_ = rows_.empty() ? 0 : std::clamp(row, 1L, static_cast<long>(rows_.size())); }
  bool failed() const { return failed_; }

  // Page at the current row's record (the start when the page is empty).
  void Refresh() {
    if (rows_.empty() || current_ < 1) {
      Top();
      return;
    }
    const files::Position at = rows_[static_cast<size_t>(current_ - 1)].position;
    files::Reset(SSFT, at);
    fillAround(&at);
  }
  void Top() {
    files::Set(SSFT, core::SSFT_BY_NAME);
    rows_.clear();
    read(size_, true, nullptr);
    current_ = rows_.empty() ? 0 : 1;
  }
  void Bottom() {
    files::Set(SSFT, core::SSFT_BY_NAME);
    rows_.clear();
    read(size_, false, nullptr);
    current_ = static_cast<long>(rows_.size());
  }
  // From the first name not less than text.
  void From(std::string_view text) {
    files::Clear(SSFT);
    files::SetString(SSFT, core::SSFT_NAME, text);
    files::SetFrom(SSFT, core::SSFT_BY_NAME);
    fillAround(nullptr);
    current_ = rows_.empty() ? 0 : 1;
  }
  void Down(long n) { move(n, true); }
  void Up(long n) { move(n, false); }

 private:
  // Reads forward from where the file stands, and backward from the first
  // row when the end came first, so the page stays full.
  void fillAround(const files::Position* keep) {
    rows_.clear();
    read(size_, true, nullptr);
    if (failed_) return;
    const long missing = size_ - static_cast<long>(rows_.size());
    if (missing > 0) {
      if (rows_.empty()) {
        files::Set(SSFT, core::SSFT_BY_NAME);
        read(size_, false, nullptr);
      } else {
        const files::Position first = rows_.front().position;
        files::Reset(SSFT, first);
        read(missing, false, &first);
      }
    }
    current_ = static_cast<long>(rows_.size());
    if (keep)
      for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].position.record == keep->record) current_ = static_cast<long>(i + 1);
  }

  // Adds up to n records in one direction at that end of the page, dropping
  // rows at the other end beyond the page's size; skip is a record the
  // file stands on already (read again by the first step).
  long read(long n, bool forward, const files::Position* skip) {
    long added = 0;
    while (added < n) {
      if (forward) {
        files::Next(SSFT);
      } else {
        files::Previous(SSFT);
      }
      const int err = files::ErrorCode();
      if (err == files::kNoRecord) break;
      if (err != 0) {
        failed_ = true;
        break;
      }
      Row r{std::string(text::TrimRight(files::GetString(SSFT, core::SSFT_NAME))),
            static_cast<long>(files::GetInt(SSFT, core::SSFT_ID)), files::GetPosition(SSFT, core::SSFT_BY_NAME)};
      if (skip && r.position.record == skip->record) {
        skip = nullptr;
        continue;
      }
      skip = nullptr;
      if (forward) {
        rows_.push_back(std::move(r));
        if (static_cast<long>(rows_.size()) > size_) rows_.erase(rows_.begin());
      } else {
        rows_.insert(rows_.begin(), std::move(r));
        if (static_cast<long>(rows_.size()) > size_) rows_.pop_back();
      }
      ++added;
    }
    return added;
  }

  // One row moves the highlight and reads one more record only at the edge
  // of the page; a page reads as many records as the list shows and moves
  // the highlight as far, kept between the first and the last row.
  void move(long n, bool down) {
    if (rows_.empty()) return;
    const long before = static_cast<long>(rows_.size());
    const long target = current_ + (down ? n : -n);
    const long want = n > 1 ? n : (target < 1 || target > before ? 1 : 0);
    long got = 0;
    if (want > 0) {
      const files::Position edge = down ? rows_.back().position : rows_.front().position;
      files::Reset(SSFT, edge);
      got = read(want, down, &edge);
    }
    // the rows read in at one end pushed as many out at the other
    const long dropped = before + got - static_cast<long>(rows_.size());
    SetCurrent(down ? target - dropped : target + got);
  }

  std::vector<Row> rows_;
  long current_ = 0;
  long size_ = 10;
  bool failed_ = false;
};

struct SoftwareState {
  long inLine = 0;
  long tableIncluded = 0;
  long stopQuestion = 0;
  long whatMake = kImport;
  std::string name;  // the name field, shown and editable on two tabs
  std::string fileName;
  long result = 0;
  bool openedSoftware = false;
};

rt::ControlDesc& On(rt::ControlDesc& c, const char* tab) {
  c.parent = tab;
  return c;
}

rt::WindowDesc SoftwareWindow(SoftwareState& s) {
  rt::WindowDesc d;
  d.label = "P33$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Импорт списка ПО(1026)";
  d.titleNumber = 1026;
  d.icon = "App.ico";
  d.at = {0, 0, 300, 200};
  rt::AddControl(d, "?SHEET", ControlType::Sheet, {4, 4, 292, 192});
  const char* tabs[] = {"?TAB1", "?TABBUSY", "?TABDECIDE", "?TABLIST", "?TABFINAL"};
  for (const char* t : tabs) On(rt::AddControl(d, t, ControlType::Tab, {4, 4, 292, 192}, "Импорт списка ПО(1026)", 1026), "?SHEET");

  On(rt::AddControl(d, "?PICTURE1", ControlType::Image, {10, 24, 70, 160}), "?TAB1").icon = "wiz.GIF";
  On(rt::AddControl(d, "?WSOFT:FILE:PROMPT", ControlType::Prompt, {90, 26, 120, 10}, "Имя файла имп(2126)орта:", 2126), "?TAB1");
  {
    auto& e = On(rt::AddControl(d, "?WSOFT:FILE", ControlType::Entry, {90, 38, 180, 11}), "?TAB1");
    e.picture = "@s255";
    e.variable = rt::Bind(s.fileName);
  }
  On(rt::AddControl(d, "?LOOKUP", ControlType::Button, {272, 37, 16, 13}, "..."), "?TAB1");
  On(rt::AddControl(d, "?TABLE:INCLUDED", ControlType::Check, {90, 54, 180, 10}, "Мультитабличный(2104) файл", 2104), "?TAB1")
      .variable = rt::Bind(s.tableIncluded);
  {
    auto& o = On(rt::AddControl(d, "?STOPQUESTION", ControlType::Option, {90, 70, 190, 40}, "Импорт данн(2127)ых", 2127), "?TAB1");
    o.variable = rt::Bind(s.stopQuestion);
    On(rt::AddControl(d, "?STOPQUESTION:RADIO1", ControlType::Radio, {98, 82, 170, 10}, "Без вопросов(2128)", 2128), "?STOPQUESTION").value = "0";
    On(rt::AddControl(d, "?STOPQUESTION:RADIO2", ControlType::Radio, {98, 94, 170, 10}, "Подтверждать обновление(2129)", 2129), "?STOPQUESTION").value = "1";
  }
  On(rt::AddControl(d, "?NEXT1", ControlType::Button, {220, 172, 68, 14}, "Дальше >>>(2105)", 2105), "?TAB1").defaultButton = true;

  On(rt::AddControl(d, "?BUSY", ControlType::String, {90, 60, 190, 10}, "Ждите,(2108) идет обработка...", 2108), "?TABBUSY");
  On(rt::AddControl(d, "?PROGRESS", ControlType::Progress, {90, 76, 190, 10}), "?TABBUSY");

  On(rt::AddControl(d, "?PICTURE3", ControlType::Image, {10, 24, 70, 160}), "?TABDECIDE").icon = "Wfsch256.gif";
  On(rt::AddControl(d, "?NAME:2:PROMPT", ControlType::Prompt, {90, 24, 198, 10}, "Маст(2142)ер готов импортировать наименование ПО:", 2142), "?TABDECIDE");
  {
    auto& e = On(rt::AddControl(d, "?NAME:2", ControlType::Entry, {90, 36, 198, 11}), "?TABDECIDE");
    e.picture = "@s255";
    e.variable = rt::Bind(s.name);
  }
  {
    auto& o = On(rt::AddControl(d, "?WHAT:MAKE", ControlType::Option, {90, 56, 198, 62}), "?TABDECIDE");
    o.variable = rt::Bind(s.whatMake);
    const std::pair<const char*, int> choices[] = {{"Импортировать название(2143)", 2143},
                                                   {"Связать с существующим(2134)", 2134},
                                                   {"Пропустить(2135)", 2135},
                                                   {"Игнорировать(2144)", 2144}};
    for (int i = 0; i < 4; ++i)
      On(rt::AddControl(d, "?WHAT:MAKE:RADIO" + std::to_string(i + 1), ControlType::Radio, {98, 62 + 12L * i, 180, 10},
                        choices[i].first, choices[i].second),
         "?WHAT:MAKE")
          .value = std::to_string(i);
  }
  On(rt::AddControl(d, "?NEXT2", ControlType::Button, {220, 172, 68, 14}, "Дальше >>>(2105)", 2105), "?TABDECIDE").defaultButton = true;

  On(rt::AddControl(d, "?NAME:PROMPT", ControlType::Prompt, {10, 24, 120, 10}, "Наименование(1971) ПО:", 1971), "?TABLIST");
  {
    auto& e = On(rt::AddControl(d, "?NAME", ControlType::Entry, {10, 36, 278, 11}), "?TABLIST");
    e.picture = "@s255";
    e.variable = rt::Bind(s.name);
  }
  {
    auto& l = On(rt::AddControl(d, "?LIST", ControlType::List, {10, 52, 278, 114}), "?TABLIST");
    l.imm = true;
    l.vscroll = true;
    l.msgNumber = 21;
    l.alerts = {rt::key::MouseRight, rt::key::Character};
    for (char ch = 'A'; ch <= 'Z'; ++ch) l.alerts.push_back(rt::key::Letter(ch));
    for (char ch = '0'; ch <= '9'; ++ch) l.alerts.push_back(rt::key::Letter(ch));
  }
  On(rt::AddControl(d, "?NEXT3", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABLIST").defaultButton = true;

  On(rt::AddControl(d, "?PICTURE5", ControlType::Image, {10, 24, 70, 160}), "?TABFINAL").icon = "wiz.GIF";
  On(rt::AddControl(d, "?DONE:TEXT", ControlType::String, {90, 60, 190, 10}, "Мастер успешно заве( 2107)ршил свою работу.", 2107), "?TABFINAL");
  On(rt::AddControl(d, "?FINISH", ControlType::Button, {220, 172, 68, 14}, "Готово(2106)", 2106), "?TABFINAL").defaultButton = true;
  return d;
}

class SoftwareWizard {
 public:
  explicit SoftwareWizard(long inLine) { s_.inLine = inLine; }
  long Run();

 private:
  int c(std::string_view use) const { return w_->Control(use); }
  void openRoutine();
  void onFileNext();
  void startRun();
  void walk();
  void finish();
  void decide();
  void link();
  void fail(std::string text);
  void close() {
    w_->Post(EventCode::CloseWindow);
    closing_ = true;
  }
  bool commit();
  void showList();
  void loadList(void (CataloguePage::*how)());
  void locate();
  void serveToolbar();
  void toolbarButton(int button);
  void exitRoutine();

  SoftwareState s_;
  core::ProcedureFrame frame_;
  std::unique_ptr<rt::Window> w_;
  CataloguePage page_;
  bool closing_ = false;
  rt::Rect opened_;  // where the window opened; it stays there
  bool toolbar_ = false;  // the record toolbar serves the list
  long progress_ = 0;
};

long SoftwareWizard::Run() {
  openRoutine();
  while (w_->Accept()) {
    const rt::Event& e = w_->event();
    if (closing_ && e.code != EventCode::CloseWindow) continue;
    if (toolbar_) serveToolbar();
    if (e.code == EventCode::Accepted && e.control >= core::record_button::Insert) {
      toolbarButton(e.control);
      continue;
    }
    switch (e.code) {
      case EventCode::OpenWindow:
        loadList(&CataloguePage::Refresh);
        break;
      case EventCode::Moved:
        RefuseMove(*w_, opened_);
        break;
      case EventCode::Rejected:
        rt::Beep();
        w_->Select(e.control);
        break;
      case EventCode::Selected:
        if (e.control == c("?LIST") && !toolbar_) {
          toolbar_ = true;
          serveToolbar();
        }
        break;
      case EventCode::NewSelection:
        if (e.control == c("?SHEET")) {
          w_->Set(e.control, Prop::Selected, w_->GetLong(e.control, Prop::Selected));
        } else if (e.control == c("?LIST")) {
          page_.SetCurrent(w_->GetLong(e.control, Prop::Selected));
          showList();
        }
        break;
      case EventCode::ScrollDown: page_.Down(1); showList(); break;
      case EventCode::ScrollUp: page_.Up(1); showList(); break;
      case EventCode::PageDown: page_.Down(w_->VisibleRows(c("?LIST"))); showList(); break;
      case EventCode::PageUp: page_.Up(w_->VisibleRows(c("?LIST"))); showList(); break;
      case EventCode::ScrollTop: loadList(&CataloguePage::Top); break;
      case EventCode::ScrollBottom: loadList(&CataloguePage::Bottom); break;
      case EventCode::AlertKey:
        // a right click opens no menu; a letter steps or reloads
        if (e.control == c("?LIST") && rt::Keycode() != rt::key::MouseRight) locate();
        break;
      case EventCode::Accepted:
        // twin entries show one field: take only what was accepted, show it on both
        w_->Update(e.control);
        w_->Display();
        if (e.control == c("?LOOKUP")) {
          rt::FileDialogArgs a;
          a.kind = rt::FileDialogKind::OpenExisting;
          a.title = core::WindowText(2145);
          a.patterns = core::WindowText(700);
          a.initial = s_.fileName;
          if (auto path = rt::FileDialog(a)) s_.fileName = *path;
          w_->Display();
        } else if (e.control == c("?NEXT1")) {
          onFileNext();
        } else if (e.control == c("?NEXT2")) {
          decide();
        } else if (e.control == c("?NEXT3")) {
          link();
        } else if (e.control == c("?FINISH")) {
          s_.result = 1;
          close();
        }
        break;
      case EventCode::GainFocus:
      case EventCode::Sized:
        if (w_->GetLong(0, Prop::AcceptAll) == 0) loadList(&CataloguePage::Refresh);
        break;
      default:
        break;
    }
  }
  exitRoutine();
  return s_.result;
}

void SoftwareWizard::openRoutine() {
  core::FileOpen_HWIZ();
  core::FileOpen_SSFT();
  s_.fileName = collector::DataFileName_WS;
  if (CutTableSuffix(s_.fileName)) s_.tableIncluded = 1;
  w_ = std::make_unique<rt::Window>(SoftwareWindow(s_));
  w_->Open();
  opened_ = w_->GetPosition();
  if (s_.inLine)
    for (const char* use : {"?WSOFT:FILE:PROMPT", "?WSOFT:FILE", "?LOOKUP", "?TABLE:INCLUDED"}) w_->Set(c(use), Prop::Hide, 1L);
  w_->Set(c("?LIST"), Prop::Format, "160L(2)|M~" + core::WindowText(2140) + "~@s80@");
  ShowStep(*w_, "?SHEET", kFileStep);
  w_->Display();
}

void SoftwareWizard::showList() {
  std::vector<rt::ListRow> rows;
  for (const auto& r : page_.rows()) rows.push_back(rt::ListRow{{r.name}});
  w_->SetRows(c("?LIST"), std::move(rows));
  w_->Set(c("?LIST"), Prop::Selected, page_.current());
  if (page_.current() >= 1) {
    const auto& r = page_.rows()[static_cast<size_t>(page_.current() - 1)];
    files::SetString(SSFT, core::SSFT_NAME, r.name);
    files::SetInt(SSFT, core::SSFT_ID, r.id);
  }
  w_->Set(c("?WHAT:MAKE:RADIO2"), Prop::Disable, page_.rows().empty() ? 1L : 0L);
  w_->Display();
}

void SoftwareWizard::loadList(void (CataloguePage::*how)()) {
  rt::WaitCursor cursor;
  page_.SetSize(w_->VisibleRows(c("?LIST")));
  (page_.*how)();
  if (page_.failed()) {
    core::SaveFileError();
    core::ShowWarning(35, "SSoft");
    close();
    return;
  }
  if (page_.rows().empty()) files::Clear(SSFT);
  showList();
}

void SoftwareWizard::locate() {
  const std::string ch = core::KeyCharacter(rt::Keycode(), rt::KeyChar());
  if (ch.empty()) return;
  const long next = page_.current() + 1;
  const auto& rows = page_.rows();
  if (next >= 1 && next <= static_cast<long>(rows.size()) &&
      text::KeyEqual(text::Clip(rows[static_cast<size_t>(next - 1)].name, 1), ch)) {
    page_.SetCurrent(next);
    showList();
    return;
  }
  rt::WaitCursor cursor;
  page_.From(ch);
  showList();
}

void SoftwareWizard::serveToolbar() {
  if (core::HoldsRecordToolbar(*w_)) return;
  core::ClaimRecordToolbar(*w_);
  using namespace core::record_button;
  const std::pair<int, long> tips[] = {{Last, 31}, {First, 32}, {NextPage, 33}, {PreviousPage, 34},
                                       {NextRecord, 30}, {PreviousRecord, 35}, {Insert, 36}};
  for (const auto& [b, t] : tips) core::SetRecordButtonTip(b, core::WindowText(t));
  for (int b = Last; b <= Button2010; ++b) core::EnableRecordButton(b, true);
  core::EnableRecordButton(Ditto, false);
}

void SoftwareWizard::toolbarButton(int button) {
  using namespace core::record_button;
  const long page = w_->VisibleRows(c("?LIST"));
  switch (button) {
    case Last: loadList(&CataloguePage::Bottom); break;
    case First: loadList(&CataloguePage::Top); break;
    case NextPage: page_.Down(page); showList(); break;
    case PreviousPage: page_.Up(page); showList(); break;
    case NextRecord: page_.Down(1); showList(); break;
    case PreviousRecord: page_.Up(1); showList(); break;
    default: break;
  }
}

void SoftwareWizard::onFileNext() {
  if (!s_.inLine && text::Trim(s_.fileName).empty()) {
    rt::Beep();
    w_->Select(c("?WSOFT:FILE"));
    return;
  }
  if (!s_.inLine) collector::DataFileName_WS = s_.fileName + (s_.tableIncluded ? kSoftwareTable : "");
  ShowStep(*w_, "?SHEET", kBusyStep);
  startRun();
}

void SoftwareWizard::fail(std::string text) {
  if (files::InTransaction()) files::Rollback();
  ImportFailure(text);
  close();
}

bool SoftwareWizard::commit() {
  files::Commit();
  if (files::ErrorCode() == 0) return true;
  fail(files::ErrorText() + " " + core::DataFileName_HWIZ);
  return false;
}

void SoftwareWizard::startRun() {
  if (!s_.inLine) {
    if (OpenHandOver(WS) != 0) {
      fail(files::ErrorText() + " " + collector::DataFileName_WS);
      return;
    }
    s_.openedSoftware = true;
  }
  if (s_.stopQuestion == 0) {
    files::Logout(5, {&SSFT, &core::HWIZ});
    if (files::ErrorCode() != 0) {
      fail(files::ErrorText());
      return;
    }
  }
  progress_ = 0;
  w_->Set(c("?PROGRESS"), Prop::RangeLow, 0L);
  w_->Set(c("?PROGRESS"), Prop::RangeHigh, static_cast<long>(files::Records(WS)));
  w_->Set(c("?PROGRESS"), Prop::Progress, 0L);
  files::Set(WS, "WS:BY_ID");
  walk();
}

void SoftwareWizard::walk() {
  for (;;) {
    files::Next(WS);
    const int err = files::ErrorCode();
    if (err == files::kNoRecord) break;
    if (err != 0) {
      fail(files::ErrorText() + " " + collector::DataFileName_WS);
      return;
    }
    w_->Set(c("?PROGRESS"), Prop::Progress, ++progress_);
    const std::string name(text::TrimRight(files::GetString(WS, "WS:NAME")));
    if (name.empty() || MappingExists(name)) continue;
    if (s_.stopQuestion != 0) {
      s_.name = name;
      w_->Set(c("?WHAT:MAKE:RADIO2"), Prop::Disable, files::Records(SSFT) == 0 ? 1L : 0L);
      ShowStep(*w_, "?SHEET", kDecisionStep);
      w_->Display();
      return;
    }
    LetOthersRun();
    long id = 0;
    auto failure = AddCatalogueEntry(name, id);
    if (!failure) failure = AddMapping(MappingRow{.name = name, .softId = id});
    if (failure) {
      fail(*failure);
      return;
    }
    LetOthersRun();
  }
  finish();
}

void SoftwareWizard::finish() {
  if (files::InTransaction() && !commit()) return;
  if (s_.inLine) {
    s_.result = 1;
    close();
    return;
  }
  ShowStep(*w_, "?SHEET", kFinalStep);
  w_->Display();
}

void SoftwareWizard::decide() {
  const std::string collected(text::TrimRight(files::GetString(WS, "WS:NAME")));
  switch (s_.whatMake) {
    case kImport: {
      // a blank entry name would be outside the name key: never listed
      if (text::Trim(s_.name).empty()) {
        rt::Beep();
        w_->Select(c("?NAME:2"));
        return;
      }
      ShowStep(*w_, "?SHEET", kBusyStep);
      files::Logout(5, {&SSFT, &core::HWIZ});
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText());
        return;
      }
      long id = 0;
      auto failure = AddCatalogueEntry(s_.name, id);
      if (!failure) failure = AddMapping(MappingRow{.name = collected, .softId = id});
      if (failure) {
        fail(*failure);
        return;
      }
      if (!commit()) return;
      walk();
      break;
    }
    case kLink:
      if (files::Records(SSFT) == 0) return;
      ShowStep(*w_, "?SHEET", kListStep);
      loadList(&CataloguePage::Refresh);
      break;
    case kSkip:
      walk();
      break;
    case kIgnore: {
      ShowStep(*w_, "?SHEET", kBusyStep);
      files::Logout(5, {&core::HWIZ});
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText());
        return;
      }
      if (auto failure = AddMapping(MappingRow{.name = collected})) {
        fail(*failure);
        return;
      }
      if (!commit()) return;
      walk();
      break;
    }
    default:
      break;
  }
}

void SoftwareWizard::link() {
  if (page_.current() < 1) {
    rt::Beep();
    return;
  }
  // read again: another station may have changed the entry meanwhile
  files::Reget(SSFT, page_.rows()[static_cast<size_t>(page_.current() - 1)].position);
  if (files::ErrorCode() != 0) {
    core::SaveFileError();
    core::ShowWarning(35, "SSoft");
    loadList(&CataloguePage::Refresh);
    return;
  }
  const long id = static_cast<long>(files::GetInt(SSFT, core::SSFT_ID));
  const std::string collected(text::TrimRight(files::GetString(WS, "WS:NAME")));
  ShowStep(*w_, "?SHEET", kBusyStep);
  files::Logout(5, {&core::HWIZ});
  if (files::ErrorCode() != 0) {
    fail(files::ErrorText());
    return;
  }
  if (auto failure = AddMapping(MappingRow{.name = collected, .softId = id})) {
    fail(*failure);
    return;
  }
  if (!commit()) return;
  walk();
}

void SoftwareWizard::exitRoutine() {
  if (files::InTransaction()) files::Rollback();
  core::ReleaseRecordToolbar(*w_);
  core::FileClose_HWIZ();
  core::FileClose_SSFT();
  if (s_.openedSoftware) CloseHandOver(WS);
  w_->Close();
  frame_.response = core::response::Cancelled;
  frame_.Leave();
}

}  // namespace

long Wizard_Software(long inLine) { return SoftwareWizard(inLine).Run(); }

}  // namespace kest::import
