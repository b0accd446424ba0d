// A plain-text dump of the hand-over files, for golden tests and for a
// person checking what a run left (tools/dranvel_dump).
#pragma once

#include <string>

#include "platform/files/declaration.h"

namespace kest::collector {

// Every record of the file in the order of its first key, one line each:
// NAME=value for numbers, NAME="text" for strings without their trailing
// blanks; a control character in a text (00h-1Fh, 7Fh) is shown as \xNN.
// A file that cannot be opened gives one line saying so with the
// error code.
std::string DumpFile(const files::Declaration& file);

// W, WS and WH under their current names, each after a "[label]" line.
std::string DumpHandoverFiles();

}  // namespace kest::collector
