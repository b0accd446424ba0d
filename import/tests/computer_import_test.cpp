// The computer import as a user drives it: the file names of tab 1, the
// run list, the question tab's choices, the records an import writes, the
// stops and restarts on unknown names, a busy file, and the guards against
// an unfinished run and an identifier beyond four digits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <map>

#include "core/counters.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "core/registry_paths.h"
#include "core/tests/refusal_check.h"
#include "import/handover_password.h"
#include "import/tests/import_fixture.h"
#include "import/wizard_common.h"

namespace kest::import {
namespace {

using core::HRD;
using core::HWIZ;
using core::SFT;
using testing::ImportStation;
namespace rt = kest::runtime;

class ComputerImportTest : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}},
                    {{"TR:ID", "00100010"}, {"TR:NAME", "Касса"}, {"TR:TREELEVEL", "2"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                     {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}},
                     {{"TYP:ID", "11"}, {"TYP:NAME", "Принтер"}, {"TYP:ICON", "8"}}});
  }
  // Starts the computer import and answers whatever comes (boxes, the run
  // list), closing the window, until the import has ended; the program
  // goes on.
  void ImportToTheEnd() {
    StartWizard(&Wizard_Revizovur, 0, result_);
    const rt::WindowId w = Wizard("P48$WINDOW");
    if (w != 0) drv().Press(w, "?NEXT1");
    for (int step = 0; step < 20; ++step) {
      ASSERT_TRUE(drv().Settle());
      if (drv().TopMessageBox() != 0) {
        drv().AnswerMessage(rt::button::Ok);
      } else if (const rt::WindowId open = drv().Find("P48$WINDOW"); open != 0) {
        drv().Close(open);
      } else {
        break;
      }
    }
    ASSERT_TRUE(drv().WaitAllEnded()) << "the import ends";
    EXPECT_TRUE(drv().halts().empty()) << "the program goes on";
  }
  // Mapping rows: name, type, vendor, catalogue entry.
  void Mappings(const std::vector<std::tuple<std::string, std::string, long, long>>& rows) {
    std::vector<testing::Record> records;
    for (const auto& [name, type, vend, soft] : rows)
      records.push_back({{"HWIZ:NAME", name},
                         {"HWIZ:TYPEID", type},
                         {"HWIZ:VENDID", std::to_string(vend)},
                         {"HWIZ:SOFTID", std::to_string(soft)}});
    Fill(HWIZ, records);
  }
  // Starts the import and goes to the question tab with run row `row`.
  rt::WindowId ToQuestions(long row = 1) {
    StartWizard(&Wizard_Revizovur, 0, result_);
    const rt::WindowId w = Wizard("P48$WINDOW");
    EXPECT_TRUE(drv().Press(w, "?NEXT1"));
    EXPECT_EQ(Step(w), 2);
    EXPECT_TRUE(drv().ChooseRow(w, "?LIST1", row));
    EXPECT_TRUE(drv().Press(w, "?NEXT2"));
    EXPECT_EQ(Step(w), 3);
    return w;
  }
  // Accepts type row and department row, then "Дальше >>>".
  void Import(rt::WindowId w, long typeRow = 1, long treeRow = 2) {
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", typeRow, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", treeRow, rt::key::MouseLeftDouble));
    ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  }
  void Finish(rt::WindowId w) {
    EXPECT_EQ(Step(w), 5);
    ASSERT_TRUE(drv().Press(w, "?FINISH"));
    ASSERT_TRUE(drv().WaitAllEnded());
    EXPECT_EQ(result_, 1);
  }
  std::string FocusOf(rt::WindowId id) {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(id);
    const rt::ControlState* c = win ? win->control(win->Focus()) : nullptr;
    return c ? c->use : "";
  }
  // The run of the first row imported as the first type into the second
  // department: the computer `computer` and its one part `part`.
  void ImportTheOneRun(const std::string& computer, const std::string& part) {
    const rt::WindowId w = ToQuestions();
    EXPECT_EQ(drv().Read(w, "?QM:COMPUTERNAME"), computer);
    Import(w, 1, 2);
    Finish(w);
    const auto items = All(HRD, core::HRD_BY_ID);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].at("HRD:COMPUTERNAME"), computer);
    EXPECT_EQ(items[1].at("HRD:REM"), part);
  }
  // The counter the structure windows watch, as they read it.
  static long Refresh() {
    rt::BatonLock lock;
    return core::ReadCounter(core::kRefreshCounter);
  }
  long result_ = 0;
};

TEST_F(ComputerImportTest, AMappedRunBecomesTheComputerWithItsChildrenAndSoftware) {
  Runs({{5, "PC-01"}});
  Programs({{"Office", 5}, {"Office", 5}, {"", 5}, {"Ignored", 5}, {"Other run", 6}});
  Devices({{"Monitor X", "", "", 0, 5}, {"Broken", "", "", 22, 5}, {"", "", "", 0, 5}, {"Printer Y", "", "", 0, 5},
           {"Zero type", "", "", 0, 5}});
  Mappings({{"Office", "", 0, 40}, {"Ignored", "", 0, 0}, {"Monitor X", "10", 3, 0}, {"Printer Y", "11", 4, 41},
            {"Zero type", "0", 0, 0}});
  const rt::WindowId w = ToQuestions();
  EXPECT_EQ(drv().Read(w, "?QM:COMPUTERNAME"), "PC-01");
  Import(w, 1, 2);
  Finish(w);

  const auto items = All(HRD, core::HRD_BY_ID);
  ASSERT_EQ(items.size(), 3u);
  const auto& pc = items[0];
  EXPECT_EQ(pc.at("HRD:ID"), "0010");
  EXPECT_EQ(pc.at("HRD:HID"), "10");
  EXPECT_EQ(pc.at("HRD:TREE:ID"), "00100010");
  EXPECT_EQ(pc.at("HRD:TREELEVEL"), "1");
  EXPECT_EQ(pc.at("HRD:ICON"), "-5");
  EXPECT_EQ(pc.at("HRD:TYPE:ID"), "1");
  EXPECT_EQ(pc.at("HRD:COMPUTERNAME"), "PC-01");
  EXPECT_EQ(pc.at("HRD:REM"), "");
  // children in the order the devices came, numbered under the computer
  EXPECT_EQ(items[1].at("HRD:ID"), "00100010");
  EXPECT_EQ(items[1].at("HRD:REM"), "Monitor X");
  EXPECT_EQ(items[1].at("HRD:TYPE:ID"), "10");
  EXPECT_EQ(items[1].at("HRD:VEND:ID"), "3");
  EXPECT_EQ(items[1].at("HRD:ICON"), "-7");
  EXPECT_EQ(items[1].at("HRD:TREE:ID"), "00100010");
  EXPECT_EQ(items[1].at("HRD:TREELEVEL"), "2");
  EXPECT_EQ(items[1].at("HRD:COMPUTERNAME"), "");
  EXPECT_EQ(items[2].at("HRD:ID"), "00100011");
  EXPECT_EQ(items[2].at("HRD:REM"), "Printer Y");
  EXPECT_EQ(items[2].at("HRD:ICON"), "-8");

  // a program listed twice gives two records; a device's mapping may add software
  const auto software = All(SFT, core::SFT_BY_ID);
  ASSERT_EQ(software.size(), 3u);
  EXPECT_EQ(Column(software, "SFT:SSOFT:ID"), (std::vector<std::string>{"40", "40", "41"}));
  for (const auto& s : software) EXPECT_EQ(s.at("SFT:HARD:ID"), pc.at("HRD:HID"));
  EXPECT_EQ(Column(software, "SFT:ID"), (std::vector<std::string>{"10", "11", "12"}));
  // when a program was installed is not collected: not the run's day
  EXPECT_EQ(Column(software, "SFT:DATE_IN"), (std::vector<std::string>(3, "0")));
  EXPECT_EQ(HandOverUseCount(collector::W), 0);

  // every item arrived in the department, every program installed, by the import
  const auto moves = All(core::BHR, core::BHR_BY_ID);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(Column(moves, core::BHR_OPERATION), (std::vector<std::string>(3, "3")));
  EXPECT_EQ(Column(moves, core::BHR_HARD_ID), Column(items, "HRD:HID"));
  EXPECT_EQ(Column(moves, core::BHR_NEW_TREE_ID), (std::vector<std::string>(3, "00100010")));
  EXPECT_EQ(Column(moves, core::BHR_OLD_TREE_ID), (std::vector<std::string>(3, "")));
  EXPECT_EQ(Column(moves, core::BHR_NEW_PARENT), (std::vector<std::string>{"", "0010", "0010"}));
  const auto installs = All(core::BSF, core::BSF_BY_ID);
  ASSERT_EQ(installs.size(), 3u);
  EXPECT_EQ(Column(installs, core::BSF_OPERATION), (std::vector<std::string>(3, "1")));
  EXPECT_EQ(Column(installs, core::BSF_SOURCE), (std::vector<std::string>(3, "1")));
  EXPECT_EQ(Column(installs, core::BSF_SFT_ID), Column(software, "SFT:ID"));

  // imported again: the computer of that name is on record, and the user
  // is asked; No makes a second computer, without the name the first holds
  rt::WindowId again = ToQuestions();
  Import(again, 1, 1);
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastMessage().text, Lang(8402));
  ASSERT_TRUE(drv().AnswerMessage(rt::button::No));
  Finish(again);
  const auto second = All(HRD, core::HRD_BY_ID);
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(second[3].at("HRD:ID"), "0011");
  EXPECT_EQ(second[3].at("HRD:COMPUTERNAME"), "");
  EXPECT_EQ(second[3].at("HRD:TREE:ID"), "0010");
}

// A computer written by the import raises the counter the structure
// windows watch, here and at other stations, as the equipment form does
// (an import rolled back raises nothing: see the identifier beyond four
// digits).
TEST_F(ComputerImportTest, AnImportedComputerRaisesTheRefreshOfTheStructureWindows) {
  Runs({{5, "PC-01"}});
  Programs({});
  Devices({{"Monitor X", "", "", 0, 5}});
  Mappings({{"Monitor X", "10", 3, 0}});
  const long before = Refresh();
  ImportTheOneRun("PC-01", "Monitor X");
  const long after = Refresh();
  EXPECT_GT(after, before) << "the structure windows are not told of the new computer";
}

// Hand-over files under the data set's hand-over password: the wizard,
// started with another one given (as after a change at another station),
// takes the current one from the data set before it opens them, and
// imports as from plain files.
TEST_F(ComputerImportTest, EncipheredHandOverFilesAreReadWithTheDataSetsPassword) {
  Runs({{5, "PC-01"}});
  Programs({{"Office", 5}});
  Devices({{"Monitor X", "", "", 0, 5}});
  Mappings({{"Office", "", 0, 40}, {"Monitor X", "10", 3, 0}});
  {
    rt::BatonLock lock;
    const HandOverChange c = SetHandOverPassword("Передача-5");
    ASSERT_EQ(c.code, 0) << c.message;
  }
  for (const std::string* f : {&collector::DataFileName_W, &collector::DataFileName_WS, &collector::DataFileName_WH}) {
    std::ifstream in(*f, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes.find("PC-01"), std::string::npos) << *f;
    EXPECT_EQ(bytes.find("Office"), std::string::npos) << *f;
  }
  collector::HandOverOwner = "другой";
  ImportTheOneRun("PC-01", "Monitor X");
  EXPECT_EQ(All(SFT, core::SFT_BY_ID).size(), 1u);
}

TEST_F(ComputerImportTest, ARecordedComputerIsUpdatedAndWhatWasTypedByHandStays) {
  Runs({{5, "PC-01"}});
  Programs({{"Office", 5}, {"Editor", 5}});
  Devices({{"Monitor X", "", "", 0, 5}, {"Printer Y", "", "", 0, 5}});
  Mappings({{"Office", "", 0, 40}, {"Editor", "", 0, 42}, {"Browser", "", 0, 43}, {"Monitor X", "10", 3, 0},
            {"Printer Y", "11", 4, 0}, {"Scanner Z", "11", 4, 0}});
  rt::WindowId w = ToQuestions();
  Import(w, 1, 2);
  Finish(w);
  // typed by hand: notes of the computer, a serial number, a program and a part
  {
    rt::BatonLock lock;
    core::FileOpen_HRD();
    ChangeItem(core::HRD_BY_ID, core::HRD_ID, "0010", {{core::HRD_REM, "Room 12, Ivanov"}});
    ChangeItem(core::HRD_BY_ID, core::HRD_ID, "00100010", {{core::HRD_SNO, "SN-77"}});
    files::Clear(HRD);
    files::SetInt(HRD, core::HRD_HID, 500);
    files::SetString(HRD, core::HRD_ID, "00100500");
    files::SetString(HRD, core::HRD_TREE_ID, "00100010");
    files::SetInt(HRD, core::HRD_TREELEVEL, 2);
    files::SetString(HRD, core::HRD_TYPE_ID, "11");
    files::SetString(HRD, core::HRD_NAME, "UPS by hand");
    files::Add(HRD);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    core::FileClose_HRD();
    core::FileOpen_SFT();
    files::Clear(SFT);
    files::SetInt(SFT, core::SFT_ID, 900);
    files::SetInt(SFT, core::SFT_HARD_ID, 10);
    files::SetInt(SFT, core::SFT_SSOFT_ID, 77);  // no mapping brings it
    files::Add(SFT);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    core::FileClose_SFT();
  }
  // collected again: Editor and the printer are gone, Browser and a scanner new
  Runs({{6, "PC-01", 0, "Windows 98", 80100}});
  Programs({{"Office", 6}, {"Browser", 6}});
  Devices({{"Monitor X", "", "", 0, 6}, {"Scanner Z", "", "", 0, 6}});
  w = ToQuestions();
  Import(w, 2, 1);
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastMessage().text, Lang(8402));
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  Finish(w);

  std::map<std::string, testing::Record> byName;
  for (const auto& r : All(HRD, core::HRD_BY_ID)) byName[r.at("HRD:NAME") + "|" + r.at("HRD:COMPUTERNAME")] = r;
  ASSERT_EQ(byName.size(), 5u);
  const auto& pc = byName.at("|PC-01");
  EXPECT_EQ(pc.at("HRD:REM"), "Room 12, Ivanov");
  EXPECT_EQ(pc.at("HRD:TREE:ID"), "00100010");  // where it stood, not the choice of this import
  EXPECT_EQ(pc.at("HRD:TYPE:ID"), "1");
  EXPECT_EQ(byName.at("Monitor X|").at("HRD:SNO"), "SN-77");
  EXPECT_EQ(byName.at("Monitor X|").at("HRD:ID"), "00100010");
  EXPECT_EQ(byName.at("UPS by hand|").at("HRD:ID"), "00100500");
  EXPECT_EQ(byName.at("Scanner Z|").at("HRD:ID"), "00100012");
  EXPECT_EQ(byName.at("Scanner Z|").at("HRD:TREE:ID"), "00100010");
  // the printer is not deleted: it stands in the department of removed parts
  const auto& printer = byName.at("Printer Y|");
  EXPECT_EQ(printer.at("HRD:TREELEVEL"), "1");
  EXPECT_EQ(printer.at("HRD:ID"), "0011");
  std::string removedDepartment;
  for (const auto& d : All(core::TR))
    if (d.at("TR:NAME") == Lang(8400)) removedDepartment = d.at("TR:ID");
  EXPECT_EQ(printer.at("HRD:TREE:ID"), removedDepartment);

  std::map<std::string, testing::Record> bySoft;
  for (const auto& r : All(SFT)) bySoft[r.at("SFT:SSOFT:ID")] = r;
  ASSERT_EQ(bySoft.size(), 4u);
  EXPECT_EQ(bySoft.at("40").at("SFT:DATE_OUT"), "0");
  EXPECT_EQ(bySoft.at("42").at("SFT:DATE_OUT"), "80100");  // removed: dated, kept
  EXPECT_EQ(bySoft.at("43").at("SFT:DATE_OUT"), "0");
  EXPECT_EQ(bySoft.at("43").at("SFT:DATE_IN"), "80100");  // came between the two runs
  EXPECT_EQ(bySoft.at("40").at("SFT:DATE_IN"), "0");      // from the first import
  EXPECT_EQ(bySoft.at("77").at("SFT:DATE_OUT"), "0");  // typed by hand: left alone
  for (const auto& [id, r] : bySoft) EXPECT_EQ(r.at("SFT:HARD:ID"), "10");
  // the journals: the removal and the move out, by the import
  bool removal = false, moved = false;
  for (const auto& r : All(core::BSF))
    removal = removal || (r.at(core::BSF_OPERATION) == "2" && r.at(core::BSF_SSOFT_ID) == "42" && r.at(core::BSF_SOURCE) == "1");
  for (const auto& r : All(core::BHR))
    moved = moved || (r.at(core::BHR_HARD_ID) == printer.at("HRD:HID") && r.at(core::BHR_NEW_TREE_ID) == removedDepartment &&
                      r.at(core::BHR_OLD_TREE_ID) == "00100010");
  EXPECT_TRUE(removal);
  EXPECT_TRUE(moved);
}

TEST_F(ComputerImportTest, AReimportLeavesEveryAssetFieldAloneAndGuessesNone) {
  Runs({{5, "PC-01"}});
  Programs({{"Office", 5}});
  Devices({{"Monitor X", "", "", 0, 5}});
  Mappings({{"Office", "", 0, 40}, {"Monitor X", "10", 3, 0}, {"Scanner Z", "11", 4, 0}});
  rt::WindowId w = ToQuestions();
  Import(w, 1, 2);
  Finish(w);
  EXPECT_TRUE(All(core::AST).empty()) << "an import makes no asset record";
  std::map<std::string, std::string> hidOf;
  for (const auto& r : All(HRD)) hidOf[r.at("HRD:NAME") + "|" + r.at("HRD:COMPUTERNAME")] = r.at("HRD:HID");
  Fill(core::AST, {AssetOf(hidOf.at("|PC-01"), "INV-1"), AssetOf(hidOf.at("Monitor X|"), "INV-2")});
  const auto before = All(core::AST, core::AST_BY_HID);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].at("AST:PRICE"), "12345.670000");

  // collected again with a new part and another system
  Runs({{6, "PC-01", 0, "Windows 2000", 80800}});
  Programs({{"Office", 6}});
  Devices({{"Monitor X", "", "", 0, 6}, {"Scanner Z", "", "", 0, 6}});
  w = ToQuestions();
  Import(w, 2, 1);
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  Finish(w);
  EXPECT_EQ(All(HRD).size(), 3u) << "the scanner came";
  EXPECT_EQ(All(core::AST, core::AST_BY_HID), before) << "every asset field as the user left it, none guessed";
}

// A hand-over file another program wrote may hold control characters
// (escape sequences): they are replaced as the collector replaces them, in
// the run list, in the mapping's look-up and in what is stored.
TEST_F(ComputerImportTest, ControlCharactersOfAForeignHandOverFileAreReplaced) {
  Runs({{5, "PC\x1b[31m-01"}});
  Programs({{"Off\x1bice", 5}});
  Devices({{"Monitor\x07X", "", "", 0, 5}});
  Mappings({{"Off?ice", "", 0, 40}, {"Monitor?X", "10", 3, 0}});
  ImportTheOneRun("PC?[31m-01", "Monitor?X");
  const auto software = All(SFT, core::SFT_BY_ID);
  ASSERT_EQ(software.size(), 1u);
  EXPECT_EQ(software[0].at("SFT:SSOFT:ID"), "40");
}

// A damaged mapping closes the import's window with a warning naming the
// file and its fault; the program goes on.
TEST_F(ComputerImportTest, ADamagedMappingClosesTheWindowNotTheProgram) {
  Runs({{5, "PC-01"}});
  Mappings({{"Office", "", 0, 40}});
  files::Close(HWIZ);
  const std::string mapping = core::DataFileName_HWIZ;
  std::filesystem::remove(mapping);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(mapping.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "CREATE TABLE other(x); INSERT INTO other VALUES(1);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  drv().QueueMessageAnswer(rt::button::Ok);
  StartWizard(&Wizard_Revizovur, 0, result_);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result_, 0);
  EXPECT_TRUE(drv().halts().empty()) << "the program goes on";
  ASSERT_FALSE(drv().messages().empty());
  const std::string text = drv().messages().front().text;
  EXPECT_NE(text.find(mapping), std::string::npos) << text;
  EXPECT_NE(text.find("(47)"), std::string::npos) << text;
}

// A run number holding text, as another program may write it: the run list
// is a damaged file named in a message, not a walk that meets the same run
// for ever while the import holds the program lock.
TEST_F(ComputerImportTest, ARunNumberHoldingTextEndsTheImportWithAMessage) {
  Runs({{1, "PC-01"}, {2, "PC-02"}, {3, "PC-03"}});
  Programs({{"Office", 1}});
  Devices({{"Monitor X", "", "", 0, 1}});
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(collector::DataFileName_W.c_str(), &db), SQLITE_OK);
  const int rc = sqlite3_exec(db, "UPDATE data SET ID='3zz' WHERE ID=2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK);
  const std::size_t told = drv().messages().size();
  ASSERT_NO_FATAL_FAILURE(ImportToTheEnd());
  ASSERT_GT(drv().messages().size(), told);
  const rt::MessageArgs box = drv().messages().back();
  EXPECT_NE(box.caption.find("w.tps"), std::string::npos) << box.caption;
  EXPECT_NE(box.text.find("ID"), std::string::npos) << "the column is named: " << box.text;
}

int MutationRounds() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 400 : 8;
}

// Hand-over files and the mapping with bytes changed at random (seeded):
// the import lists, imports or says why, and always ends; the program
// goes on.
TEST_F(ComputerImportTest, MutatedHandOverFilesAndMappingNeverHangTheImport) {
  std::vector<std::pair<long, std::string>> runs;
  std::vector<testing::Program> programs;
  std::vector<testing::Device> devices;
  for (long r = 1; r <= 6; ++r) {
    runs.push_back({r, "PC-" + std::to_string(r)});
    for (int k = 0; k < 8; ++k) {
      programs.push_back({"Program " + std::to_string(k), r});
      devices.push_back({"Device " + std::to_string(k), "", "", 0, r});
    }
  }
  std::mt19937 random(1703);
  int warned = 0, quiet = 0;
  const std::string* paths[] = {&collector::DataFileName_W, &collector::DataFileName_WS, &collector::DataFileName_WH,
                                &core::DataFileName_HWIZ};
  for (int round = 0; round < MutationRounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const std::string* p : paths) {
      for (const char* companion : {"", "-journal"}) std::filesystem::remove(*p + companion);
    }
    std::vector<RunRow> rows;
    for (const auto& [id, name] : runs) rows.push_back({id, name});
    Runs(rows);
    Programs(programs);
    Devices(devices);
    Mappings({{"Program 1", "", 0, 40}, {"Device 1", "10", 3, 0}});
    files::Close(HWIZ);
    const std::string path = *paths[random() % 4];
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) bytes[100 + random() % (bytes.size() - 100)] = static_cast<char>(random());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    const std::size_t told = drv().messages().size();
    ASSERT_NO_FATAL_FAILURE(ImportToTheEnd());
    if (HasFailure()) return;
    (drv().messages().size() > told ? warned : quiet)++;
  }
  std::printf("%d mutation rounds ended: %d with a message, %d without one\n", MutationRounds(), warned, quiet);
}

TEST_F(ComputerImportTest, TabOneChecksNamesCopiesTheRunFileAndKeepsTheTableSuffix) {
  collector::DataFileName_WH.clear();
  collector::DataFileName_WS.clear();
  StartWizard(&Wizard_Revizovur, 0, result_);
  rt::WindowId w = Wizard("P48$WINDOW");
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(FocusOf(w), "?WHARD:FILE");
  EXPECT_EQ(drv().Read(w, "?WHARD:FILE", rt::Prop::Msg), Lang(8024)) << "the refusal says why";
  EXPECT_EQ(Step(w), 1);

  // the run file's check fills the blank names and checks their boxes
  ASSERT_TRUE(drv().Press(w, "?TABLE:INCLUDED"));
  EXPECT_EQ(drv().Read(w, "?WHARD:FILE"), collector::DataFileName_W);
  EXPECT_EQ(drv().Read(w, "?WSOFT:FILE"), collector::DataFileName_W);
  EXPECT_EQ(drv().Read(w, "?TABLE:INCLUDEDH"), "1");
  EXPECT_EQ(drv().Read(w, "?TABLE:INCLUDEDS"), "1");
  // closing on tab 1 opens and closes no hand-over file
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(HandOverUseCount(collector::W), 0);

  // three tables of one file: the names carry the suffixes after "Дальше"
  const std::string h = dir_ + "h.tps";
  collector::DataFileName_W = h;
  collector::DataFileName_WH = h;
  collector::DataFileName_WS = h;
  StartWizard(&Wizard_Revizovur, 0, result_);
  w = Wizard("P48$WINDOW");
  for (const char* box : {"?TABLE:INCLUDED", "?TABLE:INCLUDEDH", "?TABLE:INCLUDEDS"}) ASSERT_TRUE(drv().Press(w, box));
  collector::DataFileName_W = h + "\\!MAIN";
  Runs({{1, "PC"}});
  collector::DataFileName_WH = h + "\\!HARD";
  Devices({});
  collector::DataFileName_WS = h + "\\!SOFT";
  Programs({});
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  EXPECT_EQ(Step(w), 2);
  EXPECT_EQ(collector::DataFileName_W, h + "\\!MAIN");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
  StartWizard(&Wizard_Revizovur, 0, result_);
  w = Wizard("P48$WINDOW");
  EXPECT_EQ(drv().Read(w, "?W:FILE"), h);
  EXPECT_EQ(drv().Read(w, "?TABLE:INCLUDED"), "1");
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(ComputerImportTest, AnEmptyRunFileSaysSoAndCloses) {
  Runs({});
  Devices({});
  Programs({});
  StartWizard(&Wizard_Revizovur, 0, result_);
  const rt::WindowId w = Wizard("P48$WINDOW");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  EXPECT_EQ(LastMessage().text, Lang(2113));
  EXPECT_EQ(LastMessage().caption, Lang(17));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(HandOverUseCount(collector::W), 0);
}

TEST_F(ComputerImportTest, AnUnfinishedRunIsMarkedAndRefused) {
  Runs({{1, "***unknown***", -1, ""}, {2, "PC-02"}});
  Devices({});
  Programs({});
  StartWizard(&Wizard_Revizovur, 0, result_);
  const rt::WindowId w = Wizard("P48$WINDOW");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  const auto rows = drv().Rows(w, "?LIST1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fields.at(0), "***unknown***");
  EXPECT_EQ(rows[0].fields.at(1), Lang(2119));
  EXPECT_EQ(rows[1].fields.at(1), "Windows 98");
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  EXPECT_EQ(LastMessage().text, Lang(2125));
  AnswerOk();
  EXPECT_EQ(Step(w), 2);
  EXPECT_EQ(All(HRD).size(), 0u);
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(ComputerImportTest, WithoutAnAcceptedDepartmentTheQuestionTabStays) {
  Runs({{1, "PC"}});
  Devices({});
  Programs({});
  const rt::WindowId w = ToQuestions();
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));  // neither accepted: the department is named first
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(FocusOf(w), "?TEMP:TR");
  EXPECT_EQ(drv().Read(w, "?TEMP:TR", rt::Prop::Msg), Lang(8100)) << "the refusal says why";
  EXPECT_EQ(Step(w), 3);
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 1, rt::key::MouseLeftDouble));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));  // the type still missing
  EXPECT_EQ(drv().beeps(), beeps + 2);
  EXPECT_EQ(FocusOf(w), "?TEMPCOMP");
  EXPECT_EQ(Step(w), 3);
  EXPECT_EQ(All(HRD).size(), 0u);
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

// One click highlights a row, and the highlighted rows are what
// "Дальше >>>" takes.
TEST_F(ComputerImportTest, SingleClickedTypeAndDepartmentAreTakenByNext) {
  Runs({{1, "PC"}});
  Devices({});
  Programs({});
  const rt::WindowId w = ToQuestions();
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 2, rt::key::MouseLeft));
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 2, rt::key::MouseLeft));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  Finish(w);
  const auto items = All(HRD, core::HRD_BY_ID);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("HRD:TYPE:ID"), "10");
  EXPECT_EQ(items[0].at("HRD:TREE:ID"), "00100010");
}

// The type list offers no type of its own on the first import (the first
// by name may be a device's, a processor's); the type a committed import
// gave its computer is chosen and highlighted the next time, while it is on
// record, so that the next computer of a series needs only its department.
TEST_F(ComputerImportTest, TheTypeTheLastImportGaveIsChosenNextTimeAndNoneBefore) {
  Fill(core::TYP, {{{"TYP:ID", "30"}, {"TYP:NAME", "AMD EPYC, 15 cores"}, {"TYP:ICON", "62"}},
                   {{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                   {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}}});
  Programs({});
  Devices({});
  auto typeOf = [&](const std::string& computer) {
    for (const auto& r : All(HRD))
      if (r.at("HRD:COMPUTERNAME") == computer) return r.at("HRD:TYPE:ID");
    return std::string("none");
  };
  Runs({{1, "PC-01"}});
  rt::WindowId w = ToQuestions();
  EXPECT_EQ(drv().ReadLong(w, "?TEMPCOMP", rt::Prop::Selected), 0) << "a type offered before any import";
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 2, rt::key::MouseLeft));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  EXPECT_EQ(Step(w), 3) << "imported without a type chosen";
  EXPECT_EQ(FocusOf(w), "?TEMPCOMP");
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 2, rt::key::MouseLeft));  // "Компьютер"
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  Finish(w);
  EXPECT_EQ(typeOf("PC-01"), "1");

  Runs({{2, "PC-02"}});
  w = ToQuestions();
  EXPECT_EQ(drv().ReadLong(w, "?TEMPCOMP", rt::Prop::Selected), 2) << "the last import's type is not highlighted";
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMP:TR", 2, rt::key::MouseLeft));
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  Finish(w);
  EXPECT_EQ(typeOf("PC-02"), "1");

  // the type gone from the directory: none is offered again
  Fill(core::TYP, {{{"TYP:ID", "30"}, {"TYP:NAME", "AMD EPYC, 15 cores"}, {"TYP:ICON", "62"}},
                   {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}}});
  Runs({{3, "PC-03"}});
  w = ToQuestions();
  EXPECT_EQ(drv().ReadLong(w, "?TEMPCOMP", rt::Prop::Selected), 0);
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
}

TEST_F(ComputerImportTest, AnUnknownNameWithStopChosenStopsAndWritesNothing) {
  Runs({{1, "PC"}});
  Programs({{"Unknown program"}});
  Devices({});
  rt::WindowId w = ToQuestions();
  ASSERT_TRUE(drv().Press(w, "?STOPRUN:RADIO2"));
  Import(w);
  EXPECT_EQ(LastMessage().text, Lang(2120));
  EXPECT_EQ(LastMessage().caption, Lang(17));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());

  Programs({});
  Devices({{"Unknown device"}});
  w = ToQuestions();
  ASSERT_TRUE(drv().Press(w, "?STOPRUN:RADIO2"));
  Import(w);
  EXPECT_EQ(LastMessage().text, Lang(2120));
  EXPECT_EQ(LastMessage().caption, Lang(2118));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(All(HRD).size(), 0u);
  EXPECT_EQ(All(SFT).size(), 0u);
  EXPECT_EQ(All(core::BHR).size(), 0u);
  EXPECT_EQ(All(core::BSF).size(), 0u);
}

TEST_F(ComputerImportTest, TheInLineWizardRestartsTheImportOrStopsItWhenClosed) {
  Runs({{1, "PC"}});
  Programs({{"New program"}});
  Devices({});
  rt::WindowId w = ToQuestions();
  Import(w);
  // the software wizard opened in-line on the same thread; closing it stops
  rt::WindowId wizard = drv().Find("P33$WINDOW");
  ASSERT_NE(wizard, 0u);
  drv().Close(wizard);
  EXPECT_EQ(LastMessage().text, Lang(2120));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(All(HRD).size(), 0u);
  EXPECT_EQ(All(SFT).size(), 0u);

  w = ToQuestions();
  Import(w);
  wizard = drv().Find("P33$WINDOW");
  ASSERT_NE(wizard, 0u);
  ASSERT_TRUE(drv().Press(wizard, "?NEXT1"));  // without questions, to the end
  Finish(w);
  const auto items = All(HRD);
  ASSERT_EQ(items.size(), 1u);
  // the attempts stopped before anything was numbered: no gaps
  EXPECT_EQ(items[0].at("HRD:ID"), "0010");
  ASSERT_EQ(All(SFT).size(), 1u);
}

// The device wizard the import opens, driven by single clicks: each
// device's link step starts from that device's own manufacturer, not from
// the row the previous device was linked to; a click on a row names it in
// the field; and the part is saved with the vendor the field showed.
TEST_F(ComputerImportTest, EachDeviceIsLinkedToTheVendorItsLinkStepShows) {
  Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                   {{"TYP:ID", "10"}, {"TYP:NAME", "Монитор"}, {"TYP:ICON", "7"}},
                   {{"TYP:ID", "12"}, {"TYP:NAME", "Жесткий диск"}, {"TYP:ICON", "9"}}});
  Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "Intel"}},
                   {{"VND:ID", "6"}, {"VND:NAME", "Kingston"}},
                   {{"VND:ID", "7"}, {"VND:NAME", "Red Hat, Inc."}}});
  Runs({{1, "PC"}});
  Programs({});
  Devices({{"Kingston stick", "Kingston", "USB", 0, 1},
           {"Virtio block device", "Red Hat, Inc.", "DiskDrive", 0, 1},
           {"Old screen", "Nobody Ltd", "Monitor", 0, 1}});
  const rt::WindowId w = ToQuestions();
  Import(w);
  const rt::WindowId wizard = drv().Find("P1$WINDOW");
  ASSERT_NE(wizard, 0u);
  ASSERT_TRUE(drv().Press(wizard, "?STOPQUESTION:RADIO2"));  // ask device by device
  ASSERT_TRUE(drv().Press(wizard, "?NEXT1"));
  // the row of the list named `name`, from 1
  auto rowOf = [&](const char* list, const std::string& name) {
    const auto rows = drv().Rows(wizard, list);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i].fields.empty() && rows[i].fields[0] == name) return static_cast<long>(i + 1);
    ADD_FAILURE() << name << " is not in " << list;
    return 0L;
  };
  auto highlighted = [&](const char* list) { return drv().ReadLong(wizard, list, rt::Prop::Selected); };
  auto toLink = [&](const std::string& device) {
    ASSERT_EQ(Step(wizard), 3);
    ASSERT_EQ(drv().Read(wizard, "?NAME"), device);
    ASSERT_TRUE(drv().Press(wizard, "?WHAT:MAKE:RADIO2"));
    ASSERT_TRUE(drv().Press(wizard, "?NEXT2"));
    ASSERT_EQ(Step(wizard), 4);
  };

  // the stick: one click on a type and one on a vendor
  toLink("Kingston stick");
  EXPECT_EQ(drv().Read(wizard, "?VENDOR:2"), "Kingston");
  EXPECT_EQ(highlighted("?TYPEVEND"), rowOf("?TYPEVEND", "Kingston"));
  EXPECT_EQ(highlighted("?TEMPNAME"), 0) << "no type bears the device's name";
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TEMPNAME", rowOf("?TEMPNAME", "Жесткий диск")));
  EXPECT_EQ(drv().Read(wizard, "?NAME:2"), "Жесткий диск");
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TYPEVEND", rowOf("?TYPEVEND", "Intel")));
  EXPECT_EQ(drv().Read(wizard, "?VENDOR:2"), "Intel");
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TYPEVEND", rowOf("?TYPEVEND", "Kingston")));
  EXPECT_EQ(drv().Read(wizard, "?VENDOR:2"), "Kingston");
  ASSERT_TRUE(drv().Press(wizard, "?SELECT"));

  // the disk: its own manufacturer is shown and highlighted, not Kingston
  toLink("Virtio block device");
  EXPECT_EQ(drv().Read(wizard, "?VENDOR:2"), "Red Hat, Inc.");
  EXPECT_EQ(highlighted("?TYPEVEND"), rowOf("?TYPEVEND", "Red Hat, Inc."));
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TEMPNAME", rowOf("?TEMPNAME", "Жесткий диск")));
  ASSERT_TRUE(drv().Press(wizard, "?SELECT"));

  // the screen: a manufacturer with no vendor of that name is refused, in
  // a box naming it, until a vendor is chosen
  toLink("Old screen");
  EXPECT_EQ(drv().Read(wizard, "?VENDOR:2"), "Nobody Ltd");
  EXPECT_EQ(highlighted("?TYPEVEND"), 0);
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TEMPNAME", rowOf("?TEMPNAME", "Монитор")));
  const long beeps = drv().beeps();
  {
    const core::testing::RefusalBox box(drv());
    ASSERT_TRUE(drv().Press(wizard, "?SELECT"));
    EXPECT_TRUE(box.Said(core::WindowText(8154) + "|Nobody Ltd|" + core::WindowText(8151)));
  }
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(Step(wizard), 4);
  {
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(wizard);
    EXPECT_EQ(win->Focus(), win->Control("?TYPEVEND"));
  }
  ASSERT_TRUE(drv().ChooseRow(wizard, "?TYPEVEND", rowOf("?TYPEVEND", "Intel")));
  ASSERT_TRUE(drv().Press(wizard, "?SELECT"));

  // the wizard ended with every device mapped: the import went on
  Finish(w);
  std::map<std::string, std::pair<std::string, std::string>> mapped;  // name -> type, vendor
  for (const auto& r : All(HWIZ)) mapped[r.at("HWIZ:NAME")] = {r.at("HWIZ:TYPEID"), r.at("HWIZ:VENDID")};
  EXPECT_EQ(mapped["Kingston stick"], std::make_pair(std::string("12"), std::string("6")));
  EXPECT_EQ(mapped["Virtio block device"], std::make_pair(std::string("12"), std::string("7")));
  EXPECT_EQ(mapped["Old screen"], std::make_pair(std::string("10"), std::string("5")));
  std::map<std::string, std::string> vendorOf;  // part -> HRD:VEND:ID
  for (const auto& r : All(HRD)) vendorOf[r.at("HRD:REM")] = r.at("HRD:VEND:ID");
  EXPECT_EQ(vendorOf["Virtio block device"], "7");
  EXPECT_EQ(vendorOf["Kingston stick"], "6");
  EXPECT_EQ(vendorOf["Old screen"], "5");
}

TEST_F(ComputerImportTest, AnIdentifierBeyondFourDigitsRollsTheImportBack) {
  Runs({{1, "PC"}});
  Programs({});
  Devices({});
  {
    rt::BatonLock lock;
    core::FileOpen_ID();
    files::Clear(core::ID);
    files::SetString(core::ID, core::ID_NAME, "H");
    files::SetInt(core::ID, core::ID_ID, 9999);
    files::Add(core::ID);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  const long refresh = Refresh();
  const rt::WindowId w = ToQuestions();
  Import(w);
  EXPECT_EQ(LastMessage().text, Lang(2167));
  AnswerOk();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(All(HRD).size(), 0u);
  EXPECT_EQ(Refresh(), refresh) << "nothing was written";
}

TEST_F(ComputerImportTest, AnotherStationsTransactionOnTheItemsIsReportedAfterTheTimeOut) {
  Runs({{1, "PC"}});
  Programs({});
  Devices({});
  // a second station: its own thread and connection, holding HRD
  drv().Start([] {
    core::FileOpen_HRD();
    files::Logout(1, {&HRD});
    files::Clear(HRD);
    files::SetInt(HRD, core::HRD_HID, 999);
    files::SetString(HRD, core::HRD_ID, "9999");
    files::Add(HRD);
    rt::WindowDesc d;
    d.label = "HOLDER";
    rt::Window hold(d);
    hold.Open();
    while (hold.Accept()) {
    }
    files::Rollback();
    core::FileClose_HRD();
  });
  const rt::WindowId w = ToQuestions();
  Import(w);
  ASSERT_TRUE(drv().Advance(10001));
  EXPECT_EQ(LastMessage().text, "[" + core::DataFileName_HARD + Lang(473));
  EXPECT_EQ(LastMessage().caption, Lang(17));
  AnswerOk();
  drv().Close(drv().Find("HOLDER"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(All(HRD).size(), 0u);
}

TEST_F(ComputerImportTest, TypesAreKeptThroughTheTypeFormByName) {
  // a stand-in for the equipment-type form, with its entry contract
  std::vector<long> requests;
  rt::RegisterProcedure("Update:Type", [&requests] {
    const long request = core::CallRequest();
    requests.push_back(request);
    core::CallRequest() = 0;
    if (request == core::request::Insert) {
      files::SetString(core::TYP, core::TYP_ID, "77");
      files::SetString(core::TYP, core::TYP_NAME, "Аааа новый");
      files::Add(core::TYP);
    } else if (request == core::request::Delete) {
      files::Delete(core::TYP);
    }
    core::CallResponse() = request == core::request::Change ? core::response::Cancelled : core::response::Completed;
  });
  Runs({{1, "PC"}});
  Programs({});
  Devices({});
  const rt::WindowId w = ToQuestions();
  ASSERT_TRUE(drv().Key(w, "?TEMPCOMP", rt::key::Insert));
  auto names = drv().Rows(w, "?TEMPCOMP");
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0].fields.at(0), "Аааа новый");
  EXPECT_EQ(drv().ReadLong(w, "?TEMPCOMP", rt::Prop::Selected), 1);
  ASSERT_TRUE(drv().Key(w, "?TEMPCOMP", rt::key::CtrlEnter));
  drv().QueuePopupChoice(3);
  ASSERT_TRUE(drv().ChooseRow(w, "?TEMPCOMP", 2, rt::key::MouseRight));
  EXPECT_EQ(requests, (std::vector<long>{1, 2, 3}));
  names = drv().Rows(w, "?TEMPCOMP");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[1].fields.at(0), "Монитор");  // "Компьютер", the second row, is gone
  drv().Close(w);
  ASSERT_TRUE(drv().WaitAllEnded());
  rt::RegisterProcedure("Update:Type", nullptr);
}

}  // namespace
}  // namespace kest::import
