// Damaged data files: a file of records with bytes changed at random
// (seeded, so a failure repeats) is opened and walked over every key. Each
// round ends with a result or an error, never a hang or a crash; under the
// sanitizer build (scripts/sanitize) nothing is read out of bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "platform/files/tests/fixture.h"

namespace kest::files::testing {
namespace {

int Rounds() {
  const char* stress = std::getenv("KEST_STRESS");
  return stress != nullptr && *stress != '\0' ? 3000 : 150;
}

// Orders: a plain file, so the changed bytes land in its records and keys
// rather than in enciphered pages.
TEST_F(FilesTest, MutatedFilesEndEveryWalk) {
  Open(ORD, kShared);
  for (int i = 1; i <= 80; ++i) {
    Clear(ORD);
    SetInt(ORD, "ORD:ID", i);
    SetInt(ORD, "ORD:WHO", i % 7);
    SetString(ORD, "ORD:TEXT", "Заказ " + std::to_string(i % 11));
    Add(ORD);
  }
  Close(ORD);
  const std::string sound = ReadAll(OrdersPath);
  std::mt19937 random(4711);
  int walked = 0, refused = 0;
  for (int round = 0; round < Rounds(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string damaged = sound;
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int c = 0; c < changes; ++c) {
      // Most changes land past the header, where the records are.
      const std::size_t at = 100 + random() % (damaged.size() - 100);
      damaged[at] = static_cast<char>(random() % 256);
    }
    { std::ofstream(OrdersPath, std::ios::binary | std::ios::trunc) << damaged; }
    Open(ORD, kShared);
    if (ErrorCode() != 0 && ErrorCode() != kRebuildKeys) {
      ++refused;
      continue;
    }
    ++walked;
    for (const char* key : {"ORD:BY_ID", "ORD:BY_WHO"}) {
      for (const bool forward : {true, false}) {
        Set(ORD, key);
        int steps = 0;
        for (; steps < 1000; ++steps) {
          forward ? Next(ORD) : Previous(ORD);
          if (ErrorCode() != 0) break;
        }
        EXPECT_LT(steps, 1000) << key << (forward ? " forward" : " backward") << ": the walk does not end";
      }
    }
    Close(ORD);
    if (HasFailure()) return;
  }
  std::printf("%d mutation rounds: %d opened and walked to an end over every key both ways, %d refused at open\n",
              Rounds(), walked, refused);
}

}  // namespace
}  // namespace kest::files::testing
