// The registry-shaped view a live machine is shown through: the facts one
// system reads of its machine (the host name, the installed programs, the
// devices) put in memory under the keys and value names the collector
// reads, once, when the view is made. Each system's live view
// (LiveMachineSource, live_machine.h) fills one; the collector then reads it
// through StoreRegistry like any store. The view refuses every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/settings/machine_store.h"

namespace kest::collector {

// One device as a live view shows it: a configuration-manager entry
// ("Config Manager\Enum\<key>" below HKEY_DYN_DATA, with its HardWareKey
// and, when it has one, its Problem) and the names on its hardware key
// ("Enum\<hardware key>" below HKEY_LOCAL_MACHINE).
struct LiveDevice {
  std::string key;           // "pci-0000:00:02.0", "usb-1-1.2", "cpu-0"
  std::string hardware_key;  // "PCI\VEN_8086&DEV_1237\0000:00:02.0"
  std::string device_class;
  std::string description;
  std::string manufacturer;
  std::string driver;        // the bound driver; blank when none
  std::int32_t problem = 0;  // the problem code; 0 when it has none
};

class MachineTree : public settings::StoreSource {
 public:
  MachineTree();
  ~MachineTree() override;

  std::size_t package_count() const { return packages_; }
  std::size_t device_count() const { return devices_; }
  // What was left out, and why ("/sys/block/sda/model: ..., пропущен"):
  // the run goes on without it.
  const std::vector<std::string>& problems() const { return problems_; }
  // Why the view cannot stand for the machine (a list that could not be
  // read whole, a value that is not what it must be); "" when it can. A
  // view with a refusal is never collected: what it lacks would pass for
  // programs removed from the machine.
  const std::string& refusal() const { return refusal_; }

  bool KeyExists(std::string_view path) override;
  long CreateKey(std::string_view path) override;
  long DeleteKey(std::string_view path) override;
  long SubkeyAt(std::string_view path, std::size_t index, std::string& name) override;
  long ValueAt(std::string_view path, std::size_t index, settings::StoreValue& value) override;
  long GetValue(std::string_view path, std::string_view name, settings::StoreValue& value) override;
  long SetValue(std::string_view path, const settings::StoreValue& value) override;
  long DeleteValue(std::string_view path, std::string_view name) override;

 protected:
  bool Has(std::string_view path) const { return Find(path) != nullptr; }
  // Makes the key and every missing level.
  void Make(std::string_view path);
  void Put(std::string_view path, std::string_view name, std::string_view text);
  void Put(std::string_view path, const settings::StoreValue& value);
  // One installed program: the subkey below the uninstall key `list` (a
  // full path) with its values (DisplayName...). False (nothing added) when
  // the subkey is there already.
  bool AddProgram(std::string_view list, std::string_view subkey,
                  const std::vector<settings::StoreValue>& values);
  // One device (LiveDevice above). False (nothing added) when its key is
  // there already.
  bool AddDevice(const LiveDevice& device);
  void Note(std::string problem) { problems_.push_back(std::move(problem)); }
  void Note(const std::vector<std::string>& problems);
  // The first refusal is kept; later ones are noted.
  void Refuse(std::string why);

 private:
  struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;    // stored order
    std::unordered_map<std::string, Node*> by_key;  // children by their folded name
    std::vector<settings::StoreValue> values;
  };
  Node* Find(std::string_view path) const;
  Node* Walk(std::string_view path) const;
  Node* MakeNode(std::string_view path);

  std::unique_ptr<Node> top_;
  // The key whose subkeys were looked up last: the reads of a list go
  // through one key thousands of times. (A view is read by one thread.)
  mutable std::string last_parent_;
  mutable Node* last_parent_node_ = nullptr;
  std::size_t packages_ = 0;
  std::size_t devices_ = 0;
  std::vector<std::string> problems_;
  std::string refusal_;
};

}  // namespace kest::collector
