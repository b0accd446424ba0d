// Workstations that report straight to a server: dranvel's W, WSoft and
// WHard name tables of the test server, and several collectors run at once.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "collector/tests/server_collectors.h"
#include "platform/files/tests/server_schema.h"
#include "platform/files/tests/test_files.h"
#include "platform/settings/profile.h"

namespace kest::collector {
namespace {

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

// More workstations at once than the server has connections, most of its
// slots taken besides until it has refused a collector: each run keeps one
// session, and a refusal for want of a slot is waited out, so every run is
// recorded.
TEST_F(ServerCollectors, MoreWorkstationsAtOnceThanTheServerHasSlotsRecordEveryRun) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN(12);
  const Crowd crowd = ManyAtOnce(24, 9);
  std::printf("24 collectors at once, max_connections 12 (9 of them held): %d runs recorded in %.2f s, %d "
              "refusals waited out\n",
              crowd.recorded, crowd.seconds, crowd.refused);
  EXPECT_GT(crowd.refused, 0);
}

// A site as it is: 150 workstations started at once, each with the 900
// programs of a desktop and 30 devices, on a server with PostgreSQL's
// defaults (100 connections, fsync on), reached over TCP with TLS
// verify-full. The polls take no table lock, so the runs do not queue on
// one table: every run is recorded whole.
TEST_F(ServerCollectors, AHundredFiftyDesktopsAtOnceOnAUsersServerRecordEveryRun) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN(files::testing::kUsersServer);
  ASSERT_TRUE(OverTcp());
  ASSERT_EQ(schema_.Query("SHOW fsync"), "on");
  ASSERT_EQ(schema_.Query("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "t");
  const Crowd crowd = ManyAtOnce(150, 0, 900 - 4, 30 - 4);
  std::printf("150 collectors of 900 programs and 30 devices at once, max_connections 100, fsync on, TLS: %d runs "
              "recorded in %.2f s, %d refusals for want of a slot waited out\n",
              crowd.recorded, crowd.seconds, crowd.refused);
}

// A run that cannot record itself says on its one line which server and
// table, and why, with no code of the driver's after a server's text; a
// wait of the run lasts [SERVER] RetrySeconds.
TEST_F(ServerCollectors, AFailedRunsLineNamesTheServerTheTableAndTheReason) {
  UseFiles(folder_ + "/w.tps", folder_ + "/ws.tps", folder_ + "/wh.tps");
  for (const files::Declaration* f : {&W, &WS, &WH}) {
    files::Create(*f);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  }
  const std::string nowhere = "postgresql:host=/tmp/kest-no-server-" + std::to_string(getpid()) + " dbname=kest";
  struct Case {
    const char* what;
    std::string at;          // the hand-over tables
    std::string hold;        // what a station's session holds meanwhile
    std::vector<std::string> says;
  } cases[] = {
      {"the software table locked by a station", folder_, "LOCK TABLE \"ws.tps\" IN EXCLUSIVE MODE",
       {"сервер kest_test@", "таблица ws.tps", "занята другой станцией", "программы не записаны"}},
      {"the server out of reach", nowhere, "", {"сервер kest@", "таблица w.tps", "сервер недоступен"}},
  };
  const std::string alpha = WriteStore(dir_ / "alpha.store", BuildAlpha).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("[CFG]\nHALT=0\n[FILES]\nW=" + c.at + "/w.tps\nWSoft=" + c.at + "/ws.tps\nWHard=" + c.at +
                  "/wh.tps\n[SERVER]\nRetrySeconds=1\n");
    PGconn* station = PQconnectdb(schema_.Settings().c_str());
    ASSERT_EQ(PQstatus(station), CONNECTION_OK) << PQerrorMessage(station);
    if (!c.hold.empty()) PQclear(PQexec(station, ("BEGIN; " + c.hold).c_str()));
    const std::string log = (dir_ / "run.log").string();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Wait(Start(alpha, log)), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PQfinish(station);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), {});
    for (const std::string& part : c.says) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(said.find("(0)"), std::string::npos) << said;
    EXPECT_EQ(said.find("Нажмите"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_LT(seconds, 9) << "the waits follow RetrySeconds, not ten seconds each";
  }
}

// The collector's role (docs/files.md): it records runs, and the inventory
// is closed to it.
TEST_F(ServerCollectors, TheCollectorsRoleRecordsRunsAndCannotOpenTheInventory) {
  ASSERT_NO_FATAL_FAILURE(MakeHandOverAndInventory());
  if (!MakeCollectorRole()) GTEST_SKIP() << kNoRoles;
  const std::string as_role = "postgresql:" + schema_.Settings() + " user=" + role_;
  UseFiles(as_role + "/w.tps", as_role + "/ws.tps", as_role + "/wh.tps");
  RememberNames();
  const std::string alpha = WriteStore(dir_ / "alpha.store", BuildAlpha).string();
  const std::string beta = WriteStore(dir_ / "beta.store", BuildBeta).string();
  std::vector<pid_t> pids = {Start(alpha), Start(beta)};
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  // Read back as a station reads them: the role may take no open modes.
  DataFileName_W = folder_ + "/w.tps";
  DataFileName_WS = folder_ + "/ws.tps";
  DataFileName_WH = folder_ + "/wh.tps";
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
}

// Every workstation holds the collectors' password, so their role must not
// be able to stop a station. Set up as the docs say, the role may take no
// advisory lock and make no temporary table: 100,000 tries to fill the
// server's lock table are refused one by one, and nothing changes for the
// stations; the collectors still record their runs, holding no lock of
// their own meanwhile.
TEST_F(ServerCollectors, TheCollectorsRoleTakesNoLocksAndCannotFillTheServersLockTable) {
  using files::testing::PPL;
  ASSERT_NO_FATAL_FAILURE(MakeHandOverAndInventory());
  if (!MakeCollectorRole()) GTEST_SKIP() << kNoRoles;
  PGconn* collector = PQconnectdb((schema_.Settings() + " user=" + role_).c_str());
  ASSERT_EQ(PQstatus(collector), CONNECTION_OK) << PQerrorMessage(collector);
  auto as_collector = [collector](const std::string& sql) {
    PGresult* r = PQexec(collector, sql.c_str());
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const std::string out = state != nullptr ? state : "ok";
    PQclear(r);
    return out;
  };
  // The issue's own try, and each key on its own, and a table of its own.
  EXPECT_EQ(as_collector("SELECT count(pg_advisory_lock(k)) FROM generate_series(0, 100000) k"), "42501");
  EXPECT_EQ(as_collector("DO $$ DECLARE refused int := 0; BEGIN FOR k IN 0..99999 LOOP "
                         "BEGIN PERFORM pg_try_advisory_lock_shared(k); "
                         "EXCEPTION WHEN insufficient_privilege THEN refused := refused + 1; END; END LOOP; "
                         "IF refused <> 100000 THEN RAISE 'taken: %', 100000 - refused; END IF; END $$"),
            "ok");
  for (const char* f : {"pg_advisory_xact_lock(1)", "pg_try_advisory_lock(1, 2)", "pg_advisory_lock_shared(3)"}) {
    EXPECT_EQ(as_collector(std::string("SELECT ") + f), "42501") << f;
  }
  EXPECT_EQ(as_collector("CREATE TEMP TABLE filler (x int)"), "42501");
  EXPECT_EQ(schema_.Query("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                          "WHERE a.usename = '" + role_ + "' AND l.locktype = 'advisory'"),
            "0");
  // The stations go on in every mode, and make their tables.
  for (int mode : {files::kExclusive, files::kDenyWrite, files::kShared, files::kReadShared}) {
    files::Open(PPL, mode);
    EXPECT_EQ(files::ErrorCode(), 0) << mode << ": " << files::FileErrorText();
    files::Close(PPL);
  }
  files::testing::PeoplePath = folder_ + "/new.tps";
  files::Create(PPL);
  EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  files::testing::PeoplePath = folder_ + "/hard.tps";
  // And the collectors record their runs under the role, with no key held.
  const std::string as_role = "postgresql:" + schema_.Settings() + " user=" + role_;
  UseFiles(as_role + "/w.tps", as_role + "/ws.tps", as_role + "/wh.tps");
  RememberNames();
  const std::string alpha = WriteStore(dir_ / "alpha.store", BuildAlpha).string();
  std::vector<pid_t> pids = {Start(alpha), Start(alpha)};
  for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
  DataFileName_W = folder_ + "/w.tps";
  DataFileName_WS = folder_ + "/ws.tps";
  DataFileName_WH = folder_ + "/wh.tps";
  EXPECT_EQ(ReadContents().runs.size(), 2u);
  PQfinish(collector);
}

// A server set up without the docs' grants lets any role take advisory
// locks. Even so the collectors' role cannot stop a station: whatever
// locks its session takes on the keys a station uses for the inventory
// (the ones it holds, the open-mode slots, the making of tables), the
// station opens the inventory in every mode and makes its tables; the same
// keys held by a role that may write the table do refuse it, as another
// station's open does.
TEST_F(ServerCollectors, TheCollectorsRoleCannotBlockAStation) {
  using files::testing::PPL;
  ASSERT_NO_FATAL_FAILURE(MakeHandOverAndInventory());
  if (!MakeCollectorRole()) GTEST_SKIP() << kNoRoles;
  // As on a server where PUBLIC may still take advisory locks.
  EXPECT_EQ(schema_.Query("DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc "
                          "WHERE proname LIKE 'pg\\_%advisory\\_%' LOOP "
                          "EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO " + role_ + "', f); END LOOP; END $$"),
            "");

  // The advisory keys a station holds while it has the inventory open.
  const std::string keys_now =
      "SELECT coalesce(string_agg(classid || ',' || objid, ' ' ORDER BY classid, objid), '') FROM pg_locks "
      "WHERE locktype = 'advisory' AND objsubid = 2";
  auto keys = [&](const std::string& list) {
    std::set<std::pair<std::string, std::string>> out;
    std::istringstream in(list);
    for (std::string k; in >> k;) out.emplace(k.substr(0, k.find(',')), k.substr(k.find(',') + 1));
    return out;
  };
  const auto before = keys(schema_.Query(keys_now));
  files::Open(PPL, files::kExclusive);
  ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
  std::set<std::pair<std::string, std::string>> station;
  for (const auto& k : keys(schema_.Query(keys_now)))
    if (before.count(k) == 0) station.insert(k);
  files::Close(PPL);
  ASSERT_FALSE(station.empty());

  // A session that takes them all, and every slot and guard key of the
  // table, shared and exclusive, and the schema's key for making tables.
  auto hold_keys = [&](const std::string& user) {
    PGconn* c = PQconnectdb((schema_.Settings() + (user.empty() ? "" : " user=" + user)).c_str());
    EXPECT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    std::string sql = "SELECT pg_try_advisory_lock(hashtext(current_schema()), 101)";
    for (const auto& [first, second] : station) {
      sql += ", pg_try_advisory_lock(" + first + ", " + second + "::bigint::int4)";
      for (const char* slot : {"0", "1", "2", "3", "100"}) {
        sql += ", pg_try_advisory_lock(" + first + ", " + slot + ")";
        sql += ", pg_try_advisory_lock_shared(" + first + ", " + slot + ")";
      }
    }
    PQclear(PQexec(c, sql.c_str()));
    return c;
  };
  struct Open {
    const char* what;
    int mode;
  };
  const Open opens[] = {{"exclusive", files::kExclusive}, {"deny write", files::kDenyWrite},
                        {"shared", files::kShared}, {"read", files::kReadShared}};
  {
    PGconn* collector = hold_keys(role_);
    for (const Open& o : opens) {
      SCOPED_TRACE(o.what);
      files::Open(PPL, o.mode);
      EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
      files::Close(PPL);
    }
    files::testing::PeoplePath = folder_ + "/new.tps";
    files::Create(PPL);
    EXPECT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    files::testing::PeoplePath = folder_ + "/hard.tps";
    PQfinish(collector);
  }
  // The same keys held by the stations' own role do count.
  PGconn* station_role = hold_keys("");
  files::Open(PPL, files::kExclusive);
  EXPECT_EQ(files::ErrorCode(), files::kAccessDenied);
  EXPECT_NE(files::FileErrorText().find("hard.tps"), std::string::npos) << files::FileErrorText();
  PQfinish(station_role);
}

}  // namespace
}  // namespace kest::collector
