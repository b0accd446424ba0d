#include "platform/settings/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <cstring>

namespace kest::settings {

namespace {

void Wipe(std::string& s) {
  if (!s.empty()) ::explicit_bzero(s.data(), s.size());
  s.clear();
}

// One line of standard input, without its line end; false at its end.
bool ReadLine(std::string* line) {
  Wipe(*line);
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !line->empty();
    if (c == '\n') break;
    *line += c;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// One line typed at the terminal with its echo off.
bool ReadHidden(const std::string& prompt, std::string* line) {
  std::fprintf(stderr, "%s: ", prompt.c_str());
  std::fflush(stderr);
  termios before {};
  const bool tty = ::tcgetattr(STDIN_FILENO, &before) == 0;
  if (tty) {
    termios hidden = before;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
  }
  const bool ok = ReadLine(line);
  if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  std::fputc('\n', stderr);
  return ok;
}

}  // namespace

bool ReadNewSecret(const std::string& prompt, std::string* secret, std::string* error) {
  Wipe(*secret);
  std::string again;
  bool ok = false;
  if (::isatty(STDIN_FILENO) != 1) {
    ok = ReadLine(secret);
    if (!ok) *error = "nothing on standard input";
  } else if (!ReadHidden(prompt, secret) || !ReadHidden(prompt + " again", &again)) {
    *error = "the input ended";
  } else if (*secret != again) {
    *error = "the two entries differ";
  } else {
    ok = true;
  }
  Wipe(again);
  if (ok && secret->empty()) {
    *error = "no password given";
    ok = false;
  }
  if (!ok) Wipe(*secret);
  return ok;
}

bool ReadSecret(const std::string& prompt, std::string* secret, std::string* error) {
  Wipe(*secret);
  const bool ok = ::isatty(STDIN_FILENO) == 1 ? ReadHidden(prompt, secret) : ReadLine(secret);
  if (!ok || secret->empty()) {
    *error = ok ? "no password given" : "nothing on standard input";
    Wipe(*secret);
    return false;
  }
  return true;
}

}  // namespace kest::settings
