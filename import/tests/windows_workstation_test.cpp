// A Windows workstation from the Windows collector to the inventory: the
// Windows build's dranvel.exe runs under wine on a machine of its own (a
// wine prefix whose registry holds the workstation: its name, its system,
// programs of both registry views and of its user, devices), writes its
// hand-over files into a folder, and the Linux kest-import brings the
// computer, its programs and its devices into kest's data; a second run
// updates the same computer in place. Once with plain hand-over files, once
// enciphered under the hand-over password. And the kill sweep: the Windows
// run stopped at every write of its files leaves them sound for the next
// run and for kest-import.
//
// The Windows build is the one scripts/build-windows makes (build-windows/
// beside this tree, or KEST_WINDOWS_BUILD); without it these tests say so
// and are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collector/handover/handover_files.h"
#include "collector/tests/workstations.h"
#include "core/tests/kill_sweep.h"
#include "import/record_computer.h"
#include "import/tests/import_fixture.h"
#include "import/unattended.h"

extern char** environ;

namespace kest::import {
namespace {

namespace fs = std::filesystem;
using core::HRD;
using core::SFT;
using testing::ImportStation;
using testing::Record;

std::string WindowsBuild() {
  const char* chosen = std::getenv("KEST_WINDOWS_BUILD");
  return chosen != nullptr && *chosen != '\0' ? chosen : KEST_WINDOWS_BUILD_DIR;
}
std::string WindowsDranvel() { return WindowsBuild() + "/apps/dranvel/dranvel.exe"; }
std::string WindowsCollectorTests() { return WindowsBuild() + "/collector/collector_tests.exe"; }

std::string Wine64() {
  for (const char* p : {"/usr/bin/wine64", "/usr/lib/wine/wine64"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}
std::string WineServer() {
  for (const char* p : {"/usr/bin/wineserver", "/usr/lib/wine/wineserver"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}

// A Unix path as the Windows programs name it (wine's drive Z: is /).
std::string WindowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts argv with env, standard input from in, output and errors into
// out; its exit status, or -1 (also after two minutes: killed).
int Spawn(std::vector<std::string> args, std::vector<std::string> env, const std::string& in,
          const std::string& out) {
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  for (int i = 0; i < 120 * 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << args[0] << " did not end";
  return -1;
}

// One Windows machine for the programs of a test: a wine prefix of its own,
// made from the Windows build's template prefix (as cmake/wine-run makes
// each of its prefixes) or by wineboot, and taken away at the end.
class WineMachine {
 public:
  explicit WineMachine(const std::string& prefix) : prefix_(prefix) {
    const std::string tmpl = WindowsBuild() + "/wine-prefix/template";
    fs::create_directories(prefix_);
    if (fs::exists(tmpl + "/.kest-ready")) {
      // hard links for drive_c, copies of the registry files, which wine rewrites
      const std::string copy = "cp -al '" + tmpl + "/drive_c' '" + prefix_ + "/' 2>/dev/null || cp -a '" + tmpl +
                               "/drive_c' '" + prefix_ + "/'; cp -a '" + tmpl + "/dosdevices' '" + tmpl + "'/*.reg '" +
                               tmpl + "/.update-timestamp' '" + prefix_ + "/'";
      EXPECT_EQ(Shell(copy), 0);
    } else {
      EXPECT_EQ(Run({"wineboot", "--init"}), 0);
    }
    // One server for every program of the test: each starts in a moment.
    std::vector<std::string> env = Environment();
    Spawn({WineServer(), "-p"}, env, "", prefix_ + "/wineserver.log");
  }
  ~WineMachine() {
    // wine keeps the server's socket in $TMPDIR/wine-XXXXXX/server-<device>-
    // <inode of the prefix>, left behind when the server ends
    struct stat st {};
    const bool known = ::stat(prefix_.c_str(), &st) == 0;
    Spawn({WineServer(), "-k"}, Environment(), "", prefix_ + "/wineserver.log");
    Spawn({WineServer(), "-w"}, Environment(), "", "/dev/null");
    std::error_code ec;
    fs::remove_all(prefix_, ec);
    if (!known) return;
    char name[64];
    std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const char* tmp = std::getenv("TMPDIR");
    for (const auto& e : fs::directory_iterator(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", ec)) {
      if (!e.path().filename().string().starts_with("wine-") || !fs::exists(e.path() / name, ec)) continue;
      fs::remove_all(e.path() / name, ec);
      fs::remove(e.path(), ec);  // when nothing else is in it
    }
  }
  // A Windows program with its arguments (a Unix path for the program); its
  // exit status; its output and errors in *output.
  int Run(std::vector<std::string> args, const std::vector<std::string>& env = {}, const std::string& input = {},
          std::string* output = nullptr) {
    const std::string in = prefix_ + "/stdin.txt", out = prefix_ + "/output.txt";
    if (!input.empty()) std::ofstream(in, std::ios::binary) << input;
    args.insert(args.begin(), Wine64());
    std::vector<std::string> all = Environment();
    all.insert(all.end(), env.begin(), env.end());
    const int status = Spawn(args, all, input.empty() ? std::string() : in, out);
    const std::string text = FileText(out);
    if (output != nullptr) *output = text;
    // A program that met an unhandled exception gets wine's debugger, which
    // ends it with status 0 after its backtrace.
    if (text.find("wine: Unhandled") != std::string::npos) {
      ADD_FAILURE() << args[1] << " ended on an unhandled exception:\n" << text;
      return 70;
    }
    return status;
  }
  // Keys and values written as regedit reads a .reg file ("Windows Registry
  // Editor Version 5.00", in UTF-16).
  void Import(const std::string& reg) {
    std::string wide = "\xff\xfe";
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
    for (char c : reg) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = text::DecodeAt(text, i);
      auto unit = [&wide](std::uint16_t u) {
        wide += static_cast<char>(u & 0xFF);
        wide += static_cast<char>(u >> 8);
      };
      if (c >= 0x10000) {
        unit(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
        unit(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else {
        unit(static_cast<std::uint16_t>(c));
      }
    }
    const std::string file = prefix_ + "/fixture.reg";
    std::ofstream(file, std::ios::binary) << wide;
    std::string output;
    EXPECT_EQ(Run({"regedit", "/S", WindowsPath(file)}, {}, {}, &output), 0) << output;
  }

 private:
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view v(*e);
      if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") || v.starts_with("WINE") ||
          v.starts_with("KEST_MACHINE_STORE=") || v.starts_with("KEST_HANDOVER_KEY="))
        continue;
      env.emplace_back(v);
    }
    env.push_back("WINEPREFIX=" + prefix_);
    env.push_back("WINEDEBUG=-all");
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    env.push_back("WINEARCH=win64");
    return env;
  }
  static int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string prefix_;
};

// The workstation: a Windows 10 machine with programs in both views (one in
// both), programs of its user, a component without a name, and two devices
// of its own besides wine's.
const char* kWorkstation = R"reg(
[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ComputerName\ComputerName]
"ComputerName"="WS-BUH-042"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"ProductName"="Windows 10 Pro"
"EditionID"="Professional"
"DisplayVersion"="22H2"
"CurrentBuildNumber"="19045"
"UBR"=dword:00000edb

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\7-Zip]
"DisplayName"="7-Zip 23.01 (x64)"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{23170F69-40C1-2702-2301-000001000000}]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OldTool]
"DisplayName"="Old Tool 1.0"

[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Notepad++]
"DisplayName"="Notepad++ (32-bit x86)"

[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\7-Zip]
"DisplayName"="7-Zip 23.01 (x64)"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\Офис]
"DisplayName"="Альфа-Офис 2.0"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\PCI\VEN_8086&DEV_15BB&SUBSYS_00000000&REV_10\3&11583659&0&FE]
"Class"="Net"
"ClassGUID"="{4d36e972-e325-11ce-bfc1-08002be10318}"
"DeviceDesc"="Intel(R) Ethernet Connection (7) I219-LM"
"Mfg"="Intel"
"Driver"="{4d36e972-e325-11ce-bfc1-08002be10318}\\0001"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\ROOT\PRINTER\0000]
"Class"="Printer"
"ClassGUID"="{4d36e979-e325-11ce-bfc1-08002be10318}"
"DeviceDesc"="HP LaserJet 4L"
"Mfg"="Hewlett-Packard"
"Driver"="{4d36e979-e325-11ce-bfc1-08002be10318}\\0000"
)reg";

// Between the two runs: a program removed, one added.
const char* kOneProgramLater = R"reg(
[-HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\OldTool]

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\NewTool]
"DisplayName"="New Tool 2.0"
)reg";

// scripts/test makes the Windows build before the suite, so in CI (CI=true)
// a missing one is a failure, elsewhere a skip.
#define KEST_NEEDS_WINDOWS_BUILD(present, why)      \
  if (!(present)) {                                 \
    if (std::getenv("CI")) GTEST_FAIL() << why;     \
    GTEST_SKIP() << why;                            \
  }

class WindowsWorkstation : public ImportStation {
 protected:
  void SetUp() override {
    ImportStation::SetUp();
    KEST_NEEDS_WINDOWS_BUILD(!Wine64().empty(), "wine64 is not installed (scripts/setup)");
    KEST_NEEDS_WINDOWS_BUILD(fs::exists(WindowsCollectorTests()),
                             "no Windows build in " << WindowsBuild() << " (scripts/build-windows)");
    core::DataOwner = core::DefaultOwnerPassword;  // what kest-import takes without parameters
    Fill(core::TR, {{{"TR:ID", "0010"}, {"TR:NAME", "Бухгалтерия"}, {"TR:TREELEVEL", "1"}}});
    Fill(core::TYP, {{{"TYP:ID", "1"}, {"TYP:NAME", "Компьютер"}, {"TYP:ICON", "5"}}});
    for (const files::Declaration* d : {&HRD, &SFT, &core::SSFT, &core::VND, &core::TTYP, &core::ID, &core::HWIZ})
      Fill(*d, {});
    {
      runtime::BatonLock lock;
      ASSERT_EQ(OpenImportedRuns(), 0);
      CloseImportedRuns();
    }
    fs::create_directories(dir_ + "handover");
    collector::DataFileName_W = dir_ + "handover/w.tps";
    collector::DataFileName_WS = dir_ + "handover/ws.tps";
    collector::DataFileName_WH = dir_ + "handover/wh.tps";
  }
  // The workstation's machine, made when a test needs it.
  void Boot() { machine_ = std::make_unique<WineMachine>(dir_ + "wine"); }
  void TearDown() override {
    machine_.reset();
    ImportStation::TearDown();
  }

  // A program's folder on the workstation: the program and dranvel.ini
  // naming the hand-over files of handover/.
  void Install(const std::string& program, const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(program, folder + "/" + fs::path(program).filename().string(), fs::copy_options::overwrite_existing);
    const std::string handover = WindowsPath(dir_ + "handover");
    std::ofstream(folder + "/dranvel.ini") << "[CFG]\r\nHALT=0\r\n[FILES]\r\nW=" << handover << "\\w.tps\r\nWSoft="
                                          << handover << "\\ws.tps\r\nWHard=" << handover << "\\wh.tps\r\n";
  }
  int Dranvel(std::vector<std::string> args = {}, const std::string& input = {}, std::string* output = nullptr) {
    args.insert(args.begin(), dir_ + "bin/dranvel.exe");
    const int status = machine_->Run(args, {}, input, output);
    // what an unattended run says goes to its log beside the program too
    if (output != nullptr) {
      for (const auto& e : fs::directory_iterator(dir_ + "bin"))
        if (e.path().extension() == ".log") *output += FileText(e.path().string());
    }
    return status;
  }
  // kest-import of the hand-over files; its status, its report in *output.
  int Import(std::vector<std::string> extra = {}, const std::string& input = {}, std::string* output = nullptr) {
    std::vector<std::string> args{KEST_IMPORT_EXE, "--data", dir_, "--ini", dir_ + "kest.INI", "--department", "0010",
                                  "--type", "1", "--timeout", "60", "--add-new",
                                  "--runs", dir_ + "handover/w.tps", "--software", dir_ + "handover/ws.tps",
                                  "--devices", dir_ + "handover/wh.tps"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    const std::string in = dir_ + "import-stdin.txt";
    if (!input.empty()) std::ofstream(in) << input;
    const std::string out = dir_ + "import.log";
    const int status = Spawn(args, env, input.empty() ? std::string() : in, out);
    if (output != nullptr) *output = FileText(out);
    return status;
  }

  // The computer of the workstation and what kest holds of it.
  struct Computer {
    std::string hid, id;
    std::set<std::string> programs;      // installed now (no removal date)
    std::set<std::string> removed;       // with a removal date
    std::set<std::string> parts;         // the parts' names
    int computers = 0;                   // top-level items named so
  };
  Computer TheComputer() {
    Computer c;
    for (const Record& r : All(HRD)) {
      if (r.at("HRD:TREELEVEL") == "1" && r.at("HRD:COMPUTERNAME") == "WS-BUH-042") {
        ++c.computers;
        c.hid = r.at("HRD:HID");
        c.id = r.at("HRD:ID");
      }
    }
    for (const Record& r : All(HRD)) {
      if (!c.id.empty() && r.at("HRD:TREELEVEL") != "1" && r.at("HRD:ID").starts_with(c.id)) c.parts.insert(r.at("HRD:NAME"));
    }
    std::map<std::string, std::string> names;
    for (const Record& r : All(core::SSFT)) names[r.at("SSFT:ID")] = r.at("SSFT:NAME");
    for (const Record& r : All(SFT)) {
      if (r.at("SFT:HARD:ID") != c.hid) continue;
      (r.at("SFT:DATE_OUT") == "0" ? c.programs : c.removed).insert(names[r.at("SFT:SSOFT:ID")]);
    }
    return c;
  }

  // Two runs, the second after a program was removed and one added; each
  // imported by kest-import, the second into the computer on record.
  // runs_before: the runs the files hold already.
  void TwoRunsImported(std::size_t runs_before = 0) {
    std::string output;
    ASSERT_EQ(Dranvel({}, {}, &output), 0) << output;
    ASSERT_EQ(Import({}, {}, &output), kImportDone) << output;
    const Computer first = TheComputer();
    EXPECT_EQ(first.computers, 1);
    EXPECT_EQ(first.programs, (std::set<std::string>{"7-Zip 23.01 (x64)", "Notepad++ (32-bit x86)", "Old Tool 1.0",
                                                     "Альфа-Офис 2.0"}));
    EXPECT_TRUE(first.parts.count("Intel(R) Ethernet Connection (7) I219-LM")) << ::testing::PrintToString(first.parts);
    EXPECT_TRUE(first.parts.count("HP LaserJet 4L")) << ::testing::PrintToString(first.parts);
    // the machine's own parts as the Linux collector reports them
    EXPECT_TRUE(std::any_of(first.parts.begin(), first.parts.end(),
                            [](const std::string& p) { return p.starts_with("System memory, "); }))
        << ::testing::PrintToString(first.parts);
    const auto runs = All(collector::W);
    ASSERT_EQ(runs.size(), runs_before + 1);
    EXPECT_EQ(runs.back().at("W:OS"), "Windows 10 Pro 22H2 19045.3803");

    machine_->Import(kOneProgramLater);
    ASSERT_EQ(Dranvel({}, {}, &output), 0) << output;
    ASSERT_EQ(Import({}, {}, &output), kImportDone) << output;
    const Computer second = TheComputer();
    EXPECT_EQ(second.computers, 1);
    EXPECT_EQ(second.hid, first.hid);  // the same computer, brought up to date
    EXPECT_EQ(second.programs, (std::set<std::string>{"7-Zip 23.01 (x64)", "Notepad++ (32-bit x86)", "New Tool 2.0",
                                                      "Альфа-Офис 2.0"}));
    EXPECT_EQ(second.removed, (std::set<std::string>{"Old Tool 1.0"}));
    EXPECT_EQ(second.parts, first.parts);
  }

  std::unique_ptr<WineMachine> machine_;
};

TEST_F(WindowsWorkstation, ArrivesInKestAndASecondRunUpdatesItInPlace) {
  KEST_NEEDS_WINDOWS_BUILD(fs::exists(WindowsDranvel()), "no dranvel.exe in " << WindowsBuild());
  Boot();
  Install(WindowsDranvel(), dir_ + "bin");
  machine_->Import(kWorkstation);
  TwoRunsImported();
  // plain files: SQLite's own header
  EXPECT_TRUE(FileText(dir_ + "handover/w.tps").starts_with(std::string("SQLite format 3\0", 16)));
}

TEST_F(WindowsWorkstation, EncipheredUnderTheHandOverPassword) {
  KEST_NEEDS_WINDOWS_BUILD(fs::exists(WindowsDranvel()), "no dranvel.exe in " << WindowsBuild());
  Boot();
  Install(WindowsDranvel(), dir_ + "bin");
  machine_->Import(kWorkstation);
  const std::string password = "Пароль-передачи 7";
  std::string output;
  // The files must be there to be enciphered: a first run makes them.
  ASSERT_EQ(Dranvel({}, {}, &output), 0) << output;
  ASSERT_EQ(Import({"--set-handover-password"}, password + "\n", &output), 0) << output;
  ASSERT_EQ(Dranvel({"--set-handover-password"}, password + "\n", &output), 0) << output;
  EXPECT_FALSE(FileText(dir_ + "handover/w.tps").starts_with(std::string("SQLite format 3\0", 16)));
  collector::HandOverOwner = password;  // this test reads the files too
  // the run made before the password, then the two of the test
  ASSERT_EQ(Import({}, {}, &output), kImportDone) << output;
  TwoRunsImported(1);
}

// Bad input: a clear message, status 1, and nothing written.
TEST_F(WindowsWorkstation, BadInputEndsWithAClearMessageStatusOneAndNothingWritten) {
  KEST_NEEDS_WINDOWS_BUILD(fs::exists(WindowsDranvel()), "no dranvel.exe in " << WindowsBuild());
  Boot();
  Install(WindowsDranvel(), dir_ + "bin");
  machine_->Import(kWorkstation);
  const std::string entry = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bad]\n";
  const std::string handover = WindowsPath(dir_ + "handover");
  struct Case {
    const char* what;
    std::string reg;       // written before the run
    std::string files;     // the [FILES] names ("" the test's folder)
    std::string undo;      // written after the run
    std::vector<std::string> said;
  };
  const std::string gone = "\\\\kest-gone\\handover";
  const Case cases[] = {
      {"a DisplayName of the wrong type", entry + "\"DisplayName\"=dword:00000007\n", "",
       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bad]\n",
       {"Описание рабочей станции не прочитано: ", "Uninstall\\Bad: значение DisplayName: REG_DWORD вместо строки"}},
      {"an enormous DisplayName", entry + "\"DisplayName\"=\"" + std::string(40000, 'x') + "\"\n", "",
       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bad]\n",
       {"Описание рабочей станции не прочитано: ", "Uninstall\\Bad: значение DisplayName: 80002 байт, больше 65536"}},
      {"a share that is gone", "", gone, "", {"не открыт файл " + gone + "\\w.tps"}},
      {"a folder that is gone", "", handover + "\\gone", "", {"не открыт файл " + handover + "\\gone\\w.tps"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.reg.empty()) machine_->Import(c.reg);
    const std::string at = c.files.empty() ? handover : c.files;
    std::ofstream(dir_ + "bin/dranvel.ini") << "[CFG]\r\nHALT=0\r\n[FILES]\r\nW=" << at << "\\w.tps\r\nWSoft=" << at
                                            << "\\ws.tps\r\nWHard=" << at << "\\wh.tps\r\n";
    std::string output;
    EXPECT_EQ(Dranvel({}, {}, &output), 1) << output;
    for (const std::string& s : c.said) EXPECT_NE(output.find(s), std::string::npos) << output;
    EXPECT_TRUE(fs::is_empty(dir_ + "handover")) << "something was written";
    if (!c.undo.empty()) machine_->Import(c.undo);
    for (const auto& e : fs::directory_iterator(dir_ + "bin"))
      if (e.path().extension() == ".log") fs::remove(e.path());
  }
  // An uninstall entry closed to everyone (wine keeps a key's access list
  // and refuses the opening as Windows does).
  std::ofstream(dir_ + "bin/dranvel.ini") << "[CFG]\r\nHALT=0\r\n[FILES]\r\nW=" << handover << "\\w.tps\r\nWSoft="
                                          << handover << "\\ws.tps\r\nWHard=" << handover << "\\wh.tps\r\n";
  machine_->Import(entry + "\"DisplayName\"=\"Closed\"\n");
  fs::copy_file(WindowsCollectorTests(), dir_ + "bin/collector_tests.exe", fs::copy_options::overwrite_existing);
  std::string output;
  ASSERT_EQ(machine_->Run({dir_ + "bin/collector_tests.exe", "--gtest_filter=WindowsFixtureProcess.CloseAKeyToEveryone"},
                          {"KEST_CLOSE_KEY=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Bad"}, {}, &output),
            0)
      << output;
  EXPECT_EQ(Dranvel({}, {}, &output), 1) << output;
  EXPECT_NE(output.find("Uninstall\\Bad: ключ не открыт: "), std::string::npos) << output;
  EXPECT_TRUE(fs::is_empty(dir_ + "handover")) << "something was written";
}

// --- the kill sweep -----------------------------------------------------------

// The Windows run (collector/tests/sweep_process_win_test.cpp) stopped at
// every write and sync of its files, over files that hold a finished run
// already. After each stop the files open, every run that says it is
// finished has all its rows, the next run finishes whole, and kest-import
// imports every finished run.
TEST_F(WindowsWorkstation, AKillAtAnyWriteLeavesTheFilesSoundForTheNextRunAndTheImport) {
  Boot();
  Install(WindowsCollectorTests(), dir_ + "bin");
  const bool has_dranvel = fs::exists(WindowsDranvel());
  if (has_dranvel) Install(WindowsDranvel(), dir_ + "bin");
  machine_->Import(kWorkstation);
  const std::string tests = dir_ + "bin/collector_tests.exe";
  const std::vector<std::string> child{tests, "--gtest_filter=WindowsSweepProcess.OneRun"};
  auto run = [&](int at, std::string* output) {
    return machine_->Run(child, {"KEST_SWEEP_DIR=" + WindowsPath(dir_.substr(0, dir_.size() - 1)),
                                 "KEST_SWEEP_AT=" + std::to_string(at)},
                         {}, output);
  };
  std::string output;
  ASSERT_EQ(run(0, &output), 0) << output;  // the run before: finished
  const std::size_t programs = All(collector::WS).size(), devices = All(collector::WH).size();
  ASSERT_GT(programs, 0u);
  ASSERT_GT(devices, 0u);
  const std::string handover = dir_ + "handover/";
  const auto snapshot = core::testing::SnapshotFolder(handover);
  const auto data = core::testing::SnapshotFolder(dir_);
  int kills = 0, n = 1;
  bool finished = false;
  for (; !finished && n < 1000; ++n) {
    if (!core::testing::KillAtThisStep(n, 12, 9)) continue;
    SCOPED_TRACE("after a stop at write " + std::to_string(n));
    core::testing::RestoreFolder(handover, snapshot);
    const int status = run(n, &output);
    ASSERT_TRUE(status == 137 || status == 0) << status << ": " << output;
    finished = status == 0;
    if (!finished) ++kills;
    // every run that says it is finished has all its rows; the files are
    // read once wine has let go of them (on a loaded machine the files of a
    // process that has ended can stay held a moment longer)
    const auto whole = [](const files::Declaration& d) {
      bool read = false;
      std::vector<Record> rows;
      for (int i = 0; i < 300 && !read; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rows = All(d, "", &read);
      }
      EXPECT_TRUE(read) << d.label << " was not read to its end";
      return rows;
    };
    std::map<std::string, std::size_t> rows_ws, rows_wh;
    for (const Record& r : whole(collector::WS)) ++rows_ws[r.at("WS:ID")];
    for (const Record& r : whole(collector::WH)) ++rows_wh[r.at("WH:ID")];
    for (const Record& r : whole(collector::W)) {
      if (r.at("W:RETURNCODE") != "0") continue;
      EXPECT_EQ(rows_ws[r.at("W:ID")], programs) << "run " << r.at("W:ID");
      EXPECT_EQ(rows_wh[r.at("W:ID")], devices) << "run " << r.at("W:ID");
    }
    // the next run finishes whole (dranvel.exe's own, where the build has
    // made it), and the import takes every finished run
    EXPECT_EQ(has_dranvel ? Dranvel({}, {}, &output) : run(0, &output), 0) << output;
    EXPECT_EQ(Import({}, {}, &output), kImportDone) << output;
    const Computer c = TheComputer();
    EXPECT_EQ(c.computers, 1);
    EXPECT_EQ(c.programs.size(), 4u) << ::testing::PrintToString(c.programs);
    core::testing::RestoreFolder(dir_, data);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
  std::printf("the Windows run stopped at %d of its %d writes and syncs\n", kills, n - 2);
}

}  // namespace
}  // namespace kest::import
