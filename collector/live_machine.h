// A live view of this Linux machine as a machine-store source, under the
// keys and value names the collector reads (docs/collector.md has the
// mapping):
//   host name            -> ComputerName of the computer-name key
//   /etc/os-release      -> ProductName and VersionNumber of the version key
//   installed packages   -> one uninstall subkey each ("id version"),
//                           DisplayName the name alone (dpkg, RPM, Flatpak, Snap)
//   firmware, processors, memory, disks, network adapters, PCI and USB
//                        -> configuration-manager entries with their hardware
//                           keys (Class, DeviceDesc, Mfg, Driver)
// The view is read once, when the source is made; it refuses every change.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/settings/machine_store.h"

namespace kest::collector {

struct LiveMachineOptions {
  std::string root = "/";  // file-system root the facts are read below (tests point it at a fixture)
  std::string host_name;   // empty: the machine's host name
  bool user_programs_only = false;  // leave out library and other non-user packages
  std::chrono::milliseconds command_timeout{10000};  // for each package tool
};

// The variable that points the live view at another root, before the setting.
inline constexpr const char* kRootVariable = "DRANVEL_ROOT";
// The options that dranvel.ini (section [LINUX]: Root, UserProgramsOnly,
// CommandTimeout in seconds) and DRANVEL_ROOT give.
LiveMachineOptions LiveOptionsFromSettings(const std::string& ini_path);

// os-release: KEY=value lines, values optionally quoted.
std::map<std::string, std::string> ParseOsRelease(std::string_view text);

struct Package {
  std::string name;
  std::string version;
  std::string architecture;
  std::string section;  // "utils", "libs", "contrib/libs"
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
class SysReader;
// PCI devices in address order, then USB devices in name order.
std::vector<LiveDevice> ReadLiveDevices(const std::string& root);
std::vector<LiveDevice> ReadLiveDevices(SysReader& reader, const IdNames& pci, const IdNames& usb);
IdNames LoadIds(SysReader& reader, const char* file);

// The source itself: an in-memory tree of the facts above.
class LiveMachineSource : public settings::StoreSource {
 public:
  explicit LiveMachineSource(const LiveMachineOptions& options = {});
  ~LiveMachineSource() override;

  std::size_t package_count() const { return packages_; }
  std::size_t device_count() const { return devices_; }
  // What was left out, and why ("/sys/block/sda/model: ..., пропущен").
  const std::vector<std::string>& problems() const { return problems_; }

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
    std::unordered_map<std::string, Node*> by_key;  // children by their folded name
    std::vector<settings::StoreValue> values;
  };
  Node* Find(std::string_view path) const;
  Node* Make(std::string_view path);
  void Put(std::string_view path, std::string_view name, std::string_view text);

  std::unique_ptr<Node> top_;
  std::size_t packages_ = 0;
  std::size_t devices_ = 0;
  std::vector<std::string> problems_;
};

}  // namespace kest::collector
