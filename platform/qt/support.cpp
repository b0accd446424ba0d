// Small helpers of the renderer: text conversion, pictures, key codes and
// the copy of a model taken under the baton.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/qt/views.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/picture.h"

namespace kest::qt::detail {

using runtime::KeyCode;

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string S(const QString& s) { return s.toUtf8().toStdString(); }

std::string SecretS(const QString& s) {
  QByteArray bytes = s.toUtf8();
  std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // the conversion's own buffer, which nobody else shares, goes wiped
  explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return out;
}

void WipeSecrets(WindowSnapshot& s) {
  for (runtime::ControlState& c : s.controls)
    if (c.password) runtime::WipeSecret(c.value);
}

QString StripMnemonic(const std::string& s) {
  QString out;
  const QString in = Q(s);
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += in[i];
  }
  return out;
}

QString LineBreaks(const std::string& s) {
  QString t = Q(s);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace('\r', '\n');
  return t;
}

namespace {

// "~ok.ico" is a program resource, "icon.dll[17]" an entry of the icon
// library (shown only when a picture of that name was shipped).
QString ResourcePath(const std::string& name) {
  std::string n = name;
  if (!n.empty() && n[0] == '~') n.erase(0, 1);
  if (n.empty()) return {};
  QString q = Q(n);
  q.replace('\\', '/');
  if (QFileInfo(q).isAbsolute()) return q;
  const QString dir = Q(runtime::ResourceDir());
  if (dir.isEmpty()) return q;
  return dir.endsWith('/') ? dir + q : dir + '/' + q;
}

// Pictures for the message-box icons and the standard save picture when
// their files are not shipped.
QPixmap BuiltIn(const QString& path) {
  const QString base = QFileInfo(path).fileName().toLower();
  QStyle::StandardPixmap sp;
  if (base == "msgbox01.ico") sp = QStyle::SP_MessageBoxCritical;
  else if (base == "msgbox02.ico") sp = QStyle::SP_MessageBoxQuestion;
  else if (base == "msgbox03.ico") sp = QStyle::SP_MessageBoxWarning;
  else if (base == "msgbox04.ico") sp = QStyle::SP_MessageBoxInformation;
  else if (base == "save.ico") sp = QStyle::SP_DialogSaveButton;
  else return {};
  return QApplication::style()->standardIcon(sp).pixmap(32, 32);
}

// A picture shipped as a file, also when the name is given in another case
// than the file has.
bool Shipped(const QString& path) {
  if (QFile::exists(path)) return true;
  const QFileInfo fi(path);
  for (const QString& f : fi.dir().entryList(QDir::Files))
    if (f.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

QPixmap FromFile(const QString& path) {
  QPixmap p;
  if (QFile::exists(path)) p.load(path);
  if (p.isNull()) {
    const QFileInfo fi(path);
    const QDir dir = fi.dir();
    for (const QString& f : dir.entryList(QDir::Files))
      if (f.compare(fi.fileName(), Qt::CaseInsensitive) == 0) {
        p.load(dir.filePath(f));
        break;
      }
  }
  return p;
}

constexpr int kPictureSize = 48;  // a theme icon drawn as a picture control's picture

// A theme icon as a tool button's picture: dimmed when disabled; pressed
// (on a sunken, highlighted square) when on.
QPixmap StatePicture(const QIcon& icon, PictureState state) {
  if (state == PictureState::Disabled) return icon.pixmap(kPictureSize, kPictureSize, QIcon::Disabled);
  QPixmap p = icon.pixmap(kPictureSize, kPictureSize);
  if (state != PictureState::On || p.isNull()) return p;
  QPixmap pressed(p.size());
  pressed.fill(Qt::transparent);
  QPainter painter(&pressed);
  QColor back = QApplication::palette().color(QPalette::Highlight);
  back.setAlpha(70);
  painter.fillRect(pressed.rect(), back);
  painter.setPen(QApplication::palette().color(QPalette::Dark));
  painter.drawRect(pressed.rect().adjusted(0, 0, -1, -1));
  painter.drawPixmap(0, 0, p);
  painter.end();
  return pressed;
}

}  // namespace

QPixmap LoadPicture(const std::string& name) {
  static QHash<QString, QPixmap> cache;
  const QString path = ResourcePath(name);
  if (path.isEmpty()) return {};
  auto it = cache.find(path);
  if (it != cache.end()) return *it;
  QPixmap p = IsLibraryPicture(name) ? QPixmap() : FromFile(path);
  if (p.isNull()) {
    const QIcon themed = ThemeIcon(name);
    if (!themed.isNull()) p = StatePicture(themed, ThemeStateOf(name));
  }
  if (p.isNull() && !IsLibraryPicture(name)) p = BuiltIn(path);
  cache.insert(path, p);
  return p;
}

QPixmap PictureFromBytes(const std::string& bytes) {
  // The runtime's decoder says what the bytes are; the toolkit's loader of
  // any format it knows (SVG, pictures cut short) never sees them.
  const runtime::PictureKind kind = runtime::SniffPicture(bytes);
  if (kind == runtime::PictureKind::Jpeg || kind == runtime::PictureKind::Ppm) {
    const std::optional<runtime::RgbPicture> rgb = runtime::DecodeToRgb(bytes);
    if (!rgb) return {};
    const QImage image(rgb->pixels.data(), static_cast<int>(rgb->width), static_cast<int>(rgb->height),
                       static_cast<qsizetype>(rgb->width) * 3, QImage::Format_RGB888);
    return QPixmap::fromImage(image.copy());
  }
  if (kind != runtime::PictureKind::Bmp && kind != runtime::PictureKind::Gif) return {};
  if (runtime::CheckPicture(bytes) != kind) return {};
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, kind == runtime::PictureKind::Bmp ? "bmp" : "gif");
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  return QPixmap::fromImage(reader.read());
}

QIcon LoadIcon(const std::string& name) {
  const QString path = ResourcePath(name);
  if (path.isEmpty()) return {};
  // a theme icon keeps all its sizes, so lists and buttons draw it sharp
  if (IsLibraryPicture(name) || !Shipped(path)) {
    const QIcon themed = ThemeIcon(name);
    if (!themed.isNull()) return themed;
  }
  const QPixmap p = LoadPicture(name);
  return p.isNull() ? QIcon() : QIcon(p);
}

KeyCode KeyCodeOf(int k, Qt::KeyboardModifiers mods) {
  KeyCode code = 0;
  if (k >= Qt::Key_A && k <= Qt::Key_Z) code = 'A' + (k - Qt::Key_A);
  else if (k >= Qt::Key_0 && k <= Qt::Key_9) code = '0' + (k - Qt::Key_0);
  else if (k >= Qt::Key_F1 && k <= Qt::Key_F12) code = runtime::key::F1 + (k - Qt::Key_F1);
  else {
    switch (k) {
      case Qt::Key_Backspace: code = runtime::key::Backspace; break;
      case Qt::Key_Tab:
      case Qt::Key_Backtab: code = runtime::key::Tab; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: code = runtime::key::Enter; break;
      case Qt::Key_Escape: code = runtime::key::Esc; break;
      case Qt::Key_Space: code = runtime::key::Space; break;
      case Qt::Key_PageUp: code = runtime::key::PgUp; break;
      case Qt::Key_PageDown: code = runtime::key::PgDn; break;
      case Qt::Key_End: code = runtime::key::End; break;
      case Qt::Key_Home: code = runtime::key::Home; break;
      case Qt::Key_Left: code = runtime::key::Left; break;
      case Qt::Key_Up: code = runtime::key::Up; break;
      case Qt::Key_Right: code = runtime::key::Right; break;
      case Qt::Key_Down: code = runtime::key::Down; break;
      case Qt::Key_Insert: code = runtime::key::Insert; break;
      case Qt::Key_Delete: code = runtime::key::Delete; break;
      case Qt::Key_Apostrophe:
      case Qt::Key_QuoteDbl: code = runtime::key::Quote; break;
      // Cyrillic layouts: the letter keys keep the codes of their places
      default: break;
    }
  }
  if (code == 0) return 0;
  if (mods & Qt::ShiftModifier) code |= runtime::key::Shift;
  if (mods & Qt::ControlModifier) code |= runtime::key::Ctrl;
  if (mods & Qt::AltModifier) code |= runtime::key::Alt;
  return code;
}

std::string ReportFamily(const std::string& typeface) {
  std::string name;
  for (char c : typeface) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 4 && name.compare(name.size() - 4, 4, " CYR") == 0) name.resize(name.size() - 4);
  if (name == "ARIAL") return "Liberation Sans";
  if (name == "TIMES NEW ROMAN") return "Liberation Serif";
  if (name == "COURIER NEW") return "Liberation Mono";
  return typeface;
}

QColor ColorOf(long value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

std::optional<QColor> ModelColor(const runtime::ControlState& c, runtime::Prop prop, long index) {
  auto it = c.extra.find(std::string(runtime::PropName(prop)) + "," + std::to_string(index));
  if (it == c.extra.end() || it->second.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  if (end == it->second.c_str() || v < 0) return std::nullopt;
  return ColorOf(v);
}

WindowSnapshot TakeSnapshot(const runtime::Window& w) {
  WindowSnapshot s;
  s.id = w.id();
  s.thread = w.thread();
  s.kind = w.kind();
  s.unit = w.unit();
  s.cursor = w.cursor();
  s.label = w.desc().label;
  s.title = w.title();
  s.icon = w.desc().icon;
  s.background = w.desc().background;
  s.at = w.position();
  s.maximized = w.maximized();
  s.iconized = w.iconized();
  s.resizable = w.resizable();
  // A window the program gives no least size of its own keeps the size
  // it was designed at: smaller, its controls would lie over each other
  // or beyond its border (the frame holds no controls of its own).
  const bool ownLeast = w.desc().minWidth > 0 || w.desc().minHeight > 0 || w.kind() == runtime::WindowKind::Frame;
  s.minWidth = ownLeast ? w.desc().minWidth : w.desc().at.w;
  s.minHeight = ownLeast ? w.desc().minHeight : w.desc().at.h;
  s.systemMenu = w.desc().systemMenu;
  s.centered = w.desc().centered;
  s.messageBox = w.IsMessageBox();
  s.toolbox = w.desc().toolbox;
  s.scrolls = w.kind() == runtime::WindowKind::MdiChild && (w.desc().hscroll || w.desc().vscroll);
  s.blocked = w.modalBlocked();
  s.focus = w.Focus();
  s.controls = w.controls();
  for (auto& c : s.controls) {
    c.variable = {};
    c.source = {};
    if (c.type == runtime::ControlType::List) c.rows = w.Rows(c.number);
  }
  s.menu = w.menu();
  for (auto& m : s.menu) m.variable = {};
  s.status = w.statusTexts();
  s.statusZones = w.desc().statusZones;
  s.drawing = w.drawing();
  return s;
}

}  // namespace kest::qt::detail
