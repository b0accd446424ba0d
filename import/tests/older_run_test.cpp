// A workstation collected again after its clock was set back 400 days: the
// run is dated before the computer's last imported run, and no longer tells
// what the computer has. kest-import passes it over with a line saying so,
// the wizard says so in a box; nothing of the computer changes, and no
// program's removal is dated before its installation. A program whose
// installation a user dated after a run is not dated out by that run.
// The day comes from the set clock, never from today's.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "core/file_access.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/unattended.h"
#include "platform/datetime/datetime.h"

namespace kest::import {
namespace {

using collector::Hive;
using testing::ImportStation;
namespace rt = kest::runtime;

enum class Path { KestImport, Wizard };

class OlderRunTest : public ImportStation, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    DepartmentTypesAndMapping({{"Office", 40}, {"Editor", 41}, {"Browser", 42}, {"Viewer", 43}}, {});
    program_ = dir_ + "dranvel";
    std::ofstream(program_ + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << collector::DataFileName_W
                                     << "\nWSoft=" << collector::DataFileName_WS
                                     << "\nWHard=" << collector::DataFileName_WH << "\n";
  }
  // The collector run on the day given, with these programs installed.
  void CollectOn(long day, const std::vector<std::string>& programs) {
    drv().clock().Set({static_cast<datetime::DayNumber>(day), datetime::TimeFromParts(9, 30)});
    settings::MemoryStoreSource store;
    collector::testing::StoreBuilder b(store);
    b.Text(Hive::kLocalMachine, collector::kComputerNameKey, "ComputerName", "PC-01");
    b.Text(Hive::kLocalMachine, collector::kWindowsVersionKey, "ProductName", "Linux");
    for (const std::string& p : programs)
      b.Text(Hive::kLocalMachine, std::string(collector::kUninstallKey) + "\\" + p, "DisplayName", p);
    collector::StoreRegistry registry(store);
    drv().Start([&] { collector::CollectWorkstation(program_, registry); });
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_TRUE(collector::ThisRun.finished) << collector::ThisRun.reason;
  }
  // Run `id` imported the way of the test: what was said of it (the line
  // of kest-import, or the text of the wizard's box, blank without one).
  std::string Import(long id) {
    if (GetParam() == Path::KestImport) {
      const std::string report = KestImportReport();
      const size_t at = report.find("PC-01 (run " + std::to_string(id) + "): ");
      return at == std::string::npos ? std::string() : report.substr(at, report.find('\n', at) - at);
    }
    long result = 0;
    StartWizard(&Wizard_Revizovur, 0, result);
    const rt::WindowId w = Wizard("P48$WINDOW");
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", id));  // runs of one name stand in their order
    EXPECT_TRUE(drv().Press(w, "?NEXT2"));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().Press(w, "?NEXT3"));
    std::string said;
    // the computer on record is brought up to date
    if (drv().TopMessageBox() != 0 && LastMessage().text == Lang(8402)) drv().AnswerMessage(rt::button::Yes);
    if (drv().TopMessageBox() != 0) {
      said = LastMessage().text;
      drv().AnswerMessage(rt::button::Ok);
    } else if (Step(w) == 5) {
      drv().Press(w, "?FINISH");
    }
    EXPECT_TRUE(drv().WaitAllEnded());
    return said;
  }
  // The installed programs by catalogue entry: installed and removed days.
  std::map<std::string, std::pair<long, long>> Programs() {
    std::map<std::string, std::pair<long, long>> out;
    for (const auto& s : All(core::SFT)) {
      const long in = std::stol(s.at("SFT:DATE_IN")), gone = std::stol(s.at("SFT:DATE_OUT"));
      EXPECT_TRUE(gone == 0 || gone >= in) << "program " << s.at("SFT:SSOFT:ID") << " removed on " << gone
                                           << ", before its installation on " << in;
      out[s.at("SFT:SSOFT:ID")] = {in, gone};
    }
    return out;
  }
  std::string program_;
};

TEST_P(OlderRunTest, ARunDatedBeforeTheLastImportedOneChangesNothingAndSaysWhy) {
  const long first = datetime::DayFromDate(2024, 3, 15), second = first + 30, setBack = second - 400;
  ASSERT_NO_FATAL_FAILURE(CollectOn(first, {"Office", "Editor"}));
  EXPECT_EQ(Import(1), GetParam() == Path::KestImport ? "PC-01 (run 1): imported (+0/-0 parts, +2/-0 programs)" : "");
  ASSERT_NO_FATAL_FAILURE(CollectOn(second, {"Office", "Editor", "Browser"}));
  Import(2);
  auto programs = Programs();
  ASSERT_EQ(programs.size(), 3u);
  EXPECT_EQ(programs.at("42"), (std::pair<long, long>{second, 0})) << "installed between the two runs";

  // the clock set back 400 days: the run says Browser and Editor are gone
  ASSERT_NO_FATAL_FAILURE(CollectOn(setBack, {"Office"}));
  const std::string said = Import(3);
  if (GetParam() == Path::KestImport) {
    EXPECT_EQ(said, "PC-01 (run 3): skipped: the run of " + RunMoment(setBack, datetime::TimeFromParts(9, 30)) +
                        " is older than the last run imported of its computer, of " +
                        RunMoment(second, datetime::TimeFromParts(9, 30)) + " (is the workstation's clock right?)");
  } else {
    EXPECT_EQ(said, Lang(kOlderRunText) + "|" + Lang(kOlderRunDateText) + " " +
                        RunMoment(setBack, datetime::TimeFromParts(9, 30)) + ", " + Lang(kLastRunDateText) + " " +
                        RunMoment(second, datetime::TimeFromParts(9, 30)));
  }
  EXPECT_EQ(Programs(), programs) << "nothing of the computer changed";
  {
    rt::BatonLock lock;
    ASSERT_EQ(OpenImportedRuns(), 0);
    EXPECT_EQ(files::Records(IMPR), 2) << "the older run is not marked: it was not imported";
    CloseImportedRuns();
  }

  // a program a user entered with its installation dated ahead, then a run
  // on the right clock again without Editor, Browser and it
  {
    rt::BatonLock lock;
    core::FileOpen_SFT();
    files::Clear(core::SFT);
    files::SetInt(core::SFT, core::SFT_ID, 900);
    files::SetInt(core::SFT, core::SFT_HARD_ID, std::stol(All(core::HRD).at(0).at("HRD:HID")));
    files::SetInt(core::SFT, core::SFT_SSOFT_ID, 43);
    files::SetInt(core::SFT, core::SFT_DATE_IN, second + 20);
    files::Add(core::SFT);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    core::FileClose_SFT();
  }
  ASSERT_NO_FATAL_FAILURE(CollectOn(second + 10, {"Office"}));
  Import(4);
  programs = Programs();
  EXPECT_EQ(programs.at("41"), (std::pair<long, long>{0, second + 10}));
  EXPECT_EQ(programs.at("42"), (std::pair<long, long>{second, second + 10}));
  EXPECT_EQ(programs.at("43"), (std::pair<long, long>{second + 20, 0})) << "installed after the run, as entered";
  EXPECT_EQ(programs.at("40"), (std::pair<long, long>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Paths, OlderRunTest, ::testing::Values(Path::KestImport, Path::Wizard),
                         [](const ::testing::TestParamInfo<Path>& p) {
                           return p.param == Path::KestImport ? "KestImport" : "Wizard";
                         });

}  // namespace
}  // namespace kest::import
