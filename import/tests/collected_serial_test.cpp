// The computer's serial number taken from what a Linux collector found in
// the firmware: into a blank HRD:SNO only, never over one typed by hand.
#include <gtest/gtest.h>

#include "import/collected_serial.h"
#include "import/tests/import_fixture.h"

namespace kest::import {
namespace {

using core::HRD;
using testing::ImportStation;
using testing::Record;
namespace rt = kest::runtime;

// The fixture lays out one department, a type for the computer and one for its part, and a mapping
// for the only device name used, so an import runs through without stopping at an unknown name.
// One test drives the whole wizard through ImportRun and reads the stored items; the other calls
// FillBlankSerial directly on the HRD record buffer.
class CollectedSerialTest : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                     {{"TYP:ID", "10"}, {"TYP:NAME", "Системный блок"}, {"TYP:ICON", "6"}}});
    Fill(collector::WS, {});  // no programs
    // Each Row carries this name as its device description, so the mapping must know it, or the
    // import would stop at the question tab.
    Fill(core::HWIZ, {{{"HWIZ:NAME", "20S0005RGE"}, {"HWIZ:TYPEID", "10"}, {"HWIZ:VENDID", "0"}, {"HWIZ:SOFTID", "0"}}});
  }
  // The serial is what follows "DMI\SYSTEM\" in the hardware key: "DMI\SYSTEM\PF2ABCDE" gives
  // PF2ABCDE, and nothing after the last backslash means unknown.
  static Record Row(long run, const std::string& key, const std::string& hardware_key) {
    return {{"WH:ID", std::to_string(run)},   {"WH:KEY", key},
            {"WH:HARDWAREKEY", hardware_key}, {"WH:DEVICEDESC", "20S0005RGE"},
            {"WH:MFG", "LENOVO"},             {"WH:_CLASS", "Computer"}};
  }
  // Imports the run of computer `name` as a new computer.
  void ImportRun(const std::string& name) {
    long result = 0;
    StartWizard(&Wizard_Revizovur, 0, result);
    const rt::WindowId w = Wizard("P48$WINDOW");
    ASSERT_TRUE(drv().Press(w, "?NEXT1"));
    // List rows count from 1, so 0 is left to mean that the name was not found.
    long row = 0;
    const auto rows = drv().Rows(w, "?LIST1");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (const std::string& f : rows[i].fields) {
        if (text::TrimRight(f) == name) row = static_cast<long>(i + 1);
      }
    }
    ASSERT_NE(row, 0) << name;
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", row));
    ASSERT_TRUE(drv().Press(w, "?NEXT2"));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().Press(w, "?NEXT3"));
    // Going from the question tab straight to step 5 shows that no name was unknown.
    ASSERT_EQ(Step(w), 5);
    ASSERT_TRUE(drv().Press(w, "?FINISH"));
    // The wizard writes result as it ends, so it is read only after this wait.
    ASSERT_TRUE(drv().WaitAllEnded());
    EXPECT_EQ(result, 1);
  }
};

TEST_F(CollectedSerialTest, TheComputerGetsTheSerialItsRunCollected) {
  const std::string long_serial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const struct {
    const char* what;
    std::vector<Record> rows;
    std::string serial;
  } cases[] = {
      {"a serial", {Row(5, "dmi-system", "DMI\\SYSTEM\\PF2ABCDE")}, "PF2ABCDE"},
      {"unknown (not collected as root)", {Row(5, "dmi-system", "DMI\\SYSTEM\\")}, ""},
      {"another device's instance is no serial", {Row(5, "pci-0000:00:02.0", "PCI\\VEN_8086&DEV_1237\\X1")}, ""},
      {"cut to the field", {Row(5, "dmi-system", "DMI\\SYSTEM\\" + long_serial)}, long_serial.substr(0, 20)},
  };
  // One run per case, each of its own computer, and a run of another
  // machine between them.
  std::vector<testing::ImportStation::RunRow> runs;
  std::vector<Record> rows;
  long run = 10;
  for (const auto& c : cases) {
    const std::string name = "PC-" + std::to_string(run);
    runs.push_back({run, name});
    for (Record r : c.rows) {
      // The run number given to Row is replaced, so that each case has a run of its own: 10, 12,
      // 14 and 16.
      r["WH:ID"] = std::to_string(run);
      rows.push_back(r);
    }
    ++run;
    runs.push_back({run, "OTHER-" + std::to_string(run)});
    // Runs 11, 13, 15 and 17 hold a serial that must not leak: run 12, with none of its own, would
    // show OTHER-RUN if the search went past its run.
    rows.push_back(Row(run, "dmi-system", "DMI\\SYSTEM\\OTHER-RUN"));
    ++run;
  }
  Runs(runs);
  Fill(collector::WH, rows);
  run = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "PC-" + std::to_string(run);
    run += 2;
    ImportRun(name);
    bool found = false;
    // Computers of earlier rounds are still on record; their names differ, so they are passed
    // over.
    for (const auto& item : All(HRD, core::HRD_BY_ID)) {
      if (item.at("HRD:COMPUTERNAME") == name) {
        found = true;
        EXPECT_EQ(item.at("HRD:SNO"), c.serial);
      } else if (item.at("HRD:COMPUTERNAME").empty()) {
        EXPECT_EQ(item.at("HRD:SNO"), "") << item.at("HRD:ID");  // the parts are not the computer
      }
    }
    // Without this, a computer missing from the file would pass unchecked.
    EXPECT_TRUE(found);
  }
}

TEST_F(CollectedSerialTest, ASerialTypedByHandIsNeverReplaced) {
  Runs({{5, "PC-01"}});
  Fill(collector::WH, {Row(5, "dmi-system", "DMI\\SYSTEM\\PF2ABCDE")});
  Fill(HRD, {});
  rt::BatonLock lock;
  files::Open(HRD, files::kShared);
  files::Open(collector::WH, files::kShared);
  // Only the record buffer is filled here; no record is added to the file.
  files::Clear(HRD);
  files::SetString(HRD, core::HRD_SNO, "HAND-42");
  FillBlankSerial(5);
  EXPECT_EQ(text::TrimRight(files::GetString(HRD, core::HRD_SNO)), "HAND-42");
  files::Clear(HRD);
  // Spaces alone count as blank, so the collected serial goes in.
  files::SetString(HRD, core::HRD_SNO, "   ");
  FillBlankSerial(5);
  EXPECT_EQ(text::TrimRight(files::GetString(HRD, core::HRD_SNO)), "PF2ABCDE");
  // Run 6 has no rows, which gives an empty serial, not that of run 5.
  EXPECT_EQ(CollectedSerial(6), "");
  files::Close(collector::WH);
  files::Close(HRD);
}

}  // namespace
}  // namespace kest::import
