// The equipment and software searches Find_Hard ("Find:Hard") and
// Find_Soft ("Find:Soft"), which the structure window calls on its own
// thread and which return the department of the row the user picks, and
// the clipboard viewer View_ClipBoard ("View:ClipBoard").
#pragma once

#include <string>
#include <string_view>

namespace kest::inventory {

// The TR:ID of the picked result, or blank. The search runs in the window's
// event loop, a batch of records per timer event.
std::string Find_Hard(std::string_view text);
std::string Find_Soft(std::string_view text);

// The row the user picked in the last search of this thread, beyond its
// department: the item (HRD:HID) and, for a software result, the
// installed-software row (SFT:ID); 0 when nothing was picked.
struct FoundRow {
  long item = 0;
  long software = 0;
};
FoundRow LastFoundRow();

// Records examined per timer event (the timer ticks every hundredth of a
// second): a search over 100,000 items takes four seconds.
inline constexpr long kSearchBatch = 250;

void View_ClipBoard();

}  // namespace kest::inventory
