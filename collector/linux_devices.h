// The Linux live view's readers: os-release, the dpkg status file, the ids
// files of PCI and USB, and the devices of /sys.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collector/machine_tree.h"

namespace kest::collector {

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

class SysReader;
// PCI devices in address order, then USB devices in name order.
std::vector<LiveDevice> ReadLiveDevices(const std::string& root);
std::vector<LiveDevice> ReadLiveDevices(SysReader& reader, const IdNames& pci, const IdNames& usb);
IdNames LoadIds(SysReader& reader, const char* file);

}  // namespace kest::collector
