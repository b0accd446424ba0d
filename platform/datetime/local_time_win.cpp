/*
 * Converts a time_t to local broken-down time through localtime_s, whose nonzero error code
 * becomes false.
 */
#include "platform/datetime/local_time.h"

namespace kest::datetime::detail {

bool LocalTime(std::time_t seconds, std::tm* out) { return localtime_s(out, &seconds) == 0; }

}  // namespace kest::datetime::detail
