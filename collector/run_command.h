// Runs one of the package tools with fixed arguments, no shell, a time
// limit and a cap on what it may print.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace kest::collector {

struct CommandResult {
  enum class Outcome { kDone, kNotRun, kTimedOut, kTooMuch, kFailed } outcome = Outcome::kNotRun;
  int status = 0;      // the exit status when done
  std::string output;  // standard output
};

// `program` is an absolute path; argv[0] is its file name. Standard input
// and error are /dev/null. On time-out the tool's whole process group is
// killed.
CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit, std::size_t max_output);

}  // namespace kest::collector
