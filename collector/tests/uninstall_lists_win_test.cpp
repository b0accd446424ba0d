// The table of uninstall cases against this machine's own registry: each
// case written into the 64-bit view, the 32-bit view and the user's hive,
// then read back through the live view as the collector reads it.
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/tests/registry_fixture_win.h"
#include "collector/tests/uninstall_cases.h"

namespace kest::collector::testing {
namespace {

class RealRegistry : public UninstallMachine {
 public:
  void Write(const std::vector<UninstallEntry>& entries) override {
    for (const UninstallEntry& e : entries) {
      const HKEY root = e.list == List::kUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
      const std::string list = e.list == List::kUser ? kUserUninstallKey : kUninstallKey;
      const windows::View view = e.list == List::kMachine32 ? windows::View::k32 : windows::View::k64;
      const std::string path = list + "\\" + e.subkey;
      fixture_.Key(root, path, view);
      if (e.display_name) fixture_.Text(root, path, "DisplayName", *e.display_name, view);
    }
  }
  std::vector<SoftwareEntry> Read() override {
    LiveMachineSource source;
    EXPECT_EQ(source.refusal(), "");
    StoreRegistry reg(source);
    return ReadSoftwareList(reg);
  }

 private:
  RegistryFixture fixture_;
};

std::unique_ptr<UninstallMachine> MakeRealRegistry() { return std::make_unique<RealRegistry>(); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(RealRegistry, UninstallLists,
                         ::testing::Values(UninstallBackEnd{"RealRegistry", &MakeRealRegistry}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace kest::collector::testing
