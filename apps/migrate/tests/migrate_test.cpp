// kest-migrate moves a data set from the folder to a server and back, with
// equal counts and checksums, and refuses a target that holds records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/migrate/migrate.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "platform/files/files.h"

namespace kest::migrate {
namespace {

using files::Declaration;

bool Exec(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

// Three records in every file of the data set, with values of each type.
void Fill(const std::string& folder) {
  for (const core::DataPathValue& v : core::DataPathValues()) {
    for (const Declaration* d : core::AllDeclarations()) {
      if (d->path != v.variable || core::FirstDeclaration(*d) != d) continue;
      *v.variable = folder + "/" + std::string(v.default_name);
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      files::Open(*d, files::kExclusive);
      ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      for (int n = 1; n <= 3; ++n) {
        files::Clear(*d);
        for (int f = 0; f < static_cast<int>(d->fields.size()); ++f) {
          const files::FieldRef ref{d, f};
          if (d->fields[static_cast<std::size_t>(f)].type == files::FieldType::String) {
            files::SetValue(ref, std::string("Запись ") + std::to_string(n));
          } else {
            files::SetValue(ref, std::int64_t{n});
          }
        }
        for (const auto& b : d->blobs) files::BlobSet(*d, b.name, std::string("blob\0", 5) + std::to_string(n));
        files::Add(*d);
        ASSERT_EQ(files::ErrorCode(), 0) << *v.variable << files::FileErrorText();
      }
      files::Close(*d);
      break;
    }
  }
}

// A data set of three records in every file, in a folder of its own, and a
// schema of its own on the test server (KEST_TEST_PG) to move it to.
class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* b = std::getenv("KEST_TEST_PG");
    if (b == nullptr || *b == '\0') {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "no test server (KEST_TEST_PG)";
      GTEST_SKIP() << "no PostgreSQL server (run through scripts/pg-cluster)";
    }
    base = b;
    core::RegisterDeclarations();
    core::DataOwner = "владелец";
    schema = "m" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : schema) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ASSERT_TRUE(Exec(base, "CREATE SCHEMA " + schema));
    server = "postgresql:" + base + " options='-csearch_path=" + schema + "'";
    for (std::string* dir : {&folder, &back, &scratch}) {
      char t[] = "/tmp/kest-migrate-XXXXXX";
      *dir = mkdtemp(t);
    }
    Fill(folder);
  }
  void TearDown() override {
    for (const std::string* dir : {&folder, &back, &scratch}) {
      if (!dir->empty()) std::filesystem::remove_all(*dir);
    }
    if (!schema.empty()) Exec(base, "SET client_min_messages = warning; DROP SCHEMA " + schema + " CASCADE");
  }
  std::string base, schema, server, folder, back, scratch;
};

TEST_F(MigrateTest, TheDataSetGoesToTheServerAndBackUnchanged) {

  std::vector<TableReport> there, again;
  std::string error;
  ASSERT_EQ(Migrate(folder, server, {}, &there, &error), 0) << error;
  // Once there, the server is a target that holds records.
  std::vector<TableReport> refused;
  EXPECT_EQ(Migrate(folder, server, {}, &refused, &error), 1);
  EXPECT_NE(error.find("--overwrite"), std::string::npos) << error;
  Options overwrite;
  overwrite.overwrite = true;
  ASSERT_EQ(Migrate(folder, server, overwrite, &there, &error), 0) << error;
  ASSERT_EQ(Migrate(server, back, {}, &again, &error), 0) << error;
  ASSERT_EQ(there.size(), again.size());
  int copied = 0;
  for (std::size_t i = 0; i < there.size(); ++i) {
    SCOPED_TRACE(there[i].file);
    EXPECT_EQ(there[i].present, again[i].present);
    if (!there[i].present) continue;
    ++copied;
    EXPECT_TRUE(there[i].equal);
    EXPECT_EQ(there[i].records, 3);
    EXPECT_EQ(there[i].records, again[i].records);
    EXPECT_EQ(there[i].checksum, again[i].checksum);
    std::int64_t n = 0;
    std::string sum;
    ASSERT_TRUE(Summarize(back, there[i].file, &n, &sum, &error)) << error;
    EXPECT_EQ(sum, there[i].checksum);
  }
  EXPECT_GT(copied, 5);
}

extern "C" char** environ;

// The command as a user runs it: its exit code, and what it wrote to the
// terminal (standard output and standard error, each to a file).
struct Ran {
  int code = -1;
  std::string out, err;
};
Ran RunCommand(const std::vector<std::string>& args, const std::string& scratch,
               const std::vector<std::string>& extra_env) {
  std::vector<std::string> env(extra_env);
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = KEST_MIGRATE_EXE;
  std::vector<std::string> line = args;
  std::vector<char*> argv = {exe.data()};
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = scratch + "/out.txt", err = scratch + "/err.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Ran ran;
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  ran.out = read(out);
  ran.err = read(err);
  return ran;
}

// The kest-migrate command itself, folder to server and back: each table's
// progress on the terminal, every table reported equal, a non-empty target
// refused unless --overwrite, and the data set that came back has the
// checksums of the one that left.
TEST_F(MigrateTest, TheCommandMovesADataSetBothWaysWithEqualChecksums) {
  // The station's kept owner passwords go to a file of the test's own.
  const std::vector<std::string> env = {"KEST_DATA_OWNER=владелец", "KEST_OWNER_KEYS=" + scratch + "/owner.keys"};

  const Ran there = RunCommand({folder, server}, scratch, env);
  ASSERT_EQ(there.code, 0) << there.err;
  const Ran refused = RunCommand({folder, server}, scratch, env);
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
  const Ran again = RunCommand({folder, server, "--overwrite"}, scratch, env);
  EXPECT_EQ(again.code, 0) << again.err;
  const Ran home = RunCommand({server, back}, scratch, env);
  ASSERT_EQ(home.code, 0) << home.err;
  EXPECT_EQ(home.out.find("НЕ СОВПАДАЕТ"), std::string::npos) << home.out;

  int compared = 0;
  for (const core::DataPathValue& v : core::DataPathValues()) {
    const std::string file(v.default_name);
    std::int64_t n = 0, m = 0;
    std::string left, returned, error;
    if (!Summarize(folder, file, &n, &left, &error)) continue;  // not a file of the set
    SCOPED_TRACE(file);
    ASSERT_TRUE(Summarize(back, file, &m, &returned, &error)) << error;
    EXPECT_EQ(n, m);
    EXPECT_EQ(left, returned);
    // Reported on the terminal both ways, with its progress.
    for (const Ran* r : {&there, &home}) {
      EXPECT_NE(r->out.find(file), std::string::npos) << r->out;
      EXPECT_NE(r->err.find(file), std::string::npos) << r->err;
    }
    EXPECT_NE(home.out.find(left), std::string::npos) << "the checksum printed";
    ++compared;
  }
  EXPECT_GT(compared, 5);
}

}  // namespace
}  // namespace kest::migrate
