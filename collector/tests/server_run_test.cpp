// Workstations that report straight to a server: dranvel's W, WSoft and
// WHard name tables of the test server, and several collectors run at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <set>
#include <string>

#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/files/tests/server_schema.h"
#include "platform/files/tests/test_files.h"
#include "platform/settings/profile.h"

extern char** environ;

namespace kest::collector {
namespace {
using namespace testing;

class ServerCollectors : public CollectorRun {
 protected:
  void SetUp() override {
    CollectorRun::SetUp();
    folder_ = schema_.Make();
    if (folder_.empty()) {
      files::testing::SkipWithoutServer();
      GTEST_SKIP();
    }
    fs::copy_file(DRANVEL_EXE, program_);
    fs::permissions(program_, fs::perms::owner_all);
  }
  pid_t Start(const std::string& store) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with(settings::kMachineStoreVariable)) continue;
      env.emplace_back(*e);
    }
    env.push_back(std::string(settings::kMachineStoreVariable) + "=" + store);
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {program_.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  files::testing::ServerSchema schema_;
  std::string folder_;
};

// Three workstations at once, on tables nobody made yet: one collector
// makes each table, and every run arrives whole with its own number.
TEST_F(ServerCollectors, ThreeWorkstationsAtOnceReportEveryRunToTheServer) {
  UseFiles(folder_ + "/w.tps", folder_ + "/ws.tps", folder_ + "/wh.tps");
  RememberNames();
  const std::string alpha = WriteStore(dir_ / "alpha.store", BuildAlpha).string();
  const std::string beta = WriteStore(dir_ / "beta.store", BuildBeta).string();
  // The third: ALPHA-PC's content under a name of its own.
  const std::string gamma = WriteStore(dir_ / "gamma.store", [](settings::StoreSource& s) {
                              BuildAlpha(s);
                              StoreBuilder(s).Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", "GAMMA-PC");
                            }).string();
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<pid_t> pids = {Start(alpha), Start(beta), Start(gamma)};
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  }
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 3u * kRounds);
  std::set<std::int64_t> ids;
  std::map<std::string, int> per_computer;
  for (const RunRecord& r : c.runs) {
    SCOPED_TRACE(r.id);
    ids.insert(r.id);
    ++per_computer[r.computer];
    EXPECT_EQ(r.returncode, 0);
    const bool is_beta = r.computer == "BETA-NT";
    EXPECT_TRUE(is_beta || r.computer == "ALPHA-PC" || r.computer == "GAMMA-PC") << r.computer;
    EXPECT_EQ(c.software.at(r.id), is_beta ? 3 : 4);
    EXPECT_EQ(c.devices.at(r.id), 4);
  }
  EXPECT_EQ(ids.size(), c.runs.size());
  EXPECT_EQ(per_computer, (std::map<std::string, int>{{"ALPHA-PC", kRounds}, {"BETA-NT", kRounds}, {"GAMMA-PC", kRounds}}));
  // Nothing of the folder was used: the data directory stays empty, and no
  // folder was made after the server's name.
  EXPECT_TRUE(DataEntries().empty());
  for (const auto& e : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(e.path().string().find("postgresql"), std::string::npos) << e.path();
  }
}

// The collector's role (docs/files.md): it records runs, and the inventory
// is closed to it.
TEST_F(ServerCollectors, TheCollectorsRoleRecordsRunsAndCannotOpenTheInventory) {
  const std::string role = "kest_collector_" + std::to_string(getpid());
  UseFiles(folder_ + "/w.tps", folder_ + "/ws.tps", folder_ + "/wh.tps");
  for (const files::Declaration* f : {&W, &WS, &WH}) {
    files::Create(*f);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  }
  files::testing::PeoplePath = folder_ + "/hard.tps";
  files::Create(files::testing::PPL);
  ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  // The SQL of the docs, in the test's schema.
  const std::string grants =
      "CREATE ROLE " + role + " LOGIN; "
      "DO $$ BEGIN "
      "EXECUTE format('GRANT USAGE ON SCHEMA %I TO " + role + "', current_schema()); "
      "EXECUTE format('GRANT SELECT ON %I._kest_tables TO " + role + "', current_schema()); "
      "EXECUTE format('GRANT SELECT, INSERT, UPDATE ON %I.\"w.tps\", %I.\"ws.tps\", %I.\"wh.tps\" TO " + role +
      "', current_schema(), current_schema(), current_schema()); END $$";
  ASSERT_EQ(schema_.Query(grants), "");
  const std::string as_role = "postgresql:" + schema_.Settings() + " user=" + role;
  UseFiles(as_role + "/w.tps", as_role + "/ws.tps", as_role + "/wh.tps");
  RememberNames();
  const std::string alpha = WriteStore(dir_ / "alpha.store", BuildAlpha).string();
  const std::string beta = WriteStore(dir_ / "beta.store", BuildBeta).string();
  std::vector<pid_t> pids = {Start(alpha), Start(beta)};
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  const Contents c = ReadContents();
  EXPECT_EQ(c.runs.size(), 2u);
  // The inventory is closed to the role: the open says so, naming the table.
  files::testing::PeoplePath = as_role + "/hard.tps";
  files::Open(files::testing::PPL, files::kShared);
  EXPECT_EQ(files::ErrorCode(), files::kAccessDenied);
  EXPECT_NE(files::FileErrorText().find("hard.tps"), std::string::npos) << files::FileErrorText();
  // And the role cannot make tables.
  files::testing::PeoplePath = as_role + "/new.tps";
  files::Create(files::testing::PPL);
  EXPECT_NE(files::ErrorCode(), 0);
  schema_.Drop();
  EXPECT_EQ(schema_.Query("DROP ROLE " + role), "");
}

}  // namespace
}  // namespace kest::collector
