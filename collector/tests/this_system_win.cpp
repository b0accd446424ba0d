/*
 * Supplies the system name "windows" to code that shares the run fixture.
 */
#include "collector/tests/run_fixture.h"

namespace kest::collector::testing {

const char* const kThisSystem = "windows";

}  // namespace kest::collector::testing
