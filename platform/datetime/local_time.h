// The broken-down local time of a moment, as the system's time zone gives
// it (thread-safe on either system).
#pragma once

#include <ctime>

namespace kest::datetime::detail {

bool LocalTime(std::time_t seconds, std::tm* out);

}  // namespace kest::datetime::detail
