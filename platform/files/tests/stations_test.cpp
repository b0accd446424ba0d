// Two stations on one data directory: this process and the peer program.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "platform/files/tests/fixture.h"
#include "platform/files/tests/peer_process.h"
#include "platform/files/view.h"
#include "platform/text/text.h"

namespace kest::files::testing {
namespace {

// Kills at chosen writes of the folder's files (the peer's fault points
// lie below SQLite); on the server: StationsKilledInsideALogout... and
// StationsKilledAtAnyMoment... below.
using StationsTest = FilesTest;

// The next row of a view: the person's name, trimmed.
std::string NextName(View& view) {
  view.Next();
  EXPECT_EQ(ErrorCode(), 0);
  return std::string(text::TrimRight(GetString(PPL, "PPL:NAME")));
}

TEST_P(StoreTest, StationsBothOpenSharedThenAddAndPut) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Here");
  Peer peer({dir_, "add-put"});
  EXPECT_EQ(peer.Wait(), 0);
  ASSERT_TRUE(GetPerson(PPL, 2));
  EXPECT_EQ(GetString(PPL, "PPL:CITY"), "Tver");
  SetString(PPL, "PPL:NAME", "Changed here");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 2);
  // Both stations worked on the file enciphered: no name is in the clear.
  const std::string bytes = ReadAll(PeoplePath);
  EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  for (const char* name : {"Here", "Tver", "Changed here"}) EXPECT_EQ(bytes.find(name), std::string::npos) << name;
}

TEST_P(StoreTest, StationsExclusiveOpenAgainstAnotherStationIs5) {
  Peer peer({dir_, "hold", "0x42"});
  EXPECT_EQ(peer.ReadLine(), "ready 0\n");
  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  Open(PPL, kDenyWrite);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0);
  Close(PPL);
  peer.Say();
  EXPECT_EQ(peer.Wait(), 0);
  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), 0);
  // And the other way round.
  Peer second({dir_, "hold", "0x42"});
  EXPECT_EQ(second.ReadLine(), "ready 5\n");
  second.Say();
}

TEST_P(StoreTest, StationsLogoutWaitingOnAnotherStationGivesUp) {
  Open(PPL, kShared);
  Peer peer({dir_, "hold-logout"});
  EXPECT_EQ(peer.ReadLine(), "ready 0\n");
  Logout(0.3, {&PPL});
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_FALSE(InTransaction());
  // Reads still see the last committed state meanwhile.
  EXPECT_EQ(Records(PPL), 0);
  peer.Say();
  EXPECT_EQ(peer.Wait(), 0);
  Logout(1, {&PPL});
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 1);
  Commit();
}

// A station killed while its transaction is open leaves nothing of it, and
// its locks go with it.
TEST_P(StoreTest, StationsKilledInsideALogoutLeavesNothingAndNoLock) {
  Open(PPL, kShared);
  Peer peer({dir_, "hold-logout"});
  EXPECT_EQ(peer.ReadLine(), "ready 0\n");
  peer.Kill();
  EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
  EXPECT_EQ(Records(PPL), 0);
  Logout(2, {&PPL});
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  AddPerson(PPL, 50, "after");
  EXPECT_EQ(ErrorCode(), 0);
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 1);
}

// A kill sweep: a station making transactions over two files one after
// another is killed at moments spread over them; every time both files hold
// the same count, and they take the next writer.
TEST_P(StoreTest, StationsKilledAtAnyMomentOfTheirTransactionsLeaveAllOrNothing) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  std::int64_t last = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    Peer peer({dir_, "logout-loop"});
    ASSERT_EQ(peer.ReadLine(), "ready 0\n");
    usleep(static_cast<useconds_t>(20000 + round * 7919 % 60000));
    peer.Kill();
    EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
    const std::int64_t people = Records(PPL), orders = Records(ORD);
    EXPECT_EQ(people, orders);
    EXPECT_GE(people, last);
    last = people;
  }
  EXPECT_GT(last, 0) << "the sweep killed inside running transactions";
  AddPerson(PPL, 1, "after");
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
}

// A write of one field over many records, killed at every write, sync,
// truncation and removal of its transaction in turn: every record of it
// written or none, with the other file's record of the same transaction,
// and the files sound for the next writer.
TEST_F(StationsTest, APutOfAllKilledAtEveryStepLeavesEveryRecordOrNone) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  Logout(1, {&PPL, &ORD});
  for (int id = 1; id <= 400; ++id) {
    AddPerson(PPL, id, id % 4 == 0 ? "Петров" : "Иванов");
    ASSERT_TRUE(GetPerson(PPL, id));
    SetInt(PPL, "PPL:LEVEL", id % 5 == 0 ? 3 : -1);
    Put(PPL);
  }
  Commit();
  ASSERT_EQ(ErrorCode(), 0);
  Close(PPL);
  Close(ORD);
  auto levels = [] {
    std::map<std::int64_t, int> out;
    Set(PPL, "PPL:BY_ID");
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) ++out[GetInt(PPL, "PPL:LEVEL")];
    return out;
  };
  const std::map<std::int64_t, int> before{{-1, 320}, {3, 80}}, after{{-9, 240}, {-1, 80}, {3, 80}};
  int n = 1, kills = 0;
  for (;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 200);
    const std::optional<bool> ended = PeerKilled(dir_, {"kill-put-all", std::to_string(n)});
    ASSERT_TRUE(ended.has_value());
    Open(PPL, kShared);
    Open(ORD, kShared);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    const bool written = Records(ORD) == 1;
    EXPECT_EQ(levels(), written ? after : before);
    Clear(PPL);
    SetString(PPL, "PPL:NAME", "иванов");
    EXPECT_EQ(Count(PPL, "PPL:BY_NAME"), 300);
    if (!*ended) {
      EXPECT_TRUE(written);
      break;
    }
    ++kills;
    if (written) {  // killed after the commit point: back to the start for the next step
      Logout(1, {&PPL, &ORD});
      Clear(PPL);
      SetString(PPL, "PPL:NAME", "Иванов");
      EXPECT_EQ(PutAll(PPL, "PPL:BY_NAME", "PPL:LEVEL", std::int64_t{-1}, Which::kBelowZero), 240);
      Clear(ORD);
      SetInt(ORD, "ORD:ID", 1);
      Get(ORD, "ORD:BY_ID");
      Delete(ORD);
      Commit();
      ASSERT_EQ(ErrorCode(), 0);
    }
    Close(PPL);
    Close(ORD);
  }
  EXPECT_GT(kills, 3);
  std::printf("a write of one field over 240 records: killed at %d of its %d steps\n", kills, n - 1);
}

TEST_F(StationsTest, KilledInTheMiddleOfALogoutLeavesBothFilesAllOrNothing) {
  Peer peer({dir_, "kill-logout"});
  EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
  Open(PPL, kShared);
  Open(ORD, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  std::int64_t people = Records(PPL), orders = Records(ORD);
  EXPECT_EQ(people, orders);
  EXPECT_EQ(people, 0);  // died before the commit point: nothing
  // And the files are sound for the next writer.
  AddPerson(PPL, 1, "after");
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(StationsTest, KilledAfterTheCommitPointLeavesBothFilesComplete) {
  Peer peer({dir_, "kill-after-commit"});
  EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
  Open(PPL, kShared);
  Open(ORD, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 20);
  EXPECT_EQ(Records(ORD), 20);
}

TEST_P(StoreTest, StationsWatchThenAnotherStationsPutGives89) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Original");
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  Peer peer({dir_, "rename", "1", "Theirs"});
  EXPECT_EQ(peer.Wait(), 0);
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kChanged);
  EXPECT_EQ(ErrorText(), "Запись изменена другой станцией");
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Theirs");
}

// A PUT writes only the fields set since the read while the record is as
// read; over another station's change it writes the whole buffer as ever
// (unwatched, the last writer wins), so what this station read of the
// other fields is what the record holds after it.
TEST_P(StoreTest, StationsAnUnwatchedPutOverAnotherStationsChangeWritesTheWholeRecord) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Original", "Omsk");
  ASSERT_TRUE(GetPerson(PPL, 1));
  Peer peer({dir_, "rename", "1", "Theirs"});
  EXPECT_EQ(peer.Wait(), 0);
  SetString(PPL, "PPL:CITY", "Tver");
  Put(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Original");
  EXPECT_EQ(GetString(PPL, "PPL:CITY"), "Tver");
  // and a record as read gets its one field, the rest as stored
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Mine");
  EXPECT_EQ(GetString(PPL, "PPL:CITY"), "Tver");
}

TEST_P(StoreTest, StationsRowsReadAheadNeverHideAnotherStationsChangeOnceLookedAt) {
  // The walk stands inside a batch read ahead when the other station
  // renames a row further on. The clock of the looks is held still, so only
  // the rule of each case can bring the change in.
  struct Case {
    const char* what;
    std::int64_t advance_ms;  // how far the clock moves before the next rows
    bool watch;               // the read that meets the row is WATCH'd
  };
  for (const Case& c : {Case{"the recheck interval passed", 10, false}, Case{"a watched read", 0, true}}) {
    SCOPED_TRACE(c.what);
    std::int64_t fake_now = 1000000;
    SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
    Open(PPL, kShared);
    Empty(PPL);
    for (int id = 1; id <= 40; ++id) AddPerson(PPL, id, "Person " + std::to_string(id));
    Set(PPL, "PPL:BY_ID");
    for (int id = 1; id <= 5; ++id) {  // the first batch, and one row of the next
      Next(PPL);
      ASSERT_EQ(GetInt(PPL, "PPL:ID"), id);
    }
    Peer peer({dir_, "rename", "6", "Theirs"});
    EXPECT_EQ(peer.Wait(), 0);
    fake_now += c.advance_ms;
    if (c.watch) Watch(PPL);
    Next(PPL);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(GetInt(PPL, "PPL:ID"), 6);
    EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Theirs");
    if (c.watch) {  // the record delivered is the one on file: a PUT goes through
      SetString(PPL, "PPL:NAME", "Mine");
      Put(PPL);
      EXPECT_EQ(ErrorCode(), 0);
    }
    int rest = 0;
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) ++rest;
    EXPECT_EQ(rest, 34);
    Close(PPL);
    SetClock({}, {});
  }
}

TEST_P(StoreTest, StationsAWalkMeetsEveryRecordWhenAnotherStationRenamesTheOneItStandsOn) {
  // The walk by name stands inside a batch read ahead on record 6 when the
  // other station renames that very record, to a name before or after all
  // the others. Every other record still comes exactly once, none is
  // passed over; the renamed one may come again at its new place, once.
  struct Case {
    const char* what;
    const char* name;
  };
  for (const Case& c : {Case{"renamed to the end", "Zz last"}, Case{"renamed to the start", "Aa first"}}) {
    SCOPED_TRACE(c.what);
    std::int64_t fake_now = 1000000;
    SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
    Open(PPL, kShared);
    Empty(PPL);
    char name[32];
    for (int id = 1; id <= 40; ++id) {
      std::snprintf(name, sizeof name, "Person %02d", id);
      AddPerson(PPL, id, name);
    }
    std::map<int, int> met;
    Set(PPL, "PPL:BY_NAME");
    for (int id = 1; id <= 6; ++id) {  // the first batch, and two rows of the next
      Next(PPL);
      ASSERT_EQ(ErrorCode(), 0);
      ASSERT_EQ(GetInt(PPL, "PPL:ID"), id);
      ++met[id];
    }
    Peer peer({dir_, "rename", "6", c.name});
    EXPECT_EQ(peer.Wait(), 0);
    fake_now += 10;  // past the recheck interval: the walk looks again
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) ++met[static_cast<int>(GetInt(PPL, "PPL:ID"))];
    EXPECT_EQ(ErrorCode(), kNoRecord);
    for (int id = 1; id <= 40; ++id) {
      if (id == 6) {
        EXPECT_GE(met[id], 1);
        EXPECT_LE(met[id], 2);
      } else {
        EXPECT_EQ(met[id], 1) << "record " << id;
      }
    }
    EXPECT_EQ(met.size(), 40u);
    Close(PPL);
    SetClock({}, {});
  }
}

TEST_P(StoreTest, StationsAWalkGoingOnInsideATransactionReadsWhatTheTransactionSees) {
  // Rows read ahead outside the transaction are not served inside it (it
  // reaches the table through a connection of its own, and its start
  // counts as a change): the other station's rename, made before it began,
  // shows although the clock of the looks is held still.
  std::int64_t fake_now = 1000000;
  SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
  Open(PPL, kShared);
  for (int id = 1; id <= 40; ++id) AddPerson(PPL, id, "Person " + std::to_string(id));
  Set(PPL, "PPL:BY_ID");
  for (int id = 1; id <= 5; ++id) {
    Next(PPL);
    ASSERT_EQ(GetInt(PPL, "PPL:ID"), id);
  }
  Peer peer({dir_, "rename", "6", "Theirs"});
  EXPECT_EQ(peer.Wait(), 0);
  Logout(5, {&PPL});
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Next(PPL);
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 6);
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Theirs");
  Commit();
  SetClock({}, {});
}

TEST_P(StoreTest, StationsAViewShowsAPersonRenamedWhileItIsRead) {
  // One person under every order: each row reads the same record again,
  // and every change to it, another station's or this one's, shows.
  Open(PPL, kShared);
  Open(ORD, kShared);
  AddPerson(PPL, 1, "Original");
  for (int id = 1; id <= 4; ++id) {
    Clear(ORD);
    SetInt(ORD, "ORD:ID", id);
    SetInt(ORD, "ORD:WHO", 1);
    Add(ORD);
  }
  View view;
  view.Open(ViewDesc{{{.file = &ORD, .key = "ORD:BY_ID"},
                      {.file = &PPL, .key = "PPL:BY_ID", .link = {"ORD:WHO"}, .parent = 0}}});
  ASSERT_EQ(ErrorCode(), 0);
  auto name = [&view] { return NextName(view); };
  EXPECT_EQ(name(), "Original");
  EXPECT_EQ(name(), "Original");
  Peer peer({dir_, "rename", "1", "Theirs"});
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(name(), "Theirs");
  ASSERT_TRUE(GetPerson(PPL, 1));
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(name(), "Mine");
  view.Close();
}

TEST_P(StoreTest, StationsAViewShowsARowOfItsOwnFileRenamedAfterItWasOpened) {
  // Every person comes once, so each row is a record of its own that the
  // view read while it was opened: another station's rename of a row not
  // yet delivered shows all the same, and so does a second one.
  Open(PPL, kShared);
  for (int id = 1; id <= 3; ++id) AddPerson(PPL, id, "Person " + std::to_string(id));
  View view;
  view.Open(ViewDesc{{{.file = &PPL, .key = "PPL:BY_ID"}}});
  ASSERT_EQ(ErrorCode(), 0);
  auto name = [&view] { return NextName(view); };
  EXPECT_EQ(name(), "Person 1");
  Peer peer({dir_, "rename", "2", "Theirs"});
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(name(), "Theirs");
  Peer again({dir_, "rename", "3", "Theirs too"});
  EXPECT_EQ(again.Wait(), 0);
  EXPECT_EQ(name(), "Theirs too");
  view.Next();
  EXPECT_EQ(ErrorCode(), kNoRecord);
  view.Close();
}

TEST_P(StoreTest, StationsRemoveDataFileRefusesWhileAnyoneHasItOpen) {
  // What is there of the file: on disk, or on the server's record.
  auto there = [this] {
    if (!server()) return std::filesystem::exists(PeoplePath);
    return schema_.Query("SELECT count(*) FROM _kest_tables WHERE name = 'people.tps'") == "1" &&
           schema_.Query("SELECT to_regclass('\"people.tps\"') IS NOT NULL") == "t";
  };
  Open(PPL, kShared);
  EXPECT_EQ(RemoveDataFile(PeoplePath), kAccessDenied);
  Close(PPL);
  {
    Peer peer({dir_, "hold", "0x42"});
    EXPECT_EQ(peer.ReadLine(), "ready 0\n");
    EXPECT_EQ(RemoveDataFile(PeoplePath), kAccessDenied);
    EXPECT_TRUE(there());
    peer.Say();
    EXPECT_EQ(peer.Wait(), 0);
  }
  // In a folder the name of the file's table removes the file with it.
  EXPECT_EQ(RemoveDataFile(server() ? PeoplePath : PeoplePath + "!PEOPLE"), 0) << FileErrorText();
  EXPECT_FALSE(there());
  if (!server()) {
    for (const char* suffix : {"-journal", "-lock", "-users"}) {
      EXPECT_FALSE(std::filesystem::exists(PeoplePath + suffix)) << suffix;
    }
  }
  EXPECT_EQ(RemoveDataFile(PeoplePath), kFileNotFound);
}

// The lock and presence files of a database go with its last close, and
// the open modes still hold between stations: while one holds the file
// the other is refused; a station killed while it holds it leaves files
// that block nobody and that the next close removes.
// Reads together see the file as it was at their first read: another
// station's commit waits for the end of the scope, which lets it in.
TEST_F(StationsTest, ReadsTogetherSeeOneStateOfTheFileUntilTheScopeEnds) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Original");
  std::optional<Peer> peer;
  {
    ReadTogether reading({&PPL, &ORD});
    ASSERT_TRUE(GetPerson(PPL, 1));
    peer.emplace(std::vector<std::string>{dir_, "rename", "1", "Theirs"});
    usleep(300000);
    ASSERT_TRUE(GetPerson(PPL, 1));
    EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Original");
  }
  EXPECT_EQ(peer->Wait(), 0);
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Theirs");
}

// A write of the thread, or a transaction of its own, ends the reading
// first: the write commits at once, another station commits after it
// unhindered, and the next read sees that.
TEST_F(StationsTest, AWriteOrATransactionInsideReadsTogetherEndsTheReadFirst) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "Original");
  ReadTogether reading({&PPL});
  ASSERT_TRUE(GetPerson(PPL, 1));
  SetString(PPL, "PPL:CITY", "Tver");
  Put(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  {
    Peer peer({dir_, "rename", "1", "Theirs"});
    EXPECT_EQ(peer.Wait(), 0);
  }
  ASSERT_TRUE(GetPerson(PPL, 1));
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Theirs");
  EXPECT_EQ(GetString(PPL, "PPL:CITY"), "Tver");
  Logout(1, {&PPL});
  ASSERT_EQ(ErrorCode(), 0);
  AddPerson(PPL, 2, "Two");
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(Records(PPL), 2);
}

TEST_F(StationsTest, LockFilesGoWithTheLastCloseAndTheOpenModesStillHold) {
  namespace fs = std::filesystem;
  const auto companions = [&] {
    std::vector<std::string> left;
    for (const char* suffix : {"-lock", "-users"})
      if (fs::exists(PeoplePath + suffix)) left.push_back(suffix);
    return left;
  };
  const std::vector<std::string> none;
  Close(PPL);
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  EXPECT_EQ(companions().size(), 2u) << "an open database keeps its lock and presence";
  {
    Peer peer({dir_, "hold", "0x12"});
    EXPECT_EQ(peer.ReadLine(), "ready 5\n");
    peer.Say();
    EXPECT_EQ(peer.Wait(), 0);
  }
  Close(PPL);
  EXPECT_EQ(companions(), none);
  {
    Peer peer({dir_, "hold", "0x12"});
    EXPECT_EQ(peer.ReadLine(), "ready 0\n");
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kAccessDenied);
    peer.Kill();
    EXPECT_EQ(peer.Wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(companions().size(), 2u) << "a killed station leaves its files";
  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), 0) << "but they block nobody";
  Close(PPL);
  EXPECT_EQ(companions(), none);
}

// Two stations taking the file exclusively over and over never hold it at
// once, however their opens and closes meet: in a folder the lock files
// removed at the last close, on the server two opens looking at the same
// moment whether they may.
TEST_P(StoreTest, StationsExclusiveOpensThatCloseAndReopenNeverMeet) {
  Close(PPL);
  char tmpl[] = "/tmp/kest-held-XXXXXX";
  const std::string marks = mkdtemp(tmpl);
  Peer first({dir_, "exclusive-loop", "300", marks + "/held"});
  Peer second({dir_, "exclusive-loop", "300", marks + "/held"});
  EXPECT_EQ(first.Wait(), 0) << "3: both held the file at once";
  EXPECT_EQ(second.Wait(), 0) << "3: both held the file at once";
  std::filesystem::remove_all(marks);
  if (server()) return;
  for (const char* suffix : {"-lock", "-users"})
    EXPECT_FALSE(std::filesystem::exists(PeoplePath + suffix)) << suffix;
}

}  // namespace
}  // namespace kest::files::testing
