// The live view of a Windows machine: its registry, its present devices and
// its parts, read once, under the keys the collector reads (docs/collector.md,
// "Windows").
#include <winsock2.h>

#include "collector/live_machine.h"

#include "collector/handover/handover_files.h"
#include "collector/hardware_win.h"
#include "collector/registry.h"
#include "collector/registry_win.h"
#include "collector/windows_version.h"

namespace kest::collector {
namespace {

using settings::StoreValue;
using windows::RegistryReader;
using windows::View;

const std::string kHklm = std::string(settings::RootName(settings::Root::kLocalMachine)) + "\\";

WindowsVersionText ReadVersion(RegistryReader& reader) {
  // Always the 64-bit view: a 32-bit program's mirror of this key is not
  // the system's.
  auto text = [&reader](const wchar_t* name) {
    return reader.Text(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, View::k64, name, true).value_or("");
  };
  WindowsVersionValues v;
  v.product_name = text(L"ProductName");
  v.edition_id = text(L"EditionID");
  v.display_version = text(L"DisplayVersion");
  v.release_id = text(L"ReleaseId");
  v.csd_version = text(L"CSDVersion");
  v.build = text(L"CurrentBuildNumber");
  if (v.build.empty()) v.build = text(L"CurrentBuild");
  v.ubr = reader.Dword(HKEY_LOCAL_MACHINE, kWindowsNtVersionKey, View::k64, L"UBR", true);
  return ComposeWindowsVersion(v, kOsWidth);
}

}  // namespace

LiveMachineSource::LiveMachineSource(const LiveMachineOptions& options) {
  RegistryReader reader;

  const std::string name_key = kHklm + kComputerNameKey;
  Make(name_key);
  const std::optional<std::string> name =
      options.host_name.empty()
          ? reader.Text(HKEY_LOCAL_MACHINE, kComputerNameKey, View::k64, L"ComputerName", true)
          : std::optional<std::string>(options.host_name);
  if (name) Put(name_key, "ComputerName", *name);

  const WindowsVersionText version = ReadVersion(reader);
  const std::string version_key = kHklm + kWindowsVersionKey;
  Make(version_key);
  Put(version_key, "ProductName", version.product);
  if (!version.version.empty()) Put(version_key, "VersionNumber", version.version);

  for (const RegistryReader::List& list : reader.UninstallLists()) {
    Make(list.shown);
    for (const RegistryReader::Program& p : list.programs) {
      std::vector<StoreValue> values;
      if (p.display_name) values.push_back(StoreValue::String("DisplayName", *p.display_name));
      AddProgram(list.shown, p.subkey, values);
    }
  }

  // The devices: the machine's parts first, as on Linux, then every
  // present device.
  Make(DynDataRootName() + "\\" + kConfigManagerEnumKey);
  Make(kHklm + kEnumKey);
  windows::DriverMap drivers;
  const std::vector<LiveDevice> present = windows::ReadPresentDevices(reader, &drivers);
  for (const LiveDevice& d : windows::ReadMachineParts(reader, drivers)) AddDevice(d);
  for (const LiveDevice& d : present) AddDevice(d);

  for (const std::string& why : reader.refusals()) Refuse(why);
  Note(reader.notes());
}

LiveMachineSource::~LiveMachineSource() = default;

// The Windows view reads the machine as it is: dranvel.ini has nothing for it.
LiveMachineOptions LiveOptionsFromSettings(const std::string&) { return {}; }

}  // namespace kest::collector
