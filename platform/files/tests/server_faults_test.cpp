// Faults of the server back end: a server that cannot be reached or refuses
// the login, a connection lost inside a transaction, a table whose layout
// differs. Each names the server and the table and leaves nothing half
// written.
#include <libpq-fe.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files/tests/fixture.h"
#include "platform/files/tests/peer_process.h"

namespace kest::files::testing {
namespace {

class ServerFaults : public FilesTestBase {
 protected:
  void SetUp() override { SetUpOn(Store::kServer); }
  // A transaction the server has ended: its COMMIT gives 90 and it is over.
  static void CommitIsRefused() {
    Commit();
    EXPECT_EQ(ErrorCode(), kDriverError);
    EXPECT_FALSE(InTransaction());
  }
  bool Names(const std::string& table) const {
    const std::string text = FileErrorText();
    return text.find("сервер") != std::string::npos && text.find(table) != std::string::npos;
  }
};

TEST_F(ServerFaults, RefusedConnectionsNameTheServerAndTheTable) {
  struct Case {
    const char* what;
    std::string settings;
    const char* password;  // PGPASSWORD, or nullptr
    int code;
  };
  const std::string base = schema_.conninfo();
  const char* role = std::getenv("KEST_TEST_PG_PASSWORD_ROLE");
  const std::string nowhere = "host=/tmp/kest-no-server-" + std::to_string(getpid()) + " dbname=x";
  std::vector<Case> cases = {{"unreachable", nowhere, nullptr, kDriverError}};
  if (role != nullptr) {
    cases.push_back({"wrong password", base + " user=" + role, "not-the-password", kAccessDenied});
    cases.push_back({"no password", base + " user=" + role, nullptr, kAccessDenied});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.password != nullptr) {
      setenv("PGPASSWORD", c.password, 1);
    } else {
      unsetenv("PGPASSWORD");
    }
    PeoplePath = "postgresql:" + c.settings + "/people.tps";
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), c.code);
    EXPECT_TRUE(Names("people.tps")) << FileErrorText();
    // The server as database@host, not the settings it was asked with.
    EXPECT_NE(FileErrorText().find("@"), std::string::npos) << FileErrorText();
    EXPECT_EQ(FileErrorText().find("dbname="), std::string::npos) << FileErrorText();
    EXPECT_EQ(FileErrorText().find("not-the-password"), std::string::npos);
    Create(PPL);
    EXPECT_EQ(ErrorCode(), c.code);
    unsetenv("PGPASSWORD");
  }
}

TEST_F(ServerFaults, APasswordInTheNameIsRefusedBeforeAnyConnection) {
  PeoplePath = "postgresql:" + schema_.conninfo() + " password=hunter2/people.tps";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_EQ(FileErrorText().find("hunter2"), std::string::npos);
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
}

// The server ends the station's session in the middle of its transaction:
// the writes fail, the commit fails, nothing stands, and the next
// operation connects again.
TEST_F(ServerFaults, AConnectionLostInsideALogoutLeavesNothing) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  AddPerson(PPL, 1, "before");
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(PPL, 2, "inside");
  Clear(ORD);
  SetInt(ORD, "ORD:ID", 1);
  Add(ORD);
  ASSERT_EQ(ErrorCode(), 0);
  // What the server says as it ends the session goes into our message, not
  // to standard error.
  ::testing::internal::CaptureStderr();
  // The session holding our schema's tables for the transaction, ended (and
  // gone, so that its last word has been sent).
  EXPECT_EQ(schema_.Query("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) FROM (SELECT DISTINCT "
                          "l.pid FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON n.oid = "
                          "c.relnamespace WHERE n.nspname = current_schema() AND l.mode = "
                          "'ShareRowExclusiveLock' AND l.pid <> pg_backend_pid()) AS holders"),
            "1");
  AddPerson(PPL, 3, "lost");
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_TRUE(Names("people.tps")) << FileErrorText();
  EXPECT_NE(FileErrorText().find("соединение потеряно"), std::string::npos) << FileErrorText();
  EXPECT_NE(FileErrorText().find("terminating connection"), std::string::npos) << FileErrorText();
  Add(ORD);
  EXPECT_EQ(ErrorCode(), kDriverError);
  CommitIsRefused();
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 0);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  AddPerson(PPL, 4, "again");
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A write the server refuses inside a LOGOUT (here a check an
// administrator added): the transaction is over, a later write and the
// COMMIT give 90, and nothing of it stands.
TEST_F(ServerFaults, AWriteTheServerRefusesInsideALogoutEndsIt) {
  EXPECT_EQ(schema_.Query("ALTER TABLE \"orders.tps\" ADD CONSTRAINT small CHECK (\"ID\" < 100)"), "");
  Open(PPL, kShared);
  Open(ORD, kShared);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(PPL, 1, "first");
  ASSERT_EQ(ErrorCode(), 0);
  Clear(ORD);
  SetInt(ORD, "ORD:ID", 100);
  Add(ORD);
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_TRUE(Names("orders.tps")) << FileErrorText();
  AddPerson(PPL, 2, "after the failure");
  EXPECT_EQ(ErrorCode(), kDriverError);
  CommitIsRefused();
  EXPECT_EQ(Records(ORD), 0);
  EXPECT_EQ(Records(PPL), 0);
}

// Another session holds a table locked: a write and a LOGOUT wait their
// time-outs in our own loop (the clock is the test's) and give 5; once it
// lets go, the write goes through.
TEST_F(ServerFaults, ATableLockedByAnotherSessionIs5) {
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  PGconn* other = PQconnectdb(schema_.Settings().c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN; LOCK TABLE \"people.tps\" IN EXCLUSIVE MODE"));
  std::int64_t fake_now = 0;
  SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_TRUE(Names("people.tps")) << FileErrorText();
  Logout(2, {&PPL});
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_GE(fake_now, 2000);
  EXPECT_FALSE(InTransaction());
  PQclear(PQexec(other, "ROLLBACK"));
  PQfinish(other);
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
  EXPECT_EQ(Records(PPL), 1);
}

// One LOGOUT over a file of the folder and a table of the server, or over
// tables of two servers: refused with 90 naming both, nothing begun, and
// each back end's own LOGOUT goes on as before.
TEST_F(ServerFaults, ALogoutOverTwoBackEndsNamesBothFiles) {
  char tmpl[] = "/tmp/kest-mixed-XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  ServerSchema other;
  const std::string second = other.Make();
  ASSERT_FALSE(second.empty());
  struct Case {
    const char* what;
    std::string orders;  // where ORD lives; PPL is on the first server
  };
  for (const Case& c : {Case{"the folder", folder + "/orders.tps"}, Case{"another server", second + "/orders.tps"}}) {
    SCOPED_TRACE(c.what);
    Close(ORD);
    OrdersPath = c.orders;
    Create(ORD);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    Open(PPL, kShared);
    Open(ORD, kShared);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    for (const std::vector<const Declaration*>& files :
         {std::vector<const Declaration*>{&PPL, &ORD}, std::vector<const Declaration*>{&ORD, &PPL}}) {
      Logout(1, files);
      EXPECT_EQ(ErrorCode(), kDriverError);
      const std::string text = FileErrorText();
      EXPECT_NE(text.find(PeoplePath), std::string::npos) << text;
      EXPECT_NE(text.find(c.orders), std::string::npos) << text;
      EXPECT_NE(text.find("в одном хранилище"), std::string::npos) << text;
      EXPECT_FALSE(InTransaction());
    }
    Logout(1, {&ORD});
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    Clear(ORD);
    SetInt(ORD, "ORD:ID", 1);
    Add(ORD);
    Commit();
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
    EXPECT_EQ(Records(ORD), 1);
    Close(ORD);
    Close(PPL);
  }
  std::filesystem::remove_all(folder);
}

// A catalogue made before it kept the marks of the open modes is given
// them by the first open of a stations' role there; the tables' layouts
// are as they were.
TEST_F(ServerFaults, ACatalogueFromBeforeTheMarksIsGivenThemAtTheFirstOpen) {
  const std::string marks =
      "SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass(quote_ident(current_schema()) || "
      "'._kest_tables') AND attname IN ('deny_read', 'deny_write', 'holds') AND NOT attisdropped";
  ASSERT_EQ(schema_.Query(marks), "3");
  EXPECT_EQ(schema_.Query("ALTER TABLE _kest_tables DROP COLUMN deny_read, DROP COLUMN deny_write, DROP COLUMN holds"),
            "");
  ASSERT_EQ(schema_.Query(marks), "0");
  Open(PPL, kExclusive);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
  EXPECT_EQ(schema_.Query(marks), "3");
  EXPECT_NE(schema_.Query("SELECT deny_read FROM _kest_tables WHERE name = 'people.tps'"), "0");
  EXPECT_NE(schema_.Query("SELECT cardinality(holds) FROM _kest_tables WHERE name = 'people.tps'"), "0");
  Close(PPL);
  EXPECT_EQ(schema_.Query("SELECT cardinality(holds) FROM _kest_tables WHERE name = 'people.tps'"), "0");
}

TEST_F(ServerFaults, ATableChangedOnTheServerIsNamed) {
  // Another declaration's layout on record: 47 naming the table.
  EXPECT_EQ(schema_.Query("UPDATE _kest_tables SET signature = 'other' WHERE name = 'orders.tps'"), "");
  Open(ORD, kShared);
  EXPECT_EQ(ErrorCode(), kBadLayout);
  EXPECT_TRUE(Names("orders.tps")) << FileErrorText();
  // A column taken away behind the driver's back: the statement fails with
  // the server's message, naming the table, and writes nothing.
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(schema_.Query("ALTER TABLE \"people.tps\" DROP COLUMN \"CITY\""), "");
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_TRUE(Names("people.tps")) << FileErrorText();
  EXPECT_EQ(schema_.Query("SELECT count(*) FROM \"people.tps\""), "0");
  // A trigger planted on a table: refused at open.
  Close(PPL);
  EXPECT_EQ(schema_.Query("CREATE FUNCTION spy() RETURNS trigger LANGUAGE plpgsql AS "
                          "$$BEGIN RETURN NEW; END$$; CREATE TRIGGER spy BEFORE INSERT ON "
                          "\"counter.tps\" FOR EACH ROW EXECUTE FUNCTION spy()"),
            "");
  Open(CNT, kShared);
  EXPECT_EQ(ErrorCode(), kBadLayout);
  EXPECT_NE(FileErrorText().find("trigger spy"), std::string::npos) << FileErrorText();
}

// A table's layout changed on the server is refused at the open with 47,
// naming the server, the table and what differs; a key's index that is
// gone or another is 46 naming it. Nothing is written either way.
TEST_F(ServerFaults, ALayoutChangedOnTheServerIsRefusedAtTheOpenNamingWhatDiffers) {
  struct Case {
    const char* what;
    const char* change;
    const char* undo;
    int code;
    const char* names;
  };
  const Case cases[] = {
      {"a column added", "ADD COLUMN \"EXTRA\" text", "DROP COLUMN \"EXTRA\"", kBadLayout, "EXTRA"},
      {"a column of another type", "ALTER COLUMN \"CITY\" TYPE varchar(40)",
       "ALTER COLUMN \"CITY\" TYPE text COLLATE \"C\"", kBadLayout, "CITY"},
      {"a number column of another type", "ALTER COLUMN \"ID\" TYPE integer", "ALTER COLUMN \"ID\" TYPE bigint",
       kBadLayout, "ID"},
      {"a column renamed", "RENAME COLUMN \"CITY\" TO \"TOWN\"", "RENAME COLUMN \"TOWN\" TO \"CITY\"",
       kBadLayout, "CITY"},
      {"text compared by another rule", "ALTER COLUMN \"CITY\" TYPE text COLLATE \"POSIX\"",
       "ALTER COLUMN \"CITY\" TYPE text COLLATE \"C\"", kBadLayout, "CITY"},
      {"the record number no longer the primary key", "DROP CONSTRAINT \"people.tps_pkey\"",
       "ADD PRIMARY KEY (\"_id\")", kBadLayout, "_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(schema_.Query(std::string("ALTER TABLE \"people.tps\" ") + c.change), "");
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), c.code);
    EXPECT_TRUE(Names("people.tps")) << FileErrorText();
    EXPECT_NE(FileErrorText().find(c.names), std::string::npos) << FileErrorText();
    EXPECT_EQ(FileStatus(PPL), 0) << "not open";
    ASSERT_EQ(schema_.Query(std::string("ALTER TABLE \"people.tps\" ") + c.undo), "");
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
    Close(PPL);
  }
  EXPECT_EQ(schema_.Query("DROP INDEX \"people.tps@BY_NAME\""), "");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  EXPECT_TRUE(Names("people.tps")) << FileErrorText();
  EXPECT_NE(FileErrorText().find("нет индекса people.tps@BY_NAME"), std::string::npos) << FileErrorText();
  Close(PPL);
}

TEST_F(ServerFaults, ADroppedIndexIs46AndBuildRepairsIt) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Smith");
  AddPerson(PPL, 2, "smith ");
  Close(PPL);
  EXPECT_EQ(schema_.Query("DROP INDEX \"people.tps@BY_NAME\""), "");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  Set(PPL, "PPL:BY_NAME");
  Next(PPL);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  Build(PPL);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Set(PPL, "PPL:BY_NAME");
  Next(PPL);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 1);
  Next(PPL);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 2);
  Close(PPL);
  // Shadows spoilt behind our back are recomputed by the rebuild; a unique
  // key the records now violate fails with 40 and changes nothing.
  EXPECT_EQ(schema_.Query("UPDATE \"people.tps\" SET \"k$NAME\" = 'zzz' WHERE \"ID\" = 1"), "");
  EXPECT_EQ(schema_.Query("DROP INDEX \"people.tps@BY_CITY\""), "");
  EXPECT_EQ(schema_.Query("UPDATE \"people.tps\" SET \"CITY\" = 'Same', \"k$CITY\" = 'SAME'"), "");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kRebuildKeys);
  Build(PPL);
  EXPECT_EQ(ErrorCode(), kDuplicateKey);
  EXPECT_EQ(schema_.Query("SELECT \"k$NAME\" FROM \"people.tps\" WHERE \"ID\" = 1"), "zzz");
  Close(PPL);
}

// The cluster's settings are in its postgresql.conf (scripts/pg-cluster).
int StartServer() {
  return PgCtl({"-w", "-l", std::string(std::getenv("KEST_TEST_PG_DATA")) + "/../server.log", "start"});
}

// People made in a schema of their own, with a short busy wait: *folder.
void MakePeople(ServerSchema& schema, std::string* folder) {
  *folder = schema.Make();
  ASSERT_FALSE(folder->empty());
  SetPaths(*folder);
  SetBusyTimeout(200);
  Create(PPL);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
}

// People and orders made and opened in a schema of their own, with a short
// busy wait, for a server about to go away.
void OpenPeopleAndOrders(ServerSchema& schema) {
  const std::string folder = schema.Make();
  ASSERT_FALSE(folder.empty());
  SetPaths(folder);
  SetBusyTimeout(200);
  for (const Declaration* d : {&PPL, &ORD}) {
    Create(*d);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    Open(*d, kShared);
  }
}

// The server itself killed in the middle of a transaction.
TEST(ServerKilled, InsideATransactionNothingStandsAndTheStationGoesOn) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  ServerSchema schema;
  ASSERT_NO_FATAL_FAILURE(OpenPeopleAndOrders(schema));
  auto add = [](const Declaration& d, int id) {
    Clear(d);
    SetInt(d, std::string(d.label) + ":ID", id);
    Add(d);
    return ErrorCode();
  };
  ASSERT_EQ(add(PPL, 1), 0);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_EQ(add(PPL, 2), 0);
  ASSERT_EQ(add(ORD, 1), 0);
  ASSERT_EQ(PgCtl({"-m", "immediate", "-w", "stop"}), 0);
  EXPECT_EQ(add(PPL, 3), kDriverError);
  EXPECT_NE(FileErrorText().find("people.tps"), std::string::npos) << FileErrorText();
  Commit();
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_FALSE(InTransaction());
  // While it is down: a clear refusal, nothing waits for ever.
  EXPECT_EQ(Records(PPL), 0);
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_NE(FileErrorText().find("сервер"), std::string::npos) << FileErrorText();
  ASSERT_EQ(StartServer(), 0);
  // Back: the station connects again; the transaction left nothing.
  EXPECT_EQ(Records(PPL), 1) << FileErrorText();
  EXPECT_EQ(Records(ORD), 0);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  EXPECT_EQ(add(PPL, 4), 0);
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 2);
  Close(PPL);
  Close(ORD);
}

// The server gone between a transaction's writes and its COMMIT: the
// commit fails naming the server, every table of the transaction and
// why, and nothing of it stands.
TEST(ServerKilled, ACommitWithTheServerGoneNamesTheTablesOfTheTransaction) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  ServerSchema schema;
  ASSERT_NO_FATAL_FAILURE(OpenPeopleAndOrders(schema));
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  for (const Declaration* d : {&PPL, &ORD}) {
    Clear(*d);
    SetInt(*d, std::string(d->label) + ":ID", 1);
    Add(*d);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  }
  ASSERT_EQ(PgCtl({"-m", "immediate", "-w", "stop"}), 0);
  Commit();
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_FALSE(InTransaction());
  const std::string said = FileErrorText();
  EXPECT_NE(said.find("сервер "), std::string::npos) << said;
  EXPECT_NE(said.find("таблицы people.tps, orders.tps: "), std::string::npos) << said;
  EXPECT_NE(said.find("соединение потеряно"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), std::string::npos) << said;
  ASSERT_EQ(StartServer(), 0);
  EXPECT_EQ(Records(PPL), 0) << FileErrorText();
  EXPECT_EQ(Records(ORD), 0);
  Close(PPL);
  Close(ORD);
}

// A station holds a table open for writing while the server restarts: its
// session, and the open modes held on it, are gone. It takes them again
// before its next write, so another station is refused as before; and when
// another station took the table meanwhile, that open stops with 5 (the
// file is held elsewhere) and writes nothing until it is opened again.
TEST(ServerKilled, ARestartUnderAHoldingStationIsNoticedBeforeItsNextWrite) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  ServerSchema schema;
  std::string folder;
  ASSERT_NO_FATAL_FAILURE(MakePeople(schema, &folder));
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  auto add = [](int id) {
    Clear(PPL);
    SetInt(PPL, "PPL:ID", id);
    Add(PPL);
    return ErrorCode();
  };
  // What another station gets when it wants the table with nobody else
  // writing (the mode kest-migrate reads in).
  auto other_station = [&folder] {
    Peer peer({folder, "open-tell", "0x20"});
    const std::string line = peer.ReadLine();
    EXPECT_EQ(peer.Wait(), 0);
    return line.substr(0, line.find(' '));
  };
  auto restart = [] {
    ASSERT_EQ(PgCtl({"-m", "immediate", "-w", "stop"}), 0);
    ASSERT_EQ(StartServer(), 0);
  };
  ASSERT_EQ(add(1), 0);
  EXPECT_EQ(other_station(), "5");

  // Nobody took it meanwhile: the write goes through on a new session,
  // with the open modes taken again first.
  restart();
  EXPECT_EQ(add(2), 0) << FileErrorText();
  EXPECT_EQ(other_station(), "5");

  // Another station opened it meanwhile and holds it, nobody else writing.
  restart();
  {
    Peer holder({folder, "hold", "0x20"});
    ASSERT_EQ(holder.ReadLine(), "ready 0\n");
    EXPECT_EQ(add(3), kAccessDenied);
    EXPECT_NE(FileErrorText().find("открыта другой станцией"), std::string::npos) << FileErrorText();
    EXPECT_NE(FileErrorText().find("people.tps"), std::string::npos) << FileErrorText();
    // The open stays stopped: no read or write of it goes on.
    EXPECT_EQ(Records(PPL), 0);
    EXPECT_EQ(ErrorCode(), kAccessDenied);
    Logout(1, {&PPL});
    EXPECT_EQ(ErrorCode(), kAccessDenied);
    EXPECT_FALSE(InTransaction());
    Close(PPL);
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kAccessDenied) << "the other station holds it";
    holder.Say();
    EXPECT_EQ(holder.Wait(), 0);
  }
  EXPECT_EQ(schema.Query("SELECT count(*) FROM \"people.tps\""), "2");
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  EXPECT_EQ(add(3), 0) << FileErrorText();
  Close(PPL);
}

// A station that held a table and lost its session in a restart learns,
// before its next write, whether another station held the table against it
// meanwhile, even one that has closed it since: the table's marks in
// _kest_tables tell. Its write is then refused and the open stops;
// otherwise it goes on.
TEST(ServerKilled, AStationThatLostItsSessionLearnsWhetherTheTableWasHeldAgainstItMeanwhile) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  ServerSchema schema;
  std::string folder;
  ASSERT_NO_FATAL_FAILURE(MakePeople(schema, &folder));
  struct Case {
    const char* what;
    int mode;             // station A's open
    int other;            // the other station's open meanwhile (0: none)
    bool other_writes;    // and whether it adds a record
    bool goes_on;         // A's next write
  } cases[] = {
      {"exclusive, nobody meanwhile", kExclusive, 0, false, true},
      {"exclusive, another exclusive that wrote and closed", kExclusive, kExclusive, true, false},
      {"exclusive, another that shared, wrote and closed", kExclusive, kShared, true, false},
      {"exclusive, another that only read", kExclusive, kReadShared, false, false},
      {"shared, another exclusive that wrote and closed", kShared, kExclusive, true, false},
      {"shared, another shared that wrote and closed", kShared, kShared, true, true},
      {"deny write, another that only read", kDenyWrite, kReadShared, false, true},
  };
  int id = 1;
  auto add = [&id] {
    Clear(PPL);
    SetInt(PPL, "PPL:ID", id++);
    Add(PPL);
    return ErrorCode();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(PPL, c.mode);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    ASSERT_EQ(add(), 0) << FileErrorText();
    ASSERT_EQ(PgCtl({"-m", "immediate", "-w", "stop"}), 0);
    ASSERT_EQ(StartServer(), 0);
    if (c.other != 0) {
      Peer other({folder, "open-add", std::to_string(c.other), c.other_writes ? std::to_string(1000 + id) : "0"});
      ASSERT_EQ(other.Wait(), 0) << "the other station's open, with the first's session gone";
    }
    const int code = add();
    if (c.goes_on) {
      EXPECT_EQ(code, 0) << FileErrorText();
    } else {
      EXPECT_EQ(code, kAccessDenied);
      EXPECT_NE(FileErrorText().find("пока соединение с сервером было прервано"), std::string::npos)
          << FileErrorText();
      EXPECT_NE(FileErrorText().find("people.tps"), std::string::npos) << FileErrorText();
    }
    Close(PPL);
    // Opened again, it is the station's as before.
    Open(PPL, c.mode);
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
    EXPECT_EQ(add(), 0) << FileErrorText();
    Close(PPL);
  }
}

}  // namespace
}  // namespace kest::files::testing
