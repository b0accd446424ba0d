// What may stand in place of a data file's lock file in a folder others
// can write: anything but a regular file refuses the open (5, naming the
// lock file) instead of opening without the open modes.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(FilesTest, ALockFileThatIsNoFileRefusesTheOpen) {
  struct Planted {
    const char* what;
    void (*plant)(const std::string& path);
  };
  const Planted planted[] = {
      {"a folder", [](const std::string& p) { fs::create_directory(p); }},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"a dangling link", [](const std::string& p) { fs::create_symlink(p + "-nowhere", p); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    Close(ORD);
    const std::string lock = OrdersPath + "-lock";
    fs::remove_all(lock);
    p.plant(lock);
    Open(ORD, kShared);
    EXPECT_EQ(ErrorCode(), kAccessDenied);
    EXPECT_NE(FileErrorText().find("orders.tps-lock"), std::string::npos) << FileErrorText();
    EXPECT_EQ(FileStatus(ORD), 0);
    fs::remove_all(lock);
  }
  Open(ORD, kShared);
  EXPECT_EQ(ErrorCode(), 0) << "with the lock file gone it is made again";
}

// The peer station run as the unprivileged user 65534: opens PPL shared and
// says "<code> <text>"; "skip" when this process cannot drop to that user.
std::string OpenAsAnotherUser(const std::string& dir) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  std::string exe = KEST_FILES_PEER, d = dir, cmd = "open-tell", mode = "0x42";
  std::vector<char*> argv = {exe.data(), d.data(), cmd.data(), mode.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() != 65534) {
      std::fputs("skip\n", stdout);
      std::fflush(stdout);
      ::_exit(0);
    }
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!said.empty() && said.back() == '\n') said.pop_back();
  return said;
}

// A folder every user may write, sticky, as a shared folder on a Linux file
// server is set up: another user replaced PPL's lock file before a station
// of an unprivileged user opens it. Whatever stands there instead, the open
// is refused naming the lock file, never made without its open modes.
TEST_F(FilesTest, AnotherUsersLockFileInAStickyFolderRefusesAnUnprivilegedOpen) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: another user plants the lock file, the station runs as 65534";
  Close(PPL);
  ASSERT_EQ(::chmod(dir_.c_str(), 01777), 0);
  for (const auto& e : fs::directory_iterator(dir_)) ::chmod(e.path().c_str(), 0666);
  const std::string lock = PeoplePath + "-lock";
  // the sound lock file: the station opens, so a refusal below is the plant's
  const std::string sound = OpenAsAnotherUser(dir_);
  if (sound == "skip") GTEST_SKIP() << "this process cannot drop to user 65534";
  ASSERT_EQ(sound.substr(0, 2), "0 ") << sound;

  const std::string elsewhere = dir_ + "/elsewhere";
  std::ofstream(elsewhere) << "someone else's file";
  ::chmod(elsewhere.c_str(), 0666);
  struct Planted {
    const char* what;
    void (*plant)(const std::string& lock, const std::string& elsewhere);
  };
  const Planted planted[] = {
      {"a link to a file the station may write",
       [](const std::string& l, const std::string& e) { fs::create_symlink(e, l); }},
      {"a dangling link", [](const std::string& l, const std::string&) { fs::create_symlink(l + "-nowhere", l); }},
      {"a file only its owner may write",
       [](const std::string& l, const std::string&) {
         std::ofstream(l) << "";
         ::chmod(l.c_str(), 0644);
       }},
      {"a folder", [](const std::string& l, const std::string&) { fs::create_directory(l); }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    fs::remove_all(lock);
    p.plant(lock, elsewhere);
    ASSERT_EQ(::lchown(lock.c_str(), 65533, 65533), 0) << "planted by another user";
    const std::string said = OpenAsAnotherUser(dir_);
    EXPECT_EQ(said.substr(0, 2), "5 ") << said;
    EXPECT_NE(said.find("people.tps-lock"), std::string::npos) << said;
  }
  fs::remove_all(lock);
}

}  // namespace
}  // namespace kest::files::testing
