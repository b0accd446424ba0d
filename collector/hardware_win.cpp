// winsock2.h before windows.h: the adapters' header needs it first.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include "collector/hardware_win.h"

#include <cfgmgr32.h>
#include <setupapi.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "collector/handover/handover_files.h"
#include "collector/machine_parts.h"
#include "collector/registry.h"
#include "platform/text/text.h"
#include "platform/text/wide.h"

namespace kest::collector::windows {
namespace {

constexpr DWORD kRsmb = 0x52534D42;  // 'RSMB': the firmware's SMBIOS table
constexpr const char* kBiosKey = "HARDWARE\\DESCRIPTION\\System\\BIOS";
constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
constexpr const char* kNetClass = "{4d36e972-e325-11ce-bfc1-08002be10318}";
constexpr const char* kClassKey = "SYSTEM\\CurrentControlSet\\Control\\Class";

// A device's text property up to its first NUL; blank when it has none.
std::string Property(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, const std::string& id,
                     const char* what, RegistryReader& reader) {
  // kValueBuffer counts characters, so the buffer is that many times two bytes. Most properties
  // fit at once; a longer one is read again with the size the system asked for.
  std::vector<BYTE> data(kValueBuffer * sizeof(wchar_t));
  DWORD type = REG_NONE, needed = 0;
  BOOL ok = SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, data.data(),
                                              static_cast<DWORD>(data.size()), &needed);
  if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    // Checked before the buffer grows, so a damaged size cannot make the program allocate without
    // limit. The property is reported and left blank, and the device itself is still listed.
    if (needed > kEnormousValue) {
      reader.Fail(false, "устройство " + id + ": " + what + " " + std::to_string(needed) + " байт, пропущено");
      return {};
    }
    data.resize(needed);
    ok = SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, data.data(),
                                           static_cast<DWORD>(data.size()), &needed);
  }
  if (!ok) return {};  // the device has no such property
  // Other types hold numbers or raw bytes that would turn into meaningless characters. Of a
  // REG_MULTI_SZ only the first string is kept, because the text is cut at the first NUL.
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
    reader.Fail(false, "устройство " + id + ": " + what + " не строка, пропущено");
    return {};
  }
  // The length is held to the buffer and an odd last byte is dropped by the division. When there
  // is no NUL, find gives npos and the whole view is taken, so a value stored without its
  // terminator is read correctly.
  std::wstring_view chars(reinterpret_cast<const wchar_t*>(data.data()),
                          std::min<std::size_t>(needed, data.size()) / sizeof(wchar_t));
  return text::Narrow(chars.substr(0, chars.find(L'\0')));
}

// Eight digits with leading zeros, so 1Ah becomes "0000001A" and all keys made this way have the
// same width.
std::string Hex8(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08lX", v);
  return buf;
}

// The firmware's SMBIOS structure table; empty when it gives none.
std::string SmbiosTable() {
  // The first call, without a buffer, only asks for the size. Eight bytes are the header alone, so
  // a table has to be longer than that.
  const UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  if (size <= 8) return {};
  std::string raw(size, '\0');
  const UINT got = GetSystemFirmwareTable(kRsmb, 0, raw.data(), size);
  // A result above size means the buffer was too small for the second call and holds no table.
  if (got <= 8 || got > size) return {};
  // RawSMBIOSData: four version bytes, the table's length, the table.
  const std::uint32_t length = static_cast<unsigned char>(raw[4]) | static_cast<unsigned char>(raw[5]) << 8 |
                               static_cast<unsigned char>(raw[6]) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(raw[7])) << 24;
  // The length in the header is not relied on beyond the bytes received: with length 3000 and got
  // 2008, 2000 bytes are returned.
  return raw.substr(8, std::min<std::size_t>(length, got - 8));
}

// The pointer leads into the vector, so it holds only while the vector lives unchanged. nullptr
// when the type does not occur.
const SmbiosStructure* FirstOf(const std::vector<SmbiosStructure>& table, unsigned type) {
  for (const SmbiosStructure& s : table) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

// Accepts the nullptr of FirstOf, so a structure the firmware leaves out gives blank texts and
// needs no test in ReadFirmware.
std::string FromTable(const SmbiosStructure* s, std::size_t field) {
  return s == nullptr ? std::string() : RealText(SmbiosString(*s, field));
}

void ReadFirmware(RegistryReader& reader, const std::vector<SmbiosStructure>& table, std::vector<LiveDevice>& out) {
  // A missing value and one that RealText turns blank look the same to either, and both lead to
  // the firmware's own text.
  auto bios = [&reader](const wchar_t* name) {
    return RealText(reader.Text(HKEY_LOCAL_MACHINE, kBiosKey, View::k64, name, false).value_or(""));
  };
  // The registry's names first; the firmware's own where it has none.
  auto either = [](std::string first, std::string second) { return first.empty() ? second : first; };
  // In SMBIOS type 0 describes the firmware, 1 the system and 2 the base board. The numbers given
  // to FromTable below are offsets in the structure, where the index of a string stands. Only the
  // first structure of a type is used, so a machine with several boards shows one.
  const SmbiosStructure* firmware = FirstOf(table, 0);
  const SmbiosStructure* system = FirstOf(table, 1);
  const SmbiosStructure* board = FirstOf(table, 2);
  FirmwareIdentity id;
  id.vendor = either(bios(L"SystemManufacturer"), FromTable(system, 0x04));
  id.product = either(bios(L"SystemProductName"), FromTable(system, 0x05));
  // Both serial numbers come from the table alone, with no registry value tried before it; without
  // a table they are blank.
  id.serial = RealSerial(FromTable(system, 0x07));
  id.board_vendor = either(bios(L"BaseBoardManufacturer"), FromTable(board, 0x04));
  id.board = either(bios(L"BaseBoardProduct"), FromTable(board, 0x05));
  id.board_serial = RealSerial(FromTable(board, 0x07));
  id.bios_vendor = either(bios(L"BIOSVendor"), FromTable(firmware, 0x04));
  id.bios_version = either(bios(L"BIOSVersion"), FromTable(firmware, 0x05));
  id.bios_date = either(bios(L"BIOSReleaseDate"), FromTable(firmware, 0x08));
  for (LiveDevice& d : FirmwareDevices(id)) out.push_back(std::move(d));
}

// One physical processor. It has a mask for each processor group it reaches into, and cores is
// filled in only after all records have been read.
struct Package {
  std::vector<GROUP_AFFINITY> masks;
  unsigned cores = 0;
};

// The bits of a mask number the processors inside one group, so equal bits in different groups
// mean different processors.
bool Overlaps(const GROUP_AFFINITY& a, const GROUP_AFFINITY& b) { return a.Group == b.Group && (a.Mask & b.Mask) != 0; }

// The processor packages of the machine with their cores; empty when the
// system does not say.
std::vector<Package> ProcessorPackages() {
  DWORD length = 0;
  // This call is meant to fail and give the length. Any other error, or a length of 0, means there
  // is nothing to read.
  GetLogicalProcessorInformationEx(RelationAll, nullptr, &length);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || length == 0) return {};
  std::vector<BYTE> buffer(length);
  auto* first = reinterpret_cast<SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data());
  if (!GetLogicalProcessorInformationEx(RelationAll, first, &length)) return {};
  std::vector<Package> packages;
  std::vector<GROUP_AFFINITY> cores;
  // The records differ in length, so each step goes by the record's own Size. The condition makes
  // sure that the relationship and Size can be read before they are looked at.
  for (DWORD at = 0; at + sizeof(LOGICAL_PROCESSOR_RELATIONSHIP) + sizeof(DWORD) <= length;) {
    const auto* info = reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.data() + at);
    // A Size of 0 would keep the loop on the same record for ever, and one past the end would read
    // outside the buffer.
    if (info->Size == 0 || at + info->Size > length) break;
    if (info->Relationship == RelationProcessorPackage) {
      Package p;
      for (WORD g = 0; g < info->Processor.GroupCount; ++g) p.masks.push_back(info->Processor.GroupMask[g]);
      packages.push_back(std::move(p));
    } else if (info->Relationship == RelationProcessorCore && info->Processor.GroupCount > 0) {
      // A core lies within one group, so its first mask is the whole of it.
      cores.push_back(info->Processor.GroupMask[0]);
    }
    at += info->Size;
  }
  // Done after the walk, because the cores of a package may come before or after it in the buffer.
  // A core with two threads is one mask and counts once: package FFh with cores 03h, 0Ch, 30h and
  // C0h has 4 cores.
  for (Package& p : packages) {
    for (const GROUP_AFFINITY& core : cores) {
      if (std::any_of(p.masks.begin(), p.masks.end(), [&core](const GROUP_AFFINITY& m) { return Overlaps(m, core); }))
        ++p.cores;
    }
  }
  return packages;
}

// The number of the package's first logical processor, as the registry
// numbers the subkeys of CentralProcessor.
unsigned FirstProcessor(const Package& p) {
  if (p.masks.empty()) return 0;
  // The lowest group holds the package's first processor; the masks need not come in order.
  const GROUP_AFFINITY* low = &p.masks.front();
  for (const GROUP_AFFINITY& m : p.masks) {
    if (m.Group < low->Group) low = &m;
  }
  unsigned before = 0;
  // Processors are numbered through all groups. With 64 in group 0, a package in group 1 whose
  // lowest bit is 4 starts at 64 + 4 = 68.
  for (WORD g = 0; g < low->Group; ++g) before += GetActiveProcessorCount(g);
  unsigned bit = 0;
  while (bit < 64 && (low->Mask >> bit & 1) == 0) ++bit;
  return before + bit;
}

void ReadProcessors(RegistryReader& reader, std::vector<LiveDevice>& out) {
  std::vector<Package> packages = ProcessorPackages();
  if (packages.empty()) {
    // Stands for the whole machine when the packages are unknown. It has no masks, so
    // FirstProcessor gives 0 and the names come from subkey 0; its cores are the active logical
    // processors.
    Package all;
    all.cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    packages.push_back(all);
  }
  for (std::size_t i = 0; i < packages.size(); ++i) {
    // The registry has a subkey for each logical processor, not for each package, so the package's
    // index would be wrong here: with 16 threads in each, the second package is found under 16.
    const std::string key = std::string(kProcessorKey) + "\\" + std::to_string(FirstProcessor(packages[i]));
    const std::string model(
        text::Trim(reader.Text(HKEY_LOCAL_MACHINE, key, View::k64, L"ProcessorNameString", false).value_or("")));
    const std::string vendor(
        text::Trim(reader.Text(HKEY_LOCAL_MACHINE, key, View::k64, L"VendorIdentifier", false).value_or("")));
    LiveDevice d;
    // The index of the package makes the keys, so two processors of the same model stay apart.
    d.key = "cpu-" + std::to_string(i);
    d.hardware_key = "CPU\\" + (vendor.empty() ? std::string("UNKNOWN") : vendor) + "\\" + std::to_string(i);
    d.device_class = kProcessorClass;
    d.description = ProcessorDescription(model, packages[i].cores);
    d.manufacturer = vendor.empty() ? std::string() : ProcessorMaker(vendor);
    out.push_back(std::move(d));
  }
}

void ReadMemory(const std::vector<SmbiosStructure>& table, std::vector<LiveDevice>& out) {
  MEMORYSTATUSEX status{};
  // The call fails unless the structure's size is set first.
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && status.ullTotalPhys != 0) {
    // Bytes to kilobytes: 17179869184 becomes 16777216. If the total is not known the row is left
    // out, and the modules below are still listed.
    out.push_back(MemoryDevice(status.ullTotalPhys / 1024));
  }
  std::set<std::string> keys;
  std::size_t number = 0;
  for (const SmbiosStructure& s : table) {
    if (s.type != 17) continue;
    // Counted before the empty slots are skipped, so a module's number is that of its slot: with
    // slots 1 and 3 filled the numbers are "17-1" and "17-3", and filling slot 2 later changes
    // neither.
    ++number;
    MemoryModule m;
    if (!ParseMemoryDevice(s.raw, &m) || m.size_mb == 0) continue;
    out.push_back(ModuleDevice(m, "17-" + std::to_string(number), keys));
  }
}

// The NUL-terminated text at an offset of a storage descriptor; blank when
// the offset is 0 or outside.
std::string DescriptorText(const std::vector<BYTE>& data, DWORD offset) {
  // Offset 0 is how a descriptor says that it has no such text.
  if (offset == 0 || offset >= data.size()) return {};
  const char* begin = reinterpret_cast<const char*>(data.data()) + offset;
  const std::size_t room = data.size() - offset;
  // strnlen stops at the end of the data, so a text without its NUL cannot be read past the
  // buffer.
  return PrintableText(std::string(begin, strnlen(begin, room)));
}

void ReadDisks(std::vector<LiveDevice>& out) {
  for (int number = 0; number < 64; ++number) {
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
    // No access asked: the questions below need none, so any user may ask them.
    HANDLE disk = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Numbers may have gaps after a disk is taken out, so a failed open goes on to the next number
    // and does not end the loop.
    if (disk == INVALID_HANDLE_VALUE) continue;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::vector<BYTE> descriptor(1024);
    DWORD got = 0;
    bool known = DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                                 static_cast<DWORD>(descriptor.size()), &got, nullptr) != 0;
    const auto* head = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor.data());
    // The first answer holds the header with the full Size even when the rest did not fit. The
    // query is repeated only if the descriptor is longer than 1024 bytes and not beyond
    // kEnormousValue.
    if (known && got >= sizeof(STORAGE_DESCRIPTOR_HEADER) && head->Size > descriptor.size() &&
        head->Size <= kEnormousValue) {
      descriptor.resize(head->Size);
      known = DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor.data(),
                              static_cast<DWORD>(descriptor.size()), &got, nullptr) != 0;
      // resize may have moved the buffer, so the old pointer can no longer be used.
      head = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor.data());
    }
    // The fields read below, the removable flag and the text offsets, all lie before
    // RawPropertiesLength; a shorter answer counts as unknown.
    known = known && got >= offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength);
    // Cut to the bytes received, so that DescriptorText treats an offset beyond them as outside.
    // Shrinking does not move the data, so head stays valid; when known is false it is not read
    // again.
    descriptor.resize(known ? std::min<std::size_t>(got, descriptor.size()) : 0);
    // A disk that gives no descriptor is not taken for removable: it goes on and is listed as
    // "Disk" with whatever else it answers.
    if (known && head->RemovableMedia) {
      CloseHandle(disk);
      continue;  // sticks and card readers: not the machine's disks
    }
    std::uint64_t bytes = 0;
    // The system may append partition and detection data after the size. The second element is
    // room for them; without it the call could fail for lack of space.
    DISK_GEOMETRY_EX geometry[2]{};
    if (DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, geometry, sizeof geometry, &got, nullptr) &&
        got >= offsetof(DISK_GEOMETRY_EX, Data)) {
      bytes = static_cast<std::uint64_t>(geometry[0].DiskSize.QuadPart);
    }
    STORAGE_PROPERTY_QUERY seek_query{};
    seek_query.PropertyId = StorageDeviceSeekPenaltyProperty;
    seek_query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR seek{};
    // Many drives do not answer this. seek_known then stays false and the description names
    // neither HDD nor SSD, which is better than taking the zeroed flag for an SSD.
    const bool seek_known = DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &seek_query, sizeof seek_query, &seek,
                                            sizeof seek, &got, nullptr) &&
                            got >= sizeof seek;
    CloseHandle(disk);

    const std::string vendor = known ? RealText(DescriptorText(descriptor, head->VendorIdOffset)) : std::string();
    const std::string model = known ? RealText(DescriptorText(descriptor, head->ProductIdOffset)) : std::string();
    const std::string serial = known ? RealSerial(DescriptorText(descriptor, head->SerialNumberOffset)) : std::string();
    const std::string name = "PhysicalDrive" + std::to_string(number);
    LiveDevice d;
    d.key = "disk-" + name;
    // When the serial is unknown the key ends with the backslash, as in "DISK\PhysicalDrive0\".
    d.hardware_key = "DISK\\" + name + "\\" + serial;
    d.device_class = kDiskClass;
    d.description = model.empty() ? "Disk" : model;
    // The kind follows the size and is left out with it, so a disk of unknown size shows its model
    // alone.
    if (bytes != 0) {
      d.description += ", " + DiskSizeText(bytes);
      if (seek_known) d.description += seek.IncursSeekPenalty ? ", HDD" : ", SSD";
    }
    // ATA disks name no vendor: the model's first word is the maker.
    if (!vendor.empty() && text::KeyCompare(vendor, "ATA") != 0) {
      d.manufacturer = vendor;
    } else if (const std::size_t sp = model.find(' '); sp != std::string::npos) {
      // A model "Maker X100" gives "Maker". A model of one word could be anything, so the
      // manufacturer stays blank.
      d.manufacturer = model.substr(0, sp);
    }
    out.push_back(std::move(d));
  }
}

std::string Mac(const BYTE* address, ULONG length) {
  std::string out;
  // Room for a colon, two digits and the NUL. The bytes 00h, 1Ah, 2Bh become "00:1a:2b".
  char part[4];
  for (ULONG i = 0; i < length; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02x" : ":%02x", address[i]);
    out += part;
  }
  return out;
}

// Network adapters' driver keys by their instance GUID (the adapter's name).
std::map<std::string, std::string> AdapterDriverKeys(RegistryReader& reader) {
  // The first half of a join: adapter name to driver key here, driver key to device in the
  // DriverMap. Both sides are folded, so a difference in letter case between the sources does not
  // lose a match.
  std::map<std::string, std::string> keys;
  const std::string net = std::string(kClassKey) + "\\" + kNetClass;
  const auto subkeys = reader.SubKeys(HKEY_LOCAL_MACHINE, net, View::k64, false);
  if (!subkeys) return keys;
  for (const std::wstring& sub : *subkeys) {
    // The numbered driver keys only: "Properties" is closed to everyone but the system.
    if (sub.size() != 4 || !std::all_of(sub.begin(), sub.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
      continue;
    const std::string number = text::Narrow(sub);
    if (const auto id = reader.Text(HKEY_LOCAL_MACHINE, net + "\\" + number, View::k64, L"NetCfgInstanceId", false)) {
      // Has the form of a device's SPDRP_DRIVER text, class GUID, backslash and four digits, which
      // is what ReadPresentDevices uses as the key of the DriverMap.
      keys[text::FoldKey(*id)] = text::FoldKey(std::string(kNetClass) + "\\" + number);
    }
  }
  return keys;
}

void ReadAdapters(RegistryReader& reader, const DriverMap& drivers, std::vector<LiveDevice>& out) {
  // Only the adapters themselves are wanted, so the address lists are left out and the answer
  // stays small.
  const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  std::vector<BYTE> buffer(16 * 1024);
  ULONG size = static_cast<ULONG>(buffer.size());
  ULONG status = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  // The call puts the size it needs into size. An adapter may appear between two calls and make
  // that size too small again, hence more than one try, with a limit so that the loop ends.
  for (int tries = 0; status == ERROR_BUFFER_OVERFLOW && tries < 3; ++tries) {
    buffer.resize(size);
    status = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                  &size);
  }
  if (status != ERROR_SUCCESS) {
    // ERROR_NO_DATA means that the machine has no adapters, which is not a failure and is not
    // reported.
    if (status != ERROR_NO_DATA) reader.Fail(false, "сетевые адаптеры не прочитаны: " + text::SystemErrorText(status));
    return;
  }
  const std::map<std::string, std::string> driver_keys = AdapterDriverKeys(reader);
  // The entries are a linked list inside buffer, so the buffer must not change while they are
  // walked.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
    // Loopback and tunnels are software, and an adapter without a physical address has nothing to
    // identify it by.
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->IfType == IF_TYPE_TUNNEL || a->PhysicalAddressLength == 0) continue;
    std::string name = text::Narrow(a->FriendlyName != nullptr ? a->FriendlyName : L"");
    if (name.empty()) name = a->AdapterName != nullptr ? a->AdapterName : "";
    std::replace(name.begin(), name.end(), '\\', '/');  // a key name holds no '\'
    // The length is held to the size of the address array in the entry, so Mac does not read past
    // it.
    const std::string mac = Mac(a->PhysicalAddress, std::min<ULONG>(a->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH));
    LiveDevice d;
    d.key = "net-" + name;
    d.hardware_key = "NET\\" + name + "\\" + mac;
    d.device_class = kNetworkClass;
    d.description = text::Narrow(a->Description != nullptr ? a->Description : L"");
    if (d.description.empty()) d.description = a->IfType == IF_TYPE_IEEE80211 ? "Wireless network adapter" : "Network adapter";
    const auto key = driver_keys.find(text::FoldKey(a->AdapterName != nullptr ? a->AdapterName : ""));
    if (key != driver_keys.end()) {
      // If either half of the join finds nothing, the adapter is still listed, with manufacturer
      // and driver blank.
      if (const auto device = drivers.find(key->second); device != drivers.end()) {
        d.manufacturer = device->second.manufacturer;
        d.driver = device->second.service;
      }
    }
    out.push_back(std::move(d));
  }
}

}  // namespace

// Lists the devices present now and, when drivers is given, records the manufacturer and service
// of each one that has a driver. ReadMachineParts needs that map for the network adapters, so this
// has to run before it. A list that cannot be read at all is reported and comes back empty.
std::vector<LiveDevice> ReadPresentDevices(RegistryReader& reader, DriverMap* drivers) {
  std::vector<LiveDevice> out;
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) {
    reader.Fail(true, "список устройств не прочитан: " + text::SystemErrorText(GetLastError()));
    return out;
  }
  SP_DEVINFO_DATA device{};
  // SetupAPI rejects the structure unless its size is set before the first call.
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    std::vector<wchar_t> id(kValueBuffer);
    DWORD needed = 0;
    // A device without a readable instance path cannot be named in the hand-over, so it is skipped
    // and the rest go on.
    if (!SetupDiGetDeviceInstanceIdW(set, &device, id.data(), static_cast<DWORD>(id.size()), &needed)) continue;
    LiveDevice d;
    d.key = Hex8(device.DevInst);
    // The view is made from the pointer, so it ends at the NUL and not at the end of the buffer.
    d.hardware_key = text::Narrow(std::wstring_view(id.data()));
    d.device_class = Property(set, &device, SPDRP_CLASS, d.hardware_key, "класс", reader);
    d.description = Property(set, &device, SPDRP_DEVICEDESC, d.hardware_key, "описание", reader);
    d.manufacturer = Property(set, &device, SPDRP_MFG, d.hardware_key, "изготовитель", reader);
    d.driver = Property(set, &device, SPDRP_DRIVER, d.hardware_key, "драйвер", reader);
    ULONG status = 0, problem = 0;
    // The problem code means something only while DN_HAS_PROBLEM is set; otherwise d.problem keeps
    // its initial value.
    if (CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0) == CR_SUCCESS && (status & DN_HAS_PROBLEM) != 0) {
      d.problem = static_cast<std::int32_t>(problem);
    }
    if (drivers != nullptr && !d.driver.empty()) {
      (*drivers)[text::FoldKey(d.driver)] = {d.manufacturer,
                                             Property(set, &device, SPDRP_SERVICE, d.hardware_key, "служба", reader)};
    }
    out.push_back(std::move(d));
  }
  // Taken before the list is destroyed, since that call may set another error. The enumeration
  // returns false both at its end and on a failure, and only this code tells them apart; after a
  // failure the devices read so far are still returned.
  const DWORD end = GetLastError();
  SetupDiDestroyDeviceInfoList(set);
  if (end != ERROR_NO_MORE_ITEMS) reader.Fail(true, "список устройств прочитан не весь: " + text::SystemErrorText(end));
  return out;
}

// Gathers the parts in a fixed order: firmware, processors, memory, disks, adapters. The parts do
// not depend on each other, so one that cannot be read leaves the others in place. The SMBIOS
// table is read once and serves both the firmware and the memory modules.
std::vector<LiveDevice> ReadMachineParts(RegistryReader& reader, const DriverMap& drivers) {
  std::vector<LiveDevice> out;
  const std::string table = SmbiosTable();
  const std::vector<SmbiosStructure> structures = SmbiosStructures(table);
  ReadFirmware(reader, structures, out);
  ReadProcessors(reader, out);
  ReadMemory(structures, out);
  ReadDisks(out);
  ReadAdapters(reader, drivers, out);
  return out;
}

}  // namespace kest::collector::windows
