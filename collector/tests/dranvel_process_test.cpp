// The real program: collectors started as processes at once, their exit
// status and their one line of reason, a live run on this machine, and the
// dump tool beside the run's own dump.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <functional>

#include "collector/dump.h"
#include "collector/handover/computer_name.h"
#include "collector/linux_devices.h"
#include "collector/live_machine.h"
#include "collector/open_data_file.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/settings/profile.h"

// Starts the built executables as separate processes and judges them by exit status, standard
// error and the rows they leave in the hand-over files. The Dranvel fixture adds starting and
// waiting to CollectorRun; the two are separate steps so that a test can have several collectors
// running before it waits for the first. Rows are read back only after the processes have ended.
// Settings are written before a start, and the machine to describe comes from a store file named
// in the environment, or from this computer when none is named.
extern char** environ;

namespace kest::collector {
namespace {
using namespace testing;

// The command goes through a shell, so callers quote the paths. Output is gathered until fread
// returns 0: 5000 bytes arrive as 4096 and then 904. A failed popen gives "", and the tool's exit
// status is not looked at, so callers have to judge by the text.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(CollectorRun, TheDumpToolPrintsWhatTheRunWrote) {
  UseDataDir();
  RememberNames();
  Collect(testing::BuildAlpha, "alpha");
  // Moves the test's clock on by 5,400,000 ms, an hour and a half, between the two runs.
  clock_->Advance(90 * 60 * 1000);
  Collect(testing::BuildBeta, "beta");
  const std::string dump = DumpHandoverFiles();
  const std::string tool = RunTool(std::string(DRANVEL_DUMP_EXE) + " '" + w_name() + "' '" +
                                   ws_name() + "' '" + wh_name() + "'");
  // Both dumps read the same files, so they have to agree byte for byte.
  EXPECT_EQ(tool, dump);
}

class Dranvel : public CollectorRun {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the copy needs its directory in place: copy_file creates
    // none.
    CollectorRun::SetUp();
    fs::copy_file(DRANVEL_EXE, program_);
    fs::permissions(program_, fs::perms::owner_all);
  }
  // Starts dranvel with the store file given (none: the live view); its
  // standard error goes to errors when one is named.
  pid_t Start(const std::string& store, const fs::path& errors = {}) {
    std::vector<std::string> env;
    // A store variable inherited from the tester's own shell is dropped; otherwise a run meant for
    // the live view would read that store, and a run with a store would carry the variable twice.
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with(settings::kMachineStoreVariable)) continue;
      env.emplace_back(*e);
    }
    if (!store.empty()) env.push_back(std::string(settings::kMachineStoreVariable) + "=" + store);
    // The pointers refer to the strings in `env`, so this comes after the last push_back, which
    // could move them.
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {program_.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = 0;
    // Returns without waiting for the child. Each pid goes to Wait once, which collects the exit
    // status.
    EXPECT_EQ(posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // One run of the program; its exit status, and its standard error.
  int RunOnce(const std::string& store, std::string* errors) {
    const fs::path log = dir_ / "stderr.txt";
    // The log is read only after the program has ended, when its text is complete.
    const int status = Wait(Start(store, log));
    *errors = ReadAll(log);
    fs::remove(log);
    return status;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives -1, so a crash matches neither 0 nor another exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(Dranvel, TwoCollectorsAtOnceGetDistinctRunsWithCompleteRows) {
  UseDataDir();
  RememberNames();
  // The files are made beforehand so that this test is about run numbers and rows alone; the race
  // to create the files has its own test below.
  for (const files::Declaration* f : {&W, &WS, &WH}) {
    files::Create(*f);
    ASSERT_EQ(files::ErrorCode(), 0);
  }
  const std::string alpha = WriteStore(dir_ / "alpha.store", testing::BuildAlpha).string();
  const std::string beta = WriteStore(dir_ / "beta.store", testing::BuildBeta).string();
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    // Both are started before either is waited for, so that they can overlap.
    const pid_t a = Start(alpha);
    const pid_t b = Start(beta);
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
  }
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 2u * kRounds);
  int alphas = 0;
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    const RunRecord& r = c.runs[i];
    SCOPED_TRACE(r.id);
    // Three rounds of two collectors must give the ids 1 to 6 in file order, with no gap and no
    // duplicate.
    EXPECT_EQ(r.id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(r.returncode, 0);
    // Which collector of a pair gets the lower id is left open, so the row's computer name decides
    // what to expect: 4 programs for alpha, 3 for beta. Only the total of alphas is fixed, at one
    // per round.
    const bool is_alpha = r.computer == "ALPHA-PC";
    alphas += is_alpha;
    EXPECT_TRUE(is_alpha || r.computer == "BETA-NT") << r.computer;
    EXPECT_EQ(c.software.at(r.id), is_alpha ? 4 : 3);
    EXPECT_EQ(c.devices.at(r.id), 4);
  }
  EXPECT_EQ(alphas, kRounds);
}

// Collectors started together on a directory without hand-over files: one
// of them makes each file, the others wait for it and open it; every run is
// recorded.
TEST_F(Dranvel, EightCollectorsAtOnceOnAnEmptyDirectoryRecordEightRuns) {
  UseDataDir();
  RememberNames();
  const std::string alpha = WriteStore(dir_ / "alpha.store", testing::BuildAlpha).string();
  constexpr int kRounds = 20;
  constexpr int kCollectors = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Every round starts without hand-over files again, because the race being tested happens only
    // while they are created. One round could miss an unlucky timing, hence 20 rounds of 8
    // processes.
    for (const std::string& e : DataEntries()) fs::remove(dir_ / "data" / e);
    std::vector<pid_t> pids;
    for (int i = 0; i < kCollectors; ++i) pids.push_back(Start(alpha));
    for (pid_t pid : pids) EXPECT_EQ(Wait(pid), 0);
    const Contents c = ReadContents();
    // Fewer than eight rows would mean that a collector lost its run, for instance by replacing a
    // file another had already written to.
    ASSERT_EQ(c.runs.size(), static_cast<std::size_t>(kCollectors));
    for (const RunRecord& r : c.runs) {
      EXPECT_EQ(r.returncode, 0);
      EXPECT_EQ(c.software.at(r.id), 4);
      EXPECT_EQ(c.devices.at(r.id), 4);
    }
  }
}

// Every run that records no finished run ends with a status that is not 0
// and one line on standard error saying why; a finished run, and a run the
// settings switch off, end with 0 and say nothing.
TEST_F(Dranvel, ExitStatusAndOneLineReason) {
  const std::string alpha = WriteStore(dir_ / "alpha.store", testing::BuildAlpha).string();
  const std::string d = (dir_ / "data").string();
  struct Case {
    const char* what;
    // Runs just before the program starts, after the data directory has been emptied, so a case
    // can put its own file there.
    std::function<void()> prepare;
    std::string store;
    int status;
    std::string said;  // what the one line holds; "" for no line at all
  };
  const std::vector<Case> cases = {
      {"finished run", [&] { UseDataDir(); }, alpha, 0, ""},
      {"switched off", [&] { WriteSettings("[CFG]\nHALT=1\n"); }, alpha, 0, ""},
      {"no dranvel.ini", [&] { fs::remove(dir_ / "bin" / "dranvel.ini"); }, alpha, kExitNoRun,
       "нет файла настроек " + program_ + ".ini"},
      {"missing directory",
       [&] { UseFiles(d + "/no/w.tps", d + "/no/ws.tps", d + "/no/wh.tps"); }, alpha, kExitNoRun,
       "не открыт файл " + d + "/no/w.tps"},
      {"not a data file",
       [&] {
         UseDataDir();
         WriteAll(dir_ / "data" / "ws.tps", "these are not the files you are looking for\n");
       },
       alpha, kExitNoRun, "не открыт файл " + d + "/ws.tps"},
      {"damaged store", [&] { UseDataDir(); }, (dir_ / "cut.store").string(), kExitNoRun,
       (dir_ / "cut.store").string() + ":3:"},
      {"missing store", [&] { UseDataDir(); }, (dir_ / "none.store").string(), kExitNoRun,
       (dir_ / "none.store").string() + ": no such file"},
  };
  // The third line is the damaged one: "zz" is not a hexadecimal number. The expected message
  // therefore holds ":3:" after the file's path.
  WriteAll(dir_ / "cut.store", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=\"1\"\n\"B\"=dword:zz\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows left by an earlier case would otherwise be counted for this one in the last check of
    // the loop.
    for (const std::string& e : DataEntries()) fs::remove(dir_ / "data" / e);
    c.prepare();
    RememberNames();
    std::string errors;
    EXPECT_EQ(RunOnce(c.store, &errors), c.status);
    if (c.said.empty()) {
      EXPECT_EQ(errors, "");  // nothing from the toolkit either
    } else {
      EXPECT_TRUE(errors.starts_with("dranvel: ")) << errors;
      EXPECT_NE(errors.find(c.said), std::string::npos) << errors;
      // Exactly one line break: a second message, or a line without its end, fails here.
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    }
    const Contents contents = ReadContents();
    // A recorded run must agree with the exit status: return code 0 goes with status 0, any other
    // code with a failure. Cases that record no run pass this trivially.
    for (const RunRecord& r : contents.runs) EXPECT_EQ(r.returncode == 0, c.status == 0);
  }
}

// The example settings file lies beside the program, switched off until an
// administrator names the files.
TEST(DranvelExample, SettingsFileLiesBesideTheProgram) {
  const std::string ini = (fs::path(DRANVEL_EXE).parent_path() / "dranvel.ini").string();
  ASSERT_TRUE(fs::exists(ini));
  // The default is "", so a missing key fails here just as a wrong value does, and the same holds
  // for the file names below.
  EXPECT_EQ(settings::GetProfileString("CFG", "HALT", "", ini), "1");
  for (const char* key : {"W", "WSoft", "WHard"}) {
    EXPECT_FALSE(settings::GetProfileString("FILES", key, "", ini).empty()) << key;
  }
}

TEST_F(Dranvel, LiveRunOnThisMachine) {
  UseDataDir();
  RememberNames();
  // The empty store name leaves the store variable unset, which makes the program look at this
  // computer.
  EXPECT_EQ(Wait(Start("")), 0);
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  const RunRecord& r = c.runs[0];
  EXPECT_EQ(r.returncode, 0);
  char host[256] = {};
  // One byte less than the buffer is offered: a name that is cut may come without a terminator,
  // and the last byte is still zero then.
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(r.computer, ShortComputerName(host));
  const auto os = ParseOsRelease(ReadAll("/etc/os-release"));
  // Rebuilds the expected system name from the machine's own file: NAME, or "Linux" without one,
  // then VERSION, or else VERSION_ID. "Name" and "1.2" give "Name 1.2"; without a version no space
  // is added. The result is cut to 40 characters as in the row.
  std::string expected = os.count("NAME") ? os.at("NAME") : "Linux";
  const std::string version = os.count("VERSION") ? os.at("VERSION") : os.count("VERSION_ID") ? os.at("VERSION_ID") : "";
  if (!version.empty()) expected += " " + version;
  EXPECT_EQ(r.os, text::Clip(expected, 40));
  // A run without rows has no entry, and at() would throw; counting first turns that into 0, which
  // the checks below report as a plain failure.
  const int packages = c.software.count(1) ? c.software.at(1) : 0;
  const int devices = c.devices.count(1) ? c.devices.at(1) : 0;
  // Lower bounds only, since the real numbers differ from machine to machine; the line printed at
  // the end shows them.
  EXPECT_GE(packages, 100);
  EXPECT_GE(devices, 1);
  std::printf("live run: computer \"%s\", os \"%s\", %d packages, %d devices\n", r.computer.c_str(),
              r.os.c_str(), packages, devices);
}

}  // namespace
}  // namespace kest::collector
