// The open modes' locks on Windows (share_lock_win.cpp), under wine in CI.
// Two opens in one process meet each other as two processes do; a lock
// byte held through a handle of its own stands for another process.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/files/files.h"
#include "platform/files/share_lock.h"
#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::files::detail {
namespace {

namespace fs = std::filesystem;

class WindowsShareLock : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kest-share-lock-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(fs::create_directory(dir_));
    database_ = text::Utf8Of(dir_ / "Данные.tps");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Left(const std::string& name) const { return fs::exists(text::PathOf(name)); }
  fs::path dir_;
  std::string database_;
};

TEST_F(WindowsShareLock, OpenModesOfTwoOpensMeetAsTheyShould) {
  struct Case {
    int first, second;
    bool both;
  };
  const Case cases[] = {
      {kShared, kShared, true},          {kShared, kExclusive, false},    {kExclusive, kReadShared, false},
      {kDenyWrite, kReadShared, true},   {kDenyWrite, kShared, false},    {kReadShared, kDenyWrite, true},
      {kShared, kDenyWrite, false},      {kReadShared, kReadShared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    ShareLock a, b;
    ASSERT_EQ(a.Acquire(database_, "data", c.first), 0);
    std::string why;
    EXPECT_EQ(b.Acquire(database_, "data", c.second, &why), c.both ? 0 : 5);
    if (!c.both) {
      EXPECT_NE(why.find(LockFileName(database_)), std::string::npos) << why;
    }
    // Another table of the file is another matter.
    ShareLock other;
    EXPECT_EQ(other.Acquire(database_, "SOFT", kExclusive), 0);
  }
  // The last open removes the lock and presence files.
  EXPECT_FALSE(Left(LockFileName(database_)));
  EXPECT_FALSE(Left(PresenceFileName(database_)));
}

TEST_F(WindowsShareLock, OwnOpensAreNoOtherProcessAndOthersAre) {
  EXPECT_FALSE(OtherProcessPresent(database_));
  ShareLock mine;
  ASSERT_EQ(mine.Acquire(database_, "data", kShared), 0);
  ShareLock second;
  ASSERT_EQ(second.Acquire(database_, "data", kShared), 0);
  EXPECT_TRUE(OwnPresence(database_));
  EXPECT_FALSE(OtherProcessPresent(database_));
  // Another process present: its lock on the presence file's first byte.
  HANDLE other = ::CreateFileW(text::Wide(PresenceFileName(database_)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  ASSERT_TRUE(::LockFileEx(other, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  EXPECT_TRUE(OtherProcessPresent(database_));
  second.Release();
  mine.Release();
  EXPECT_FALSE(OwnPresence(database_));
  // The other one is still there: its file stays.
  EXPECT_TRUE(Left(PresenceFileName(database_)));
  EXPECT_TRUE(OtherProcessPresent(database_));
  ::CloseHandle(other);
  EXPECT_FALSE(OtherProcessPresent(database_));
}

// A lock file marked for deletion by its last user while another open had
// just opened it: that open makes a new one and holds it.
TEST_F(WindowsShareLock, AnOpenOfAFileItsLastUserRemovesTakesANewOne) {
  ShareLock first;
  ASSERT_EQ(first.Acquire(database_, "data", kExclusive), 0);
  HANDLE early = ::CreateFileW(text::Wide(LockFileName(database_)).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  ASSERT_NE(early, INVALID_HANDLE_VALUE);
  first.Release();  // marks the file: only the early handle keeps its name
  ShareLock second;
  std::string why;
  EXPECT_EQ(second.Acquire(database_, "data", kExclusive, &why), 0) << why;
  ::CloseHandle(early);
  ShareLock third;
  EXPECT_EQ(third.Acquire(database_, "data", kShared), 5);
}

TEST_F(WindowsShareLock, ALinkInPlaceOfTheLockFileIsRefused) {
  // A folder where the lock file belongs: not a lock file.
  ASSERT_TRUE(fs::create_directory(text::PathOf(LockFileName(database_))));
  ShareLock lock;
  std::string why;
  EXPECT_EQ(lock.Acquire(database_, "data", kShared, &why), 5);
  EXPECT_NE(why.find(LockFileName(database_)), std::string::npos) << why;
}

}  // namespace
}  // namespace kest::files::detail
