// The kill sweep of the writes a computer import makes besides its items
// and programs: the mark that follows a run imported again by choice into
// a new computer, and the computer of a cut name taken over under its kept
// name (its name and whole name rewritten). A process imports the run and
// is killed at every write and sync of the data files in turn; after each
// kill the run is imported whole, its mark with it, or not at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "collector/handover/computer_name.h"
#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/registry_paths.h"
#include "core/tests/kill_sweep.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/unattended.h"
#include "import/wizard_common.h"

namespace kest::import {
namespace {

using testing::ImportStation;
namespace rt = kest::runtime;

const std::string kWhole = "ws-accounting-department-building-a-floor3-01";

struct SweepCase {
  const char* name;
  RecordMode mode;
  long run;  // the run the killed process imports
};
void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

const SweepCase kCases[] = {
    // run 1, imported before, imported again into a new computer
    {"ImportedAgainIntoANewComputer", RecordMode::NewWithoutName, 1},
    // run 2 of the whole name takes over the computer of run 1's cut name
    {"ACutNameTakenOver", RecordMode::TakeOverCutName, 2},
};

long CaseNumber(const SweepCase& c) {
  for (size_t i = 0; i < std::size(kCases); ++i)
    if (std::string(kCases[i].name) == c.name) return static_cast<long>(i);
  return -1;
}

// The process the sweep kills: the import of the run, as the wizard makes
// it once the user chose it, stopped at write or sync KEST_SWEEP_AT.
TEST(ImportSweepProcess, OneImport) {
  const char* dir = std::getenv("KEST_IMPORT_SWEEP_DIR");
  if (dir == nullptr) GTEST_SKIP() << "a process of the import's kill sweep";
  for (const auto& v : core::DataPathValues()) *v.variable = std::string(dir) + std::string(v.default_name);
  collector::DataFileName_W = std::string(dir) + "w.tps";
  collector::DataFileName_WS = std::string(dir) + "ws.tps";
  collector::DataFileName_WH = std::string(dir) + "wh.tps";
  const SweepCase& c = kCases[std::atoi(std::getenv("KEST_IMPORT_SWEEP_CASE"))];
  rt::BatonLock lock;
  for (int (*open)() : {core::FileOpen_HWIZ, core::FileOpen_HRD, core::FileOpen_SFT, core::FileOpen_TR,
                        core::FileOpen_TYP, OpenImportedRuns, core::OpenJournals})
    ASSERT_EQ(open(), 0) << files::ErrorTextWithDetail();
  for (const files::Declaration* d : {&collector::W, &collector::WS, &collector::WH}) ASSERT_EQ(OpenHandOver(*d), 0);
  files::Clear(collector::W);
  files::SetInt(collector::W, "W:ID", c.run);
  files::Get(collector::W, "W:BY_ID");
  ASSERT_EQ(files::ErrorCode(), 0);
  const CollectedRun run = ReadCollectedRun();
  const RunContent content = ReadRunContent(run.id);
  const RunMark seen = ReadRunMark(run);
  core::testing::KillAtStep faults(std::atoi(std::getenv("KEST_SWEEP_AT")));
  files::SetFaults(&faults);
  const RecordResult r = RecordComputer(run, content, Placement{"1", "0010"}, c.mode, false, 10, &seen);
  files::SetFaults(nullptr);
  std::fflush(nullptr);
  ::_exit(r.written() ? 0 : 3);
}

class ImportSweep : public ImportStation, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    DepartmentTypesAndMapping({{"Office", 40}}, {"Monitor X"});
  }
  // Run 1 under the name cut to 40 characters, with a program and a
  // monitor; with both, run 2 of the same workstation by the current
  // collector, its whole name in its first device row.
  void HandOver(bool both) {
    const std::string cut = text::Clip(kWhole, 40);
    std::vector<RunRow> runs = {{1, cut, 0, "Linux", 80000}};
    std::vector<testing::Program> programs = {{"Office", 1}};
    std::vector<testing::Record> devices = {{{"WH:ID", "1"}, {"WH:DEVICEDESC", "Monitor X"}}};
    if (both) {
      runs.push_back({2, collector::ShortComputerName(kWhole), 0, "Linux", 80010});
      programs.push_back({"Office", 2});
      devices.push_back({{"WH:ID", "2"},
                         {"WH:KEY", collector::kNameDeviceKey},
                         {"WH:HARDWAREKEY", collector::kNameHardwarePrefix + kWhole}});
      devices.push_back({{"WH:ID", "2"}, {"WH:DEVICEDESC", "Monitor X"}});
    }
    Runs(runs);
    Programs(programs);
    Fill(collector::WH, devices);
  }
  // The marks: HRD:HID of each run's computer.
  std::map<long, long> Marks() {
    std::map<long, long> out;
    rt::BatonLock lock;
    if (OpenImportedRuns() != 0) return out;
    files::Set(IMPR);
    for (files::Next(IMPR); files::ErrorCode() == 0; files::Next(IMPR))
      out[static_cast<long>(files::GetInt(IMPR, "IMPR:RUN"))] = static_cast<long>(files::GetInt(IMPR, "IMPR:HID"));
    CloseImportedRuns();
    return out;
  }
};

TEST_P(ImportSweep, AKillAtAnyStepLeavesTheRunImportedWholeOrNotAtAll) {
  const SweepCase& c = GetParam();
  HandOver(false);
  KestImportReport();
  if (c.run == 2) HandOver(true);
  const auto itemsBefore = All(core::HRD, core::HRD_BY_ID);
  const auto marksBefore = Marks();
  ASSERT_EQ(itemsBefore.size(), 2u);
  const long firstHid = std::stol(itemsBefore[0].at("HRD:HID"));
  const auto snapshot = core::testing::SnapshotFolder(dir_);
  bool finished = false;
  int n = 1, kills = 0;
  for (; !finished && n < 2000; ++n) {
    if (!core::testing::KillAtThisStep(n, 60, 7)) continue;
    core::testing::RestoreFolder(dir_, snapshot);
    const int status = core::testing::RunThisProgram(
        "ImportSweepProcess.OneImport", {"KEST_IMPORT_SWEEP_DIR=" + dir_, "KEST_SWEEP_AT=" + std::to_string(n),
                                         "KEST_IMPORT_SWEEP_CASE=" + std::to_string(CaseNumber(c))});
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << n << ": " << status;
    finished = !killed;
    kills += killed;
    SCOPED_TRACE("after a kill at step " + std::to_string(n));
    const auto items = All(core::HRD, core::HRD_BY_ID);
    const auto marks = Marks();
    if (c.mode == RecordMode::NewWithoutName) {
      // untouched, or a second computer with its monitor and the mark on it
      if (items.size() == itemsBefore.size()) {
        EXPECT_EQ(marks, marksBefore);
        EXPECT_FALSE(finished);
      } else {
        ASSERT_EQ(items.size(), itemsBefore.size() + 2);
        EXPECT_EQ(marks.at(1), std::stol(items[2].at("HRD:HID"))) << "the mark follows the new computer";
        EXPECT_EQ(All(core::SFT).size(), 2u);
      }
    } else {
      // untouched under the cut name, or taken over: name, whole name, mark
      ASSERT_EQ(items.size(), itemsBefore.size()) << "no second computer either way";
      const auto& pc = items[0];
      EXPECT_EQ(std::stol(pc.at("HRD:HID")), firstHid);
      if (pc.at("HRD:COMPUTERNAME") == itemsBefore[0].at("HRD:COMPUTERNAME")) {
        EXPECT_EQ(pc.at("HRD:NAME"), "");
        EXPECT_EQ(marks, marksBefore);
        EXPECT_FALSE(finished);
      } else {
        EXPECT_EQ(pc.at("HRD:COMPUTERNAME"), collector::ShortComputerName(kWhole));
        EXPECT_EQ(pc.at("HRD:NAME"), kWhole);
        EXPECT_EQ(marks.at(2), firstHid);
      }
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
  std::printf("%s: killed at %d of the %d steps before the end\n", c.name, kills, n - 2);
}

INSTANTIATE_TEST_SUITE_P(Writes, ImportSweep, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kest::import
