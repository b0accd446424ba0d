// dranvel.exe as a Windows program, under wine in CI: a run with no desktop
// (wine without a display has none) shows nothing and leaves its one line
// in dranvel.log beside the program, with the exit status of the Linux
// program; the hand-over password is read from standard input and kept in
// a key file for SYSTEM and the Administrators alone.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "collector/handover/handover_files.h"
#include "collector/open_data_file.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/files/encipher.h"
#include "platform/settings/file_io.h"
#include "platform/text/wide.h"

namespace kest::collector {
namespace {
using namespace testing;

struct Ran {
  int status = -1;
  std::string errors;  // standard error
};

// Starts a program with the arguments and this process's environment,
// `input` on its standard input; waits. Its standard output and error come
// through a pipe (a file would be held a moment after the program ends by
// the console host wine gives it).
Ran Start(const std::string& program, const std::string& arguments, const std::string& input) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
  EXPECT_TRUE(::CreatePipe(&in_read, &in_write, &inherit, 0));
  EXPECT_TRUE(::CreatePipe(&out_read, &out_write, &inherit, 0));
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = out_write;
  std::wstring line = L"\"" + text::Wide(program) + L"\" " + text::Wide(arguments);
  PROCESS_INFORMATION pi{};
  Ran ran;
  const bool started =
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  ::CloseHandle(in_read);
  ::CloseHandle(out_write);
  if (!started) {
    ADD_FAILURE() << "not started: " << text::SystemErrorText(::GetLastError());
    ::CloseHandle(in_write);
    ::CloseHandle(out_read);
    return ran;
  }
  std::thread reader([&] {
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) ran.errors.append(buf, n);
  });
  DWORD written = 0;
  ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  ::CloseHandle(in_write);
  ::WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ran.status = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  reader.join();
  ::CloseHandle(out_read);
  return ran;
}

class DranvelExe : public CollectorRun {
 protected:
  void SetUp() override {
    CollectorRun::SetUp();
    program_ += ".exe";
    // A link of the program's file where the file system gives one.
    std::error_code ec;
    fs::create_hard_link(text::PathOf(DRANVEL_EXE), text::PathOf(program_), ec);
    if (ec) fs::copy_file(text::PathOf(DRANVEL_EXE), text::PathOf(program_));
    key_ = text::Utf8Of(dir_ / "keys" / "handover.key");
    ::SetEnvironmentVariableW(L"KEST_HANDOVER_KEY", text::Wide(key_).c_str());
  }
  void TearDown() override {
    ::SetEnvironmentVariableW(L"KEST_HANDOVER_KEY", nullptr);
    ::SetEnvironmentVariableW(text::Wide(settings::kMachineStoreVariable).c_str(), nullptr);
    CollectorRun::TearDown();
  }
  Ran Run(const std::string& store, const std::string& arguments = {}, const std::string& input = {}) {
    ::SetEnvironmentVariableW(text::Wide(settings::kMachineStoreVariable).c_str(),
                              store.empty() ? nullptr : text::Wide(store).c_str());
    return Start(program_, arguments, input);
  }
  std::vector<std::string> LogLines() const {
    std::string log = ReadAll(dir_ / "bin" / "dranvel.log");
    std::vector<std::string> lines;
    if (log.starts_with("\xEF\xBB\xBF")) log.erase(0, 3);
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find("\r\n", at);
      lines.push_back(log.substr(at, end - at));
      at = end == std::string::npos ? log.size() : end + 2;
    }
    return lines;
  }
  std::string key_;
};

// Unattended: nothing is shown, the exit status says whether a run was
// recorded, and one line of dranvel.log says what happened.
TEST_F(DranvelExe, AnUnattendedRunLeavesOneLineInTheLogBesideIt) {
  const std::string alpha = text::Utf8Of(WriteStore(dir_ / "alpha.store", BuildAlpha));
  UseDataDir();
  RememberNames();
  Ran first = Run(alpha);
  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.errors, "");
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.runs[0].computer, "ALPHA-PC");
  EXPECT_EQ(c.software.at(1), 4);
  EXPECT_EQ(c.devices.at(1), 4);

  UseFiles(DataFile("none/w.tps"), DataFile("none/ws.tps"), DataFile("none/wh.tps"));
  Ran failed = Run(alpha);
  EXPECT_EQ(failed.status, kExitNoRun);
  EXPECT_TRUE(failed.errors.starts_with("dranvel: не открыт файл " + DataFile("none/w.tps"))) << failed.errors;

  WriteSettings("[CFG]\nHALT=1\n");
  EXPECT_EQ(Run(alpha).status, 0);

  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" dranvel 1.0.0101: status 0: запуск 1 записан")) << lines[0];
  EXPECT_NE(lines[1].find(" dranvel 1.0.0101: status 1: dranvel: не открыт файл " + DataFile("none/w.tps")),
            std::string::npos)
      << lines[1];
  EXPECT_TRUE(lines[2].ends_with(": status 0: сбор выключен ([CFG] HALT)")) << lines[2];
}

// The password comes as the first line of standard input; the files it is
// checked against are the ones dranvel.ini names; the key file it is kept
// in grants SYSTEM and the Administrators alone (under wine: no one but
// them and wine's user, as far as wine keeps an access list at all).
TEST_F(DranvelExe, TheHandOverPasswordIsReadFromInputAndKeptForTheSystemAlone) {
  UseDataDir();
  Ran kept = Run("", "--set-handover-password", "пароль передачи\r\n");
  EXPECT_EQ(kept.status, 0) << kept.errors;
  EXPECT_NE(kept.errors.find("the hand-over password is kept in " + key_), std::string::npos) << kept.errors;
  std::string content;
  ASSERT_EQ(settings::detail::ReadPrivateFile(key_, content), settings::detail::ReadStatus::kOk);
  EXPECT_EQ(content, "kest hand-over key 1\n" + settings::detail::ToHex("пароль передачи") + "\n");

  // A run enciphers the files it makes under it.
  const std::string alpha = text::Utf8Of(WriteStore(dir_ / "alpha.store", BuildAlpha));
  EXPECT_EQ(Run(alpha).status, 0);
  EXPECT_EQ(files::FirstPageKey(WS, {"пароль передачи"}).kind, files::FileKey::kUnder);

  // Another password opens none of them: refused, the key file unchanged.
  Ran refused = Run("", "--set-handover-password", "другой\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.errors.find("this is not the hand-over password of"), std::string::npos) << refused.errors;
  ASSERT_EQ(settings::detail::ReadPrivateFile(key_, content), settings::detail::ReadStatus::kOk);
  EXPECT_EQ(content, "kest hand-over key 1\n" + settings::detail::ToHex("пароль передачи") + "\n");

  Ran empty = Run("", "--set-handover-password", "");
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.errors.find("nothing on standard input; nothing was stored"), std::string::npos) << empty.errors;
}

}  // namespace
}  // namespace kest::collector
