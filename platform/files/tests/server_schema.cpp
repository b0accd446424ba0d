// The test server's schemas, one per test, so that parallel runs never meet.
#include "platform/files/tests/server_schema.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

namespace kest::files::testing {

namespace {

// Creates and drops a throwaway schema per test on a shared PostgreSQL server, and reruns a test
// beside a private cluster when it must stop or retune the server. Make has to come first: it
// stores the base settings and the schema name that Settings, Query and Drop build on. Each SQL
// call opens and closes its own connection, so no session state carries over. For a private
// cluster the test binary starts itself again through Spawn, and an environment variable tells the
// inner run to go on with the body.
bool Exec(const std::string& conninfo, const std::string& sql, std::string* error) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok && error != nullptr) *error = PQresultErrorMessage(r);
    PQclear(r);
  } else if (error != nullptr) {
    *error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

}  // namespace

std::string ServerSchema::Make(bool tcp) {
  const char* base = std::getenv(tcp ? "KEST_TEST_PG_TCP" : "KEST_TEST_PG");
  if (base == nullptr || *base == '\0') return {};
  conninfo_ = base;
  static std::atomic<int> serial{0};
  std::random_device rd;
  // Gives a name like t4211_1_90210: the pid separates processes, the serial separates schemas
  // within one, and the random part covers a reused pid. It needs no quoting in SQL.
  schema_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++serial) + "_" + std::to_string(rd() % 100000);
  std::string error;
  if (!Exec(conninfo_, "CREATE SCHEMA " + schema_, &error)) {
    ADD_FAILURE() << "test server: " << error;
    // An empty name keeps the destructor from dropping a schema that was not created.
    schema_.clear();
    return {};
  }
  return "postgresql:" + Settings();
}

std::string ServerSchema::Settings() const {
  return conninfo_ + " options='-csearch_path=" + schema_ + "'";
}

// A command, an empty result and a NULL value all give "", so callers compare with "" to check
// that a statement succeeded.
std::string ServerSchema::Query(const std::string& sql) const {
  PGconn* c = PQconnectdb(Settings().c_str());
  std::string out;
  if (PQstatus(c) != CONNECTION_OK) {
    out = std::string("error: ") + PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    const ExecStatusType s = PQresultStatus(r);
    if (s == PGRES_TUPLES_OK && PQntuples(r) > 0) {
      out = PQgetvalue(r, 0, 0);
    } else if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
      out = std::string("error: ") + PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  PQfinish(c);
  return out;
}

void ServerSchema::Drop() {
  if (schema_.empty()) return;
  // CASCADE raises a notice about the dropped objects, which libpq would print to standard error;
  // the SET silences it.
  Exec(conninfo_, "SET client_min_messages = warning; DROP SCHEMA " + schema_ + " CASCADE", nullptr);
  schema_.clear();
}

bool SkipWithoutServer() {
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string(ci) == "true") {
    ADD_FAILURE() << "no test server (KEST_TEST_PG): in CI the server tests must run";
    return false;
  }
  static std::atomic<bool> said{false};
  // exchange returns the old value, so only the first caller in the process prints.
  if (!said.exchange(true)) {
    std::cerr << "server tests skipped: no PostgreSQL server (run through scripts/pg-cluster)\n";
  }
  return true;
}

int Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  // argv points into args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int PgCtl(std::vector<std::string> args) {
  std::vector<std::string> line;
  const std::string runas = std::getenv("KEST_TEST_PG_RUNAS") != nullptr ? std::getenv("KEST_TEST_PG_RUNAS") : "";
  // The -- ends runuser's own options, so -D and the rest reach pg_ctl.
  if (!runas.empty()) line = {"runuser", "-u", runas, "--"};
  line.push_back(std::string(std::getenv("KEST_TEST_PG_BIN")) + "/pg_ctl");
  line.push_back("-D");
  line.push_back(std::getenv("KEST_TEST_PG_DATA"));
  for (std::string& a : args) line.push_back(std::move(a));
  return Spawn(std::move(line));
}

int OnAClusterOfItsOwn(int max_connections) {
  ClusterSettings settings;
  settings.max_connections = max_connections;
  return OnAClusterOfItsOwn(settings);
}

int OnAClusterOfItsOwn(const ClusterSettings& settings) {
  // Checked first, or the inner run would start yet another cluster and never reach the test body.
  if (std::getenv("KEST_PG_OWN_CLUSTER") != nullptr) return 1;
  if (std::getenv("KEST_TEST_PG") == nullptr) {
    SkipWithoutServer();
    return -1;
  }
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  // The server's settings are pg-cluster's, the marker the inner run's.
  std::vector<std::string> line = {"env"};
  // A zero adds no variable, so the script's own value stands.
  if (settings.max_connections > 0) line.push_back("KEST_PG_MAX_CONNECTIONS=" + std::to_string(settings.max_connections));
  if (settings.max_locks > 0) line.push_back("KEST_PG_MAX_LOCKS=" + std::to_string(settings.max_locks));
  line.push_back(std::string("KEST_PG_FSYNC=") + (settings.fsync ? "on" : "off"));
  for (const char* a : {"scripts/pg-cluster", "env", "KEST_PG_OWN_CLUSTER=1"}) line.emplace_back(a);
  // The script is third from the end, before env and the marker. With default settings the line
  // has five entries, so entry 2 gets the source folder and the working directory does not matter.
  line[line.size() - 3] = std::string(KEST_SOURCE_DIR) + "/" + line[line.size() - 3];
  line.push_back(self);
  line.push_back(std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name());
  // A failed inner run exits non-zero, which fails the outer test too.
  EXPECT_EQ(Spawn(std::move(line)), 0);
  return 0;
}

int OnABenchmarkServer() {
  ClusterSettings settings;
  settings.fsync = true;
  const int own = OnAClusterOfItsOwn(settings);
  if (own != 1) return own;
  PGconn* c = PQconnectdb(std::getenv("KEST_TEST_PG"));
  std::string said;
  for (const char* setting : {"fsync", "synchronous_commit", "wal_sync_method", "max_connections"}) {
    PGresult* r = PQexec(c, ("SHOW " + std::string(setting)).c_str());
    // The value belongs to r, so it is copied into said before PQclear.
    said += std::string(said.empty() ? "" : ", ") + setting + " " +
            (PQresultStatus(r) == PGRES_TUPLES_OK ? PQgetvalue(r, 0, 0) : "?");
    PQclear(r);
  }
  PQfinish(c);
  std::printf("server (a cluster of the benchmark's own): %s\n", said.c_str());
  return 1;
}

}  // namespace kest::files::testing
