/*
 * Checks how paths are split into directory and file name, and how relative names are joined to
 * the program's directory. Results use forward slashes, even for backslash input. The program
 * directory set by one call holds for later ones, so the tests that change it end by setting it
 * empty.
 */
#include "core/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace kest::core {
namespace {

TEST(Paths, SplitOfDirectoryAndFileName) {
  struct Case {
    const char* path;
    const char* dir_with_slash;  // flag 1
    const char* dir;             // flag 0
    const char* file;
  } cases[] = {
      {"/opt/kest/kest", "/opt/kest/", "/opt/kest", "kest"},
      {"C:\\Data\\hard.tps", "C:/Data/", "C:/Data", "hard.tps"},
      {"dir\\sub/file.txt  ", "dir/sub/", "dir/sub", "file.txt"},
      {"hard.tps", "", "", "hard.tps"},
      {"/opt/kest/", "/opt/kest/", "/opt/kest", ""},
      {"D:\\", "D:/", "D:", ""},
      {"/", "/", "", ""},
      {"", "", "", ""},
      {"/srv/Данные/тест.tps", "/srv/Данные/", "/srv/Данные", "тест.tps"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathDir(c.path, 1), c.dir_with_slash) << c.path;
    EXPECT_EQ(PathDir(c.path, 0), c.dir) << c.path;
    EXPECT_EQ(PathFile(c.path), c.file) << c.path;
    // The old text shows that an empty file name is written too: "/opt/kest/" must leave "" here.
    std::string file = "old";
    EXPECT_EQ(SplitFilePath(c.path, file, 1), c.dir_with_slash) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

// The last argument limits the name: 4 turns "hard.tps" into "hard". PathFile stops at 1024
// characters, so 1500 become 1024.
TEST(Paths, FileNameIsCutToItsVariable) {
  std::string file;
  EXPECT_EQ(SplitFilePath("/a/hard.tps", file, 0, 4), "/a");
  EXPECT_EQ(file, "hard");
  EXPECT_EQ(PathFile("/a/" + std::string(1500, 'x')).size(), 1024u);
}

TEST(Paths, ProgramDirectoryIsThatOfTheProgram) {
  // An empty setting means the running program's own directory, which the test then compares with
  // the build directory.
  SetProgramDirectory("");
  std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, std::string(KEST_TEST_BINARY_DIR) + "/");  // where this test program lies
  SetProgramDirectory("/opt/kest");
  EXPECT_EQ(ProgramDirectory(), "/opt/kest/");
  SetProgramDirectory("C:\\KEST\\");
  EXPECT_EQ(ProgramDirectory(), "C:/KEST/");
  SetProgramDirectory("");
  EXPECT_EQ(ProgramDirectory(), dir);
}

// Names starting with either slash stay absolute, trailing blanks are dropped, and a blank name
// gives "" and not the program directory.
TEST(Paths, ProgramPathTakesRelativeNamesFromTheProgramDirectory) {
  SetProgramDirectory("/opt/kest/");
  struct Case {
    const char* name;
    const char* path;
  } cases[] = {
      {"hard.tps", "/opt/kest/hard.tps"},
      {"data\\tree.tps", "/opt/kest/data/tree.tps"},
      {"/srv/data/hard.tps", "/srv/data/hard.tps"},
      {"\\srv\\data\\hard.tps", "/srv/data/hard.tps"},
      {"hard.tps   ", "/opt/kest/hard.tps"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramPath(c.name), c.path) << c.name;
  SetProgramDirectory("");
}

}  // namespace
}  // namespace kest::core
