// The pictures that are not shipped as files: each name of the program's
// picture table is drawn with an icon of the desktop icon theme.
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/views.h"

namespace kest::qt::detail {

extern const char* const kIconTableText;

namespace {

constexpr char kThemeName[] = "breeze";
constexpr std::string_view kLibrary = "icon.dll[";

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct Table {
  QHash<QString, QString> icons;  // table key -> theme icon
  std::vector<std::string> names;
};

const Table& TheTable() {
  static const Table table = [] {
    Table t;
    std::string_view text = kIconTableText;
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#') continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string_view::npos) continue;
      const std::string name(line.substr(0, tab));
      t.names.push_back(name);
      t.icons.insert(Q(Lower(name)), Q(std::string(line.substr(tab + 1))));
    }
    return t;
  }();
  return table;
}

// "C:\Prog\ICON.DLL[17]", "icon.dll[17]" -> "icon.dll[17]"; "~Save.ico",
// "pics/Save.ico" -> "save.ico". Empty for a library entry that is no
// positive number.
std::string TableKey(std::string_view name) {
  std::string n = Lower(name);
  if (!n.empty() && n[0] == '~') n.erase(0, 1);
  const std::size_t lib = n.rfind(kLibrary);
  if (lib != std::string::npos && !n.empty() && n.back() == ']') {
    const std::string digits = n.substr(lib + kLibrary.size(), n.size() - 1 - lib - kLibrary.size());
    if (digits.empty() || digits.size() > 9) return {};
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    return std::string(kLibrary) + std::to_string(std::stol(digits)) + "]";
  }
  const std::size_t slash = n.find_last_of("/\\");
  return slash == std::string::npos ? n : n.substr(slash + 1);
}

// Platforms without a desktop theme of their own (the offscreen one) search
// no system directory for themes: the data directories' icons are added.
void UseTheme() {
  static const bool set = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
      if (!paths.contains(dir)) paths.append(dir);
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName() != QLatin1String(kThemeName)) QIcon::setThemeName(QLatin1String(kThemeName));
    return true;
  }();
  (void)set;
}

}  // namespace

namespace {
// The table's column: the theme icon, with " on" or " disabled" after it
// for a picture of a pressed or a disabled tool button.
QString TableColumn(const std::string& name) {
  const std::string key = TableKey(name);
  if (key.empty()) return {};
  return TheTable().icons.value(Q(key));
}
}  // namespace

QString ThemeIconOf(const std::string& name) { return TableColumn(name).section(QLatin1Char(' '), 0, 0); }

PictureState ThemeStateOf(const std::string& name) {
  const QString state = TableColumn(name).section(QLatin1Char(' '), 1, 1);
  if (state == QLatin1String("on")) return PictureState::On;
  if (state == QLatin1String("disabled")) return PictureState::Disabled;
  return PictureState::Off;
}

QIcon ThemeIcon(const std::string& name) {
  const QString icon = ThemeIconOf(name);
  if (icon.isEmpty()) return {};
  UseTheme();
  return QIcon::fromTheme(icon);
}

bool IsLibraryPicture(const std::string& name) { return Lower(name).find(kLibrary) != std::string::npos; }

const std::vector<std::string>& PictureTableNames() { return TheTable().names; }

bool BlankPixmap(const QPixmap& p) {
  if (p.isNull()) return true;
  const QImage img = p.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) return false;
  return true;
}

}  // namespace kest::qt::detail
