// Kill sweeps of the owner password's move to the station and of its
// change: a binary of its own, for the time they take.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/owner_key_fixture.h"
#include "core/tests/kill_sweep.h"
#include "platform/files/faults.h"

namespace kest::core {
namespace {

namespace fs = std::filesystem;
namespace rt = kest::runtime;
using testing::OwnerKeyTest;

// The move of a clear parameter and a change of the password, each killed
// at every write and sync: after each kill the station starts without being
// asked for the password, and every file opens with what it keeps.
struct Step {
  const char* name;  // "move" or "change"
  bool moved_first;  // the parameter already a verifier
  std::vector<std::string> ends;  // what DataOwner may be after it
};

// The process the sweep kills, started afresh for every step: the move or
// the change on the sweep's data set, stopped at write or sync number
// KEST_SWEEP_AT.
TEST(OwnerKeySweepProcess, OneRun) {
  const char* dir = std::getenv("KEST_SWEEP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "a process of the owner key sweeps";
  for (const auto& v : DataPathValues()) *v.variable = std::string(dir) + std::string(v.default_name);
  DataOwner = std::getenv("KEST_SWEEP_OWNER");
  const std::string what = std::getenv("KEST_SWEEP_STEP");
  runtime::HeadlessDriver driver;
  testing::KillAtStep faults(std::atoi(std::getenv("KEST_SWEEP_AT")));
  bool ok = false;
  {
    rt::BatonLock lock;
    files::SetFaults(&faults);
    ok = what == "move" ? MoveOwnerPasswordOver() : ChangeDataOwner("Новый");
    files::SetFaults(nullptr);
  }
  std::fflush(nullptr);
  ::_exit(ok ? 0 : 3);
}

class OwnerKeySweep : public OwnerKeyTest {
 protected:
  void Sweep(const Step& step) {
    for (const auto& v : DataPathValues())
      if (v.variable != &DataFileName_USR) fs::remove(std::string(text::TrimRight(*v.variable)));
    fs::remove_all(station_);
    Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, "Старый"}});
    DataOwner = "Старый";
    MakeOwnerFiles();  // more files than one transaction takes
    MakeSomeFiles();
    if (step.moved_first) {
      Prepare();
      ASSERT_TRUE(Holds("Старый"));
      ASSERT_TRUE(FilesOpen());  // every file under the password now
    }
    const auto snapshot = Snapshot();
    const std::string kept_owner = DataOwner;
    bool finished = false;
    int n = 1, killed_at = 0;
    for (; !finished && n < 1000; ++n) {
      if (!testing::KillAtThisStep(n)) continue;
      Restore(snapshot);
      DataOwner = kept_owner;
      const int status = testing::RunThisProgram(
          "OwnerKeySweepProcess.OneRun", {"KEST_SWEEP_DIR=" + dir_, "KEST_SWEEP_OWNER=" + DataOwner,
                                          std::string("KEST_SWEEP_STEP=") + step.name,
                                          "KEST_SWEEP_AT=" + std::to_string(n)});
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << n << ": " << status;
      finished = !killed;
      if (killed) ++killed_at;
      SCOPED_TRACE("after a kill at step " + std::to_string(n));
      EXPECT_TRUE(EachWhollyUnderOneOf({"Старый", "Новый", DefaultOwnerPassword}));
      DataOwner = DefaultOwnerPassword;  // a new process
      StartWithoutAsking();
      // A start brings every file under the password it keeps (this
      // process starts many times: done here as at a process's first).
      CatchUpAsAStartDoes();
      EXPECT_TRUE(EachWhollyUnderOneOf({std::string(text::TrimRight(DataOwner))}));
      EXPECT_NE(std::find(step.ends.begin(), step.ends.end(), DataOwner), step.ends.end()) << DataOwner;
      EXPECT_TRUE(Holds(DataOwner));
      EXPECT_TRUE(FilesOpen());
      if (finished) {
        EXPECT_EQ(DataOwner, step.ends.back());
      }
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(finished);
    std::printf("%s: killed at %d steps, ended untouched at step %d\n", step.name, killed_at, n - 1);
  }
};

TEST_F(OwnerKeySweep, AKillAtAnyStepOfTheMoveLocksNoStationOut) {
  Sweep({"move", false, {"Старый"}});
}

TEST_F(OwnerKeySweep, AKillAtAnyStepOfAChangeOfThePasswordLocksNoStationOut) {
  Sweep({"change", true, {"Старый", "Новый"}});
}

}  // namespace
}  // namespace kest::core
