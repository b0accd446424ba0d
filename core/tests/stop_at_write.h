// For kill sweeps: the process ends, as a kill would end it, at the n-th
// write or sync of any file the file layer makes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "platform/files/faults.h"

namespace kest::core::testing {

// The exit status of a process stopped so.
inline constexpr int kStoppedAtWrite = 3;

struct StopAtWrite final : files::Faults {
  explicit StopAtWrite(int n) : left(n) {}
  int Before(files::FaultOp op, std::string_view, std::int64_t, std::int64_t) override {
    if ((op == files::FaultOp::Write || op == files::FaultOp::Sync) && --left == 0) ::_exit(kStoppedAtWrite);
    return 0;
  }
  int left;
};

}  // namespace kest::core::testing
