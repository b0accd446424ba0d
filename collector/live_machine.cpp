/*
 * Takes one snapshot of a Linux machine and lays it out as keys and values in the places where the
 * Windows registry keeps the same facts. The LiveMachineSource constructor does all of it in one
 * pass: host name, system version, programs, then devices. One SysReader serves the whole pass and
 * collects the problems, which are handed over at the end. The parsers for os-release, the dpkg
 * status file and the ids files work on text alone, and ReadLiveDevices joins the ids of /sys with
 * the names those files give.
 */
#include "collector/live_machine.h"

#include "collector/linux_devices.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "collector/linux_hardware.h"
#include "collector/linux_packages.h"
#include "collector/registry.h"
#include "collector/sys_reader.h"
#include "platform/settings/profile.h"
#include "platform/text/text.h"

namespace kest::collector {
namespace fs = std::filesystem;
namespace {

// Takes ids with or without 0x, as the PCI attributes have the prefix while the USB attributes and
// the ids files do not. Eight digits are the most that fit 32 bits. On failure *out is untouched,
// which callers use to keep a preset 0.
bool ParseHex(std::string_view s, unsigned* out) {
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  if (s.empty() || s.size() > 8) return false;
  unsigned v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (error != std::errc() || end != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// The mask guarantees exactly four digits, as the hardware keys need: 0x10 gives "0010".
std::string Hex4(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFFu);
  return buf;
}

// Lower case for descriptions, the way the ids files write their numbers.
std::string Hex4Lower(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04x", v & 0xFFFFu);
  return buf;
}

// The name of the driver bound to a sysfs device; blank when none.
std::string BoundDriver(SysReader& r, const fs::path& dev) {
  // The link names the driver directly; the DRIVER= line of uevent is the second source when the
  // link gives nothing.
  const std::string link = r.LinkName(dev / "driver");
  if (!link.empty()) return link;
  std::istringstream uevent(r.Text(dev / "uevent", kAttributeLimit).value_or(""));
  std::string line;
  while (std::getline(uevent, line)) {
    if (line.starts_with("DRIVER=")) return std::string(text::Trim(line.substr(7)));
  }
  return {};
}

std::string HostName() {
  char buf[256] = {};
  // The buffer is zeroed and its last byte withheld, because gethostname need not terminate a name
  // it had to cut.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

}  // namespace

std::map<std::string, std::string> ParseOsRelease(std::string_view text_in) {
  std::map<std::string, std::string> values;
  std::istringstream in{std::string(text_in)};
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view l = text::Trim(line);
    if (l.empty() || l.front() == '#') continue;
    const std::size_t eq = l.find('=');
    // A line without "=" or without a name before it is passed over, not treated as an error.
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string key(l.substr(0, eq));
    std::string_view raw = l.substr(eq + 1);
    std::string value;
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
      const char quote = raw.front();
      for (std::size_t i = 1; i < raw.size() && raw[i] != quote; ++i) {
        // Inside double quotes a backslash stands for the character after it: "A \"B\"" gives A
        // "B". Single quotes keep it as it is. Whatever follows the closing quote is ignored.
        if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
      }
    } else {
      value = std::string(raw);
    }
    // A repeated key takes its last value, as it would in a shell reading the file.
    values[key] = value;
  }
  return values;
}

std::vector<Package> ParseDpkgStatus(std::string_view text_in) {
  std::vector<Package> packages;
  Package current;
  std::string status;
  auto flush = [&] {
    const std::string_view st = text::TrimRight(status);
    // The space before "installed" matters: "install ok installed" passes, while "install ok
    // half-installed" and "deinstall ok config-files" do not. The view st points into status, so
    // it has to be used before status is cleared.
    if (!current.name.empty() && st.ends_with(" installed")) packages.push_back(current);
    current = Package{};
    status.clear();
  };
  std::istringstream in{std::string(text_in)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank line ends a package. Empty lines within a description are written as " ." and so do
    // not end it early.
    if (text::Trim(line).empty()) {
      flush();
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') continue;  // continuation of a long field
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view field = std::string_view(line).substr(0, colon);
    const std::string value(text::Trim(std::string_view(line).substr(colon + 1)));
    if (field == "Package") current.name = value;
    else if (field == "Version") current.version = value;
    else if (field == "Architecture") current.architecture = value;
    else if (field == "Status") status = value;
    else if (field == "Section") current.section = value;
  }
  // The last package may have no blank line after it. If it had one, the name is already blank and
  // nothing is added twice.
  flush();
  return packages;
}

void IdNames::Parse(std::string_view content) {
  // Indented lines do not repeat what they belong to, so the parser remembers the last unindented
  // line: its kind in ctx, its number in current.
  enum class Context { kNone, kVendor, kClass } ctx = Context::kNone;
  unsigned current = 0;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t eol = content.find('\n', pos);
    if (eol == std::string_view::npos) eol = content.size();
    std::string_view line = content.substr(pos, eol - pos);
    // After a last line without a newline this lands one past the end, which the loop condition
    // takes as finished.
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    int tabs = 0;
    while (tabs < static_cast<int>(line.size()) && line[static_cast<std::size_t>(tabs)] == '\t') ++tabs;
    line.remove_prefix(static_cast<std::size_t>(tabs));
    if (tabs == 0) {
      // Reset first, so that the lines indented below a heading not understood here are ignored
      // instead of going to the previous vendor or class.
      ctx = Context::kNone;
      if (line.starts_with("C ")) {
        const std::string_view rest = line.substr(2);
        const std::size_t sp = rest.find(' ');
        if (sp != std::string_view::npos && ParseHex(rest.substr(0, sp), &current)) {
          classes_[current] = std::string(text::Trim(rest.substr(sp)));
          ctx = Context::kClass;
        }
        continue;
      }
      const std::size_t sp = line.find(' ');
      // A vendor line has exactly four hex digits before its first space. The other lists of
      // usb.ids, with headings such as "HID 21", fail this test.
      if (sp == 4 && ParseHex(line.substr(0, 4), &current)) {
        vendors_[current] = std::string(text::Trim(line.substr(sp)));
        ctx = Context::kVendor;
      }
      continue;
    }
    // Two tabs mark subsystems below a device or programming interfaces below a subclass; neither
    // is kept.
    if (tabs != 1 || ctx == Context::kNone) continue;
    const std::size_t sp = line.find(' ');
    unsigned id = 0;
    if (sp == std::string_view::npos || !ParseHex(line.substr(0, sp), &id)) continue;
    const std::string name(text::Trim(line.substr(sp)));
    if (ctx == Context::kVendor) {
      // The vendor fills the upper half of the key, since device numbers repeat between vendors:
      // vendor 1af4 with device 1000 is stored under 0x1AF41000.
      devices_[(static_cast<std::uint32_t>(current) << 16) | (id & 0xFFFFu)] = name;
    } else {
      subclasses_[(current << 8) | (id & 0xFFu)] = name;
    }
  }
}

// An unknown id gives a blank text, here and in the three lookups below; callers take that as the
// signal to try their next source.
std::string IdNames::Vendor(unsigned vendor) const {
  const auto it = vendors_.find(vendor);
  return it == vendors_.end() ? std::string() : it->second;
}
std::string IdNames::Device(unsigned vendor, unsigned device) const {
  // The key must be put together exactly as Parse does it, or nothing is ever found; the same goes
  // for Subclass.
  const auto it = devices_.find((static_cast<std::uint32_t>(vendor) << 16) | (device & 0xFFFFu));
  return it == devices_.end() ? std::string() : it->second;
}
std::string IdNames::Class(unsigned cls) const {
  const auto it = classes_.find(cls);
  return it == classes_.end() ? std::string() : it->second;
}
std::string IdNames::Subclass(unsigned cls, unsigned sub) const {
  const auto it = subclasses_.find((cls << 8) | (sub & 0xFFu));
  return it == subclasses_.end() ? std::string() : it->second;
}

IdNames LoadIds(SysReader& r, const char* file) {
  IdNames names;
  for (const char* dir : {"usr/share/misc/", "usr/share/hwdata/"}) {
    const std::optional<std::string> content = r.File(r.Path(dir) / file, kListFileLimit);
    // The first file with content is used alone, the two are not merged. With neither present the
    // names stay empty, and devices are described by their numbers or their own strings.
    if (content && !content->empty()) {
      names.Parse(*content);
      break;
    }
  }
  return names;
}

std::vector<LiveDevice> ReadLiveDevices(const std::string& root) {
  SysReader reader(root);
  return ReadLiveDevices(reader, LoadIds(reader, "pci.ids"), LoadIds(reader, "usb.ids"));
}

std::vector<LiveDevice> ReadLiveDevices(SysReader& r, const IdNames& pci, const IdNames& usb) {
  std::vector<LiveDevice> devices;
  auto ReadAttribute = [&r](const fs::path& p) { return r.Attribute(p); };
  for (const fs::path& dev : r.Entries(r.Path("sys/bus/pci/devices"))) {
    unsigned vendor = 0, device = 0, cls = 0;
    // Without both ids there is neither a hardware key nor a name to look up, so the entry is
    // skipped.
    if (!ParseHex(ReadAttribute(dev / "vendor"), &vendor) ||
        !ParseHex(ReadAttribute(dev / "device"), &device)) {
      continue;
    }
    // The result is ignored on purpose: an unreadable class leaves cls at 0 and the device is
    // still listed.
    ParseHex(ReadAttribute(dev / "class"), &cls);
    const std::string slot = dev.filename().string();
    LiveDevice d;
    d.key = "pci-" + slot;
    d.hardware_key = "PCI\\VEN_" + Hex4(vendor) + "&DEV_" + Hex4(device) + "\\" + slot;
    // The class attribute has three bytes: base class, subclass, programming interface. 0x020000
    // splits into base 0x02 and sub 0x00; the lowest byte is not used.
    const unsigned base = (cls >> 16) & 0xFFu, sub = (cls >> 8) & 0xFFu;
    // The subclass name says more, so the name of the base class is taken only when it is missing.
    d.device_class = pci.Subclass(base, sub);
    if (d.device_class.empty()) d.device_class = pci.Class(base);
    d.description = pci.Device(vendor, device);
    if (d.description.empty()) d.description = "PCI device " + Hex4Lower(vendor) + ":" + Hex4Lower(device);
    d.manufacturer = pci.Vendor(vendor);
    d.driver = BoundDriver(r, dev);
    devices.push_back(std::move(d));
  }
  for (const fs::path& dev : r.Entries(r.Path("sys/bus/usb/devices"))) {
    const std::string name = dev.filename().string();
    if (name.find(':') != std::string::npos) continue;  // an interface, not a device
    unsigned vendor = 0, product = 0, cls = 0;
    if (!ParseHex(ReadAttribute(dev / "idVendor"), &vendor) ||
        !ParseHex(ReadAttribute(dev / "idProduct"), &product)) {
      continue;
    }
    ParseHex(ReadAttribute(dev / "bDeviceClass"), &cls);
    // Class 0 in a USB device descriptor means that the interfaces state their own.
    if (cls == 0) {
      // Class defined per interface: take the first interface's.
      for (const fs::path& itf : r.Entries(dev)) {
        unsigned icls = 0;
        // Interfaces are the children with a colon in their name, such as "1-1:1.0"; the other
        // children of the directory have no interface class to offer.
        if (itf.filename().string().find(':') != std::string::npos &&
            ParseHex(ReadAttribute(itf / "bInterfaceClass"), &icls)) {
          cls = icls;
          break;
        }
      }
    }
    LiveDevice d;
    d.key = "usb-" + name;
    d.hardware_key = "USB\\VID_" + Hex4(vendor) + "&PID_" + Hex4(product) + "\\" + name;
    d.device_class = usb.Class(cls);
    d.description = usb.Device(vendor, product);
    // The ids file is asked first, then the device's own product string, and the bare numbers come
    // last, so the description is never blank.
    if (d.description.empty()) d.description = ReadAttribute(dev / "product");
    if (d.description.empty()) d.description = "USB device " + Hex4Lower(vendor) + ":" + Hex4Lower(product);
    d.manufacturer = usb.Vendor(vendor);
    if (d.manufacturer.empty()) d.manufacturer = ReadAttribute(dev / "manufacturer");
    d.driver = BoundDriver(r, dev);
    devices.push_back(std::move(d));
  }
  return devices;
}

LiveMachineSource::LiveMachineSource(const LiveMachineOptions& options) {
  const std::string hklm = std::string(settings::RootName(settings::Root::kLocalMachine)) + "\\";
  const std::string dyn = DynDataRootName() + "\\";

  const std::string host = options.host_name.empty() ? HostName() : options.host_name;
  // The key is made even when the host name is unknown; just the value is then absent.
  Make(hklm + kComputerNameKey);
  if (!host.empty()) Put(hklm + kComputerNameKey, "ComputerName", host);

  SysReader reader(options.root);
  std::string os_text = reader.Text(reader.Path("etc/os-release"), kAttributeLimit).value_or("");
  // /usr/lib/os-release is the standard's second location, tried when the first is missing or
  // empty.
  if (os_text.empty()) os_text = reader.Text(reader.Path("usr/lib/os-release"), kAttributeLimit).value_or("");
  const auto os = ParseOsRelease(os_text);
  const std::string version_key = hklm + kWindowsVersionKey;
  Make(version_key);
  const auto name = os.find("NAME");
  Put(version_key, "ProductName", name != os.end() && !name->second.empty() ? name->second : "Linux");
  auto version = os.find("VERSION");
  // VERSION is the fuller text and VERSION_ID the bare number. Rolling distributions may give
  // neither, and then no version is stored.
  if (version == os.end() || version->second.empty()) version = os.find("VERSION_ID");
  if (version != os.end() && !version->second.empty()) {
    Put(version_key, "VersionNumber", version->second);
  }

  const std::string uninstall = hklm + kUninstallKey;
  Make(uninstall);
  ProgramOptions program_options;
  program_options.user_programs_only = options.user_programs_only;
  program_options.command_timeout = options.command_timeout;
  // For id "bash" and version "5.2.15-2+b2" the subkey is "bash 5.2.15-2+b2": an update changes
  // the subkey while DisplayName stays. Without a version the subkey is the id alone, with no
  // trailing space.
  for (const ProgramEntry& p : ReadPrograms(reader, program_options)) {
    // The name is the program; the subkey keeps the version beside its identity.
    AddProgram(uninstall, p.version.empty() ? p.id : p.id + " " + p.version,
               {settings::StoreValue::String("DisplayName", p.name),
                settings::StoreValue::String("DisplayVersion", p.version)});
  }

  const std::string config = dyn + kConfigManagerEnumKey;
  Make(config);
  Make(hklm + kEnumKey);
  // The ids files are loaded once and serve both device readers below.
  const IdNames pci = LoadIds(reader, "pci.ids");
  const IdNames usb = LoadIds(reader, "usb.ids");
  std::vector<LiveDevice> devices = ReadMachineParts(reader, pci, usb);
  // A network card can appear twice, once as an adapter and once as a PCI or USB device. The
  // prefixes of their keys, "net-" against "pci-" and "usb-", keep the two entries apart.
  for (LiveDevice& d : ReadLiveDevices(reader, pci, usb)) devices.push_back(std::move(d));
  for (const LiveDevice& d : devices) AddDevice(d);
  // Has to stay behind the last use of reader, as the problems of all the readings above gather
  // there.
  Note(reader.problems());
}

LiveMachineOptions LiveOptionsFromSettings(const std::string& ini_path) {
  LiveMachineOptions o;
  const std::string root(text::Trim(settings::GetProfileString("LINUX", "Root", "", ini_path)));
  if (!root.empty()) o.root = root;
  // The environment variable overrides the ini file, which overrides the default. A variable set
  // to nothing counts as not set.
  if (const char* env = std::getenv(kRootVariable); env != nullptr && *env != '\0') o.root = env;
  // Only "1" switches this on; "yes" or "true" leave it off.
  o.user_programs_only = text::Trim(settings::GetProfileString("LINUX", "UserProgramsOnly", "0", ini_path)) == "1";
  const std::string timeout(text::Trim(settings::GetProfileString("LINUX", "CommandTimeout", "", ini_path)));
  char* end = nullptr;
  const double seconds = timeout.empty() ? 0.0 : std::strtod(timeout.c_str(), &end);
  // The whole text must be a number, so "10s" is refused, and NaN fails the comparisons. The upper
  // bound also keeps the conversion to milliseconds in range. "2.5" gives 2500 ms; a refused value
  // leaves the default in place.
  if (!timeout.empty() && end != nullptr && *end == '\0' && seconds > 0 && seconds <= 3600) {
    o.command_timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  }
  return o;
}

LiveMachineSource::~LiveMachineSource() = default;

}  // namespace kest::collector
