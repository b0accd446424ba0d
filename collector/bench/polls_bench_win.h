// The machine the Windows polls' benchmarks run on: 3,000 uninstall entries
// over the two registry views and the user's hive, 200 devices more, all
// taken away again when it goes.
#pragma once

#include <cstddef>

#include "collector/tests/registry_fixture_win.h"

namespace kest::collector::testing {

class BenchMachine {
 public:
  static constexpr std::size_t kPrograms = 3000;
  static constexpr std::size_t kDevices = 200;
  BenchMachine();

 private:
  RegistryFixture fixture_;
};

}  // namespace kest::collector::testing
