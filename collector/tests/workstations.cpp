/*
 * Writes known workstations into a machine store, key by key, as input for collector tests.
 * StoreBuilder turns a hive and a relative path into a full path and creates the key before
 * setting a value, and the three Build functions write everything through it. A device is split
 * over two places: its node in the dynamic data holds a HardWareKey text, and that text is the
 * path below Enum where its class, description, maker and driver lie. Repeat and ComputerNameCases
 * supply texts around the length limits.
 */
#include "collector/tests/workstations.h"

#include "platform/text/text.h"

namespace kest::collector::testing {

std::string StoreBuilder::Path(Hive hive, std::string_view path) {
  std::string full = hive == Hive::kLocalMachine ? "HKEY_LOCAL_MACHINE" : hive == Hive::kUsers ? "HKEY_USERS" : DynDataRootName();
  for (const std::string& part : SplitKeyPath(path)) full += "\\" + part;
  return full;
}

// Also runs for keys that already exist, since each value written to a path calls Key again;
// CreateKey therefore has to leave the values already there alone.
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

// Appends whole patterns until there are at least n characters, then cuts the surplus: for "ws-"
// and 40, fourteen copies make 42 and the last is cut to "w". The pattern must not be empty unless
// n is 0, or the loop would not end.
std::string Repeat(std::string_view pattern, std::size_t n) {
  std::string out;
  while (text::Length(out) < n) out += pattern;
  return text::Clip(out, n);
}

// 43 characters long, so two names that differ only in what follows it share their first 40. The
// extern declaration in the header gives this const external linkage.
const std::string kFloor3 = "ws-accounting-department-building-a-floor3-";

// The flag turns at the limit: 40 characters stay whole, 41 are shortened. The long Cyrillic name
// has 51 characters, the short one 14. The table is built at the first call and kept.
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
  // The lower-case initial tells a sort that ignores case from an exact one: ignoring case gives
  // acrobat, Office, WinZip, then the brace, while an exact sort would put acrobat after WinZip.
  b.Text(kLm, kUninstall + "acrobat", "DisplayName", "Adobe Acrobat Reader 5.0");

  // The HardWareKey text has to name the same path as the Enum writes that follow, or the device
  // would come out without its texts. No Problem value is written, so the reader's default of 0
  // stands.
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
  // 19 characters and 300 digits make 319, past the 255 the device list keeps; the cut leaves 236
  // digits, ending in 5.
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "DeviceDesc",
         "NVIDIA GeForce2 MX " + Repeat("0123456789", 300));
  b.Text(kLm, kEnum + "PCI\\VEN_10DE&DEV_0110\\BUS_01&DEV_00&FUNC_00", "Mfg", "NVIDIA");
}

// The empty version key counts as two failed reads in BuildOsText, which then builds "Windows NT
// 4.0 Service Pack 6" from the NT key.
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
  // Comes out as the driver of device 0001, whose class, description and maker stay blank because
  // Enum itself holds no such values.
  b.Text(kLm, kEnumKey, "Driver", "enum-root");

  b.Text(kDyn, kConfig + "0002", "HardWareKey", "MONITOR\\DEFAULT_MONITOR\\0001");
  b.Text(kLm, kEnum + "MONITOR\\DEFAULT_MONITOR\\0001", "Class", "Monitor");
  b.Text(kLm, kEnum + "MONITOR\\DEFAULT_MONITOR\\0001", "DeviceDesc", "Монитор Plug and Play");

  b.Text(kDyn, kConfig + "0003", "HardWareKey", "ROOT\\MISSING\\0000");  // no such key below Enum
}

// Built at the first call and kept, so BuildGamma and whoever compares against it share the same
// facts. Ten entries in three lists read back as eight: 7-Zip and Офис each lose a duplicate,
// while the two Twin entries stay apart by display name.
const GammaFacts& Gamma() {
  using L = GammaProgram::List;
  static const GammaFacts facts{
      "GAMMA-W10",
      "Windows 10 Pro",
      "22H2",
      "19045",
      3803,
      {
          // enumerated out of name order on purpose
          {L::kMachine, "7-Zip", "7-Zip 23.01 (x64)"},
          {L::kMachine, "{23170F69-40C1-2702-2301-000001000000}", nullptr},  // a component: no name
          {L::kMachine, "Twin", "Twin Tool (64-bit)"},
          {L::kMachine, "Офис", "Альфа-Офис 2.0"},
          {L::kMachine32, "Notepad++", "Notepad++ (32-bit x86)"},
          {L::kMachine32, "7-Zip", "7-Zip 23.01 (x64)"},  // in both views: one row
          {L::kMachine32, "Twin", "Twin Tool (32-bit)"},  // one name, two programs
          {L::kUser, "ZoomUMX", "Zoom"},
          {L::kUser, "офис", "Альфа-Офис 2.0"},  // the machine's too, in another case: one row
          {L::kUser, "Telegram Desktop", "Telegram Desktop 4.14"},
      },
  };
  return facts;
}

void BuildGamma(settings::StoreSource& source) {
  const GammaFacts& g = Gamma();
  StoreBuilder b(source);
  b.Text(kLm, kComputerNameKey, "ComputerName", g.computer);
  // The Windows view shows the NT key's product and version where the run
  // reads them.
  b.Text(kLm, kWindowsVersionKey, "ProductName", g.product_name);
  // Spells out what ComposeWindowsVersion gives for these facts at a width of 40, "22H2
  // 19045.3803"; the two have to agree. Build 19045 is below 22000, so the product keeps its name.
  b.Text(kLm, kWindowsVersionKey, "VersionNumber", g.display_version + " " + g.build + "." + std::to_string(g.ubr));
  for (const GammaProgram& p : g.programs) {
    const Hive hive = p.list == GammaProgram::List::kUser ? Hive::kUsers : kLm;
    const std::string list = p.list == GammaProgram::List::kMachine    ? kUninstallKey
                             : p.list == GammaProgram::List::kMachine32 ? kUninstallKey32
                                                                         : std::string(kGammaUser) + "\\" + kUserUninstallKey;
    b.Key(hive, list + "\\" + p.subkey);
    // A null name leaves the bare key; a string_view must not be made from a null pointer.
    if (p.display_name != nullptr) b.Text(hive, list + "\\" + p.subkey, "DisplayName", p.display_name);
  }
  // The machine's parts first, then the present devices by their device
  // nodes, one with a problem (28: no driver).
  struct Dev {
    const char* key;
    const char* hardware_key;
    const char* cls;
    const char* desc;
    const char* mfg;
    const char* driver;
    std::uint32_t problem;
  };
  const Dev devices[] = {
      {"dmi-system", "DMI\\SYSTEM\\PF1A2B3C", "Computer", "20L6S0KL00", "LENOVO", "", 0},
      {"cpu-0", "CPU\\GenuineIntel\\0", "Processor", "Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz, 4 cores",
       "Intel Corporation", "", 0},
      {"memory", "MEMORY\\16647168 kB", "Memory", "System memory, 16 GB", "", "", 0},
      {"disk-PhysicalDrive0", "DISK\\PhysicalDrive0\\S4EWNX0N123456", "Disk drive",
       "Samsung SSD 860 EVO 500GB, 500 GB, SSD", "Samsung", "", 0},
      {"00000004", "PCI\\VEN_8086&DEV_15D7&SUBSYS_225D17AA&REV_21\\3&11583659&0&FE", "Net",
       "Intel(R) Ethernet Connection (4) I219-LM", "Intel", "{4d36e972-e325-11ce-bfc1-08002be10318}\\0001", 0},
      {"00000005", "USB\\VID_0BDA&PID_58F4\\200901010001", "Camera", "Integrated Camera", "Realtek", "", 28},
  };
  for (const Dev& d : devices) {
    b.Text(kDyn, kConfig + d.key, "HardWareKey", d.hardware_key);
    if (d.problem != 0) b.Number(kDyn, kConfig + d.key, "Problem", d.problem);
    b.Text(kLm, kEnum + d.hardware_key, "Class", d.cls);
    b.Text(kLm, kEnum + d.hardware_key, "DeviceDesc", d.desc);
    // Empty texts are written too, so a blank maker or driver here is a stored empty value, unlike
    // the absent ones in the other two workstations.
    b.Text(kLm, kEnum + d.hardware_key, "Mfg", d.mfg);
    b.Text(kLm, kEnum + d.hardware_key, "Driver", d.driver);
  }
}

}  // namespace kest::collector::testing
