/*
 * Supplies the system name "linux" to code that shares the run fixture.
 */
#include "collector/tests/run_fixture.h"

namespace kest::collector::testing {

const char* const kThisSystem = "linux";

}  // namespace kest::collector::testing
