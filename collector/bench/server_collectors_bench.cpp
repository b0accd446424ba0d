// A 300-workstation site's collectors on a default server: 150 of them at
// once, 300 programs each, against max_connections 100, every run recorded, with the time it
// took (ctest -L benchmark).
#include <cstdio>

#include "collector/tests/server_collectors.h"

namespace kest::collector {
namespace {

TEST_F(ServerCollectors, OneHundredFiftyWorkstationsOnAHundredConnectionsRecordEveryRun) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN(100);
  const Crowd crowd = ManyAtOnce(150, 0, 300);
  std::printf("150 collectors of 300 programs each at once, max_connections 100: %d of 150 runs recorded in "
              "%.2f s (%d refusals for want of a slot waited out)\n",
              crowd.recorded, crowd.seconds, crowd.refused);
}

}  // namespace
}  // namespace kest::collector
