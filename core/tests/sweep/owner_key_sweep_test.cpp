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
#include <map>
#include <string>
#include <vector>

#include "core/listed_owner_files.h"
#include "core/tests/owner_key_fixture.h"
#include "core/tests/kill_sweep.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"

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
  // A second station started after each kill, its key holding only the
  // first password; asked, it is given the second (the administrator
  // knows both).
  std::vector<std::pair<std::string, std::string>> others;
};

// Files that follow the owner password named by path, as a station's
// archive of printed reports does: two beside the data files, written
// again by the change after them.
std::string g_listed_folder;
constexpr const char* kListedNames[] = {"listed-1.arf", "listed-2.arf"};
std::vector<std::string> ListedInTheFolder() {
  std::vector<std::string> out;
  if (g_listed_folder.empty()) return out;
  for (const char* name : kListedNames)
    if (fs::exists(g_listed_folder + name)) out.push_back(g_listed_folder + name);
  return out;
}
[[maybe_unused]] const bool g_listed = (AddOwnerFileList(&ListedInTheFolder), true);

std::string ListedFileName;
const files::Declaration LISTED{
    .label = "LISTED",
    .message_name = "ListedFile",
    .path = &ListedFileName,
    .attributes = files::kCreate | files::kEncrypt,
    .owner = &DataOwner,
    .fields = {{.name = "LISTED:TEXT", .type = files::FieldType::String, .size = 40}},
};
constexpr char kListedText[] = "Страница архива";

// The process the sweep kills, started afresh for every step: the move or
// the change on the sweep's data set, stopped at write or sync number
// KEST_SWEEP_AT.
TEST(OwnerKeySweepProcess, OneRun) {
  const char* dir = std::getenv("KEST_SWEEP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "a process of the owner key sweeps";
  for (const auto& v : DataPathValues()) *v.variable = std::string(dir) + std::string(v.default_name);
  g_listed_folder = dir;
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
  void TearDown() override {
    g_listed_folder.clear();
    OwnerKeyTest::TearDown();
  }
  void MakeListedFiles() {
    g_listed_folder = dir_;
    rt::BatonLock lock;
    for (const char* name : kListedNames) {
      ListedFileName = dir_ + name;
      files::Create(LISTED);
      files::Open(LISTED, files::kShared);
      files::Clear(LISTED);
      files::SetString(LISTED, "LISTED:TEXT", kListedText);
      files::Add(LISTED);
      ASSERT_EQ(files::ErrorCode(), 0) << name << ": " << files::ErrorText();
      files::Close(LISTED);
    }
  }
  // Whether each file named by path opens with DataOwner (and the earlier
  // passwords the station keeps) and holds its record.
  bool ListedFilesRead() {
    rt::BatonLock lock;
    bool ok = true;
    for (const char* name : kListedNames) {
      ListedFileName = dir_ + name;
      files::Open(LISTED, files::kShared);
      files::Set(LISTED);
      files::Next(LISTED);
      if (files::ErrorCode() != 0 || text::TrimRight(files::GetString(LISTED, "LISTED:TEXT")) != kListedText) {
        ADD_FAILURE() << name << ": " << files::ErrorText();
        ok = false;
      }
      files::Close(LISTED);
    }
    return ok;
  }
  // Another station starts on the data set as a kill left it, its key
  // holding only `knows`. Either it is let on at once, and then every file
  // opens with what it holds, or it is asked (for the data set's password,
  // or for the other one of a change under way: window 8903) and given
  // `other`, and then every file opens. It is never let on and then refused
  // a file. What it was asked for goes to `asked`.
  void SecondStation(const std::string& knows, const std::string& other, std::map<std::string, int>& asked) {
    const std::string keys = dir_ + "station-b/owner.keys";
    fs::remove_all(dir_ + "station-b");
    ::setenv(kOwnerKeyVariable, keys.c_str(), 1);
    struct Back {
      std::string keys;
      ~Back() { ::setenv(kOwnerKeyVariable, keys.c_str(), 1); }
    } back{station_ + "owner.keys"};
    ASSERT_TRUE(WriteOwnerKey(Set(), {knows, "", {}}));
    DataOwner = DefaultOwnerPassword;
    const std::size_t messages = drv().messages().size(), halts = drv().halts().size();
    drv().Start(&Prepare_STP);
    ASSERT_TRUE(drv().Settle());
    std::string how = "not asked";
    for (int i = 0; i < 3; ++i) {
      const rt::WindowId w = drv().Find("OWNERKEY$WINDOW");
      if (w == 0) break;
      const std::string note = drv().Read(w, "?NOTE");
      how = i == 0 ? "" : how + ", then ";
      how += note.rfind(Lang(8911), 0) == 0 ? "asked for the other password of a change" : "asked for the password";
      ASSERT_TRUE(drv().Type(w, "?PASS", other));
      ASSERT_TRUE(drv().Press(w, "?OK"));
      ASSERT_TRUE(drv().Settle());
    }
    ASSERT_TRUE(drv().WaitAllEnded());
    ++asked[how];
    for (std::size_t i = messages; i < drv().messages().size(); ++i)
      ADD_FAILURE() << "station knowing " << knows << " (" << how << "): " << drv().messages()[i].text;
    EXPECT_EQ(drv().halts().size(), halts) << "station knowing " << knows << " (" << how << ")";
    EXPECT_EQ(Refusing(DataOwner), std::vector<std::string>{})
        << "station knowing " << knows << " (" << how << "), let on with " << DataOwner;
  }

  void Sweep(const Step& step) {
    for (const auto& v : DataPathValues())
      if (v.variable != &DataFileName_USR) fs::remove(std::string(text::TrimRight(*v.variable)));
    fs::remove_all(station_);
    Parameters({{1, "Наименование предприятия", 1, "Завод"}, {100, "Пароль владельца", 1, "Старый"}});
    DataOwner = "Старый";
    MakeOwnerFiles();  // more files than one transaction takes
    MakeSomeFiles();
    MakeListedFiles();
    if (step.moved_first) {
      Prepare();
      ASSERT_TRUE(Holds("Старый"));
      ASSERT_TRUE(FilesOpen());  // every file under the password now
    }
    const auto snapshot = Snapshot();
    const std::string kept_owner = DataOwner;
    bool finished = false;
    int n = 1, killed_at = 0;
    std::map<std::string, int> asked;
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
      if (!step.others.empty()) {
        const auto left = Snapshot();
        for (const auto& [knows, other] : step.others) {
          SecondStation(knows, other, asked);
          Restore(left);
        }
      }
      DataOwner = DefaultOwnerPassword;  // a new process
      StartWithoutAsking();
      // A start brings every file under the password it keeps (this
      // process starts many times: done here as at a process's first).
      CatchUpAsAStartDoes();
      EXPECT_TRUE(EachWhollyUnderOneOf({std::string(text::TrimRight(DataOwner))}));
      EXPECT_NE(std::find(step.ends.begin(), step.ends.end(), DataOwner), step.ends.end()) << DataOwner;
      EXPECT_TRUE(Holds(DataOwner));
      EXPECT_TRUE(FilesOpen());
      EXPECT_TRUE(ListedFilesRead());
      if (finished) {
        EXPECT_EQ(DataOwner, step.ends.back());
      }
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_TRUE(finished);
    std::printf("%s: killed at %d steps, ended untouched at step %d\n", step.name, killed_at, n - 1);
    for (const auto& [how, times] : asked) std::printf("  a second station %s: %d times\n", how.c_str(), times);
  }
};

TEST_F(OwnerKeySweep, AKillAtAnyStepOfTheMoveLocksNoStationOut) {
  Sweep({"move", false, {"Старый"}, {}});
}

TEST_F(OwnerKeySweep, AKillAtAnyStepOfAChangeOfThePasswordLocksNoStationOut) {
  Sweep({"change", true, {"Старый", "Новый"}, {{"Новый", "Старый"}, {"Старый", "Новый"}}});
}

}  // namespace
}  // namespace kest::core
