// The report manager: the report files of the report folder as a tree (a
// root line, a folder per report kind, the reports of each kind), from
// which a report is printed, made or changed in the designer, or deleted.
// Each print or design starts the kind's launcher on a thread of its own;
// the manager does not wait for it.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/lang_text.h"
#include "core/procedure_frame.h"
#include "core/refusal.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_scaler.h"
#include "designer/base/texts.h"
#include "designer/engine/report_tree.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"
#include "reports/report_kinds.h"
#include "reports/report_manager.h"
#include "reports/standard_install.h"

#include "reports/archive_view.h"

namespace kest::reports {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

namespace {

// Section passed with each text key in Kit. The window's saved settings are read and written under
// kManagerSection instead.
constexpr std::string_view kSection = "ReportManager";
constexpr long kWatchInterval = 50;  // hundredths of a second between looks at the folder while a designer is open
constexpr long kChooseAKind = 8041;    // a report to make or change with no kind or report highlighted
constexpr long kChooseAReport = 8042;  // a report to print with nothing highlighted

// The numbers follow the order in which ManagerWindow adds its controls. The descriptions carry no
// number of their own, so a control added or moved there must be added or moved here too. Counting
// starts at 1 because 0 addresses the window itself, as in the calls that set its timer.
enum Control {
  kSheet = 1,
  kTab,
  kTree,
  kPrintButton,
  kNewButton,
  kChangeButton,
  kDeleteButton,
  kCloseButton,
};

// Builds the description that Open creates the window from. The number in brackets at the end of a
// text repeats its titleNumber or textNumber, so change the two together.
rt::WindowDesc ManagerWindow() {
  rt::WindowDesc d;
  d.label = "P1$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Менеджер отчетов(2040)";
  d.titleNumber = 2040;
  d.icon = "Report.ico";
  d.at = {0, 0, 340, 220};
  d.resizable = true;
  // smaller than designed, its buttons and lists would pile up
  d.minWidth = 340;
  d.minHeight = 220;
  d.centered = true;
  auto add = [&d](rt::ControlDesc c) { d.controls.push_back(std::move(c)); };
  add(rt::Control("?CURRENTTAB", ControlType::Sheet, {4, 4, 332, 190}));
  rt::ControlDesc tab = rt::Control("?TAB1", ControlType::Tab, {4, 4, 332, 190}, "Отчеты(8000)");
  tab.textNumber = 8000;
  tab.parent = "?CURRENTTAB";
  add(tab);
  rt::ControlDesc list = rt::Control("?TREECONTROL", ControlType::List, {10, 20, 320, 168});
  list.parent = "?TAB1";
  list.vscroll = true;
  add(list);
  struct ButtonRow {
    const char* use;
    const char* icon;
    const char* text;
    int number;
    long x;
  };
  // The buttons are 64 wide and step by 66, which leaves a gap of 2. Close stands apart at 272 and
  // ends at 336, level with the right edge of the sheet (4 + 332).
  for (const ButtonRow& b : {ButtonRow{"?RTREPORTSELECTBUTTON", "print.gif", "&Печать(19)", 19, 4},
                             ButtonRow{"?RTREPORTINSERTBUTTON", "new.gif", "&Новый(10)", 10, 70},
                             ButtonRow{"?RTREPORTCHANGEBUTTON", "edit.gif", "&Править(11)", 11, 136},
                             ButtonRow{"?RTREPORTDELETEBUTTON", "delete.gif", "&Удалить(12)", 12, 202}}) {
    rt::ControlDesc c = rt::Control(b.use, ControlType::Button, {b.x, 198, 64, 16}, b.text);
    c.textNumber = b.number;
    c.icon = b.icon;
    add(c);
  }
  rt::ControlDesc close = rt::Control("?CLOSE", ControlType::Button, {272, 198, 64, 16}, "&Закрыть(20)");
  close.textNumber = 20;
  add(close);
  return d;
}

// The fallback is kept as text because GETINI takes it in place of a missing setting; Open turns
// the result into a number. The order of kColumns is the order of the columns in ListFormat and of
// widths_.
struct ColumnSetting {
  const char* key;
  const char* fallback;
};
constexpr ColumnSetting kColumns[5] = {{"ReportColumnWidth", "160"},
                                       {"FileColumnWidth", "60"},
                                       {"DateColumnWidth", "38"},
                                       {"TimeColumnWidth", "26"},
                                       {"SizeColumnWidth", "36"}};

std::string Kit(std::string_view english, std::string_view russian, std::string_view key) {
  return designer::ReportKitText(english, russian, key, kSection);
}

// Builds the list's column format from five widths and translated headings. The number between the
// # signs is the place of the shown value in the row that Open's list source returns: #7# is
// DISPLAY, #1# FILENAME, #3# FILEDATE, #4# FILETIME and #5# FILESIZE.
std::string ListFormat(const long widths[5]) {
  const std::string h1 = Kit("Report", "Отчет", "ReportHeaderText");
  const std::string h2 = Kit("File", "Файл", "FileHeaderText");
  const std::string h3 = Kit("Date", "Дата", "DateHeaderText");
  const std::string h4 = Kit("Time", "Время", "TimeHeaderText");
  const std::string h5 = Kit("Size", "Размер", "SizeHeaderText");
  auto w = [widths](int i) { return std::to_string(widths[i]); };
  return w(0) + "L|MIT~" + h1 + "~L(20)@s64@#7#" + w(1) + "L(1)|M~" + h2 + "~C(0)@s120@#1#" + w(2) + "C|M~" + h3 +
         "~@D17b@#3#" + w(3) + "C|M~" + h4 + "~@T1b@#4#" + w(4) + "R(1)|M~" + h5 + "~C(0)@N9b@#5#";
}

// The text of the number between a description's first "(" and the next ")".
std::string TranslateDescription(const std::string& description) {
  const auto open = description.find('(');
  const auto close = open == std::string::npos ? std::string::npos : description.find(')', open);
  // Without a complete pair of brackets the description comes back unchanged.
  if (close == std::string::npos) return description;
  // For "Структура предприятия(3100)" the brackets are five characters apart, so four are taken
  // and n is 3100. The result is text 3100 alone; the words before the bracket are dropped.
  const long n = std::atol(description.substr(open + 1, close - open - 1).c_str());
  return std::string(text::TrimRight(core::LangText(n)));
}

// One run of the manager window. The tree engine fills lines_ through a pointer in tree_, and the
// list on the window reads the same lines_, so a change to a line shows after Redisplay. Starting
// a designer sets pending_, a folder snapshot and the window's timer; the timer and the window's
// return to focus then refill the tree. Settings are read at the start and compared again in
// Closing.
class Manager {
 public:
  void Run();

 private:
  void Open();
  void ApplySavedSelection();
  void Activate();
  void Design(bool change);
  void ReturnFromDesigner();
  void ContextMenu();
  void Closing();
  long Selected() const { return window_->GetLong(kTree, Prop::Selected); }
  long Lines() const { return static_cast<long>(lines_.size()); }
  // Line numbers start at 1, and 0 means nothing is highlighted, so that and a number past the end
  // give nullptr. The pointer leads into lines_ and must not be kept across a Fill.
  designer::ReportTreeLine* Line(long n) {
    return n >= 1 && n <= Lines() ? &lines_[static_cast<std::size_t>(n - 1)] : nullptr;
  }
  void Redisplay() { window_->Display(kTree); }

  core::ProcedureFrame frame_;
  std::unique_ptr<rt::Window> window_;
  core::WindowScaler scaler_;
  designer::ReportTree tree_;
  std::vector<designer::ReportTreeLine> lines_;
  // Widths as read from the settings, kept so that Closing can tell which columns were changed.
  long widths_[5] = {};
  long selectedReport_ = 1;
  long sortOrder_ = 0, sortDirection_ = 0;
  // Line count and highlighted line at the moment a designer was started; ReturnFromDesigner
  // compares the refilled tree with them.
  long keptLines_ = 0, keptSelected_ = 0;
  int pending_ = 0;  // 1 New, 2 Change: a designer was started from here
  // While that designer is open the folder is watched, so a report saved
  // there shows at once, with its new time.
  rt::ThreadId designer_ = 0;
  std::string folderState_;
  // Gives the folder's content as text, one "name|time|size" line per entry, so that two looks can
  // be compared as strings. A folder that cannot be read gives an empty text instead of an
  // exception.
  std::string FolderState() const {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(designer::ReportTreeFolder(tree_), ec), end; !ec && it != end; it.increment(ec)) {
      // A separate error code per entry: a file that vanishes during the look must not end the
      // loop, which stops when ec is set.
      std::error_code e;
      const auto when = fs::last_write_time(it->path(), e).time_since_epoch().count();
      const auto size = fs::is_regular_file(it->path(), e) ? fs::file_size(it->path(), e) : 0;
      entries.push_back(it->path().filename().string() + "|" + std::to_string(when) + "|" + std::to_string(size));
    }
    // The order in which a directory is listed is unspecified; unsorted, the same content could
    // look like a change.
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const std::string& e : entries) state += e + "\n";
    return state;
  }
  // One look per timer tick. The folder is compared before the thread is checked, so what was
  // saved before the look is still shown when the designer has already ended.
  void WatchDesigner() {
    if (pending_ == 0) return;
    const std::string now = FolderState();
    if (now != folderState_) {
      folderState_ = now;
      // ReturnFromDesigner clears pending_. It is put back so that later saves in the same
      // designer, and the next return of focus, are still noticed.
      const int kept = pending_;
      ReturnFromDesigner();
      pending_ = kept;
      Redisplay();
    }
    if (!rt::ThreadAlive(designer_)) window_->Set(0, Prop::Timer, 0L);
  }
  // Set by whichever comes first, the window's opening or its first focus, so the saved selection
  // is applied once and does not override the user's own later.
  bool selectionApplied_ = false;
  std::vector<StandardStatus> standard_;
  // Refills the tree and then amends the standard reports' lines; refill through this method so
  // that the second step is not missed.
  void Fill() {
    designer::ReportTreeFill(tree_);
    AmendStandardLines(tree_, standard_);
  }
  // A standard report the user deletes stays deleted: the install record
  // says so before the tree is shown again.
  void DeleteSelected() {
    // Both the delete button and the context menu come through here, so the install record is
    // brought up to date on either path.
    designer::ReportTreeDeleteFile(tree_);
    RecordDeletedStandardReports(designer::ReportTreeFolder(tree_), standard_);
    AmendStandardLines(tree_, standard_);
  }
};

// The report types, folder, sort order and root name must be in tree_ before Open, which installs
// the standard reports and fills the tree from them.
void Manager::Run() {
  designer::ReportKitLanguage = "Other";
  designer::ReportTreeInit(tree_);
  tree_.TREECONTROL = kTree;
  tree_.REPORTTREEQUEUE = &lines_;
  *tree_.REPORTTYPES = {{std::string(kTreeKind), "Структура предприятия(3100)", 1},
                        {std::string(kHardKind), "Структура предприятия + оборудование(3101)", 1},
                        {std::string(kSoftKind), "Структура предприятия + программы(3102)", 1},
                        {std::string(kBHardKind), "Журнал перемещений оборудования(8700)", 1},
                        {std::string(kBSoftKind), "Журнал операций с программным обеспечением(8701)", 1}};
  sortOrder_ = core::GetIniNumber(kManagerSection, "SortOrder", 0, kManagerSettings);
  sortDirection_ = core::GetIniNumber(kManagerSection, "SortDirection", 0, kManagerSettings);
  // The tree holds these as single bytes while the loaded values stay long for the comparison in
  // Closing. A stored 300 would become 44 here, differ from the loaded value and be written back
  // as 44.
  tree_.SORTORDER = static_cast<std::uint8_t>(sortOrder_);
  tree_.SORTDIRECTION = static_cast<std::uint8_t>(sortDirection_);
  tree_.FINDPATH = std::string(kReportFolder);
  tree_.ROOTLEVELNAME = text::TrimRight(core::LangText(8000));
  for (designer::ReportType& t : *tree_.REPORTTYPES) t.TYPEDESCRIPTION = TranslateDescription(t.TYPEDESCRIPTION);

  Open();
  // Each event passes two switches: the first by event code, whatever the control, the second by
  // control.
  while (window_->Accept()) {
    const rt::Event& e = window_->event();
    const rt::KeyCode key = rt::Keycode();
    switch (e.code) {
      case EventCode::OpenWindow:
        if (!selectionApplied_) ApplySavedSelection();
        window_->Select(kTree);
        break;
      case EventCode::GainFocus:
        // This refills and selects but does not draw; the Redisplay below, or the one in
        // ApplySavedSelection, shows the result.
        if (pending_ != 0) ReturnFromDesigner();
        if (!selectionApplied_) {
          ApplySavedSelection();
        } else {
          Redisplay();
        }
        break;
      case EventCode::Sized:
        scaler_.Rescale();
        Redisplay();
        break;
      case EventCode::Timer:
        WatchDesigner();
        break;
      case EventCode::Rejected:
        Redisplay();
        core::RefuseValue(*window_, e.control);
        break;
      case EventCode::CloseWindow:
      case EventCode::CloseDown:
        // Runs while the window is still open, because it reads the column widths and the
        // highlighted line from the list control.
        Closing();
        if (e.code == EventCode::CloseDown) scaler_.Release();
        break;
      default:
        break;
    }
    switch (e.control) {
      case kSheet:
        if (e.code == EventCode::Accepted || e.code == EventCode::NewSelection ||
            e.code == EventCode::TabChanging || e.code == EventCode::Selected) {
          Redisplay();
        }
        break;
      case kTree:
        if (e.code == EventCode::NewSelection && key == rt::key::MouseRight) ContextMenu();
        if (e.code == EventCode::Expanded || e.code == EventCode::Contracted) {
          // Only a click on the expand box flips the line here. Activate flips a folder itself and
          // then posts the same events, so without this test the folder would flip twice and stay
          // as it was.
          if (window_->GetLong(kTree, Prop::MouseDownZone) == rt::kZoneExpandBox) {
            if (designer::ReportTreeLine* line = Line(window_->GetLong(kTree, Prop::MouseDownRow))) {
              // The sign of LEVEL holds the state: 1 is an open folder, -1 the same folder closed.
              line->LEVEL = -line->LEVEL;
            }
            // Cleared so that an event posted later by Activate is not taken for another click on
            // the box.
            window_->Set(kTree, Prop::MouseDownZone, 0L);
            Redisplay();
          }
        }
        if (e.code == EventCode::AlertKey) {
          if (key == rt::key::MouseLeft) {
            designer::ListMouseDown down{window_->GetLong(kTree, Prop::MouseDownRow),
                                         window_->GetLong(kTree, Prop::MouseDownZone),
                                         window_->GetLong(kTree, Prop::MouseDownField)};
            designer::ReportTreeHeaderClick(tree_, down);
            // The zone goes back to the list as the header click left it in down.
            window_->Set(kTree, Prop::MouseDownZone, down.zone);
          } else if (key == rt::key::Enter) {
            Activate();
          } else if (key == rt::key::MouseLeftDouble) {
            // The row under the mouse must be the highlighted one; otherwise a double click
            // elsewhere in the list would print or toggle a line that was not hit.
            if (window_->GetLong(kTree, Prop::MouseDownRow) == Selected()) Activate();
          }
        }
        break;
      case kPrintButton:
        if (e.code == EventCode::Accepted) Activate();
        break;
      case kNewButton:
        if (e.code == EventCode::Accepted) Design(false);
        break;
      case kChangeButton:
        if (e.code == EventCode::Accepted) Design(true);
        break;
      case kDeleteButton:
        if (e.code == EventCode::Accepted) {
          DeleteSelected();
        }
        break;
      case kCloseButton:
        if (e.code == EventCode::Accepted) {
          frame_.response = 2;
          // Posted rather than closed directly, so the button goes through Closing and saves the
          // settings like the other ways out.
          window_->Post(EventCode::CloseWindow);
        }
        break;
      default:
        break;
    }
  }
  core::SaveWindowPlace(core::SettingsFile, kManagerSection);
  window_->Close();
  frame_.Leave();
  window_.reset();
  // The window, whose list reads lines_, is gone by now, and the tree is ended before the lines it
  // points to are cleared.
  designer::ReportTreeKill(tree_);
  lines_.clear();
}

// Opens the window, restores its place and settings, then fills the tree. The list format needs
// the widths, so they are read before it is set.
void Manager::Open() {
  window_ = std::make_unique<rt::Window>(ManagerWindow());
  window_->Open();
  tree_.WINDOW = window_.get();
  for (int c : {0, static_cast<int>(kTab), static_cast<int>(kPrintButton), static_cast<int>(kNewButton),
                static_cast<int>(kChangeButton), static_cast<int>(kDeleteButton)}) {
    window_->Set(c, Prop::Text, text::TrimRight(window_->Get(c, Prop::Text)));
  }
  scaler_.Setup(*window_, 2);
  core::RestoreWindowPlace(core::SettingsFile, kManagerSection);
  // Rescaled after the place is restored, so that the controls fit the restored size and not the
  // designed one.
  scaler_.Rescale();

  for (int i = 0; i < 5; ++i) {
    widths_[i] = core::IniNumber(core::GETINI(kManagerSection, kColumns[i].key, kColumns[i].fallback, kManagerSettings));
  }
  selectedReport_ = core::GetIniNumber(kManagerSection, "SelectedReport", 1, kManagerSettings);
  window_->Set(kTree, Prop::Format, ListFormat(widths_));
  window_->SetListSource(kTree, rt::ListSource{[this] { return lines_.size(); }, [this](std::size_t i) {
                                                 const designer::ReportTreeLine& l = lines_[i];
                                                 // The order of these values is part of the contract
                                                 // with ListFormat, which names them by position
                                                 // counted from 1. Inserting one in the middle would
                                                 // shift the columns.
                                                 return rt::ListRow{{l.FILENAME, l.SHORTNAME,
                                                                     std::to_string(l.FILEDATE),
                                                                     std::to_string(l.FILETIME),
                                                                     std::to_string(l.FILESIZE),
                                                                     std::to_string(l.FILEATTRIB), l.DISPLAY,
                                                                     std::to_string(l.ICON), std::to_string(l.LEVEL)}};
                                               }});
  // These numbers are the ICON values of the lines: 1 root, 2 kind folder, 3 report. Other methods
  // tell the kinds of line apart by them.
  window_->Set(kTree, Prop::IconList, "~RMROOT.ICO", 1);
  window_->Set(kTree, Prop::IconList, "~RMFOLDER.ICO", 2);
  window_->Set(kTree, Prop::IconList, "~RMREPORT.ICO", 3);
  // Installed before the first Fill, so that reports just put into the folder are already in the
  // tree. The folders are then closed, and ApplySavedSelection reopens the one it needs.
  standard_ = InstallStandardReportsFor(tree_);
  Fill();
  designer::ReportTreeCollapseAll(tree_);
  // The AlertKey branch in Run depends on these three keys being alerted.
  window_->Alert(kTree, rt::key::Enter);
  window_->Alert(kTree, rt::key::MouseLeftDouble);
  window_->Alert(0, rt::key::MouseLeft);
}

void Manager::ApplySavedSelection() {
  selectionApplied_ = true;
  long n = selectedReport_;
  if (n >= 1 && n <= Lines()) {
    if (Line(n)->ICON == 3) {
      for (long up = n - 1; up >= 1; --up) {
        if (Line(up)->ICON == 2) {
          Line(up)->LEVEL = 1;
          break;
        }
      }
    }
  } else {
    n = 0;
  }
  window_->Set(kTree, Prop::Selected, n);
  Redisplay();
}

// Opens or closes a kind's folder, or prints a report. The root line, and a report whose type
// KindOf does not know, are passed over without a message.
void Manager::Activate() {
  designer::ReportTreeLine* line = Line(Selected());
  if (line == nullptr) {
    core::RefuseFor(*window_, kTree, kChooseAReport);
    return;
  }
  if (line->ICON == 2) {
    line->LEVEL = -line->LEVEL;
    window_->Post(line->LEVEL > 0 ? EventCode::Expanded : EventCode::Contracted, kTree);
    Redisplay();
    return;
  }
  ReportKind kind;
  if (line->ICON == 3 && KindOf(line->REPORTTYPE, kind)) {
    StartReportLauncher(kind, line->FILENAME, tree_.FINDPATH, false);
  }
}

// Starts the designer on the highlighted report, or with a blank file name for a new one. A new
// report still needs a highlighted line, because its kind is taken from there.
void Manager::Design(bool change) {
  keptLines_ = Lines();
  keptSelected_ = Selected();
  pending_ = change ? 2 : 1;
  designer::ReportTreeLine* line = Line(keptSelected_);
  ReportKind kind;
  if (line == nullptr || !KindOf(line->REPORTTYPE, kind)) {
    // No designer was started, so the next return of focus must not refill the tree.
    pending_ = 0;
    core::RefuseFor(*window_, kTree, kChooseAKind);
    return;
  }
  // Taken before the launcher starts: a report saved at once would otherwise already be in the
  // snapshot and not count as a change.
  folderState_ = FolderState();
  designer_ = StartReportLauncher(kind, change ? line->FILENAME : std::string(), tree_.FINDPATH, true);
  window_->Set(0, Prop::Timer, kWatchInterval);
}

// Refills the tree and chooses the highlight. With the same number of lines the old line number is
// kept. If the count went from 10 to 11, the report with the latest date, then time, is taken as
// the new one; on a tie the first stays, and with no reports nothing is highlighted. keptLines_ is
// not updated here, so a later refresh for the same designer again picks the newest report.
void Manager::ReturnFromDesigner() {
  Fill();
  long select = keptSelected_;
  if (Lines() != keptLines_) {
    select = 0;
    for (long n = 1; n <= Lines(); ++n) {
      const designer::ReportTreeLine& l = *Line(n);
      if (l.ICON != 3) continue;
      const designer::ReportTreeLine* best = select == 0 ? nullptr : Line(select);
      if (best == nullptr || l.FILEDATE > best->FILEDATE ||
          (l.FILEDATE == best->FILEDATE && l.FILETIME > best->FILETIME)) {
        select = n;
      }
    }
  }
  window_->Set(kTree, Prop::Selected, select);
  pending_ = 0;
}

void Manager::ContextMenu() {
  const std::string menu = Kit("&Print", "&Печатать", "SelectPopupText") + "|-|" +
                           Kit("&Insert", "&Добавить", "InsertPopupText") + "|" +
                           Kit("&Change", "&Править", "ChangePopupText") + "|" +
                           Kit("&Delete", "&Удалить", "DeletePopupText") + "|-|" +
                           Kit("&Expand all", "&Раскрыть все", "ExpandPopupText") + "|" +
                           Kit("C&ontract all", "&Свернуть все", "ContractPopupText");
  // The separators are not counted: the six entries answer 1 to 6 although the menu text also
  // holds two "-" items.
  switch (rt::PopupMenu(menu)) {
    case 1: Activate(); break;
    case 2: Design(false); break;
    case 3: Design(true); break;
    case 4:
      DeleteSelected();
      break;
    case 5: designer::ReportTreeExpandAll(tree_); break;
    case 6: designer::ReportTreeCollapseAll(tree_); break;
    default: break;
  }
}

// Writes back just the settings that differ from what was loaded. A column missing from the list's
// format counts as unchanged.
void Manager::Closing() {
  const rt::ControlState* list = window_->control(kTree);
  for (int i = 0; i < 5; ++i) {
    const long now = list != nullptr && static_cast<std::size_t>(i) < list->format.columns.size()
                         ? list->format.columns[static_cast<std::size_t>(i)].width
                         : widths_[i];
    if (now != widths_[i]) core::WriteIni(kManagerSection, kColumns[i].key, now, kManagerSettings);
  }
  const long selected = Selected();
  // With nothing highlighted this stores 0, which ApplySavedSelection reads as no highlight at the
  // next start.
  if (selected != selectedReport_) core::WriteIni(kManagerSection, "SelectedReport", selected, kManagerSettings);
  // The two are written together when either changed.
  if (tree_.SORTORDER != sortOrder_ || tree_.SORTDIRECTION != sortDirection_) {
    core::WriteIni(kManagerSection, "SortOrder", static_cast<long>(tree_.SORTORDER), kManagerSettings);
    core::WriteIni(kManagerSection, "SortDirection", static_cast<long>(tree_.SORTDIRECTION), kManagerSettings);
  }
}

}  // namespace

void ZRM_Report_Manager() {
  Manager manager;
  manager.Run();
}

// Must run before a launcher, the archive or the manager is started by one of these names, and
// before a designer is to show the kinds' titles.
void RegisterReportProcedures() {
  InstallReportKindTitles();
  rt::RegisterProcedure("Report:Tree", &Report_Tree);
  rt::RegisterProcedure("Report:Hard", &Report_Hard);
  rt::RegisterProcedure("Report:Soft", &Report_Soft);
  rt::RegisterProcedure("Report:BHard", &Report_BHard);
  rt::RegisterProcedure("Report:BSoft", &Report_BSoft);
  rt::RegisterProcedure("Browse:Archive", &Browse_Archive);
  rt::RegisterProcedure(std::string(kManagerProcedure), &ZRM_Report_Manager);
}

}  // namespace kest::reports
