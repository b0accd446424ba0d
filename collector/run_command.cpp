/*
 * Runs a program directly, without a shell, and collects its standard output within a time limit
 * and a size limit. After the spawn, one deadline covers both reading the pipe to its end and
 * waiting for the exit. The outcome steers the finish: anything but kDone kills the tool's process
 * group and reaps the tool, and only a normal exit yields the tool's own status.
 */
#include "collector/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace kest::collector {

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit, std::size_t max_output) {
  CommandResult result;
  int pipe_fds[2];
  // Both ends close on exec; the copy made by dup2 as descriptor 1 does not, so it is the only end
  // the tool keeps.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so a time-out stops whatever the tool started too.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a group numbered like the child's pid, which is what lets kill(-pid) below reach
  // it.
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<std::string> argv_text;
  argv_text.push_back(std::filesystem::path(program).filename().string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_text, so it must be complete by now: a later push_back could move
  // the strings.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A fixed environment: the tools' output must not depend on the caller's
  // language or path.
  std::string env_text[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
  char* envp[] = {env_text[0].data(), env_text[1].data(), env_text[2].data(), nullptr};

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  result.outcome = CommandResult::Outcome::kDone;
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left counts as 0 and ends the run. This also keeps a negative time
    // from poll, which would wait without limit.
    if (left.count() <= 0) {
      result.outcome = CommandResult::Outcome::kTimedOut;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      result.outcome = CommandResult::Outcome::kFailed;
      break;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      result.outcome = CommandResult::Outcome::kFailed;
      break;
    }
    // End of file comes once every write end is closed, which is why the parent gave up its own
    // right after the spawn.
    if (n == 0) break;  // the tool closed its output
    // Tested before appending: with a limit of 100, 60 + 40 bytes pass, while 60 + 41 stop the run
    // and leave the first 60 in output.
    if (result.output.size() + static_cast<std::size_t>(n) > max_output) {
      result.outcome = CommandResult::Outcome::kTooMuch;
      break;
    }
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  if (result.outcome == CommandResult::Outcome::kDone) {
    // Output closed: the tool is ending; it still has to within the limit.
    for (;;) {
      // Asks without blocking, about every 5 ms, so that the deadline still holds for a tool that
      // closed its output but keeps running.
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) break;
      if (r < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        result.outcome = CommandResult::Outcome::kTimedOut;
        break;
      }
      ::usleep(5000);
    }
  }
  if (result.outcome != CommandResult::Outcome::kDone) {
    ::kill(-pid, SIGKILL);
    // The tool is not reaped yet on these paths, so pid is still its own; SIGKILL cannot be
    // ignored, and this wait leaves no zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (result.outcome == CommandResult::Outcome::kDone) {
    // An exit with code 3 stays kDone with status 3; a tool ended by a signal becomes kFailed,
    // even if its output was read whole.
    if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    } else {
      result.outcome = CommandResult::Outcome::kFailed;
      result.status = -1;
    }
  }
  return result;
}

}  // namespace kest::collector
