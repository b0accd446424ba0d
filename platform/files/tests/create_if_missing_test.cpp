// A station that found a table missing makes it only when it is still
// missing; one that another station made and holds open meanwhile is no
// refusal, whatever that station's open mode.
#include <gtest/gtest.h>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

TEST_P(StoreTest, CreateIfMissingPassesATableAnotherHoldsOpen) {
  constexpr int kDenyNone = 0x40;  // read only, sharing everything
  for (const int mode : {kShared, kExclusive, kDenyNone}) {
    SCOPED_TRACE(mode);
    Open(APPL, mode);
    ASSERT_EQ(ErrorCode(), 0) << FileErrorText();
    if (mode != kDenyNone) AddPerson(APPL, 1, "made by the other");
    CreateIfMissing(PPL);
    EXPECT_EQ(ErrorCode(), 0) << FileErrorText();
    Close(APPL);
    Open(PPL, kShared);
    ASSERT_EQ(ErrorCode(), 0);
    EXPECT_EQ(Records(PPL), 1) << "what the other made stays";
    Close(PPL);
  }
  // Replacing a table still waits for nobody to have it open.
  Open(APPL, kShared);
  Create(PPL);
  EXPECT_EQ(ErrorCode(), kAccessDenied);
  Close(APPL);
}

}  // namespace
}  // namespace kest::files::testing
