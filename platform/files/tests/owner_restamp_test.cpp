// A new owner password for several files at once: all of them or none.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files/cipher.h"
#include "platform/files/encipher.h"
#include "platform/files/owner_restamp.h"
#include "platform/files/share_lock.h"
#include "platform/files/tests/fixture.h"
#include "platform/files/tests/peer_process.h"

namespace kest::files::testing {
namespace {

inline std::string SecondPath;
inline std::string SecondOwner = "secret";
const Declaration SEC{
    .label = "SEC",
    .message_name = "Second",
    .path = &SecondPath,
    .attributes = kOwner | kCreate | kThread,
    .owner = &SecondOwner,
    .fields = {{.name = "SEC:ID", .type = FieldType::Long}},
    .keys = {{.name = "SEC:BY_ID", .flags = kPrimary | kOpt | kNoCase, .components = {"SEC:ID"}}}};

class OwnerRestampBase : public FilesTestBase {
 protected:
  void SetUpOn(Store store) {
    FilesTestBase::SetUpOn(store);
    if (IsSkipped() || HasFatalFailure()) return;
    if (store == Store::kServer) {
      SecondPath = dir_ + "/second.tps";
    } else {
      SecondPath = dir_ + "/second/second.tps";
      std::filesystem::create_directories(dir_ + "/second");
    }
    SecondOwner = "secret";
    Create(SEC);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  }
  void TearDown() override {
    Close(SEC);
    Owner = "secret";
    SecondOwner = "secret";
    FilesTestBase::TearDown();
  }
  // Which of the two files open with the password.
  std::pair<int, int> OpenWith(const std::string& password) {
    Owner = password;
    SecondOwner = password;
    Open(PPL, kShared);
    int a = ErrorCode();
    Close(PPL);
    Open(SEC, kShared);
    int b = ErrorCode();
    Close(SEC);
    return {a, b};
  }
  const std::vector<const Declaration*> all_{&PPL, &SEC, &ORD};
};

using OwnerRestampTest = OnTheFolder<OwnerRestampBase>;
// The cases that hold on both back ends.
using OwnerRestampOnBoth = OnBothStores<OwnerRestampBase>;
KEST_ON_BOTH_STORES(OwnerRestampOnBoth);

TEST_P(OwnerRestampOnBoth, EveryOwnerFileTakesTheNewPassword) {
  RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh   ");
  EXPECT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(r.restamped, 2);  // ORD has no owner
  EXPECT_EQ(OpenWith("fresh"), std::make_pair(0, 0));
  EXPECT_EQ(OpenWith("secret"), std::make_pair(kAccessDenied, kAccessDenied));
  Open(ORD, kShared);
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_P(OwnerRestampOnBoth, RefusedCasesChangeNothing) {
  struct Case {
    const char* name;
    const char* secondOwner;  // the password SEC was made with
    const char* oldPassword;
  };
  const Case cases[] = {
      {"wrong old password", "secret", "guess"},
      {"one file of another owner", "other", "secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SecondOwner = c.secondOwner;
    Create(SEC);
    RestampResult r = ChangeOwnerPassword(all_, c.oldPassword, "fresh");
    EXPECT_EQ(r.code, kAccessDenied);
    EXPECT_EQ(r.detail, "неверный пароль владельца");
    Owner = "secret";
    Open(PPL, kShared);
    EXPECT_EQ(ErrorCode(), 0) << "the first file keeps its password";
    Close(PPL);
    SecondOwner = c.secondOwner;
    Open(SEC, kShared);
    EXPECT_EQ(ErrorCode(), 0);
    Close(SEC);
  }
}

TEST_P(OwnerRestampOnBoth, OpensOfThisProcessDoNotRefuseIt) {
  Open(PPL, kShared);
  ASSERT_EQ(ErrorCode(), 0);
  RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh");
  EXPECT_EQ(r.code, 0) << r.detail;
  // The open file stays usable; the next open takes the new password.
  Clear(PPL);
  SetInt(PPL, "PPL:ID", 7);
  Add(PPL);
  EXPECT_EQ(ErrorCode(), 0);
  Close(PPL);
  if (GetParam() == Store::kFolder) {
    // A file open here is written again all the same, its connection
    // closed and opened again around it: the open went on on the file now
    // under the new password, and nothing is left behind.
    EXPECT_TRUE(r.reenciphered);
    const std::string path = std::filesystem::canonical(PeoplePath).string();
    const detail::PagesUnder under = detail::CountPagesUnder(path, "fresh");
    EXPECT_GT(under.total, 0);
    EXPECT_EQ(under.sound, under.total);
    Owner = "fresh";
    const EncipherResult caught = EncipherOwnerFiles(all_);
    EXPECT_EQ(caught.code, 0) << caught.detail;
    EXPECT_EQ(caught.pages, 0);
  }
  Owner = "fresh";
  Open(PPL, kShared);
  Clear(PPL);
  SetInt(PPL, "PPL:ID", 7);
  Get(PPL, "PPL:BY_ID");
  EXPECT_EQ(ErrorCode(), 0) << "the record added on the open kept across the change";
  Close(PPL);
  EXPECT_EQ(OpenWith("fresh"), std::make_pair(0, 0));
}

TEST_P(OwnerRestampOnBoth, AnotherStationWithAFileOpenRefusesIt) {
  {
    Peer peer({dir_, "hold", "0x42"});  // PPL held open until it is let go
    ASSERT_EQ(peer.ReadLine(), "ready 0\n");
    RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh");
    EXPECT_EQ(r.code, kAccessDenied);
    EXPECT_EQ(r.detail, "файл открыт на другой станции");
    EXPECT_NE(r.file.find("people"), std::string::npos) << r.file;
    EXPECT_EQ(OpenWith("secret"), std::make_pair(0, 0));
  }
  EXPECT_EQ(ChangeOwnerPassword(all_, "secret", "fresh").code, 0);
}

// The record that keeps the password is written in the same step, or not
// at all when the change is refused.
TEST_P(OwnerRestampOnBoth, TheRecordKeepingThePasswordChangesWithTheFiles) {
  Create(PRM);
  ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
  Open(PRM, kShared);
  Clear(PRM);
  SetInt(PRM, "PRM:ID", 100);
  SetString(PRM, "PRM:VALUE", "secret");
  Add(PRM);
  ASSERT_EQ(ErrorCode(), 0);
  auto value = [] {
    Clear(PRM);
    SetInt(PRM, "PRM:ID", 100);
    Get(PRM, "PRM:BY_ID");
    return GetString(PRM, "PRM:VALUE");
  };
  for (const char* old : {"guess", "secret"}) {
    SCOPED_TRACE(old);
    ASSERT_EQ(value(), "secret");
    SetString(PRM, "PRM:VALUE", "fresh");
    RestampResult r = ChangeOwnerPassword(all_, old, "fresh", 5, &PRM);
    EXPECT_EQ(r.code, std::string(old) == "secret" ? 0 : kAccessDenied) << r.detail;
  }
  EXPECT_EQ(value(), "fresh");
  EXPECT_EQ(OpenWith("fresh"), std::make_pair(0, 0));
  Close(PRM);
}

// A fault below SQLite; on the server the change is one transaction (RefusedCasesChangeNothing).
TEST_F(OwnerRestampTest, AFailedWriteOfTheSecondFileLeavesBothAsTheyWere) {
  struct FailSecond : Faults {
    int Before(FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == FaultOp::Write && path.find("second.tps") != std::string_view::npos ? 10 /* SQLITE_IOERR */ : 0;
    }
  } faults;
  SetFaults(&faults);
  RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh");
  SetFaults(nullptr);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(OpenWith("secret"), std::make_pair(0, 0));
  EXPECT_EQ(OpenWith("fresh"), std::make_pair(kAccessDenied, kAccessDenied));
}

// The refusal names the file that another station holds, not the first one
// (a SQLite lock; on the server: AnotherStationWithAFileOpenRefusesIt).
TEST_F(OwnerRestampTest, ABusyFileIsTheOneNamed) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(SecondPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh", 0.05);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(r.code, kAccessDenied);
  EXPECT_NE(r.file.find("second.tps"), std::string::npos) << r.file;
  EXPECT_EQ(OpenWith("secret"), std::make_pair(0, 0));
}

TEST_P(OwnerRestampOnBoth, FilesNotMadeYetArePassedOver) {
  Close(SEC);
  if (server()) {
    ASSERT_EQ(schema_.Query("DROP TABLE \"second.tps\"; DELETE FROM _kest_tables WHERE name = 'second.tps'"), "");
  } else {
    std::filesystem::remove(SecondPath);
  }
  RestampResult r = ChangeOwnerPassword(all_, "secret", "fresh");
  EXPECT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(r.restamped, 1);
  Owner = "fresh";
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), 0);
}

}  // namespace
}  // namespace kest::files::testing
