// Where the station keeps the places of the enterprise's data files: the
// machine store key HKEY_LOCAL_MACHINE\SOFTWARE\KRMSystem\Revizovur with the
// subkeys "Paths" (one value per data file) and "Constants".
//
// At start the values of "Paths" are read into the process-wide
// path variables below, which the data-file declarations take at every
// open; the data-file settings window writes them back.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/settings/machine_store.h"

namespace kest::core {

// Base key of the enterprise data under SOFTWARE; never changed.
inline constexpr std::string_view CompanyKey = "KRMSystem\\Revizovur";
// The base used when a caller passes a blank one.
inline constexpr std::string_view kDefaultRegistryBase = "Kalvorn Programs";
// Longest key path (SOFTWARE\base\subkey), in characters.
inline constexpr std::size_t kMaxRegistryKeyPath = 511;
// Longest value RegWrite stores, in characters; a longer one is refused.
inline constexpr std::size_t kMaxRegistryValue = 511;
// The read buffer, in bytes with the terminating NUL; a longer value is not
// read.
inline constexpr std::size_t kRegistryReadBuffer = 1024;

// Path variables of the data files (process-wide).
extern std::string DataFileName_HARD;
extern std::string DataFileName_TREE;
extern std::string DataFileName_SOFT;
extern std::string DataFileName_SSOFT;
extern std::string DataFileName_SPC;
extern std::string DataFileName_VEND;
extern std::string DataFileName_TYPE;
extern std::string DataFileName_BSOFT;
extern std::string DataFileName_ID;
extern std::string DataFileName_STP;
extern std::string DataFileName_BHARD;
extern std::string DataFileName_USR;
extern std::string DataFileName_ACC;
extern std::string DataFileName_ICON;
extern std::string DataFileName_TTYP;
extern std::string DataFileName_SWIZ;
extern std::string DataFileName_HWIZ;
extern std::string DataFileName_ASSET;

// One path value of subkey "Paths".
struct DataPathValue {
  int position;                // 1 to 18: the order of the reads (18 is never missing)
  std::string_view value_name;  // the name in the store
  std::string_view default_name;  // the file name used when the value is missing
  std::string* variable;
  std::size_t size;            // characters the variable holds
};
// The values in the order they are read.
inline constexpr std::size_t kDataPathCount = 18;
const std::array<DataPathValue, kDataPathCount>& DataPathValues();

// "SOFTWARE\" and the base (or "Kalvorn Programs" when it is blank), with
// "\" and the subkey when the subkey is not blank; trailing blanks dropped.
std::string RegistryKeyPath(std::string_view base, std::string_view subkey);

// The text of the value, without trailing blanks, or default_value (also
// without them) when the key or value is missing, the key path is too long
// or the value holds 1024 bytes or more with its NUL. The type of the value
// is not looked at: its data are read as text up to the first NUL.
std::string RegRead(settings::Root root, std::string_view base, std::string_view default_value,
                    std::string_view value_name, std::string_view subkey);
// Writes the value (without trailing blanks) as a string, creating the key
// path as needed, or deletes it when the value is blank (a missing value is
// no error). Returns true when the store holds what was asked; false when
// it could not be changed (a read-only store, a key path or value beyond the
// limits).
bool RegWrite(settings::Root root, std::string_view base, std::string_view value,
              std::string_view value_name, std::string_view subkey);

// Reads the path values into their variables; a missing or blank
// value gives the variable its default file name. Returns 0 when every
// value was found, else the position of the last one that was missing.
// "ASSET:FILE" is no such value: without it the asset file lies in the
// folder of the equipment file (AssetFileBeside), and it never counts as
// missing.
long ReadDataFilePaths();
// The asset file's default name, and the asset file in the folder of
// equipment_file (a relative name lies in the program directory).
inline constexpr std::string_view kAssetFileName = "asset.tps";
std::string AssetFileBeside(std::string_view equipment_file);
// Writes the variables back (a blank one deletes its value).
// Returns true when every write succeeded; the writes go on after a
// failure.
bool WriteDataFilePaths();

// The file a path variable's value stands for: a relative name lies in the
// program directory, whatever the current directory is.
std::string DataFilePath(std::string_view value);

}  // namespace kest::core
