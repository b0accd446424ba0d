/*
 * Checks the path from a page measured in thousandths of an inch to a printer layout, a PDF file
 * and a bitmap. Each test first makes sure that the one QApplication exists, since Qt's printing
 * and painting need it. The tests of jobs and pictures build their pages with the same helper, and
 * the last one also replaces process-wide printing hooks, which it must put back.
 */
#include "platform/qt/printing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPrinter>

#include <filesystem>
#include <fstream>

#include "platform/print/picture.h"
#include "platform/print/printer.h"

namespace kest::qt {
namespace {

namespace fs = std::filesystem;

// The application is never deleted, and its arguments are static because QApplication keeps
// references to them for as long as it lives.
void EnsureApp() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "platform_qt_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

// The page is A4 upright: 210 mm / 25.4 = 8.268 inches, held as 8268.
std::shared_ptr<const print::Page> APage() {
  auto page = std::make_shared<print::Page>();
  page->width = 8268;
  page->height = 11693;
  page->items.push_back(print::FillItem({0, 0, 1000, 1000}, 0));
  return page;
}

// A printer gets the paper kind of the page and its orientation, as the
// printer's own page layout holds them, not a custom size.
TEST(Printing, APrinterGetsThePaperKindAndOrientationOfThePage) {
  EnsureApp();
  // Swapping A4's sides must change only the orientation, not the paper; 5 by 7 inches must stay
  // custom.
  const struct {
    long width, height;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
  } cases[] = {
      {8268, 11693, QPageSize::A4, QPageLayout::Portrait},
      {11693, 8268, QPageSize::A4, QPageLayout::Landscape},
      {8500, 11000, QPageSize::Letter, QPageLayout::Portrait},
      {11693, 16535, QPageSize::A3, QPageLayout::Portrait},
      {5000, 7000, QPageSize::Custom, QPageLayout::Portrait},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    print::Page page;
    page.width = c.width;
    page.height = c.height;
    const QPageLayout layout = PageLayoutOf(page);
    EXPECT_EQ(layout.pageSize().id(), c.paper);
    EXPECT_EQ(layout.orientation(), c.orientation);
    // as a printer takes it
    QPrinter printer(QPrinter::HighResolution);
    // PDF output lets the printer object take a layout with no real printer installed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    ASSERT_TRUE(printer.setPageLayout(layout));
    EXPECT_EQ(printer.pageLayout().pageSize().id(), c.paper);
    EXPECT_EQ(printer.pageLayout().orientation(), c.orientation);
    // A4 gives 8268 * 72 / 1000 = 595.3 points, while Qt keeps whole points, hence the tolerance
    // of 1.
    const QSizeF points = printer.pageLayout().fullRect(QPageLayout::Point).size();
    EXPECT_NEAR(points.width(), c.width * 72.0 / 1000.0, 1.0);
    EXPECT_NEAR(points.height(), c.height * 72.0 / 1000.0, 1.0);
  }
}

TEST(Printing, JobsIntoFilesAndWithoutAPrinterArePdf) {
  EnsureApp();
  // The process id keeps test runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("kest-printing-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  PrinterSink sink;
  print::PrintJob job;
  job.pages = {APage(), APage()};
  job.fileName = (dir / "out.pdf").string();
  ASSERT_TRUE(sink.Deliver(job));  // no printer set up
  std::ifstream in(job.fileName, std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
  job.printer = "no-such-printer-here";
  job.toFile = false;
  EXPECT_FALSE(sink.Deliver(job));  // a printer the system does not know
  // With the same unknown printer name, a job into a file must still succeed.
  job.toFile = true;
  EXPECT_TRUE(sink.Deliver(job));
  // The folder "missing" is never created, so the file cannot be opened and delivery must report
  // failure.
  job.fileName = (dir / "missing" / "out.pdf").string();
  EXPECT_FALSE(sink.Deliver(job));
  fs::remove_all(dir);
}

TEST(Printing, InstalledPagePicturesAreBitmaps) {
  EnsureApp();
  const std::string saved = print::CurrentPrinterName();
  InstallPrinting();
  print::PictureRequest r;
  r.scale = 0.1;
  r.width = 80;
  r.height = 110;
  const std::string bmp = print::PagePicture(*APage(), r);
  // A BMP file starts with the letters "BM"; EXPECT rather than ASSERT lets the cleanup below run
  // even on a mismatch.
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  print::InstallPagePictureMaker({});
  print::InstallPrintSink(nullptr);
  print::SetCurrentPrinterName(saved);
}

}  // namespace
}  // namespace kest::qt
