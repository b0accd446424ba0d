// The collector's view of Linux machines copied into fixture trees: each
// gives exactly its device list; damaged files cost only themselves; every
// package system present is read, each within its time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "collector/linux_hardware.h"
#include "collector/linux_packages.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/tests/machine_fixtures.h"
#include "collector/workstation.h"

namespace kest::collector {
namespace {

using testing::ExpectedDevice;
using testing::FixtureTree;

// Runs the collector's own path over a fixture: LiveMachineSource gathers the machine found under
// `root`, StoreRegistry serves that as a registry, and ReadDeviceList lists the devices from it.
// Each entry is cut down to the six fields of ExpectedDevice, so whole lists can be compared with
// ==.
std::vector<ExpectedDevice> Collected(const std::string& root, std::vector<std::string>* problems = nullptr) {
  LiveMachineOptions options;
  options.root = root;
  options.host_name = "fixture";
  LiveMachineSource source(options);
  // Taken straight after construction, before the device list is read, so a test sees the messages
  // noted up to that point.
  if (problems != nullptr) *problems = source.problems();
  StoreRegistry reg(source);
  std::vector<ExpectedDevice> out;
  for (const DeviceEntry& d : ReadDeviceList(reg)) {
    // The order must follow the declaration of ExpectedDevice. All six members are strings, so a
    // swapped pair would still compile and show up only as failed comparisons.
    out.push_back({d.key, d.hardware_key, d.device_class, d.description, d.manufacturer, d.driver});
  }
  return out;
}

std::string Show(const std::vector<ExpectedDevice>& list) {
  std::string s;
  for (const ExpectedDevice& d : list) {
    s += "  {" + d.key + " | " + d.hardware_key + " | " + d.device_class + " | " + d.description + " | " +
         d.manufacturer + " | " + d.driver + "}\n";
  }
  return s;
}

// Plain function pointers pair a builder with its expected list, so a new machine needs just one
// more row in the table below.
struct MachineCase {
  const char* name;
  void (*build)(FixtureTree&);
  std::vector<ExpectedDevice> (*expected)();
};

TEST(MachineView, EachFixtureGivesExactlyItsDevices) {
  const MachineCase cases[] = {
      {"laptop", &testing::BuildLaptop, &testing::LaptopDevices},
      {"server", &testing::BuildServer, &testing::ServerDevices},
      {"virtual machine", &testing::BuildVirtualMachine, &testing::VirtualMachineDevices},
      {"container", &testing::BuildContainer, &testing::ContainerDevices},
  };
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so one machine's directory is gone before the next is built and
    // nothing leaks from one case into another.
    FixtureTree tree;
    c.build(tree);
    std::vector<std::string> problems;
    const std::vector<ExpectedDevice> got = Collected(tree.root(), &problems);
    // Compares the lists as a whole: a device too many, one missing, a changed field or another
    // order fails the case, and Show then prints what was really collected.
    EXPECT_EQ(got, c.expected()) << "collected:\n" << Show(got);
    // The streamed part is evaluated only when the expectation fails, and then the list has at
    // least one message, so front() is never called on an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

// Counts by class, without ServerDevices(), so a slip made in that expected list as well as in the
// collector would still be noticed here.
TEST(MachineView, TheServerHasEightDisksAndFourAdapters) {
  FixtureTree tree;
  testing::BuildServer(tree);
  int disks = 0, adapters = 0;
  for (const ExpectedDevice& d : Collected(tree.root())) {
    // The comparison yields 0 or 1, so each sum is the number of devices in that class.
    disks += d.device_class == kDiskClass;
    adapters += d.device_class == kNetworkClass;
  }
  EXPECT_EQ(disks, 8);
  EXPECT_EQ(adapters, 4);
}

// A huge file, binary garbage, a symlink loop and a FIFO: each is named in
// a message and left out; everything else is collected as usual.
TEST(MachineView, DamagedFilesAreNamedAndTheRestIsCollected) {
  FixtureTree tree;
  testing::BuildLaptop(tree);
  // One byte over the limit, the smallest size that must be refused. The message expected below
  // gives the limit as 16777216, so this file has 16777217 bytes.
  tree.Sparse("proc/meminfo", kProcFileLimit + 1);
  const std::string model = tree.PciPath("0000:04:00.0") + "/nvme/nvme0/model";
  // The length is given because the text holds zero bytes: without it the string would end after
  // the first 7 bytes. The 20 are the 19 written out plus the literal's own terminator. The
  // literal is split after \x7f because the E that follows would otherwise be read as another hex
  // digit.
  tree.File(model, std::string("\x7f" "ELF\x02\x01\x01\0\0\0garbage\xff\xfe", 20));
  tree.SelfLink("sys/class/net/eth9");
  tree.Fifo("sys/devices/virtual/dmi/id/board_name");
  std::vector<std::string> problems;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<ExpectedDevice> got = Collected(tree.root(), &problems);
  // A plain open of a FIFO for reading waits for a writer, and none comes here. The bound is wide,
  // so a loaded machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  std::vector<ExpectedDevice> expected;
  // Builds the expected list from the intact laptop's. Memory and board lose their entries along
  // with their files, while the disk stays with a description made without the model. The loop
  // takes copies because one of them is edited. The looping eth9 is in no expected entry, so it
  // costs a message but no device.
  for (ExpectedDevice d : testing::LaptopDevices()) {
    if (d.key == "memory" || d.key == "dmi-board") continue;
    if (d.key == "disk-nvme0n1") d.description = "Disk, 512 GB, SSD";
    expected.push_back(d);
  }
  EXPECT_EQ(got, expected) << "collected:\n" << Show(got);
  // The order counts, as the vectors are compared whole. The board name and the disk model were
  // damaged under sys/devices, but the messages name the sys/class and sys/block paths by which
  // the collector reached them.
  const std::vector<std::string> want = {
      tree.At("sys/class/dmi/id/board_name").string() + ": не обычный файл, пропущен",
      tree.At("proc/meminfo").string() + ": больше 16777216 байт, пропущен",
      tree.At("sys/block/nvme0n1/device/model").string() + ": двоичные данные вместо текста, пропущен",
      tree.At("sys/class/net/eth9").string() + ": петля символических ссылок, пропущен",
  };
  EXPECT_EQ(problems, want);
}

TEST(MachineView, ALoopingDirectoryIsNamed) {
  FixtureTree tree;
  testing::BuildContainer(tree);
  // The real directory has to go first, since the looping link takes its place under the same
  // name.
  std::filesystem::remove_all(tree.At("sys/class/net"));
  tree.SelfLink("sys/class/net");
  std::vector<std::string> problems;
  EXPECT_EQ(Collected(tree.root(), &problems), testing::ContainerDevices());
  // ASSERT, not EXPECT: with an empty list the index on the next line would read past the end.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], tree.At("sys/class/net").string() + ": петля символических ссылок, пропущен");
}

// The counterpart of Collected for programs. It returns pairs of subkey and display name, because
// the version stands in the subkey (`bash 5.2.15-2+b2`) and must stay out of the name (`bash`).
std::vector<std::pair<std::string, std::string>> Programs(const LiveMachineOptions& options,
                                                          std::vector<std::string>* problems = nullptr) {
  LiveMachineSource source(options);
  if (problems != nullptr) *problems = source.problems();
  StoreRegistry reg(source);
  std::vector<std::pair<std::string, std::string>> out;
  for (const SoftwareEntry& e : ReadSoftwareList(reg)) out.emplace_back(e.subkey, e.display_name);
  return out;
}

TEST(MachineView, ProgramsOfEveryPackageSystemWithoutTheirVersions) {
  FixtureTree tree;
  testing::AddEveryPackageSystem(tree);
  LiveMachineOptions options;
  options.root = tree.root();
  std::vector<std::string> problems;
  using P = std::vector<std::pair<std::string, std::string>>;
  // Entries come in byte order of the subkey, so `vim 2:...` precedes `vim-common ...`: a blank
  // sorts before a hyphen. dpkg packages carry no prefix, the other systems do, and RPM subkeys
  // also name the architecture. The parentheses around the list keep the macro from splitting it
  // at its commas.
  EXPECT_EQ(Programs(options, &problems),
            (P{{"bash 5.2.15-2+b2", "bash"},
               {"flatpak:org.freedesktop.Platform 23.08.10", "Freedesktop Platform"},
               {"flatpak:org.mozilla.firefox 121.0", "Firefox"},
               {"libc6 2.36-9", "libc6"},
               {"libssl-dev 3.0.11-1", "libssl-dev"},
               {"rpm:glibc-devel.x86_64 2.37-1.fc38", "glibc-devel"},
               {"rpm:htop.x86_64 3.2.2-1.fc38", "htop"},
               {"snap:core22 20231123", "core22"},
               {"snap:telegram-desktop 4.14.2", "telegram-desktop"},
               {"vim 2:9.0.1378-2", "vim"},
               {"vim-common 2:9.0.1378-2", "vim-common"}}));
  EXPECT_TRUE(problems.empty());

  // The same tree now gives 5 of the 11 entries. The library and development packages go, and so
  // do vim-common, the Flatpak platform and the Snap base core22.
  options.user_programs_only = true;
  EXPECT_EQ(Programs(options), (P{{"bash 5.2.15-2+b2", "bash"},
                                  {"flatpak:org.mozilla.firefox 121.0", "Firefox"},
                                  {"rpm:htop.x86_64 3.2.2-1.fc38", "htop"},
                                  {"snap:telegram-desktop 4.14.2", "telegram-desktop"},
                                  {"vim 2:9.0.1378-2", "vim"}}));
}

TEST(MachineView, ASlowOrFailingPackageToolCostsOnlyItsOwnPrograms) {
  FixtureTree tree;
  testing::AddEveryPackageSystem(tree);
  // It starts a child that would keep the output open: the whole group goes.
  tree.Tool("flatpak", "#!/bin/sh\n/bin/sleep 30 &\n/bin/sleep 30\n");
  // This tool fails at once instead of hanging. The expected message carries its exit code but not
  // the text it wrote to stderr.
  tree.Tool("snap", "#!/bin/sh\necho 'error: cannot communicate with server' >&2\nexit 1\n");
  LiveMachineOptions options;
  options.root = tree.root();
  options.command_timeout = std::chrono::milliseconds(2000);  // ample for the quick tools under load
  std::vector<std::string> problems;
  const auto start = std::chrono::steady_clock::now();
  const auto programs = Programs(options, &problems);
  // Well before the stuck tool's 30 s: it was stopped, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  std::vector<std::string> names;
  for (const auto& p : programs) names.push_back(p.second);
  // The dpkg and RPM programs all survive. They keep the order of their subkeys, so glibc-devel
  // and htop, listed under `rpm:`, stand between libssl-dev and vim.
  EXPECT_EQ(names, (std::vector<std::string>{"bash", "libc6", "libssl-dev", "glibc-devel", "htop", "vim",
                                             "vim-common"}));
  const std::vector<std::string> want = {
      tree.At("usr/bin/flatpak").string() + ": не ответил за 2000 мс, остановлен, его программы пропущены",
      tree.At("usr/bin/snap").string() + ": завершился с кодом 1, его программы пропущены",
  };
  EXPECT_EQ(problems, want);
}

TEST(MachineView, AToolThatNeverEndsItsListIsStoppedAtTheCap) {
  FixtureTree tree;
  testing::AddEveryPackageSystem(tree);
  // `exec` puts yes in the shell's place, so the endless writer is the started process itself and
  // not a child of it. The line it repeats looks like a package, so the output is refused for its
  // length and not for its form.
  tree.Tool("rpm", "#!/bin/sh\nexec /usr/bin/yes 'htop\t1\tx86_64'\n");
  LiveMachineOptions options;
  options.root = tree.root();
  options.command_timeout = std::chrono::seconds(60);  // the cap, not the clock, must stop it
  std::vector<std::string> problems;
  const auto programs = Programs(options, &problems);
  // The full list has 11 entries and the two from RPM are gone: 5 of dpkg, 2 of Flatpak and 2 of
  // Snap remain. Nothing is kept from the output read before the cap, not even the htop it
  // repeats.
  EXPECT_EQ(programs.size(), 9u);  // dpkg, Flatpak and Snap
  const std::vector<std::string> want = {tree.At("usr/bin/rpm").string() +
                                         ": вывод больше 67108864 байт, его программы пропущены"};
  EXPECT_EQ(problems, want);
}

// A package system that is absent gives neither programs nor a message, unlike one that is present
// and fails.
TEST(MachineView, NoPackageSystemIsNoError) {
  FixtureTree tree;
  testing::BuildContainer(tree);
  LiveMachineOptions options;
  options.root = tree.root();
  std::vector<std::string> problems;
  EXPECT_TRUE(Programs(options, &problems).empty());
  EXPECT_TRUE(problems.empty());
}

TEST(MachineView, SettingsOfTheLinuxView) {
  FixtureTree tree;
  const std::string ini = tree.At("dranvel.ini").string();
  const char* kept_env = std::getenv(kRootVariable);
  // Copied into a string at once, because the pointer from getenv may no longer be valid after the
  // environment changes. Later kept_env serves only to tell whether the variable was set.
  const std::string kept = kept_env != nullptr ? kept_env : "";
  // A value set by whoever runs the tests would otherwise replace the roots expected in the table.
  unsetenv(kRootVariable);
  // The file gives the timeout in seconds, fractions allowed, and the options hold milliseconds:
  // 2.5 becomes 2500. Text, zero, a negative number and 99999 each fall back to the default of
  // 10000 and are not clamped. `yes` does not switch UserProgramsOnly on, 1 does.
  const struct {
    const char* section;
    std::string root;
    bool user_only;
    long long timeout_ms;
  } cases[] = {
      {"", "/", false, 10000},
      {"[LINUX]\nRoot=/srv/copy\nUserProgramsOnly=1\nCommandTimeout=2.5\n", "/srv/copy", true, 2500},
      {"[LINUX]\nUserProgramsOnly=yes\nCommandTimeout=abc\n", "/", false, 10000},
      {"[LINUX]\nCommandTimeout=0\n", "/", false, 10000},
      {"[LINUX]\nCommandTimeout=99999\n", "/", false, 10000},
      {"[LINUX]\nCommandTimeout=-3\n", "/", false, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    tree.File("dranvel.ini", std::string("[CFG]\nHALT=0\n") + c.section);
    const LiveMachineOptions o = LiveOptionsFromSettings(ini);
    EXPECT_EQ(o.root, c.root);
    EXPECT_EQ(o.user_programs_only, c.user_only);
    EXPECT_EQ(o.command_timeout.count(), c.timeout_ms);
  }
  setenv(kRootVariable, "/from/the/variable", 1);
  // The file left by the last case names no Root, so the variable here takes the place of the
  // default "/".
  EXPECT_EQ(LiveOptionsFromSettings(ini).root, "/from/the/variable");
  // Puts the environment back for the tests that follow in this process. A failed EXPECT does not
  // leave the function, so this is still reached.
  if (kept_env != nullptr) setenv(kRootVariable, kept.c_str(), 1);
  else unsetenv(kRootVariable);
}

TEST(MachineParts, LibraryPackages) {
  // The section decides where there is one, also behind an area as in contrib/libs; the ending of
  // the name decides too, even before an architecture (zlib1g-dev:amd64). A name that merely
  // begins with lib is not enough: libreoffice, and libc6:i386 without a section, count as
  // programs.
  const struct {
    const char* name;
    const char* section;
    bool library;
  } cases[] = {
      {"libc6", "libs", true},         {"libfoo1", "contrib/libs", true}, {"libssl-dev", "libdevel", true},
      {"python3-dev", "python", true}, {"vim-common", "editors", true},   {"fonts-data", "fonts", true},
      {"gcc-doc", "doc", true},        {"bash-dbgsym", "debug", true},    {"glibc-devel", "", true},
      {"vim", "editors", false},       {"libreoffice", "editors", false}, {"devscripts", "devel", false},
      {"libc6:i386", "", false},       {"mesa-libs", "", true},           {"zlib1g-dev:amd64", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLibraryPackage(c.name, c.section), c.library) << c.name << " " << c.section;
  }
}

TEST(MachineParts, FillerSerialsAreBlank) {
  // Three kinds of filler: set phrases, a counting row of digits, and one character repeated, be
  // it a blank, a zero, an F or a dot.
  for (const char* filler : {"To Be Filled By O.E.M.", "Default string", "0123456789", "00000000", "Not Specified",
                             "System Serial Number", "   ", "FFFFFFFF", "........"}) {
    EXPECT_EQ(RealSerial(filler), "") << filler;
  }
  // Blanks around a real serial are trimmed. A short one such as 0A is kept, since its characters
  // differ.
  EXPECT_EQ(RealSerial(" PF2ABCDE "), "PF2ABCDE");
  EXPECT_EQ(RealSerial("0A"), "0A");
}

TEST(MachineParts, SizesAsTheyAreSold) {
  // Disks are given in bytes and shown in decimal units: 512110190592 / 10^9 is 512.1, shown as
  // 512 GB, and terabytes keep one decimal. Memory is given in kB and counted in binary units:
  // 16127856 / 1048576 is 15.4, rounded up to 16 GB, and 500000 / 1024 is 488.3, rounded up to 489
  // MB.
  EXPECT_EQ(DiskSizeText(512110190592ull), "512 GB");
  EXPECT_EQ(DiskSizeText(4000787030016ull), "4.0 TB");
  EXPECT_EQ(DiskSizeText(128000000ull), "128 MB");
  EXPECT_EQ(MemorySizeText(16127856), "16 GB");   // some kept by the kernel: rounded up
  EXPECT_EQ(MemorySizeText(24678064), "24 GB");
  EXPECT_EQ(MemorySizeText(1048576), "1 GB");
  EXPECT_EQ(MemorySizeText(500000), "489 MB");
}

TEST(MachineParts, MemoryDeviceSizes) {
  // Builds a structure of 0x22 bytes, just long enough to hold the extended size at 0x1C to 0x1F.
  // Offsets count from the start of the structure, header included. Numbers are stored low byte
  // first, so 65536 becomes 00 00 01 00. The 8 bytes added last are the one string, its end and
  // the end of the string list.
  auto raw = [](unsigned size_word, std::uint32_t extended) {
    std::string s(0x22, '\0');
    s[0] = 17;
    s[1] = 0x22;
    s[0x0C] = static_cast<char>(size_word & 0xFF);
    s[0x0D] = static_cast<char>(size_word >> 8);
    s[0x10] = 1;
    s[0x12] = 0x22;  // DDR5
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(0x1C + i)] = static_cast<char>((extended >> (8 * i)) & 0xFF);
    s += std::string("DIMM 0\0\0", 8);
    return s;
  };
  MemoryModule m;
  // 0x7FFF in the size word means that the size did not fit there and the extended field holds it,
  // in MB.
  ASSERT_TRUE(ParseMemoryDevice(raw(0x7FFF, 65536), &m));  // 64 GB: the extended size
  EXPECT_EQ(m.size_mb, 65536u);
  EXPECT_EQ(m.type, "DDR5");
  EXPECT_EQ(m.locator, "DIMM 0");
  // The top bit switches the unit from MB to kB, so the remaining 2048 kB make 2 MB.
  ASSERT_TRUE(ParseMemoryDevice(raw(0x8000 | 2048, 0), &m));  // given in kB
  EXPECT_EQ(m.size_mb, 2u);
  ASSERT_TRUE(ParseMemoryDevice(raw(0, 0), &m));  // an empty slot
  EXPECT_EQ(m.size_mb, 0u);
  // Only 0x10 bytes are left while the length byte still says 0x22, so the parser has to check the
  // length against the data.
  EXPECT_FALSE(ParseMemoryDevice(raw(1024, 0).substr(0, 0x10), &m));  // cut short
  std::string no_end = raw(1024, 0);
  // Takes away both closing zero bytes and the last character, so the string runs up to the end of
  // the data.
  no_end.resize(no_end.size() - 3);  // strings without their end
  EXPECT_FALSE(ParseMemoryDevice(no_end, &m));
  std::string other = raw(1024, 0);
  // Type 16 in place of 17: the bytes are otherwise well formed, and the type alone must refuse
  // them.
  other[0] = 16;
  EXPECT_FALSE(ParseMemoryDevice(other, &m));
}

TEST(MachineParts, ProcessorsWithoutTopology) {
  // ARM boards list no model name and no packages.
  const std::vector<Processor> p = ParseCpuInfo(
      "processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n\n"
      "processor\t: 1\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n\nHardware\t: BCM2835\n");
  // Without package numbers the two processor blocks count as the cores of one processor, and the
  // closing Hardware block adds none. The vendor is taken from the implementer code, as no vendor
  // name is listed.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].cores, 2u);
  EXPECT_EQ(p[0].vendor_id, "0x41");
  EXPECT_TRUE(ParseCpuInfo("garbage\nno colon\n\n\n").empty());
}

}  // namespace
}  // namespace kest::collector
