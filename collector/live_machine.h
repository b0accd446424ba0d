// A live view of this Linux machine as a machine-store source, under the
// keys and value names the collector reads (docs/collector.md has the
// mapping):
//   host name            -> ComputerName of the computer-name key
//   /etc/os-release      -> ProductName and VersionNumber of the version key
//   installed packages   -> one uninstall subkey each, DisplayName "name version"
//   PCI and USB devices  -> configuration-manager entries with their hardware
//                           keys (Class, DeviceDesc, Mfg, Driver)
// The view is read once, when the source is made; it refuses every change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/machine_store.h"

namespace kest::collector {

struct LiveMachineOptions {
  std::string root = "/";  // file-system root the facts are read below (tests point it at a fixture)
  std::string host_name;   // empty: the machine's host name
};

// os-release: KEY=value lines, values optionally quoted.
std::map<std::string, std::string> ParseOsRelease(std::string_view text);

struct Package {
  std::string name;
  std::string version;
  std::string architecture;
};
// The installed packages of a dpkg status file (status "... installed"), in
// file order.
std::vector<Package> ParseDpkgStatus(std::string_view text);

// Names from a pci.ids or usb.ids file.
class IdNames {
 public:
  void Parse(std::string_view text);
  std::string Vendor(unsigned vendor) const;
  std::string Device(unsigned vendor, unsigned device) const;
  std::string Class(unsigned cls) const;
  std::string Subclass(unsigned cls, unsigned sub) const;

 private:
  std::map<unsigned, std::string> vendors_;
  std::map<std::uint32_t, std::string> devices_;  // vendor << 16 | device
  std::map<unsigned, std::string> classes_;
  std::map<unsigned, std::string> subclasses_;    // class << 8 | subclass
};

struct LiveDevice {
  std::string key;           // "pci-0000:00:02.0", "usb-1-1.2"
  std::string hardware_key;  // "PCI\VEN_8086&DEV_1237\0000:00:02.0"
  std::string device_class;
  std::string description;
  std::string manufacturer;
  std::string driver;        // the bound driver's name; blank when none
};
// PCI devices in address order, then USB devices in name order.
std::vector<LiveDevice> ReadLiveDevices(const std::string& root);

// The source itself: an in-memory tree of the facts above.
class LiveMachineSource : public settings::StoreSource {
 public:
  explicit LiveMachineSource(const LiveMachineOptions& options = {});
  ~LiveMachineSource() override;

  std::size_t package_count() const { return packages_; }
  std::size_t device_count() const { return devices_; }

  bool KeyExists(std::string_view path) override;
  long CreateKey(std::string_view path) override;
  long DeleteKey(std::string_view path) override;
  long SubkeyAt(std::string_view path, std::size_t index, std::string& name) override;
  long ValueAt(std::string_view path, std::size_t index, settings::StoreValue& value) override;
  long GetValue(std::string_view path, std::string_view name, settings::StoreValue& value) override;
  long SetValue(std::string_view path, const settings::StoreValue& value) override;
  long DeleteValue(std::string_view path, std::string_view name) override;

 private:
  struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;  // stored order
    std::vector<settings::StoreValue> values;
  };
  Node* Find(std::string_view path) const;
  Node* Make(std::string_view path);
  void Put(std::string_view path, std::string_view name, std::string_view text);

  std::unique_ptr<Node> top_;
  std::size_t packages_ = 0;
  std::size_t devices_ = 0;
};

}  // namespace kest::collector
