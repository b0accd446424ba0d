// The hand-over password as the data set keeps it: in a small table of
// its own (HOPW), enciphered under the owner password like the inventory,
// so that every station that has the owner password has it too, and a
// copy of the folder alone does not. The hand-over files of the collector
// are enciphered under it (collector/handover); it is never the owner
// password, which a workstation must never hold.
#pragma once

#include <string>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::core {

// Its physical name; blank: "hopass.tps" beside the equipment file.
extern std::string DataFileName_HOPW;
extern const files::Declaration HOPW;
// The name HOPW opens, made from DataFileName_HOPW and the equipment
// file's name now (called before every open of it).
const std::string& HandOverPasswordPath();

inline constexpr long kHandOverPasswordRecord = 1;  // HOPW:ID of its only record
inline constexpr std::size_t kHandOverPasswordWidth = 64;
// The earlier ones, in hex and separated by blanks.
inline constexpr std::size_t kHandOverEarlierWidth = 8 * (2 * kHandOverPasswordWidth + 1);

struct HandOverPasswords {
  std::string current;                // "" none: the hand-over files are plain
  std::vector<std::string> previous;  // the most recent first
};

// Reads them (none when the table is not there yet). 0, or the file error.
int ReadHandOverPasswords(HandOverPasswords& out);
// The current record's fields of HOPW (open) as these passwords.
void PutHandOverPasswords(const HandOverPasswords& in);

}  // namespace kest::core
