// The software-list wizard: every program name of WS gets a mapping row in
// HWIZ, with a catalogue entry of its own made without questions, or
// decided name by name (a corrected name, a link to an entry picked from
// the catalogue, skip, ignore).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/browse.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/record_toolbar.h"
#include "core/registry_paths.h"
#include "core/warnings.h"
#include "core/window_texts.h"
#include "import/import.h"
#include "import/list_wizard.h"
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

constexpr long kChooseProgram = 8152;  // no catalogue entry highlighted to link to

// The catalogue list holds one page of SSFT in name order, read anew from
// the file at every move, so its cost does not grow with the catalogue.
class CataloguePage {
 public:
  // The position lets the file be set back on this very record, which a name alone could not do if
  // two entries shared it. Its record part also serves to recognise the record when it is read
  // again.
  struct Row {
    std::string name;
    long id = 0;
    files::Position position;
  };

  // Never below 1: with a size of 0 the loads would read nothing and a filled catalogue would look
  // empty. It takes effect at the next load and does not trim the rows already held.
  void SetSize(long rows) { size_ = rows < 1 ? 1 : rows; }
  const std::vector<Row>& rows() const { return rows_; }
  long current() const { return current_; }
  // Rows count from 1, and 0 means there is no row to highlight. The empty case is split off
  // because clamp needs its upper bound to be no less than its lower one.
  void SetCurrent(long row) { current_ = rows_.empty() ? 0 : std::clamp(row, 1L, static_cast<long>(rows_.size())); }
  bool failed() const { return failed_; }

  // Page at the current row's record (the start when the page is empty).
  void Refresh() {
    // Without a highlighted row there is no position to return to. Otherwise the page is read from
    // that record onward, so the highlight ends up in the first row unless too few records follow
    // it.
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
    // After Set on the key with no start value, the first Previous delivers the last record, so
    // the same call serves Top and Bottom and only the reading direction differs.
    files::Set(SSFT, core::SSFT_BY_NAME);
    rows_.clear();
    read(size_, false, nullptr);
    current_ = static_cast<long>(rows_.size());
  }
  // From the first name not less than text.
  void From(std::string_view text) {
    // The whole record is cleared before the name goes in, so nothing left from the entry shown
    // before takes part in the search. The buffer is overwritten by this, and showList fills it
    // again for the highlighted row.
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
    // With a size of 10 and only 3 records left to the end of the file, 7 are missing and are read
    // backward in front of those 3.
    const long missing = size_ - static_cast<long>(rows_.size());
    if (missing > 0) {
      // Nothing lies at or after the starting point, so there is no first row to read back from;
      // the last page of the catalogue is taken instead.
      if (rows_.empty()) {
        files::Set(SSFT, core::SSFT_BY_NAME);
        read(size_, false, nullptr);
      } else {
        // A copy, not a reference: read inserts at the front of rows_, which would leave a
        // reference to the old first row dangling.
        const files::Position first = rows_.front().position;
        files::Reset(SSFT, first);
        read(missing, false, &first);
      }
    }
    // The last row is only the fallback. It stands when the record to keep is no longer found
    // among the rows, and From replaces it with its own choice.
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
      // Reaching either end of the file is a normal stop, and the caller learns of it from the
      // smaller count returned. Other errors set failed_, which nothing resets and which loadList
      // checks.
      if (err == files::kNoRecord) break;
      if (err != 0) {
        failed_ = true;
        break;
      }
      Row r{std::string(text::TrimRight(files::GetString(SSFT, core::SSFT_NAME))),
            static_cast<long>(files::GetInt(SSFT, core::SSFT_ID)), files::GetPosition(SSFT, core::SSFT_BY_NAME)};
      // Recognised by record and not counted, so the caller still gets n new rows.
      if (skip && r.position.record == skip->record) {
        skip = nullptr;
        continue;
      }
      // Only the first record read can be the one to skip. If it was deleted meanwhile, the first
      // read brings a different record, which is kept.
      skip = nullptr;
      if (forward) {
        rows_.push_back(std::move(r));
        if (static_cast<long>(rows_.size()) > size_) rows_.erase(rows_.begin());
      } else {
        // Reading backward yields names in descending order, so each goes in front of the one
        // before it and the page stays ascending.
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
    // The row count before reading is needed below to work out how many rows were pushed out.
    const long before = static_cast<long>(rows_.size());
    // Counted in the old page's rows, so it may fall below 1 or past the last row until it is
    // corrected at the end.
    const long target = current_ + (down ? n : -n);
    const long want = n > 1 ? n : (target < 1 || target > before ? 1 : 0);
    long got = 0;
    if (want > 0) {
      // Reading goes on from the outermost row, not from the highlight. The position is copied
      // because read changes rows_, and it is also passed as the record to skip, since the first
      // step delivers it again.
      const files::Position edge = down ? rows_.back().position : rows_.front().position;
      files::Reset(SSFT, edge);
      got = read(want, down, &edge);
    }
    // the rows read in at one end pushed as many out at the other
    const long dropped = before + got - static_cast<long>(rows_.size());
    // Going down, rows dropped at the top shift the target up: on row 10 of 10, one step gives
    // target 11, one row read and one dropped, so row 10 again with the next name in it. Going up,
    // rows added in front shift it down: from row 1, target 0 plus 1 read gives row 1. At the end
    // of the file nothing is read and SetCurrent holds the highlight on the outer row.
    SetCurrent(down ? target - dropped : target + got);
  }

  std::vector<Row> rows_;
  long current_ = 0;
  long size_ = 10;
  bool failed_ = false;
};

const HandOverList kPrograms{&WS, &collector::DataFileName_WS, kSoftwareTable, "WS:BY_ID", "WS:NAME",
                             "?WSOFT:FILE", "?NEXT3", 2145};

const ListWizardLook kLook{"P33$WINDOW",
                           "Импорт списка ПО(1026)",
                           1026,
                           "App.ico",
                           false,
                           "?TABLIST",
                           "Мультитабличный(2104) файл",
                           2104,
                           "Импорт данн(2127)ых",
                           "Ждите,(2108) идет обработка...",
                           "Мастер успешно заве( 2107)ршил свою работу.",
                           "Готово(2106)"};

// ListWizard drives the run through the overrides below. Each collected name passes through ask
// and decide, or through importAlone; choosing to link leads from decide to the list step and is
// finished by link. s_ holds the answers bound to the controls, while page_ holds the rows behind
// ?LIST.
class SoftwareWizard : public ListWizard {
 public:
  explicit SoftwareWizard(long inLine) : ListWizard(inLine, kPrograms) {}

 private:
  void openFiles() override;
  void closeFiles() override;
  rt::WindowDesc describe() override;
  void prepare() override;
  bool onEvent(const rt::Event& e) override;
  // The two files importAs writes to. decide opens its transaction on them, so that an entry and
  // its mapping are kept together.
  std::vector<const files::Declaration*> runFiles() const override { return {&SSFT, &core::HWIZ}; }
  void ask(const std::string& collected) override;
  std::optional<std::string> importAlone(const std::string& collected) override;
  void decide() override;
  void link() override;
  // A catalogue entry of the name, and the collected name's mapping to it.
  std::optional<std::string> importAs(const std::string& name, const std::string& collected);
  void showList();
  void loadList(void (CataloguePage::*how)());
  void locate();
  void serveToolbar();
  void toolbarButton(int button);

  CataloguePage page_;
  bool toolbar_ = false;  // the record toolbar serves the list
};

rt::WindowDesc SoftwareWizard::describe() {
  rt::WindowDesc d = ListWizardWindow(kLook, kPrograms, s_);

  On(rt::AddControl(d, "?PICTURE3", ControlType::Image, {10, 24, 70, 160}), "?TABDECIDE").icon = "Wfsch256.gif";
  On(rt::AddControl(d, "?NAME:2:PROMPT", ControlType::Prompt, {90, 24, 198, 10}, "Маст(2142)ер готов импортировать наименование ПО:", 2142), "?TABDECIDE");
  AddEntry(d, "?NAME:2", {90, 36, 198, 11}, "?TABDECIDE", "@s255", rt::Bind(s_.name));
  // The order counts: the second choice is the radio button that ask and showList disable by name
  // when there is nothing to link to.
  AddWhatMake(d, s_, {90, 56, 198, 62},
              {{"Импортировать название(2143)", 2143},
               {"Связать с существующим(2134)", 2134},
               {"Пропустить(2135)", 2135},
               {"Игнорировать(2144)", 2144}});
  On(rt::AddControl(d, "?NEXT2", ControlType::Button, {220, 172, 68, 14}, "Дальше >>>(2105)", 2105), "?TABDECIDE").defaultButton = true;

  On(rt::AddControl(d, "?NAME:PROMPT", ControlType::Prompt, {10, 24, 120, 10}, "Наименование(1971) ПО:", 1971), "?TABLIST");
  // Bound to the same s_.name as the entry of the deciding step, so a correction typed there shows
  // here as well.
  AddEntry(d, "?NAME", {10, 36, 278, 11}, "?TABLIST", "@s255", rt::Bind(s_.name));
  {
    auto& l = On(rt::AddControl(d, "?LIST", ControlType::List, {10, 52, 278, 114}), "?TABLIST");
    // The control is given one page of rows and cannot scroll through the catalogue itself; it
    // reports scrolling as events, which onEvent turns into moves of page_.
    l.imm = true;
    l.vscroll = true;
    l.msgNumber = 21;
    l.alerts = {rt::key::MouseRight, rt::key::Character};
    // Letters and digits are alerted one by one so that typing in the list arrives as AlertKey and
    // reaches locate.
    for (char ch = 'A'; ch <= 'Z'; ++ch) l.alerts.push_back(rt::key::Letter(ch));
    for (char ch = '0'; ch <= '9'; ++ch) l.alerts.push_back(rt::key::Letter(ch));
  }
  On(rt::AddControl(d, "?NEXT3", ControlType::Button, {220, 172, 68, 14}, "Дальше(2105) >>>", 2105), "?TABLIST").defaultButton = true;

  AddFinalStep(d, kLook);
  return d;
}

bool SoftwareWizard::onEvent(const rt::Event& e) {
  // Runs at every event once the list has been selected for the first time, so the toolbar is
  // claimed again if another window took it in between.
  if (toolbar_) serveToolbar();
  // Toolbar buttons arrive as Accepted like the window's own controls and are told apart only by
  // their numbers, which start at Insert. This has to come before the switch, where Accepted falls
  // to the default.
  if (e.code == EventCode::Accepted && e.control >= core::record_button::Insert) {
    toolbarButton(e.control);
    return true;
  }
  switch (e.code) {
    case EventCode::OpenWindow:
      loadList(&CataloguePage::Refresh);
      return true;
    case EventCode::Selected:
      if (e.control == c("?LIST") && !toolbar_) {
        toolbar_ = true;
        serveToolbar();
      }
      return true;
    case EventCode::NewSelection:
      if (e.control != c("?LIST")) return false;
      // The control has already moved its highlight; page_ has to follow, since link and the moves
      // go by page_.current().
      page_.SetCurrent(w_->GetLong(e.control, Prop::Selected));
      showList();
      return true;
    case EventCode::ScrollDown: page_.Down(1); showList(); return true;
    case EventCode::ScrollUp: page_.Up(1); showList(); return true;
    case EventCode::PageDown: page_.Down(w_->VisibleRows(c("?LIST"))); showList(); return true;
    case EventCode::PageUp: page_.Up(w_->VisibleRows(c("?LIST"))); showList(); return true;
    case EventCode::ScrollTop: loadList(&CataloguePage::Top); return true;
    case EventCode::ScrollBottom: loadList(&CataloguePage::Bottom); return true;
    case EventCode::AlertKey:
      // a right click opens no menu; a letter steps or reloads
      if (e.control == c("?LIST") && rt::Keycode() != rt::key::MouseRight) locate();
      return true;
    case EventCode::GainFocus:
    case EventCode::Sized:
      // The page is read anew because entries may have changed while another window was in front
      // and because a new size changes the number of visible rows. While the window is accepting
      // all its controls in one go, the list is left alone.
      if (w_->GetLong(0, Prop::AcceptAll) == 0) loadList(&CataloguePage::Refresh);
      return true;
    default:
      return false;
  }
}

void SoftwareWizard::openFiles() {
  core::FileOpen_HWIZ();
  core::FileOpen_SSFT();
}

void SoftwareWizard::closeFiles() {
  core::ReleaseRecordToolbar(*w_);
  core::FileClose_HWIZ();
  core::FileClose_SSFT();
}

// The heading is looked up at run time, so the format is put together here and not in describe.
// The picture shows at most 80 characters of a name.
void SoftwareWizard::prepare() { w_->Set(c("?LIST"), Prop::Format, "160L(2)|M~" + core::WindowText(2140) + "~@s80@"); }

void SoftwareWizard::showList() {
  std::vector<rt::ListRow> rows;
  for (const auto& r : page_.rows()) rows.push_back(rt::ListRow{{r.name}});
  w_->SetRows(c("?LIST"), std::move(rows));
  // Set after the rows, since the number refers to the rows just handed over.
  w_->Set(c("?LIST"), Prop::Selected, page_.current());
  if (page_.current() >= 1) {
    const auto& r = page_.rows()[static_cast<size_t>(page_.current() - 1)];
    // Puts the highlighted entry into the record buffer, as if it had just been read. Only name
    // and id are filled, which is why link reads the record again.
    files::SetString(SSFT, core::SSFT_NAME, r.name);
    files::SetInt(SSFT, core::SSFT_ID, r.id);
  }
  w_->Set(c("?WHAT:MAKE:RADIO2"), Prop::Disable, page_.rows().empty() ? 1L : 0L);
  w_->Display();
}

void SoftwareWizard::loadList(void (CataloguePage::*how)()) {
  rt::WaitCursor cursor;
  // Comes before the load because Refresh, Top and Bottom read as many records as the size says.
  page_.SetSize(w_->VisibleRows(c("?LIST")));
  (page_.*how)();
  if (page_.failed()) {
    // The error is saved before the warning is put together, as later file calls would replace it.
    // A failed load closes the wizard without showing the partly read page.
    core::SaveFileError();
    core::ShowWarning(35, "SSoft");
    close();
    return;
  }
  // With no row to highlight showList leaves the buffer as it is, so the values of an earlier
  // entry are wiped here.
  if (page_.rows().empty()) files::Clear(SSFT);
  showList();
}

void SoftwareWizard::locate() {
  const std::string ch = core::KeyCharacter(rt::Keycode(), rt::KeyChar());
  if (ch.empty()) return;
  const long next = page_.current() + 1;
  const auto& rows = page_.rows();
  // Pressing the same letter again steps through its names: with Alpha highlighted and Atlas below
  // it, A moves to Atlas; if the next row is Base, A searches from the start of the letter again.
  // The range check also covers the last row and an empty page, where there is no next row to
  // compare.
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
  // Makes the call cheap enough to repeat at each event: tips and buttons are set only when the
  // toolbar is newly claimed.
  if (core::HoldsRecordToolbar(*w_)) return;
  core::ClaimRecordToolbar(*w_);
  using namespace core::record_button;
  const std::pair<int, long> tips[] = {{Last, 31}, {First, 32}, {NextPage, 33}, {PreviousPage, 34},
                                       {NextRecord, 30}, {PreviousRecord, 35}, {Insert, 36}};
  for (const auto& [b, t] : tips) core::SetRecordButtonTip(b, core::WindowText(t));
  // Counts through the button numbers, so it depends on their order in record_button. Ditto is
  // switched off afterwards, or the loop could turn it on again.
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

void SoftwareWizard::ask(const std::string& collected) {
  // Only a proposal that the user may edit; the mapping is still written under the collected name.
  s_.name = collected;
  w_->Set(c("?WHAT:MAKE:RADIO2"), Prop::Disable, files::Records(SSFT) == 0 ? 1L : 0L);
}

std::optional<std::string> SoftwareWizard::importAs(const std::string& name, const std::string& collected) {
  long id = 0;
  // The entry comes first because the mapping needs the id it returns. The function neither opens
  // nor commits a transaction; decide does both around it.
  auto failure = AddCatalogueEntry(name, id);
  if (!failure) failure = AddMapping(MappingRow{.name = collected, .softId = id});
  return failure;
}

std::optional<std::string> SoftwareWizard::importAlone(const std::string& collected) {
  return importAs(collected, collected);
}

void SoftwareWizard::decide() {
  // Taken from the run and not from s_.name, which may hold a corrected name. If Alpha 1 is
  // corrected to Alpha, the new entry is called Alpha and the mapping row for Alpha 1 points to
  // it.
  const std::string name = collected();
  switch (s_.whatMake) {
    case kImport: {
      // a blank entry name would be outside the name key: never listed
      if (text::Trim(s_.name).empty()) {
        RefuseFor(*w_, c("?NAME:2"), core::kTypeTheName);
        return;
      }
      ShowStep(*w_, "?SHEET", kBusyStep);
      // From here on a failure goes through fail, and walk is reached only after commit succeeded,
      // so the run does not move on past a name that was not written.
      files::Logout(5, runFiles());
      if (files::ErrorCode() != 0) {
        fail(files::ErrorText());
        return;
      }
      if (auto failure = importAs(s_.name, name)) {
        fail(*failure);
        return;
      }
      if (!commit()) return;
      walk();
      break;
    }
    case kLink:
      // Repeats the check behind the disabled radio button, so an empty catalogue never leads to
      // the list step.
      if (files::Records(SSFT) == 0) return;
      ShowStep(*w_, "?SHEET", kLinkStep);
      // No walk here: the name stays undecided until link is called with a row highlighted.
      loadList(&CataloguePage::Refresh);
      break;
    case kSkip:
      walk();
      break;
    case kDoNotImport:
      ShowStep(*w_, "?SHEET", kBusyStep);
      // The mapping row names no catalogue entry, which records the decision to ignore; skipping
      // writes no row at all.
      if (!writeAlone(MappingRow{.name = name})) return;
      walk();
      break;
    default:
      break;
  }
}

void SoftwareWizard::link() {
  if (page_.current() < 1) {
    RefuseFor(*w_, c("?LIST"), kChooseProgram);
    return;
  }
  // read again: another station may have changed the entry meanwhile
  files::Reget(SSFT, page_.rows()[static_cast<size_t>(page_.current() - 1)].position);
  if (files::ErrorCode() != 0) {
    core::SaveFileError();
    core::ShowWarning(35, "SSoft");
    // The wizard stays on the list step with a fresh page, so another entry can be chosen for the
    // same name.
    loadList(&CataloguePage::Refresh);
    return;
  }
  // Taken from the record just read, not from the page row, which may be older.
  const long id = static_cast<long>(files::GetInt(SSFT, core::SSFT_ID));
  const std::string name = collected();
  ShowStep(*w_, "?SHEET", kBusyStep);
  if (!writeAlone(MappingRow{.name = name, .softId = id})) return;
  walk();
}

}  // namespace

long Wizard_Software(long inLine) { return SoftwareWizard(inLine).Run(); }

}  // namespace kest::import
