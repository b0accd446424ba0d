// What may stand in place of a data file's lock file in a folder others
// can write: anything but a regular file refuses the open (5, naming the
// lock file) instead of opening without the open modes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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

}  // namespace
}  // namespace kest::files::testing
