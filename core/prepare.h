// The preparation window `Prepare:Work`: runs once at every start, before
// the main frame is shown. It takes the interface language and the debug
// switch from the settings file, writes the report designer's text file,
// reads the data-file paths from the machine store and fills the icon list,
// then makes sure of the program parameters.
#pragma once

#include <vector>

namespace kest::core {

// One entry of the icon list: the picture's index in the icon library.
struct IconEntry {
  long IC_NO = 0;  // icon number
  long IC_ID = 0;  // row identifier
};
// Filled once by the preparation window (106 entries), read afterwards.
extern std::vector<IconEntry> IconQueue;
inline constexpr long kIconCount = 106;
void FreeIconQueue();

// Status line width of the window, in characters.
inline constexpr std::size_t kStatusWidth = 20;

void Prepare_Work();

}  // namespace kest::core
