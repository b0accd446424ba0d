// A site's collectors on a server as a site runs it (PostgreSQL's defaults:
// 100 connections, fsync on; reached over TCP with TLS verify-full): 300 of
// them at once, each with a Debian desktop's 3,000 programs and 30
// devices, every run recorded, with the time it took; and the same with
// fsync off, labelled, for the cost of the commits on the disk
// (ctest -L benchmark).
#include <cstdio>

#include "collector/tests/server_collectors.h"
#include "platform/files/bench/bench_dir.h"

namespace kest::collector {
namespace {

class CollectorsBench : public ServerCollectors {
 protected:
  // What the runs were measured on.
  void PrintServer() {
    std::printf("server: %s; max_connections %s, fsync %s, synchronous_commit %s; over TCP with %s\n",
                schema_.Query("SELECT split_part(version(), ' on ', 1)").c_str(),
                schema_.Query("SHOW max_connections").c_str(), schema_.Query("SHOW fsync").c_str(),
                schema_.Query("SHOW synchronous_commit").c_str(),
                schema_.Query("SELECT coalesce(max(version), 'no TLS') FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
                    .c_str());
    files::bench::PrintWhere("server data folder", std::getenv("KEST_TEST_PG_DATA"));
  }
  void Run(const char* label) {
    ASSERT_TRUE(OverTcp());
    PrintServer();
    constexpr int kWorkstations = 300, kPrograms = 3000, kDevices = 30;
    // ALPHA-PC's own four programs and four devices, and the rest.
    const Crowd crowd = ManyAtOnce(kWorkstations, 0, kPrograms - 4, kDevices - 4);
    std::printf("%s: %d collectors of %d programs and %d devices each at once, max_connections 100: %d of %d "
                "runs recorded in %.2f s (%d refusals for want of a slot waited out)\n",
                label, kWorkstations, kPrograms, kDevices, crowd.recorded, kWorkstations, crowd.seconds,
                crowd.refused);
  }
};

TEST_F(CollectorsBench, ThreeHundredWorkstationsOfThreeThousandProgramsOnAUsersServerRecordEveryRun) {
  KEST_ON_A_CLUSTER_OF_ITS_OWN(files::testing::kUsersServer);
  Run("fsync on");
}

TEST_F(CollectorsBench, TheSameWithFsyncOff) {
  files::testing::ClusterSettings settings = files::testing::kUsersServer;
  settings.fsync = false;
  KEST_ON_A_CLUSTER_OF_ITS_OWN(settings);
  Run("fsync off (not a user's server: for the cost of the commits only)");
}

}  // namespace
}  // namespace kest::collector
