// Stations starting at the same moment on a folder that is not there yet:
// each makes what it finds missing, and none is refused because the other
// made it first. Real processes and the real clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/registry_paths.h"
#include "core/tests/access_fixture.h"
#include "core/tests/owner_key_fixture.h"
#include "platform/datetime/datetime.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;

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

// One station starting on a folder that holds no data set yet, with a key
// file of its own: it makes the data set (its parameters first) or finds
// that the other station made it at the same moment. It writes "up" (it
// came up and opened its files) or "asked" (it has no password of the data
// set: window 8903, given up) to KEST_NEW_SET_OUTCOME.
class NewDataSetStation : public testing::OwnerKeyTest {};

TEST_F(NewDataSetStation, StartsOnANewFolder) {
  const char* folder = std::getenv("KEST_NEW_SET_FOLDER");
  const char* go = std::getenv("KEST_NEW_SET_GO");
  const char* keys = std::getenv("KEST_NEW_SET_KEYS");
  const char* outcome = std::getenv("KEST_NEW_SET_OUTCOME");
  if (folder == nullptr || go == nullptr || keys == nullptr || outcome == nullptr)
    GTEST_SKIP() << "a station of the start race on a new data set";
  for (const auto& v : DataPathValues()) *v.variable = std::string(folder) + "/" + std::string(v.default_name);
  ::setenv(kOwnerKeyVariable, keys, 1);
  DataOwner = DefaultOwnerPassword;
  ASSERT_TRUE(testing::WaitForFile(go));
  datetime::SetClock(nullptr);  // the other station waits in seconds of the wall clock
  std::string result = "up";
  drv().Start(&Prepare_STP);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!drv().WaitAllEnded(std::chrono::milliseconds(20))) {
    if (const rt::WindowId w = drv().Find("OWNERKEY$WINDOW"); w != 0) {
      result = "asked";
      drv().QueueMessageAnswer(rt::button::Ok);  // 8907: the program ends without the password
      drv().Press(w, "?CANCEL");
      ASSERT_TRUE(drv().WaitAllEnded(std::chrono::seconds(30)));
      break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the start never ended";
  }
  if (result == "up") {
    EXPECT_TRUE(drv().halts().empty());
    std::vector<int> opened;
    drv().Start([&] {
      opened.push_back(FileOpen_ID());
      opened.push_back(FileOpen_HRD());
      files::Clear(HRD);
      files::SetString(HRD, HRD_ID, std::to_string(::getpid()));
      files::Add(HRD);
      opened.push_back(files::ErrorCode());
      FileClose_HRD();
    });
    ASSERT_TRUE(drv().WaitAllEnded(std::chrono::seconds(60)));
    EXPECT_EQ(opened, (std::vector<int>{0, 0, 0}));
  } else {
    ASSERT_EQ(drv().halts().size(), 1u);
    EXPECT_EQ(drv().halts().front().level, 1);
  }
  for (const auto& m : drv().messages())
    if (result == "up" || m.text.find(WindowText(8907)) == std::string::npos) ADD_FAILURE() << m.text;
  for (const auto& h : drv().halts())
    if (result == "up") ADD_FAILURE() << "halt: " << h.message;
  std::ofstream(outcome) << result;
}

std::string ReadOutcome(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  in >> s;
  return s;
}

// The second of two stations making one data set at once has none of the
// first's password: it asks for it (window 8903), it is never refused on a
// file the first made.
TEST(StartRace, OfTwoStationsMakingOneDataSetTheSecondAsksForThePassword) {
  testing::TempDir dir;
  for (int pair = 0; pair < Pairs(); ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    const std::string p = "set" + std::to_string(pair);
    std::filesystem::create_directory(dir / p);
    std::vector<std::string> outcomes;
    {
      std::vector<std::unique_ptr<testing::ChildProcess>> stations;
      for (const char* s : {"a", "b"}) {
        stations.push_back(std::make_unique<testing::ChildProcess>(
            "NewDataSetStation.StartsOnANewFolder",
            std::vector<std::string>{"KEST_NEW_SET_FOLDER=" + (dir / p), "KEST_NEW_SET_GO=" + (dir / (p + ".go")),
                                     "KEST_NEW_SET_KEYS=" + (dir / (p + s + ".keys")),
                                     "KEST_NEW_SET_OUTCOME=" + (dir / (p + s + ".outcome"))}));
        ASSERT_TRUE(stations.back()->started());
      }
      testing::Touch(dir / (p + ".go"));
      for (auto& s : stations) EXPECT_EQ(s->Wait(), 0);
    }
    for (const char* s : {"a", "b"}) outcomes.push_back(ReadOutcome(dir / (p + s + ".outcome")));
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"asked", "up"}));
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d pairs of stations made one data set at once\n", Pairs());
}

}  // namespace
}  // namespace kest::core
