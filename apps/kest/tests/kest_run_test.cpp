// The station kest-run sets up in the build tree: the machine store it
// writes before the first start names every data file kest reads, all in
// the station's data folder, so the first start finds no path missing and
// the asset records lie with the rest of the data set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/paths.h"
#include "core/registry_paths.h"
#include "platform/settings/machine_store.h"

namespace kest {
namespace {

namespace fs = std::filesystem;

// The part of kest-run that writes the machine store when it is missing.
std::string StoreStep() {
  std::ifstream in(KEST_RUN_SCRIPT);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string opening = "if [ ! -e \"$KEST_MACHINE_STORE\" ]; then\n";
  const std::size_t from = script.find(opening);
  if (from == std::string::npos) return {};
  const std::size_t to = script.find("\nfi\n", from);
  if (to == std::string::npos) return {};
  return script.substr(from, to + 4 - from);
}

class KestRunStation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "kest-run-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl + "/";
  }
  void TearDown() override {
    ::unsetenv(settings::kMachineStoreVariable);
    settings::SetMachineSource(nullptr);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

TEST_F(KestRunStation, ItsStoreNamesEveryDataFileInTheStationsDataFolder) {
  const std::string step = StoreStep();
  ASSERT_FALSE(step.empty()) << "kest-run writes no machine store";
  const std::string store = dir_ + "machine.store";
  {
    std::ofstream out(dir_ + "store-step.sh");
    out << "set -eu\nrun_dir='" << dir_ << "run'\nKEST_MACHINE_STORE='" << store << "'\n" << step;
  }
  ASSERT_EQ(std::system(("bash '" + dir_ + "store-step.sh'").c_str()), 0);
  ASSERT_TRUE(fs::exists(store));
  ::setenv(settings::kMachineStoreVariable, store.c_str(), 1);
  settings::SetMachineSource(nullptr);
  EXPECT_EQ(core::ReadDataFilePaths(), 0) << "a path kest reads is missing";
  for (const core::DataPathValue& v : core::DataPathValues())
    EXPECT_EQ(*v.variable, dir_ + "run/data/" + std::string(v.default_name)) << v.value_name;
}

}  // namespace
}  // namespace kest
