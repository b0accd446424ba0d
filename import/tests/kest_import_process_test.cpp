// kest-import as cron starts it: a process of its own on the data of this
// test. Two processes importing at once draw distinct numbers, and a kill
// at any moment leaves every run imported and marked, or untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>
#include <pty.h>
#include <spawn.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collector/tests/workstations.h"
#include "core/file_access.h"
#include "collector/handover_key.h"
#include "core/owner_files.h"
#include "core/owner_key.h"
#include "core/parameters.h"
#include "import/record_computer.h"
#include "platform/files/cipher.h"
#include "platform/files/owner_restamp.h"
#include "platform/files/tests/server_schema.h"
#include "import/tests/import_fixture.h"
#include "import/tests/workstation_store.h"
#include "import/unattended.h"

namespace kest::import {
namespace {

using core::HRD;
using core::SFT;
using testing::ImportStation;
using testing::Record;

constexpr int kPrograms = 5, kDevices = 3;

class KestImportProcess : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    handOverAt_ = dir_;
    FillDataSet();
  }
  // The department, the types and the mapping of every run's names, in
  // the data set the paths name.
  void FillDataSet() {
    core::DataOwner = core::DefaultOwnerPassword;  // what kest-import takes without parameters
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                     {{"TYP:ID", "7"}, {"TYP:NAME", "Плата"}, {"TYP:ICON", "7"}}});
    std::vector<Record> mappings;
    for (int i = 0; i < kPrograms; ++i)
      mappings.push_back({{"HWIZ:NAME", "Program " + std::to_string(i)}, {"HWIZ:SOFTID", std::to_string(40 + i)}});
    for (int i = 0; i < kDevices; ++i)
      mappings.push_back({{"HWIZ:NAME", "Device " + std::to_string(i)}, {"HWIZ:TYPEID", "7"}, {"HWIZ:VENDID", "0"}});
    Fill(core::HWIZ, mappings);
    // the data files an installation has: the imports here meet at their
    // writes, not at the making of the files
    for (const files::Declaration* d : {&HRD, &SFT, &core::SSFT, &core::VND, &core::TTYP, &core::ID}) Fill(*d, {});
    runtime::BatonLock lock;
    ASSERT_EQ(OpenImportedRuns(), 0);
    CloseImportedRuns();
  }

  std::string handOverAt_;  // the folder (or server) HandOver writes into

  // A set of hand-over files of `runs` finished runs, computers prefix1 ...
  std::vector<std::string> HandOver(const std::string& set, const std::string& prefix, int runs) {
    collector::DataFileName_W = handOverAt_ + set + "w.tps";
    collector::DataFileName_WS = handOverAt_ + set + "ws.tps";
    collector::DataFileName_WH = handOverAt_ + set + "wh.tps";
    std::vector<RunRow> w;
    std::vector<testing::Program> ws;
    std::vector<testing::Device> wh;
    for (int r = 1; r <= runs; ++r) {
      w.push_back({r, prefix + std::to_string(r)});
      for (int i = 0; i < kPrograms; ++i) ws.push_back({"Program " + std::to_string(i), r});
      for (int i = 0; i < kDevices; ++i) wh.push_back({"Device " + std::to_string(i), "", "", 0, r});
    }
    Runs(w);
    Programs(ws);
    Devices(wh);
    return {"--runs", collector::DataFileName_W, "--software", collector::DataFileName_WS, "--devices",
            collector::DataFileName_WH};
  }

  // kest-import's command line on this test's data and the hand-over files given.
  std::vector<std::string> Arguments(const std::vector<std::string>& handOver) const {
    std::vector<std::string> args{KEST_IMPORT_EXE, "--data", dir_, "--ini", dir_ + "kest.INI",
                                  "--department", "0010", "--type", "1", "--timeout", "60"};
    args.insert(args.end(), handOver.begin(), handOver.end());
    return args;
  }
  pid_t Start(const std::vector<std::string>& handOver, const std::string& log) {
    return StartWith(Arguments(handOver), log);
  }
  // Starts the command line given, its output and errors into log.
  static pid_t StartWith(std::vector<std::string> args, const std::string& log) {
    // made before the fork: the child of a process with threads may only
    // make calls that allocate nothing
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return pid;
  }
  // The exit status; a process still there after two minutes (or the
  // seconds given) is killed and counts as a failure, so a hang never
  // holds the suite.
  static int Wait(pid_t pid, int seconds = 120) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "kest-import did not end";
    return -1;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // dranvel in a folder of its own, its settings naming the hand-over
  // files in handover/, and its key of the hand-over password in
  // workstation/ (none yet).
  void InstallCollector() {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ + "bin");
    fs::copy_file(DRANVEL_EXE, dir_ + "bin/dranvel");
    fs::permissions(dir_ + "bin/dranvel", fs::perms::owner_all);
    fs::create_directories(dir_ + "handover");
    std::ofstream(dir_ + "bin/dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << dir_ << "handover/w.tps\nWSoft=" << dir_
                                            << "handover/ws.tps\nWHard=" << dir_ << "handover/wh.tps\n";
  }
  std::string WorkstationKey() const { return dir_ + "workstation/handover.key"; }
  // Runs args with env (nullptr: this process's), input as its standard
  // input and its output kept; its exit status.
  int Exec(std::vector<std::string> args, std::vector<std::string>* env, const std::string& input,
           std::string* output) {
    const std::string in = dir_ + "stdin.txt", out = dir_ + "exec.log";
    std::ofstream(in) << input;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (env != nullptr) envp = collector::testing::EnvironmentPointers(*env);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int i = ::open(in.c_str(), O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (i >= 0) ::dup2(i, 0);
      if (o >= 0) {
        ::dup2(o, 1);
        ::dup2(o, 2);
      }
      if (env != nullptr) {
        ::execve(argv[0], argv.data(), envp.data());
      } else {
        ::execv(argv[0], argv.data());
      }
      ::_exit(127);
    }
    const int status = Wait(pid);
    if (output != nullptr) *output = Read(out);
    return status;
  }
  // dranvel as a workstation runs it, described by ws; with args, what it
  // does instead of collecting.
  int Dranvel(const testing::Workstation& ws, std::vector<std::string> args = {}, const std::string& input = {},
              std::string* output = nullptr) {
    std::vector<std::string> env = WorkstationEnvironment(ws);
    args.insert(args.begin(), dir_ + "bin/dranvel");
    return Exec(std::move(args), &env, input, output);
  }
  // The environment dranvel runs in as the workstation ws: its store file
  // written, the key of the hand-over password, no display.
  std::vector<std::string> WorkstationEnvironment(const testing::Workstation& ws) const {
    settings::MemoryStoreSource memory;
    testing::Describe(memory, ws);
    const std::string store = dir_ + ws.name + ".store";
    std::ofstream(store) << memory.ToText();
    return collector::testing::CollectorEnvironment(
        {settings::kMachineStoreVariable, collector::kHandOverKeyVariable, "DISPLAY=", "WAYLAND_DISPLAY="},
        {std::string(settings::kMachineStoreVariable) + "=" + store,
         std::string(collector::kHandOverKeyVariable) + "=" + WorkstationKey()});
  }
  int Collect(const testing::Workstation& ws, std::string* output = nullptr) { return Dranvel(ws, {}, {}, output); }
  // kest-import on the hand-over files of InstallCollector.
  int Import(const std::vector<std::string>& extra, const std::string& input, std::string* output) {
    std::vector<std::string> args = Arguments({"--collector-ini", dir_ + "bin/dranvel.ini", "--add-new"});
    args.insert(args.end(), extra.begin(), extra.end());
    return Exec(std::move(args), nullptr, input, output);
  }

  // Every computer has all it should and a mark; every mark its computer.
  void ExpectWholeRuns(size_t* computers = nullptr) {
    std::map<std::string, std::string> hidOf;  // computer name -> HRD:HID
    std::map<std::string, int> children;       // HRD:ID of a computer -> parts
    std::map<std::string, std::string> idOf;
    std::set<std::string> hids;
    for (const Record& r : All(HRD)) {
      EXPECT_TRUE(hids.insert(r.at("HRD:HID")).second) << "HRD:HID " << r.at("HRD:HID") << " twice";
      if (r.at("HRD:TREELEVEL") == "1") {
        hidOf[r.at("HRD:COMPUTERNAME")] = r.at("HRD:HID");
        idOf[r.at("HRD:COMPUTERNAME")] = r.at("HRD:ID");
      } else {
        ++children[r.at("HRD:ID").substr(0, 4)];
      }
    }
    std::map<std::string, int> programs;
    for (const Record& r : All(SFT)) ++programs[r.at("SFT:HARD:ID")];
    {
      runtime::BatonLock lock;  // names the file of the marks beside the items
      OpenImportedRuns();
      CloseImportedRuns();
    }
    std::set<std::string> marked;
    for (const Record& r : All(IMPR)) marked.insert(r.at("IMPR:COMPUTER"));
    for (const auto& [name, hid] : hidOf) {
      EXPECT_EQ(programs[hid], kPrograms) << name;
      EXPECT_EQ(children[idOf[name]], kDevices) << name;
      EXPECT_TRUE(marked.count(name)) << name;
    }
    EXPECT_EQ(marked.size(), hidOf.size());
    if (computers) *computers = hidOf.size();
  }
};

TEST_F(KestImportProcess, HelpAndABadArgumentAreAnsweredWithTheirStatus) {
  const std::string log = dir_ + "help.log";
  EXPECT_EQ(Wait(Start({"--help"}, log)), 0);
  EXPECT_EQ(Wait(Start({"--no-such-option"}, log)), kImportNothing);
  EXPECT_NE(Read(log).find("unknown argument"), std::string::npos);
}

// Data that cannot be used stops the program with the message on standard
// error; no box waits for a person who is not there.
TEST_F(KestImportProcess, AnUnusableDataFileEndsTheProgramWithItsMessage) {
  const auto set = HandOver("u", "U-", 1);
  std::ofstream(core::DataFileName_HARD, std::ios::trunc) << std::string(8192, 'z');
  EXPECT_EQ(Wait(Start(set, dir_ + "u.log")), kImportNothing);
  const std::string log = Read(dir_ + "u.log");
  EXPECT_NE(log.find("kest-import: "), std::string::npos) << log;
  EXPECT_NE(log.find("hard.tps"), std::string::npos) << log;
}

// A station whose paths name no data set, or a folder holding none: the
// import refuses with its reason and status 2, and makes no file, neither
// where the data set should be nor beside the program.
TEST_F(KestImportProcess, WithoutADataSetItRefusesAndMakesNoFile) {
  namespace fs = std::filesystem;
  const auto set = HandOver("n", "N-", 1);
  auto dataFilesIn = [](const std::string& dir) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".tps") out.insert(e.path().filename().string());
    return out;
  };
  const std::string programDir = fs::path(KEST_IMPORT_EXE).parent_path().string();
  const std::set<std::string> besideProgram = dataFilesIn(programDir);
  fs::create_directories(dir_ + "empty");
  fs::create_directories(dir_ + "station");
  // a store naming a data folder that holds nothing yet
  std::ofstream(dir_ + "station/named.store") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KRMSystem\\Revizovur\\Paths]\n"
                                              << "\"HARD:File\"=\"" << dir_ << "empty/hard.tps\"\n";
  struct Case {
    const char* what;
    std::vector<std::string> data;  // --data and its folder, or none
    std::string store;              // KEST_MACHINE_STORE
    const char* said;
  } cases[] = {
      {"a folder without a data set", {"--data", dir_ + "empty"}, dir_ + "station/none.store", "no data set in"},
      {"a store that is not there", {}, dir_ + "station/none.store", "this station has no data set"},
      {"a store naming a folder without one", {}, dir_ + "station/named.store", "this station has no data set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args{KEST_IMPORT_EXE, "--ini", dir_ + "kest.INI", "--department", "0010", "--type", "1"};
    args.insert(args.end(), c.data.begin(), c.data.end());
    args.insert(args.end(), set.begin(), set.end());
    std::vector<std::string> env = collector::testing::CollectorEnvironment(
        {settings::kMachineStoreVariable}, {std::string(settings::kMachineStoreVariable) + "=" + c.store});
    std::string said;
    EXPECT_EQ(Exec(std::move(args), &env, {}, &said), kImportNothing);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was imported"), std::string::npos) << said;
    EXPECT_TRUE(dataFilesIn(dir_ + "empty").empty());
    EXPECT_TRUE(dataFilesIn(dir_ + "station").empty());
    EXPECT_EQ(dataFilesIn(programDir), besideProgram);
  }
  // the same command on the data set itself imports the run
  std::vector<std::string> env = collector::testing::CollectorEnvironment({settings::kMachineStoreVariable});
  EXPECT_EQ(Exec(Arguments(set), &env, {}, nullptr), 0);
  EXPECT_EQ(All(HRD).size(), 1u + kDevices);
}

TEST_F(KestImportProcess, TwoProcessesImportingAtOnceDrawDistinctNumbers) {
  const auto a = HandOver("a", "A-", 15);
  const auto b = HandOver("b", "B-", 15);
  const pid_t first = Start(a, dir_ + "a.log");
  const pid_t second = Start(b, dir_ + "b.log");
  EXPECT_EQ(Wait(first), 0) << Read(dir_ + "a.log");
  EXPECT_EQ(Wait(second), 0) << Read(dir_ + "b.log");
  size_t computers = 0;
  ExpectWholeRuns(&computers);
  EXPECT_EQ(computers, 30u) << Read(dir_ + "a.log") << Read(dir_ + "b.log");
  std::set<std::string> ids;
  for (const Record& r : All(SFT)) EXPECT_TRUE(ids.insert(r.at("SFT:ID")).second);
  // both again: nothing is imported twice
  const pid_t again = Start(a, dir_ + "a.log");
  const pid_t againB = Start(b, dir_ + "b.log");
  EXPECT_EQ(Wait(again), 0);
  EXPECT_EQ(Wait(againB), 0);
  EXPECT_NE(Read(dir_ + "b.log").find("0 imported, 0 updated"), std::string::npos) << Read(dir_ + "b.log");
  ExpectWholeRuns(&computers);
  EXPECT_EQ(computers, 30u);
}

// Each kill falls at another share of an import's time, on a set of runs
// of its own; whatever the kills left, a last import completes every run.
TEST_F(KestImportProcess, AKillAtAnyMomentLeavesEachRunWholeOrUntouched) {
  // three kills spread over an import of six runs; eight over twelve
  // under the stress label
  const char* stress = std::getenv("KEST_STRESS");
  const bool stressRun = stress != nullptr && *stress != '\0';
  const int kRuns = stressRun ? 12 : 6, kKills = stressRun ? 8 : 3;
  const auto whole = HandOver("k0", "K0-", kRuns);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(whole, dir_ + "k.log")), 0) << Read(dir_ + "k.log");
  const auto full = std::chrono::steady_clock::now() - start;
  size_t expected = kRuns;
  std::vector<std::vector<std::string>> sets;
  for (int i = 1; i <= kKills; ++i) {
    sets.push_back(HandOver("k" + std::to_string(i), "K" + std::to_string(i) + "-", kRuns));
    const pid_t pid = Start(sets.back(), dir_ + "k.log");
    std::this_thread::sleep_for(full * i / (kKills + 1));
    ::kill(pid, SIGKILL);
    Wait(pid);
    ExpectWholeRuns();
    if (HasFailure()) FAIL() << "after a kill at " << i << "/" << kKills + 1 << " of an import";
    expected += kRuns;
  }
  for (const auto& set : sets) EXPECT_EQ(Wait(Start(set, dir_ + "k.log")), 0) << Read(dir_ + "k.log");
  size_t computers = 0;
  ExpectWholeRuns(&computers);
  EXPECT_EQ(computers, expected);
}

// kest-import --add-new on a run it cannot record (its computer's name is
// a part's), or killed while it records one: the names the run brought
// (its programs, its devices' class as a type, their vendor, the mapping)
// stay out of every directory unless the run's computer is there.
TEST_F(KestImportProcess, AFailedRunWithNewNamesLeavesNoNewTypeBehind) {
  const files::Declaration* const directories[] = {&core::TYP, &core::SSFT, &core::VND, &core::TTYP, &core::HWIZ};
  auto counts = [&] {
    std::map<std::string, std::size_t> n;
    for (const files::Declaration* d : directories) n[d->label] = All(*d).size();
    return n;
  };
  auto recorded = [&](const std::string& name) {
    for (const Record& r : All(HRD))
      if (r.at("HRD:TREELEVEL") == "1" && r.at("HRD:COMPUTERNAME") == name) return true;
    return false;
  };
  auto handOver = [&](const std::string& set, const std::string& computer) {
    collector::DataFileName_W = handOverAt_ + set + "w.tps";
    collector::DataFileName_WS = handOverAt_ + set + "ws.tps";
    collector::DataFileName_WH = handOverAt_ + set + "wh.tps";
    Runs({{1, computer}});
    Programs({{"New program of " + set, 1}});
    Devices({{"New card of " + set, "New maker of " + set + " Ltd", "NewClass" + set, 0, 1}});
    return std::vector<std::string>{"--runs", collector::DataFileName_W, "--software", collector::DataFileName_WS,
                                    "--devices", collector::DataFileName_WH, "--add-new"};
  };
  // the run's computer name is a part's in the data set
  Fill(HRD, {{{"HRD:ID", "00100001"}, {"HRD:HID", "5"}, {"HRD:TREELEVEL", "2"}, {"HRD:COMPUTERNAME", "PART-1"},
              {"HRD:NAME", "Плата"}}});
  {
    const auto before = counts();
    EXPECT_EQ(Wait(Start(handOver("p", "PART-1"), dir_ + "p.log")), kImportPartly) << Read(dir_ + "p.log");
    EXPECT_NE(Read(dir_ + "p.log").find("failed"), std::string::npos) << Read(dir_ + "p.log");
    EXPECT_EQ(counts(), before) << Read(dir_ + "p.log");
  }
  // killed at moments spread over a run's import
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Wait(Start(handOver("t", "TIMED-1"), dir_ + "t.log")), kImportDone) << Read(dir_ + "t.log");
  const auto full = std::chrono::steady_clock::now() - start;
  constexpr int kKills = 6;
  for (int i = 1; i <= kKills; ++i) {
    SCOPED_TRACE("a kill at " + std::to_string(i) + "/" + std::to_string(kKills + 1) + " of an import");
    const std::string set = "k" + std::to_string(i), computer = "KILLED-" + std::to_string(i);
    const auto before = counts();
    const pid_t pid = Start(handOver(set, computer), dir_ + set + ".log");
    std::this_thread::sleep_for(full * i / (kKills + 1));
    ::kill(pid, SIGKILL);
    Wait(pid);
    if (!recorded(computer)) {
      EXPECT_EQ(counts(), before) << "a name of the killed run stayed";
    }
  }
}

// On a terminal the progress is a bar (runs done of runs found, elapsed
// time); redirected, a line per run. Both end with the summary.
TEST_F(KestImportProcess, ATerminalGetsAProgressBarAndALogALinePerRun) {
  const auto set = HandOver("t", "T-", 4);
  std::vector<std::string> args{KEST_IMPORT_EXE, "--data", dir_, "--ini", dir_ + "kest.INI",
                                "--department", "0010", "--type", "1"};
  args.insert(args.end(), set.begin(), set.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
  ::close(master);
  EXPECT_EQ(Wait(pid), 0) << screen;
  EXPECT_NE(screen.find("\r[##############################] 4/4 00:0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("] 0/4 "), std::string::npos) << screen;
  EXPECT_NE(screen.find("4 runs found: 4 imported"), std::string::npos) << screen;

  // the same with standard error in a file: no bar, a line per run
  Runs({{5, "T-5"}, {6, "T-6"}});
  EXPECT_EQ(Wait(Start(set, dir_ + "t.log")), 0);
  const std::string log = Read(dir_ + "t.log");
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  EXPECT_NE(log.find("T-5 (run 5): imported"), std::string::npos) << log;
  EXPECT_NE(log.find("T-6 (run 6): imported"), std::string::npos) << log;
  EXPECT_NE(log.find("2 runs found: 2 imported"), std::string::npos) << log;
}

// Three workstations collected by dranvel and imported by kest-import; one
// changes, is collected and imported again: still three computers, the
// new program and part there, the removed program dated, the removed part
// moved out, and what was typed by hand kept.
TEST_F(KestImportProcess, ThreeWorkstationsCollectedImportedChangedAndImportedAgain) {
  InstallCollector();
  auto collect = [&](const testing::Workstation& ws) { ASSERT_EQ(Collect(ws), 0) << ws.name; };
  // the hand-over files as the collector's own settings name them
  const std::vector<std::string> files{"--collector-ini", dir_ + "bin/dranvel.ini", "--add-new"};
  collect({"ALPHA", {"Office 97", "WinZip 8.0"}, {{"Intel 82443BX", "System"}, {"Sound Blaster", "Media"}}});
  collect({"BETA", {"Office 97"}, {{"Intel 82443BX", "System"}}});
  collect({"GAMMA", {"Office 97", "Paint Shop"}, {{"Intel 82443BX", "System"}}});
  ASSERT_EQ(Wait(Start(files, dir_ + "1.log")), 0) << Read(dir_ + "1.log");
  EXPECT_NE(Read(dir_ + "1.log").find("3 runs found: 3 imported"), std::string::npos) << Read(dir_ + "1.log");

  // typed by hand on ALPHA: its notes and person, the sound card's serial number
  auto edit = [&](const std::string& field, const std::string& match, const std::string& set,
                  const std::string& value) {
    runtime::BatonLock lock;
    core::FileOpen_HRD();
    files::Set(HRD);
    for (files::Next(HRD); files::ErrorCode() == 0; files::Next(HRD))
      if (std::string(text::TrimRight(files::GetString(HRD, field))) == match) {
        files::SetString(HRD, set, value);
        files::Put(HRD);
        break;
      }
    EXPECT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    core::FileClose_HRD();
  };
  edit(core::HRD_COMPUTERNAME, "ALPHA", core::HRD_REM, "Кабинет 5");
  edit(core::HRD_COMPUTERNAME, "ALPHA", core::HRD_FMAN, "Петрова");
  edit(core::HRD_NAME, "Sound Blaster", core::HRD_SNO, "SB-123");

  collect({"ALPHA", {"Office 97", "Browser 5"}, {{"Intel 82443BX", "System"}, {"Modem 56k", "Modem"}}});
  ASSERT_EQ(Wait(Start(files, dir_ + "2.log")), 0) << Read(dir_ + "2.log");
  EXPECT_NE(Read(dir_ + "2.log").find("4 runs found: 0 imported, 1 updated"), std::string::npos) << Read(dir_ + "2.log");

  std::map<std::string, Record> computers, parts;
  for (const Record& r : All(HRD)) {
    if (!r.at("HRD:COMPUTERNAME").empty()) computers[r.at("HRD:COMPUTERNAME")] = r;
    if (!r.at("HRD:NAME").empty()) parts[r.at("HRD:NAME") + "@" + r.at("HRD:ID").substr(0, 4)] = r;
  }
  ASSERT_EQ(computers.size(), 3u);
  const Record& alpha = computers.at("ALPHA");
  EXPECT_EQ(alpha.at("HRD:REM"), "Кабинет 5");
  EXPECT_EQ(alpha.at("HRD:FMAN"), "Петрова");
  const std::string alphaId = alpha.at("HRD:ID");
  EXPECT_TRUE(parts.count("Modem 56k@" + alphaId));
  EXPECT_TRUE(parts.count("Intel 82443BX@" + alphaId));
  EXPECT_FALSE(parts.count("Sound Blaster@" + alphaId));
  bool soundKept = false;
  for (const auto& [key, r] : parts)
    if (r.at("HRD:NAME") == "Sound Blaster") soundKept = r.at("HRD:SNO") == "SB-123" && r.at("HRD:TREELEVEL") == "1";
  EXPECT_TRUE(soundKept) << "the removed sound card with its serial number";

  std::map<std::string, std::string> names;
  for (const Record& r : All(core::SSFT)) names[r.at("SSFT:ID")] = r.at("SSFT:NAME");
  std::map<std::string, std::string> dateOut;
  for (const Record& r : All(SFT))
    if (r.at("SFT:HARD:ID") == alpha.at("HRD:HID")) dateOut[names[r.at("SFT:SSOFT:ID")]] = r.at("SFT:DATE_OUT");
  ASSERT_EQ(dateOut.size(), 3u);
  EXPECT_EQ(dateOut.at("Office 97"), "0");
  EXPECT_EQ(dateOut.at("Browser 5"), "0");
  EXPECT_NE(dateOut.at("WinZip 8.0"), "0");
}

// Marks made before they took the owner password (plain, no verifier)
// were refused with it, and so was every import; kest's next start gives
// them the password, as it gives the mapping, and enciphers them; every
// mark stays.
TEST_F(KestImportProcess, MarksMadeBeforeTheOwnerPasswordTakeItAtTheNextStart) {
  const std::vector<std::string> set = HandOver("m", "PC-", 1);
  std::string marks;
  {
    runtime::BatonLock lock;
    ASSERT_EQ(OpenImportedRuns(), 0);
    marks = files::Name(IMPR);
    CloseImportedRuns();
    std::filesystem::remove(marks);
    static files::Declaration before = IMPR;
    static std::string at;
    before.attributes = files::kCreate | files::kThread;
    before.owner = nullptr;
    before.path = &at;
    at = marks;
    Fill(before, {{{"IMPR:COMPUTER", "PC-1"}, {"IMPR:RUN", "1"}, {"IMPR:DATE", "80000"}, {"IMPR:TIME", "3600001"},
                   {"IMPR:HID", "10"}}});
  }
  std::string out;
  EXPECT_EQ(Exec(Arguments(set), nullptr, {}, &out), 2) << out;
  EXPECT_NE(out.find("impruns.tps. Ошибка - [Доступ запрещен (5): неверный пароль владельца]"), std::string::npos) << out;
  drv().Start([] { core::EncipherDataFiles(); });
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_NE(Read(marks).substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(Exec(Arguments(set), nullptr, {}, &out), 0) << out;
  EXPECT_NE(out.find("1 imported before"), std::string::npos) << out;
}

// A station's key file that cannot be read stops the import with the
// file's name and why, not with "this station does not have the owner
// password"; the same import with a key it can read goes through.
TEST_F(KestImportProcess, AKeyFileThatCannotBeReadIsToldWithItsNameAndWhy) {
  namespace fs = std::filesystem;
  const std::vector<std::string> set = HandOver("k", "PC-", 1);
  Fill(core::STP, {{{"STP:ID", "100"}, {"STP:NAME", "Пароль владельца"}, {"STP:TPAR", "1"},
                    {"STP:PAR", core::OwnerVerifier(core::DefaultOwnerPassword)}}});
  const std::string keys = dir_ + "keys/owner.keys";
  fs::create_directories(dir_ + "keys");
  std::vector<std::string> env = collector::testing::CollectorEnvironment(
      {core::kOwnerKeyVariable}, {std::string(core::kOwnerKeyVariable) + "=" + keys});
  struct Case {
    const char* what;
    std::function<bool()> make;  // false: not possible here
    const char* said;            // "" the import goes through
  } cases[] = {
      {"a folder in its place", [&] { return fs::create_directory(keys); },
       "could not be read: не обычный файл; nothing was imported"},
      {"owned by another user",
       [&] {
         std::ofstream(keys) << "kest owner keys 1\n";
         return ::geteuid() == 0 && ::chown(keys.c_str(), 65534, 65534) == 0;  // only root gives a file away
       },
       "could not be read: принадлежит другому пользователю (uid 65534); nothing was imported"},
      {"the station's own key",
       [&] {
         ::setenv(core::kOwnerKeyVariable, keys.c_str(), 1);
         runtime::BatonLock lock;
         files::Open(core::STP, files::kShared);
         const std::string at = core::OwnerKeySet(files::Name(core::STP));
         files::Close(core::STP);
         const bool written = core::WriteOwnerKey(at, {core::DefaultOwnerPassword, "", {}});
         ::unsetenv(core::kOwnerKeyVariable);
         return written;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(keys);
    if (!c.make()) {
      std::printf("not checked here (needs root): %s\n", c.what);
      continue;
    }
    std::string out;
    const int status = Exec(Arguments(set), &env, {}, &out);
    if (*c.said == '\0') {
      EXPECT_EQ(status, 0) << out;
      continue;
    }
    EXPECT_EQ(status, kImportNothing) << out;
    EXPECT_NE(out.find("kest-import: the station's key file " + keys + " " + c.said), std::string::npos) << out;
    EXPECT_EQ(out.find("does not have the owner password"), std::string::npos) << out;
  }
  fs::remove_all(keys);
}

// The hand-over password from its setting to an import: files a collector
// made plain are enciphered in place by the command, a workstation without
// the password or with a wrong one writes nothing and says how to enter
// it, one with it adds enciphered runs, and kest-import imports them even
// after the owner password changed in between. What the files hold is not
// in their bytes, the stock shell cannot read them, and a flipped bit is
// told, not read.
TEST_F(KestImportProcess, HandOverFilesEncipheredUnderTheHandOverPassword) {
  namespace fs = std::filesystem;
  InstallCollector();
  const std::string handOver = dir_ + "handover/";
  const std::vector<std::string> names = {handOver + "w.tps", handOver + "ws.tps", handOver + "wh.tps"};
  const testing::Workstation alpha{"ALPHA", {"Office 97", "WinZip 8.0"}, {{"Intel 82443BX", "System"}}};
  const testing::Workstation beta{"BETA", {"Office 97", "Paint Shop"}, {{"Intel 82443BX", "System"}}};
  const std::string password = "Передача-1";
  auto bytes = [&] {
    std::string all;
    for (const std::string& f : names) all += Read(f);
    return all;
  };
  std::string out;

  // a collector that never got a password makes the files plain, as before
  ASSERT_EQ(Collect(alpha, &out), 0) << out;
  EXPECT_NE(bytes().find("ALPHA"), std::string::npos);
  const std::string plainSoftware = Read(names[1]);

  // refused while a collector has a file open, and without the files named:
  // nothing changed
  {
    runtime::BatonLock lock;
    collector::DataFileName_W = names[0];
    files::Open(collector::W, files::kShared);
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
  }
  EXPECT_EQ(Import({"--set-handover-password"}, password + "\n", &out), 2) << out;
  EXPECT_NE(out.find("is open at another station or by a collector"), std::string::npos) << out;
  {
    runtime::BatonLock lock;
    files::Close(collector::W);
  }
  EXPECT_EQ(Exec({KEST_IMPORT_EXE, "--data", dir_, "--ini", dir_ + "kest.INI", "--set-handover-password"}, nullptr,
                 password + "\n", &out),
            2)
      << out;
  EXPECT_NE(out.find("not named"), std::string::npos) << out;
  EXPECT_NE(bytes().find("ALPHA"), std::string::npos) << "still plain";
  EXPECT_FALSE(fs::exists(dir_ + "hopass.tps"));

  // kest-import sets it: the three files enciphered in place, the password
  // kept in the data set under the owner password
  ASSERT_EQ(Import({"--set-handover-password"}, password + "\n", &out), 0) << out;
  EXPECT_NE(out.find("3 plain file(s) enciphered"), std::string::npos) << out;
  for (const std::string& f : names) {
    EXPECT_NE(Read(f).substr(0, 16), std::string("SQLite format 3\0", 16)) << f;
    const std::string shell = "sqlite3 '" + f + "' 'SELECT count(*) FROM sqlite_master' > /dev/null 2>&1";
    EXPECT_NE(std::system(shell.c_str()), 0) << "the stock shell reads " << f;
  }
  for (const char* text : {"ALPHA", "Office 97", "Intel 82443BX", "Windows"})
    EXPECT_EQ(bytes().find(text), std::string::npos) << text;
  EXPECT_EQ(Read(dir_ + "hopass.tps").find(password), std::string::npos);

  // a workstation without it, and one given a wrong one: nothing written,
  // nothing kept, and the way to enter it said
  const std::string before = bytes();
  EXPECT_EQ(Collect(beta, &out), 1) << out;
  EXPECT_NE(out.find("dranvel --set-handover-password"), std::string::npos) << out;
  EXPECT_EQ(Dranvel(beta, {"--set-handover-password"}, "неверный\n", &out), 1) << out;
  EXPECT_NE(out.find("not the hand-over password"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(WorkstationKey()));
  // a key file left with a wrong password (the one before a change it
  // never got) is no better
  ::setenv(collector::kHandOverKeyVariable, WorkstationKey().c_str(), 1);
  ASSERT_TRUE(collector::WriteHandOverKey({"давний", {}}));
  ::unsetenv(collector::kHandOverKeyVariable);
  EXPECT_EQ(Collect(beta, &out), 1) << out;
  EXPECT_NE(out.find("другим паролем передачи"), std::string::npos) << out;
  EXPECT_NE(out.find("dranvel --set-handover-password"), std::string::npos) << out;
  EXPECT_EQ(bytes(), before) << "a refused collector wrote nothing";

  // given the right one, kept for its user alone and not in clear, the
  // wrong one kept as earlier
  ASSERT_EQ(Dranvel(beta, {"--set-handover-password"}, password + "\n", &out), 0) << out;
  ASSERT_TRUE(fs::exists(WorkstationKey()));
  EXPECT_EQ(fs::status(WorkstationKey()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Read(WorkstationKey()).find(password), std::string::npos);
  ASSERT_EQ(Collect(beta, &out), 0) << out;
  for (const char* text : {"BETA", "Paint Shop"}) EXPECT_EQ(bytes().find(text), std::string::npos) << text;

  // the owner password changes at kest's station before the import: the
  // hand-over password, kept under it, follows it
  const std::string owner = "Владелец-2";
  {
    runtime::BatonLock lock;
    core::DataFileName_STP = dir_ + "stp.tps";
    Fill(core::STP, {{{"STP:ID", std::to_string(core::kOwnerPasswordParameter)},
                      {"STP:TPAR", "1"},
                      {"STP:PAR", core::OwnerVerifier(owner)}}});
    const files::RestampResult r =
        files::ChangeOwnerPassword(core::DataOwnerFiles(), core::DefaultOwnerPassword, owner, 5.0);
    ASSERT_EQ(r.code, 0) << r.detail;
    core::DataOwner = owner;
  }
  // the import's marks followed it with the data files: a station that
  // knows the new password alone opens them
  const files::detail::PagesUnder marks = files::detail::CountPagesUnder(dir_ + "impruns.tps", owner);
  EXPECT_TRUE(marks.total > 0 && marks.sound == marks.total) << marks.sound << " of " << marks.total;
  const std::string keys = dir_ + "station/owner.keys";
  ::setenv(core::kOwnerKeyVariable, keys.c_str(), 1);
  ASSERT_TRUE(core::WriteOwnerKey(core::OwnerKeySet(dir_ + "stp.tps"), {owner, "", {}}));
  const int imported = Import({}, {}, &out);
  ::unsetenv(core::kOwnerKeyVariable);
  ASSERT_EQ(imported, 0) << out;
  EXPECT_NE(out.find("2 runs found: 2 imported"), std::string::npos) << out;
  {
    std::set<std::string> computers;
    for (const Record& r : All(HRD)) computers.insert(r.at("HRD:COMPUTERNAME"));
    EXPECT_TRUE(computers.count("ALPHA") && computers.count("BETA"));
  }

  // the older plain ws.tps put back in place of the enciphered one: the
  // data set knows its hand-over files are enciphered, so it is refused,
  // named, and nothing of it imported
  {
    const std::string enciphered = Read(names[1]);
    std::ofstream(names[1], std::ios::binary | std::ios::trunc) << plainSoftware;
    ::setenv(core::kOwnerKeyVariable, keys.c_str(), 1);
    const int plain = Import({}, {}, &out);
    ::unsetenv(core::kOwnerKeyVariable);
    EXPECT_EQ(plain, 2) << out;
    EXPECT_NE(out.find("файл не зашифрован, хотя был зашифрован"), std::string::npos) << out;
    EXPECT_NE(out.find("ws.tps"), std::string::npos) << out;
    EXPECT_EQ(Read(names[1]), plainSoftware) << "left as it is";
    std::ofstream(names[1], std::ios::binary | std::ios::trunc) << enciphered;
  }

  // one bit of the run file flipped: told as a damaged file, nothing imported
  {
    std::fstream f(names[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(100);
    char c = 0;
    f.get(c);
    f.seekp(100);
    f.put(static_cast<char>(c ^ 0x10));
  }
  ::setenv(core::kOwnerKeyVariable, keys.c_str(), 1);
  const int damaged = Import({}, {}, &out);
  ::unsetenv(core::kOwnerKeyVariable);
  EXPECT_EQ(damaged, 2) << out;
  EXPECT_NE(out.find("проверку подлинности"), std::string::npos) << out;
  // nor is a new password set over it
  ::setenv(core::kOwnerKeyVariable, keys.c_str(), 1);
  const std::string kept = bytes();
  EXPECT_EQ(Import({"--set-handover-password"}, "Передача-2\n", &out), 2) << out;
  ::unsetenv(core::kOwnerKeyVariable);
  EXPECT_NE(out.find("is damaged"), std::string::npos) << out;
  EXPECT_EQ(bytes(), kept);
}

// kest-import on a data set of the server, beside the hand-over tables the
// collectors write there, logged in with a password read from a password
// file, as the docs set a station up. The server is stopped under it, so
// each test runs on a cluster of its own.
class KestImportOnTheServer : public KestImportProcess {
 protected:
  void TearDown() override {
    {
      runtime::BatonLock lock;
      for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
      for (const files::Declaration* d : {&collector::W, &collector::WS, &collector::WH, &IMPR}) files::Close(*d);
    }
    if (!role_.empty()) {
      // the schema goes back to the superuser, so that the role can go
      EXPECT_EQ(schema_.Query("REASSIGN OWNED BY " + role_ + " TO CURRENT_USER; DROP OWNED BY " + role_ +
                              "; DROP ROLE " + role_),
                "");
      role_.clear();
    }
    schema_.Drop();
    ::unsetenv("PGPASSFILE");
    KestImportProcess::TearDown();
  }

  // Moves the data set and the hand-over tables to a schema of the test's
  // own, owned by a role of the test's own that logs in with a password only
  // the password file holds: false when the server cannot be had (the caller
  // skips). The role is a member of the cluster's password role, which the
  // cluster lets in by password alone and grants what a station may do; a
  // role of its own keeps tests that run at once from changing each other's
  // password.
  bool MoveToServer() {
    if (schema_.Make().empty()) return false;
    const char* group = std::getenv("KEST_TEST_PG_PASSWORD_ROLE");
    if (group == nullptr || *group == '\0') return ADD_FAILURE() << "no password role on the test server", false;
    std::random_device rd;
    password_ = "Kp-" + std::to_string(rd()) + "-" + std::to_string(rd());
    role_ = std::string(group) + "_" + std::to_string(::getpid()) + "_" + std::to_string(rd() % 100000);
    EXPECT_EQ(schema_.Query("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + password_ + "' IN ROLE " + group), "");
    const std::string& role = role_;
    EXPECT_EQ(schema_.Query("DO $$ BEGIN EXECUTE format('ALTER SCHEMA %I OWNER TO " + role +
                            "', current_schema()); END $$"),
              "");
    const std::string passFile = dir_ + "pgpass";
    std::ofstream(passFile) << "*:*:*:" << role << ":" << password_ << "\n";
    std::filesystem::permissions(passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", passFile.c_str(), 1);  // the test's own sessions and kest-import's
    server_ = "postgresql:" + schema_.Settings() + " user=" + role;
    {
      runtime::BatonLock lock;
      for (const files::Declaration* d : core::AllDeclarations()) files::Close(*d);
      for (const auto& v : core::DataPathValues()) *v.variable = server_ + "/" + std::string(v.default_name);
    }
    handOverAt_ = server_ + "/";
    FillDataSet();
    return !HasFatalFailure();
  }
  // kest-import's command line on the server's data set.
  std::vector<std::string> ServerArguments(const std::vector<std::string>& handOver) const {
    std::vector<std::string> args = Arguments(handOver);
    args[2] = server_;  // --data
    return args;
  }
  pid_t StartOnServer(const std::vector<std::string>& handOver, const std::string& log) const {
    return StartWith(ServerArguments(handOver), log);
  }
  // The runs marked as imported, as the server's table holds them ("" when
  // it cannot be read).
  std::string MarksOnTheServer() const { return schema_.Query("SELECT count(*) FROM \"impruns.tps\""); }
  // The server started again with the settings it was first started with.
  static int StartServerAgain() {
    return files::testing::PgCtl(
        {"-w", "-t", "120", "-l", std::string(std::getenv("KEST_TEST_PG_DATA")) + "/../server.log", "restart"});
  }

  files::testing::ServerSchema schema_;
  std::string server_, password_;
  std::string role_;  // the test's own login role, made by MoveToServer
};

// The server stopped at once in the middle of an import: kest-import ends
// with a failure, each failed run says which server and table and why,
// nothing of the server's client library reaches standard error raw, the
// password nowhere; started again, the next import takes the runs left and
// every run stands once, with its mark. The hand-over files on the server
// (collectors that report to it) and in a folder (collectors that write a
// shared folder).
TEST_F(KestImportOnTheServer, AServerStoppedUnderAnImportLeavesEachRunWholeOrForTheNextImport) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN();
  ASSERT_TRUE(MoveToServer());
  // enough runs that the import is still under way when the first mark is
  // seen, however loaded the machine
  constexpr int kRuns = 120;
  struct Case {
    const char* what;
    bool handOverOnServer;
    const char* set;
    const char* prefix;  // of the computers' names
  } cases[] = {
      {"hand-over tables on the server", true, "s", "S-"},
      {"hand-over files in a folder", false, "f", "F-"},
  };
  const std::regex table(R"((таблица|таблицы) [a-z0-9_!]+\.tps)");  // bytes: no UTF-8 in brackets
  const std::string server = "сервер kest_test@" + std::string(std::getenv("KEST_TEST_PG_SOCKET"));
  auto named = [&](const std::string& line) {
    return line.find(server) != std::string::npos && std::regex_search(line, table) &&
           (line.find("соединение потеряно") != std::string::npos ||
            line.find("сервер недоступен") != std::string::npos);
  };
  size_t expected = 0;  // runs of the cases so far
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handOverAt_ = c.handOverOnServer ? server_ + "/" : dir_;
    const auto set = HandOver(c.set, c.prefix, kRuns);
    const std::string log = dir_ + c.set + ".log";
    const std::string marksBefore = std::to_string(expected);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = StartOnServer(set, log);
    std::string marks;
    for (bool seen = false; !seen;) {
      marks = MarksOnTheServer();
      seen = !marks.empty() && marks != marksBefore && marks.rfind("error", 0) != 0;
      int status = 0;
      if (!seen && ::waitpid(pid, &status, WNOHANG) == pid)
        FAIL() << "kest-import ended before a run was marked: " << Read(log);
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
        ::kill(pid, SIGKILL);
        Wait(pid);
        FAIL() << "no run marked after a minute: " << marks << "\n" << Read(log);
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(files::testing::PgCtl({"-m", "immediate", "-w", "stop"}), 0);
    const auto stopped = std::chrono::steady_clock::now();
    const int status = Wait(pid, 60);
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    const std::string said = Read(log);
    const size_t marked = std::stoul(marks) - expected;
    std::printf("%s: server stopped with %zu of %d runs marked; kest-import ended %.2f s later with %d\n", c.what,
                marked, kRuns, after, status);
    // 1: the runs from there on failed, each on its line; 2: the failure
    // fell on drawing a number, which stops the program
    EXPECT_TRUE(status == kImportPartly || status == kImportNothing) << said;

    // Each line is one of the program's own, a run's or kest-import's: the
    // server's client library has no say of its own there, its texts come
    // folded into ours. Each failure names the server (its socket), the
    // table and the reason; a standard warning whose text has no room for
    // the reason (a journal row refused) is followed by the run's line
    // that does. No line holds the password.
    const std::regex runLine(std::string(c.prefix) + R"(\d+ \(run \d+\): .*)");
    std::vector<std::string> lines;
    {
      std::istringstream in(said);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    int failedRuns = 0, failures = 0;
    size_t importedFirst = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      SCOPED_TRACE(line);
      EXPECT_TRUE(line.rfind("kest-import: ", 0) == 0 || std::regex_match(line, runLine));
      EXPECT_EQ(line.find('\t'), std::string::npos);
      EXPECT_EQ(line.find(password_), std::string::npos);
      importedFirst += line.find("): imported (") != std::string::npos;
      const bool runFailed = line.find("): failed: ") != std::string::npos;
      failedRuns += runFailed;
      if (!runFailed && line.find("stopped: ") == std::string::npos && line.find("Ошибка") == std::string::npos)
        continue;
      if (++failures <= 2) std::printf("  %s\n", line.c_str());
      if (named(line)) continue;
      EXPECT_FALSE(runFailed) << "a failed run without the server, the table or the reason";
      EXPECT_TRUE(i + 1 < lines.size() && std::regex_match(lines[i + 1], runLine) && named(lines[i + 1]))
          << "a warning without the reason, and no run's line with it after it";
    }
    EXPECT_GT(failures, 0) << said;
    if (status == kImportPartly) {
      EXPECT_GT(failedRuns, 0) << said;
      EXPECT_NE(said.find(", " + std::to_string(failedRuns) + " failed\n"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("\nkest-import: stopped: "), std::string::npos) << said;
    }

    // Started again: the runs left are imported, those before counted as
    // imported before, and every run stands once, whole, with its mark.
    ASSERT_EQ(StartServerAgain(), 0);
    ASSERT_EQ(Wait(StartOnServer(set, log)), 0) << Read(log);
    const std::string again = Read(log);
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(
        again, counts,
        std::regex(R"((\d+) runs found: (\d+) imported, 0 updated, 0 queued, \d+ skipped \((\d+) imported before\), 0 failed)")))
        << again;
    EXPECT_EQ(std::stoi(counts[1]), kRuns);
    EXPECT_EQ(std::stoi(counts[2]) + std::stoi(counts[3]), kRuns) << again;
    // those said imported before the stop, and at most the one whose
    // commit was under way: its answer was lost with the server
    EXPECT_GE(std::stoul(counts[3]), std::max(importedFirst, marked)) << again;
    EXPECT_LE(std::stoul(counts[3]), importedFirst + 1) << said << again;
    EXPECT_GT(std::stoi(counts[2]), 0) << "the import was under way when the server stopped";
    EXPECT_EQ(again.find(password_), std::string::npos);
    expected += kRuns;
    size_t computers = 0;
    ExpectWholeRuns(&computers);
    EXPECT_EQ(computers, expected);
    EXPECT_EQ(MarksOnTheServer(), std::to_string(expected));
    ASSERT_EQ(Wait(StartOnServer(set, log)), 0) << Read(log);
    EXPECT_NE(Read(log).find("0 imported, 0 updated, 0 queued, " + std::to_string(kRuns) + " skipped (" +
                             std::to_string(kRuns) + " imported before)"),
              std::string::npos)
        << Read(log);
  }
}

// ---------------------------------------------------------------- a site's programs on a server

// The site's programs reaching the test cluster over TCP with TLS
// verify-full, as docs/files.md ("Setting it up") sets a site up, with
// password files and service files of the test's own.
class SiteOnTheServer : public KestImportOnTheServer {
 protected:
  void SetUp() override {
    KestImportOnTheServer::SetUp();
    const char* port = std::getenv("KEST_TEST_PG_PORT");
    if (port == nullptr || admin_.Make().empty()) {
      files::testing::SkipWithoutServer();
      GTEST_SKIP();
    }
    port_ = port;
    ca_ = std::getenv("KEST_TEST_PG_CA");
    InstallCollector();
  }
  void TearDown() override {
    ::unsetenv("PGSERVICEFILE");
    for (const std::string& sql : cleanup_) admin_.Query(sql);
    admin_.Drop();
    KestImportOnTheServer::TearDown();
  }
  // libpq settings over TCP with TLS verify-full.
  std::string Tcp(const std::string& user, const std::string& database) const {
    return "host=localhost port=" + port_ + " dbname=" + database + " user=" + user +
           " sslmode=verify-full sslrootcert=" + ca_;
  }
  // The lines of the cluster's log that hold text.
  static int Logged(const std::string& text) {
    std::ifstream log(std::string(std::getenv("KEST_TEST_PG_DATA")) + "/../server.log");
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find(text) != std::string::npos;
    return n;
  }
  // dranvel's settings naming the hand-over tables of the server given.
  void CollectInto(const std::string& server, int retry_seconds = 30) const {
    std::ofstream(dir_ + "bin/dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << server << "/w.tps\nWSoft=" << server
                                            << "/ws.tps\nWHard=" << server << "/wh.tps\n[SERVER]\nRetrySeconds="
                                            << retry_seconds << "\n";
  }
  // The data set on the server (MoveToServer), and the hand-over tables
  // beside it, made as the administrator makes them.
  void MoveToServerWithHandOverTables() {
    ASSERT_TRUE(MoveToServer());
    collector::DataFileName_W = server_ + "/w.tps";
    collector::DataFileName_WS = server_ + "/ws.tps";
    collector::DataFileName_WH = server_ + "/wh.tps";
    for (const files::Declaration* f : {&collector::W, &collector::WS, &collector::WH}) {
      runtime::BatonLock lock;
      files::Create(*f);
      ASSERT_EQ(files::ErrorCode(), 0) << files::FileErrorText();
    }
  }
  // A command-line program of the site run against a server's data set
  // (and hand-over tables): its exit status, what it said.
  struct Program {
    const char* name;
    std::function<int(const std::string& server, std::string* said)> run;
  };
  // dranvel (waiting retry_seconds for a server out of reach), kest-import
  // and kest-migrate (moving the data set off the server).
  std::vector<Program> CommandLinePrograms(int retry_seconds) {
    return {
        {"dranvel",
         [this, retry_seconds](const std::string& server, std::string* said) {
           CollectInto(server, retry_seconds);
           return Collect(testing::Workstation{"PC-1", {"Program 0"}, {{"Device 0", "System"}}}, said);
         }},
        {"kest-import",
         [this](const std::string& server, std::string* said) {
           return Exec({KEST_IMPORT_EXE, "--data", server, "--ini", dir_ + "kest.INI", "--runs", server + "/w.tps",
                        "--software", server + "/ws.tps", "--devices", server + "/wh.tps"},
                       nullptr, {}, said);
         }},
        {"kest-migrate",
         [this](const std::string& server, std::string* said) {
           std::vector<std::string> env = MigrateEnvironment();
           std::filesystem::create_directories(dir_ + "moved");
           return Exec({KEST_MIGRATE_EXE, server, dir_ + "moved", "--overwrite"}, &env, {}, said);
         }},
    };
  }
  std::vector<std::string> MigrateEnvironment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("KEST_DATA_OWNER=" + std::string(core::DefaultOwnerPassword));
    env.push_back(std::string(core::kOwnerKeyVariable) + "=" + dir_ + "owner.keys");
    return env;
  }

  // Names of roles and databases of this test's own: the process and the
  // test's number in it.
  static std::string Tag() {
    static int serial = 0;
    return std::to_string(::getpid()) + "_" + std::to_string(++serial);
  }

  files::testing::ServerSchema admin_;  // the cluster's superuser, for the set-up
  std::vector<std::string> cleanup_;
  std::string port_, ca_;
};

// A login the server refuses (a wrong password) and a database it does not
// have fail at once in every program of a site, tried once: the server's
// log holds one refusal for each run, and the program's message names the
// server as database@host and the server's reason.
TEST_F(SiteOnTheServer, ARefusedLoginOrAMissingDatabaseIsTriedOnceByEveryProgram) {
  const std::string tag = Tag();
  const std::string role = "kest_wrong_" + tag;
  ASSERT_EQ(admin_.Query("CREATE ROLE " + role + " LOGIN PASSWORD 'the-right-one'"), "");
  cleanup_.push_back("DROP ROLE " + role);
  const std::string passFile = dir_ + "wrong.pgpass";
  std::ofstream(passFile) << "*:*:*:" << role << ":not-the-right-one\n";
  std::filesystem::permissions(passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string missing = "kest_missing_" + tag;
  struct Case {
    const char* what;
    std::string settings, database, logged, reason;
  } cases[] = {
      {"a wrong password", Tcp(role, "kest_test") + " passfile=" + passFile, "kest_test",
       "password authentication failed for user \"" + role + "\"", "password authentication failed"},
      {"a database the server does not have",
       Tcp("kest", missing) + " passfile=" + std::getenv("KEST_TEST_PG_PASSFILE"), missing,
       "database \"" + missing + "\" does not exist", "does not exist"},
  };
  std::vector<Program> programs = CommandLinePrograms(30);
  programs.push_back(
      {"kest",  // its open of the items, as at its start
       [&](const std::string& server, std::string* said) {
         {
           runtime::BatonLock lock;
           core::DataFileName_HARD = server + "/hard.tps";
         }
         drv().QueueMessageAnswer(runtime::button::Ok);
         drv().Start([] { core::FileOpen_HRD(); });
         EXPECT_TRUE(drv().WaitAllEnded(std::chrono::seconds(60)));
         for (const runtime::MessageArgs& m : drv().messages()) *said += m.text + "\n";
         return static_cast<int>(drv().halts().size());
       }});
  for (const Case& c : cases) {
    for (const Program& p : programs) {
      SCOPED_TRACE(std::string(c.what) + ", " + p.name);
      const std::string server = "postgresql:" + c.settings;
      const int before = Logged(c.logged);
      std::string said;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_NE(p.run(server, &said), 0) << said;
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, 8) << "failed at once, no wait of ten seconds or more";
      EXPECT_EQ(Logged(c.logged) - before, 1) << said;
      EXPECT_NE(said.find(c.database + "@localhost:" + port_), std::string::npos) << said;
      EXPECT_NE(said.find(c.reason), std::string::npos) << said;
      EXPECT_EQ(said.find("not-the-right-one"), std::string::npos);
      EXPECT_EQ(said.find("Нажмите"), std::string::npos) << said;
    }
  }
}

// The set-up of docs/files.md done as written, over TCP with TLS
// verify-full: the stations' role owning the database, the locks and
// temporary tables left to it, service and password files, the hand-over
// tables made by one run of dranvel under the stations' role (which records
// that machine as a run), the collectors' role and its grants; then
// collectors under that role, kest-migrate of a data set onto the server
// (into a folder that exists) and kest-import of every run. A server whose
// certificate the CA does not vouch for is refused.
TEST_F(SiteOnTheServer, TheSetUpOfTheDocsWorksOverVerifiedTls) {
  const std::string tag = Tag();
  const std::string station = "kest_station_" + tag, collector = "kest_collector_" + tag, db = "kest_docs_" + tag;
  const std::string stationPassword = "Ks-" + tag + "-station", collectorPassword = "Kc-" + tag + "-collector";
  // createuser --pwprompt kest_station; createdb --owner=kest_station kest
  ASSERT_EQ(admin_.Query("CREATE ROLE " + station + " LOGIN PASSWORD '" + stationPassword + "'"), "");
  ASSERT_EQ(admin_.Query("CREATE DATABASE " + db + " OWNER " + station), "");
  cleanup_ = {"DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", "DROP ROLE IF EXISTS " + collector,
              "DROP ROLE IF EXISTS " + station};
  // As the administrator, in the new database: the advisory locks and
  // temporary tables for the stations' role only.
  const std::string adminOfDb =
      "host=" + std::string(std::getenv("KEST_TEST_PG_SOCKET")) + " port=" + port_ + " user=kest dbname=" + db;
  auto asAdmin = [&](const std::string& sql) {
    PGconn* c = PQconnectdb(adminOfDb.c_str());
    std::string out = PQstatus(c) == CONNECTION_OK ? "" : PQerrorMessage(c);
    if (out.empty()) {
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) out = PQresultErrorMessage(r);
      PQclear(r);
    }
    PQfinish(c);
    return out;
  };
  ASSERT_EQ(asAdmin("DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT oid::regprocedure FROM pg_proc WHERE "
                    "proname LIKE 'pg\\_%advisory\\_%' LOOP "
                    "EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); "
                    "EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO " + station + "', f); END LOOP; END $$; "
                    "REVOKE TEMPORARY ON DATABASE " + db + " FROM PUBLIC; "
                    "GRANT TEMPORARY ON DATABASE " + db + " TO " + station),
            "");
  // Each station's ~/.pg_service.conf and ~/.pgpass.
  const std::string services = dir_ + "pg_service.conf", passFile = dir_ + "site.pgpass";
  for (const auto& [name, user] : {std::pair{std::string("kest"), station}, std::pair{std::string("kest_collector"), collector}}) {
    std::ofstream(services, std::ios::app) << "[" << name << "]\nhost=localhost\nport=" << port_ << "\ndbname=" << db
                                           << "\nuser=" << user << "\nsslmode=verify-full\nsslrootcert=" << ca_ << "\n";
  }
  std::ofstream(passFile) << "localhost:" << port_ << ":" << db << ":" << station << ":" << stationPassword << "\n"
                          << "localhost:" << port_ << ":" << db << ":" << collector << ":" << collectorPassword << "\n";
  std::filesystem::permissions(passFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ::setenv("PGSERVICEFILE", services.c_str(), 1);
  ::setenv("PGPASSFILE", passFile.c_str(), 1);

  // One run of dranvel under the stations' role makes the hand-over tables,
  // and records this machine as a run.
  CollectInto("postgresql:service=kest");
  std::string said;
  ASSERT_EQ(Collect(testing::Workstation{"ADMIN-PC", {"Program 0"}, {{"Device 0", "System"}}}, &said), 0) << said;
  // The collectors' role and its grants.
  ASSERT_EQ(asAdmin("CREATE ROLE " + collector + " LOGIN PASSWORD '" + collectorPassword + "'; "
                    "GRANT USAGE ON SCHEMA public TO " + collector + "; "
                    "GRANT SELECT ON public._kest_tables TO " + collector + "; "
                    "GRANT SELECT, INSERT, UPDATE ON public.\"w.tps\", public.\"ws.tps\", public.\"wh.tps\" TO " +
                    collector),
            "");
  // The workstations under it, over verified TLS.
  CollectInto("postgresql:service=kest_collector");
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(Collect(testing::Workstation{"PC-" + std::to_string(i), {"Program 0", "Program 1"}, {{"Device 0", "System"}}},
                      &said),
              0)
        << said;
  }
  // The collectors' role: no tables of its own (PostgreSQL 15 and later),
  // no advisory lock, no temporary table; its sessions are TLS.
  PGconn* c = PQconnectdb("service=kest_collector");
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  for (const char* sql : {"CREATE TABLE public.mine (x int)", "SELECT pg_advisory_lock(1)", "CREATE TEMP TABLE t (x int)"}) {
    PGresult* r = PQexec(c, sql);
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    EXPECT_STREQ(state != nullptr ? state : "ok", "42501") << sql;
    PQclear(r);
  }
  PGresult* ssl = PQexec(c, "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
  EXPECT_STREQ(PQgetvalue(ssl, 0, 0), "t");
  PQclear(ssl);
  PQfinish(c);

  // kest-migrate moves the station's data set onto the server; the target
  // folder of a move back must exist.
  std::vector<std::string> env = MigrateEnvironment();
  ASSERT_EQ(Exec({KEST_MIGRATE_EXE, dir_, "postgresql:service=kest"}, &env, {}, &said), 0) << said;
  EXPECT_NE(Exec({KEST_MIGRATE_EXE, "postgresql:service=kest", dir_ + "no-such-folder"}, &env, {}, &said), 0) << said;
  // kest-import takes every run, the administrator's machine too, reading
  // the hand-over tables as the stations' role; the collectors' role may
  // not hold them open (no advisory locks), and the refusal says so.
  const std::vector<std::string> asCollector = {"--collector-ini", dir_ + "bin/dranvel.ini"};
  const std::vector<std::string> asStation = {"--runs", "postgresql:service=kest/w.tps", "--software",
                                              "postgresql:service=kest/ws.tps", "--devices",
                                              "postgresql:service=kest/wh.tps"};
  std::vector<std::string> import = {KEST_IMPORT_EXE, "--data", "postgresql:service=kest", "--ini", dir_ + "kest.INI",
                                     "--department", "0010", "--type", "1", "--add-new"};
  std::vector<std::string> refused = import;
  refused.insert(refused.end(), asCollector.begin(), asCollector.end());
  EXPECT_EQ(Exec(refused, nullptr, {}, &said), kImportNothing) << said;
  EXPECT_NE(said.find("pg_try_advisory_lock"), std::string::npos) << said;
  import.insert(import.end(), asStation.begin(), asStation.end());
  ASSERT_EQ(Exec(import, nullptr, {}, &said), 0) << said;
  EXPECT_NE(said.find("4 runs found: 4 imported"), std::string::npos) << said;
  EXPECT_NE(said.find("ADMIN-PC"), std::string::npos) << said;

  // A CA that does not vouch for the server's certificate: refused.
  const std::string otherCa = dir_ + "other-ca";
  ASSERT_EQ(files::testing::Spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                   "-nodes", "-days", "2", "-subj", "/CN=another CA", "-keyout", otherCa + ".key",
                                   "-out", otherCa + ".crt"}),
            0);
  PGconn* wrong = PQconnectdb(("service=kest sslrootcert=" + otherCa + ".crt").c_str());
  EXPECT_NE(PQstatus(wrong), CONNECTION_OK);
  EXPECT_NE(std::string(PQerrorMessage(wrong)).find("certificate verify failed"), std::string::npos)
      << PQerrorMessage(wrong);
  PQfinish(wrong);
}

// Collectors killed in the middle of their runs while the others go on and
// kest-import imports again and again beside them, all on one server: a
// run is whole or absent (a killed run's rows are all there or none, and
// it never looks finished), and kest-import only ever takes whole runs
// (every computer it made has all its programs and parts). The victims
// report under a role of their own, so that the server tells when each is
// inside its programs' or its devices' transaction, rows written.
TEST_F(SiteOnTheServer, CollectorsKilledMidRunLeaveWholeRunsOrNoneAndAnImportBesideThemTakesWholeRunsOnly) {
  ASSERT_NO_FATAL_FAILURE(MoveToServerWithHandOverTables());
  // A victim reports under a role of its own, so that the server tells
  // when it is inside its transaction on a table, rows written.
  const std::string tag = Tag();
  auto victim = [&](int i) {
    const std::string role = "kest_victim_" + tag + "_" + std::to_string(i);
    EXPECT_EQ(admin_.Query("CREATE ROLE " + role + " LOGIN"), "");
    cleanup_.push_back("DROP OWNED BY " + role + "; DROP ROLE " + role);
    EXPECT_EQ(schema_.Query("DO $$ BEGIN EXECUTE format('GRANT USAGE ON SCHEMA %I TO " + role +
                            "', current_schema()); EXECUTE format('GRANT SELECT ON %I._kest_tables TO " + role +
                            "', current_schema()); EXECUTE format('GRANT SELECT, INSERT, UPDATE ON %I.\"w.tps\", "
                            "%I.\"ws.tps\", %I.\"wh.tps\" TO " + role +
                            "', current_schema(), current_schema(), current_schema()); END $$"),
              "");
    const std::string folder = "victim" + std::to_string(i), at = "postgresql:" + schema_.Settings() + " user=" + role;
    std::filesystem::create_directories(dir_ + folder);
    std::filesystem::create_hard_link(dir_ + "bin/dranvel", dir_ + folder + "/dranvel");
    std::ofstream(dir_ + folder + "/dranvel.ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << at << "/w.tps\nWSoft=" << at
                                                  << "/ws.tps\nWHard=" << at << "/wh.tps\n";
    return std::pair{folder, role};
  };
  CollectInto(server_);
  auto names = [](const char* what, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(std::string(what) + " " + std::to_string(i));
    return out;
  };
  auto devices = [](int n) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < n; ++i) out.emplace_back("Device " + std::to_string(i), "System");
    return out;
  };
  constexpr int kCrowd = 16, kVictims = 3, kRows = 300, kParts = 30, kLong = 5000;
  // Started with its settings and a store of its own, not waited for; a
  // process the test leaves is killed at its end.
  struct Started {
    std::vector<pid_t> pids;
    ~Started() {
      for (pid_t pid : pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } left;
  auto start = [&](const std::string& folder, const testing::Workstation& ws) {
    std::vector<std::string> env = WorkstationEnvironment(ws);
    std::vector<char*> envp = collector::testing::EnvironmentPointers(env);
    std::string program = dir_ + folder + "/dranvel", log = dir_ + ws.name + ".log";
    char* argv[] = {program.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) ::dup2(fd, 2);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    left.pids.push_back(pid);
    return pid;
  };
  auto reap = [&](pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    left.pids.erase(std::find(left.pids.begin(), left.pids.end(), pid));
    return status;
  };
  std::vector<pid_t> crowd;
  for (int i = 0; i < kCrowd; ++i)
    crowd.push_back(start("bin", testing::Workstation{"C-" + std::to_string(i), names("Program", kRows), devices(kParts)}));
  // kest-import, one after another, beside them.
  const std::vector<std::string> handOver = {"--runs", server_ + "/w.tps", "--software", server_ + "/ws.tps",
                                             "--devices", server_ + "/wh.tps", "--add-new"};
  std::atomic<bool> done{false};
  std::atomic<int> imports{0}, badImports{0};
  std::thread importer([&] {
    while (!done) {
      const std::string log = dir_ + "import-" + std::to_string(imports) + ".log";
      if (Wait(StartOnServer(handOver, log)) != 0) {
        ++badImports;
        std::fprintf(stderr, "%s", Read(log).c_str());
      }
      ++imports;
    }
  });
  // Each victim is killed once it has written rows in its transaction on
  // the table of its phase (it holds the table's row lock mode there).
  struct Phase {
    const char* table;
    int programs, parts;
  } phases[] = {{"ws.tps", kLong, kParts}, {"wh.tps", kRows, kLong}};
  int killed = 0, serial = 0;
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.table);
    for (int i = 0; i < kVictims; ++i, ++serial) {
      const auto [folder, role] = victim(serial);
      const pid_t pid = start(folder, testing::Workstation{"V-" + std::to_string(serial), names("Program", phase.programs),
                                                          devices(phase.parts)});
      const std::string writing =
          "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE a.usename = '" + role +
          "' AND l.mode = 'RowExclusiveLock' AND l.relation = to_regclass(quote_ident(current_schema()) || '.\"" +
          phase.table + "\"')";
      bool inside = false;
      for (int tries = 0; tries < 30000 && !inside; ++tries) {
        inside = schema_.Query(writing) == "1";
        if (!inside) usleep(1000);
      }
      EXPECT_TRUE(inside) << "the victim inside its transaction on " << phase.table;
      ::kill(pid, SIGKILL);
      killed += WIFSIGNALED(reap(pid)) ? 1 : 0;
    }
  }
  for (pid_t pid : crowd) {
    const int status = reap(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a collector not killed records its run";
  }
  done = true;
  importer.join();
  const std::string last = dir_ + "import-last.log";
  EXPECT_EQ(Wait(StartOnServer(handOver, last)), 0) << Read(last);
  EXPECT_EQ(badImports, 0);
  EXPECT_EQ(killed, 2 * kVictims) << "each victim died under way";

  // Every run: whole or absent.
  std::map<std::string, int> ws, wh;
  auto counts = [&](const char* table, std::map<std::string, int>* into) {
    const std::string list = schema_.Query(std::string("SELECT coalesce(string_agg(\"ID\" || ':' || n, ','), '') FROM "
                                                       "(SELECT \"ID\", count(*) n FROM \"") + table +
                                           "\" GROUP BY \"ID\") c");
    std::istringstream in(list);
    for (std::string one; std::getline(in, one, ',');)
      (*into)[one.substr(0, one.find(':'))] = std::stoi(one.substr(one.find(':') + 1));
  };
  counts("ws.tps", &ws);
  counts("wh.tps", &wh);
  const std::string runs =
      schema_.Query("SELECT string_agg(\"ID\" || ':' || \"RETURNCODE\" || ':' || \"COMPUTERNAME\", ',') FROM \"w.tps\"");
  std::istringstream in(runs);
  std::set<std::string> finished;
  int underWay = 0, programsOnly = 0;
  for (std::string one; std::getline(in, one, ',');) {
    SCOPED_TRACE(one);
    const std::string id = one.substr(0, one.find(':'));
    const std::string rest = one.substr(one.find(':') + 1);
    const int programs = ws.count(id) ? ws[id] : 0, parts = wh.count(id) ? wh[id] : 0;
    if (rest.rfind("0:", 0) == 0) {
      finished.insert(rest.substr(rest.find(':') + 1));
      EXPECT_EQ(programs, kRows);
      EXPECT_EQ(parts, kParts);
    } else {
      ++underWay;
      // Killed in the programs' transaction: nothing; in the devices':
      // the programs whole and no device.
      EXPECT_TRUE((programs == 0 && parts == 0) || (programs == kRows && parts == 0)) << programs << " " << parts;
      programsOnly += programs == kRows;
    }
  }
  EXPECT_EQ(underWay, 2 * kVictims);
  EXPECT_EQ(programsOnly, kVictims);
  std::set<std::string> everyone;
  for (int i = 0; i < kCrowd; ++i) everyone.insert("C-" + std::to_string(i));
  EXPECT_EQ(finished, everyone);

  // The computers kest-import made: exactly the finished runs, each whole.
  std::map<std::string, std::string> hidOf, idOf;
  std::map<std::string, int> programsOf, partsOf;
  for (const Record& r : All(HRD)) {
    if (r.at("HRD:TREELEVEL") == "1") {
      hidOf[r.at("HRD:COMPUTERNAME")] = r.at("HRD:HID");
      idOf[r.at("HRD:COMPUTERNAME")] = r.at("HRD:ID");
    } else {
      ++partsOf[r.at("HRD:ID").substr(0, 4)];
    }
  }
  for (const Record& r : All(SFT)) ++programsOf[r.at("SFT:HARD:ID")];
  std::set<std::string> made;
  for (const auto& [name, hid] : hidOf) {
    SCOPED_TRACE(name);
    made.insert(name);
    EXPECT_EQ(programsOf[hid], kRows);
    EXPECT_EQ(partsOf[idOf[name]], kParts);
  }
  EXPECT_EQ(made, finished);
  std::printf("%d collectors killed inside their programs' transaction, %d inside their devices', %zu runs recorded, "
              "%d imports beside them\n",
              underWay - programsOnly, programsOnly, finished.size(), imports.load());
}

// A server's failure as every command-line program of a site prints it:
// whole (the end of the server's reason is there, nothing cut to a field's
// width), with the server as database@host, no code of the driver's after
// a server's text, nothing of a button to press; a table of another layout
// is refused naming the field and its types.
TEST_F(SiteOnTheServer, EveryCommandLineProgramPrintsAServersFailureWhole) {
  ASSERT_NO_FATAL_FAILURE(MoveToServerWithHandOverTables());
  const std::string away = "postgresql:host=localhost port=1 dbname=kest_test user=kest sslmode=disable";
  struct Case {
    const char* what;
    std::string server;
    std::string change;  // SQL that sets the case up
    std::vector<std::string> says;
  } cases[] = {
      {"the server out of reach", away, "", {"kest_test@localhost:1", "Connection refused", "TCP/IP connections"}},
      {"a layout changed on the server", server_,
       "UPDATE _kest_tables SET signature = regexp_replace(signature, ';([A-Z_]+):T[0-9]+\\.', ';\\1:T999.') "
       "WHERE name IN ('w.tps', 'hard.tps')",
       {"в таблице STRING(999), в описании STRING(", "описание таблицы отличается от записанного"}},
  };
  // dranvel waits a second for the server out of reach.
  const std::vector<Program> programs = CommandLinePrograms(1);
  for (const Case& c : cases) {
    if (!c.change.empty()) {
      ASSERT_EQ(schema_.Query(c.change), "");
    }
    for (const Program& p : programs) {
      SCOPED_TRACE(std::string(c.what) + ", " + p.name);
      std::string said;
      EXPECT_NE(p.run(c.server, &said), 0) << said;
      for (const std::string& part : c.says) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
      EXPECT_EQ(said.find("(0)"), std::string::npos) << said;
      EXPECT_EQ(said.find("Нажмите"), std::string::npos) << said;
      EXPECT_EQ(said.find("stopped: \n"), std::string::npos) << said;
      if (std::getenv("KEST_SHOW_LINES") != nullptr) std::printf("%s", said.c_str());
    }
  }
}

}  // namespace
}  // namespace kest::import
