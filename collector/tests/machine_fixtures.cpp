/*
 * Builds temporary directory trees that imitate what a Linux hardware and software scan reads
 * under /proc, /sys, /usr and /var, and lists the devices expected from each. A FixtureTree owns
 * one temporary root; its File, Link and Pci calls, and the small helpers above them, lay out
 * disks, adapters and firmware records the way sysfs does. Each machine has a builder and a
 * matching list of expected rows. The two share no data, so an id, serial or size changed in one
 * has to be changed in the other.
 */
#include "collector/tests/machine_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kest::collector::testing {
namespace fs = std::filesystem;

namespace {

// A tab-indented line names a device of the vendor above it, or a subclass of the "C" class above
// it. The expected rows take their names from here: vendor 8086 with device 15e3 gives "Ethernet
// Connection (5) I219-LM". Vendor 1022 has no devices, but its name is the maker expected for the
// virtual machine's processor.
constexpr std::string_view kPciIds =
    "# test ids\n"
    "1000  Broadcom / LSI\n"
    "\t0097  SAS3008 PCI-Express Fusion-MPT SAS-3\n"
    "1022  Advanced Micro Devices, Inc. [AMD]\n"
    "144d  Samsung Electronics Co Ltd\n"
    "\ta808  NVMe SSD Controller SM981/PM981/PM983\n"
    "14e4  Broadcom Inc. and subsidiaries\n"
    "\t165f  NetXtreme BCM5720 Gigabit Ethernet PCIe\n"
    "1af4  Red Hat, Inc.\n"
    "\t1000  Virtio network device\n"
    "8086  Intel Corporation\n"
    "\t02f0  Comet Lake PCH-LP CNVi WiFi\n"
    "\t15e3  Ethernet Connection (5) I219-LM\n"
    "C 01  Mass storage controller\n"
    "\t07  Serial Attached SCSI controller\n"
    "\t08  Non-Volatile memory controller\n"
    "C 02  Network controller\n"
    "\t00  Ethernet controller\n"
    "\t80  Network controller\n";

// An SMBIOS memory device (type 17): size in MB, DDR4, its strings.
std::string MemoryDevice(unsigned size_mb, const std::string& locator, const std::string& maker,
                         const std::string& serial, const std::string& part) {
  // The fixed part is 0x28 (40) zeroed bytes, and the length byte at offset 1 must say the same,
  // because a reader looks for the strings right after it.
  std::string s(0x28, '\0');
  s[0] = 17;
  s[1] = 0x28;
  // The size is stored low byte first: 8192 is 0x2000, so 0x00 goes to offset 0x0C and 0x20 to
  // 0x0D. Zero marks an empty slot. Keep sizes below 0x7FFF, since that value and the top bit have
  // special meanings in SMBIOS.
  s[0x0C] = static_cast<char>(size_mb & 0xFF);
  s[0x0D] = static_cast<char>((size_mb >> 8) & 0xFF);
  // String fields hold a position, counted from 1, in the list appended below, so these numbers
  // and the order of that loop must change together. Offsets 0x17, 0x18 and 0x1A are maker, serial
  // number and part number.
  s[0x10] = 1;     // device locator
  s[0x11] = 2;     // bank locator
  s[0x12] = 0x1A;  // DDR4
  s[0x17] = 3;
  s[0x18] = 4;
  s[0x1A] = 5;
  for (const std::string& str : {locator, std::string("BANK 0"), maker, serial, part}) {
    s += str;
    s += '\0';
  }
  // A second NUL in a row ends the string list. An empty maker, as in the empty slot, already
  // produces one right after "BANK 0", so a reader stops there and finds no maker, serial or part.
  s += '\0';
  return s;
}

std::string CpuInfo(int count, const std::string& vendor, const std::string& model, int per_package, int cores,
                    bool topology) {
  // Processors are dealt out to packages in order. With count 4 and per_package 2, processors 0
  // and 1 get physical id 0, and 2 and 3 get physical id 1. With 8 processors and 4 cores,
  // processor 5 gets core id 1, the same core as processor 1.
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += "processor\t: " + std::to_string(i) + "\nvendor_id\t: " + vendor + "\nmodel name\t: " + model + "\n";
    // The "cpu cores" line repeats the argument whatever the number of processors listed, so a
    // machine can claim 16 cores with two processors per package. Without topology these four
    // lines are left out, and only the number of blocks tells how many processors there are.
    if (topology) {
      out += "physical id\t: " + std::to_string(i / per_package) + "\nsiblings\t: " + std::to_string(per_package) +
             "\ncore id\t\t: " + std::to_string(i % cores) + "\ncpu cores\t: " + std::to_string(cores) + "\n";
    }
    // The blank line ends one processor's block, as in the real file.
    out += "flags\t\t: fpu vme\n\n";
  }
  return out;
}

// An attribute that is not passed gets no file at all, which is how a builder shows a value that
// cannot be read. The link goes in first, and Link creates the directory it points to.
void Dmi(FixtureTree& t, std::initializer_list<std::pair<const char*, const char*>> values) {
  t.Link("sys/class/dmi/id", "sys/devices/virtual/dmi/id");
  for (const auto& [name, value] : values) t.File(std::string("sys/devices/virtual/dmi/id/") + name, std::string(value) + "\n");
}

// A block device with its queue, linked from /sys/block.
void Block(FixtureTree& t, const std::string& dir, const std::string& name, std::uint64_t sectors, bool rotational) {
  // The size is in sectors of 512 bytes, whatever the disk's own block size: 1000215216 sectors
  // are 512110190592 bytes, expected as "512 GB". The rotational flag is what separates HDD from
  // SSD in the expected names.
  const std::string b = dir + "/block/" + name;
  t.File(b + "/size", std::to_string(sectors) + "\n");
  t.File(b + "/queue/rotational", rotational ? "1\n" : "0\n");
  t.File(b + "/removable", "0\n");
  // This link leads from the disk back to the hardware directory holding its vendor, model and
  // driver. The virtual block devices in the builders have none.
  t.Link(b + "/device", dir);
  t.Link("sys/block/" + name, b);
}

void Net(FixtureTree& t, const std::string& dir, const std::string& name, const std::string& mac, bool wireless = false) {
  const std::string n = dir + "/net/" + name;
  t.File(n + "/address", mac + "\n");
  // Type 1 is Ethernet, which Linux reports for Wi-Fi adapters too, so the wireless directory is
  // what tells them apart. The .keep file is only there to make that directory exist.
  t.File(n + "/type", "1\n");
  if (wireless) t.File(n + "/wireless/.keep", "");
  t.Link(n + "/device", dir);
  t.Link("sys/class/net/" + name, n);
}

// Unlike Net this makes no device link, the sign that no hardware stands behind the interface. No
// interface made here appears in an expected list.
void VirtualNet(FixtureTree& t, const std::string& name, const std::string& mac) {
  const std::string n = "sys/devices/virtual/net/" + name;
  t.File(n + "/address", mac + "\n");
  t.Link("sys/class/net/" + name, n);
}

// A SCSI disk at `at` below a host adapter.
std::string ScsiDevice(FixtureTree& t, const std::string& at, const std::string& vendor, const std::string& model,
                       const std::string& serial, const char* type, const char* driver) {
  t.File(at + "/vendor", vendor + "\n");
  t.File(at + "/model", model + "\n");
  t.File(at + "/type", std::string(type) + "\n");
  if (!serial.empty()) {
    // Page 0x80 starts with four bytes: device type, page code and a two-byte length, high byte
    // first. An eight-character serial gives 00 80 00 08 and then the text. The explicit count of
    // 3 keeps the NUL bytes, and the single length byte limits a serial to 255 characters. An
    // empty serial writes no page.
    std::string page = std::string("\0\x80\0", 3) + static_cast<char>(serial.size()) + serial;
    t.File(at + "/vpd_pg80", page);
  }
  t.Link(at + "/subsystem", "sys/bus/scsi");
  t.File(std::string("sys/bus/scsi/drivers/") + driver + "/.keep", "");
  t.Link(at + "/driver", std::string("sys/bus/scsi/drivers/") + driver);
  // Handing the path back lets a caller hang a Block below the device it just made.
  return at;
}

}  // namespace

FixtureTree::FixtureTree() {
  // mkdtemp replaces the X characters in place, so the name must sit in a writable string, and
  // root_ can be set only after the call.
  std::string tmpl = (fs::temp_directory_path() / "kest-machine-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  File("usr/share/misc/pci.ids", kPciIds);
}

FixtureTree::~FixtureTree() {
  // The error_code form keeps a failed cleanup from throwing out of the destructor. remove_all
  // deletes symbolic links without following them, so the many links between directories, loops
  // included, do no harm.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// Creates the parent directories, so callers need no set order, and replaces earlier content.
// Binary mode and the explicit size keep NUL bytes, which the SMBIOS records and serial pages
// contain.
void FixtureTree::File(std::string_view relative, std::string_view content) {
  const fs::path p = At(relative);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
}

void FixtureTree::Link(std::string_view relative, std::string_view target) {
  const fs::path p = At(relative);
  fs::create_directories(p.parent_path());
  // The target is created as a directory if it does not exist yet, so a link can be made before
  // its target is filled. Use this for directories only: a target meant to become a file would
  // already be a directory.
  fs::create_directories(At(target));
  std::error_code ec;
  // Clears an earlier link of the same name, and the ignored error covers the usual case of
  // nothing there. A directory with content is not removed, and creating the link then throws.
  fs::remove(p, ec);
  // The link holds the target's path below this tree's root, so following it does not lead into
  // the real /sys.
  fs::create_directory_symlink(At(target), p);
}

// A link to itself can be listed but not opened: the system gives up with a "too many levels"
// error. Nothing is removed first, so the name must still be free.
void FixtureTree::SelfLink(std::string_view relative) {
  const fs::path p = At(relative);
  fs::create_directories(p.parent_path());
  fs::create_symlink(p, p);
}

// A named pipe exists like a file, but a plain open for reading blocks until someone opens it for
// writing, so a careless reader would hang on it.
void FixtureTree::Fifo(std::string_view relative) {
  const fs::path p = At(relative);
  fs::create_directories(p.parent_path());
  std::error_code ec;
  fs::remove(p, ec);
  ::mkfifo(p.c_str(), 0644);
}

void FixtureTree::Sparse(std::string_view relative, std::size_t size) {
  // The file has to exist before it can be resized. Growing it adds zeros without writing them, so
  // a large size costs little disk space on file systems that support holes.
  File(relative, "");
  fs::resize_file(At(relative), size);
}

// The script needs its own "#!" line to be run directly. The permissions replace those File left,
// since a new file is not executable.
void FixtureTree::Tool(std::string_view name, std::string_view script) {
  const std::string rel = "usr/bin/" + std::string(name);
  File(rel, script);
  fs::permissions(At(rel), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void FixtureTree::Pci(std::string_view slot, std::string_view vendor, std::string_view device, std::string_view cls,
                      std::string_view driver) {
  // Ids come with the 0x prefix that sysfs uses, while pci.ids has none. The class holds three
  // bytes: 0x010802 is class 01, subclass 08, interface 02, and so names a "Non-Volatile memory
  // controller".
  const std::string d = PciPath(slot);
  File(d + "/vendor", std::string(vendor) + "\n");
  File(d + "/device", std::string(device) + "\n");
  File(d + "/class", std::string(cls) + "\n");
  Link(d + "/subsystem", "sys/bus/pci");
  Link(d + "/driver", "sys/bus/pci/drivers/" + std::string(driver));
  Link("sys/bus/pci/devices/" + std::string(slot), d);
}

void BuildLaptop(FixtureTree& t) {
  Dmi(t, {{"sys_vendor", "LENOVO"}, {"product_name", "20S0005RGE"}, {"product_version", "ThinkPad T14 Gen 1"},
          {"product_serial", "PF2ABCDE"}, {"board_vendor", "LENOVO"}, {"board_name", "20S0005RGE"},
          {"board_serial", "L1HF05S00ZZ"}, {"bios_vendor", "LENOVO"}, {"bios_version", "N2XET32W (1.22 )"},
          {"bios_date", "03/15/2022"}, {"chassis_serial", "To Be Filled By O.E.M."}});
  // Eight processors in one package of four cores: one processor row with "4 cores" is expected,
  // not eight rows.
  t.File("proc/cpuinfo", CpuInfo(8, "GenuineIntel", "Intel(R) Core(TM) i7-10510U CPU @ 1.80GHz", 8, 4, true));
  // This is about 31.08 GiB, yet the expected row says 32 GB, which is also what the four filled
  // 8192 MB modules below add up to.
  t.File("proc/meminfo", "MemTotal:       32591252 kB\nMemFree:         9000000 kB\n");
  t.File("sys/firmware/dmi/entries/17-0/raw", MemoryDevice(8192, "ChannelA-DIMM0", "Samsung", "12345678", "M471A1K43DB1-CWE"));
  t.File("sys/firmware/dmi/entries/17-1/raw", MemoryDevice(8192, "ChannelB-DIMM0", "Samsung", "87654321", "M471A1K43DB1-CWE"));
  t.File("sys/firmware/dmi/entries/17-2/raw", MemoryDevice(8192, "ChannelB-DIMM1", "Samsung", "11223344", "M471A1K43DB1-CWE"));
  t.File("sys/firmware/dmi/entries/17-3/raw", MemoryDevice(0, "ChannelD-DIMM0", "", "", ""));  // an empty slot
  // The entry number has two digits, so as text 17-10 sorts before 17-2, while its module is
  // expected after those of channels A and B.
  t.File("sys/firmware/dmi/entries/17-10/raw", MemoryDevice(8192, "ChannelC-DIMM0", "Micron", "M-0001", "MTA8ATF1G64HZ"));
  // A type 16 record, not a memory device: two header bytes and 13 zeros make up its stated length
  // of 0x0f (15), and two NULs stand for an empty string list. No row is expected from it.
  t.File("sys/firmware/dmi/entries/16-0/raw", std::string("\x10\x0f", 2) + std::string(13, '\0') + std::string(2, '\0'));

  t.Pci("0000:00:14.3", "0x8086", "0x02f0", "0x028000", "iwlwifi");
  t.Pci("0000:00:1f.6", "0x8086", "0x15e3", "0x020000", "e1000e");
  t.Pci("0000:04:00.0", "0x144d", "0xa808", "0x010802", "nvme");
  Net(t, t.PciPath("0000:00:1f.6"), "enp0s31f6", "8c:16:45:00:00:01");
  Net(t, t.PciPath("0000:00:14.3"), "wlp0s20f3", "8c:16:45:00:00:02", true);
  VirtualNet(t, "lo", "00:00:00:00:00:00");
  VirtualNet(t, "docker0", "02:42:ac:11:00:01");
  // A USB Ethernet dongle: the adapter is the device's first interface.
  t.File("usr/share/misc/usb.ids",
         "0bda  Realtek Semiconductor Corp.\n\t8153  RTL8153 Gigabit Ethernet Adapter\nC ff  Vendor Specific Class\n");
  const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1";
  t.File(usb + "/idVendor", "0bda\n");
  t.File(usb + "/idProduct", "8153\n");
  // Device class 00 means that the interfaces carry the class. The interface below says ff, which
  // usb.ids names "Vendor Specific Class", the class expected for the device.
  t.File(usb + "/bDeviceClass", "00\n");
  t.File(usb + "/manufacturer", "Realtek\n");
  t.File(usb + "/product", "USB 10/100/1000 LAN\n");
  t.Link(usb + "/driver", "sys/bus/usb/drivers/usb");
  t.File(usb + "/2-1:1.0/bInterfaceClass", "ff\n");
  t.Link(usb + "/2-1:1.0/subsystem", "sys/bus/usb");
  // The interface has its own driver, r8152, expected on the network row, while the device's row
  // shows usb. Both are listed on the USB bus, but only the device 2-1 gets a row there.
  t.Link(usb + "/2-1:1.0/driver", "sys/bus/usb/drivers/r8152");
  t.Link("sys/bus/usb/devices/2-1", usb);
  t.Link("sys/bus/usb/devices/2-1:1.0", usb + "/2-1:1.0");
  Net(t, usb + "/2-1:1.0", "enx00e04c680001", "00:e0:4c:68:00:01");
  // NVMe: the disk hangs below its controller, the controller below its PCI function.
  const std::string ctrl = t.PciPath("0000:04:00.0") + "/nvme/nvme0";
  t.File(ctrl + "/model", "SAMSUNG MZVLB512HBJQ-000L7\n");
  // The serial is padded with spaces, as NVMe controllers report it; the expected row has it
  // trimmed.
  t.File(ctrl + "/serial", "S4DYNX0N123456      \n");
  // Following device links from the disk to the controller and on to the PCI function leads to
  // vendor 0x144d, whose pci.ids name is the maker expected for the disk.
  t.Link(ctrl + "/device", t.PciPath("0000:04:00.0"));
  t.Link(ctrl + "/subsystem", "sys/class/nvme");
  Block(t, ctrl, "nvme0n1", 1000215216, false);
  // A partition listed where disks are: it is part of a disk, no disk itself.
  t.File(ctrl + "/block/nvme0n1/nvme0n1p1/partition", "1\n");
  t.File(ctrl + "/block/nvme0n1/nvme0n1p1/size", "1000000\n");
  // The partition has a device link like a real disk, so that link alone cannot rule it out; its
  // partition file can.
  t.Link(ctrl + "/block/nvme0n1/nvme0n1p1/device", ctrl);
  t.Link("sys/block/nvme0n1p1", ctrl + "/block/nvme0n1/nvme0n1p1");
  // Loop, RAM and device-mapper devices: no hardware.
  for (const char* v : {"loop0", "zram0", "ram0", "dm-0"}) {
    t.File(std::string("sys/devices/virtual/block/") + v + "/size", "2048\n");
    t.Link(std::string("sys/block/") + v, std::string("sys/devices/virtual/block/") + v);
  }
}

// Rows restate what BuildLaptop wrote after it has been looked up and formatted: memory type 0x1A
// with 8192 MB becomes "DDR4 8 GB". The empty slot, the partition, the virtual devices and the
// filler chassis serial have no row.
std::vector<ExpectedDevice> LaptopDevices() {
  return {
      {"dmi-system", "DMI\\SYSTEM\\PF2ABCDE", "Computer", "20S0005RGE", "LENOVO", ""},
      {"dmi-board", "DMI\\BOARD\\L1HF05S00ZZ", "Motherboard", "20S0005RGE", "LENOVO", ""},
      {"dmi-bios", "DMI\\BIOS\\N2XET32W (1.22 )\\03/15/2022", "BIOS", "BIOS", "LENOVO", ""},
      {"cpu-0", "CPU\\GenuineIntel\\0", "Processor", "Intel(R) Core(TM) i7-10510U CPU @ 1.80GHz, 4 cores",
       "Intel Corporation", ""},
      {"memory", "MEMORY\\32591252 kB", "Memory", "System memory, 32 GB", "", ""},
      {"memory-ChannelA-DIMM0", "MEMORY\\ChannelA-DIMM0\\12345678", "Memory module", "DDR4 8 GB M471A1K43DB1-CWE",
       "Samsung", ""},
      {"memory-ChannelB-DIMM0", "MEMORY\\ChannelB-DIMM0\\87654321", "Memory module", "DDR4 8 GB M471A1K43DB1-CWE",
       "Samsung", ""},
      {"memory-ChannelB-DIMM1", "MEMORY\\ChannelB-DIMM1\\11223344", "Memory module", "DDR4 8 GB M471A1K43DB1-CWE",
       "Samsung", ""},
      {"memory-ChannelC-DIMM0", "MEMORY\\ChannelC-DIMM0\\M-0001", "Memory module", "DDR4 8 GB MTA8ATF1G64HZ",
       "Micron", ""},
      {"disk-nvme0n1", "DISK\\nvme0n1\\S4DYNX0N123456", "Disk drive", "SAMSUNG MZVLB512HBJQ-000L7, 512 GB, SSD",
       "Samsung Electronics Co Ltd", "nvme"},
      {"net-enp0s31f6", "NET\\enp0s31f6\\8c:16:45:00:00:01", "Network adapter", "Ethernet Connection (5) I219-LM",
       "Intel Corporation", "e1000e"},
      {"net-enx00e04c680001", "NET\\enx00e04c680001\\00:e0:4c:68:00:01", "Network adapter",
       "RTL8153 Gigabit Ethernet Adapter", "Realtek Semiconductor Corp.", "r8152"},
      {"net-wlp0s20f3", "NET\\wlp0s20f3\\8c:16:45:00:00:02", "Network adapter", "Comet Lake PCH-LP CNVi WiFi",
       "Intel Corporation", "iwlwifi"},
      {"pci-0000:00:14.3", "PCI\\VEN_8086&DEV_02F0\\0000:00:14.3", "Network controller", "Comet Lake PCH-LP CNVi WiFi",
       "Intel Corporation", "iwlwifi"},
      {"pci-0000:00:1f.6", "PCI\\VEN_8086&DEV_15E3\\0000:00:1f.6", "Ethernet controller",
       "Ethernet Connection (5) I219-LM", "Intel Corporation", "e1000e"},
      {"pci-0000:04:00.0", "PCI\\VEN_144D&DEV_A808\\0000:04:00.0", "Non-Volatile memory controller",
       "NVMe SSD Controller SM981/PM981/PM983", "Samsung Electronics Co Ltd", "nvme"},
      {"usb-2-1", "USB\\VID_0BDA&PID_8153\\2-1", "Vendor Specific Class", "RTL8153 Gigabit Ethernet Adapter",
       "Realtek Semiconductor Corp.", "usb"},
  };
}

void BuildServer(FixtureTree& t) {
  Dmi(t, {{"sys_vendor", "Dell Inc."}, {"product_name", "PowerEdge R740"}, {"product_serial", "7XK4L13"},
          {"board_vendor", "Dell Inc."}, {"board_name", "0WXD1Y"}, {"board_serial", ".7XK4L13.CNIVC0091B00KM."},
          {"bios_vendor", "Dell Inc."}, {"bios_version", "2.12.2"}, {"bios_date", "07/09/2021"}});
  // Four processors, two per package, so two processor rows are expected. Their 16 cores come from
  // the "cpu cores" line, not from counting.
  t.File("proc/cpuinfo", CpuInfo(4, "GenuineIntel", "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz", 2, 16, true));
  t.File("proc/meminfo", "MemTotal:       196704256 kB\n");
  // Four functions with the same ids and driver: only the slot tells them apart, so each must keep
  // its own row.
  t.Pci("0000:01:00.0", "0x14e4", "0x165f", "0x020000", "tg3");
  t.Pci("0000:01:00.1", "0x14e4", "0x165f", "0x020000", "tg3");
  t.Pci("0000:02:00.0", "0x14e4", "0x165f", "0x020000", "tg3");
  t.Pci("0000:02:00.1", "0x14e4", "0x165f", "0x020000", "tg3");
  t.Pci("0000:18:00.0", "0x1000", "0x0097", "0x010700", "mpt3sas");
  const char* slots[] = {"0000:01:00.0", "0000:01:00.1", "0000:02:00.0", "0000:02:00.1"};
  for (int i = 0; i < 4; ++i) {
    Net(t, t.PciPath(slots[i]), "eno" + std::to_string(i + 1), "b0:26:28:00:00:0" + std::to_string(i + 1));
  }
  VirtualNet(t, "lo", "00:00:00:00:00:00");
  // The bond carries the same hardware address as eno1, as real bonds do with a member. Only eno1
  // is expected, so a match by address must not drop or merge it.
  VirtualNet(t, "bond0", "b0:26:28:00:00:01");
  const std::string host = t.PciPath("0000:18:00.0") + "/host0";
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string("sd") + static_cast<char>('a' + i);
    // For i = 2 this gives target0:0:2/0:0:2:0, that is host, channel, target and unit, with the
    // disk named sdc.
    const std::string at = host + "/target0:0:" + std::to_string(i) + "/0:0:" + std::to_string(i) + ":0";
    if (i < 6) {
      ScsiDevice(t, at, "SEAGATE", "ST4000NM0025", "ZC11AAA" + std::to_string(i + 1), "0", "sd");
      // 7814037168 sectors of 512 bytes are 4000787030016 bytes, expected as "4.0 TB".
      Block(t, at, name, 7814037168ull, true);
    } else {
      // For SATA disks Linux gives "ATA" as the vendor, so the expected maker is the first word of
      // the model instead. For i = 6 the serial ends in 6480BGN.
      ScsiDevice(t, at, "ATA", "INTEL SSDSC2KB480G8", "PHYF00000" + std::to_string(i) + "480BGN", "0", "sd");
      Block(t, at, name, 937703088ull, false);
    }
  }
  for (const char* v : {"md0", "dm-0"}) {
    t.File(std::string("sys/devices/virtual/block/") + v + "/size", "2048\n");
    t.Link(std::string("sys/block/") + v, std::string("sys/devices/virtual/block/") + v);
  }
}

std::vector<ExpectedDevice> ServerDevices() {
  std::vector<ExpectedDevice> d = {
      {"dmi-system", "DMI\\SYSTEM\\7XK4L13", "Computer", "PowerEdge R740", "Dell Inc.", ""},
      {"dmi-board", "DMI\\BOARD\\.7XK4L13.CNIVC0091B00KM.", "Motherboard", "0WXD1Y", "Dell Inc.", ""},
      {"dmi-bios", "DMI\\BIOS\\2.12.2\\07/09/2021", "BIOS", "BIOS", "Dell Inc.", ""},
      {"cpu-0", "CPU\\GenuineIntel\\0", "Processor", "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz, 16 cores",
       "Intel Corporation", ""},
      {"cpu-1", "CPU\\GenuineIntel\\1", "Processor", "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz, 16 cores",
       "Intel Corporation", ""},
      {"memory", "MEMORY\\196704256 kB", "Memory", "System memory, 188 GB", "", ""},
  };
  // Must follow the same split as BuildServer: the first six disks are HDDs numbered from 1, while
  // the last two are SSDs whose serials use i itself, 6 and 7.
  for (int i = 0; i < 8; ++i) {
    const std::string name = std::string("sd") + static_cast<char>('a' + i);
    if (i < 6) {
      d.push_back({"disk-" + name, "DISK\\" + name + "\\ZC11AAA" + std::to_string(i + 1), "Disk drive",
                   "ST4000NM0025, 4.0 TB, HDD", "SEAGATE", "sd"});
    } else {
      d.push_back({"disk-" + name, "DISK\\" + name + "\\PHYF00000" + std::to_string(i) + "480BGN", "Disk drive",
                   "INTEL SSDSC2KB480G8, 480 GB, SSD", "INTEL", "sd"});
    }
  }
  const char* slots[] = {"0000:01:00.0", "0000:01:00.1", "0000:02:00.0", "0000:02:00.1"};
  for (int i = 0; i < 4; ++i) {
    d.push_back({"net-eno" + std::to_string(i + 1), "NET\\eno" + std::to_string(i + 1) + "\\b0:26:28:00:00:0" +
                     std::to_string(i + 1),
                 "Network adapter", "NetXtreme BCM5720 Gigabit Ethernet PCIe", "Broadcom Inc. and subsidiaries", "tg3"});
  }
  for (const char* slot : slots) {
    d.push_back({std::string("pci-") + slot, std::string("PCI\\VEN_14E4&DEV_165F\\") + slot, "Ethernet controller",
                 "NetXtreme BCM5720 Gigabit Ethernet PCIe", "Broadcom Inc. and subsidiaries", "tg3"});
  }
  d.push_back({"pci-0000:18:00.0", "PCI\\VEN_1000&DEV_0097\\0000:18:00.0", "Serial Attached SCSI controller",
               "SAS3008 PCI-Express Fusion-MPT SAS-3", "Broadcom / LSI", "mpt3sas"});
  return d;
}

void BuildVirtualMachine(FixtureTree& t) {
  // Not run as root: no serial number to read.
  Dmi(t, {{"sys_vendor", "QEMU"}, {"product_name", "Standard PC (Q35 + ICH9, 2009)"}, {"product_version", "pc-q35-7.2"},
          {"bios_vendor", "EFI Development Kit II / OVMF"}, {"bios_version", "0.0.0"}, {"bios_date", "02/06/2015"}});
  // With no topology lines, the single processor row and its "2 cores" have to come from the two
  // processor blocks.
  t.File("proc/cpuinfo", CpuInfo(2, "AuthenticAMD", "AMD EPYC 7B13", 2, 2, false));
  t.File("proc/meminfo", "MemTotal:        4028596 kB\n");
  t.Pci("0000:00:02.0", "0x1af4", "0x1000", "0x020000", "virtio-pci");
  const std::string pci = t.PciPath("0000:00:02.0");
  // Both virtio devices sit below one PCI function, which keeps a row of its own. Virtio id 0x0002
  // is a block device and 0x0001 a network card; the disk and network rows show these inner
  // drivers, the PCI row virtio-pci.
  for (const auto& [dev, id, driver] : {std::tuple{"virtio1", "0x0002", "virtio_blk"},
                                        std::tuple{"virtio2", "0x0001", "virtio_net"}}) {
    const std::string at = pci + "/" + dev;
    t.File(at + "/vendor", "0x1af4\n");
    t.File(at + "/device", std::string(id) + "\n");
    t.Link(at + "/subsystem", "sys/bus/virtio");
    t.Link(at + "/driver", std::string("sys/bus/virtio/drivers/") + driver);
  }
  // No model or serial file is written, so the expected name is the generic "Virtio block device"
  // and the path ends in a bare backslash. 41943040 sectors are 21474836480 bytes, shown as 21 GB.
  Block(t, pci + "/virtio1", "vda", 41943040, true);
  Net(t, pci + "/virtio2", "eth0", "52:54:00:12:34:56");
  VirtualNet(t, "lo", "00:00:00:00:00:00");
  // SCSI type 5 is a CD-ROM drive. Its host adapter is only a directory in the path, not added
  // through Pci, so no PCI row is expected for it.
  const std::string cd = ScsiDevice(t, "sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0", "QEMU",
                                    "QEMU DVD-ROM", "", "5", "sr");
  // An empty drive reports size 0, and the expected name then shows neither a size nor HDD.
  Block(t, cd, "sr0", 0, true);
}

// No board values are written, so there is no motherboard row. The system row stays although its
// serial is unknown, with nothing after the last backslash.
std::vector<ExpectedDevice> VirtualMachineDevices() {
  return {
      {"dmi-system", "DMI\\SYSTEM\\", "Computer", "Standard PC (Q35 + ICH9, 2009)", "QEMU", ""},
      {"dmi-bios", "DMI\\BIOS\\0.0.0\\02/06/2015", "BIOS", "BIOS", "EFI Development Kit II / OVMF", ""},
      {"cpu-0", "CPU\\AuthenticAMD\\0", "Processor", "AMD EPYC 7B13, 2 cores", "Advanced Micro Devices, Inc. [AMD]", ""},
      {"memory", "MEMORY\\4028596 kB", "Memory", "System memory, 4 GB", "", ""},
      {"disk-sr0", "DISK\\sr0\\", "CD-ROM drive", "QEMU DVD-ROM", "QEMU", "sr"},
      {"disk-vda", "DISK\\vda\\", "Disk drive", "Virtio block device, 21 GB, HDD", "Red Hat, Inc.", "virtio_blk"},
      {"net-eth0", "NET\\eth0\\52:54:00:12:34:56", "Network adapter", "Virtio network device", "Red Hat, Inc.",
       "virtio_net"},
      {"pci-0000:00:02.0", "PCI\\VEN_1AF4&DEV_1000\\0000:00:02.0", "Ethernet controller", "Virtio network device",
       "Red Hat, Inc.", "virtio-pci"},
  };
}

void BuildContainer(FixtureTree& t) {
  // The host's processors and memory show through; /sys shows no hardware.
  t.File("proc/cpuinfo", CpuInfo(2, "GenuineIntel", "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", 2, 14, true));
  t.File("proc/meminfo", "MemTotal:        2097152 kB\n");
  VirtualNet(t, "lo", "00:00:00:00:00:00");
  VirtualNet(t, "eth0", "02:42:ac:11:00:02");
  // Leaves sys/block present but without disks, which differs from the directory not existing.
  t.File("sys/block/.keep", "");
}

// Neither network interface is expected, as eth0 has no device link here. The 14 cores come from
// the "cpu cores" line although only two processors are listed.
std::vector<ExpectedDevice> ContainerDevices() {
  return {
      {"cpu-0", "CPU\\GenuineIntel\\0", "Processor", "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz, 14 cores",
       "Intel Corporation", ""},
      {"memory", "MEMORY\\2097152 kB", "Memory", "System memory, 2 GB", "", ""},
  };
}

void AddEveryPackageSystem(FixtureTree& t) {
  // The entries cover different cases: "gone" is removed with only its settings left, vim-common
  // has no Architecture line, the vim versions start with an epoch ("2:"), and libssl-dev and
  // libc6 belong to library sections.
  t.File("var/lib/dpkg/status",
         "Package: bash\nStatus: install ok installed\nSection: shells\nVersion: 5.2.15-2+b2\nArchitecture: amd64\n\n"
         "Package: libc6\nStatus: install ok installed\nSection: libs\nVersion: 2.36-9\nArchitecture: amd64\n\n"
         "Package: libssl-dev\nStatus: install ok installed\nSection: libdevel\nVersion: 3.0.11-1\nArchitecture: amd64\n\n"
         "Package: vim-common\nStatus: install ok installed\nSection: editors\nVersion: 2:9.0.1378-2\n\n"
         "Package: vim\nStatus: install ok installed\nSection: editors\nVersion: 2:9.0.1378-2\nArchitecture: amd64\n\n"
         "Package: gone\nStatus: deinstall ok config-files\nVersion: 1\n\n");
  // Answers only to -qa --qf and otherwise exits with 2, so a changed command line shows up as a
  // failure. The doubled backslashes reach the shell as \t and \n, which printf turns into tabs
  // and line ends. The gpg-pubkey line is a signing key, not a program, and has "(none)" as its
  // architecture.
  t.Tool("rpm",
         "#!/bin/sh\n"
         "[ \"$1\" = -qa ] && [ \"$2\" = --qf ] || exit 2\n"
         "printf 'htop\\t3.2.2-1.fc38\\tx86_64\\ngpg-pubkey\\t3c3359c4-5c6ae44d\\t(none)\\nglibc-devel\\t2.37-1.fc38\\tx86_64\\n'\n");
  // The runtime is printed unless the second argument is --app, so a caller that leaves the option
  // out gets a platform among its applications.
  t.Tool("flatpak",
         "#!/bin/sh\n"
         "[ \"$1\" = list ] || exit 2\n"
         "printf 'org.mozilla.firefox\\tFirefox\\t121.0\\n'\n"
         "[ \"$2\" = --app ] || printf 'org.freedesktop.Platform\\tFreedesktop Platform\\t23.08.10\\n'\n");
  // Prints a header and then columns padded with spaces. The longer second name pushes its row out
  // of line with the header, so fields must be split at runs of spaces, not at fixed positions.
  t.Tool("snap",
         "#!/bin/sh\n"
         "[ \"$1\" = list ] || exit 2\n"
         "printf 'Name      Version        Rev    Tracking       Publisher   Notes\\n'\n"
         "printf 'core22    20231123       1033   latest/stable  canonical** base\\n'\n"
         "printf 'telegram-desktop  4.14.2  5497  latest/stable  telegram  -\\n'\n");
}

}  // namespace kest::collector::testing
