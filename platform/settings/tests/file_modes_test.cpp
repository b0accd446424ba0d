// The folders a station keeps its settings and keys in are its user's
// alone, and a key file others could read is narrowed before it is used,
// whatever the umask the program runs under.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings/file_io.h"
#include "platform/settings/tests/temp_dir.h"

namespace kest::settings::detail {
namespace {

// A path that stat cannot read comes back as 07777, a mode none of the tests expect, so a missing
// file fails the comparison.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// Runs each test under the umask given as its parameter. The umask belongs to the whole process,
// so the old one is kept and put back in TearDown.
class FileModesTest : public ::testing::TestWithParam<mode_t> {
 protected:
  void SetUp() override {
    dir_ = test_files::MakeTempDir("kest-modes");
    ASSERT_FALSE(dir_.empty());
    umask_ = ::umask(GetParam());
    SetWarningSink([this](const std::string& text) { warnings_.push_back(text); });
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture, so it has to go before the fixture does.
    SetWarningSink({});
    ::umask(umask_);
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  mode_t umask_ = 022;
  std::vector<std::string> warnings_;
};

// The starting folder is set to 0755 by chmod so that folders found can be told from folders made.
// Under umask 000 nothing is masked off, so 0700 must come from the code under test.
TEST_P(FileModesTest, FoldersMadeForSettingsAndKeysAreTheUsersAlone) {
  ::chmod(dir_.c_str(), 0755);
  const std::string deep = dir_ + "/.config/kest/sub";
  ASSERT_TRUE(MakeDirectories(deep));
  for (const std::string& made : {dir_ + "/.config", dir_ + "/.config/kest", deep})
    EXPECT_EQ(ModeOf(made), 0700u) << made;
  EXPECT_EQ(ModeOf(dir_), 0755u) << "a folder there already is left as it is";
  // A key file written there: 0600, its folder 0700.
  const std::string key = dir_ + "/.config/kest/handover.key";
  ASSERT_TRUE(ReplacePrivateFile(key, "secret\n"));
  EXPECT_EQ(ModeOf(key), 0600u);
  const std::string other = dir_ + "/fresh/owner.keys";
  ASSERT_TRUE(ReplacePrivateFile(other, "secret\n"));
  EXPECT_EQ(ModeOf(dir_ + "/fresh"), 0700u);
  EXPECT_EQ(ModeOf(other), 0600u);
  EXPECT_TRUE(warnings_.empty());
}

TEST_P(FileModesTest, AKeyFileOthersCouldReadIsNarrowedWithAWarningNamingIt) {
  struct Case {
    mode_t file, folder;
    bool file_warned, folder_warned;
  };
  const Case cases[] = {
      {0600, 0700, false, false}, {0644, 0700, true, false}, {0666, 0700, true, false},
      {0640, 0700, true, false},  {0600, 0777, false, true}, {0644, 0775, true, true},
  };
  for (const Case& c : cases) {
    // The modes are traced in decimal: 0644 in 0700 shows as 420 in 448.
    SCOPED_TRACE(std::to_string(c.file) + " in " + std::to_string(c.folder));
    warnings_.clear();
    const std::string folder = dir_ + "/kest";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string key = folder + "/handover.key";
    test_files::WriteText(key, "kest hand-over key 1\n");
    ASSERT_EQ(::chmod(key.c_str(), c.file), 0);
    // Set by chmod because mkdir and file creation pass through the umask: under 077 a folder
    // asked for as 0777 would come out 0700 and the case would test nothing.
    ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
    std::string content;
    ASSERT_EQ(ReadPrivateFile(key, content), ReadStatus::kOk);
    EXPECT_EQ(content, "kest hand-over key 1\n");
    EXPECT_EQ(ModeOf(key), 0600u);
    EXPECT_EQ(ModeOf(folder), c.folder_warned ? 0700u : c.folder);
    // Each narrowed item gives one warning, so 0644 in 0775 expects 1 + 1 = 2. The file's warning
    // is then looked for at the front and the folder's at the back.
    ASSERT_EQ(warnings_.size(), static_cast<std::size_t>(c.file_warned) + static_cast<std::size_t>(c.folder_warned));
    if (c.file_warned) {
      EXPECT_NE(warnings_.front().find(key), std::string::npos) << warnings_.front();
    }
    if (c.folder_warned) {
      EXPECT_NE(warnings_.back().find(folder), std::string::npos) << warnings_.back();
    }
  }
  std::string content;
  EXPECT_EQ(ReadPrivateFile(dir_ + "/none.key", content), ReadStatus::kMissing);
  EXPECT_EQ(ReadPrivateFile(dir_, content), ReadStatus::kFailed) << "a folder is no key file";
}

INSTANTIATE_TEST_SUITE_P(Umasks, FileModesTest, ::testing::Values(mode_t{000}, mode_t{077}),
                         [](const ::testing::TestParamInfo<mode_t>& p) {
                           return p.param == 0 ? std::string("Umask000") : std::string("Umask077");
                         });

}  // namespace
}  // namespace kest::settings::detail
