// A station for the import windows: the real language table, every data
// file in the test's own directory, hand-over files written straight
// through the file layer, and readers of what the windows wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collector/handover/handover_files.h"
#include "core/data_dictionary.h"
#include "core/record_toolbar.h"
#include "core/tests/accounts_fixture.h"
#include "core/tests/fill_file.h"
#include "import/import.h"
#include "import/unattended.h"
#include "platform/files/faults.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::import::testing {

namespace rt = kest::runtime;

struct Device {
  std::string desc;
  std::string mfg{};
  std::string kind{};  // WH:_CLASS
  long problem = 0;
  long run = 1;
};

struct Program {
  std::string name;
  long run = 1;
};

// A record as field name -> value text (trailing blanks cut).
using Record = std::map<std::string, std::string>;

class ImportStation : public core::testing::AccountsStation {
 protected:
  void SetUp() override {
    AccountsStation::SetUp();
    collector::DataFileName_W = dir_ + "w.tps";
    collector::DataFileName_WS = dir_ + "ws.tps";
    collector::DataFileName_WH = dir_ + "wh.tps";
    RegisterImportProcedures();
  }
  void TearDown() override {
    files::SetFaults(nullptr);
    AccountsStation::TearDown();
    collector::DataFileName_W.clear();
    collector::DataFileName_WS.clear();
    collector::DataFileName_WH.clear();
    collector::HandOverOwner.clear();
    files::SetPreviousOwnerPasswords(&collector::HandOverOwner, {});
  }

  static void Fill(const files::Declaration& d, const std::vector<Record>& rows) { kest::testing::FillFile(d, rows); }
  void Devices(const std::vector<Device>& devices) {
    std::vector<Record> rows;
    for (const Device& d : devices)
      rows.push_back({{"WH:ID", std::to_string(d.run)},
                      {"WH:DEVICEDESC", d.desc},
                      {"WH:MFG", d.mfg},
                      {"WH:_CLASS", d.kind},
                      {"WH:PROBLEM", std::to_string(d.problem)}});
    Fill(collector::WH, rows);
  }
  void Programs(const std::vector<Program>& programs) {
    std::vector<Record> rows;
    for (const Program& p : programs) rows.push_back({{"WS:ID", std::to_string(p.run)}, {"WS:NAME", p.name}});
    Fill(collector::WS, rows);
  }

  struct RunRow {
    long id;
    std::string computer;
    long returnCode = 0;
    std::string os = "Windows 98";
    long date = 80000, time = 3600001;
  };
  void Runs(const std::vector<RunRow>& runs) {
    std::vector<Record> rows;
    for (const RunRow& r : runs)
      rows.push_back({{"W:ID", std::to_string(r.id)},
                      {"W:COMPUTERNAME", r.computer},
                      {"W:RETURNCODE", std::to_string(r.returnCode)},
                      {"W:OS", r.os},
                      {"W:DATE", std::to_string(r.date)},
                      {"W:TIME", std::to_string(r.time)}});
    Fill(collector::W, rows);
  }

  // An asset record of the item hid with every field filled, as the
  // item form writes it.
  static Record AssetOf(const std::string& hid, const std::string& number) {
    return {{"AST:HID", hid},       {"AST:INVNO", number},         {"AST:PURCHASED", "80050"},
            {"AST:PRICE", "12345.67"}, {"AST:VEND:ID", "3"},         {"AST:DOCUMENT", "СФ-" + number},
            {"AST:WARRANTY", "80780"}, {"AST:USR:ID", "1"}};
  }

  // The equipment item found under a key, text fields changed as typed by
  // hand (HRD open, the baton held); the file layer's code of the write.
  static int ChangeItem(std::string_view key, std::string_view keyField, const std::string& keyValue,
                        const std::vector<std::pair<std::string_view, std::string>>& changes) {
    files::Clear(core::HRD);
    files::SetString(core::HRD, keyField, keyValue);
    files::Get(core::HRD, key);
    for (const auto& [field, value] : changes) files::SetString(core::HRD, field, value);
    files::Put(core::HRD);
    return files::ErrorCode();
  }

  // Every record of a file in the order of a key ("" file order). *whole
  // says whether the file opened and the walk went to its end (a file held
  // by a process still going away reads short).
  static std::vector<Record> All(const files::Declaration& d, const std::string& key = "", bool* whole = nullptr) {
    rt::BatonLock lock;
    std::vector<Record> out;
    if (whole != nullptr) *whole = false;
    files::Open(d, files::kShared);
    if (files::ErrorCode() != 0) return out;
    if (key.empty())
      files::Set(d);
    else
      files::Set(d, key);
    for (files::Next(d); files::ErrorCode() == 0; files::Next(d)) {
      Record r;
      for (const auto& f : d.fields) {
        const files::Value v = files::GetValue(files::FindField(d, f.name));
        if (const auto* s = std::get_if<std::string>(&v))
          r[f.name] = std::string(text::TrimRight(*s));
        else if (const auto* i = std::get_if<std::int64_t>(&v))
          r[f.name] = std::to_string(*i);
        else
          r[f.name] = std::to_string(std::get<double>(v));
      }
      out.push_back(std::move(r));
    }
    if (whole != nullptr) *whole = files::ErrorCode() == files::kNoRecord;
    files::Close(d);
    return out;
  }
  static std::vector<std::string> Column(const std::vector<Record>& rows, const std::string& field) {
    std::vector<std::string> out;
    for (const Record& r : rows) out.push_back(r.at(field));
    return out;
  }

  // Starts a wizard on its own thread; its result lands in result.
  rt::ThreadId StartWizard(long (*wizard)(long), long inLine, long& result) {
    result = -1;
    return drv().Start([wizard, inLine, &result] { result = wizard(inLine); });
  }
  rt::WindowId Wizard(const char* label) {
    EXPECT_TRUE(drv().Settle());
    return drv().Find(label);
  }
  long Step(rt::WindowId w) { return drv().ReadLong(w, "?SHEET", rt::Prop::Selected); }
  // A list wizard on its own, without questions, through to the final tab;
  // answers the result of "Готово".
  long RunListWizard(long (*wizard)(long), const char* label) {
    long result = 0;
    StartWizard(wizard, 0, result);
    const rt::WindowId w = Wizard(label);
    EXPECT_NE(w, 0u);
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    EXPECT_EQ(Step(w), 5);
    EXPECT_EQ(drv().Read(w, "?DONE:TEXT", rt::Prop::Text), Lang(2107));
    EXPECT_TRUE(drv().Press(w, "?FINISH"));
    EXPECT_TRUE(drv().WaitAllEnded());
    return result;
  }
  // A list wizard on its own with questions, up to the first decision.
  rt::WindowId StartListWizardAsking(long (*wizard)(long), const char* label, long& result) {
    StartWizard(wizard, 0, result);
    const rt::WindowId w = Wizard(label);
    EXPECT_TRUE(Choose(w, "?STOPQUESTION", 1));
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    return w;
  }
  // The accounting department and the computer type on record, then the
  // computer import of the only run through to the end, the in-line
  // wizards taken as offered: the programs' names are mapped first, then,
  // on the restart, the devices'. result: what the wizard answered.
  void ImportTheOnlyRunThroughTheInLineWizards(long& result) {
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}}});
    StartWizard(&Wizard_Revizovur, 0, result);
    const rt::WindowId w = Wizard("P48$WINDOW");
    ASSERT_TRUE(drv().Press(w, "?NEXT1"));
    ASSERT_EQ(drv().Rows(w, "?LIST1").size(), 1u);
    ASSERT_TRUE(drv().Press(w, "?NEXT2"));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().Press(w, "?NEXT3"));
    for (const char* wizard : {"P33$WINDOW", "P1$WINDOW"}) {
      const rt::WindowId inLine = drv().Find(wizard);
      ASSERT_NE(inLine, 0u) << wizard;
      ASSERT_TRUE(drv().Press(inLine, "?NEXT1"));
    }
    ASSERT_EQ(Step(w), 5);
    ASSERT_TRUE(drv().Press(w, "?FINISH"));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  bool Choose(rt::WindowId w, const std::string& option, long value) {
    return drv().Press(w, option + ":RADIO" + std::to_string(value + 1));
  }
  // The accounting department, the computer type and the monitor type on
  // record, and a mapping: each name to its catalogue entry (programs) or
  // the monitor type (the others).
  void DepartmentTypesAndMapping(const std::vector<std::pair<std::string, long>>& programs,
                                 const std::vector<std::string>& monitors) {
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                     {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}}});
    std::vector<Record> rows;
    for (const auto& [name, soft] : programs) rows.push_back({{"HWIZ:NAME", name}, {"HWIZ:SOFTID", std::to_string(soft)}});
    for (const std::string& name : monitors) rows.push_back({{"HWIZ:NAME", name}, {"HWIZ:TYPEID", "10"}});
    Fill(core::HWIZ, rows);
  }
  // kest-import's batch over this station's hand-over files, new computers
  // into that department with the computer type, on a logical thread of
  // its own: what it reported; its status in *status.
  std::string KestImportReport(int* status = nullptr) {
    UnattendedOptions o;
    o.runFile = collector::DataFileName_W;
    o.softwareFile = collector::DataFileName_WS;
    o.deviceFile = collector::DataFileName_WH;
    o.department = "0010";
    o.type = "1";
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    int result = -1;
    drv().Start([&] { result = ImportAllRuns(o, out); });
    EXPECT_TRUE(drv().WaitAllEnded());
    std::fclose(out);
    std::string report(text, size);
    std::free(text);
    if (status != nullptr) *status = result;
    return report;
  }
};

// Makes every write to a file whose path holds a part fail.
class FailWrites final : public files::Faults {
 public:
  explicit FailWrites(std::string part) : part_(std::move(part)) {}
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    return op == files::FaultOp::Write && path.find(part_) != std::string_view::npos ? 778 /* SQLITE_IOERR_WRITE */ : 0;
  }

 private:
  std::string part_;
};

}  // namespace kest::import::testing
