// The uninstall lists of a machine read as one software list: the table of
// cases against a store that describes the machine (and, in the Windows
// build, against the machine's own registry: uninstall_lists_win_test).
#include "collector/tests/uninstall_cases.h"

#include <algorithm>

#include "collector/registry.h"
#include "collector/tests/workstations.h"
#include "platform/settings/machine_store.h"
#include "platform/text/text.h"

namespace kest::collector::testing {
namespace {

// The user hive a store describes a workstation's user with.
constexpr const char* kStoreUser = "S-1-5-21-1004336348-1177238915-682003330-1001";

class StoreMachine : public UninstallMachine {
 public:
  void Write(const std::vector<UninstallEntry>& entries) override {
    StoreBuilder b(store_);
    for (const UninstallEntry& e : entries) {
      const Hive hive = e.list == List::kUser ? Hive::kUsers : Hive::kLocalMachine;
      const std::string list = e.list == List::kMachine    ? kUninstallKey
                               : e.list == List::kMachine32 ? kUninstallKey32
                                                            : std::string(kStoreUser) + "\\" + kUserUninstallKey;
      const std::string path = list + "\\" + e.subkey;
      b.Key(hive, path);
      if (e.display_name) b.Text(hive, path, "DisplayName", *e.display_name);
    }
  }
  std::vector<SoftwareEntry> Read() override {
    StoreRegistry reg(store_);
    return ReadSoftwareList(reg);
  }

 private:
  settings::MemoryStoreSource store_;
};

std::unique_ptr<UninstallMachine> MakeStore() { return std::make_unique<StoreMachine>(); }

}  // namespace

TEST_P(UninstallLists, EveryCaseOfTheTable) {
  for (const UninstallCase& c : UninstallCases()) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<UninstallMachine> machine = GetParam().make();
    machine->Write(c.entries);
    std::vector<std::pair<std::string, std::string>> rows;
    for (const SoftwareEntry& e : machine->Read()) {
      // Only the case's own entries: a real machine has programs of its own.
      const bool ours = std::any_of(c.entries.begin(), c.entries.end(),
                                    [&e](const UninstallEntry& u) { return text::KeyEqual(u.subkey, e.subkey); });
      if (ours) rows.emplace_back(e.display_name, e.subkey);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, UninstallLists, ::testing::Values(UninstallBackEnd{"Store", &MakeStore}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace kest::collector::testing
