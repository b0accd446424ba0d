/*
 * Reads lines from standard input on POSIX systems. ReadHiddenLine switches terminal echo off,
 * lets ReadInputLine do the reading, then restores the saved settings.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/settings/secret_console.h"
#include "platform/text/system.h"

namespace kest::settings::detail {

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool ReadInputLine(std::string* line) {
  text::Wipe(*line);
  for (;;) {
    char c = 0;
    // Reading single bytes leaves whatever follows the line end for the next reader.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A last line without a line end still counts as read.
    if (n <= 0) return !line->empty();
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool ReadHiddenLine(const std::string& prompt, std::string* line) {
  std::fprintf(stderr, "%s: ", prompt.c_str());
  std::fflush(stderr);
  termios before {};
  // Fails when input is not a terminal; the line is then read without touching any settings.
  const bool tty = ::tcgetattr(STDIN_FILENO, &before) == 0;
  if (tty) {
    termios hidden = before;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  const bool ok = ReadInputLine(line);
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  std::fputc('\n', stderr);
  return ok;
}

}  // namespace kest::settings::detail
