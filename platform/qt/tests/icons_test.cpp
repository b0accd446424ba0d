// Every picture the program names is drawn: a file shipped in resources/,
// or the theme icon the picture table gives it. A name that draws nothing
// would leave a button with an empty face.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/views.h"
#include "platform/runtime/runtime.h"

namespace kest::qt::detail {
namespace {

namespace fs = std::filesystem;

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "platform_qt_icons_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    runtime::SetResourceDir(std::string(KEST_SOURCE_DIR) + "/resources/");
  }
  void TearDown() override { runtime::SetResourceDir(""); }
};

// The picture names written in the program's code: quoted names of icons,
// cursors and button pictures. Window backgrounds are no icons: a window
// whose background file is missing keeps its plain background.
std::set<std::string> NamesInTheCode() {
  static const std::regex literal(R"re("~?([A-Za-z0-9_$-]+\.(gif|ico|bmp|cur))")re", std::regex::icase);
  std::set<std::string> names;
  for (const char* folder : {"core", "inventory", "collector", "import", "designer", "reports", "apps", "platform"}) {
    const fs::path root = fs::path(KEST_SOURCE_DIR) / folder;
    if (!fs::exists(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string code = ss.str();
      for (auto it = std::sregex_iterator(code.begin(), code.end(), literal); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[1].str();
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("bkgnd", 0) == 0) continue;
        names.insert(name);
      }
    }
  }
  return names;
}

TEST_F(Icons, EveryPictureTheCodeNamesIsDrawn) {
  const std::set<std::string> names = NamesInTheCode();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    EXPECT_FALSE(BlankPixmap(LoadPicture(name))) << name << " draws nothing: add it to resources/icons.tsv";
    EXPECT_FALSE(LoadIcon(name).isNull()) << name;
  }
}

TEST_F(Icons, EveryEntryOfThePictureTableLoadsAThemeIcon) {
  for (const std::string& name : PictureTableNames()) {
    const QIcon icon = ThemeIcon(name);
    ASSERT_FALSE(icon.isNull()) << name << " -> " << ThemeIconOf(name).toStdString();
    EXPECT_FALSE(BlankPixmap(icon.pixmap(32, 32))) << name << " -> " << ThemeIconOf(name).toStdString();
  }
}

// A tool button's off, on and disabled pictures share their theme icon and
// still look apart: on is drawn pressed, disabled dimmed.
TEST_F(Icons, ToolButtonPicturesShowTheirState) {
  for (const char* name : {"CENTER", "SPREAD"}) {
    const std::string base = name;
    const QImage off = LoadPicture("~A1" + base + ".ICO").toImage();
    const QImage on = LoadPicture("~A2" + base + ".ICO").toImage();
    const QImage disabled = LoadPicture("~A3" + base + ".ICO").toImage();
    EXPECT_EQ(ThemeIconOf("~A2" + base + ".ICO"), ThemeIconOf("~A1" + base + ".ICO"));
    EXPECT_TRUE(ThemeStateOf("~A1" + base + ".ICO") == PictureState::Off);
    EXPECT_TRUE(ThemeStateOf("~A2" + base + ".ICO") == PictureState::On);
    EXPECT_TRUE(ThemeStateOf("~A3" + base + ".ICO") == PictureState::Disabled);
    EXPECT_NE(off, on) << name;
    EXPECT_NE(off, disabled) << name;
    EXPECT_NE(on, disabled) << name;
  }
}

TEST_F(Icons, TheIconLibraryHoldsPictures0To106) {
  for (int n = 0; n <= 106; ++n) {
    const std::string name = "icon.dll[" + std::to_string(n) + "]";
    EXPECT_FALSE(ThemeIconOf(name).isEmpty()) << name;
    EXPECT_FALSE(BlankPixmap(LoadPicture(name))) << name;
  }
  // the meanings the structure window relies on
  EXPECT_EQ(ThemeIconOf("icon.dll[5]"), "computer");
  EXPECT_EQ(ThemeIconOf("icon.dll[58]"), "view-list-tree");
  for (const char* none : {"icon.dll[107]", "icon.dll[-5]", "icon.dll[]", "icon.dll[x]"}) {
    EXPECT_TRUE(ThemeIconOf(none).isEmpty()) << none;
    EXPECT_TRUE(LoadPicture(none).isNull()) << none;
    EXPECT_TRUE(LoadIcon(none).isNull()) << none;
  }
}

// The theme's pictures of printers: every icon of the theme whose name
// says so, at the size the lists draw.
std::vector<QImage> PrinterPictures(int size) {
  std::vector<QImage> out;
  std::set<QString> seen;
  for (const QString& dir : QIcon::themeSearchPaths()) {
    const fs::path root = fs::path(dir.toStdString()) / QIcon::themeName().toStdString();
    std::error_code e;
    if (!fs::is_directory(root, e)) continue;
    for (auto it = fs::recursive_directory_iterator(root, e); it != fs::recursive_directory_iterator(); it.increment(e)) {
      const QString stem = QString::fromStdString(it->path().stem().string());
      if (!stem.contains(QStringLiteral("print")) || !seen.insert(stem).second) continue;
      const QIcon icon = QIcon::fromTheme(stem);
      if (!icon.isNull()) out.push_back(icon.pixmap(size, size).toImage());
    }
  }
  return out;
}

// Every type the import makes of a device gets picture 62 (import), so the
// processor, the memory and the network adapter all show it: it is drawn
// as a piece of hardware of no kind in particular, never as a printer.
TEST_F(Icons, ThePictureOfAnImportedDeviceIsNoPrinter) {
  ASSERT_FALSE(ThemeIcon("icon.dll[62]").isNull());
  for (const int size : {16, 22, 32}) {
    const std::vector<QImage> printers = PrinterPictures(size);
    ASSERT_GE(printers.size(), 3u) << "the theme's printer pictures are missing";
    const QImage device = LoadIcon("icon.dll[62]").pixmap(size, size).toImage();
    for (const QImage& printer : printers) EXPECT_NE(device, printer) << "at " << size << " pixels";
  }
}

TEST_F(Icons, ALibraryPictureIsFoundWithAnyDirectoryAndInAnyCase) {
  const QString expected = ThemeIconOf("icon.dll[23]");
  ASSERT_FALSE(expected.isEmpty());
  for (const char* name : {"C:\\Program Files\\kest\\ICON.DLL[23]", "/opt/kest/Icon.Dll[23]", "icon.dll[023]"}) {
    EXPECT_EQ(ThemeIconOf(name), expected) << name;
    EXPECT_FALSE(BlankPixmap(LoadPicture(name))) << name;
  }
  EXPECT_EQ(ThemeIconOf("~SAVE.ICO"), ThemeIconOf("Save.ico"));
  EXPECT_EQ(ThemeIconOf("pictures/Insert.Ico"), "list-add");
  const std::string unknown = std::string("nothing") + ".ico";  // kept out of the code scan
  EXPECT_TRUE(ThemeIconOf(unknown).isEmpty());
  EXPECT_TRUE(LoadPicture(unknown).isNull());
}

TEST_F(Icons, AShippedFileComesBeforeTheTable) {
  // the logo is shipped as a file and drawn from it
  const QPixmap logo = LoadPicture("KRMS.JPG");
  ASSERT_FALSE(logo.isNull());
  EXPECT_GT(logo.width(), 48);
}

}  // namespace
}  // namespace kest::qt::detail
