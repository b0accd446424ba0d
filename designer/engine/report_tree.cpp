/*
 * Turns the report files of one folder into a flat queue of lines that the host's list shows as a
 * tree. ReportTreeFill reads the folder, gives each line a SORTFIELD that fixes its place under
 * root and folder, and ends in ReportTreeSort and a redisplay. The kinds in REPORTTYPES decide
 * which files appear, so they have to be there before a fill. A folder line's LEVEL holds its
 * expanded or contracted state, which a fill carries over through STATUS. The navigation
 * operations only move the list's selection, counted from 1, over the same queue.
 */
#include "designer/engine/report_tree.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "core/paths.h"
#include "core/std_message.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/report_file.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/window.h"
#include "platform/text/text.h"

namespace kest::designer {
namespace {

// The report folder as a user reads it: slashes, without a leading "./".
std::string ShownFolder(std::string folder) {
  // Backslashes are turned first so that a leading ".\" is recognised below as well: ".\a\b"
  // becomes "a/b". A bare "./" is left as it is.
  for (char& c : folder)
    if (c == '\\') c = '/';
  while (folder.size() > 2 && folder.compare(0, 2, "./") == 0) folder.erase(0, 2);
  return folder;
}

namespace fs = std::filesystem;

// Clip lengths, equal to the STRING sizes noted on the fields in the header.
constexpr std::size_t kDisplaySize = 64;
constexpr std::size_t kTypeSize = 32;
constexpr std::size_t kFileNameSize = 256;

// A tree without a queue gets a static empty vector, so callers can take sizes and loop without
// testing the pointer.
std::vector<ReportTreeLine>& Lines(ReportTree& tree) {
  static std::vector<ReportTreeLine> none;
  return tree.REPORTTREEQUEUE != nullptr ? *tree.REPORTTREEQUEUE : none;
}

// Line number counted from 1, so line n is element n - 1 of the queue. Without a window it is 0,
// which callers treat as no selection.
long Selected(const ReportTree& tree) {
  return tree.WINDOW != nullptr ? tree.WINDOW->GetLong(static_cast<int>(tree.TREECONTROL), runtime::Prop::Selected)
                                : 0;
}

void Select(ReportTree& tree, long line) {
  if (tree.WINDOW == nullptr) return;
  tree.WINDOW->Set(static_cast<int>(tree.TREECONTROL), runtime::Prop::Selected, line);
}

void Redisplay(ReportTree& tree) {
  if (tree.WINDOW != nullptr) tree.WINDOW->Display(static_cast<int>(tree.TREECONTROL));
}

// Local date and time of a file's last write, to the second.
void WriteTime(const fs::path& path, long& date, long& time) {
  // Cleared first, so a file whose time cannot be read shows 0 for both instead of old values.
  date = time = 0;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  const std::time_t t = st.st_mtime;
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return;
  // struct tm counts years from 1900 and months from 0: 124, 0, 5 stands for 5 January 2024.
  date = datetime::DayFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  time = datetime::TimeFromParts(local.tm_hour, local.tm_min, local.tm_sec);
}

bool IsReportFileName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;  // hidden
  // The extension is compared without regard to case, and a character has to stand before it.
  return name.size() > 4 && text::Upper(name.substr(name.size() - 4)) == ".RPT";
}

std::string FileInFolder(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// Kind and title from the file's Properties table, without a message:
// a file that cannot be read is simply not listed.
bool ReadProperties(const std::string& file, std::string& kind, std::string& title) {
  // The name is set before the Open, since each call points the same PRO table at another report
  // file.
  PropertiesTableName = ReportTableName(file, "Properties");
  files::Open(PRO, kReportReadMode);
  if (files::ErrorCode() != 0) {
    files::Close(PRO);
    return false;
  }
  files::Set(PRO);
  files::Next(PRO);
  // Only the first record counts. If reading it sets an error, kind and title stay untouched and
  // the caller drops the file.
  const bool ok = files::ErrorCode() == 0;
  if (ok) {
    kind = files::GetString(PRO, "PRO::REPORTTYPE");
    title = files::GetString(PRO, "PRO::REPORTNAME");
  }
  files::Close(PRO);
  return ok;
}

void ShowBox(std::string text, std::string caption, const char* icon, long buttons, long defaultButton,
             long* answer = nullptr) {
  runtime::MessageArgs args;
  args.text = std::move(text);
  args.caption = std::move(caption);
  args.icon = icon;
  args.buttons = std::to_string(buttons);
  args.defaultButton = defaultButton;
  const long a = core::ShowComposedMessage(args);  // names as they stand, no text numbers
  if (answer != nullptr) *answer = a;
}

// The sign of LEVEL only tells expanded from contracted, so depth comparisons drop it: 1 and -1
// are both folder depth.
long AbsLevel(const ReportTreeLine& line) { return line.LEVEL < 0 ? -line.LEVEL : line.LEVEL; }
bool IsFolderLine(const ReportTreeLine& line) { return line.LEVEL == 1 || line.LEVEL == -1; }

}  // namespace

std::string ReportTreeFolder(const ReportTree& tree) {
  // Separators are normalized before the loop, which therefore needs to test for "/" only; a lone
  // "/" survives.
  std::string folder = core::NormalizeSeparators(text::TrimRight(tree.FINDPATH));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return core::ProgramPath(".");
  return core::ProgramPath(folder);
}

void ReportTreeInit(ReportTree& tree) {
  // Owned by the tree until ReportTreeKill. The host adds its kinds between this call and the
  // first fill.
  tree.REPORTTYPES = new std::vector<ReportType>();
  // Any value but 0 sorts descending, so the first column clicked sorts descending. With SORTORDER
  // 0 the direction has no effect.
  tree.SORTDIRECTION = 2;
  tree.SORTORDER = 0;
}

void ReportTreeKill(ReportTree& tree) {
  delete tree.REPORTTYPES;
  tree.REPORTTYPES = nullptr;
}

void ReportTreeFill(ReportTree& tree) {
  std::vector<ReportTreeLine>& lines = Lines(tree);
  std::vector<ReportType> none;
  std::vector<ReportType>& kinds = tree.REPORTTYPES != nullptr ? *tree.REPORTTYPES : none;
  const std::string shown(text::TrimRight(tree.FINDPATH));
  const std::string folder = ReportTreeFolder(tree);

  bool scan = true;
  std::error_code ec;
  // Only a named folder is created, and only its last level: create_directory fails when the
  // parent is missing. The second test decides, whatever the creation reported.
  if (!shown.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directory(folder, ec);
    if (!fs::is_directory(folder, ec)) {
      std::string named = shown;
      while (named.size() > 1 && (named.back() == '\\' || named.back() == '/')) named.pop_back();
      ShowBox("Invalid path: " + text::Upper(named), "Error", runtime::icon::Question, runtime::button::Ok,
              runtime::button::Ok);
      // The fill still goes on, so after the message the list shows the root and empty folders,
      // not the reports of an earlier path.
      scan = false;
    }
  }

  // The folders' states survive the fill.
  std::size_t k = 0;
  for (std::size_t i = 1; i < lines.size() && k < kinds.size(); ++i) {
    if (IsFolderLine(lines[i])) kinds[k++].STATUS = lines[i].LEVEL;
  }

  lines.clear();
  if (scan) {
    // The error_code forms do not throw; a folder that fails halfway ends the loop with the files
    // found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code fe;
      if (!IsReportFileName(name) || !it->is_regular_file(fe)) continue;
      ReportTreeLine line;
      line.FILENAME = text::Clip(name, kFileNameSize);
      line.SHORTNAME = name;  // this file system has no second, short name
      WriteTime(it->path(), line.FILEDATE, line.FILETIME);
      // Keeps the low 32 bits: a file of 4 GiB plus 10 bytes shows as 10.
      line.FILESIZE = static_cast<long>(static_cast<std::uint32_t>(it->file_size(fe)));
      const fs::perms p = it->status(fe).permissions();
      if ((p & fs::perms::owner_write) == fs::perms::none) line.FILEATTRIB |= kAttribReadOnly;
      std::string kind, title;
      if (!ReadProperties(FileInFolder(folder, name), kind, title)) continue;
      line.DISPLAY = text::Clip(text::TrimRight(title), kDisplaySize);
      line.REPORTTYPE = text::Clip(text::TrimRight(kind), kTypeSize);
      line.ICON = 3;
      line.LEVEL = 2;
      for (std::size_t t = 0; t < kinds.size(); ++t) {
        if (text::Equal(kinds[t].REPORTTYPE, line.REPORTTYPE)) {
          // Kind t gets 10 * (t + 1) for its folder and one more for its reports: the first kind
          // uses 10 and 11, the second 20 and 21. The break lets the first of two equal kinds win.
          line.SORTFIELD = 10 * static_cast<long>(t + 1) + 1;
          break;
        }
      }
      // Still 0 means that no kind matched, so a report of an unknown kind is left out.
      if (line.SORTFIELD != 0) lines.push_back(std::move(line));
    }
  }

  // In name order, as a directory lists them, so ties of the chosen column
  // come out the same at every fill.
  std::sort(lines.begin(), lines.end(),
            [](const ReportTreeLine& a, const ReportTreeLine& b) { return a.FILENAME < b.FILENAME; });
  for (std::size_t t = 0; t < kinds.size(); ++t) {
    ReportTreeLine line;
    line.DISPLAY = text::Clip(kinds[t].TYPEDESCRIPTION, kDisplaySize);
    line.REPORTTYPE = kinds[t].REPORTTYPE;
    line.ICON = 2;
    line.LEVEL = kinds[t].STATUS != 0 ? kinds[t].STATUS : 1;
    line.SORTFIELD = 10 * static_cast<long>(t + 1);
    lines.push_back(std::move(line));
  }
  ReportTreeLine root;
  root.DISPLAY = text::TrimRight(tree.ROOTLEVELNAME);
  if (!shown.empty()) root.DISPLAY += " (" + ShownFolder(shown) + ")";
  root.DISPLAY = text::Clip(root.DISPLAY, kDisplaySize);
  root.ICON = 1;
  root.LEVEL = 0;
  // Below the smallest folder value, 10, so the root sorts to the top although it is added last.
  root.SORTFIELD = 1;
  lines.push_back(std::move(root));
  ReportTreeSort(tree);
  Redisplay(tree);
}

void ReportTreeSort(ReportTree& tree) {
  const int order = tree.SORTORDER;
  // With order 0 all reports of a folder compare equal, and the stable sort leaves them in the
  // file name order of the fill, whichever direction is set.
  const bool descending = tree.SORTDIRECTION != 0;
  const auto further = [order](const ReportTreeLine& a, const ReportTreeLine& b) -> int {
    const auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (order) {
      case 1: return text::Compare(a.DISPLAY, b.DISPLAY);
      case 2: return text::Compare(a.FILENAME, b.FILENAME);
      case 3: {
        const int d = cmp(a.FILEDATE, b.FILEDATE);
        return d != 0 ? d : cmp(a.FILETIME, b.FILETIME);
      }
      case 4: return cmp(a.FILETIME, b.FILETIME);
      case 5: return cmp(a.FILESIZE, b.FILESIZE);
      default: return 0;
    }
  };
  std::stable_sort(Lines(tree).begin(), Lines(tree).end(), [&](const ReportTreeLine& a, const ReportTreeLine& b) {
    // Ascending in both directions, so the root, the folders and the reports under them keep their
    // places; the direction only turns reports of one kind.
    if (a.SORTFIELD != b.SORTFIELD) return a.SORTFIELD < b.SORTFIELD;
    const int c = further(a, b);
    // Strict both ways: equal lines must give false, or the comparison would be no valid ordering
    // for stable_sort.
    return descending ? c > 0 : c < 0;
  });
}

void ReportTreeHeaderClick(ReportTree& tree, ListMouseDown& down) {
  const auto count = static_cast<long>(Lines(tree).size());
  if (down.row != count + 1 || (down.zone != 4 && down.zone != 0)) return;
  // Set before the column is checked, so a header click outside columns 1 to 5 is used up too.
  down.zone = 6;
  const long c = down.column;
  if (c < 1 || c > 5) return;
  // A second click on the same column turns the direction, 2 to 0, then 0 to 1; another column
  // keeps the direction in force.
  if (c == tree.SORTORDER) {
    tree.SORTDIRECTION = tree.SORTDIRECTION == 0 ? 1 : 0;
  } else {
    tree.SORTORDER = static_cast<std::uint8_t>(c);
  }
  ReportTreeSort(tree);
  Redisplay(tree);
}

void ReportTreeCollapseAll(ReportTree& tree) {
  auto& lines = Lines(tree);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsFolderLine(lines[i])) continue;
    // Reports stand directly after their folder, so the next line alone tells whether it has any.
    // An empty folder stays at 1, as there is nothing to contract.
    const bool reports = i + 1 < lines.size() && AbsLevel(lines[i + 1]) == 2;
    lines[i].LEVEL = reports ? -1 : 1;
  }
  Redisplay(tree);
}

void ReportTreeExpandAll(ReportTree& tree) {
  for (ReportTreeLine& line : Lines(tree)) {
    if (IsFolderLine(line)) line.LEVEL = 1;
  }
  Redisplay(tree);
}

void ReportTreeDeleteFile(ReportTree& tree) {
  const long n = Selected(tree);
  auto& lines = Lines(tree);
  if (n < 1 || n > static_cast<long>(lines.size())) return;
  const ReportTreeLine& line = lines[static_cast<std::size_t>(n - 1)];
  const std::string name(text::TrimRight(line.FILENAME));
  // Root and folder lines have no file name, so they cannot be deleted.
  if (name.empty()) return;
  long answer = 0;
  ShowBox(ReportKitText("Are you sure you want to delete the file", "Вы действительно хотите удалить файл",
                        "Message", "DeleteFileMessage") +
              " " + name + " ?",
          ReportKitText("Confirm delete", "Вы уверены?", "Caption", "DeleteFileMessage"),
          runtime::icon::Exclamation, runtime::button::Yes + runtime::button::No, runtime::button::No, &answer);
  if (answer != runtime::button::Yes) return;
  // Through the file layer, with its companion files, and refused while any
  // station has the report open: its next save would otherwise vanish.
  const std::string path = FileInFolder(ReportTreeFolder(tree), text::TrimRight(line.SHORTNAME));
  // On a refusal the list and the selection stay as they were.
  if (files::RemoveDataFile(path) != 0) return;
  ReportTreeFill(tree);
  Select(tree, n - 1);
}

void ReportTreePrevReport(ReportTree& tree) {
  const long n = Selected(tree);
  // Moves by one line of any depth, folders included, and stops at the root.
  if (n >= 2) Select(tree, n - 1);
}

void ReportTreeNextReport(ReportTree& tree) {
  const long n = Selected(tree);
  // Without a selection, n is 0 and the first line gets selected.
  if (n < static_cast<long>(Lines(tree).size())) Select(tree, n + 1);
}

void ReportTreePrevAtLevel(ReportTree& tree) {
  const long n = Selected(tree);
  auto& lines = Lines(tree);
  if (n < 1 || n > static_cast<long>(lines.size())) return;
  // Depth alone is compared, so from the first report of one folder the search goes on to the last
  // report of the folder before it.
  const long level = AbsLevel(lines[static_cast<std::size_t>(n - 1)]);
  for (long i = n - 1; i >= 1; --i) {
    if (AbsLevel(lines[static_cast<std::size_t>(i - 1)]) == level) return Select(tree, i);
  }
}

void ReportTreeNextAtLevel(ReportTree& tree) {
  const long n = Selected(tree);
  auto& lines = Lines(tree);
  const auto count = static_cast<long>(lines.size());
  if (n < 1 || n > count) return;
  const long level = AbsLevel(lines[static_cast<std::size_t>(n - 1)]);
  for (long i = n + 1; i <= count; ++i) {
    if (AbsLevel(lines[static_cast<std::size_t>(i - 1)]) == level) return Select(tree, i);
  }
}

void ReportTreeTopOfFolder(ReportTree& tree) {
  const long n = Selected(tree);
  auto& lines = Lines(tree);
  // Starts above the selected line, so from a report it finds its own folder and from a folder the
  // one before. The minimum keeps the index in range when the selection lies beyond the queue.
  for (long i = std::min<long>(n - 1, static_cast<long>(lines.size())); i >= 1; --i) {
    if (IsFolderLine(lines[static_cast<std::size_t>(i - 1)])) return Select(tree, i);
  }
}

void ReportTreeNextFolder(ReportTree& tree) {
  const long n = Selected(tree);
  auto& lines = Lines(tree);
  const auto count = static_cast<long>(lines.size());
  for (long i = std::max<long>(n + 1, 1); i <= count; ++i) {
    if (IsFolderLine(lines[static_cast<std::size_t>(i - 1)])) return Select(tree, i);
  }
}

}  // namespace kest::designer
