// Stations starting at the same moment on a folder that is not there yet:
// each makes what it finds missing, and none is refused because the other
// made it first. Real processes and the real clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/tests/access_fixture.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace kest::core {
namespace {

// One station: waits for the signal, then opens its data files on the new
// folder (skipped when run on its own).
class StartingStation : public testing::AccessTest {};

TEST_F(StartingStation, OpensItsFilesOnANewFolder) {
  const char* folder = std::getenv("KEST_START_FOLDER");
  const char* go = std::getenv("KEST_START_GO");
  if (folder == nullptr || go == nullptr) GTEST_SKIP() << "a station of the start race";
  DataFileName_HARD = std::string(folder) + "/data/hard.tps";
  DataFileName_VEND = std::string(folder) + "/data/vend.tps";
  DataFileName_ID = std::string(folder) + "/data/id.tps";
  DataOwner = "";
  ASSERT_TRUE(testing::WaitForFile(go));
  runtime::HeadlessDriver driver;
  // Real time, as two stations run: each waits for the other in seconds of
  // the wall clock, not in steps of its own.
  datetime::SetClock(nullptr);
  for (int i = 0; i < 4; ++i) driver.QueueMessageAnswer(0);
  std::vector<int> results;
  driver.Start([&] {
    results.push_back(FileOpen_HRD());
    results.push_back(OpenDataFile(VND, 1, 0, files::kShared, 1, 0, 0));
    if (results.back() != 0) ADD_FAILURE() << files::FileErrorText();
    results.push_back(FileOpen_ID());
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, ::getpid());
    files::SetString(HRD, HRD_ID, std::to_string(::getpid()));
    files::Add(HRD);
    results.push_back(files::ErrorCode());
    FileClose_HRD();
  });
  for (const auto& m : driver.messages()) ADD_FAILURE() << m.text;
  ASSERT_TRUE(driver.WaitAllEnded(std::chrono::seconds(60)));
  for (const auto& h : driver.halts()) ADD_FAILURE() << "halt: " << h.message << " " << files::ErrorCode() << " " << files::FileErrorText();
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0}));
}

// Six pairs; forty in a stress run (KEST_STRESS=1 ctest -L stress).
int Pairs() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 40 : 6;
}

TEST(StartRace, PairsOfStationsStartingTogetherOnNewFoldersAllComeUp) {
  testing::TempDir dir;
  for (int pair = 0; pair < Pairs(); ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    const std::string folder = dir / ("pair" + std::to_string(pair));
    const std::string go = dir / ("go" + std::to_string(pair));
    const std::vector<std::string> env = {"KEST_START_FOLDER=" + folder, "KEST_START_GO=" + go};
    testing::ChildProcess a("StartingStation.OpensItsFilesOnANewFolder", env);
    testing::ChildProcess b("StartingStation.OpensItsFilesOnANewFolder", env);
    ASSERT_TRUE(a.started() && b.started());
    testing::Touch(go);
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    DataFileName_HARD = folder + "/data/hard.tps";
    files::Open(HRD, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    EXPECT_EQ(files::Records(HRD), 2) << "each station's record stays";
    files::Close(HRD);
  }
  std::printf("%d pairs of stations started together on new folders\n", Pairs());
}

}  // namespace
}  // namespace kest::core
