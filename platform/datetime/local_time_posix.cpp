/*
 * Converts a time_t to local broken-down time through localtime_r, whose null return becomes
 * false.
 */
#include "platform/datetime/local_time.h"

namespace kest::datetime::detail {

bool LocalTime(std::time_t seconds, std::tm* out) { return localtime_r(&seconds, out) != nullptr; }

}  // namespace kest::datetime::detail
