// The report files of one folder as a tree in a host's list: a root line,
// a folder line per report kind, and under each folder the readable report
// files of that kind with their titles, names, dates, times and sizes. The
// host owns the window, the list and the queue of lines, supplies the
// kinds, and calls these operations from its events and commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kest::runtime {
class Window;
}

namespace kest::designer {

struct ReportTreeLine {
  std::string FILENAME;   // STRING(256): the file's name; blank for root and folders
  std::string SHORTNAME;  // STRING(13): the name the file is deleted through
  long FILEDATE = 0;      // day number of the last write, local time
  long FILETIME = 0;      // time number of the last write, to the second
  long FILESIZE = 0;      // bytes, low 32 bits
  std::uint8_t FILEATTRIB = 0;
  std::string DISPLAY;     // STRING(64)
  short ICON = 0;          // 1 root, 2 folder, 3 report
  long LEVEL = 0;          // 0 root, 1 / -1 folder (expanded / contracted), 2 report
  std::string REPORTTYPE;  // STRING(32)
  long SORTFIELD = 0;
};

struct ReportType {
  std::string REPORTTYPE;       // STRING(32): the kind as report files store it
  std::string TYPEDESCRIPTION;  // STRING(64): text of its folder line
  long STATUS = 0;              // remembered LEVEL of its folder line; 0: expanded
};

// FILEATTRIB bit of a file its owner may not write.
inline constexpr std::uint8_t kAttribReadOnly = 0x01;

// Where the mouse went down on the host's list: the row (the number of
// lines plus one on the column header), the zone (4 or 0 on the header)
// and the column (1 to 5).
struct ListMouseDown {
  long row = 0;
  long zone = 0;
  long column = 0;
};

struct ReportTree {
  runtime::Window* WINDOW = nullptr;  // the host's window that holds the list
  long TREECONTROL = 0;
  std::string FINDPATH;  // STRING(128); blank: the program directory
  std::vector<ReportTreeLine>* REPORTTREEQUEUE = nullptr;
  std::string ROOTLEVELNAME;  // STRING(64)
  std::vector<ReportType>* REPORTTYPES = nullptr;
  std::uint8_t SORTORDER = 0;      // 0 none, 1 title, 2 file name, 3 date, 4 time, 5 size
  std::uint8_t SORTDIRECTION = 0;  // 0 ascending, other descending
};

void ReportTreeInit(ReportTree& tree);
void ReportTreeKill(ReportTree& tree);
void ReportTreeFill(ReportTree& tree);
void ReportTreeSort(ReportTree& tree);
// Acts on a click on the list's column header only; sets the zone to 6 so
// the click has no further effect.
void ReportTreeHeaderClick(ReportTree& tree, ListMouseDown& down);
void ReportTreeCollapseAll(ReportTree& tree);
void ReportTreeExpandAll(ReportTree& tree);
void ReportTreeDeleteFile(ReportTree& tree);
void ReportTreePrevReport(ReportTree& tree);
void ReportTreeNextReport(ReportTree& tree);
void ReportTreePrevAtLevel(ReportTree& tree);
void ReportTreeNextAtLevel(ReportTree& tree);
void ReportTreeTopOfFolder(ReportTree& tree);
void ReportTreeNextFolder(ReportTree& tree);

// The folder as the tree scans it: FINDPATH clipped, without a trailing
// "\" or "/", "\" read as "/", relative to the program directory.
std::string ReportTreeFolder(const ReportTree& tree);

}  // namespace kest::designer
