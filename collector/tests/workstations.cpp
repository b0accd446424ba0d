#include "collector/tests/workstations.h"

#include "platform/text/text.h"

namespace kest::collector::testing {

std::string StoreBuilder::Path(Hive hive, std::string_view path) {
  std::string full = hive == Hive::kLocalMachine ? "HKEY_LOCAL_MACHINE" : DynDataRootName();
  for (const std::string& part : SplitKeyPath(path)) full += "\\" + part;
  return full;
}

StoreBuilder& StoreBuilder::Key(Hive hive, std::string_view path) {
  source_.CreateKey(Path(hive, path));
  return *this;
}

StoreBuilder& StoreBuilder::Text(Hive hive, std::string_view path, std::string_view name,
                                 std::string_view value) {
  Key(hive, path);
  source_.SetValue(Path(hive, path), settings::StoreValue::String(name, value));
  return *this;
}

StoreBuilder& StoreBuilder::Number(Hive hive, std::string_view path, std::string_view name,
                                   std::uint32_t value) {
  Key(hive, path);
  source_.SetValue(Path(hive, path), settings::StoreValue::Dword(name, value));
  return *this;
}

StoreBuilder& StoreBuilder::Bytes(Hive hive, std::string_view path, std::string_view name,
                                  std::string_view bytes) {
  Key(hive, path);
  source_.SetValue(Path(hive, path), settings::StoreValue::Binary(name, bytes));
  return *this;
}

std::string Repeat(std::string_view pattern, std::size_t n) {
  std::string out;
  while (text::Length(out) < n) out += pattern;
  return text::Clip(out, n);
}

const std::string kFloor3 = "ws-accounting-department-building-a-floor3-";

const std::vector<ComputerNameCase>& ComputerNameCases() {
  static const std::vector<ComputerNameCase> names = {
      {"Ascii", "PC-01", false},
      {"Cyrillic", "БУХГАЛТЕРИЯ-01", false},
      {"ExactlyForty", Repeat("ws-", 40), false},
      {"FortyOne", Repeat("ws-", 41), true},
      {"SixtyFour", Repeat("host-", 64), true},
      {"CyrillicLonger", "бухгалтерия-главного-корпуса-второй-этаж-кабинет-01", true},
      {"FirstOfTwoEqualInTheirFirstForty", kFloor3 + "01", true},
      {"SecondOfTwoEqualInTheirFirstForty", kFloor3 + "02", true},
  };
  return names;
}

namespace {
constexpr Hive kLm = Hive::kLocalMachine;
constexpr Hive kDyn = Hive::kDynData;
const std::string kUninstall = std::string(kUninstallKey) + "\\";
const std::string kConfig = std::string(kConfigManagerEnumKey) + "\\";
const std::string kEnum = std::string(kEnumKey) + "\\";
}  // namespace

void BuildAlpha(settings::StoreSource& source) {
  StoreBuilder b(source);
  b.Text(kLm, kComputerNameKey, "ComputerName", "ALPHA-PC");
  b.Text(kLm, kWindowsVersionKey, "ProductName", "Microsoft Windows 98");
  b.Text(kLm, kWindowsVersionKey, "VersionNumber", "4.10.1998");
  // Enumerated out of name order on purpose.
  b.Text(kLm, kUninstall + "WinZip", "DisplayName", "WinZip 8.0");
  b.Key(kLm, kUninstall + "{5A1B2C3D-0000}");  // no display name
  b.Text(kLm, kUninstall + "Office", "DisplayName", "Microsoft Office 97");
  b.Text(kLm, kUninstall + "acrobat", "DisplayName", "Adobe Acrobat Reader 5.0");

  b.Text(kDyn, kConfig + "C29A1000", "HardWareKey", "PCI\\VEN_8086&DEV_7190\\BUS_00&DEV_00&FUNC_00");
  b.Text(kLm, kEnum + "PCI\\VEN_8086&DEV_7190\\BUS_00&DEV_00&FUNC_00", "Driver", "System\\0001");
  b.Text(kLm, kEnum + "PCI\\VEN_8086&DEV_7190\\BUS_00&DEV_00&FUNC_00", "Class", "System");
  b.Text(kLm, kEnum + "PCI\\VEN_8086&DEV_7190\\BUS_00&DEV_00&FUNC_00", "DeviceDesc",
         "Intel 82443BX Pentium(r) II Processor to PCI bridge");
  b.Text(kLm, kEnum + "PCI\\VEN_8086&DEV_7190\\BUS_00&DEV_00&FUNC_00", "Mfg", "Intel");

  b.Text(kDyn, kConfig + "C29A2000", "HardWareKey", "ROOT\\PRINTER\\0000");
  b.Number(kDyn, kConfig + "C29A2000", "Problem", 22);
  b.Text(kLm, kEnum + "ROOT\\PRINTER\\0000", "Class", "Printer");
  b.Text(kLm, kEnum + "ROOT\\PRINTER\\0000", "DeviceDesc", "HP LaserJet 4L");
  b.Text(kLm, kEnum + "ROOT\\PRINTER\\0000", "Mfg", "HP");

  b.Key(kDyn, kConfig + "C29A3000");  // no hardware key, no problem

  b.Text(kDyn, kConfig + "C29A4000", "HardWareKey", "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00");
  b.Number(kDyn, kConfig + "C29A4000", "Problem", 0);
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "Driver", "Display\\0000");
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "Class", "Display");
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "DeviceDesc",
         "NVIDIA GeForce2 MX " + Repeat("0123456789", 300));
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "Mfg", "NVIDIA");
}

void BuildBeta(settings::StoreSource& source) {
  StoreBuilder b(source);
  b.Text(kLm, kComputerNameKey, "ComputerName", "BETA-NT");
  b.Key(kLm, kWindowsVersionKey);  // present, but without the 9x values
  b.Text(kLm, kWindowsNtVersionKey, "CurrentVersion", "4.0");
  b.Text(kLm, kWindowsNtVersionKey, "CSDVersion", "Service Pack 6");

  b.Text(kLm, kUninstall + "Zeta", "DisplayName", "Zeta Mail");
  b.Text(kLm, kUninstall + "Mid", "DisplayName", "Длинное имя " + Repeat("Я", 1100));
  b.Text(kLm, kUninstall + "alpha", "DisplayName", "Альфа-Офис 2.0");

  b.Text(kDyn, kConfig + "0000", "HardWareKey", "ISAPNP\\CTL0044\\0");
  b.Bytes(kDyn, kConfig + "0000", "Problem", std::string("\x1c", 1));  // one byte: 28
  b.Text(kLm, kEnum + "ISAPNP\\CTL0044\\0", "Class", "MEDIA");
  b.Text(kLm, kEnum + "ISAPNP\\CTL0044\\0", "DeviceDesc", "Creative SB32 PnP");
  b.Text(kLm, kEnum + "ISAPNP\\CTL0044\\0", "Mfg", "Creative");

  b.Text(kDyn, kConfig + "0001", "HardWareKey", "");  // blank: "Enum" itself is read
  b.Text(kLm, kEnumKey, "Driver", "enum-root");

  b.Text(kDyn, kConfig + "0002", "HardWareKey", "MONITOR\\DEFAULT_MONITOR\\0001");
  b.Text(kLm, kEnum + "MONITOR\\DEFAULT_MONITOR\\0001", "Class", "Monitor");
  b.Text(kLm, kEnum + "MONITOR\\DEFAULT_MONITOR\\0001", "DeviceDesc", "Монитор Plug and Play");

  b.Text(kDyn, kConfig + "0003", "HardWareKey", "ROOT\\MISSING\\0000");  // no such key below Enum
}

}  // namespace kest::collector::testing
