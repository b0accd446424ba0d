/*
 * Draws pages through one routine, DrawPage, for three targets: an image at a given dpi, a BMP
 * picture for windows and a PDF file. DrawPage works in report units, so each caller first sets up
 * its painter to turn those into device units, the images by scaling and the PDF by its
 * resolution. Items are drawn in list order, so a later one covers an earlier one.
 */
#include "platform/print/qt/render.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageSize>
#include <QPdfWriter>
#include <QPen>

#include "platform/print/picture.h"

#include "platform/print/qt/measurer.h"

namespace kest::print {

namespace {

constexpr int kMaxPictureSide = 8192;
// Needed beside the side limit: 8192 x 8192 would be 67,108,864 pixels, while 4000 x 4000 just
// passes.
constexpr long long kMaxPicturePixels = 16LL * 1000 * 1000;
constexpr double kUnitsPerPoint = 1000.0 / 72.0;

QColor ColorOf(long c) {
  // Takes red from the low byte. kNoColor would come out as white, so fills and lines test for it
  // before they call this.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QFont FontOf(const Font& f) {
  QFont font(QString::fromStdString(QtFamilyOf(f.face.empty() ? std::string("Arial") : f.face)));
  // A pixel size is used because a pixel is one report unit here, and the painter's scale does the
  // rest; a point size would also depend on the device's resolution. 10 points give 138.9, rounded
  // to 139.
  font.setPixelSize(std::max(1, static_cast<int>((f.size > 0 ? f.size : 10) * kUnitsPerPoint + 0.5)));
  const int weight = f.style & kWeightMask;
  font.setWeight(static_cast<QFont::Weight>(weight >= 100 && weight <= 900 ? weight : 400));
  font.setItalic((f.style & kItalic) != 0);
  font.setUnderline((f.style & kUnderline) != 0);
  font.setStrikeOut((f.style & kStrikeOut) != 0);
  return font;
}

// A picture read with its size checked first, so a damaged or huge file
// draws nothing instead of taking the memory.
QImage PictureOf(const Item& item) {
  QByteArray data;
  // Bytes carried by the item win over the file, so a page read from disk draws its pictures even
  // when their files are gone.
  if (!item.bytes.empty()) {
    data = QByteArray(item.bytes.data(), static_cast<qsizetype>(item.bytes.size()));
  } else {
    QFile file(QString::fromStdString(item.file));
    if (!file.open(QIODevice::ReadOnly)) return {};
    data = file.readAll();
  }
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > kMaxPictureSide ||
      size.height() > kMaxPictureSide || static_cast<long long>(size.width()) * size.height() > kMaxPicturePixels)
    return {};
  return reader.read();
}

QRectF RectOf(const Box& b) {
  return QRectF(static_cast<qreal>(b.x), static_cast<qreal>(b.y), static_cast<qreal>(b.w), static_cast<qreal>(b.h));
}

}  // namespace

void DrawPage(QPainter& painter, const Page& page) {
  for (const Item& item : page.items) {
    switch (item.kind) {
      case ItemKind::Fill:
        if (item.color != kNoColor) painter.fillRect(RectOf(item.box), ColorOf(item.color));
        break;
      case ItemKind::Line: {
        // A line without a colour is drawn black, whereas a fill without one is left out.
        QPen pen(item.color == kNoColor ? QColor(Qt::black) : ColorOf(item.color));
        pen.setWidthF(static_cast<qreal>(item.width));  // 0: the thinnest line the device draws
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(static_cast<qreal>(item.box.x), static_cast<qreal>(item.box.y)),
                         QPointF(static_cast<qreal>(item.box.x + item.box.w), static_cast<qreal>(item.box.y + item.box.h)));
        break;
      }
      case ItemKind::Text: {
        const QRectF r = RectOf(item.box);
        if (!item.transparent) painter.fillRect(r, Qt::white);
        painter.setFont(FontOf(item.font));
        painter.setPen(ColorOf(item.font.color));
        int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        flags |= item.align == Align::Center ? Qt::AlignHCenter : (item.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft);
        const QString text = QString::fromStdString(item.text);
        // A text wider than its box is cut at the box's sides, never drawn
        // over its neighbours (a right-aligned one keeps its end); above and
        // below it keeps its whole glyphs.
        const bool wider = QFontMetricsF(painter.font(), painter.device()).horizontalAdvance(text) > r.width();
        if (wider) {
          painter.save();
          // The clip reaches one box height above and below: a box at y = 200 with height 50 is
          // clipped to 150 through 300. It narrows a clip already set, and the save and restore
          // around it keep it from the next item.
          painter.setClipRect(QRectF(r.x(), r.y() - r.height(), r.width(), 3 * r.height()), Qt::IntersectClip);
        }
        painter.drawText(r, flags, text);
        if (wider) painter.restore();
        break;
      }
      case ItemKind::Image: {
        const QImage picture = PictureOf(item);
        // The picture is stretched to fill the box, whatever its own proportions; one that cannot
        // be read leaves the place empty.
        if (!picture.isNull()) painter.drawImage(RectOf(item.box), picture);
        break;
      }
    }
  }
}

QImage RasterisePage(const Page& page, double dpi) {
  // Rounds to whole pixels: 8268 units at 96 dpi are 793.7, so 794. At least one pixel is kept, as
  // an image of size 0 could not be painted on.
  const int width = std::max(1, static_cast<int>(static_cast<double>(page.width) * dpi / 1000.0 + 0.5));
  const int height = std::max(1, static_cast<int>(static_cast<double>(page.height) * dpi / 1000.0 + 0.5));
  QImage image(width, height, QImage::Format_RGB32);
  const int dots_per_metre = static_cast<int>(dpi / 0.0254 + 0.5);
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(dpi / 1000.0, dpi / 1000.0);
  DrawPage(painter, page);
  // Painting has to be finished before the image is handed out.
  painter.end();
  return image;
}

void InstallQtPagePictures() {
  InstallPagePictureMaker([](const Page& page, const PictureRequest& r) -> std::string {
    // Compared as long, before the casts to int below could cut a large value.
    if (r.width <= 0 || r.height <= 0 || r.width > kMaxPictureSide || r.height > kMaxPictureSide) return {};
    QImage image(static_cast<int>(r.width), static_cast<int>(r.height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set before the scale so that the offset stays in pixels: with x = 20 and scale 0.1, a point
    // at 1000 units lands on pixel 80.
    painter.translate(-static_cast<qreal>(r.x), -static_cast<qreal>(r.y));
    painter.scale(r.scale, r.scale);
    DrawPage(painter, page);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return {};
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  });
}

bool WritePdf(const PrintJob& job) {
  if (job.fileName.empty() || job.pages.empty()) return false;
  PageList order;
  const long copies = std::max(1L, job.copies);
  // Two copies of pages A and B come out as A B A B when collated and as A A B B otherwise. Only
  // the shared pointers are repeated, not the pages.
  if (job.collate) {
    for (long c = 0; c < copies; ++c) order.insert(order.end(), job.pages.begin(), job.pages.end());
  } else {
    for (const auto& p : job.pages)
      for (long c = 0; c < copies; ++c) order.push_back(p);
  }
  QPdfWriter writer(QString::fromStdString(job.fileName));
  // Makes one device unit one report unit, so DrawPage needs no scaling here.
  writer.setResolution(1000);
  writer.setTitle(QString::fromStdString(job.title));
  // Without margins the origin is the corner of the paper, from which item positions are counted.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  auto sizeOf = [](const Page& p) {
    // The exact match keeps the size as given instead of moving it to a standard size close by;
    // 8268 x 11693 units become 8.268 x 11.693 inches.
    return QPageSize(QSizeF(static_cast<qreal>(p.width) / 1000.0, static_cast<qreal>(p.height) / 1000.0),
                     QPageSize::Inch, QString(), QPageSize::ExactMatch);
  };
  // The first page starts with painter.begin, so its size has to be set before that. Later pages
  // get theirs before newPage for the same reason, which lets one file mix paper sizes and
  // orientations.
  writer.setPageSize(sizeOf(*order.front()));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) {
      writer.setPageSize(sizeOf(*order[i]));
      if (!writer.newPage()) return false;
    }
    DrawPage(painter, *order[i]);
  }
  return painter.end();
}

}  // namespace kest::print
