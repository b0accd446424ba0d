/*
 * Connects the program's print system to Qt. InstallPrinting registers callbacks that list the
 * system's printers and describe one by name, and a PrinterSink that takes the finished jobs.
 * Deliver sends a job to a QPrinter page by page, or hands it to WritePdf when it is meant for a
 * file or names no printer. Each page gets its own layout from PageLayoutOf, so one job can mix
 * paper sizes and orientations.
 */
#include "platform/qt/printing.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "platform/print/printer.h"
#include "platform/print/qt/render.h"

namespace kest::qt {

bool PrinterSink::Deliver(const print::PrintJob& job) {
  if (job.pages.empty()) return false;
  if (job.toFile || job.printer.empty()) return print::WritePdf(job);
  QPrinter printer(QPrinter::HighResolution);
  printer.setPrinterName(QString::fromStdString(job.printer));
  if (!printer.isValid()) return false;
  printer.setDocName(QString::fromStdString(job.title));
  printer.setCopyCount(static_cast<int>(std::max(1L, job.copies)));
  printer.setCollateCopies(job.collate);
  printer.setFullPage(true);
  // The layout has to be set before the painter begins, because the first page starts there.
  if (!printer.setPageLayout(PageLayoutOf(*job.pages.front()))) return false;
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Pages are measured in thousandths of an inch: at 600 dots per inch the factor is 0.6, and a
  // page 8500 wide covers 5100 dots.
  const qreal scale = static_cast<qreal>(printer.resolution()) / 1000.0;
  for (std::size_t i = 0; i < job.pages.size(); ++i) {
    if (i > 0) {
      // Set before newPage, so that it counts for the page about to start.
      printer.setPageLayout(PageLayoutOf(*job.pages[i]));
      if (!printer.newPage()) return false;
    }
    painter.save();
    painter.scale(scale, scale);
    print::DrawPage(painter, *job.pages[i]);
    painter.restore();
  }
  return painter.end();
}

// The size is always given upright and the orientation does the turning: a page of 11000 by 8500
// becomes 8.5 by 11 inches, Letter, in landscape.
QPageLayout PageLayoutOf(const print::Page& page) {
  const bool turned = page.width > page.height;
  const qreal across = static_cast<qreal>(turned ? page.height : page.width) / 1000.0;
  const qreal down = static_cast<qreal>(turned ? page.width : page.height) / 1000.0;
  // the page is the paper to a thousandth of an inch: a kind within a
  // point of it is that paper
  const QPageSize size(QSizeF(across, down), QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
  return QPageLayout(size, turned ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void InstallPrinting() {
  print::SetCurrentPrinterName(QPrinterInfo::defaultPrinterName().toStdString());
  print::InstallPrinterLister([] {
    std::vector<std::string> names;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
    return names;
  });
  print::InstallPrinterQuery([](std::string_view name) -> std::optional<print::PrinterDefaults> {
    const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (info.isNull()) return std::nullopt;
    print::PrinterDefaults d;
    const QPageSize paper = info.defaultPageSize();
    if (paper.isValid()) {
      d.paper = paper.windowsId();
      const QSizeF mm = paper.size(QPageSize::Millimeter);
      // Tenths of a millimetre: A4 gives 2100 by 2970.
      d.paperWidth = std::lround(mm.width() * 10);
      d.paperHeight = std::lround(mm.height() * 10);
    }
    for (const int dpi : info.supportedResolutions()) d.resolution = std::max(d.resolution, static_cast<long>(dpi));
    d.yResolution = d.resolution;
    d.color = info.defaultColorMode() == QPrinter::Color ? 2 : 1;
    switch (info.defaultDuplexMode()) {
      case QPrinter::DuplexLongSide: d.duplex = 2; break;
      case QPrinter::DuplexShortSide: d.duplex = 3; break;
      default: d.duplex = 1; break;
    }
    return d;
  });
  print::InstallPrintSink(std::make_shared<PrinterSink>());
  print::InstallQtPagePictures();
}

}  // namespace kest::qt
