// The kill sweep of a new hand-over password: the command stopped at every
// write and sync of its files, over hand-over files a collector made plain
// and over files already under a hand-over password. After every kill
// each file is wholly under one password the data set keeps, with all its
// records; kest (the data set's passwords) and a collector holding the new
// password beside the old one open every file; and the command run again
// leaves every file under the new password, which alone then opens them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/handover_password.h"
#include "core/tests/kill_sweep.h"
#include "import/handover_password.h"
#include "import/tests/import_fixture.h"
#include "platform/files/cipher.h"
#include "platform/files/encipher.h"

namespace kest::import {
namespace {

namespace fs = std::filesystem;
using testing::ImportStation;

constexpr const char* kNew = "Новый-передача";

// The process the sweep kills: the command on the sweep's folder, stopped
// at write or sync number KEST_SWEEP_AT.
TEST(HandOverSweepProcess, OneRun) {
  const char* dir = std::getenv("KEST_SWEEP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "a process of the hand-over password's sweep";
  core::DataFileName_HARD = std::string(dir) + "hard.tps";
  core::DataOwner = core::DefaultOwnerPassword;
  collector::DataFileName_W = std::string(dir) + "w.tps";
  collector::DataFileName_WS = std::string(dir) + "ws.tps";
  collector::DataFileName_WH = std::string(dir) + "wh.tps";
  core::testing::KillAtStep faults(std::atoi(std::getenv("KEST_SWEEP_AT")));
  HandOverChange c;
  {
    runtime::BatonLock lock;
    files::SetFaults(&faults);
    c = SetHandOverPassword(kNew);
    files::SetFaults(nullptr);
  }
  std::fflush(nullptr);
  ::_exit(c.code == 0 ? 0 : 3);
}

struct Start {
  const char* name;
  const char* old;  // the hand-over password before, "" plain files
};

class HandOverSweep : public ImportStation, public ::testing::WithParamInterface<Start> {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    core::DataOwner = core::DefaultOwnerPassword;
  }
  // The records of every hand-over file as the passwords given open them;
  // -1 for a file that does not open.
  std::vector<long> Counts(const std::string& current, const std::vector<std::string>& previous) {
    collector::HandOverOwner = current;
    files::SetPreviousOwnerPasswords(&collector::HandOverOwner, previous);
    std::vector<long> out;
    runtime::BatonLock lock;
    for (const files::Declaration* d : {&collector::W, &collector::WS, &collector::WH}) {
      files::Open(*d, files::kReadShared);
      if (files::ErrorCode() != 0) {
        out.push_back(-1);
        continue;
      }
      out.push_back(static_cast<long>(files::Records(*d)));
      files::Close(*d);
    }
    return out;
  }
  // Which of the passwords each file is wholly under ("" plain).
  std::vector<std::string> Under(const std::vector<std::string>& passwords) {
    std::vector<std::string> out;
    for (const std::string* name : {&collector::DataFileName_W, &collector::DataFileName_WS, &collector::DataFileName_WH}) {
      const std::string path(text::TrimRight(*name));
      if (core::testing::ReadAll(path).starts_with(std::string("SQLite format 3\0", 16))) {
        out.emplace_back();
        continue;
      }
      std::string whole = "?";
      for (const std::string& p : passwords) {
        const files::detail::PagesUnder u = files::detail::CountPagesUnder(path, p);
        if (u.total > 0 && u.sound == u.total) whole = p;
      }
      out.push_back(whole);
    }
    return out;
  }
};

TEST_P(HandOverSweep, AKillAtAnyStepLeavesEveryFileWholeAndNobodyLockedOut) {
  const std::string old = GetParam().old;
  collector::HandOverOwner = old;
  {
    runtime::BatonLock lock;
    Runs({{1, "ALPHA"}, {2, "BETA"}});
    Programs({{"Office 97", 1}, {"WinZip 8.0", 1}, {"Office 97", 2}});
    Devices({{"Intel 82443BX", "", "", 0, 1}, {"Intel 82443BX", "", "", 0, 2}});
  }
  if (!old.empty()) {
    runtime::BatonLock lock;
    ASSERT_EQ(SetHandOverPassword(old).code, 0);  // the data set keeps it
  }
  const std::vector<long> records = Counts(old, {});
  ASSERT_EQ(records, (std::vector<long>{2, 3, 2}));
  const auto snapshot = core::testing::SnapshotFolder(dir_);
  bool finished = false;
  int n = 1;
  int kills = 0;
  for (; !finished && n < 2000; ++n) {
    if (!core::testing::KillAtThisStep(n, 12, 7)) continue;
    core::testing::RestoreFolder(dir_, snapshot);
    const int status = core::testing::RunThisProgram(
        "HandOverSweepProcess.OneRun", {"KEST_SWEEP_DIR=" + dir_, "KEST_SWEEP_AT=" + std::to_string(n)});
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << n << ": " << status;
    finished = !killed;
    if (killed) ++kills;
    SCOPED_TRACE("after a kill at step " + std::to_string(n));
    for (const std::string& u : Under({old, kNew})) EXPECT_NE(u, "?") << "a file under two passwords, or none";
    // kest: the passwords the data set keeps now
    core::HandOverPasswords kept;
    {
      runtime::BatonLock lock;
      ASSERT_EQ(core::ReadHandOverPasswords(kept), 0);
    }
    EXPECT_EQ(Counts(kept.current, kept.previous), records) << "kest locked out";
    // a workstation given the new password, the old one kept as earlier
    EXPECT_EQ(Counts(kNew, {old}), records) << "a collector locked out";
    // the command again finishes the work: the new password alone opens all
    {
      runtime::BatonLock lock;
      const HandOverChange again = SetHandOverPassword(kNew);
      EXPECT_EQ(again.code, 0) << again.message;
    }
    EXPECT_EQ(Under({kNew}), (std::vector<std::string>{kNew, kNew, kNew}));
    EXPECT_EQ(Counts(kNew, {}), records);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(finished);
  std::printf("%s: killed at %d of the %d steps before the end\n", GetParam().name, kills, n - 2);
}

INSTANTIATE_TEST_SUITE_P(From, HandOverSweep,
                         ::testing::Values(Start{"PlainFiles", ""}, Start{"EncipheredFiles", "Старый-передача"}),
                         [](const ::testing::TestParamInfo<Start>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kest::import
