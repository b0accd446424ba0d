// Two stations running the computer import on the same run at once, on the
// real clock: each station is a process of this program with its own
// settings, driving its own wizard; they choose the run and press
// "Дальше >>>" together, round after round. One imports the run, the
// other is told that it was just imported; nothing is written twice and
// neither wizard stops without a word. On the shared folder and with the
// data files on a server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/tests/access_fixture.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/tests/watchdog.h"
#include "platform/datetime/datetime.h"
#include "platform/files/tests/server_schema.h"

namespace kest::import {
namespace {

using core::testing::Touch;
using core::testing::WaitForFile;
using testing::ImportStation;
namespace rt = kest::runtime;

constexpr char kRaceDir[] = "KEST_WIZARD_RACE_DIR";    // the shared folder: hand-over files, marks
constexpr char kRaceData[] = "KEST_WIZARD_RACE_DATA";  // the data files' folder, when not the shared one
constexpr char kRaceStation[] = "KEST_WIZARD_RACE_STATION";

int Rounds() {
  if (const char* rounds = std::getenv("KEST_WIZARD_RACE_ROUNDS")) return std::atoi(rounds);
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 160 : 24;
}

std::string RunName(int round) {
  std::string n = std::to_string(round);
  return "PC-" + std::string(3 - std::min<std::size_t>(3, n.size()), '0') + n;
}

// A station of the race: its own settings and profile in the fixture's
// directory, the data files where the parent put them.
class WizardRaceStation : public ImportStation {
 protected:
  void SetUp() override {
    const char* shared = std::getenv(kRaceDir);
    if (shared == nullptr) GTEST_SKIP() << "a station of the two wizards' race";
    ImportStation::SetUp();
    shared_ = std::string(shared) + "/";
    {
      rt::BatonLock lock;
      for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
    }
    const char* data = std::getenv(kRaceData);
    const std::string folder = data != nullptr ? std::string(data) + "/" : shared_;
    for (const auto& v : core::DataPathValues()) *v.variable = folder + std::string(v.default_name);
    collector::DataFileName_W = shared_ + "w.tps";
    collector::DataFileName_WS = shared_ + "ws.tps";
    collector::DataFileName_WH = shared_ + "wh.tps";
    me_ = std::getenv(kRaceStation);
    other_ = me_ == "a" ? "b" : "a";
    // the real clock, as at a station: the waits for a file the other
    // station holds run in real time
    datetime::SetClock(nullptr);
  }
  // Both stations at the same point of a round.
  void Meet(const std::string& point) {
    Touch(shared_ + point + "-" + me_);
    ASSERT_TRUE(WaitForFile(shared_ + point + "-" + other_, std::chrono::seconds(60))) << point;
  }
  std::string shared_, me_, other_;
};

// One round: the run of the round chosen in the list, the type and the
// department accepted, then "Дальше >>>" pressed with the other station.
// The outcome goes to the station's file: "imported", "told" (the run was
// imported meanwhile), or what else was shown.
TEST_F(WizardRaceStation, ImportsTheRoundsRunWithTheOther) {
  std::ofstream outcomes(shared_ + "outcomes-" + me_);
  for (int round = 1; round <= Rounds(); ++round) {
    ASSERT_NO_FATAL_FAILURE(Meet("start-" + std::to_string(round)));
    long result = -1;
    StartWizard(&Wizard_Revizovur, 0, result);
    // its files may be held by the other station a moment: waited for in
    // real time
    rt::WindowId w = 0;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         w == 0 && drv().TopMessageBox() == 0 && std::chrono::steady_clock::now() < end;) {
      drv().Settle(std::chrono::seconds(1));
      if ((w = drv().Find("P48$WINDOW")) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(w, 0u) << (drv().messages().empty() ? std::string() : drv().messages().back().text);
    ASSERT_TRUE(drv().Press(w, "?NEXT1"));
    ASSERT_EQ(Step(w), 2);
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", round));
    ASSERT_TRUE(drv().Press(w, "?NEXT2"));
    ASSERT_EQ(drv().Read(w, "?QM:COMPUTERNAME"), RunName(round));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    ASSERT_NO_FATAL_FAILURE(Meet("chosen-" + std::to_string(round)));
    ASSERT_TRUE(drv().Press(w, "?NEXT3"));
    std::string outcome;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         outcome.empty() && std::chrono::steady_clock::now() < end;) {
      drv().Settle(std::chrono::seconds(1));
      if (drv().TopMessageBox() != 0) {
        const rt::MessageArgs box = drv().messages().back();
        // a computer of the run's name on record: brought up to date, as
        // a careful user answers
        if (box.text == Lang(8402)) {
          drv().AnswerMessage(rt::button::Yes);
          continue;
        }
        outcome = box.text == Lang(kJustImportedText) ? "told" : "shown: " + box.text;
        drv().AnswerMessage(rt::button::Ok);
      } else if (drv().Find("P48$WINDOW") != 0 && Step(w) == 5) {
        outcome = "imported";
        ASSERT_TRUE(drv().Press(w, "?FINISH"));
      } else if (drv().Find("P48$WINDOW") == 0) {
        outcome = "closed without a word";
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    ASSERT_TRUE(drv().WaitAllEnded(std::chrono::seconds(30))) << "round " << round << ": the wizard ends";
    outcomes << round << " " << (outcome.empty() ? "stalled" : outcome) << std::endl;
  }
}

// The same in turn, at one station with two wizards open: both on the
// question tab of one run, the second wizard imports it; the first is then
// told, before any question, and writes nothing. Also for a run imported
// before and imported again by choice into a new computer: its mark
// follows the new computer, and the first wizard sees that it moved.
struct InTurn {
  const char* name;
  bool importedBefore;
};
void PrintTo(const InTurn& t, std::ostream* out) { *out << t.name; }

class TwoWizardsInTurn : public ImportStation, public ::testing::WithParamInterface<InTurn> {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    DepartmentTypesAndMapping({{"Office", 40}}, {"Monitor X"});
    Runs({{1, "PC-01"}});
    Programs({{"Office", 1}});
    Devices({{"Monitor X", "", "", 0, 1}});
  }
  // A wizard on its own thread, on the question tab of the run, the type
  // and the department accepted.
  rt::WindowId AtTheQuestions(long& result) {
    const rt::ThreadId thread = StartWizard(&Wizard_Revizovur, 0, result);
    EXPECT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Top(thread);
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
    EXPECT_TRUE(drv().Press(w, "?NEXT2"));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    return w;
  }
  // "Дальше >>>" through to the final tab; No to the question about the
  // computer on record makes a new one.
  void ImportWith(rt::WindowId w) {
    ASSERT_TRUE(drv().Press(w, "?NEXT3"));
    if (drv().TopMessageBox() != 0) {
      ASSERT_EQ(LastMessage().text, Lang(8402));
      ASSERT_TRUE(drv().AnswerMessage(rt::button::No));
    }
    ASSERT_EQ(Step(w), 5);
    ASSERT_TRUE(drv().Press(w, "?FINISH"));
  }
};

TEST_P(TwoWizardsInTurn, TheOneThatPressesSecondIsToldAndWritesNothing) {
  long before = 0, first = 0, second = 0;
  if (GetParam().importedBefore) {
    ASSERT_NO_FATAL_FAILURE(ImportWith(AtTheQuestions(before)));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  const size_t items = All(core::HRD).size();
  const rt::WindowId a = AtTheQuestions(first);
  const rt::WindowId b = AtTheQuestions(second);
  ASSERT_NO_FATAL_FAILURE(ImportWith(b));
  EXPECT_EQ(All(core::HRD).size(), items + 2) << "the computer and its monitor";
  const size_t shown = drv().messages().size();
  ASSERT_TRUE(drv().Press(a, "?NEXT3"));
  ASSERT_EQ(drv().messages().size(), shown + 1);
  EXPECT_EQ(LastMessage().text, Lang(kJustImportedText));
  EXPECT_EQ(LastMessage().caption, Lang(2100));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(first, 0) << "the window closed without the final tab";
  EXPECT_EQ(second, 1);
  EXPECT_EQ(All(core::HRD).size(), items + 2) << "nothing written twice";
  EXPECT_EQ(All(core::SFT).size(), (GetParam().importedBefore ? 2u : 1u));
}

INSTANTIATE_TEST_SUITE_P(Runs, TwoWizardsInTurn,
                         ::testing::Values(InTurn{"NotImportedBefore", false}, InTurn{"ImportedAgainByChoice", true}),
                         [](const ::testing::TestParamInfo<InTurn>& p) { return std::string(p.param.name); });

class WizardRaceTest : public ImportStation, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    ImportStation::TearDown();
    schema_.Drop();
  }
  files::testing::ServerSchema schema_;
};

TEST_P(WizardRaceTest, TwoStationsImportingOneRunAtOnceImportItOnce) {
  const std::string shared = dir_ + "race";
  ASSERT_TRUE(std::filesystem::create_directory(shared));
  std::string data = shared;
  if (GetParam()) {
    data = schema_.Make();
    if (data.empty()) {
      files::testing::SkipWithoutServer();
      GTEST_SKIP();
    }
  }
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
  }
  for (const auto& v : core::DataPathValues()) *v.variable = data + "/" + std::string(v.default_name);
  // a data set in use: every file is there before the stations start
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : core::AllDeclarations()) {
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label << ": " << files::ErrorTextWithDetail();
    }
    ASSERT_EQ(OpenImportedRuns(), 0) << files::ErrorTextWithDetail();
    CloseImportedRuns();
  }
  collector::DataFileName_W = shared + "/w.tps";
  collector::DataFileName_WS = shared + "/ws.tps";
  collector::DataFileName_WH = shared + "/wh.tps";
  DepartmentTypesAndMapping({{"Office", 40}}, {"Monitor X", "Monitor Y"});
  std::vector<RunRow> runs;
  std::vector<testing::Program> programs;
  std::vector<testing::Device> devices;
  for (int r = 1; r <= Rounds(); ++r) {
    runs.push_back({r, RunName(r)});
    programs.push_back({"Office", r});
    devices.push_back({"Monitor X", "", "", 0, r});
    devices.push_back({"Monitor Y", "", "", 0, r});
  }
  Runs(runs);
  Programs(programs);
  Devices(devices);

  testing::Watchdog dog(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                        std::chrono::seconds(Rounds() * 20));
  dog.Reading("the two stations' rounds");
  const std::string dirVariable = std::string(kRaceDir) + "=" + shared;
  const std::string dataVariable = std::string(kRaceData) + "=" + data;
  core::testing::ChildProcess a("WizardRaceStation.ImportsTheRoundsRunWithTheOther",
                                {dirVariable, dataVariable, std::string(kRaceStation) + "=a"});
  core::testing::ChildProcess b("WizardRaceStation.ImportsTheRoundsRunWithTheOther",
                                {dirVariable, dataVariable, std::string(kRaceStation) + "=b"});
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(b.started());
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);

  // Every round: one station imported, the other was told.
  std::map<int, std::multiset<std::string>> byRound;
  for (const char* station : {"a", "b"}) {
    std::ifstream in(shared + "/outcomes-" + station);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      int round = 0;
      fields >> round;
      std::string outcome;
      std::getline(fields >> std::ws, outcome);
      byRound[round].insert(outcome);
    }
  }
  int twice = 0;
  for (int r = 1; r <= Rounds(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    const std::multiset<std::string> expected = {"imported", "told"};
    if (byRound[r] != expected) {
      ++twice;
      std::string seen;
      for (const std::string& o : byRound[r]) seen += " [" + o + "]";
      ADD_FAILURE() << "the stations' outcomes:" << seen;
    }
  }
  // The items as another connection reads them: each run's computer and its
  // two monitors once, its program once, its mark once.
  const auto items = All(core::HRD);
  EXPECT_EQ(items.size(), static_cast<size_t>(3 * Rounds())) << twice << " rounds went otherwise";
  std::map<std::string, int> computers;
  for (const auto& item : items)
    if (item.at("HRD:TREELEVEL") == "1") ++computers[item.at("HRD:COMPUTERNAME")];
  for (int r = 1; r <= Rounds(); ++r) EXPECT_EQ(computers[RunName(r)], 1) << RunName(r);
  EXPECT_EQ(computers.size(), static_cast<size_t>(Rounds())) << "no nameless second computer";
  EXPECT_EQ(All(core::SFT).size(), static_cast<size_t>(Rounds()));
  rt::BatonLock lock;
  ASSERT_EQ(OpenImportedRuns(), 0);
  EXPECT_EQ(files::Records(IMPR), Rounds());
  CloseImportedRuns();
}

INSTANTIATE_TEST_SUITE_P(Stores, WizardRaceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Server" : "Folder"; });

}  // namespace
}  // namespace kest::import
