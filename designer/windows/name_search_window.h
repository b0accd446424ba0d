// The dictionary window: shows the report's dictionary tree, puts a chosen
// name (or, for an image frame, a picture file) into the entry it was
// called from, and inserts, changes, deletes, cuts, copies and pastes the
// report's user variables. Every designer window reaches it through the
// name-search handler (property_windows.h).
#pragma once

#include <string>
#include <string_view>

#include "designer/engine/dictionary.h"

namespace kest::designer {

inline constexpr std::string_view kNameSearchLabel = "NameSearchWindow";

// Set while the user-variable window runs a name search of its own: that
// search offers no variable commands and keeps its position to itself.
extern bool NameSearchNested;

// Runs the window over queue for the entry control targetControl of the
// calling thread's window, whose text is target (at most targetSize
// characters). imageMode: a frame picture's file is chosen instead, unless
// the text is a formula. picture: receives the chosen field's picture when
// both it and the target are blank (nullptr: none). formulaMode: the target
// is a frame's contents, a formula only after "=". modified becomes 1 when
// a user variable changed; position is the line shown first and, on
// return, the line left current. True when the target received a name.
bool NameSearchWindow(DictionaryQueue& queue, std::string& target, std::size_t targetSize, int targetControl,
                      bool imageMode, std::string* picture, bool formulaMode, long& modified, long& position);

// The lines of a dictionary for a search of its own: the same texts and
// variables, none of them owned by the copy.
DictionaryQueue CopyDictionary(const DictionaryQueue& queue);

// Makes this window the designer windows' name search.
void InstallNameSearchWindow();

}  // namespace kest::designer
