// dranvel on Windows: the progress window is a plain Win32 window when the
// run has a desktop; a run with none (a task run as SYSTEM, a service)
// shows nothing and writes one line in dranvel.log beside the program.
#include <windows.h>

#include <cstdio>
#include <string>

#include "apps/dranvel/program.h"
#include "collector/collect_workstation.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/wide.h"
#include "platform/win32/win32.h"

namespace dranvel {

namespace {

// The log is kept short: past this it starts again, the one before kept
// as dranvel.log.1.
constexpr LONGLONG kLogLimit = 1 << 20;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Now() {
  SYSTEMTIME t{};
  ::GetLocalTime(&t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return buf;
}

// Appends one line; the file is made with a byte-order mark, so every
// editor of Windows reads it as UTF-8.
void AppendLine(const std::string& path, const std::string& line) {
  const std::wstring name = kest::text::Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) &&
      ((static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > kLogLimit) {
    ::MoveFileExW(name.c_str(), kest::text::Wide(path + ".1").c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  HANDLE h = ::CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\r\n";
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(h, &size) && size.QuadPart == 0) text = "\xEF\xBB\xBF" + text;
  DWORD written = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(h);
}

}  // namespace

std::string ProgramPath(const char* argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return argv0 != nullptr ? argv0 : "dranvel.exe";
    if (n < path.size()) {
      path.resize(n);
      return kest::text::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

bool Unattended() { return !kest::win32::DesktopAvailable(); }

void PrepareRun(bool unattended) {
  // Lines on a console are UTF-8, as everywhere else.
  ::SetConsoleOutputCP(CP_UTF8);
  if (unattended) {
    // No box of the system's own either (a drive not ready, a crash).
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    return;
  }
  kest::runtime::SetMessageHandler(kest::win32::ShowMessageBox);
  // Started by itself (from Explorer, or a task at logon), a console of
  // its own would stand beside the window: it is let go. Started from a
  // console's command line, it stays, with the lines it prints.
  DWORD processes[2];
  if (::GetConsoleProcessList(processes, 2) == 1) ::FreeConsole();
}

void RunProcedure(int, char**, std::string_view procedure, bool unattended) {
  if (!unattended) {
    kest::win32::RunWithWin32(procedure);
    return;
  }
  const std::string name(procedure);
  kest::runtime::RunProgram([&name] {
    if (const kest::runtime::Procedure* p = kest::runtime::FindProcedure(name)) (*p)();
  });
}

void Report(const std::string& program, bool unattended, int status, const std::vector<std::string>& said) {
  if (!unattended) return;
  // What happened: the lines said, after the run recorded when it was.
  const kest::collector::RunState& run = kest::collector::ThisRun;
  std::string what = status != 0         ? std::string()
                     : run.switched_off ? std::string("сбор выключен ([CFG] HALT)")
                                        : "запуск " + std::to_string(run.run_id) + " записан";
  for (const std::string& line : said) what += (what.empty() ? "" : "; ") + line;
  AppendLine(FolderOf(program) + "dranvel.log",
             Now() + " dranvel " + kest::collector::kVersion + ": status " + std::to_string(status) + ": " + what);
}

}  // namespace dranvel
