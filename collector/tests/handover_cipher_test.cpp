// Hand-over files enciphered on one system open on the other: the page
// cipher is the same code on both, over libcrypto on Linux and CNG on
// Windows. The run writes its files under the hand-over password and reads
// them back; then the files that the Linux build and the Windows build
// wrote (kept in collector/tests/cipher/, one set for each system) open
// with the same password and hold the same records. Both builds run this
// test in CI, so each system opens the other's files.
// KEST_UPDATE_CIPHER_FILES=1 writes this system's set again.
#include <gtest/gtest.h>

#include <cstdlib>

#include "collector/dump.h"
#include "collector/handover_key.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/files/encipher.h"

namespace kest::collector {
namespace {
using namespace testing;

constexpr char kPassword[] = "пароль передачи";
// The file each system wrote: its three tables in one database.
constexpr char kFileName[] = "handover.tps";

fs::path CipherFiles() { return fs::path(KEST_SOURCE_DIR) / "collector" / "tests" / "cipher"; }

class HandOverCipher : public CollectorRun {
 protected:
  void SetUp() override {
    CollectorRun::SetUp();
    UseHandOverKey(HandOverKey{kPassword, {}});
  }
  void TearDown() override {
    UseHandOverKey({});
    CollectorRun::TearDown();
  }
  void UseOneFile(const std::string& file) { UseFiles(file + "!MAIN", file + "!SOFT", file + "!HARD"); }
  // The records of the three tables, as the dump tool prints them.
  std::string Dump(const std::string& file) {
    UseOneFile(file);
    return DumpHandoverFiles();
  }
};

TEST_F(HandOverCipher, FilesEncipheredOnEitherSystemOpenOnTheOther) {
  const std::string mine = DataFile(kFileName);
  UseOneFile(mine);
  RememberNames();
  Collect(BuildAlpha, "alpha");
  ASSERT_TRUE(ThisRun.finished) << ThisRun.reason;
  // Enciphered, under the password.
  const std::string head = ReadAll(text::PathOf(mine)).substr(0, 16);
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  EXPECT_EQ(files::FirstPageKey(W, {"другой", kPassword}).kind, files::FileKey::kUnder);
  EXPECT_EQ(files::FirstPageKey(W, {"другой", kPassword}).index, 1);
  const std::string expected = Dump(mine);
  ASSERT_NE(expected.find("COMPUTERNAME=\"ALPHA-PC\""), std::string::npos) << expected;

  if (std::getenv("KEST_UPDATE_CIPHER_FILES") != nullptr) {
    const fs::path to = CipherFiles() / kThisSystem;
    fs::create_directories(to);
    fs::copy_file(text::PathOf(mine), to / kFileName, fs::copy_options::overwrite_existing);
  }
  for (const char* system : {"linux", "windows"}) {
    SCOPED_TRACE(system);
    const fs::path kept = CipherFiles() / system / kFileName;
    ASSERT_TRUE(fs::exists(kept)) << kept.string();
    // A copy: opening a file leaves lock files beside it.
    const std::string copy = DataFile(std::string(system) + ".tps");
    fs::copy_file(kept, text::PathOf(copy));
    EXPECT_EQ(Dump(copy), expected);
    // Under no other password.
    UseHandOverKey(HandOverKey{"другой", {}});
    EXPECT_EQ(files::FirstPageKey(W, {"другой"}).kind, files::FileKey::kUnderNone);
    UseHandOverKey(HandOverKey{kPassword, {}});
  }
}

}  // namespace
}  // namespace kest::collector
