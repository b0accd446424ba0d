// This machine as the collector sees it, beside what the system's own tools
// say: lscpu, lsblk, ip and /sys/class/dmi/id. In a container some of them
// show little; what they show must match item for item.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <unistd.h>

#include "collector/linux_hardware.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/run_command.h"
#include "collector/workstation.h"

namespace kest::collector {
namespace {
namespace fs = std::filesystem;

// Gives the first path that this user may execute, or an empty string, which the tests turn into a
// failure naming the package to install.
std::string Tool(std::initializer_list<const char*> candidates) {
  for (const char* c : candidates) {
    if (::access(c, X_OK) == 0) return c;
  }
  return {};
}

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller therefore goes on with whatever output there was.
std::string Output(const std::string& tool, const std::vector<std::string>& args) {
  const CommandResult r = RunCommand(tool, args, std::chrono::seconds(20), 16 << 20);
  EXPECT_EQ(r.outcome, CommandResult::Outcome::kDone) << tool;
  EXPECT_EQ(r.status, 0) << tool;
  return r.output;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Newlines are cut at the end only, blanks and tabs at both ends.
std::string Strip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// KEY="value" pairs of one line of `lsblk -P`.
std::map<std::string, std::string> Pairs(const std::string& line) {
  // For NAME="sda" TYPE="disk" the first pass stores NAME and moves past the closing quote. The
  // next key is then read as " TYPE", and Strip takes off the blank. Text without a further
  // complete pair ends the loop and keeps the pairs already found.
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t eq = line.find("=\"", pos);
    if (eq == std::string::npos) break;
    const std::size_t end = line.find('"', eq + 2);
    if (end == std::string::npos) break;
    out[Strip(line.substr(pos, eq - pos))] = line.substr(eq + 2, end - eq - 2);
    pos = end + 1;
  }
  return out;
}

// Each test gets its own fresh reading of the machine. The source lives only inside SetUp; the
// tests work on the copies in devices_ and problems_.
class ThisMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    LiveMachineSource source;
    problems_ = source.problems();
    StoreRegistry reg(source);
    // Keyed by the entry's key, so a repeated key would keep the last entry and count once.
    for (const DeviceEntry& d : ReadDeviceList(reg)) devices_[d.key] = d;
  }
  // The pointers lead into devices_ and stay good when a later devices_["..."] adds an entry,
  // since a std::map does not move its elements. The result is in key order.
  std::vector<const DeviceEntry*> Prefixed(const std::string& prefix) const {
    std::vector<const DeviceEntry*> out;
    for (const auto& [key, d] : devices_) {
      if (key.starts_with(prefix)) out.push_back(&d);
    }
    return out;
  }
  std::map<std::string, DeviceEntry> devices_;
  std::vector<std::string> problems_;
};

// The message, and with it front(), is evaluated only when the list is not empty.
TEST_F(ThisMachine, NothingLeftOut) { EXPECT_TRUE(problems_.empty()) << problems_.front(); }

TEST_F(ThisMachine, ProcessorsAsLscpuShowsThem) {
  const std::string lscpu = Tool({"/usr/bin/lscpu", "/bin/lscpu"});
  ASSERT_FALSE(lscpu.empty()) << "lscpu missing: scripts/setup installs util-linux";
  std::map<std::string, std::string> v;
  for (const std::string& line : Lines(Output(lscpu, {}))) {
    const std::size_t colon = line.find(':');
    // Splits at the first colon, so later colons stay in the value. emplace keeps the first of two
    // equal labels.
    if (colon != std::string::npos) v.emplace(Strip(line.substr(0, colon)), Strip(line.substr(colon + 1)));
  }
  const auto cpus = Prefixed("cpu-");
  ASSERT_FALSE(cpus.empty());
  // lscpu prints "-" where it cannot tell the number of sockets; there is then nothing to compare
  // with. Otherwise one "cpu-" entry is expected for each socket, not for each core.
  if (v.count("Socket(s)") && v["Socket(s)"] != "-") {
    EXPECT_EQ(std::to_string(cpus.size()), v["Socket(s)"]);
  }
  for (const DeviceEntry* d : cpus) {
    if (v.count("Model name")) {
      EXPECT_TRUE(d->description.starts_with(v["Model name"] + ", ")) << d->description;
    }
    if (v.count("Core(s) per socket")) {
      // A count of 1 must end in ", 1 core" and 4 in ", 4 cores".
      const std::string cores = v["Core(s) per socket"];
      EXPECT_TRUE(d->description.ends_with(", " + cores + (cores == "1" ? " core" : " cores"))) << d->description;
    }
    EXPECT_EQ(d->device_class, kProcessorClass);
  }
  std::printf("lscpu: %s, %zu socket(s); collected: %s\n", v["Model name"].c_str(), cpus.size(),
              cpus[0]->description.c_str());
}

TEST_F(ThisMachine, MemoryAsFreeShowsIt) {
  const std::string free = Tool({"/usr/bin/free", "/bin/free"});
  ASSERT_FALSE(free.empty()) << "free missing: scripts/setup installs procps";
  std::string total;
  for (const std::string& line : Lines(Output(free, {"-k"}))) {
    if (line.starts_with("Mem:")) {
      // The first number after "Mem:" is the total, in kB because of -k: 16384 there must be
      // collected as "MEMORY\16384 kB". With no such line total stays empty and the comparison
      // fails.
      std::istringstream in(line.substr(4));
      in >> total;
    }
  }
  ASSERT_EQ(devices_.count("memory"), 1u);
  EXPECT_EQ(devices_["memory"].hardware_key, "MEMORY\\" + total + " kB");
}

TEST_F(ThisMachine, DisksAsLsblkShowsThem) {
  const std::string lsblk = Tool({"/usr/bin/lsblk", "/bin/lsblk"});
  ASSERT_FALSE(lsblk.empty()) << "lsblk missing: scripts/setup installs util-linux";
  // Names that lsblk shows and the collector must have. The loop checks that direction; the line
  // after it uses the set for the other.
  std::set<std::string> listed;
  for (const std::string& line : Lines(Output(lsblk, {"-b", "-d", "-n", "-P", "-o", "NAME,SIZE,ROTA,TYPE,MODEL,SERIAL"}))) {
    auto p = Pairs(line);
    // This reference stays valid while the lookups below add missing columns to p, because a
    // std::map does not move its elements.
    const std::string& name = p["NAME"];
    if (p["TYPE"] != "disk" && p["TYPE"] != "rom") continue;
    // These are made from files or memory and have no hardware behind them.
    if (name.starts_with("loop") || name.starts_with("ram") || name.starts_with("zram")) continue;
    // Network block devices are disks to lsblk but no hardware.
    if (!fs::exists("/sys/block/" + name + "/device")) continue;
    listed.insert(name);
    SCOPED_TRACE(name);
    ASSERT_EQ(devices_.count("disk-" + name), 1u);
    const DeviceEntry& d = devices_["disk-" + name];
    // Size and kind are checked for disks only, not for "rom" drives. With -b the size is a plain
    // number of bytes, which stoull can read. ROTA "1" must give "HDD", anything else "SSD".
    if (p["TYPE"] == "disk") {
      const std::string size = DiskSizeText(std::stoull(p["SIZE"]));
      const std::string kind = p["ROTA"] == "1" ? "HDD" : "SSD";
      EXPECT_TRUE(d.description.ends_with(", " + size + ", " + kind)) << d.description;
    }
    // A blank model or serial number from lsblk says nothing about what was collected, so it is
    // not compared.
    if (!Strip(p["MODEL"]).empty()) {
      EXPECT_TRUE(d.description.starts_with(Strip(p["MODEL"]))) << d.description;
    }
    if (!Strip(p["SERIAL"]).empty()) {
      EXPECT_EQ(d.hardware_key, "DISK\\" + name + "\\" + Strip(p["SERIAL"]));
    }
  }
  // The other direction: a collected disk that lsblk did not list fails. substr(5) drops "disk-".
  for (const DeviceEntry* d : Prefixed("disk-")) EXPECT_EQ(listed.count(d->key.substr(5)), 1u) << d->key;
  std::printf("lsblk: %zu disk(s)\n", listed.size());
}

TEST_F(ThisMachine, AdaptersAsIpShowsThem) {
  const std::string ip = Tool({"/usr/sbin/ip", "/usr/bin/ip", "/sbin/ip", "/bin/ip"});
  ASSERT_FALSE(ip.empty()) << "ip missing: scripts/setup installs iproute2";
  std::map<std::string, std::string> macs;
  for (const std::string& line : Lines(Output(ip, {"-br", "link"}))) {
    std::istringstream in(line);
    std::string name, state, mac;
    in >> name >> state >> mac;
    // Without an '@' find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find('@'));  // "veth0@if3"
    macs[name] = mac;
  }
  int real = 0;
  for (const auto& [name, mac] : macs) {
    const bool collected = devices_.count("net-" + name) == 1;
    // Left out only when virtual: no device below it.
    const bool is_virtual = !fs::exists("/sys/class/net/" + name + "/device");
    // Fails both ways: a real adapter left out, or a virtual one collected.
    EXPECT_EQ(collected, !is_virtual) << name;
    if (collected) {
      ++real;
      EXPECT_EQ(devices_["net-" + name].hardware_key, "NET\\" + name + "\\" + mac);
    }
  }
  // Each link with an entry was counted once, so a higher number here means an adapter that ip
  // does not know.
  EXPECT_EQ(Prefixed("net-").size(), static_cast<std::size_t>(real));
  std::printf("ip: %zu link(s), %d adapter(s)\n", macs.size(), real);
}

TEST_F(ThisMachine, FirmwareIdentityAsDmiShowsIt) {
  // A file that is missing or may not be read leaves s empty, which is then treated like a blank
  // one. The serial number is commonly readable by root alone.
  auto read = [](const char* name) {
    std::ifstream in(std::string("/sys/class/dmi/id/") + name);
    std::string s;
    std::getline(in, s);
    return RealSerial(s);  // blank for fillers, as the collector keeps them
  };
  const std::string vendor = read("sys_vendor"), product = read("product_name"), serial = read("product_serial");
  // With all three blank there must be no system entry at all, and the board and BIOS are not
  // looked at.
  if (vendor.empty() && product.empty() && serial.empty()) {
    EXPECT_EQ(devices_.count("dmi-system"), 0u);
    std::printf("no firmware identity here (a container or a board without DMI)\n");
    return;
  }
  ASSERT_EQ(devices_.count("dmi-system"), 1u);
  const DeviceEntry& d = devices_["dmi-system"];
  EXPECT_EQ(d.manufacturer, vendor);
  if (!product.empty()) {
    EXPECT_EQ(d.description, product);
  }
  // A blank serial number leaves the bare prefix, which must still match exactly.
  EXPECT_EQ(d.hardware_key, std::string(kSystemHardwarePrefix) + serial);
  if (const std::string board = read("board_name"); !board.empty()) {
    ASSERT_EQ(devices_.count("dmi-board"), 1u);
    EXPECT_EQ(devices_["dmi-board"].description, board);
  }
  if (const std::string bios = read("bios_version"); !bios.empty()) {
    ASSERT_EQ(devices_.count("dmi-bios"), 1u);
    // Only the part up to the version is fixed here; what follows the last separator is not
    // checked.
    EXPECT_TRUE(devices_["dmi-bios"].hardware_key.starts_with("DMI\\BIOS\\" + bios + "\\"));
  }
}

}  // namespace
}  // namespace kest::collector
