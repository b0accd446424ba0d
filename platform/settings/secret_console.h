// The console side of secret_input.h, one file per system
// (secret_console_posix.cpp, secret_console_win.cpp). Texts are UTF-8.
#pragma once

#include <string>

namespace kest::settings::detail {

// Whether standard input is a terminal (a console on Windows) that a
// person types at.
bool InputIsTerminal();
// One line of standard input without its line end (a carriage return
// before it is dropped); false at the end of the input with nothing read.
bool ReadInputLine(std::string* line);
// One line typed at the terminal with its echo off, after "<prompt>: " on
// standard error; a line end is written after it.
bool ReadHiddenLine(const std::string& prompt, std::string* line);

}  // namespace kest::settings::detail
