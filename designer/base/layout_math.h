// Layout positions and sizes are added and scaled with bounded steps
// (platform/print/bounded_math.h): a model in memory may hold any long.
#pragma once

#include "platform/print/bounded_math.h"

namespace kest::designer {
using print::SatAdd;
using print::SatMul;
using print::SatSub;
}  // namespace kest::designer
