// Computer names of every length through the collector into W, then through
// kest-import and through the computer import wizard: names that agree in
// their first 40 characters stay distinct computers, a shortened name's
// whole name is shown and kept as the item's name, and the run's line says
// that it was shortened. Older hand-over files whose names were cut to 40
// characters cannot be told apart: their runs make one computer, each line
// says so, and the first of them collected again by the current collector
// takes that computer over under its kept name.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/handover/computer_name.h"
#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/unattended.h"
#include "platform/datetime/datetime.h"

namespace kest::import {
namespace {

using collector::Hive;
using collector::testing::Repeat;
using testing::ImportStation;
namespace rt = kest::runtime;

using collector::testing::kFloor3;
using Name = collector::testing::ComputerNameCase;
const std::vector<Name>& Names() { return collector::testing::ComputerNameCases(); }

class LongNamesTest : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    DepartmentTypesAndMapping({{"Office", 40}}, {"Monitor X"});
    program_ = dir_ + "dranvel";
    std::ofstream(program_ + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << collector::DataFileName_W
                                     << "\nWSoft=" << collector::DataFileName_WS
                                     << "\nWHard=" << collector::DataFileName_WH << "\n";
  }
  // One run of the collector on a workstation of this name, with one
  // program and one monitor.
  void Collect(const std::string& name) {
    // after the runs of the older hand-over files below
    drv().clock().Set({80100, datetime::TimeFromParts(10, 0)});
    settings::MemoryStoreSource store;
    collector::testing::StoreBuilder b(store);
    const std::string devices = std::string(collector::kEnumKey) + "\\";
    b.Text(Hive::kLocalMachine, collector::kComputerNameKey, "ComputerName", name);
    b.Text(Hive::kLocalMachine, collector::kWindowsVersionKey, "ProductName", "Linux");
    b.Text(Hive::kLocalMachine, std::string(collector::kUninstallKey) + "\\office", "DisplayName", "Office");
    b.Text(Hive::kDynData, std::string(collector::kConfigManagerEnumKey) + "\\0000", "HardWareKey", "MONITOR\\X\\0");
    b.Text(Hive::kLocalMachine, devices + "MONITOR\\X\\0", "DeviceDesc", "Monitor X");
    collector::StoreRegistry registry(store);
    drv().Start([&] { collector::CollectWorkstation(program_, registry); });
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_TRUE(collector::ThisRun.finished) << collector::ThisRun.reason;
  }
  // kest-import over every run: its report.
  std::string KestImport() {
    int status = -1;
    const std::string report = KestImportReport(&status);
    EXPECT_EQ(status, kImportDone) << report;
    return report;
  }
  // The line of the run numbered id.
  static std::string LineOf(const std::string& report, long id) {
    const std::string tag = " (run " + std::to_string(id) + "): ";
    const size_t at = report.find(tag);
    if (at == std::string::npos) return {};
    const size_t begin = report.rfind('\n', at) == std::string::npos ? 0 : report.rfind('\n', at) + 1;
    return report.substr(begin, report.find('\n', at) - begin);
  }
  // The top-level items, by the name they keep.
  std::map<std::string, testing::Record> Computers() {
    std::map<std::string, testing::Record> out;
    for (const auto& item : All(core::HRD))
      if (item.at("HRD:TREELEVEL") == "1") out[item.at("HRD:COMPUTERNAME")] = item;
    return out;
  }
  void ExpectEveryNameItsComputer() {
    const auto computers = Computers();
    EXPECT_EQ(computers.size(), Names().size()) << "names that agree in their first 40 characters stay distinct";
    for (const Name& n : Names()) {
      SCOPED_TRACE(n.what);
      const std::string kept = collector::ShortComputerName(n.whole);
      ASSERT_TRUE(computers.contains(kept)) << kept;
      // the item's name shows the whole one where the kept one is shortened
      EXPECT_EQ(computers.at(kept).at("HRD:NAME"), n.shortened ? n.whole : "");
    }
    EXPECT_EQ(All(core::HRD).size(), 2 * Names().size()) << "each with its monitor";
  }
  // The wizard on the run of this kept name, up to "Дальше >>>" of the
  // question tab: the window, and what the question tab showed as the name.
  rt::WindowId ThroughTheWizard(const std::string& kept, std::string* shown) {
    StartWizard(&Wizard_Revizovur, 0, result_);
    const rt::WindowId w = Wizard("P48$WINDOW");
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    const auto rows = drv().Rows(w, "?LIST1");
    long row = 0;
    for (size_t i = 0; i < rows.size(); ++i)
      if (text::TrimRight(rows[i].fields.at(0)) == kept) row = static_cast<long>(i + 1);
    EXPECT_GT(row, 0) << "the run list shows the kept name " << kept;
    EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", row));
    EXPECT_TRUE(drv().Press(w, "?NEXT2"));
    *shown = drv().Read(w, "?QM:COMPUTERNAME");
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    EXPECT_TRUE(drv().Press(w, "?NEXT3"));
    return w;
  }
  std::string program_;
  long result_ = 0;  // the wizard's
};

TEST_F(LongNamesTest, EveryNameThroughTheCollectorAndKestImportIsAComputerOfItsOwn) {
  for (const Name& n : Names()) ASSERT_NO_FATAL_FAILURE(Collect(n.whole));
  const std::string report = KestImport();
  ExpectEveryNameItsComputer();
  for (size_t i = 0; i < Names().size(); ++i) {
    const Name& n = Names()[i];
    SCOPED_TRACE(n.what);
    const std::string line = LineOf(report, static_cast<long>(i + 1));
    EXPECT_EQ(line.rfind(collector::ShortComputerName(n.whole) + " (run ", 0), 0u) << line;
    EXPECT_NE(line.find("imported ("), std::string::npos) << line;
    // the run's line says when its name was shortened, and whole
    EXPECT_EQ(line.find(n.whole + " is kept shortened") != std::string::npos, n.shortened) << line;
    EXPECT_EQ(line.find("may have been cut"), std::string::npos) << line;
  }
}

TEST_F(LongNamesTest, EveryNameThroughTheCollectorAndTheWizardIsAComputerOfItsOwn) {
  for (const Name& n : Names()) ASSERT_NO_FATAL_FAILURE(Collect(n.whole));
  for (const Name& n : Names()) {
    SCOPED_TRACE(n.what);
    std::string shown;
    const rt::WindowId w = ThroughTheWizard(collector::ShortComputerName(n.whole), &shown);
    EXPECT_EQ(shown, n.whole) << "the question shows the whole name";
    // 41 characters whose first 40 are another workstation's whole name:
    // the computer of those could be this one cut by an older collector,
    // and only the user can tell; here it is not
    if (drv().TopMessageBox() != 0) {
      EXPECT_EQ(std::string(n.what), "FortyOne");
      EXPECT_EQ(LastMessage().text.rfind(Lang(kCutNameRecordedText), 0), 0u) << LastMessage().text;
      ASSERT_TRUE(drv().AnswerMessage(rt::button::No));
    }
    ASSERT_EQ(Step(w), 5);
    ASSERT_TRUE(drv().Press(w, "?FINISH"));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  ExpectEveryNameItsComputer();
}

// Hand-over files an older collector wrote: both names cut to the same 40
// characters, no whole name beside them. They are one computer, and each
// line says the name may have been cut. A name another program stored
// whole is kept shortened as the collector keeps it. Collected again by
// the current collector, each workstation is a computer of its own under
// its kept name; kest-import leaves the computer of the cut name as it
// was and says so, and the wizard asks whether the run takes it over.
TEST_F(LongNamesTest, CutNamesOfOlderFilesAreOneComputerUntilCollectedAgain) {
  const std::string cut = text::Clip(kFloor3 + "01", 40);
  const std::string foreign = Repeat("host-", 64);
  Runs({{1, cut, 0, "Linux", 80000}, {2, cut, 0, "Linux", 80001}, {3, "HOST", 0, "Linux", 80001}});
  Programs({{"Office", 1}, {"Office", 2}, {"Office", 3}});
  Devices({{"Monitor X", "", "", 0, 1}, {"Monitor X", "", "", 0, 2}, {"Monitor X", "", "", 0, 3}});
  {
    // the whole name, as another program stores it
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(collector::DataFileName_W.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE data SET COMPUTERNAME='" + foreign + "', \"k$COMPUTERNAME\"='" +
                            text::FoldKey(foreign) + "' WHERE ID=3";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  std::string report = KestImport();
  for (long run : {1, 2}) {
    SCOPED_TRACE(run);
    EXPECT_NE(LineOf(report, run).find("may have been cut by an older dranvel"), std::string::npos) << report;
  }
  EXPECT_NE(LineOf(report, 2).find("updated ("), std::string::npos) << "one computer: " << report;
  EXPECT_NE(LineOf(report, 3).find(foreign + " is kept shortened"), std::string::npos) << report;
  auto computers = Computers();
  ASSERT_EQ(computers.size(), 2u);
  ASSERT_TRUE(computers.contains(cut));
  const std::string hid = computers.at(cut).at("HRD:HID");
  ASSERT_TRUE(computers.contains(collector::ShortComputerName(foreign)));
  EXPECT_EQ(computers.at(collector::ShortComputerName(foreign)).at("HRD:NAME"), foreign);

  // the second workstation collected by the current collector, through
  // kest-import: a computer of its own, the one of the cut name left
  ASSERT_NO_FATAL_FAILURE(Collect(kFloor3 + "02"));
  report = KestImport();
  const std::string line = LineOf(report, 4);
  EXPECT_NE(line.find("imported ("), std::string::npos) << report;
  EXPECT_NE(line.find("the computer " + cut + ", recorded under its name as an older dranvel cut it, is left as it was"),
            std::string::npos)
      << line;
  computers = Computers();
  ASSERT_EQ(computers.size(), 3u);
  EXPECT_EQ(computers.at(collector::ShortComputerName(kFloor3 + "02")).at("HRD:NAME"), kFloor3 + "02");
  EXPECT_EQ(computers.at(cut).at("HRD:HID"), hid);

  // the first one through the wizard, which asks, and takes it over
  ASSERT_NO_FATAL_FAILURE(Collect(kFloor3 + "01"));
  std::string shown;
  const rt::WindowId w = ThroughTheWizard(collector::ShortComputerName(kFloor3 + "01"), &shown);
  ASSERT_NE(drv().TopMessageBox(), 0u);
  EXPECT_EQ(LastMessage().text, Lang(kCutNameRecordedText) + " " + cut + "|" + Lang(kTakeOverText) + " " +
                                    collector::ShortComputerName(kFloor3 + "01") + "? " + Lang(kTakeOverNoText));
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  ASSERT_EQ(Step(w), 5);
  ASSERT_TRUE(drv().Press(w, "?FINISH"));
  ASSERT_TRUE(drv().WaitAllEnded());
  computers = Computers();
  ASSERT_EQ(computers.size(), 3u);
  EXPECT_FALSE(computers.contains(cut)) << "the computer of the cut name took the kept one";
  const testing::Record& first = computers.at(collector::ShortComputerName(kFloor3 + "01"));
  EXPECT_EQ(first.at("HRD:HID"), hid);
  EXPECT_EQ(first.at("HRD:NAME"), kFloor3 + "01");
  EXPECT_EQ(All(core::HRD).size(), 6u) << "three computers, each with its one monitor";
}

}  // namespace
}  // namespace kest::import
