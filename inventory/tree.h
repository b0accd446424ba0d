// The enterprise structure window Browse_Tree ("Browse:Tree"): the
// department tree, the selected department's equipment as a tree of items,
// the software on those of its items whose type requires software, and the
// department's own data, with the department search and the refresh through
// the counter "REFRESH".
#pragma once

#include <string>
#include <vector>

#include "core/counters.h"

namespace kest::runtime {
class Window;
}

namespace kest::inventory {

// The rows of the window's three lists, named as the window's queues.
struct DepartmentRow {
  std::string NAMEOTD;  // the first 80 characters of TR:NAME
  long ICONVIEW = 0;
  long TREELEVEL = 0;
  std::string ID;
};
struct HardwareRow {
  std::string NAME;
  long ICONID = 0;
  long TREELEVEL = 0;
  std::string TREE_ID;
  std::string ID;
  long HID = 0;
  std::string COMPUTERNAME;
};
struct SoftwareRow {
  std::string NAME;
  long ICONID = 0;
  long TREELEVEL = 0;
  long ID = 0;  // HRD:HID on an item's row, SFT:ID on a software row
};

// Icon table entries of the item lists while icons are shown.
inline constexpr long kRootIcon = 9999;      // the root line of the hardware list
inline constexpr long kSoftwareIcon = 10000;  // every installed-software row

using core::kRefreshCounter;

// A list that shows icons has rows 1.3 times as high as the list's own (or
// the default) line height, so the icons do not touch.
void IconRowHeight(runtime::Window& w, int list);

void Browse_Tree();

}  // namespace kest::inventory
