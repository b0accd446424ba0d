/*
 * Shows the data-file paths in a list window, lets them be edited, and writes them to the machine
 * store for the next start. Config_DBNames checks the administrator right and runs one
 * PathSettings, which copies the path variables into its own rows; edits touch only those copies
 * until Save. DataPathRows is the table that ties it together: the row at index i, the table entry
 * at i and the list line i + 1 are the same file, so their order must stay equal. Save lends the
 * edited paths to the variables for the length of the write and then puts this run's values back.
 */
#include "core/db_names.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/accounts.h"
#include "core/lang_text.h"
#include "core/paths.h"
#include "core/procedure_frame.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/window_place.h"
#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::EventCode;
using rt::Prop;

constexpr std::string_view kPaths = "Paths";
constexpr std::size_t kDescriptionWidth = 30;
// Stands for "no value" when the old store is kept for a roll-back; no path
// holds it.
constexpr std::string_view kMissing = "\x01";

// Working copy of one table entry; changing it affects neither the path variable nor the store
// until Save.
struct Row {
  std::string description;  // STRING(30)
  std::string path;         // STRING(2048)
  long number = 0;          // 1 to 18
};

rt::WindowDesc PathsWindow() {
  rt::WindowDesc d;
  d.label = "P14$WINDOW";
  d.kind = rt::WindowKind::MdiChild;
  d.title = "Настройка путей к базам данных(1980)";
  d.titleNumber = 1980;
  d.icon = "Ctrpanel.ico";
  d.at = {0, 0, 330, 190};
  // One text number serves as both tip and message of a button.
  auto button = [](const char* use, rt::Rect at, const char* icon, int tip) {
    rt::ControlDesc c;
    c.use = use;
    c.type = ControlType::Button;
    c.at = at;
    c.icon = icon;
    c.tipNumber = tip;
    c.msgNumber = tip;
    return c;
  };
  d.controls.push_back(button("?BUTTON1", {4, 4, 18, 16}, "edit.gif", 1983));
  d.controls.push_back(button("?BUTTON2", {24, 4, 18, 16}, "open.gif", 1984));
  d.controls.push_back(button("?BUTTON4", {44, 4, 18, 16}, "save.gif", 1985));
  rt::ControlDesc list;
  list.use = "?LIST1";
  list.type = ControlType::List;
  list.at = {4, 24, 322, 162};
  SetListFormat(list, {{"109L~"}, {"", 1981}, {"~L(2)@s30@1020L~"}, {"", 1982}, {"~L(2)@s255@"}});
  list.vscroll = true;
  list.alerts = {rt::key::MouseLeftDouble};
  d.controls.push_back(list);
  return d;
}

class PathSettings {
 public:
  // Fills the rows from the path variables, not from the store. As Save restores those variables,
  // a window opened again in the same run starts from this run's paths.
  void Run() {
    w_ = std::make_unique<rt::Window>(PathsWindow());
    w_->Open();
    RestoreWindowPlace(SettingsFile, "Config:DBNames");
    for (const DataPathRow& r : DataPathRows()) {
      rows_.push_back({text::Clip(LangText(r.text), kDescriptionWidth), *r.value, static_cast<long>(rows_.size() + 1)});
      last_ = rows_.size();
    }
    Show();
    list_ = w_->Control("?LIST1");
    while (w_->Accept()) {
      const rt::Event& e = w_->event();
      switch (e.code) {
        case EventCode::OpenWindow: w_->Select(list_); break;
        case EventCode::Accepted:
          if (e.control == w_->Control("?BUTTON1")) EditOne();
          if (e.control == w_->Control("?BUTTON2")) OneDirectory();
          // Ask comes first, so a No leaves changes_ as it is and the exit asks again.
          if (e.control == w_->Control("?BUTTON4") && Ask()) Save();
          break;
        case EventCode::AlertKey:
          if (e.control == list_ && rt::Keycode() == rt::key::MouseLeftDouble) {
            rt::SetKeycode(0);
            EditOne();
          }
          break;
        default: break;
      }
    }
    // Exit: pending changes are offered until they are saved or let go.
    while (changes_ != 0 && Ask()) {
      // A refused or failed Save leaves changes_ nonzero, so the question returns; only a
      // successful save or a No ends the loop.
      if (Save()) break;
    }
    SaveWindowPlace(SettingsFile, "Config:DBNames");
    w_->Close();
  }

 private:
  // Rebuilds the whole list from rows_. It looks the control up itself because Run calls it before
  // list_ is set.
  void Show() {
    std::vector<rt::ListRow> rows;
    for (const Row& r : rows_) rows.push_back({{r.description, r.path}});
    w_->SetRows(w_->Control("?LIST1"), std::move(rows));
  }

  void EditOne() {
    const long selected = w_->GetLong(list_, Prop::Selected);
    if (selected >= 1 && selected <= static_cast<long>(rows_.size())) {
      last_ = static_cast<std::size_t>(selected);
      Row& row = rows_[last_ - 1];
      rt::FileDialogArgs args;
      args.kind = rt::FileDialogKind::OpenExisting;
      args.title = std::string(text::TrimRight(row.description));
      args.initial = std::string(text::TrimRight(row.path));
      args.patterns = WindowText(700);
      if (std::optional<std::string> chosen = rt::FileDialog(args)) row.path = *chosen;
    }
    Show();
    ++changes_;  // a cancelled edit counts too: the exit asks
  }

  // Moves all rows to one directory, keeping the file name PathFile takes from each path. A No or
  // a cancelled dialog returns before anything is changed.
  void OneDirectory() {
    if (rt::ShowMessage(WindowText(10), WindowText(2), rt::icon::Question, rt::button::Yes | rt::button::No,
                        rt::button::No) != rt::button::Yes)
      return;
    rt::FileDialogArgs args;
    args.kind = rt::FileDialogKind::Directory;
    args.title = std::string(text::TrimRight(rows_[last_ - 1].description));
    args.initial = directory_;
    args.patterns = WindowText(700);
    std::optional<std::string> chosen = rt::FileDialog(args);
    if (!chosen) return;
    changes_ = 1;
    directory_ = *chosen;
    std::string dir(text::TrimRight(directory_));
    // One separator between the directory and the name, also for a root.
    if (!dir.ends_with('/') && !dir.ends_with('\\')) dir += '/';
    for (Row& row : rows_) row.path = dir + PathFile(row.path, 1);
    Show();
  }

  bool Ask() {
    return rt::ShowMessage(WindowText(1986), WindowText(1987), rt::icon::Question, rt::button::Yes | rt::button::No,
                           rt::button::No) == rt::button::Yes;
  }

  // Writes all the values or none. The path variables keep this
  // run's values: files open now stay where they are, and the user is told
  // that the new places count from the next start.
  bool Save() {
    const auto& table = DataPathRows();
    // Every length is checked before the first write, so one path that is too long stops the save
    // with nothing touched. Trailing blanks do not count. For the HWIZ row, whose variable holds
    // 1024 characters, a path of 1100 is refused.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const std::string_view path = text::TrimRight(rows_[i].path);
      if (text::Length(path) > MaxSavedPath(table[i])) {
        rt::ShowMessage(WindowText(2006) + " " + std::string(text::TrimRight(rows_[i].description)), WindowText(17),
                        rt::icon::Hand, rt::button::Ok);
        return false;
      }
    }
    // Both copies must be taken before the variables are overwritten: oldValues restores this
    // run's paths, oldStore the stored ones if the write fails.
    std::vector<std::string> oldValues, oldStore;
    for (const DataPathRow& r : table) oldValues.push_back(*r.value);
    for (const DataPathValue& v : DataPathValues())
      oldStore.push_back(RegRead(settings::Root::kLocalMachine, CompanyKey, kMissing, v.value_name, kPaths));
    // WriteDataFilePaths takes no arguments, so the edited paths are passed to it through the
    // variables.
    for (std::size_t i = 0; i < rows_.size(); ++i) *table[i].value = text::Clip(rows_[i].path, table[i].size);
    const bool written = WriteDataFilePaths();
    // Done before the result is looked at, so the variables get their values back on success and
    // on failure alike.
    for (std::size_t i = 0; i < table.size(); ++i) *table[i].value = oldValues[i];
    if (!written) {
      std::size_t i = 0;
      // oldStore was filled in this same order, so i pairs each value with its former text. The
      // kMissing marker is replaced by an empty view and is never written as a path.
      for (const DataPathValue& v : DataPathValues()) {
        const std::string& old = oldStore[i++];
        RegWrite(settings::Root::kLocalMachine, CompanyKey, old == kMissing ? std::string_view() : old, v.value_name,
                 kPaths);
      }
      rt::ShowMessage(WindowText(2007), WindowText(17), rt::icon::Hand, rt::button::Ok);
      return false;
    }
    changes_ = 0;
    rt::ShowMessage(WindowText(2008), WindowText(1987), rt::icon::Asterisk, rt::button::Ok);
    return true;
  }

  std::unique_ptr<rt::Window> w_;
  std::vector<Row> rows_;
  int list_ = 0;
  // Used as a flag: nonzero makes the exit offer a save, and only a successful Save sets it back
  // to 0.
  long changes_ = 0;
  // Last directory chosen in this window, offered as the start of the next directory dialog; empty
  // until then.
  std::string directory_;
  // Counts from 1 and gives the directory dialog its title. After loading it is 18, the last row,
  // until an edit moves it.
  std::size_t last_ = DataPathRows().size();  // the row last read or added
};

}  // namespace

// Built once, at the first call. The entries hold pointers to the path variables, so readers see
// the current values. A new row needs the array size raised in both places, here and in the
// header.
const std::array<DataPathRow, 18>& DataPathRows() {
  static const std::array<DataPathRow, 18> rows = {{
      {1988, "DataFileName:TREE", &DataFileName_TREE, 2048},
      {1989, "DataFileName:HARD", &DataFileName_HARD, 2048},
      {1990, "DataFileName:SOFT", &DataFileName_SOFT, 2048},
      {1991, "DataFileName:SSOFT", &DataFileName_SSOFT, 2048},
      {1992, "DataFileName:SPC", &DataFileName_SPC, 2048},
      {1993, "DataFileName:VEND", &DataFileName_VEND, 2048},
      {1994, "DataFileName:TYPE", &DataFileName_TYPE, 2048},
      {1995, "DataFileName:BSOFT", &DataFileName_BSOFT, 2048},
      {1996, "DataFileName:BHARD", &DataFileName_BHARD, 2048},
      {1997, "DataFileName:ID", &DataFileName_ID, 2048},
      {1998, "DataFileName:STP", &DataFileName_STP, 2048},
      {1999, "DataFileName:USR", &DataFileName_USR, 2048},
      {2000, "DataFileName:ACC", &DataFileName_ACC, 2048},
      {2001, "DataFileName:ICON", &DataFileName_ICON, 2048},
      {2002, "DataFileName:TTYP", &DataFileName_TTYP, 2048},
      {2003, "DataFileName:SWIZ", &DataFileName_SWIZ, 1024},
      {2004, "DataFileName:HWIZ", &DataFileName_HWIZ, 1024},
      {9200, "DataFileName:ASSET", &DataFileName_ASSET, 2048},
  }};
  return rows;
}

// The smaller limit wins: a row of size 1024 never allows more than 1024 characters, and less if
// kMaxRegistryValue is lower.
std::size_t MaxSavedPath(const DataPathRow& row) { return std::min(row.size, kMaxRegistryValue); }

void Config_DBNames() {
  ProcedureFrame frame;
  // Without the right the procedure returns before any window is built or path read.
  if (!RequireRight(right::Administrator)) return;
  PathSettings().Run();
}

void RegisterDbNamesProcedures() { rt::RegisterProcedure("Config:DBNames", &Config_DBNames); }

}  // namespace kest::core
