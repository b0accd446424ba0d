// kest-migrate moves a data set from the folder to a server and back, with
// equal counts and checksums, and refuses a target that holds records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/migrate/migrate.h"
#include "core/data_dictionary.h"
#include "core/handover_password.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "core/registry_paths.h"
#include "import/record_computer.h"
#include "platform/files/files.h"
#include "platform/files/tests/server_schema.h"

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

// Every file of a station's data set: the dictionary's, the import's marks
// and the hand-over password's table.
std::vector<std::pair<const Declaration*, std::string>> TheDataSet() {
  std::vector<std::pair<const Declaration*, std::string>> out;
  for (const core::DataPathValue& v : core::DataPathValues()) {
    for (const Declaration* d : core::AllDeclarations()) {
      if (d->path != v.variable || core::FirstDeclaration(*d) != d) continue;
      out.emplace_back(d, std::string(v.default_name));
      break;
    }
  }
  out.emplace_back(&import::IMPR, "impruns.tps");
  out.emplace_back(&core::HOPW, "hopass.tps");
  return out;
}

// Three records in every file of the data set, with values of each type.
void Fill(const std::string& folder) {
  for (const auto& [d, name] : TheDataSet()) {
    *d->path = folder + "/" + name;
    const std::string* where = d->path;
    files::Create(*d);
    ASSERT_EQ(files::ErrorCode(), 0) << *where << files::FileErrorText();
    files::Open(*d, files::kExclusive);
    ASSERT_EQ(files::ErrorCode(), 0) << *where << files::FileErrorText();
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
      ASSERT_EQ(files::ErrorCode(), 0) << *where << files::FileErrorText();
    }
    files::Close(*d);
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
  // The import's marks and the hand-over password's table among them.
  for (const char* file : {"impruns.tps", "hopass.tps"}) {
    SCOPED_TRACE(file);
    const auto it = std::find_if(there.begin(), there.end(), [file](const TableReport& r) { return r.file == file; });
    ASSERT_NE(it, there.end());
    EXPECT_TRUE(it->present);
    EXPECT_TRUE(it->equal);
    EXPECT_EQ(it->records, 3);
  }
}

// A data file of the source that is none of the data set would stay behind:
// the move is refused, naming it, before anything is written. The
// collectors' hand-over files beside the data set are not the station's
// and stay where the collectors write them.
TEST_F(MigrateTest, AFileOfTheSourceOutsideTheDataSetRefusesTheMoveBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    bool on_server;     // the source is the data set moved to the server
    const char* extra;  // the file the source holds besides the set
    bool refused;
  };
  const Case cases[] = {
      {"a file of the folder", false, "extra.tps", true},
      {"a table of the server", true, "extra.tps", true},
      {"a hand-over file of the folder", false, "w.tps", false},
  };
  std::string error;
  std::vector<TableReport> reports;
  ASSERT_EQ(Migrate(folder, server, {}, &reports, &error), 0) << error;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = scratch + "/target" + std::to_string(++n);
    std::filesystem::create_directories(target);
    if (c.on_server) {
      ASSERT_TRUE(Exec(base, "INSERT INTO " + schema + "._kest_tables (name, signature) VALUES ('" + c.extra + "', '')"));
    } else {
      std::filesystem::copy_file(folder + "/hard.tps", folder + "/" + c.extra);
    }
    const int rc = Migrate(c.on_server ? server : folder, target, {}, &reports, &error);
    std::vector<std::string> written;
    ASSERT_TRUE(files::DataFilesIn(target, &written)) << files::FileErrorText();
    if (c.refused) {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(error.find(c.extra), std::string::npos) << error;
      EXPECT_TRUE(written.empty()) << written.front();
    } else {
      EXPECT_EQ(rc, 0) << error;
      EXPECT_EQ(std::count(written.begin(), written.end(), c.extra), 0);
      EXPECT_EQ(std::count(written.begin(), written.end(), "impruns.tps"), 1);
    }
    if (c.on_server) {
      ASSERT_TRUE(Exec(base, "DELETE FROM " + schema + "._kest_tables WHERE name = '" + c.extra + "'"));
    } else {
      std::filesystem::remove(folder + "/" + c.extra);
    }
  }
}

extern "C" char** environ;

// The command as a user runs it: its exit code, and what it wrote to the
// terminal (standard output and standard error, each to a file).
struct Ran {
  int code = -1;
  std::string out, err;
};
Ran RunCommand(const std::vector<std::string>& args, const std::string& scratch,
               const std::vector<std::string>& extra_env, const std::string& input = "") {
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
  const std::string input_file = scratch + "/in.txt", out = scratch + "/out.txt", err = scratch + "/err.txt";
  std::ofstream(input_file) << input;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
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
  std::filesystem::remove(input_file);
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
  for (const auto& [decl, file] : TheDataSet()) {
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

// The owner password as kest takes it. A station whose key has none for
// the source (a copied folder: the key is filed under the folder's path)
// is told how to give it, and nothing is moved; typed (here as the first
// line of standard input) it moves the data set and is kept for the next
// run; a wrong one is refused.
TEST_F(MigrateTest, TheCommandTakesTheOwnerPasswordAsKestDoesAndSaysHowWhenItHasNone) {
  // Parameter 100 of the source holds the verifier of the data set's password.
  core::DataFileName_STP = folder + "/stp.tps";
  files::Open(core::STP, files::kShared);
  ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  files::Clear(core::STP);
  files::SetInt(core::STP, core::STP_ID, core::kOwnerPasswordParameter);
  files::SetString(core::STP, core::STP_PAR, core::OwnerVerifier(core::DataOwner));
  files::Add(core::STP);
  ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  files::Close(core::STP);
  const std::vector<std::string> env = {"KEST_OWNER_KEYS=" + scratch + "/owner.keys"};
  struct Case {
    const char* what;
    std::string input;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"none", "", 1, "type it when asked"},
      {"a wrong one", "чужой\nчужой\nчужой\n", 1, "неверный пароль"},
      {"the right one", core::DataOwner + "\n", 0, ""},
      {"kept since the last run", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = RunCommand({folder, server, "--overwrite"}, scratch, env, c.input);
    EXPECT_EQ(ran.code, c.code) << ran.err;
    EXPECT_NE(ran.err.find(c.says), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(core::DataOwner), std::string::npos) << "the password is never shown";
    if (c.code != 0) {
      std::vector<std::string> there;
      ASSERT_TRUE(files::DataFilesIn(server, &there)) << files::FileErrorText();
      EXPECT_TRUE(there.empty()) << "nothing moved";
    }
  }
}

// A folder that holds no data set (an empty one, a mistyped name) is
// refused, with a status that says so, and nothing of the target changes.
TEST_F(MigrateTest, AFolderWithoutADataSetIsRefused) {
  const std::vector<std::string> env = {"KEST_DATA_OWNER=владелец", "KEST_OWNER_KEYS=" + scratch + "/owner.keys"};
  const std::string empty = scratch + "/empty";
  std::filesystem::create_directories(empty);
  ASSERT_EQ(RunCommand({folder, server}, scratch, env).code, 0);
  for (const std::string& from : {empty, scratch + "/no-such-folder"}) {
    SCOPED_TRACE(from);
    const Ran ran = RunCommand({from, server, "--overwrite"}, scratch, env);
    EXPECT_NE(ran.code, 0) << ran.out << ran.err;
    EXPECT_NE(ran.err.find(from), std::string::npos) << ran.err;
    EXPECT_EQ(ran.out.find("нет в источнике"), std::string::npos) << ran.out;
    std::int64_t n = 0;
    std::string sum, error;
    ASSERT_TRUE(Summarize(server, "hard.tps", &n, &sum, &error)) << error;
    EXPECT_EQ(n, 3) << "the target is as it was";
  }
  const Ran ran = RunCommand({empty, server, "--overwrite"}, scratch, env);
  EXPECT_NE(ran.err.find("нет набора данных"), std::string::npos) << ran.err;
}

// A station (kest with its departments open, a department written) whose
// session the server lost in a restart: kest-migrate, refused while the
// station held the table, takes it meanwhile, to replace the data set
// (--overwrite) or to copy it away; the station's next write is refused
// with the message that says so, and opened again it goes on.
TEST_F(MigrateTest, AStationLearnsOfAMoveMadeOverItsTablesWhileItsSessionWasGone) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  const std::vector<std::string> env = {"KEST_DATA_OWNER=владелец", "KEST_OWNER_KEYS=" + scratch + "/owner.keys"};
  ASSERT_EQ(RunCommand({folder, server}, scratch, env).code, 0);
  const Declaration& tr = core::TR;
  std::string name;
  for (const auto& [d, file] : TheDataSet())
    if (d->path == tr.path) name = file;
  ASSERT_FALSE(name.empty());
  *tr.path = server + "/" + name;
  int id = 100;
  auto write = [&] {
    files::Clear(tr);
    files::SetString(tr, "TR:ID", std::to_string(id++));
    files::SetString(tr, "TR:NAME", "Отдел " + std::to_string(id));
    files::Add(tr);
    return files::ErrorCode();
  };
  auto restart = [] {
    ASSERT_EQ(files::testing::PgCtl({"-m", "immediate", "-w", "stop"}), 0);
    ASSERT_EQ(files::testing::PgCtl({"-w", "-l", std::string(std::getenv("KEST_TEST_PG_DATA")) + "/../server.log",
                                     "start"}),
              0);
  };
  struct Case {
    const char* what;
    std::vector<std::string> move;
  } cases[] = {
      {"the data set replaced", {folder, server, "--overwrite"}},
      {"the data set copied away", {server, back, "--overwrite"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(back);
    std::filesystem::create_directories(back);
    files::Open(tr, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    ASSERT_EQ(write(), 0) << files::FileErrorText();
    const Ran refused = RunCommand(c.move, scratch, env);
    EXPECT_EQ(refused.code, 1) << "refused while the station holds the table: " << refused.out << refused.err;
    ASSERT_NO_FATAL_FAILURE(restart());
    const Ran moved = RunCommand(c.move, scratch, env);
    ASSERT_EQ(moved.code, 0) << moved.out << moved.err;
    EXPECT_EQ(write(), files::kAccessDenied);
    EXPECT_NE(files::FileErrorText().find("пока соединение с сервером было прервано"), std::string::npos)
        << files::FileErrorText();
    EXPECT_NE(files::FileErrorText().find(name), std::string::npos) << files::FileErrorText();
    files::Close(tr);
    files::Open(tr, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    EXPECT_EQ(write(), 0) << files::FileErrorText();
    files::Close(tr);
  }
}

}  // namespace
}  // namespace kest::migrate
