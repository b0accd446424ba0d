// The real program pointed at a fixture tree by its settings file or by
// DRANVEL_ROOT: the machine's parts and programs reach the hand-over
// files, and damaged files are named on standard error without costing
// the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collector/live_machine.h"
#include "collector/run_command.h"
#include "collector/sys_reader.h"
#include "collector/tests/machine_fixtures.h"
#include "collector/tests/workstations.h"
#include "platform/settings/machine_store.h"

// Runs a private copy of the dranvel executable as a child process against a made-up file tree,
// then reads the hand-over files back as text through the dump executable. The fixture's directory
// holds the copy, its settings, the log of standard error and the hand-over files, so settings
// have to be written before a run and the dump taken after it. The tree to read is named either by
// Root in the settings or by the environment variable. Checks look for parts of dumped lines, and
// count lines to catch devices or programs too many.
extern char** environ;

namespace kest::collector {
namespace {
namespace fs = std::filesystem;
using testing::FixtureTree;

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FakeRootRun : public ::testing::Test {
 protected:
  // The copy is needed because the settings file is the program's own path plus ".ini": each test
  // can then write its own settings without touching the built executable's directory.
  void SetUp() override {
    program_ = (fs::path(place_.root()) / "dranvel").string();
    fs::copy_file(DRANVEL_EXE, program_);
    fs::permissions(program_, fs::perms::owner_all);
  }
  // `linux_section` ends the file, so callers pass whole "Key=value\n" lines, or "" for an empty
  // section. The stream is a temporary: it is flushed and closed at the end of the statement,
  // before a run can read the file.
  void Settings(const std::string& linux_section) {
    const std::string d = place_.root() + "/";
    std::ofstream(program_ + ".ini") << "[CFG]\nHALT=0\n[FILES]\nW=" << d << "w.tps\nWSoft=" << d
                                     << "ws.tps\nWHard=" << d << "wh.tps\n[LINUX]\n" << linux_section;
  }
  // The exit status; standard error into *errors.
  int Run(const std::string& root_variable, std::string* errors, std::vector<std::string> wrapper = {}) {
    // As cron starts it: no display, no platform chosen for it.
    std::vector<std::string> env = testing::CollectorEnvironment(
        {settings::kMachineStoreVariable, kRootVariable, "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="});
    if (!root_variable.empty()) env.push_back(std::string(kRootVariable) + "=" + root_variable);
    std::vector<char*> envp = testing::EnvironmentPointers(env);
    const std::string log = place_.root() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's descriptor 2 is redirected, and O_TRUNC drops the text of an earlier run.
    // The file is opened before the wrapper is executed, so a wrapper that changes the user does
    // not affect the opening.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // `wrapper` (a program and its arguments) starts dranvel, e.g. as another user.
    wrapper.push_back(program_);
    // These pointers refer to the strings in `wrapper`, so the program's path is appended first;
    // growing the vector later could leave them dangling. Without a wrapper argv[0] is dranvel
    // itself; with setpriv it is /usr/bin/setpriv, and dranvel comes last. posix_spawn searches no
    // PATH, so argv[0] has to be a path.
    std::vector<char*> argv;
    for (std::string& a : wrapper) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting for the end comes before reading the log, which would otherwise be incomplete.
    waitpid(pid, &status, 0);
    *errors = ReadAll(log);
    // A child killed by a signal gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The dump's lines of one file: "[WS]" or "[WH]".
  std::vector<std::string> Dumped(const std::string& section) {
    const std::string d = place_.root() + "/";
    const CommandResult r =
        RunCommand(DRANVEL_DUMP_EXE, {d + "w.tps", d + "ws.tps", d + "wh.tps"}, std::chrono::seconds(30), 64 << 20);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> out;
    std::istringstream in(r.output);
    bool inside = false;
    // A line starting with "[" switches the copying on or off and is itself left out. For "[WH]",
    // the lines "[WS]", "a", "[WH]", "b" give just "b".
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("[")) {
        inside = line == section;
        continue;
      }
      if (inside) out.push_back(line);
    }
    return out;
  }
  FixtureTree place_;  // the program, its settings and the hand-over files
  std::string program_;
};

// Matches a part of one line, so an expectation may name only the fields it cares about. An empty
// list gives false, so a check that something is absent means little without a count or a positive
// check beside it.
bool Has(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST_F(FakeRootRun, TheSettingPointsTheCollectorAtAnotherRoot) {
  FixtureTree server;
  testing::BuildServer(server);
  testing::AddEveryPackageSystem(server);
  Settings("Root=" + server.root() + "\nUserProgramsOnly=1\n");
  std::string errors;
  ASSERT_EQ(Run("", &errors), 0) << errors;
  EXPECT_EQ(errors, "");
  const std::vector<std::string> devices = Dumped("[WH]");
  EXPECT_EQ(devices.size(), testing::ServerDevices().size());
  EXPECT_TRUE(Has(devices, "KEY=\"dmi-system\" HARDWAREKEY=\"DMI\\SYSTEM\\7XK4L13\" PROBLEM=0 _CLASS=\"Computer\" "
                           "DEVICEDESC=\"PowerEdge R740\" MFG=\"Dell Inc.\""));
  EXPECT_TRUE(Has(devices, "KEY=\"disk-sdh\""));
  EXPECT_TRUE(Has(devices, "KEY=\"net-eno4\""));
  const std::vector<std::string> programs = Dumped("[WS]");
  EXPECT_EQ(programs.size(), 5u);  // libraries left out by the setting
  EXPECT_TRUE(Has(programs, "NAME=\"htop\" KEY=\"rpm:htop.x86_64 3.2.2-1.fc38\""));
  EXPECT_TRUE(Has(programs, "NAME=\"Firefox\""));
  EXPECT_FALSE(Has(programs, "NAME=\"libc6\""));
}

TEST_F(FakeRootRun, DamagedFilesAreNamedOnStandardErrorAndTheRunFinishes) {
  FixtureTree laptop;
  testing::BuildLaptop(laptop);
  laptop.Sparse("proc/cpuinfo", kProcFileLimit * 2);
  // The length 4 is necessary: the text starts with a zero byte, and without a length the string
  // would come out empty instead of binary.
  laptop.File("sys/devices/virtual/dmi/id/product_name", std::string("\0\0\x01\x02", 4));
  laptop.SelfLink("sys/block/sdz");
  FixtureTree elsewhere;  // the setting names another root: the variable wins
  Settings("Root=" + elsewhere.root() + "\n");
  std::string errors;
  ASSERT_EQ(Run(laptop.root(), &errors), 0) << errors;
  // The whole text is compared, so the order of the messages counts too: product name, processor
  // file, block device. The first message names the file under sys/class although it was written
  // under sys/devices/virtual, because that is the path the program read it by.
  EXPECT_EQ(errors,
            "dranvel: " + laptop.At("sys/class/dmi/id/product_name").string() +
                ": двоичные данные вместо текста, пропущен\n"
                "dranvel: " + laptop.At("proc/cpuinfo").string() + ": больше 16777216 байт, пропущен\n"
                "dranvel: " + laptop.At("sys/block/sdz").string() + ": петля символических ссылок, пропущен\n");
  const std::vector<std::string> devices = Dumped("[WH]");
  EXPECT_EQ(devices.size(), testing::LaptopDevices().size() - 1);  // no processor
  // The computer's row survives its unreadable product name: the description falls back to
  // "Computer", while maker and serial number are still filled in.
  EXPECT_TRUE(Has(devices, "KEY=\"dmi-system\" HARDWAREKEY=\"DMI\\SYSTEM\\PF2ABCDE\" PROBLEM=0 _CLASS=\"Computer\" "
                           "DEVICEDESC=\"Computer\" MFG=\"LENOVO\""));
  EXPECT_FALSE(Has(devices, "KEY=\"cpu-0\""));
}

// The serial number is root's only: another user's run leaves it blank
// and says nothing about it.
TEST_F(FakeRootRun, NotRunAsRootTheSerialIsBlankWithoutAWord) {
  // Root is needed to hand a directory to another user and to start the program under another user
  // id.
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  FixtureTree laptop;
  testing::BuildLaptop(laptop);
  const fs::path serial = laptop.At("sys/devices/virtual/dmi/id/product_serial");
  const fs::path modules = laptop.At("sys/firmware/dmi/entries");
  // User 65534 must be able to read the laptop tree, run the program and create hand-over files
  // beside it. Directories get 0777 and files 0745, which replaces the owner-only mode that SetUp
  // gave the program.
  for (const fs::path& top : {fs::path(laptop.root()), fs::path(place_.root())}) {
    fs::permissions(top, fs::perms::all);
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      // fs::permissions follows links, so it would change the target instead of the link.
      if (e.is_symlink()) continue;
      fs::permissions(e.path(), e.is_directory() ? fs::perms::all : fs::perms::owner_all | fs::perms::group_read |
                                                                         fs::perms::others_read | fs::perms::others_exec);
    }
  }
  // As the kernel has them: the serial number and the SMBIOS entries for root alone.
  fs::permissions(serial, fs::perms::owner_read);
  for (const auto& e : fs::recursive_directory_iterator(modules)) {
    if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::owner_read);
  }
  Settings("");
  // A user's runtime directory is expected to belong to that user with mode 0700, and Qt warns
  // when it does not. Such a warning would break the check for an empty standard error.
  const fs::path runtime = fs::path(place_.root()) / "runtime";
  fs::create_directory(runtime);
  ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
  // pointer only tells whether the variable was set at all.
  const std::string kept = old_runtime != nullptr ? old_runtime : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string errors;
  const int status =
      Run(laptop.root(), &errors, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  // Restored before the first assertion that can leave the test, so a failure does not pass the
  // changed variable on to later tests.
  if (old_runtime != nullptr) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  ASSERT_EQ(status, 0) << errors;
  EXPECT_EQ(errors, "");
  const std::vector<std::string> devices = Dumped("[WH]");
  // Nothing follows the last backslash of the hardware key: that is where the serial number would
  // stand.
  EXPECT_TRUE(Has(devices, "KEY=\"dmi-system\" HARDWAREKEY=\"DMI\\SYSTEM\\\" PROBLEM=0 _CLASS=\"Computer\" "
                           "DEVICEDESC=\"20S0005RGE\" MFG=\"LENOVO\""));
  EXPECT_FALSE(Has(devices, "KEY=\"memory-ChannelA-DIMM0\""));  // the modules need root too
  EXPECT_TRUE(Has(devices, "KEY=\"memory\""));
  std::size_t module_count = 0;
  // The comparison adds 1 for each memory module and 0 for other devices. The count then proves
  // that the modules are the only rows lost.
  for (const auto& d : testing::LaptopDevices()) module_count += d.device_class == "Memory module";
  EXPECT_EQ(devices.size(), testing::LaptopDevices().size() - module_count);
}

}  // namespace
}  // namespace kest::collector
