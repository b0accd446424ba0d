// Starting the collector program as a Linux process (workstations.h).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "collector/tests/workstations.h"

extern char** environ;

namespace kest::collector::testing {

// Entries are dropped by prefix, so a name should include its "=": "DISPLAY=" leaves "DISPLAY_X=1"
// in place, "DISPLAY" would not.
std::vector<std::string> CollectorEnvironment(std::initializer_list<std::string_view> left_out,
                                              const std::vector<std::string>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    bool keep = true;
    for (std::string_view prefix : left_out) keep = keep && !v.starts_with(prefix);
    if (keep) env.emplace_back(v);
  }
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

// The pointers lead into env's own strings, so env must outlive them and stay unchanged. The
// closing null marks the end for posix_spawn.
std::vector<char*> EnvironmentPointers(std::vector<std::string>& env) {
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  return envp;
}

// Waits for the program without a time limit. An exit with status 3 gives 3; a failed start or
// death by a signal gives -1.
int RunCollectorProgram(const std::string& program, std::vector<std::string> env) {
  std::vector<char*> envp = EnvironmentPointers(env);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kest::collector::testing
