// Every TEST_P of StoreTest, in whichever source, runs on both back ends.
#include "platform/files/tests/fixture.h"

namespace kest::files::testing {

void FilesTestBase::Skipped() { SkipWithoutServer(); }

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(Store::kFolder, Store::kServer), StoreName);

}  // namespace kest::files::testing
