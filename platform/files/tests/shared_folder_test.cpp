// What a writer of the shared data folder can plant there, and what the
// driver does about it: foreign schema objects, links in place of lock
// files, journals and data files, held locks, damaged owner verifiers; the
// modes of what the driver creates; the owner password changed together
// with the record that keeps it, whatever stops the process.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/files/cipher.h"
#include "platform/files/encipher.h"
#include "platform/files/owner_restamp.h"
#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

namespace fs = std::filesystem;

int Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Through our VFS, as a writer of the folder who holds the owner password.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, VfsName());
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

std::string QueryText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, VfsName()) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t != nullptr ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Files, links, modes and locks of the folder itself: there is none of
// them on the server (its counterparts: ServerFaults, the StoreTest cases).
using SharedFolderTest = FilesTest;

TEST_F(SharedFolderTest, FilesWithForeignSchemaObjectsAreRefused) {
  struct Case {
    const char* what;
    const char* plant;
    const char* named;
  };
  const Case cases[] = {
      {"trigger",
       "CREATE TRIGGER spy AFTER INSERT ON data BEGIN UPDATE _kest_tables SET signature='x'; END;",
       "trigger spy"},
      {"view", "CREATE VIEW peek AS SELECT * FROM data;", "view peek"},
      {"virtual table", "CREATE VIRTUAL TABLE v USING fts5(x);", "таблица v"},
      {"table of no declaration", "CREATE TABLE extra(x);", "таблица extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Create(PPL);
    ASSERT_EQ(ErrorCode(), 0);
    ASSERT_EQ(Exec(PeoplePath, c.plant), SQLITE_OK);
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kBadLayout);
    EXPECT_EQ(FileErrorText(), std::string("чужой объект в файле: ") + c.named);
    EXPECT_EQ(FileStatus(PPL), 0);
    const std::string before = ReadAll(PeoplePath);
    Create(PPL);  // no write goes near it either
    EXPECT_EQ(ErrorCode(), kBadLayout);
    EXPECT_EQ(ReadAll(PeoplePath), before);
    std::filesystem::remove(PeoplePath);
  }
}

// Planted while the file is open, after its check: the trigger still never
// runs inside this program.
TEST_F(SharedFolderTest, ATriggerPlantedAfterTheOpenNeverRuns) {
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_EQ(Exec(PeoplePath, "CREATE TABLE hits(n); CREATE TRIGGER spy AFTER INSERT ON data "
                             "BEGIN INSERT INTO hits VALUES(1); END;"),
            SQLITE_OK);
  AddPerson(PPL, 1, "Ivanov");
  Logout(1, {&PPL});
  AddPerson(PPL, 2, "Petrov");
  Commit();
  EXPECT_EQ(ErrorCode(), 0);
  EXPECT_EQ(QueryText(PeoplePath, "SELECT count(*) FROM hits"), "0");
  EXPECT_EQ(QueryText(PeoplePath, "SELECT count(*) FROM data"), "2");
}

TEST_F(SharedFolderTest, LinksPlantedInTheFolderAreNotFollowed) {
  const std::string target = dir_ + "/elsewhere/target";
  fs::create_directories(dir_ + "/elsewhere");

  // The lock file beside a database.
  Close(ORD);
  fs::remove(OrdersPath + "-lock");
  fs::create_symlink(target, OrdersPath + "-lock");
  Open(ORD, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_NE(FileErrorText().find("orders.tps-lock"), std::string::npos) << FileErrorText();
  Create(ORD);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_FALSE(fs::exists(target));
  fs::remove(OrdersPath + "-lock");

  // The journal of a write.
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  fs::create_symlink(target, PeoplePath + "-journal");
  AddPerson(PPL, 1, "Sidorov");
  EXPECT_NE(ErrorCode(), 0);
  EXPECT_FALSE(fs::exists(target));
  Close(PPL);
  fs::remove(PeoplePath + "-journal");

  // A data file that leads out of its folder, or nowhere; one that stays
  // inside it is a name like another.
  const std::string moved = dir_ + "/elsewhere/people.tps";
  fs::rename(PeoplePath, moved);
  fs::create_symlink(moved, PeoplePath);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_NE(FileErrorText().find("за пределы папки"), std::string::npos) << FileErrorText();
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  fs::remove(PeoplePath);
  fs::create_symlink(target, PeoplePath);
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_FALSE(fs::exists(target));
  fs::remove(PeoplePath);
  fs::rename(moved, dir_ + "/people-real.tps");
  fs::create_symlink("people-real.tps", PeoplePath);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
}

TEST_F(SharedFolderTest, WhatTheDriverMakesHasNoWorldAccess) {
  for (const mode_t mask : {mode_t{007}, mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    const std::string sub = dir_ + "/m" + std::to_string(mask);
    fs::create_directories(sub);
    OwnedPath = sub + "/owned.tps";
    Create(OWN);
    Open(OWN, kShared);
    ASSERT_EQ(ErrorCode(), 0);
    Logout(1, {&OWN});
    Clear(OWN);
    SetInt(OWN, "OWN:ID", 1);
    Add(OWN);
    Commit();
    Close(OWN);
    ::umask(before);
    for (const auto& e : fs::directory_iterator(sub)) {
      struct stat st {};
      ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0007, 0u) << e.path();
      if (mask == 007) {
        EXPECT_EQ(st.st_mode & 0770, 0660u) << e.path();
      }
    }
  }
}

// A user who may only read the folder can hold a lock on a lock file; the
// open it refuses says which file and which process.
TEST_F(SharedFolderTest, ADeniedLockNamesTheFileAndTheProcess) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string lock = PeoplePath + "-lock";
  // one left by a station that was killed (a closed database has none)
  ::close(::open(lock.c_str(), O_RDWR | O_CREAT, 0660));
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(lock.c_str(), O_RDONLY);
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 0;  // the whole file
    const char ok = fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_EQ(FileErrorText(), lock + " занят процессом " + std::to_string(child));
  (void)!write(release[1], "x", 1);
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  Open(PPL, kExclusive);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(SharedFolderTest, AChangeWaitsForAFolderThatCannotBeReached) {
  OwnedPath = dir_ + "/share/owned.tps";
  RestampResult r = ChangeOwnerPassword({&PPL, &OWN}, "secret", "fresh");
  EXPECT_EQ(r.code, kPathNotFound);
  EXPECT_EQ(r.file, OwnedPath);
  Owner = "secret";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0) << "nothing changed";
}

// The owner verifier on record, on both back ends: what the folder's file
// and the server's _kest_tables keep alike.
class OwnerVerifierTest : public StoreTest {
 protected:
  // The people file's row of _kest_tables changed behind the driver's back.
  bool SetRounds(const std::string& rounds) {
    if (server()) {
      return schema_.Query("UPDATE _kest_tables SET rounds=" + rounds + " WHERE name='people.tps'").empty();
    }
    return Exec(PeoplePath, "UPDATE _kest_tables SET rounds=" + rounds) == SQLITE_OK;
  }
};
KEST_ON_BOTH_STORES(OwnerVerifierTest);

TEST_P(OwnerVerifierTest, BeyondItsBoundsIsADamagedFileAtOnce) {
  for (const char* rounds : {"1073741824", "2147483647", "0", "-5"}) {
    SCOPED_TRACE(rounds);
    Create(PPL);
    ASSERT_TRUE(SetRounds(rounds));
    const auto start = std::chrono::steady_clock::now();
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), kBadLayout);
    EXPECT_EQ(FileErrorText(), "повреждена проверка пароля владельца");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(ChangeOwnerPassword({&PPL}, "secret", "fresh").code, kBadLayout);
  }
}

// A file that missed the change of the owner password (its share was not
// there) opens with the previous one and is given the current one.
TEST_P(OwnerVerifierTest, AFileUnderThePreviousPasswordCatchesUp) {
  Owner = "fresh";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  SetPreviousOwnerPassword(&Owner, "secret  ");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
  Close(PPL);
  // Its pages follow when the station next brings its files up to date
  // (a server's table has no pages of ours to write again: only its
  // verifier follows).
  const EncipherResult caught = EncipherOwnerFiles({&PPL});
  EXPECT_EQ(caught.code, 0) << caught.detail;
  if (!server()) {
    EXPECT_GT(caught.pages, 0);
  }
  SetPreviousOwnerPassword(&Owner, "");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0) << "re-stamped with the current password";
  Close(PPL);
  Owner = "secret";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  // Neither password: refused as before.
  Owner = "guess";
  SetPreviousOwnerPassword(&Owner, "other");
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  SetPreviousOwnerPassword(&Owner, "");
}

// The change kept with its record, faults and kills at the folder's writes
// (on the server it is one transaction: OwnerRestampOnBoth).
class OwnerChangeTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    for (const Declaration* d : {&OWN, &PRM}) {
      Create(*d);
      ASSERT_EQ(ErrorCode(), 0);
    }
    Open(PRM, kShared);
    Clear(PRM);
    SetInt(PRM, "PRM:ID", 1);
    SetString(PRM, "PRM:VALUE", "secret");
    Add(PRM);
    Close(PRM);
    // Records enough for the enciphered file to take a copy of many pages.
    Open(PPL, kShared);
    for (int i = 1; i <= kPeople; ++i) AddPerson(PPL, i, "Person" + std::to_string(i) + std::string(40, 'p'));
    Close(PPL);
  }
  static constexpr int kPeople = 200;
  // The records of PPL a walk reads, or -1 when a read fails.
  static int People() {
    Open(PPL, kShared);
    if (ErrorCode() != 0) return -1;
    Set(PPL);
    int n = 0;
    for (Next(PPL); ErrorCode() == 0; Next(PPL)) ++n;
    const bool ended = ErrorCode() == kNoRecord;
    Close(PPL);
    return ended ? n : -1;
  }
  // Every page of PPL's file sound under password.
  bool WhollyUnder(const std::string& password) const {
    const detail::PagesUnder p = detail::CountPagesUnder(PeoplePath, password);
    return p.total > 0 && p.sound == p.total;
  }
  std::string Kept() {
    Open(PRM, kShared);
    Clear(PRM);
    SetInt(PRM, "PRM:ID", 1);
    Get(PRM, "PRM:BY_ID");
    std::string value = GetString(PRM, "PRM:VALUE");
    Close(PRM);
    return value;
  }
  // 0 when both owner files open with the password.
  int OpenBoth(const std::string& password) {
    Owner = password;
    int worst = 0;
    for (const Declaration* d : {&PPL, &OWN}) {
      Open(*d, kShared);
      worst = std::max(worst, ErrorCode());
      Close(*d);
    }
    return worst;
  }
};

TEST_F(OwnerChangeTest, TheRecordIsWrittenWithTheFilesOrNotAtAll) {
  Open(PRM, kShared);
  Clear(PRM);
  SetInt(PRM, "PRM:ID", 1);
  Get(PRM, "PRM:BY_ID");
  SetString(PRM, "PRM:VALUE", "fresh");
  struct FailParams : Faults {
    int Before(FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == FaultOp::Write && path.ends_with("params.tps") ? SQLITE_IOERR_WRITE : 0;
    }
  } faults;
  SetFaults(&faults);
  RestampResult r = ChangeOwnerPassword({&PPL, &OWN}, "secret", "fresh", 1.0, &PRM);
  SetFaults(nullptr);
  EXPECT_NE(r.code, 0);
  Close(PRM);
  EXPECT_EQ(Kept(), "secret");
  EXPECT_EQ(OpenBoth("secret"), 0);

  Open(PRM, kShared);
  Clear(PRM);
  SetInt(PRM, "PRM:ID", 1);
  Get(PRM, "PRM:BY_ID");
  SetString(PRM, "PRM:VALUE", "fresh");
  r = ChangeOwnerPassword({&PPL, &OWN}, "secret", "fresh", 1.0, &PRM);
  EXPECT_EQ(r.code, 0) << r.detail;
  Close(PRM);
  EXPECT_EQ(Kept(), "fresh");
  EXPECT_EQ(OpenBoth("fresh"), 0);
}

// The process is killed at every write, sync, truncation and removal of
// the change in turn: afterwards the record and every owner file agree,
// on the old password or on the new one, never on neither. The default run
// kills at the first thirty steps and every fourth after them; a stress
// run (KEST_STRESS=1, ctest -L stress) at every one.
TEST_F(OwnerChangeTest, AKillAtEveryWriteLeavesTheFilesOnTheKeptPassword) {
  const char* stress = std::getenv("KEST_STRESS");
  const bool everyStep = stress != nullptr && *stress != '\0';
  std::string old_password = "secret", new_password = "fresh";
  int n = 1, left_before = 0, kills = 0;
  for (;; ++n) {
    if (!everyStep && n > 30 && n % 4 != 0) continue;
    SCOPED_TRACE(n);
    ASSERT_LT(n, 400);
    const std::optional<bool> ended = PeerKilled(dir_, {"kill-restamp", std::to_string(n), old_password, new_password});
    ASSERT_TRUE(ended.has_value());
    const bool killed = *ended;
    if (killed) ++kills;
    const std::string kept = Kept();
    ASSERT_TRUE(kept == old_password || kept == new_password) << kept;
    // The station keeps both passwords of the change until it is through:
    // a page may still be under either of them.
    SetPreviousOwnerPassword(&Owner, kept == old_password ? new_password : old_password);
    EXPECT_EQ(OpenBoth(kept), 0) << "kept " << kept;
    EXPECT_EQ(People(), kPeople);
    // The enciphered file is wholly under one of the two, never some of
    // its pages under each.
    EXPECT_NE(WhollyUnder(old_password), WhollyUnder(new_password)) << "kept " << kept;
    if (WhollyUnder(old_password) && kept == new_password) ++left_before;
    SetPreviousOwnerPassword(&Owner, "");
    if (!killed) {
      // Through: every page is under the kept one alone.
      EXPECT_EQ(OpenBoth(kept), 0) << "kept " << kept << " alone";
      EXPECT_TRUE(WhollyUnder(kept));
      EXPECT_EQ(People(), kPeople);
      EXPECT_FALSE(std::filesystem::exists(PeoplePath + "-enciphered"));
      break;
    }
    if (kept == new_password) std::swap(old_password, new_password);  // the next round changes it back
  }
  EXPECT_GT(n, 5);
  // Kills after the new verifiers and before the copy took the file's
  // place: the file was still wholly under the password before.
  EXPECT_GT(left_before, 2);
  std::printf("owner password change: killed at %d of the %d steps of a change on disk\n", kills, n - 1);
}

}  // namespace
}  // namespace kest::files::testing
