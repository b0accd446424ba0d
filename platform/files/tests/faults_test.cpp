// Faults injected through the file layer's one door to the disk.
#include <sqlite3.h>

#include <functional>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

class FaultBy : public Faults {
 public:
  explicit FaultBy(std::function<int(FaultOp, std::string_view)> f) : f_(std::move(f)) {}
  int Before(FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    return f_(op, path);
  }

 private:
  std::function<int(FaultOp, std::string_view)> f_;
};

// Faults of the folder's own disk, injected below SQLite: the server has no
// such door (its counterparts are in ServerFaults and ServerKilled).
using FaultsTest = FilesTest;

void AddOrder(int id) {
  Clear(ORD);
  SetInt(ORD, "ORD:ID", id);
  Add(ORD);
}

TEST_F(FaultsTest, FailedWriteAtCommitLeavesNothingHalfWritten) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  AddPerson(PPL, 1, "before");
  AddOrder(1);
  // The second file's database refuses its pages: the first has written its
  // own by then and must be rolled back with it.
  FaultBy fault([](FaultOp op, std::string_view path) {
    return op == FaultOp::Write && path.ends_with("orders.tps") ? SQLITE_IOERR_WRITE : 0;
  });
  Logout(1, {&PPL, &ORD});
  ASSERT_EQ(ErrorCode(), 0);
  for (int i = 2; i < 30; ++i) {
    AddPerson(PPL, i, "inside");
    AddOrder(i);
  }
  SetFaults(&fault);
  Commit();
  EXPECT_EQ(ErrorCode(), kDriverError);
  EXPECT_EQ(FileErrorCode() & 0xFF, SQLITE_IOERR);
  EXPECT_FALSE(InTransaction());
  SetFaults(nullptr);
  Close(PPL);
  Close(ORD);
  Open(PPL, kShared);
  Open(ORD, kShared);
  EXPECT_EQ(Records(PPL), 1);
  EXPECT_EQ(Records(ORD), 1);
}

TEST_F(FaultsTest, FailedWriteInsideALogoutEndsIt) {
  Open(PPL, kShared);
  Open(ORD, kShared);
  Logout(1, {&PPL, &ORD});
  AddPerson(PPL, 1, "first");
  // The journal refuses: SQLite may give the whole transaction up. Nothing
  // written after that may stand on its own.
  FaultBy fault([](FaultOp op, std::string_view path) {
    return op == FaultOp::Write && path.ends_with("orders.tps-journal") ? SQLITE_IOERR_WRITE : 0;
  });
  SetFaults(&fault);
  AddOrder(1);
  EXPECT_EQ(ErrorCode(), kDriverError);
  SetFaults(nullptr);
  AddPerson(PPL, 2, "after the failure");
  Commit();
  Rollback();
  EXPECT_EQ(Records(ORD), 0);
  // The write after the failure went nowhere on its own, and the commit
  // did not make a part of the transaction stand.
  EXPECT_EQ(Records(PPL), 0);
}

TEST_F(FaultsTest, LockHeldByAnotherProcessIs5) {
  Open(PPL, kShared);
  FaultBy busy([](FaultOp op, std::string_view path) {
    return op == FaultOp::Lock && path.ends_with("people.tps") ? SQLITE_BUSY : 0;
  });
  SetFaults(&busy);
  std::int64_t fake_now = 0;
  SetClock([&] { return fake_now; }, [&](int ms) { fake_now += ms; });
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  Logout(2, {&PPL});
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_GE(fake_now, 2000);
  SetFaults(nullptr);
  AddPerson(PPL, 1, "x");
  EXPECT_EQ(ErrorCode(), 0);
}

TEST_F(FaultsTest, OpenModeLockHeldElsewhereIs5) {
  FaultBy held([](FaultOp op, std::string_view) { return op == FaultOp::ShareLock ? 1 : 0; });
  SetFaults(&held);
  Open(PPL, kShared);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  EXPECT_EQ(FileStatus(PPL), 0);
}

TEST_F(FaultsTest, TornFileGives90AndIsLeftAlone) {
  Open(PPL, kShared);
  AddPerson(PPL, 1, "x");
  Close(PPL);
  std::string before = ReadAll(PeoplePath);
  FaultBy torn([](FaultOp op, std::string_view path) {
    return op == FaultOp::Read && path.ends_with("people.tps") ? SQLITE_IOERR_SHORT_READ : 0;
  });
  SetFaults(&torn);
  Open(PPL, kShared);
  EXPECT_TRUE(ErrorCode() == kDriverError || ErrorCode() == kBadLayout) << ErrorCode();
  SetFaults(nullptr);
  EXPECT_EQ(ReadAll(PeoplePath), before);
  // A file cut short on disk.
  {
    std::ofstream(PeoplePath, std::ios::binary | std::ios::trunc) << before.substr(0, 1500);
  }
  before = ReadAll(PeoplePath);
  Open(PPL, kShared);
  if (ErrorCode() == 0) {
    Records(PPL);
  }
  EXPECT_TRUE(ErrorCode() == kDriverError || ErrorCode() == kBadLayout) << ErrorCode();
  Close(PPL);
  EXPECT_EQ(ReadAll(PeoplePath), before);
}

}  // namespace
}  // namespace kest::files::testing
