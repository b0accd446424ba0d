// Copies of the kernel's view (/sys, /proc) and of the package systems of
// typical machines, each with the device list the collector must give for
// it: a laptop, a server with eight disks and four adapters, a virtual
// machine and a container that hides most of the hardware.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kest::collector::testing {

// A directory of its own under the temporary directory, removed with the object.
class FixtureTree {
 public:
  FixtureTree();
  ~FixtureTree();
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  std::string root() const { return root_.string(); }
  std::filesystem::path At(std::string_view relative) const { return root_ / relative; }

  void File(std::string_view relative, std::string_view content);
  // A symlink at `relative` to `target` below the root.
  void Link(std::string_view relative, std::string_view target);
  // A symlink at `relative` whose target is itself.
  void SelfLink(std::string_view relative);
  void Fifo(std::string_view relative);
  // A file of `size` bytes that takes no room (all zero).
  void Sparse(std::string_view relative, std::size_t size);
  // An executable script below usr/bin.
  void Tool(std::string_view name, std::string_view script);

  // A PCI function, listed on the bus, its driver bound.
  void Pci(std::string_view slot, std::string_view vendor, std::string_view device, std::string_view cls,
           std::string_view driver);
  std::string PciPath(std::string_view slot) const { return "sys/devices/pci0000:00/" + std::string(slot); }

 private:
  std::filesystem::path root_;
};

struct ExpectedDevice {
  std::string key, hardware_key, device_class, description, manufacturer, driver;
  bool operator==(const ExpectedDevice&) const = default;
};

void BuildLaptop(FixtureTree& t);
void BuildServer(FixtureTree& t);
void BuildVirtualMachine(FixtureTree& t);
void BuildContainer(FixtureTree& t);
std::vector<ExpectedDevice> LaptopDevices();
std::vector<ExpectedDevice> ServerDevices();
std::vector<ExpectedDevice> VirtualMachineDevices();
std::vector<ExpectedDevice> ContainerDevices();

// dpkg, RPM, Flatpak and Snap on one machine: the status file and scripts
// standing in for the three tools (each refusing arguments it does not expect).
void AddEveryPackageSystem(FixtureTree& t);

}  // namespace kest::collector::testing
