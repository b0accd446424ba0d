// A record kept across a call that reads and writes the same file.
#include <gtest/gtest.h>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

class KeepRecordTest : public StoreTest {};
KEST_ON_BOTH_STORES(KeepRecordTest);

TEST_P(KeepRecordTest, TheBufferTheCurrentRecordAndTheWatchComeBack) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  AddPerson(PPL, 1, "One");
  AddPerson(PPL, 2, "Two");
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  SetString(PPL, "PPL:NAME", "Edited");
  {
    KeepRecord keep(PPL);
    // the call reads and rewrites another record through the same buffer
    ASSERT_TRUE(GetPerson(PPL, 2));
    SetString(PPL, "PPL:CITY", "Tver");
    Put(PPL);
    ASSERT_EQ(ErrorCode(), 0);
    Clear(PPL);
  }
  EXPECT_EQ(GetString(PPL, "PPL:NAME"), "Edited");
  EXPECT_EQ(GetInt(PPL, "PPL:ID"), 1);
  Put(PPL);  // record 1, not record 2
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_TRUE(GetPerson(APPL, 1));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Edited");
  ASSERT_TRUE(GetPerson(APPL, 2));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Two");
  EXPECT_EQ(GetString(APPL, "APPL:CITY"), "Tver");
}

// The call read the kept record again, as stored: the field set before
// the keep is still written by the PUT after it.
TEST_P(KeepRecordTest, AFieldSetBeforeTheKeepIsWrittenWhenTheCallReadTheRecordAgain) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  AddPerson(PPL, 1, "One", "Omsk");
  ASSERT_TRUE(GetPerson(PPL, 1));
  SetString(PPL, "PPL:NAME", "Edited");
  {
    KeepRecord keep(PPL);
    ASSERT_TRUE(GetPerson(PPL, 1));
  }
  Put(PPL);
  ASSERT_EQ(ErrorCode(), 0);
  ASSERT_TRUE(GetPerson(APPL, 1));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Edited");
  EXPECT_EQ(GetString(APPL, "APPL:CITY"), "Omsk");
}

TEST_P(KeepRecordTest, TheKeptWatchStillRefusesAnotherStationsChange) {
  Open(PPL, kShared);
  Open(APPL, kShared);
  AddPerson(PPL, 1, "One");
  Watch(PPL);
  ASSERT_TRUE(GetPerson(PPL, 1));
  {
    KeepRecord keep(PPL);
    ASSERT_TRUE(GetPerson(PPL, 1));  // an unwatched read in the call
    ASSERT_TRUE(GetPerson(APPL, 1));
    SetString(APPL, "APPL:NAME", "Other");
    Put(APPL);
    ASSERT_EQ(ErrorCode(), 0);
  }
  SetString(PPL, "PPL:NAME", "Mine");
  Put(PPL);
  EXPECT_EQ(ErrorCode(), kChanged);
  ASSERT_TRUE(GetPerson(APPL, 1));
  EXPECT_EQ(GetString(APPL, "APPL:NAME"), "Other");
}

}  // namespace
}  // namespace kest::files::testing
