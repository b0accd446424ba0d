// The data files a data folder holds, on either back end.
#include <algorithm>
#include <filesystem>

#include "platform/files/backend.h"
#include "platform/files/files.h"
#include "platform/text/system.h"

namespace kest::files {

namespace {

// Strips trailing slashes of both kinds, so that "data//" and "data\" both give "data" and one "/"
// can be joined on safely.
std::string Trimmed(const std::string& folder) {
  std::string f = folder;
  while (!f.empty() && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  return f;
}

}  // namespace

bool DataFilesIn(const std::string& folder, std::vector<std::string>* names) {
  names->clear();
  const std::string f = Trimmed(folder);
  // IsServerName judges the name of a file, so the folder is tested as if it held a file "x".
  if (detail::IsServerName(f + "/x")) {
    if (!detail::ServerDataFiles(f, names)) return false;
  } else {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(text::PathOf(f.empty() ? "." : f), ec)) {
      const std::string name = text::Utf8Of(e.path().filename());
      // The ending is matched by case, and a file named just ".tps" is passed over.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tps") == 0 && e.is_regular_file()) {
        names->push_back(name);
      }
    }
    // A folder that cannot be opened gives no entries, so the loop is skipped and the error is met
    // here.
    if (ec) return detail::Fail(kFileNotFound, f + ": " + ec.message()), false;
    // The file system promises no order; sorting makes the list repeatable.
    std::sort(names->begin(), names->end());
  }
  detail::Ok();
  return true;
}

}  // namespace kest::files
