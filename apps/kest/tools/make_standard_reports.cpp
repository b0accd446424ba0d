// Writes the standard reports and their manifest into the folder given
// (the build's STDREPORTS beside kest), then reads each one back: a report
// that cannot be read again fails the build.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/runtime/thread.h"
#include "reports/standard_install.h"
#include "reports/standard_reports.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  if (!kest::reports::WriteStandardReports(folder + "/")) {
    std::fprintf(stderr, "the standard reports could not be written into %s\n", folder.c_str());
    return 1;
  }
  int failed = 0;
  kest::runtime::BatonLock lock;
  for (const kest::reports::StandardReport& r : kest::reports::StandardReports()) {
    std::string kind, title;
    const std::string path = folder + "/" + std::string(r.file);
    if (!kest::reports::ReadableReport(path, &kind, &title) || kind != kest::reports::KindName(r.kind) ||
        title != r.title) {
      std::fprintf(stderr, "%s does not read back as written\n", path.c_str());
      ++failed;
    }
  }
  return failed == 0 ? 0 : 1;
}
