// A live view of this machine as a machine-store source, under the keys and
// value names the collector reads (docs/collector.md has the mapping). On
// Linux:
//   host name            -> ComputerName of the computer-name key
//   /etc/os-release      -> ProductName and VersionNumber of the version key
//   installed packages   -> one uninstall subkey each ("id version"),
//                           DisplayName the name alone (dpkg, RPM, Flatpak, Snap)
//   firmware, processors, memory, disks, network adapters, PCI and USB
//                        -> configuration-manager entries with their hardware
//                           keys (Class, DeviceDesc, Mfg, Driver)
// On Windows: the registry's own keys (both views of the uninstall list and
// every loaded user hive), the present devices of SetupAPI and the machine's
// parts (collector/hardware_win.h).
// The view is read once, when the source is made; it refuses every change.
#pragma once

#include <chrono>
#include <string>

#include "collector/machine_tree.h"

namespace kest::collector {

// What the Linux view reads, and how; the Windows view reads the machine
// it runs on as it is and takes none of these but the host name.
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

// The live view of this machine, read once when it is made: each system
// has its own (live_machine.cpp on Linux, live_machine_win.cpp on
// Windows), built by CMake for the system it runs on.
class LiveMachineSource : public MachineTree {
 public:
  explicit LiveMachineSource(const LiveMachineOptions& options = {});
  ~LiveMachineSource() override;
};

}  // namespace kest::collector
