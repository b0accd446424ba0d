// The software poll and the device poll: each reads its list from the
// registry view first, then adds one row per entry to its hand-over file in
// one transaction, so the file is held only while the rows are added.
#pragma once

#include <cstdint>
#include <string>

#include "collector/registry.h"

namespace kest::collector {

// Seconds a poll waits for its transaction on a file another collector holds.
inline constexpr double kPollTransactionSeconds = 10;

// True when the rows were committed; false when the transaction could not
// be started, or a row or the commit failed (then nothing is kept).
bool SoftwarePoll(const Registry& reg, std::int32_t run_id);
bool DevicePoll(const Registry& reg, std::int32_t run_id);
// Why the last poll of the thread failed: the step (the transaction, a row,
// the commit) and the driver's error, server and reason included.
const std::string& PollFailure();

}  // namespace kest::collector
