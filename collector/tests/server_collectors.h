// Collectors that report straight to a server: a schema of the test server
// for W, WS and WH, and the real dranvel started as many times at once as a
// test asks.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/files/tests/server_schema.h"
#include "platform/files/tests/test_files.h"
#include "platform/settings/profile.h"

extern "C" char** environ;

namespace kest::collector {
using namespace testing;

class ServerCollectors : public CollectorRun {
 public:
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
  // The collector started on a workstation described by store; its
  // standard error to log when given.
  pid_t Start(const std::string& store, const std::string& log = {}) {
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!log.empty()) posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The hand-over tables and an inventory table (people, as hard.tps),
  // made as the administrator makes them.
  void MakeHandOverAndInventory() {
    UseFiles(folder_ + "/w.tps", folder_ + "/ws.tps", folder_ + "/wh.tps");
    for (const files::Declaration* f : {&W, &WS, &WH}) {
      files::Create(*f);
      ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    }
    files::testing::PeoplePath = folder_ + "/hard.tps";
    files::Create(files::testing::PPL);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  }

  // The collectors' role as docs/files.md sets it up, in the test's
  // schema, after W, WS and WH were made there: false when the test
  // server's login may not make roles (a server set up as the docs say
  // gives the stations' role no CREATEROLE).
  bool MakeCollectorRole() {
    if (schema_.Query("SELECT rolcreaterole OR rolsuper FROM pg_roles WHERE rolname = current_user") != "t") {
      return false;
    }
    role_ = "kest_collector_" + std::to_string(getpid());
    const std::string grants =
        "CREATE ROLE " + role_ + " LOGIN; "
        "DO $$ BEGIN "
        "EXECUTE format('GRANT USAGE ON SCHEMA %I TO " + role_ + "', current_schema()); "
        "EXECUTE format('GRANT SELECT ON %I._kest_tables TO " + role_ + "', current_schema()); "
        "EXECUTE format('GRANT SELECT, INSERT, UPDATE ON %I.\"w.tps\", %I.\"ws.tps\", %I.\"wh.tps\" TO " + role_ +
        "', current_schema(), current_schema(), current_schema()); END $$";
    EXPECT_EQ(schema_.Query(grants), "");
    return true;
  }
  void TearDown() override {
    if (!role_.empty()) {
      schema_.Drop();
      EXPECT_EQ(schema_.Query("DROP OWNED BY " + role_ + "; DROP ROLE " + role_), "");
    }
    CollectorRun::TearDown();
  }
  static constexpr const char* kNoRoles =
      "the collectors' role cannot be made: the test server's login may not create roles (CREATEROLE)";

  // The server's refusals for want of a slot so far, from its log (on a
  // cluster of the test's own).
  static int Refusals() {
    std::ifstream log(std::string(std::getenv("KEST_TEST_PG_DATA")) + "/../server.log");
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find("too many clients") != std::string::npos;
    return n;
  }

  // The tables of the test over TCP and TLS (verify-full) in a schema of
  // their own, as a site's workstations reach their server.
  bool OverTcp() {
    schema_.Drop();
    folder_ = schema_.Make(true);
    return !folder_.empty();
  }

  // n workstations started at once against tables made beforehand (as an
  // administrator makes them once), each a computer of its own: every run is
  // recorded whole, with a number of its own. When hold is given, the test
  // keeps that many of the server's slots itself from before the first
  // start until the server has refused a collector. Each computer has
  // extra_programs more programs and extra_devices more devices than
  // ALPHA-PC's. What it took:
  struct Crowd {
    double seconds = 0;  // from the first start to the last end
    int refused = 0;     // connections the server refused for want of a slot
    int recorded = 0;    // runs recorded
  };
  Crowd ManyAtOnce(int n, int hold, int extra_programs = 0, int extra_devices = 0) {
    Crowd out;
    const int refused_before = Refusals();
    UseFiles(folder_ + "/w.tps", folder_ + "/ws.tps", folder_ + "/wh.tps");
    for (const files::Declaration* f : {&W, &WS, &WH}) {
      files::Create(*f);
      EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    }
    RememberNames();
    std::vector<std::string> stores;
    for (int i = 0; i < n; ++i) {
      // The store's computer and programs, for the builder below.
      static std::string name;
      static int extra = 0, devices = 0;
      name = "PC-" + std::to_string(i);
      extra = extra_programs;
      devices = extra_devices;
      stores.push_back(WriteStore(dir_ / (name + ".store"), [](settings::StoreSource& s) {
                         BuildAlpha(s);
                         StoreBuilder b(s);
                         b.Text(Hive::kLocalMachine, kComputerNameKey, "ComputerName", name);
                         for (int p = 0; p < extra; ++p) {
                           b.Text(Hive::kLocalMachine, std::string(kUninstallKey) + "\\extra" + std::to_string(p),
                                  "DisplayName", "Program " + std::to_string(p));
                         }
                         for (int d = 0; d < devices; ++d) {
                           const std::string key = "PCI\\VEN_1234&DEV_" + std::to_string(d) + "\\0";
                           b.Text(Hive::kDynData, std::string(kConfigManagerEnumKey) + "\\E" + std::to_string(d),
                                  "HardWareKey", key);
                           b.Text(Hive::kLocalMachine, std::string(kEnumKey) + "\\" + key, "Class", "System");
                           b.Text(Hive::kLocalMachine, std::string(kEnumKey) + "\\" + key, "DeviceDesc",
                                  "Device " + std::to_string(d));
                           b.Text(Hive::kLocalMachine, std::string(kEnumKey) + "\\" + key, "Mfg", "Vendor");
                         }
                       }).string());
    }
    std::vector<PGconn*> held;
    for (int i = 0; i < hold; ++i) {
      held.push_back(PQconnectdb(schema_.Settings().c_str()));
      EXPECT_EQ(PQstatus(held.back()), CONNECTION_OK) << PQerrorMessage(held.back());
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (const std::string& store : stores) pids.push_back(Start(store));
    for (int i = 0; !held.empty() && i < 3000 && Refusals() == refused_before; ++i) usleep(10000);
    for (PGconn* c : held) PQfinish(c);
    int failed = 0;
    for (pid_t pid : pids) failed += Wait(pid) != 0;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(failed, 0) << "runs not recorded (their messages are above)";
    out.refused = Refusals() - refused_before;
    const Contents c = ReadContents();
    out.recorded = static_cast<int>(c.runs.size());
    EXPECT_EQ(c.runs.size(), static_cast<std::size_t>(n));
    std::set<std::int64_t> ids;
    std::set<std::string> computers;
    for (const RunRecord& r : c.runs) {
      SCOPED_TRACE(r.id);
      ids.insert(r.id);
      computers.insert(r.computer);
      EXPECT_EQ(r.returncode, 0);
      EXPECT_EQ(c.software.count(r.id) != 0 ? c.software.at(r.id) : 0, 4 + extra_programs);
      EXPECT_EQ(c.devices.count(r.id) != 0 ? c.devices.at(r.id) : 0, 4 + extra_devices);
    }
    EXPECT_EQ(ids.size(), c.runs.size());
    EXPECT_EQ(computers.size(), c.runs.size());
    return out;
  }

  files::testing::ServerSchema schema_;
  std::string folder_, role_;
};

}  // namespace kest::collector
