// The unattended import: workstations collected, every finished run not yet
// imported becomes a computer or updates the one of its name, unknown
// names wait for the wizards or are entered, faults of one run let the
// others go on, and a run is never imported twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "core/counters.h"
#include "core/tests/kill_sweep.h"
#include "core/file_access.h"
#include "core/journals.h"
#include "import/mapping_writes.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/tests/workstation_store.h"
#include "import/unattended.h"
#include "platform/files/faults.h"

namespace kest::import {
namespace {

using core::HRD;
using core::SFT;
using testing::ImportStation;
using testing::Record;
namespace rt = kest::runtime;

using testing::Workstation;

class UnattendedTest : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    program_ = dir_ + "dranvel";
    std::ofstream(program_ + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << collector::DataFileName_W
                                     << "\nWSoft=" << collector::DataFileName_WS
                                     << "\nWHard=" << collector::DataFileName_WH << "\n";
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}}});
    options_.runFile = collector::DataFileName_W;
    options_.softwareFile = collector::DataFileName_WS;
    options_.deviceFile = collector::DataFileName_WH;
    options_.department = "Бухгалтерия";
    options_.type = "1";
    options_.unknown = UnattendedOptions::Unknown::AddNew;
  }
  void TearDown() override {
    VendorSuffixRule = -1;
    ImportStation::TearDown();
  }

  void Collect(const Workstation& ws) {
    settings::MemoryStoreSource store;
    testing::Describe(store, ws);
    collector::StoreRegistry registry(store);
    drv().Start([&] { collector::CollectWorkstation(program_, registry); });
    ASSERT_TRUE(drv().WaitAllEnded());
    ASSERT_TRUE(collector::ThisRun.finished) << collector::ThisRun.reason;
  }

  // Runs the import as kest-import does; its report lands in report_.
  int ImportAll() {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    int status = -1;
    drv().Start([&] { status = ImportAllRuns(options_, out, &summary_); });
    EXPECT_TRUE(drv().WaitAllEnded(std::chrono::seconds(60)));
    std::fclose(out);
    report_.assign(buffer, size);
    std::free(buffer);
    return status;
  }

  std::vector<Record> Computers() {
    std::vector<Record> out;
    for (const Record& r : All(HRD, core::HRD_BY_ID))
      if (r.at("HRD:TREELEVEL") == "1" && !r.at("HRD:COMPUTERNAME").empty()) out.push_back(r);
    return out;
  }
  // Names of the catalogue entries installed on a computer and still in use
  // (or, with removed, dated out).
  std::multiset<std::string> Installed(const std::string& hid, bool removed = false) {
    std::map<std::string, std::string> names;
    for (const Record& r : All(core::SSFT)) names[r.at("SSFT:ID")] = r.at("SSFT:NAME");
    std::multiset<std::string> out;
    for (const Record& r : All(SFT))
      if (r.at("SFT:HARD:ID") == hid && (r.at("SFT:DATE_OUT") != "0") == removed) out.insert(names[r.at("SFT:SSOFT:ID")]);
    return out;
  }
  Record ComputerNamed(const std::string& name) {
    for (const Record& r : Computers())
      if (r.at("HRD:COMPUTERNAME") == name) return r;
    ADD_FAILURE() << name;
    return {};
  }

  std::string program_;
  UnattendedOptions options_;
  UnattendedSummary summary_;
  std::string report_;
};

TEST_F(UnattendedTest, ThreeWorkstationsCollectedTwiceAreThreeComputersKeptUpToDate) {
  const Workstation alpha{"ALPHA", {"Office 97", "WinZip 8.0"}, {{"Intel 82443BX", "System"}, {"Sound Blaster", "Media"}}};
  const Workstation beta{"BETA", {"Office 97"}, {{"Intel 82443BX", "System"}}};
  const Workstation gamma{"GAMMA", {"Office 97", "Paint Shop"}, {{"Intel 82443BX", "System"}}};
  for (const Workstation& ws : {alpha, beta, gamma}) Collect(ws);
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(summary_.found, 3);
  EXPECT_EQ(summary_.imported, 3);
  ASSERT_EQ(Computers().size(), 3u);
  for (const Record& pc : Computers()) EXPECT_EQ(pc.at("HRD:TREE:ID"), "0010");
  // one vendor for the three: the collected "Intel Corporation"
  EXPECT_EQ(All(core::VND).size(), 1u);

  // typed by hand on ALPHA: notes, a serial number of its sound card
  const Record alphaPc = ComputerNamed("ALPHA");
  {
    rt::BatonLock lock;
    core::FileOpen_HRD();
    ASSERT_EQ(ChangeItem(core::HRD_BY_ID, core::HRD_ID, alphaPc.at("HRD:ID"),
                         {{core::HRD_REM, "Кабинет 5, Петрова"}, {core::HRD_FMAN, "Петрова"}}),
              0)
        << files::ErrorText();
    core::FileClose_HRD();
  }
  // nothing new: a second import finds every run imported already
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(summary_.alreadyImported, 3);
  EXPECT_EQ(summary_.imported + summary_.updated, 0);

  // ALPHA changes: WinZip removed, a browser installed, the sound card out, a modem in
  Collect({"ALPHA", {"Office 97", "Browser 5"}, {{"Intel 82443BX", "System"}, {"Modem 56k", "Modem"}}});
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(summary_.updated, 1);
  EXPECT_EQ(summary_.alreadyImported, 3);

  ASSERT_EQ(Computers().size(), 3u);
  const Record after = ComputerNamed("ALPHA");
  EXPECT_EQ(after.at("HRD:HID"), alphaPc.at("HRD:HID"));
  EXPECT_EQ(after.at("HRD:REM"), "Кабинет 5, Петрова");
  EXPECT_EQ(after.at("HRD:FMAN"), "Петрова");
  EXPECT_EQ(Installed(after.at("HRD:HID")), (std::multiset<std::string>{"Office 97", "Browser 5"}));
  EXPECT_EQ(Installed(after.at("HRD:HID"), true), (std::multiset<std::string>{"WinZip 8.0"}));
  std::map<std::string, Record> parts;
  for (const Record& r : All(HRD, core::HRD_BY_ID)) parts[r.at("HRD:NAME")] = r;
  EXPECT_EQ(parts.at("Modem 56k").at("HRD:ID").substr(0, 4), after.at("HRD:ID"));
  EXPECT_EQ(parts.at("Sound Blaster").at("HRD:TREELEVEL"), "1");  // moved out, kept
  EXPECT_NE(parts.at("Sound Blaster").at("HRD:TREE:ID"), "0010");
  EXPECT_EQ(Installed(ComputerNamed("BETA").at("HRD:HID")), (std::multiset<std::string>{"Office 97"}));
}

// The structure windows are told to look again (the refresh counter) when
// an import changed what they show; a computer collected again unchanged
// changes nothing there, and its import commits no draw for them.
TEST_F(UnattendedTest, AComputerCollectedAgainUnchangedTellsTheStructureWindowsNothing) {
  auto refresh = [] {
    rt::BatonLock lock;
    return core::ReadCounter(core::kRefreshCounter);
  };
  Collect({"ALPHA", {"Office 97"}, {{"Intel 82443BX", "System"}}});
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  ASSERT_EQ(summary_.imported, 1);
  const long imported = refresh();
  EXPECT_GT(imported, 0);
  Collect({"ALPHA", {"Office 97"}, {{"Intel 82443BX", "System"}}});
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  ASSERT_EQ(summary_.updated, 1);
  EXPECT_EQ(refresh(), imported);
  Collect({"ALPHA", {"Office 97", "Browser 5"}, {{"Intel 82443BX", "System"}}});
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  ASSERT_EQ(summary_.updated, 1);
  EXPECT_GT(refresh(), imported);
}

// Counts the syncs of one file: each commit of it syncs it.
struct SyncsOf : files::Faults {
  explicit SyncsOf(std::string p) : path(std::move(p)) {}
  int Before(files::FaultOp op, std::string_view on, std::int64_t, std::int64_t) override {
    if (op == files::FaultOp::Sync && on == path) ++syncs;
    return 0;
  }
  std::string path;
  std::atomic<int> syncs{0};
};

// A run draws its numbers in one committed block per counter, however many
// programs it brings: the counter file is synced as often for a computer of
// forty new programs as for one of four, and the journal rows and catalogue
// entries take numbers that follow each other, each once.
TEST_F(UnattendedTest, ARunsNumbersAreDrawnInOneBlockPerCounterWhateverItsSize) {
  const auto importSyncs = [&](const Workstation& ws) {
    Collect(ws);
    SyncsOf counted(core::DataFileName_ID);
    files::SetFaults(&counted);
    const int status = ImportAll();
    files::SetFaults(nullptr);
    EXPECT_EQ(status, kImportDone) << report_;
    EXPECT_EQ(summary_.imported, 1);
    return counted.syncs.load();
  };
  // the first import makes the counters; the two after it only draw
  Workstation first{"FIRST", {}, {}}, small{"SMALL", {}, {}}, large{"LARGE", {}, {}};
  for (int i = 0; i < 4; ++i) first.programs.push_back("First tool " + std::to_string(i));
  for (int i = 0; i < 4; ++i) small.programs.push_back("Small tool " + std::to_string(i));
  for (int i = 0; i < 40; ++i) large.programs.push_back("Large tool " + std::to_string(i));
  importSyncs(first);
  const int smallSyncs = importSyncs(small);
  const int largeSyncs = importSyncs(large);
  EXPECT_GT(smallSyncs, 0);
  EXPECT_EQ(largeSyncs, smallSyncs);

  const auto numbers = [&](const files::Declaration& d, const std::string& field) {
    std::vector<long> out;
    for (const Record& r : All(d)) out.push_back(std::stol(r.at(field)));
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto follow = [](const std::vector<long>& v) {
    for (size_t i = 1; i < v.size(); ++i)
      if (v[i] != v[i - 1] + 1) return false;
    return !v.empty();
  };
  const std::vector<long> software = numbers(core::BSF, core::BSF_ID);
  EXPECT_EQ(software.size(), 48u);
  EXPECT_TRUE(follow(software));
  EXPECT_TRUE(follow(numbers(core::BHR, core::BHR_ID)));
  EXPECT_EQ(numbers(core::BHR, core::BHR_ID).size(), 3u);  // the three computers
  const std::vector<long> catalogue = numbers(core::SSFT, "SSFT:ID");
  EXPECT_EQ(catalogue.size(), 48u);
  EXPECT_TRUE(follow(catalogue));
  EXPECT_EQ(Installed(ComputerNamed("LARGE").at("HRD:HID")).size(), 40u);
}

TEST_F(UnattendedTest, UnknownNamesWaitForTheWizardsWhenQueued) {
  Collect({"DELTA", {"Unknown tool"}, {}});
  options_.unknown = UnattendedOptions::Unknown::Queue;
  EXPECT_EQ(ImportAll(), kImportPartly);
  EXPECT_EQ(summary_.queued, 1);
  EXPECT_NE(report_.find("program: Unknown tool"), std::string::npos) << report_;
  EXPECT_NE(report_.find("1 queued"), std::string::npos) << report_;
  EXPECT_TRUE(Computers().empty());
  EXPECT_TRUE(All(core::HWIZ).empty());
  // once the names are known, the same run is imported
  options_.unknown = UnattendedOptions::Unknown::AddNew;
  EXPECT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(Computers().size(), 1u);
}

// The mapping unreadable once the import is under way (its disk, or its
// server, gone): the run fails with the reason, instead of being queued as
// if its names were unknown.
TEST_F(UnattendedTest, AMappingThatCannotBeReadFailsTheRunInsteadOfQueueingIt) {
  Collect({"DELTA", {"Office"}, {}});
  Fill(core::HWIZ, {{{"HWIZ:NAME", "Office"}, {"HWIZ:SOFTID", "40"}}});
  // every read of the mapping fails from the opening of the hand-over
  // files on, the data files being open by then
  class MappingGone final : public files::Faults {
   public:
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      if (path.find("ws.tps") != std::string_view::npos) gone = true;
      return gone && op == files::FaultOp::Read && path.find("hwiz.tps") != std::string_view::npos
                 ? 266 /* SQLITE_IOERR_READ */
                 : 0;
    }
    std::atomic<bool> gone{false};
  } faults;
  files::SetFaults(&faults);
  options_.unknown = UnattendedOptions::Unknown::Queue;
  EXPECT_EQ(ImportAll(), kImportPartly) << report_;
  files::SetFaults(nullptr);
  EXPECT_EQ(summary_.failed, 1) << report_;
  EXPECT_EQ(summary_.queued, 0) << report_;
  EXPECT_NE(report_.find("DELTA (run 1): failed: "), std::string::npos) << report_;
  EXPECT_NE(report_.find("hwiz.tps"), std::string::npos) << report_;
  EXPECT_EQ(report_.find("unknown names"), std::string::npos) << report_;
  EXPECT_TRUE(Computers().empty());
  // the mapping back: the run is imported
  EXPECT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(Computers().size(), 1u);
}

TEST_F(UnattendedTest, OneRunsFaultIsReportedAndTheOthersGoOn) {
  Runs({{1, "", 0}, {2, "***unknown***", -1, ""}, {3, "EPSILON"}});
  Programs({{"Office", 1}, {"Office", 3}});
  Devices({});
  EXPECT_EQ(ImportAll(), kImportPartly);
  EXPECT_EQ(summary_.found, 3);
  EXPECT_EQ(summary_.failed, 1);
  EXPECT_EQ(summary_.skipped, 1);
  EXPECT_EQ(summary_.imported, 1);
  EXPECT_NE(report_.find("no computer name"), std::string::npos) << report_;
  EXPECT_NE(report_.find("under way"), std::string::npos) << report_;
  EXPECT_EQ(Computers().size(), 1u);

  // a data file another station holds: a message for the run, nothing written
  Runs({{4, "ZETA"}});
  Programs({});
  std::atomic<bool> held{false}, release{false};
  drv().Start([&] {
    core::FileOpen_HRD();
    files::Logout(1, {&HRD});
    held = true;
    while (!release) rt::WaitMs(10);
    files::Rollback();
    core::FileClose_HRD();
  });
  while (!held) std::this_thread::yield();
  options_.timeoutSeconds = 0.2;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  int status = -1;
  drv().Start([&] {
    status = ImportAllRuns(options_, out, &summary_);
    release = true;
  });
  for (int i = 0; i < 200 && !release; ++i) drv().Advance(100);
  ASSERT_TRUE(drv().WaitAllEnded());
  std::fclose(out);
  report_.assign(buffer, size);
  std::free(buffer);
  EXPECT_EQ(status, kImportPartly);
  EXPECT_NE(report_.find("locked"), std::string::npos) << report_;
  EXPECT_EQ(Computers().size(), 1u);
  // and when the file is free again the run is imported
  EXPECT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(Computers().size(), 2u);
}

// A damaged page of the software file: the runs whose rows lie there fail
// with the file's name, the others are imported.
TEST_F(UnattendedTest, ADamagedHandOverFileFailsTheRunsItHidesAndTheOthersGoOn) {
  Runs({{1, "IOTA"}, {2, "KAPPA"}, {3, "LAMBDA"}});
  auto name = [](int i) { return "Program " + std::to_string(i) + " " + std::string(900, 'x'); };
  std::vector<testing::Program> rows;
  for (long run = 1; run <= 3; ++run)
    for (int i = 0; i < 40; ++i) rows.push_back({name(i), run});
  Programs(rows);
  std::vector<Record> mappings;
  for (int i = 0; i < 40; ++i) mappings.push_back({{"HWIZ:NAME", name(i)}, {"HWIZ:SOFTID", std::to_string(40 + i)}});
  Fill(core::HWIZ, mappings);
  Devices({});
  {
    // garbage over a page in the middle of the file, where run 2's rows lie
    std::fstream f(collector::DataFileName_WS, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    f.seekp((size / 2 / 4096) * 4096);
    const std::string garbage(4096, '\x5a');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const int status = ImportAll();
  EXPECT_EQ(status, kImportPartly) << report_;
  EXPECT_GE(summary_.failed, 1) << report_;
  EXPECT_GE(summary_.imported, 1) << report_;
  EXPECT_NE(report_.find("ws.tps"), std::string::npos) << report_;
  EXPECT_EQ(static_cast<long>(Computers().size()), summary_.imported);
}

// A serial number collected later fills the recorded computer's blank
// field; one typed by hand stays.
TEST_F(UnattendedTest, ACollectedSerialFillsOnlyABlankSerialOfTheRecordedComputer) {
  Fill(core::HWIZ, {{{"HWIZ:NAME", "Computer"}, {"HWIZ:TYPEID", "0"}}});
  auto collect = [&](long run, const std::string& serial) {
    std::vector<Record> w, wh;
    for (long r = 1; r <= run; ++r) {
      w.push_back({{"W:ID", std::to_string(r)}, {"W:COMPUTERNAME", "MU"}, {"W:RETURNCODE", "0"}});
      wh.push_back({{"WH:ID", std::to_string(r)},
                    {"WH:KEY", collector::kSystemDeviceKey},
                    {"WH:HARDWAREKEY", std::string(collector::kSystemHardwarePrefix) + (r == run ? serial : "")},
                    {"WH:DEVICEDESC", "Computer"}});
    }
    Fill(collector::W, w);
    Fill(collector::WH, wh);
    Programs({});
  };
  auto serial = [&] { return ComputerNamed("MU").at("HRD:SNO"); };
  collect(1, "");
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(serial(), "");
  collect(2, "SN-1");
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(summary_.updated, 1);
  EXPECT_EQ(serial(), "SN-1");
  {
    rt::BatonLock lock;
    core::FileOpen_HRD();
    ASSERT_EQ(ChangeItem(core::HRD_BY_COMPUTERNAME, core::HRD_COMPUTERNAME, "MU", {{core::HRD_SNO, "BY HAND"}}), 0)
        << files::ErrorText();
    core::FileClose_HRD();
  }
  collect(3, "SN-2");
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(serial(), "BY HAND");
}

TEST_F(UnattendedTest, AnUnattendedReimportLeavesEveryAssetFieldAloneAndGuessesNone) {
  const Workstation alpha{"ALPHA", {"Office 97"}, {{"Intel 82443BX", "System"}}};
  const Workstation beta{"BETA", {"Office 97"}, {{"Intel 82443BX", "System"}}};
  for (const Workstation& ws : {alpha, beta}) Collect(ws);
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_TRUE(All(core::AST).empty()) << "an import makes no asset record";
  Fill(core::AST, {AssetOf(ComputerNamed("ALPHA").at("HRD:HID"), "INV-1")});
  const auto before = All(core::AST);
  // both collected again, changed: ALPHA's record stays as it is, BETA gets none
  Collect({"ALPHA", {"Office 97", "Browser 5"}, {{"Intel 82443BX", "System"}, {"Modem 56k", "Modem"}}});
  Collect({"BETA", {"Browser 5"}, {{"Intel 82443BX", "System"}}});
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(summary_.updated, 2);
  EXPECT_EQ(All(core::AST), before) << "every asset field as the user left it, none guessed";
}

TEST_F(UnattendedTest, MissingSettingsAndFilesStopBeforeAnything) {
  options_.runFile.clear();
  EXPECT_EQ(ImportAll(), kImportNothing);
  EXPECT_NE(report_.find("not named"), std::string::npos);
  options_.runFile = dir_ + "missing.tps";
  EXPECT_EQ(ImportAll(), kImportNothing);
  EXPECT_NE(report_.find("cannot be opened"), std::string::npos) << report_;
  Runs({});
  Programs({});
  Devices({});
  options_.runFile = collector::DataFileName_W;
  options_.department = "Нет такого";
  EXPECT_EQ(ImportAll(), kImportNothing);
  EXPECT_NE(report_.find("no department"), std::string::npos) << report_;
}

// A disk that fills at any write of an import: kest-import asks no
// question (nobody is there to answer one), each run it could not import
// fails on a line naming the file and the reason, or the import stops on
// a line saying the same (a number that cannot be drawn), and nothing is
// lost: with room again the next import takes every run, each whole.
TEST_F(UnattendedTest, AFullDiskAtAnyWriteAsksNothingNamesTheFileAndLosesNothing) {
  for (const files::Declaration* d : {&HRD, &SFT, &core::SSFT, &core::VND, &core::TTYP, &core::ID, &core::HWIZ}) Fill(*d, {});
  {
    rt::BatonLock lock;
    ASSERT_EQ(OpenImportedRuns(), 0);
    CloseImportedRuns();
    ASSERT_EQ(core::OpenJournals(), 0);
    core::CloseJournals();
  }
  // the disk of the data folder, full from the at-th write of the import on
  struct Full final : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      if (op != files::FaultOp::Write || path.find(handOver) == 0) return 0;
      return ++writes >= at ? 13 /* SQLITE_FULL */ : 0;
    }
    std::string handOver;
    int at = 0;
    std::atomic<int> writes{0};
  } full;
  full.handOver = dir_ + "handover/";
  std::filesystem::create_directories(full.handOver);
  collector::DataFileName_W = options_.runFile = full.handOver + "w.tps";
  collector::DataFileName_WS = options_.softwareFile = full.handOver + "ws.tps";
  collector::DataFileName_WH = options_.deviceFile = full.handOver + "wh.tps";
  std::ofstream(program_ + ".ini", std::ios::trunc)
      << "[CFG]\nHALT=0\n[FILES]\nW=" << options_.runFile << "\nWSoft=" << options_.softwareFile
      << "\nWHard=" << options_.deviceFile << "\n";
  // every box as kest-import prints it, answered as it answers
  static std::vector<rt::MessageArgs> boxes;
  rt::SetMessageHandler([](const rt::MessageArgs& m) {
    boxes.push_back(m);
    return m.defaultButton != 0 ? m.defaultButton : rt::button::Ok;
  });
  struct Back {
    ~Back() { rt::SetMessageHandler(nullptr); }
  } back;
  int rounds = 0, stops = 0, failedLines = 0;
  for (int n = 1;; ++n) {
    if (!core::testing::KillAtThisStep(n, 24, 23)) continue;
    // a workstation of its own for each round, with names new to the mapping
    const std::string name = "FULL-" + std::to_string(n);
    Collect({name, {"Office " + std::to_string(n), "Word"}, {{"Intel 82443BX", "System"}, {"Sound " + std::to_string(n), "Media"}}});
    SCOPED_TRACE("full from write " + std::to_string(n));
    ++rounds;
    // the directories as they were: the round's new names (two programs,
    // a device class's type, a vendor, their mapping) are entered only
    // with its computer
    std::map<std::string, std::size_t> names;
    const files::Declaration* const directories[] = {&core::TYP, &core::SSFT, &core::VND, &core::TTYP, &core::HWIZ};
    for (const files::Declaration* d : directories) names[d->label] = All(*d).size();
    boxes.clear();
    full.writes = 0;
    full.at = n;
    files::SetFaults(&full);
    const std::size_t halts = drv().halts().size();
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    std::atomic<bool> returned{false};
    int status = -1;
    drv().Start([&] {
      status = ImportAllRuns(options_, out, &summary_);
      returned = true;
    });
    // the counters' pauses between their tries pass on the driver's clock
    for (int i = 0; i < 600 && !drv().WaitAllEnded(std::chrono::milliseconds(1)); ++i) drv().Advance(100);
    ASSERT_TRUE(drv().WaitAllEnded());
    files::SetFaults(nullptr);
    std::fclose(out);
    report_.assign(buffer, size);
    std::free(buffer);
    const bool stopped = drv().halts().size() > halts;
    for (const rt::MessageArgs& m : boxes) {
      const long buttons = std::stol(m.buttons.empty() ? "1" : m.buttons);
      EXPECT_EQ(buttons & (rt::button::Yes | rt::button::No | rt::button::Retry), 0) << "a question: " << m.text;
    }
    std::istringstream lines(report_);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(": failed: ") == std::string::npos) continue;
      ++failedLines;
      EXPECT_NE(line.find("database or disk is full"), std::string::npos) << line;
      EXPECT_NE(line.find(dir_), std::string::npos) << "the file is named: " << line;
    }
    if (stopped) {
      ++stops;
      EXPECT_FALSE(returned.load());
      const std::string said = drv().halts().back().message;
      EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
      EXPECT_NE(said.find(dir_), std::string::npos) << "the file is named: " << said;
    } else {
      EXPECT_TRUE(returned.load());
      EXPECT_EQ(status, full.writes >= n ? kImportPartly : kImportDone) << report_;
    }
    const std::vector<Record> recorded = Computers();
    if (std::none_of(recorded.begin(), recorded.end(), [&](const Record& r) { return r.at("HRD:COMPUTERNAME") == name; })) {
      for (const files::Declaration* d : directories)
        EXPECT_EQ(All(*d).size(), names[d->label]) << d->label << ": a name of the failed run stayed\n" << report_;
    }
    // room on the disk again: every run is there, whole, once
    EXPECT_EQ(ImportAll(), kImportDone) << report_;
    const std::vector<Record> computers = Computers();
    ASSERT_EQ(computers.size(), static_cast<std::size_t>(rounds));
    const Record computer = ComputerNamed(name);
    EXPECT_EQ(Installed(computer.at("HRD:HID")), (std::multiset<std::string>{"Office " + std::to_string(n), "Word"}));
    std::size_t parts = 0;
    for (const Record& r : All(HRD)) parts += r.at("HRD:ID").starts_with(computer.at("HRD:ID")) ? 1 : 0;
    EXPECT_EQ(parts, 3u) << "the computer and its two parts";
    if (full.writes < n) break;  // the import wrote less than that: every write was met
  }
  std::printf("%d rounds: %d stopped on a number, %d runs failed on a line of their own\n", rounds, stops,
              failedLines);
  EXPECT_GT(stops, 0);
  EXPECT_GT(failedLines, 0);
}

TEST(VendorBase, CompanySuffixesAndPrefixesAreDropped) {
  const std::pair<const char*, const char*> cases[] = {
      {"Intel Corporation", "Intel"},     {"Intel Corp.", "Intel"},          {"Intel", "Intel"},
      {"Creative Labs, Inc.", "Creative Labs"}, {"Acme Co., Ltd.", "Acme"},  {"Siemens AG", "Siemens"},
      {"Brother GmbH", "Brother"},        {"ООО \"Ромашка\"", "Ромашка"},   {"ООО «Ромашка»", "Ромашка"},
      {"Inc", "Inc"},                     {"(Стандартные мониторы)", "(Стандартные мониторы)"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(VendorBase(name), base) << name;
}

TEST_F(UnattendedTest, TheVendorSuffixRuleCanBeSwitchedOff) {
  Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "Intel"}}});
  Collect({"ETA", {}, {{"Chipset", "System"}}});
  VendorSuffixRule = 0;
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  EXPECT_EQ(All(core::VND).size(), 2u);
  Fill(core::VND, {{{"VND:ID", "5"}, {"VND:NAME", "Intel"}}});
  Fill(core::HWIZ, {});
  Collect({"THETA", {}, {{"Chipset", "System"}}});
  VendorSuffixRule = 1;
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  const auto vendors = All(core::VND);
  ASSERT_EQ(vendors.size(), 1u);
  EXPECT_EQ(ComputerNamed("THETA").at("HRD:NAME"), "");
  bool found = false;
  for (const Record& r : All(HRD))
    if (r.at("HRD:NAME") == "Chipset" && r.at("HRD:VEND:ID") == "5") found = true;
  EXPECT_TRUE(found);
}

TEST_F(UnattendedTest, TheVendorSuffixRuleReadsTheVendorDirectoryOnceForAnImport) {
  // Many vendors on record; one run brings devices of ten vendors none of
  // whose names is on record: two of them are vendors on record under
  // another suffix, the rest are new companies.
  std::vector<Record> vendors;
  constexpr int kVendors = 300;
  constexpr long kFirst = 1001;  // above what the vendor counter draws here
  for (int n = 1; n <= kVendors; ++n)
    vendors.push_back({{"VND:ID", std::to_string(kFirst + n)}, {"VND:NAME", "Vendor " + std::to_string(n) + " Ltd"}});
  vendors.push_back({{"VND:ID", std::to_string(kFirst)}, {"VND:NAME", "Intel"}});
  Fill(core::VND, vendors);
  Workstation ws{"ETA", {}, {}};
  const std::vector<std::pair<std::string, long>> makers = {
      {"Vendor 3 GmbH", kFirst + 3}, {"Intel Corporation", kFirst}, {"Newco 1 Inc.", 0}, {"Newco 2 Inc.", 0},
      {"Newco 3 Inc.", 0},  {"Newco 4 Inc.", 0},                 {"Newco 5 Inc.", 0},  {"Newco 6 Inc.", 0},
      {"Newco 7 Inc.", 0},  {"Newco 1 AG", -1}};  // -1: the vendor this import made of "Newco 1 Inc."
  for (std::size_t i = 0; i < makers.size(); ++i) {
    ws.devices.push_back({"Device " + std::to_string(i), "System"});
    ws.manufacturers.push_back(makers[i].first);
  }
  Collect(ws);
  VendorSuffixRule = 1;
  const std::int64_t before = files::RecordsRead(core::VND);
  ASSERT_EQ(ImportAll(), kImportDone) << report_;
  const std::int64_t read = files::RecordsRead(core::VND) - before;
  // one walk of the directory and a few records by key, not a walk per new vendor name
  EXPECT_LT(read, 2 * (kVendors + 1)) << read;
  std::map<std::string, std::string> vendorOf;
  for (const Record& r : All(core::HWIZ)) vendorOf[r.at("HWIZ:NAME")] = r.at("HWIZ:VENDID");
  std::map<std::string, std::string> idOf;
  for (const Record& r : All(core::VND)) idOf[r.at("VND:NAME")] = r.at("VND:ID");
  EXPECT_EQ(idOf.size(), static_cast<std::size_t>(kVendors + 1 + 7));  // the seven new companies
  for (std::size_t i = 0; i < makers.size(); ++i) {
    const std::string device = "Device " + std::to_string(i);
    const std::string expected = makers[i].second > 0    ? std::to_string(makers[i].second)
                                 : makers[i].second == 0 ? idOf[makers[i].first]
                                                         : idOf["Newco 1 Inc."];
    EXPECT_FALSE(expected.empty()) << device;
    EXPECT_EQ(vendorOf[device], expected) << device << " of " << makers[i].first;
  }
}

// A run that fails leaves nothing of the names it brought: the programs'
// catalogue, the types of its device classes, the vendors and the mapping
// are as they were, whether it fails while it is recorded (its name is a
// part's, not a computer's) or before (with no department named it is a
// new computer that has nowhere to go).
TEST_F(UnattendedTest, ARunThatFailsLeavesNoNameItBroughtInAnyDirectory) {
  const Workstation delta{"DELTA",
                          {"Unknown Editor 1.0", "Unknown Player 2.0"},
                          {{"Unknown Card", "NewClassA"}, {"Unknown Port", "NewClassB"}},
                          {"Unknown Vendor Ltd", "Other Vendor Inc"}};
  Collect(delta);
  Fill(HRD, {{{"HRD:ID", "00100001"}, {"HRD:HID", "5"}, {"HRD:TREELEVEL", "2"}, {"HRD:COMPUTERNAME", "DELTA"},
              {"HRD:NAME", "Плата"}}});
  struct Case {
    const char* what;
    std::string department;
  } cases[] = {
      {"failed while recorded", "Бухгалтерия"},
      {"failed before, no department named", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    options_.department = c.department;
    std::map<std::string, std::size_t> before;
    for (const files::Declaration* d : {&core::TYP, &core::SSFT, &core::VND, &core::TTYP, &core::HWIZ})
      before[d->label] = All(*d).size();
    ImportAll();
    EXPECT_EQ(summary_.failed, 1) << report_;
    EXPECT_EQ(summary_.imported, 0) << report_;
    for (const files::Declaration* d : {&core::TYP, &core::SSFT, &core::VND, &core::TTYP, &core::HWIZ})
      EXPECT_EQ(All(*d).size(), before[d->label]) << d->label << "\n" << report_;
  }
}

}  // namespace
}  // namespace kest::import
