/*
 * Reads lines from standard input on Windows. ReadInputLine takes wide characters from a console
 * and plain bytes from a file or pipe, and ReadHiddenLine wraps it with echo switched off and the
 * old mode put back.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/settings/secret_console.h"
#include "platform/text/system.h"
#include "platform/text/wide.h"

namespace kest::settings::detail {

namespace {

HANDLE Input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  // The NUL device is also a character device, so only GetConsoleMode proves that this is a
  // console.
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode) != 0;
}

// A line typed at the console, read as wide characters (the console's
// own code page plays no part) and given back in UTF-8.
bool ReadConsoleLine(HANDLE in, std::string* line) {
  text::Wipe(*line);
  std::wstring typed;
  bool any = false;
  for (;;) {
    wchar_t c = 0;
    DWORD n = 0;
    if (!::ReadConsoleW(in, &c, 1, &n, nullptr) || n == 0) break;
    // Lets an empty line, where only Enter was pressed, count as read, while the end of input does
    // not.
    any = true;
    if (c == L'\n') break;
    if (c == L'\r') continue;
    typed += c;
  }
  *line = text::Narrow(typed);
  // The wide copy is wiped as well; Wipe takes a size in bytes, hence the multiplication.
  if (!typed.empty()) text::Wipe(typed.data(), typed.size() * sizeof(wchar_t));
  return any;
}

}  // namespace

bool InputIsTerminal() { return IsConsole(Input()); }

bool ReadInputLine(std::string* line) {
  text::Wipe(*line);
  HANDLE in = Input();
  if (IsConsole(in)) return ReadConsoleLine(in, line);
  for (;;) {
    char c = 0;
    DWORD n = 0;
    if (!::ReadFile(in, &c, 1, &n, nullptr) || n == 0) return !line->empty();
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool ReadHiddenLine(const std::string& prompt, std::string* line) {
  std::fprintf(stderr, "%s: ", prompt.c_str());
  std::fflush(stderr);
  HANDLE in = Input();
  DWORD before = 0;
  const bool console = ::GetConsoleMode(in, &before) != 0;
  // Line input stays on so that the console still handles backspace while nothing is shown.
  if (console) ::SetConsoleMode(in, (before & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  const bool ok = ReadInputLine(line);
  if (console) ::SetConsoleMode(in, before);
  std::fputc('\n', stderr);
  return ok;
}

}  // namespace kest::settings::detail
