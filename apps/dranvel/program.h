// What dranvel asks of the system it runs on, one file per system:
// program_posix.cpp (Qt draws the window, the program's path from /proc)
// and program_win.cpp (a Win32 window, a log line for unattended runs).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dranvel {

// The program's own file, in full (UTF-8).
std::string ProgramPath(const char* argv0);

// Whether nobody can see a window: no display (Linux), no interactive
// desktop (Windows: a task run as SYSTEM, a service).
bool Unattended();

// Sets the process up for the run: unattended, nothing may wait for a
// person (the caller answers message boxes itself); attended, the system's
// message boxes (Windows).
void PrepareRun(bool unattended);

// Runs the procedure as the program's first logical thread, its window
// shown when attended; returns when it has ended.
void RunProcedure(int argc, char** argv, std::string_view procedure, bool unattended);

// What the run leaves for whoever started it beyond its exit status and
// the lines on standard error (`said`): on Windows, unattended, one line
// in dranvel.log beside the program.
void Report(const std::string& program, bool unattended, int status, const std::vector<std::string>& said);

}  // namespace dranvel
