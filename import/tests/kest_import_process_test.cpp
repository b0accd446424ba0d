// kest-import as cron starts it: a process of its own on the data of this
// test. Two processes importing at once draw distinct numbers, and a kill
// at any moment leaves every run imported and marked, or untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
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
    core::DataOwner = core::DefaultOwnerPassword;  // what kest-import takes without parameters
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}},
                     {{"TYP:ID", "10"}, {"TYP:NAME", "Плата"}, {"TYP:ICON", "7"}}});
    std::vector<Record> mappings;
    for (int i = 0; i < kPrograms; ++i)
      mappings.push_back({{"HWIZ:NAME", "Program " + std::to_string(i)}, {"HWIZ:SOFTID", std::to_string(40 + i)}});
    for (int i = 0; i < kDevices; ++i)
      mappings.push_back({{"HWIZ:NAME", "Device " + std::to_string(i)}, {"HWIZ:TYPEID", "10"}, {"HWIZ:VENDID", "0"}});
    Fill(core::HWIZ, mappings);
  }

  // A set of hand-over files of `runs` finished runs, computers prefix0 ...
  std::vector<std::string> HandOver(const std::string& set, const std::string& prefix, int runs) {
    collector::DataFileName_W = dir_ + set + "w.tps";
    collector::DataFileName_WS = dir_ + set + "ws.tps";
    collector::DataFileName_WH = dir_ + set + "wh.tps";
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

  pid_t Start(const std::vector<std::string>& handOver, const std::string& log) {
    std::vector<std::string> args{KEST_IMPORT_EXE, "--data", dir_, "--ini", dir_ + "kest.INI",
                                  "--department", "0010", "--type", "1", "--timeout", "60"};
    args.insert(args.end(), handOver.begin(), handOver.end());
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
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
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

TEST_F(KestImportProcess, TwoProcessesImportingAtOnceDrawDistinctNumbers) {
  const auto a = HandOver("a", "A-", 15);
  const auto b = HandOver("b", "B-", 15);
  const pid_t first = Start(a, dir_ + "a.log");
  const pid_t second = Start(b, dir_ + "b.log");
  EXPECT_EQ(Wait(first), 0) << Read(dir_ + "a.log");
  EXPECT_EQ(Wait(second), 0) << Read(dir_ + "b.log");
  size_t computers = 0;
  ExpectWholeRuns(&computers);
  EXPECT_EQ(computers, 30u);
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

TEST_F(KestImportProcess, AKillAtAnyMomentLeavesEachRunWholeOrUntouched) {
  const auto set = HandOver("k", "K-", 25);
  for (int delayMs : {0, 20, 40, 70, 100, 150, 220, 300}) {
    const pid_t pid = Start(set, dir_ + "k.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    ::kill(pid, SIGKILL);
    Wait(pid);
    ExpectWholeRuns();
    if (HasFailure()) FAIL() << "after a kill at " << delayMs << " ms";
  }
  EXPECT_EQ(Wait(Start(set, dir_ + "k.log")), 0) << Read(dir_ + "k.log");
  size_t computers = 0;
  ExpectWholeRuns(&computers);
  EXPECT_EQ(computers, 25u);
}

}  // namespace
}  // namespace kest::import
