/*
 * Builds the live view's devices for the machine's parts out of /proc and /sys. ReadMachineParts
 * runs five readers one after another; they share the SysReader for file access and append to one
 * vector, so the order of the calls is the order of the result. ParseCpuInfo and ParseMemTotal
 * work on text alone and leave the reading of the files to their callers. A part whose files are
 * missing or unreadable is left out or described in general words, and the readers after it still
 * run.
 */
#include "collector/linux_hardware.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "platform/text/text.h"

namespace kest::collector {
namespace fs = std::filesystem;
namespace {

std::string Real(std::string_view s) { return RealText(s); }

// Spaces and tabs off both ends (/proc aligns its names with tabs).
std::string_view Strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Decimal digits between optional blanks, with no sign and no unit. On failure *out keeps its old
// value, so callers set it beforehand.
bool ParseUnsigned(std::string_view s, std::uint64_t* out) {
  s = Strip(s);
  // Nineteen digits cannot overflow: the largest such number, 9999999999999999999, is below 2^64
  // (about 1.8e19). The sum below therefore needs no overflow check; raising the limit would
  // require one.
  if (s.empty() || s.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *out = v;
  return true;
}

// Demands the 0x prefix, because that is what tells a numeric vendor attribute from a vendor text:
// "0x1af4" is an id, while "ATA" is refused and DeviceMaker goes on to treat it as words.
bool ParseHexId(std::string_view s, unsigned* out) {
  s = text::Trim(s);
  if (!s.starts_with("0x") && !s.starts_with("0X")) return false;
  s.remove_prefix(2);
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  // from_chars stops at the first character that is no hex digit and still reports success, so the
  // end has to be checked too; otherwise "0x12g4" would pass as 0x12.
  if (error != std::errc() || end != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// The maker of a processor by its vendor string, spelled as pci.ids spells
// the same maker, so both kinds of device land on one vendor record.
std::string CpuMaker(const std::string& vendor_id, const IdNames& pci) {
  static const std::map<std::string, unsigned, std::less<>> kPciVendor = {
      {"GenuineIntel", 0x8086}, {"AuthenticAMD", 0x1022}, {"HygonGenuine", 0x1d94},
      {"CentaurHauls", 0x1106}, {"Shanghai", 0x1d17}};
  const auto it = kPciVendor.find(vendor_id);
  if (it != kPciVendor.end()) {
    // The number is just a key into the loaded pci.ids. Without that file, or when it lacks the
    // id, the name is blank and ProcessorMaker decides, as it does for vendor strings outside the
    // table.
    const std::string name = pci.Vendor(it->second);
    if (!name.empty()) return name;
  }
  return ProcessorMaker(vendor_id);
}

// Firmware identity: the computer, its board and its BIOS.
void ReadFirmware(SysReader& r, std::vector<LiveDevice>& out) {
  const fs::path dmi = r.Path("sys/class/dmi/id");
  auto get = [&](const char* name) { return r.Attribute(dmi / name); };
  FirmwareIdentity id;
  id.vendor = Real(get("sys_vendor"));
  id.product = Real(get("product_name"));
  id.serial = RealSerial(get("product_serial"));  // root's only: blank otherwise
  id.board_vendor = Real(get("board_vendor"));
  id.board = Real(get("board_name"));
  id.board_serial = RealSerial(get("board_serial"));
  id.bios_vendor = Real(get("bios_vendor"));
  id.bios_version = Real(get("bios_version"));
  id.bios_date = Real(get("bios_date"));
  for (LiveDevice& d : FirmwareDevices(id)) out.push_back(std::move(d));
}

// Gives one device per physical package, not per logical processor: two sockets with 16 threads
// each become "cpu-0" and "cpu-1".
void ReadProcessors(SysReader& r, const IdNames& pci, std::vector<LiveDevice>& out) {
  const std::optional<std::string> cpuinfo = r.Text(r.Path("proc/cpuinfo"), kProcFileLimit);
  if (!cpuinfo) return;
  for (const Processor& p : ParseCpuInfo(*cpuinfo)) {
    LiveDevice d;
    d.key = "cpu-" + p.package;
    // A package without a vendor string still gets a key of the same three parts, for example
    // "CPU\UNKNOWN\0".
    d.hardware_key = "CPU\\" + (p.vendor_id.empty() ? std::string("UNKNOWN") : p.vendor_id) + "\\" + p.package;
    d.device_class = kProcessorClass;
    d.description = ProcessorDescription(p.model, p.cores);
    d.manufacturer = CpuMaker(p.vendor_id, pci);
    out.push_back(std::move(d));
  }
}

void ReadMemory(SysReader& r, std::vector<LiveDevice>& out) {
  // The total and the modules come from separate sources, and neither depends on the other:
  // without the firmware entries the total is still listed.
  if (const std::optional<std::string> meminfo = r.Text(r.Path("proc/meminfo"), kProcFileLimit)) {
    if (const std::uint64_t kb = ParseMemTotal(*meminfo); kb != 0) {
      out.push_back(MemoryDevice(kb));
    }
  }
  // The modules, where the firmware lists them (root only).
  std::set<std::string> keys;
  // In the firmware's order: "17-2" before "17-10".
  std::vector<std::pair<std::uint64_t, fs::path>> entries;
  for (const fs::path& entry : r.Entries(r.Path("sys/firmware/dmi/entries"))) {
    std::uint64_t n = 0;
    const std::string name = entry.filename().string();
    // The entries are named type-instance, and SMBIOS type 17 is a memory device. The instance is
    // parsed to a number because the sort below would otherwise compare text.
    if (name.starts_with("17-") && ParseUnsigned(std::string_view(name).substr(3), &n)) entries.emplace_back(n, entry);
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [number, entry] : entries) {
    const std::optional<std::string> raw = r.File(entry / "raw", kAttributeLimit);
    MemoryModule m;
    // The firmware describes empty slots as well, with size 0; they are passed over like entries
    // that cannot be read or parsed.
    if (!raw || !ParseMemoryDevice(*raw, &m) || m.size_mb == 0) continue;
    out.push_back(ModuleDevice(m, entry.filename().string(), keys));
  }
}

// The maker of a disk or adapter: the PCI name of a numeric vendor, else
// the vendor text; for ATA disks (vendor "ATA") the first word of the model.
std::string DeviceMaker(SysReader& r, const fs::path& dev, const std::string& model, const IdNames& pci) {
  const std::string vendor = r.Attribute(dev / "vendor");
  unsigned id = 0;
  // A numeric id settles the maker even when pci.ids does not know it: the answer is then blank,
  // and the model is not tried.
  if (ParseHexId(vendor, &id)) return pci.Vendor(id);
  // "ATA" is what the kernel's SCSI layer reports for SATA disks in place of a maker, so it counts
  // as no answer and the search goes on.
  if (!vendor.empty() && AsciiLower(vendor) != "ata") return vendor;
  // NVMe: the controller's PCI function names the maker.
  if (ParseHexId(r.Attribute(dev / "device" / "vendor"), &id)) return pci.Vendor(id);
  // A model "Acme SSD 500" gives "Acme". A model of one word is more likely a part number than a
  // maker, so it gives blank.
  const std::size_t sp = model.find(' ');
  return sp == std::string::npos ? std::string() : model.substr(0, sp);
}

// The unit serial number of a SCSI or ATA disk (VPD page 80h).
std::string VpdSerial(SysReader& r, const fs::path& dev) {
  const std::optional<std::string> page = r.File(dev / "vpd_pg80", kAttributeLimit);
  // The page starts with a header of four bytes. This check covers the two length bytes read below
  // and also keeps substr(4) from throwing.
  if (!page || page->size() < 4) return {};
  // The length is big-endian in bytes 2 and 3: 00 14 means 20 characters from byte 4 on. The casts
  // matter where char is signed, since a byte of 0x80 or more would otherwise turn negative. A
  // length beyond the end of the page is cut by substr.
  const std::size_t len = (static_cast<unsigned char>((*page)[2]) << 8) | static_cast<unsigned char>((*page)[3]);
  return PrintableText(page->substr(4, len));
}

void ReadDisks(SysReader& r, const IdNames& pci, std::vector<LiveDevice>& out) {
  for (const fs::path& block : r.Entries(r.Path("sys/block"))) {
    const std::string name = block.filename().string();
    // These are backed by files or memory, so there is no disk to list.
    if (name.starts_with("loop") || name.starts_with("ram") || name.starts_with("zram")) continue;
    if (!r.Exists(block)) continue;  // a dangling or looping link
    if (r.Exists(block / "partition")) continue;
    const fs::path dev = block / "device";
    if (!r.Exists(dev)) continue;  // device mapper, md, nbd: no hardware behind
    if (r.Attribute(block / "hidden") == "1") continue;  // a multipath path of another disk
    // Type 5 is the SCSI peripheral type of CD and DVD drives, which finds an optical drive
    // whatever its block name.
    const bool optical = name.starts_with("sr") || r.Attribute(dev / "type") == "5";
    const std::string model = Real(r.Attribute(dev / "model"));
    std::uint64_t sectors = 0;
    const std::string size_text = r.Attribute(block / "size");
    // A missing size is passed over in silence, while text that is no number is noted. Either way
    // sectors stays 0 and the description goes without a size.
    if (!size_text.empty() && !ParseUnsigned(size_text, &sectors)) {
      r.Note(block / "size", "не число");
    }
    const bool rotational = r.Attribute(block / "queue" / "rotational") == "1";
    // The serial number sits in different places depending on the driver: on the device, on the
    // block device itself (virtio), or in the VPD page. The first one that is not blank wins.
    std::string serial = Real(r.Attribute(dev / "serial"));
    if (serial.empty()) serial = Real(r.Attribute(block / "serial"));
    if (serial.empty()) serial = Real(VpdSerial(r, dev));
    const std::string subsystem = r.LinkName(dev / "subsystem");

    LiveDevice d;
    d.key = "disk-" + name;
    // The key holds the block name alone, the hardware key also the serial number: another disk
    // showing up as sda keeps "disk-sda" but changes its hardware key.
    d.hardware_key = "DISK\\" + name + "\\" + serial;
    d.device_class = optical ? kOpticalClass : kDiskClass;
    std::string what = model;
    if (what.empty()) what = subsystem == "virtio" ? "Virtio block device" : optical ? "CD-ROM drive" : "Disk";
    // The kernel counts this size in units of 512 bytes whatever the disk's own sector size:
    // 1953525168 becomes 1000204886016 bytes. Optical drives are left out because their size
    // belongs to the disc inserted.
    if (!optical && sectors != 0) {
      what += ", " + DiskSizeText(sectors * 512) + (rotational ? ", HDD" : ", SSD");
    }
    d.description = what;
    d.manufacturer = Real(DeviceMaker(r, dev, model, pci));
    d.driver = r.LinkName(dev / "driver");
    if (d.driver.empty()) d.driver = r.LinkName(dev / "device" / "driver");  // NVMe: the controller's function
    out.push_back(std::move(d));
  }
}

void ReadNetworkAdapters(SysReader& r, const IdNames& pci, const IdNames& usb, std::vector<LiveDevice>& out) {
  for (const fs::path& net : r.Entries(r.Path("sys/class/net"))) {
    const std::string name = net.filename().string();
    if (!r.Exists(net)) continue;  // a dangling or looping link
    const fs::path dev = net / "device";
    if (!r.Exists(dev)) continue;  // loopback, bridges, tunnels, veth: virtual
    const std::string mac = r.Attribute(net / "address");
    const std::string subsystem = r.LinkName(dev / "subsystem");
    std::string desc, maker;
    unsigned vendor = 0, device = 0;
    // The bus decides which ids file is asked, since PCI and USB number their vendors separately.
    // If an id cannot be parsed, the adapter stays in the list under a general description.
    if (subsystem == "pci" && ParseHexId(r.Attribute(dev / "vendor"), &vendor) &&
        ParseHexId(r.Attribute(dev / "device"), &device)) {
      desc = pci.Device(vendor, device);
      maker = pci.Vendor(vendor);
    } else if (subsystem == "usb") {
      // The adapter is a USB interface; its device is the parent.
      const fs::path parent = dev / "..";
      // USB writes its ids without 0x, so the prefix is added for ParseHexId; an empty attribute
      // becomes a bare "0x" and is refused. The ".." in parent must be resolved by the file system
      // after following the device link: shortening the path as text would lead back to the net
      // directory.
      if (ParseHexId("0x" + r.Attribute(parent / "idVendor"), &vendor) &&
          ParseHexId("0x" + r.Attribute(parent / "idProduct"), &device)) {
        desc = usb.Device(vendor, device);
        maker = usb.Vendor(vendor);
      }
      // The device's own strings fill the gaps one by one, so a known maker stays even when the
      // product is missing from usb.ids.
      if (desc.empty()) desc = r.Attribute(parent / "product");
      if (maker.empty()) maker = r.Attribute(parent / "manufacturer");
    } else if (subsystem == "virtio") {
      if (ParseHexId(r.Attribute(dev / "vendor"), &vendor)) maker = pci.Vendor(vendor);
      desc = "Virtio network device";
    }
    if (desc.empty()) {
      // Either entry marks a wireless adapter; one is enough.
      desc = r.Exists(net / "wireless") || r.Exists(net / "phy80211") ? "Wireless network adapter"
                                                                     : "Network adapter";
    }
    LiveDevice d;
    d.key = "net-" + name;
    d.hardware_key = "NET\\" + name + "\\" + mac;
    d.device_class = kNetworkClass;
    d.description = desc;
    d.manufacturer = maker;
    d.driver = r.LinkName(dev / "driver");
    out.push_back(std::move(d));
  }
}

}  // namespace

std::vector<Processor> ParseCpuInfo(std::string_view text_in) {
  // What is gathered for one socket while its logical processors go by. stated_cores stays 0 until
  // the file gives a usable "cpu cores".
  struct CpuPackage {
    Processor p;
    std::set<std::string> core_ids;
    unsigned stated_cores = 0;
  };
  // Keyed by number rather than text, so package 2 comes before package 10 in the result.
  std::map<std::uint64_t, CpuPackage> packages;
  std::map<std::string, std::string> block;
  auto flush = [&] {
    // A block counts as a logical processor when it has a "processor" line. This drops the empty
    // blocks between repeated blank lines, and the closing block with board details that some ARM
    // kernels write.
    if (block.count("processor") == 0) {
      block.clear();
      return;
    }
    std::uint64_t id = 0;
    const std::string physical = block.count("physical id") ? block["physical id"] : "0";
    // A missing or unreadable package number puts the processor into package 0, so a machine that
    // states none shows one processor.
    if (!ParseUnsigned(physical, &id)) id = 0;
    CpuPackage& pkg = packages[id];
    // Zero threads means this is the package's first logical processor; the names and the core
    // count are taken from it alone. The [] lookups below may add blank entries to block, which
    // does no harm as block is cleared at the end.
    if (pkg.p.threads == 0) {
      pkg.p.package = std::to_string(id);
      pkg.p.vendor_id = block.count("vendor_id") ? block["vendor_id"] : block["CPU implementer"];
      pkg.p.model = block["model name"];
      if (pkg.p.model.empty()) pkg.p.model = block["Model Name"];
      if (pkg.p.model.empty()) pkg.p.model = block["cpu model"];
      std::uint64_t cores = 0;
      // The bound keeps the cast to unsigned lossless and refuses absurd counts.
      if (ParseUnsigned(block["cpu cores"], &cores) && cores < 1u << 20) pkg.stated_cores = static_cast<unsigned>(cores);
    }
    ++pkg.p.threads;
    // Threads of one core repeat its core id, so the set counts the core once.
    if (block.count("core id")) pkg.core_ids.insert(block["core id"]);
    block.clear();
  };
  std::istringstream in{std::string(text_in)};
  std::string line;
  while (std::getline(in, line)) {
    if (Strip(line).empty()) {
      flush();
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    block[std::string(Strip(std::string_view(line).substr(0, colon)))] =
        std::string(Strip(std::string_view(line).substr(colon + 1)));
  }
  // The text may end without a blank line, and the last processor would then be lost. After a
  // blank line the block is empty and this call changes nothing.
  flush();
  std::vector<Processor> out;
  for (auto& [id, pkg] : packages) {
    // The stated count comes first, then the distinct core ids, then the threads. Eight threads
    // with core ids 0 to 3, each seen twice, give 4 cores; without core ids the answer is 8.
    pkg.p.cores = pkg.stated_cores != 0 ? pkg.stated_cores
                  : !pkg.core_ids.empty() ? static_cast<unsigned>(pkg.core_ids.size())
                                          : pkg.p.threads;
    out.push_back(pkg.p);
  }
  return out;
}

std::uint64_t ParseMemTotal(std::string_view text_in) {
  std::istringstream in{std::string(text_in)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("MemTotal:")) continue;
    std::string_view v = Strip(std::string_view(line).substr(9));
    // The unit has to go first, as ParseUnsigned refuses letters: "MemTotal:  16318460 kB" gives
    // 16318460.
    if (v.ends_with("kB")) v = Strip(v.substr(0, v.size() - 2));
    std::uint64_t kb = 0;
    // The first MemTotal line decides, even when its number cannot be read.
    return ParseUnsigned(v, &kb) ? kb : 0;
  }
  return 0;
}

std::vector<LiveDevice> ReadMachineParts(SysReader& reader, const IdNames& pci, const IdNames& usb) {
  std::vector<LiveDevice> out;
  ReadFirmware(reader, out);
  ReadProcessors(reader, pci, out);
  ReadMemory(reader, out);
  ReadDisks(reader, pci, out);
  ReadNetworkAdapters(reader, pci, usb, out);
  return out;
}

}  // namespace kest::collector
