/*
 * Builds a small Linux tree of package, device and id-list files, lets LiveMachineSource gather
 * it, and checks what the collector's own readers find through StoreRegistry. Gathering and the
 * layout of the keys are thus tested together. Two tests do without the tree: one gives os-release
 * text straight to its parser, the other reads the machine it runs on and can ask only for lower
 * bounds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "collector/handover/computer_name.h"
#include "collector/linux_devices.h"
#include "collector/live_machine.h"
#include "collector/registry.h"
#include "collector/workstation.h"

namespace kest::collector {
namespace {
namespace fs = std::filesystem;

// Makes the missing directories and replaces an existing file. The stream is a temporary, so the
// file is closed and complete when this returns.
void Write(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Each test has a directory of its own name, emptied before it starts rather than after it ends,
// so the tree of the last run stays on disk to be looked at.
class FixtureRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(KEST_TEST_BINARY_DIR) / "live-root" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    // The system text is expected from NAME and VERSION; PRETTY_NAME differs from them so that a
    // mix-up would show.
    Write(root_ / "etc/os-release",
          "# comment\nNAME=\"Testix GNU/Linux\"\nVERSION=\"3 (quartz)\"\nID=testix\n"
          "PRETTY_NAME='Testix 3'\n");
    // Five records, four of them installed: removed-pkg has left only its configuration, while
    // base-files is on hold but installed. libfoo stands for two architectures and must give two
    // entries. The records are out of order, fields change places, and the last has no
    // architecture and no blank line after it.
    Write(root_ / "var/lib/dpkg/status",
          "Package: zsh\nStatus: install ok installed\nVersion: 5.9-4\nArchitecture: amd64\n"
          "Description: shell\n long description line\n\n"
          "Package: removed-pkg\nStatus: deinstall ok config-files\nVersion: 1.0\n\n"
          "Package: libfoo\nStatus: install ok installed\nArchitecture: amd64\nVersion: 2.1\n\n"
          "Package: libfoo\nStatus: install ok installed\nArchitecture: i386\nVersion: 2.1\n\n"
          "Package: base-files\nStatus: hold ok installed\nVersion: 12.4\n");
    const fs::path pci = root_ / "sys/bus/pci/devices";
    Write(pci / "0000:00:02.0/vendor", "0x8086\n");
    Write(pci / "0000:00:02.0/device", "0x1237\n");
    Write(pci / "0000:00:02.0/class", "0x060000\n");
    Write(pci / "0000:00:02.0/uevent", "DRIVER=piix\nPCI_ID=8086:1237\n");
    // Written second but expected first, as the list is in address order. Its uevent has no DRIVER
    // line, so the driver's name can come only from the link below.
    Write(pci / "0000:00:01.0/vendor", "0x1af4\n");
    Write(pci / "0000:00:01.0/device", "0x9999\n");
    Write(pci / "0000:00:01.0/class", "0x020000\n");
    Write(pci / "0000:00:01.0/uevent", "PCI_ID=1AF4:9999\n");
    fs::create_directories(root_ / "drivers/virtio-pci");
    fs::create_directory_symlink(root_ / "drivers/virtio-pci", pci / "0000:00:01.0/driver");
    const fs::path usb = root_ / "sys/bus/usb/devices";
    Write(usb / "1-1/idVendor", "046d\n");
    Write(usb / "1-1/idProduct", "c077\n");
    // Class 00 means that the interfaces state the class, so "03" from the interface must be used.
    Write(usb / "1-1/bDeviceClass", "00\n");
    Write(usb / "1-1/product", "USB Optical Mouse\n");
    Write(usb / "1-1/uevent", "DRIVER=usb\n");
    // The interface appears both beside the device and below it. It must not be counted as a
    // device: two PCI and two USB devices make the four expected.
    Write(usb / "1-1:1.0/bInterfaceClass", "03\n");
    Write(usb / "1-1/1-1:1.0/bInterfaceClass", "03\n");
    // No product, no driver and a vendor absent from usb.ids: the description falls back to the
    // numbers "abcd:0001", the manufacturer to the device's own text.
    Write(usb / "2-1/idVendor", "abcd\n");
    Write(usb / "2-1/idProduct", "0001\n");
    Write(usb / "2-1/bDeviceClass", "08\n");
    Write(usb / "2-1/manufacturer", "Nobody Ltd\n");
    // The line with two tabs is a subsystem and must not be read as a device. 1af4 is listed
    // without 9999, so that device gets a manufacturer but no name. Subclass 00 stands under two
    // classes: 0x020000 must give "Ethernet controller" and 0x060000 "Host bridge".
    Write(root_ / "usr/share/misc/pci.ids",
          "# pci.ids\n8086  Intel Corporation\n\t1237  440FX - 82441FX PMC [Natoma]\n"
          "\t\t1af4 1100  Qemu virtual machine\n1af4  Red Hat, Inc.\n\t1000  Virtio network device\n"
          "C 02  Network controller\n\t00  Ethernet controller\nC 06  Bridge\n\t00  Host bridge\n");
    // The AT section looks like vendors and devices but belongs to neither. The name "Mouse"
    // listed here is expected over the device's own "USB Optical Mouse".
    Write(root_ / "usr/share/hwdata/usb.ids",
          "046d  Logitech, Inc.\n\tc077  Mouse\nC 03  Human Interface Device\n\t01  Boot Interface Subclass\n"
          "C 08  Mass Storage\nAT 0001  Not a vendor\n\t0002  nor a device\n");
  }
  fs::path root_;
};

TEST_F(FixtureRoot, FactsUnderTheCollectorsKeys) {
  LiveMachineOptions options;
  options.root = root_.string();
  options.host_name = "testhost";
  LiveMachineSource source(options);
  StoreRegistry reg(source);

  EXPECT_EQ(ReadComputerName(reg), "testhost");
  EXPECT_EQ(BuildOsText(reg), "Testix GNU/Linux 3 (quartz)");

  EXPECT_EQ(source.package_count(), 4u);
  const std::vector<SoftwareEntry> software = ReadSoftwareList(reg);
  // Stops the test before the indexing below could go past the end.
  ASSERT_EQ(software.size(), 4u);
  // The name is the program, the same after every update; the subkey keeps
  // the version beside the package.
  EXPECT_EQ(software[0].subkey, "base-files 12.4");
  EXPECT_EQ(software[0].display_name, "base-files");
  EXPECT_EQ(software[1].subkey, "libfoo:amd64 2.1");
  EXPECT_EQ(software[1].display_name, "libfoo");
  EXPECT_EQ(software[2].subkey, "libfoo:i386 2.1");
  EXPECT_EQ(software[3].subkey, "zsh 5.9-4");
  EXPECT_EQ(software[3].display_name, "zsh");

  EXPECT_EQ(source.device_count(), 4u);
  const std::vector<DeviceEntry> devices = ReadDeviceList(reg);
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].key, "pci-0000:00:01.0");
  EXPECT_EQ(devices[0].hardware_key, "PCI\\VEN_1AF4&DEV_9999\\0000:00:01.0");
  EXPECT_EQ(devices[0].description, "PCI device 1af4:9999");  // not in pci.ids
  EXPECT_EQ(devices[0].manufacturer, "Red Hat, Inc.");
  EXPECT_EQ(devices[0].device_class, "Ethernet controller");
  EXPECT_EQ(devices[0].driver, "virtio-pci");
  EXPECT_EQ(devices[0].problem, 0);
  EXPECT_EQ(devices[1].description, "440FX - 82441FX PMC [Natoma]");
  EXPECT_EQ(devices[1].manufacturer, "Intel Corporation");
  EXPECT_EQ(devices[1].device_class, "Host bridge");
  EXPECT_EQ(devices[1].driver, "piix");
  EXPECT_EQ(devices[2].key, "usb-1-1");
  EXPECT_EQ(devices[2].hardware_key, "USB\\VID_046D&PID_C077\\1-1");
  EXPECT_EQ(devices[2].description, "Mouse");
  EXPECT_EQ(devices[2].manufacturer, "Logitech, Inc.");
  EXPECT_EQ(devices[2].device_class, "Human Interface Device");  // from its first interface
  EXPECT_EQ(devices[2].driver, "usb");
  EXPECT_EQ(devices[3].description, "USB device abcd:0001");
  EXPECT_EQ(devices[3].manufacturer, "Nobody Ltd");
  EXPECT_EQ(devices[3].device_class, "Mass Storage");
}

// The view is for reading only: both a new key and a value under a key the collector reads are
// turned away with the same status.
TEST_F(FixtureRoot, RefusesChanges) {
  LiveMachineOptions options;
  options.root = root_.string();
  LiveMachineSource source(options);
  EXPECT_EQ(source.CreateKey("HKEY_LOCAL_MACHINE\\X"), settings::kStoreAccessDenied);
  EXPECT_EQ(source.SetValue("HKEY_LOCAL_MACHINE\\" + std::string(kComputerNameKey),
                            settings::StoreValue::String("ComputerName", "x")),
            settings::kStoreAccessDenied);
}

// The root does not exist. That gives empty lists and the plain name "Linux", not an error, and
// nothing of the real machine may show through.
TEST_F(FixtureRoot, EmptyMachine) {
  LiveMachineOptions options;
  options.root = (root_ / "nothing-here").string();
  options.host_name = "bare";
  LiveMachineSource source(options);
  StoreRegistry reg(source);
  EXPECT_EQ(BuildOsText(reg), "Linux");
  EXPECT_TRUE(ReadSoftwareList(reg).empty());
  EXPECT_TRUE(ReadDeviceList(reg).empty());
}

// Escaped quotes inside a quoted value lose their backslashes. A comment gives no entry, and a
// line without '=' must not disturb the others.
TEST(OsRelease, QuotingAndComments) {
  const auto v = ParseOsRelease("A=plain\nB=\"with \\\"quote\\\"\"\nC='single'\n#D=x\nbad line\n");
  EXPECT_EQ(v.at("A"), "plain");
  EXPECT_EQ(v.at("B"), "with \"quote\"");
  EXPECT_EQ(v.at("C"), "single");
  EXPECT_EQ(v.count("D"), 0u);
}

// This machine, as dranvel sees it when no store file is configured.
TEST(LiveMachine, ThisMachine) {
  LiveMachineSource source;
  StoreRegistry reg(source);
  char host[256] = {};
  // One byte less than the zeroed buffer, so the name is terminated even if it was cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(ReadComputerName(reg), ShortComputerName(host));
  EXPECT_FALSE(BuildOsText(reg).empty());
  // Needs a machine with at least 100 installed packages and one device.
  EXPECT_GE(source.package_count(), 100u);
  EXPECT_GE(source.device_count(), 1u);
  std::printf("live view: %zu packages, %zu devices, os \"%s\"\n", source.package_count(),
              source.device_count(), BuildOsText(reg).c_str());
}

}  // namespace
}  // namespace kest::collector
