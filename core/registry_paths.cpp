/*
 * Moves the data-file paths between the machine store and the process-wide variables. Reading
 * walks one table in order, replaces missing values by default names, resolves each name to a full
 * location and clips it to the variable's size. Writing walks a second table and stores what the
 * variables hold at that time, which after a read is the resolved location and not the text first
 * found. Both go through RegRead and RegWrite, which build the key path and apply the length
 * limits.
 */
#include "core/registry_paths.h"

#include <algorithm>
#include <cctype>

#include "core/paths.h"
#include "platform/text/text.h"

namespace kest::core {

std::string DataFileName_HARD;
std::string DataFileName_TREE;
std::string DataFileName_SOFT;
std::string DataFileName_SSOFT;
std::string DataFileName_SPC;
std::string DataFileName_VEND;
std::string DataFileName_TYPE;
std::string DataFileName_BSOFT;
std::string DataFileName_ID;
std::string DataFileName_STP;
std::string DataFileName_BHARD;
std::string DataFileName_USR;
std::string DataFileName_ACC;
std::string DataFileName_ICON;
std::string DataFileName_TTYP;
std::string DataFileName_SWIZ;
std::string DataFileName_HWIZ;
std::string DataFileName_ASSET;

namespace {

constexpr std::string_view kPathsSubkey = "Paths";

// The order and spelling in which the settings window writes the values;
// the store matches names without regard to case, so "TREE:File" here is
// the "Tree:File" that is read.
struct WrittenPath {
  std::string_view value_name;
  std::string* variable;
};
// Each path variable appears here once, as it does in DataPathValues(). A data file added to only
// one of the tables would be read but not saved, or saved but not read.
const WrittenPath kWriteOrder[] = {
    {"STP:File", &DataFileName_STP},     {"ID:File", &DataFileName_ID},
    {"BHARD:File", &DataFileName_BHARD}, {"BSOFT:File", &DataFileName_BSOFT},
    {"TYPE:File", &DataFileName_TYPE},   {"VEND:File", &DataFileName_VEND},
    {"SPC:File", &DataFileName_SPC},     {"SSOFT:File", &DataFileName_SSOFT},
    {"SOFT:File", &DataFileName_SOFT},   {"TREE:File", &DataFileName_TREE},
    {"HARD:File", &DataFileName_HARD},   {"USR:File", &DataFileName_USR},
    {"ACC:File", &DataFileName_ACC},     {"ICON:File", &DataFileName_ICON},
    {"TTYP:FILE", &DataFileName_TTYP},   {"SWIZ:FILE", &DataFileName_SWIZ},
    {"HWIZ:FILE", &DataFileName_HWIZ},
    {"ASSET:FILE", &DataFileName_ASSET},
};

}  // namespace

// The order matters: HARD comes before ASSET because a missing asset path is derived from the
// equipment path read in the same pass. Positions are also what ReadDataFilePaths returns, so they
// must follow the order of the rows.
const std::array<DataPathValue, kDataPathCount>& DataPathValues() {
  static const std::array<DataPathValue, kDataPathCount> values = {{
      {1, "HARD:File", "hard.tps", &DataFileName_HARD, 2048},
      {2, "Tree:File", "tree.tps", &DataFileName_TREE, 2048},
      {3, "Soft:File", "soft.tps", &DataFileName_SOFT, 2048},
      {4, "SSoft:File", "ssoft.tps", &DataFileName_SSOFT, 2048},
      {5, "SPC:File", "spc.tps", &DataFileName_SPC, 2048},
      {6, "VEND:File", "vend.tps", &DataFileName_VEND, 2048},
      {7, "TYPE:File", "type.tps", &DataFileName_TYPE, 2048},
      {8, "BSOFT:File", "bsoft.tps", &DataFileName_BSOFT, 2048},
      {9, "ID:File", "id.tps", &DataFileName_ID, 2048},
      {10, "STP:File", "stp.tps", &DataFileName_STP, 2048},
      {11, "BHARD:File", "bhard.tps", &DataFileName_BHARD, 2048},
      {12, "USR:File", "usr.tps", &DataFileName_USR, 2048},
      {13, "ACC:File", "acc.tps", &DataFileName_ACC, 2048},
      {14, "ICON:File", "icon.tps", &DataFileName_ICON, 2048},
      {15, "TTYP:FILE", "ttyp.tps", &DataFileName_TTYP, 2048},
      {16, "SWIZ:FILE", "swiz.tps", &DataFileName_SWIZ, 1024},
      {17, "HWIZ:FILE", "hwiz.tps", &DataFileName_HWIZ, 1024},
      {18, "ASSET:FILE", kAssetFileName, &DataFileName_ASSET, 2048},
  }};
  return values;
}

// A blank base with subkey "Paths" gives SOFTWARE\Kalvorn Programs\Paths; a blank subkey ends the
// path at the base, without a trailing backslash.
std::string RegistryKeyPath(std::string_view base, std::string_view subkey) {
  std::string path = "SOFTWARE\\";
  std::string_view b = text::TrimRight(base);
  path += b.empty() ? kDefaultRegistryBase : b;
  std::string_view s = text::TrimRight(subkey);
  if (!s.empty()) {
    path += '\\';
    path += s;
  }
  return path;
}

// Every failure gives the same fallback, so a caller cannot tell a missing value from an
// unreadable or overlong one. ReadDataFilePaths passes a blank default and takes a blank result as
// missing.
std::string RegRead(settings::Root root, std::string_view base, std::string_view default_value,
                    std::string_view value_name, std::string_view subkey) {
  std::string fallback(text::TrimRight(default_value));
  std::string path = RegistryKeyPath(base, subkey);
  if (text::Length(path) > kMaxRegistryKeyPath) return fallback;
  settings::MachineStore store = settings::Machine();
  settings::StoreKey key;
  if (store.OpenKey(root, path, key) != settings::kStoreSuccess) return fallback;
  settings::StoreValue value;
  if (store.QueryValue(key, text::TrimRight(value_name), value) != settings::kStoreSuccess) {
    return fallback;
  }
  // Sizes count characters as the single-byte code page of the stored files
  // does, so the limit is the same for Cyrillic and Latin text.
  std::size_t size = value.IsString() ? text::Length(value.data) + 1 : value.data.size();
  // For a string the terminating NUL is counted as well: 1023 characters make 1024 and are read,
  // 1024 characters make 1025 and give the fallback.
  if (size > kRegistryReadBuffer) return fallback;
  std::string_view data = value.data;
  // Without a NUL, find returns npos and substr keeps the whole text.
  data = data.substr(0, data.find('\0'));
  return std::string(text::TrimRight(data));
}

bool RegWrite(settings::Root root, std::string_view base, std::string_view value,
              std::string_view value_name, std::string_view subkey) {
  std::string path = RegistryKeyPath(base, subkey);
  if (text::Length(path) > kMaxRegistryKeyPath) return false;
  std::string_view text = text::TrimRight(value);
  std::string_view name = text::TrimRight(value_name);
  settings::MachineStore store = settings::Machine();
  settings::StoreKey key;
  // A value of blanks alone is a request to delete, so clearing a path variable and writing it
  // back removes the value and the next read uses the default.
  if (text::Trim(text).empty()) {
    // Deleting needs no key: a missing key holds no value either.
    long status = store.OpenKey(root, path, key);
    if (status == settings::kStoreNotFound) return true;
    if (status != settings::kStoreSuccess) return false;
    // The value may be absent although the key exists; that too is the state asked for, so it
    // counts as success.
    status = store.DeleteValue(key, name);
    return status == settings::kStoreSuccess || status == settings::kStoreNotFound;
  }
  if (text::Length(text) > kMaxRegistryValue) return false;  // cut, it would name another file
  if (store.CreateKey(root, path, key) != settings::kStoreSuccess) return false;
  return store.SetString(key, name, text) == settings::kStoreSuccess;
}

// When several values are missing the later position overwrites the earlier one: with 3 and 7
// missing the result is 7. Variables are set as the loop goes, so all of them are usable whatever
// is returned.
long ReadDataFilePaths() {
  long missing = 0;
  for (const DataPathValue& v : DataPathValues()) {
    std::string read =
        RegRead(settings::Root::kLocalMachine, CompanyKey, "", v.value_name, kPathsSubkey);
    if (text::Trim(read).empty()) {
      if (v.variable == &DataFileName_ASSET) {
        // The asset records came after the stations' paths were set up:
        // without a path of their own they lie beside the equipment file,
        // in the data set's folder, and nothing is missing.
        *v.variable = text::Clip(AssetFileBeside(DataFileName_HARD), v.size);
        continue;
      }
      // The default is a bare file name, which DataFilePath below places in the program directory.
      read = std::string(v.default_name);
      missing = v.position;
    }
    *v.variable = text::Clip(DataFilePath(read), v.size);
  }
  return missing;
}

// Keeps everything up to the last slash and puts the asset name after it: data/hard.tps becomes
// data/asset.tps. An equipment name without a slash gives the bare asset name. DataFilePath then
// resolves the result like any other path.
std::string AssetFileBeside(std::string_view equipment_file) {
  const std::string hard = NormalizeSeparators(text::TrimRight(equipment_file));
  const std::size_t slash = hard.rfind('/');
  return DataFilePath(slash == std::string::npos ? std::string(kAssetFileName)
                                                 : hard.substr(0, slash + 1) + std::string(kAssetFileName));
}

bool WriteDataFilePaths() {
  bool ok = true;
  for (const WrittenPath& w : kWriteOrder) {
    // RegWrite stands to the left of && so that it runs even when ok is already false; swapped,
    // the first failure would skip all later writes.
    ok = RegWrite(settings::Root::kLocalMachine, CompanyKey, text::TrimRight(*w.variable),
                  w.value_name, kPathsSubkey) &&
         ok;
  }
  return ok;
}

std::string DataFilePath(std::string_view value) {
  // A location named by a scheme ("postgresql:service=kest/hard.tps") is
  // no file name: it stands as given. A drive letter ("C:") is one letter.
  const std::string_view v = text::TrimRight(value);
  // The first colon decides. In "postgresql:service" it is at index 10 and only letters precede
  // it, so the text is a scheme; in "C:/data" it is at index 1, so the text goes on to
  // ProgramPath.
  const std::size_t colon = v.find(':');
  // A slash or blank before the colon also rules a scheme out. The cast to unsigned char is needed
  // because isalnum is undefined for negative values, which Cyrillic bytes can have.
  if (colon != std::string_view::npos && colon >= 2 &&
      std::all_of(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '+' || ch == '-' || ch == '.'; })) {
    return std::string(v);
  }
  return ProgramPath(value);
}

}  // namespace kest::core
