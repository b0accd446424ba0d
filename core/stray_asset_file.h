// The asset records a station kept beside the program while its data set
// lay elsewhere (before the asset file had a place of its own there): at
// the start they move into the data set's asset file.
#pragma once

#include <string>

namespace kest::core {

struct StrayAssetMove {
  int code = 0;          // 0 moved or nothing to move; else the file error that stopped it
  std::string detail;    // what stopped it, for the message
  std::string file;      // the file beside the program
  long moved = 0;        // records added to the data set's asset file
  long conflicts = 0;    // records the data set's file holds otherwise (kept there)
  bool removed = false;  // the file beside the program is gone
};

// Moves the records of the asset file beside the program into the one
// DataFileName_ASSET names, when that is another file, in one transaction;
// the file beside the program is removed once every record of it stands
// in the data set's file (a record already there and equal counts), and
// kept while one differs. The data set's file is opened as always, under
// DataOwner, so the records are kept under the data set's password. A stop
// at any moment leaves both files whole: the next start goes on.
StrayAssetMove MoveStrayAssetFile();

// The same at kest's start, with a message when the file could not be
// moved (it is tried again at the next start).
void MoveStrayAssetFileAtStart();

}  // namespace kest::core
