// kest-migrate FROM TO [--overwrite]: moves a station's data set between
// data folders (the shared folder, a server's "postgresql:..."), checking
// every table's count and checksum after the copy.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "apps/migrate/migrate.h"
#include "core/data_dictionary.h"
#include "platform/settings/secret_input.h"

int main(int argc, char** argv) {
  std::string from, to;
  kest::migrate::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--overwrite") {
      options.overwrite = true;
    } else if (from.empty()) {
      from = a;
    } else if (to.empty()) {
      to = a;
    } else {
      from.clear();
      break;
    }
  }
  if (from.empty() || to.empty()) {
    std::fprintf(stderr,
                 "usage: kest-migrate FROM TO [--overwrite]\n"
                 "  FROM, TO: a data folder, or postgresql:<libpq settings> (e.g. postgresql:service=kest)\n"
                 "  the owner password of the data files is the one this station keeps for FROM (or\n"
                 "  KEST_DATA_OWNER); without it, it is asked for on the terminal, or read as the first\n"
                 "  line of standard input\n");
    return 2;
  }
  kest::core::RegisterDeclarations();
  // The data set's owner password, as kest takes it: the station's key for
  // the source (or KEST_DATA_OWNER), else typed at the terminal (or the
  // first line of standard input).
  const char* given = std::getenv("KEST_DATA_OWNER");
  std::string owner, why;
  const auto ask = [&from](std::string* typed) {
    std::string error;
    return kest::settings::ReadSecret("Owner password of the data files in " + from, typed, &error);
  };
  if (!kest::migrate::TakeOwnerPassword(from, given != nullptr ? given : "", ask, &owner, &why)) {
    std::fprintf(stderr, "kest-migrate: %s; nothing was moved\n", why.c_str());
    return 1;
  }
  kest::core::DataOwner = owner;
  ::explicit_bzero(owner.data(), owner.size());
  const bool tty = isatty(fileno(stderr)) != 0;
  options.progress = [tty](const std::string& file, std::int64_t done, std::int64_t all) {
    if (tty) {
      std::fprintf(stderr, "\r%-12s %lld / %lld", file.c_str(), static_cast<long long>(done),
                   static_cast<long long>(all));
      if (done == all) std::fputc('\n', stderr);
    } else if (done == all) {
      std::fprintf(stderr, "%-12s %lld\n", file.c_str(), static_cast<long long>(all));
    }
  };
  std::vector<kest::migrate::TableReport> reports;
  std::string error;
  const int rc = kest::migrate::Migrate(from, to, options, &reports, &error);
  for (const auto& r : reports) {
    if (!r.present) {
      std::printf("%-12s нет в источнике\n", r.file.c_str());
    } else {
      std::printf("%-12s %8lld записей  sha256 %s  %s\n", r.file.c_str(), static_cast<long long>(r.records),
                  r.checksum.c_str(), r.equal ? "совпадает" : "НЕ СОВПАДАЕТ");
    }
  }
  if (rc != 0) std::fprintf(stderr, "kest-migrate: %s\n", error.c_str());
  // A station that opens the moved data set needs its owner password too.
  if (rc == 0 && !kest::migrate::KeepStationOwnerPassword(to, kest::core::DataOwner))
    std::fprintf(stderr, "kest-migrate: the station's owner key for %s could not be written\n", to.c_str());
  return rc;
}
