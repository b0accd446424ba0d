// The data-file path settings window Config_DBNames ("Config:DBNames"): the
// paths of the station's data files, one row each, edited one by
// one through the file dialog or moved together into one directory, and
// saved to the machine store (subkey "Paths"). Administrators only.
//
// A save writes all the values or none of them, and takes effect at
// the next start: the files this run has open stay where they are.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kest::core {

struct DataPathRow {
  long text;                  // description's text number
  std::string_view variable;  // "DataFileName:TREE"
  std::string* value;         // the path variable
  std::size_t size;           // characters it holds
};
// The rows in list order (TREE, HARD, SOFT ... HWIZ, ASSET).
const std::array<DataPathRow, 18>& DataPathRows();

// The longest path a row may be saved with: what its variable and the
// machine store both hold.
std::size_t MaxSavedPath(const DataPathRow& row);

void Config_DBNames();

// Registers "Config:DBNames".
void RegisterDbNamesProcedures();

}  // namespace kest::core
