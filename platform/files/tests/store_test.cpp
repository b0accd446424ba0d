// Every TEST_P of StoreTest, in whichever source, runs on both back ends.
#include "platform/files/tests/fixture.h"

namespace kest::files::testing {

void FilesTestBase::Skipped() { SkipWithoutServer(); }

KEST_ON_BOTH_STORES(StoreTest);

}  // namespace kest::files::testing
