// Faults of the server back end: a server that cannot be reached or refuses
// the login, a connection lost inside a transaction, a table whose layout
// differs. Each names the server and the table and leaves nothing half
// written.
#include <stdlib.h>
#include <unistd.h>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

class ServerFaults : public FilesTestBase {
 protected:
  void SetUp() override { SetUpOn(Store::kServer); }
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
  // The session holding our schema's tables for the transaction.
  EXPECT_EQ(schema_.Query("SELECT count(DISTINCT l.pid) FILTER (WHERE pg_terminate_backend(l.pid)) FROM pg_locks l "
                          "JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON n.oid = "
                          "c.relnamespace WHERE n.nspname = current_schema() AND l.mode = "
                          "'ShareRowExclusiveLock' AND l.pid <> pg_backend_pid()"),
            "1");
  AddPerson(PPL, 3, "lost");
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_TRUE(Names("people.tps")) << FileErrorText();
  Add(ORD);
  EXPECT_EQ(ErrorCode(), kDriverError);
  Commit();
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 0);
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  AddPerson(PPL, 4, "again");
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 2);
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

}  // namespace
}  // namespace kest::files::testing
