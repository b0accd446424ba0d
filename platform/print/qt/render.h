// Drawing pages with Qt (QtGui only): the rasteriser that turns a page into
// a picture for the preview and for screenshots, and the PDF sink that
// writes print jobs into PDF files at 1000 dots an inch, so one report
// unit is one device pixel.
#pragma once

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "platform/print/page.h"
#include "platform/print/sink.h"

namespace kest::print {

// Draws the page's items with the painter set up in report units.
void DrawPage(QPainter& painter, const Page& page);

// The page as an RGB picture at `dpi` dots an inch, white paper.
QImage RasterisePage(const Page& page, double dpi);

// Makes the rasteriser the page-picture maker of the windows
// (platform/print/picture.h): BMP pictures of part of a page.
void InstallQtPagePictures();

// Writes the job's pages (copies expanded: as whole sets when collated,
// each page repeated otherwise) into job.fileName as a PDF document, each
// page on its own paper size. False when the file could not be written.
bool WritePdf(const PrintJob& job);

class PdfSink : public PrintSink {
 public:
  bool Deliver(const PrintJob& job) override { return WritePdf(job); }
  std::string TargetOf(const PrintJob& job) const override { return job.fileName; }
};

}  // namespace kest::print
