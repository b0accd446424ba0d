// A schema of its own on the test server (KEST_TEST_PG, which
// scripts/pg-cluster sets), for one test: parallel runs never meet.
#pragma once

#include <string>
#include <vector>

namespace kest::files::testing {

class ServerSchema {
 public:
  ~ServerSchema() { Drop(); }
  // The data folder of the schema, "postgresql:<settings>"; "" when there
  // is no server (the caller skips; in CI it fails). Over the cluster's
  // Unix socket, or with tcp over TCP and TLS verify-full
  // (KEST_TEST_PG_TCP), as a site's stations reach their server.
  std::string Make(bool tcp = false);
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

// Runs a program and waits for it: its exit status (128 + the signal when
// one ended it, -1 when it could not be started).
int Spawn(std::vector<std::string> args);
// pg_ctl on the cluster scripts/pg-cluster made, as the user it runs as.
int PgCtl(std::vector<std::string> args);

// The settings of a cluster of a test's own; 0 and false keep those of
// scripts/pg-cluster (fsync off, 300 connections, 256 locks a transaction).
struct ClusterSettings {
  int max_connections = 0;
  bool fsync = false;  // every commit on the disk, as a user's server does
  int max_locks = 0;   // max_locks_per_transaction
};
// A server as a site runs it, PostgreSQL's defaults: 100 connections, 64
// locks a transaction, fsync on.
inline constexpr ClusterSettings kUsersServer{100, true, 64};

// Runs the calling test again in a process of its own beside a cluster of
// its own (scripts/pg-cluster), for a test that stops the server (the
// others share one) or needs other server settings (max_connections, when
// not 0): 1 inside it, 0 outside (the outcome is the inner run's), -1
// without a server.
int OnAClusterOfItsOwn(const ClusterSettings& settings);
int OnAClusterOfItsOwn(int max_connections = 0);
// For a server benchmark: a cluster of its own with fsync on, as a user's
// server runs (the default suite's cluster runs with fsync off); inside it
// the server's durability settings are printed beside the figures.
int OnABenchmarkServer();
#define KEST_ON_A_BENCHMARK_SERVER()                                                        \
  if (const int own = ::kest::files::testing::OnABenchmarkServer(); own <= 0) { \
    if (own < 0) GTEST_SKIP();                                                   \
    return;                                                                      \
  }

#define KEST_ON_A_CLUSTER_OF_ITS_OWN(...)                                          \
  if (const int own = ::kest::files::testing::OnAClusterOfItsOwn(__VA_ARGS__); own <= 0) { \
    if (own < 0) GTEST_SKIP();                                                     \
    return;                                                                        \
  }

}  // namespace kest::files::testing
