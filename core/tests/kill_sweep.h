// What the kill sweeps share: a stop at the chosen write or sync of a
// data file, and a folder's files kept and put back between the steps.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/faults.h"

extern char** environ;

namespace kest::core::testing {

// Stops the process at write or sync number `at` of the data files.
struct KillAtStep : files::Faults {
  explicit KillAtStep(int n) : at(n) {}
  int Before(files::FaultOp op, std::string_view, std::int64_t, std::int64_t) override {
    if (op != files::FaultOp::Write && op != files::FaultOp::Sync) return 0;
    if (++seen == at) ::raise(SIGKILL);
    return 0;
  }
  int at;
  int seen = 0;
};

// The same stop, and a line for each step taken before it ("write",
// "sync", or "replace" for the write of nothing that puts a file written
// again in place of its file, then a tab and the file), for a sweep that
// picks its kill points from the steps of a whole run.
struct KillAtStepNoting : KillAtStep {
  using KillAtStep::KillAtStep;
  int Before(files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t amount) override {
    KillAtStep::Before(op, path, offset, amount);
    if (op == files::FaultOp::Write || op == files::FaultOp::Sync)
      steps.push_back(std::string(op == files::FaultOp::Sync ? "sync" : amount == 0 ? "replace" : "write") + "\t" +
                      std::string(path));
    return 0;
  }
  std::vector<std::string> steps;
};

// Whether this is a stress run (KEST_STRESS=1, ctest -L stress), which
// kills at every step.
inline bool StressRun() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0';
}

// Whether a sweep kills at step n: at every step in a stress run
// (KEST_STRESS=1, ctest -L stress); in the default run at the first steps
// and at every stride-th after them, which crosses each phase of the work
// (the first writes, each commit, the clean-up) in a fraction of the time.
inline bool KillAtThisStep(int n, int first = 40, int stride = 31) {
  const char* stress = std::getenv("KEST_STRESS");
  if (stress != nullptr && *stress != '\0') return true;
  return n <= first || n % stride == 0;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// This test program run again with only the test filter names, its
// environment this one's with `added` before it: the wait status, -1 when
// it could not be started.
inline int RunThisProgram(const std::string& filter, const std::vector<std::string>& added) {
  std::vector<std::string> env = added;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string only = "--gtest_filter=" + filter;
  std::vector<char*> argv = {program.data(), only.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

// The regular files directly in dir, by path.
inline std::map<std::string, std::string> SnapshotFolder(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = ReadAll(e.path().string());
  return out;
}

// dir as the snapshot found it: files made since removed, the others
// written back in place (an empty one in the snapshot: removed).
inline void RestoreFolder(const std::string& dir, const std::map<std::string, std::string>& snapshot) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file() && !snapshot.contains(e.path().string())) std::filesystem::remove(e.path());
  for (const auto& [path, bytes] : snapshot) {
    if (bytes.empty()) {
      std::filesystem::remove(path);
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);  // in place: the same file
    out << bytes;
  }
}

}  // namespace kest::core::testing
