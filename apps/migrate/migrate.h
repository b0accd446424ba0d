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

// The owner password of the data set in folder, as kest takes it at its
// start: the one the verifier in its parameter 100 admits among the one
// given (may be empty), the station's key for the data set (current,
// pending, earlier), then what ask returns (the terminal; up to three
// tries, each refused one told on standard error). A parameter that still
// holds the password in clear gives that one; a data set without a
// parameter file, the given one or the station's key or the default. The
// admitted password is kept as the station's for the data set. False, with
// a message saying how to give it, when none is admitted.
bool TakeOwnerPassword(const std::string& folder, const std::string& given,
                       const std::function<bool(std::string*)>& ask, std::string* password,
                       std::string* message);

// The owner password this station keeps for the data set in folder (a
// data folder or a server), "" when it keeps none.
std::string StationOwnerPassword(const std::string& folder);
// Keeps password as the station's owner password of the data set in
// folder, unless the station keeps one for it already. False when the
// station's key file cannot be written.
bool KeepStationOwnerPassword(const std::string& folder, const std::string& password);

// The count and checksum of one data file of a folder ("" when absent).
bool Summarize(const std::string& folder, const std::string& file, std::int64_t* records,
               std::string* checksum, std::string* error);

}  // namespace kest::migrate
