// A schema of its own on the test server (KEST_TEST_PG, which
// scripts/pg-cluster sets), for one test: parallel runs never meet.
#pragma once

#include <string>

namespace kest::files::testing {

class ServerSchema {
 public:
  ~ServerSchema() { Drop(); }
  // The data folder of the schema, "postgresql:<settings>"; "" when there
  // is no server (the caller skips; in CI it fails).
  std::string Make();
  void Drop();
  const std::string& conninfo() const { return conninfo_; }
  // The settings of the schema's connections: the base settings with the
  // schema as search path.
  std::string Settings() const;
  // Runs SQL in the schema: the first value of its last result, or the
  // error message prefixed by "error: ".
  std::string Query(const std::string& sql) const;

 private:
  std::string conninfo_, schema_;
};

// Whether the server tests are to be skipped: no server, outside CI (said
// once on standard error). In CI (CI=true) a missing server fails the test.
bool SkipWithoutServer();

}  // namespace kest::files::testing
