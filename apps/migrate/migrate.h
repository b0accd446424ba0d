// kest-migrate: copies every data file of a station's data set from one
// data folder to another: the shared folder to a server ("postgresql:...")
// or back. Each table is read whole, written in one transaction, read
// again and compared with the source by its count and checksum.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kest::migrate {

struct TableReport {
  std::string file;        // "hard.tps"
  bool present = false;    // the source holds it
  std::int64_t records = 0;
  std::string checksum;    // SHA-256 of the records, in any order, hex
  bool equal = false;      // the target reads back the same count and checksum
};

struct Options {
  bool overwrite = false;  // replace tables of the target that hold records
  // Progress: file, records done, records in all.
  std::function<void(const std::string&, std::int64_t, std::int64_t)> progress;
};

// 0 when every table was copied and reads back equal; otherwise a message
// in *error and nothing of a refused target changed (a non-empty target
// without overwrite is refused before anything is written).
int Migrate(const std::string& from, const std::string& to, const Options& options,
            std::vector<TableReport>* reports, std::string* error);

// The count and checksum of one data file of a folder ("" when absent).
bool Summarize(const std::string& folder, const std::string& file, std::int64_t* records,
               std::string* checksum, std::string* error);

}  // namespace kest::migrate
