// A kill at any write of an item's move through its update routine leaves
// the move and its journal row together: both stand or neither does, and
// the files open whole afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/counters.h"
#include "core/journals.h"
#include "core/tests/integrity_fixture.h"
#include "core/tests/stop_at_write.h"

namespace kest::core::testing {
namespace {

class JournalKillTest : public IntegrityTest {
 protected:
  void Seed() {
    for (const files::Declaration* d : {&TR, &HRD, &SFT, &BHR, &ID}) {
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label;
      files::Close(*d);
    }
    Add(TR, {{TR_ID, std::string("0010")}, {TR_NAME, std::string("Бухгалтерия")}});
    Add(TR, {{TR_ID, std::string("0020")}, {TR_NAME, std::string("Склад")}});
    Add(HRD, {{HRD_HID, std::int64_t{7}}, {HRD_ID, std::string("0040")}, {HRD_TREE_ID, std::string("0010")},
              {HRD_NAME, std::string("Server")}});
  }
  // The move as the item form writes it.
  static void Move() {
    if (FileOpenCounted(HRD) != 0) ::_exit(4);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 7);
    files::Watch(HRD);
    files::Get(HRD, HRD_BY_HID);
    if (files::ErrorCode() != 0) ::_exit(5);
    KeySnapshot snapshot = KeySnapshot_Hard();
    files::SetString(HRD, HRD_TREE_ID, "0020");
    const long r = IntegrityUpdate_Hard(0, snapshot);
    FileCloseCounted(HRD);
    ::_exit(r == 0 ? 0 : 6);
  }
  // Where the item stands and how many journal rows there are, read after
  // the kill as the next station would.
  std::pair<std::string, long> Stored() {
    std::string department;
    EXPECT_EQ(FileOpenCounted(HRD), 0);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 7);
    files::Get(HRD, HRD_BY_HID);
    EXPECT_EQ(files::ErrorCode(), 0);
    department = std::string(text::TrimRight(files::GetString(HRD, HRD_TREE_ID)));
    FileCloseCounted(HRD);
    EXPECT_EQ(FileOpenCounted(BHR), 0);
    const long rows = static_cast<long>(files::Records(BHR));
    FileCloseCounted(BHR);
    return {department, rows};
  }
};

TEST_F(JournalKillTest, TheMoveAndItsRowStandTogetherWhereverTheProcessStops) {
  int completed = 0;
  for (int n = 1; n < 400 && completed == 0; ++n) {
    SCOPED_TRACE("stopped at write " + std::to_string(n));
    Seed();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static StopAtWrite stop(n);
      stop = StopAtWrite(n);
      files::SetFaults(&stop);
      Move();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == kStoppedAtWrite) << "exit " << code;
    const auto [department, rows] = Stored();
    if (department == "0020") {
      EXPECT_EQ(rows, 1) << "moved without its row";
    } else {
      EXPECT_EQ(department, "0010");
      EXPECT_EQ(rows, 0) << "a row without the move";
    }
    if (code == 0) {
      completed = n;
      EXPECT_EQ(department, "0020");
    }
  }
  EXPECT_GT(completed, 1) << "the sweep never reached the end of the move";
  std::printf("the move went through once the process ran to write %d\n", completed);
}

}  // namespace
}  // namespace kest::core::testing
