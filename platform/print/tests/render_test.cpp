/*
 * Draws small pages through the rasteriser and the PDF writer and examines the results: pixels in
 * the picture, page objects and paper sizes in the PDF's bytes. The fixture creates the Qt
 * application before any drawing, since fonts need it, and gives each test a temporary folder.
 * Most checks turn report units into pixels by units * dpi / 1000, so changing a sample item's
 * place means changing the pixels looked at.
 */
#include "platform/print/qt/render.h"
#include "platform/print/qt/measurer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace kest::print {
namespace {

namespace fs = std::filesystem;

QGuiApplication& App() {
  // The application refers to argc and argv for as long as it lives, so they are static like the
  // pointer to it.
  static int argc = 1;
  static char name[] = "platform_print_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

// The default size is A4 in thousandths of an inch; swapping the two numbers gives landscape.
std::shared_ptr<const Page> NumberedPage(int n, long width = 8268, long height = 11693) {
  auto page = std::make_shared<Page>();
  page->width = width;
  page->height = height;
  // The low byte of a colour is red, so 0x0000FF is drawn as pure red.
  page->items.push_back(FillItem({1000, 1000, 1000, 1000}, 0x0000FF));
  page->items.push_back(LineItem(1000, 3000, 7000, 3000, 12, 0));
  page->items.push_back(TextItem({1000, 4000, 4000, 200}, "Страница " + std::to_string(n), {"Arial", 12, 700, 0}));
  return page;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    dir_ = fs::temp_directory_path() / ("kest-render-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int Count(const std::string& s, const std::regex& re) {
    return static_cast<int>(std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator()));
  }
  fs::path dir_;
};

TEST_F(RenderTest, RasterisedAtNinetySixDotsAnInch) {
  // The size is rounded to whole pixels: 8268 * 0.096 = 793.7 gives 794, and 11693 * 0.096 =
  // 1122.5 gives 1123.
  const QImage image = RasterisePage(*NumberedPage(1), 96);
  EXPECT_EQ(image.width(), 794);
  EXPECT_EQ(image.height(), 1123);
  // The red box covers 96..192 in both directions; around it the paper.
  EXPECT_EQ(image.pixelColor(144, 144), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(90, 144), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(200, 144), QColor(Qt::white));
  // The line of 12 units at y 3000 (288 px) is drawn black.
  int darkest = 255;
  // The line is little more than one pixel thick and smoothing may spread it over two rows, so the
  // darkest of the rows around 288 is taken.
  for (int y = 285; y <= 291; ++y) darkest = std::min(darkest, image.pixelColor(400, y).lightness());
  EXPECT_LT(darkest, 128);
  // Some of the text is on the paper.
  bool ink = false;
  // The text's box starts at 96,384 and is about 19 pixels high; one dark pixel is enough, so the
  // check does not depend on letter shapes.
  for (int x = 96; x < 300 && !ink; ++x)
    for (int y = 384; y < 404 && !ink; ++y) ink = image.pixelColor(x, y).lightness() < 128;
  EXPECT_TRUE(ink);
}

TEST_F(RenderTest, PdfHoldsThePagesOfTheJobWithTheirPaper) {
  PrintJob job;
  job.pages = {NumberedPage(1), NumberedPage(2), NumberedPage(3, 11693, 8268)};
  job.fileName = (dir_ / "run.pdf").string();
  job.title = "Отчет";
  ASSERT_TRUE(WritePdf(job));
  const std::string pdf = Read(job.fileName);
  // Searching backwards from position 0 can match only at the start, so this tests how the file
  // begins.
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  // The word boundary keeps the page tree's "/Type /Pages" out of the count.
  EXPECT_EQ(Count(pdf, std::regex("/Type /Page\\b")), 3);
  // A4 portrait twice, then A4 landscape (points of 1/72 inch).
  EXPECT_EQ(Count(pdf, std::regex("/MediaBox \\[0 0 59[45](\\.\\d+)? 84[12](\\.\\d+)?\\]")), 2);
  // 8268 units are 595.3 points and 11693 are 841.9. The patterns accept 594 or 595 and 841 or
  // 842, with or without decimals, so rounding by the PDF writer does not matter.
  EXPECT_EQ(Count(pdf, std::regex("/MediaBox \\[0 0 84[12](\\.\\d+)? 59[45](\\.\\d+)?\\]")), 1);

  job.copies = 2;
  job.collate = true;
  // The same file is written again: 3 pages times 2 copies make 6, with nothing left of the first
  // run.
  ASSERT_TRUE(WritePdf(job));
  EXPECT_EQ(Count(Read(job.fileName), std::regex("/Type /Page\\b")), 6);
}

TEST_F(RenderTest, AJobThatCannotBeWrittenFails) {
  PrintJob job;
  job.pages = {NumberedPage(1)};
  // The folder is never created, so the file cannot be opened; an empty name must fail in the same
  // way.
  job.fileName = (dir_ / "missing-folder" / "run.pdf").string();
  EXPECT_FALSE(WritePdf(job));
  job.fileName.clear();
  EXPECT_FALSE(WritePdf(job));
  PdfSink sink;
  EXPECT_FALSE(sink.Deliver(job));
}

TEST_F(RenderTest, DamagedPicturesDrawNothing) {
  Page page;
  page.width = page.height = 1000;
  page.items.push_back(ImageItem({0, 0, 1000, 1000}, "", "not a picture"));
  page.items.push_back(ImageItem({0, 0, 1000, 1000}, (dir_ / "missing.png").string()));
  // Both images cover the whole paper, 50 by 50 pixels here, so anything drawn for either would
  // show at the centre.
  const QImage image = RasterisePage(page, 50);
  EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::white));
}

// A text lies inside its box at every scale the preview draws: one as wide
// as the measurer says fits it, and one longer than its box, each left,
// centred and right-aligned.
TEST_F(RenderTest, ATextNeverDrawsOutsideItsBox) {
  const std::shared_ptr<const TextMeasurer> measurer = MakeQtMeasurer();
  const Font font{"Arial", 10, 400, 0};
  const std::string text = "Итого по подразделению: 1 234 567,89 руб. (сверено с бухгалтерией отдела)";
  // The measured width serves as the exact fit; two thirds of it makes a box the same text cannot
  // fit at its normal width.
  const long fits = measurer->Measure(font, text).width;
  for (const double dpi : {48.0, 72.0, 96.0, 144.0, 288.0}) {
    for (const long width : {fits, fits * 2 / 3}) {
      for (const Align align : {Align::Left, Align::Center, Align::Right}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, box " + std::to_string(width) + " of " + std::to_string(fits) +
                     ", align " + std::to_string(static_cast<int>(align)));
        Page page;
        page.width = 8268;
        page.height = 1000;
        // The box is centred on the paper, so ink spilling over either side still lands in the
        // picture and is seen.
        const Box box{(page.width - width) / 2, 300, width, 200};
        page.items.push_back(TextItem(box, text, font, align));
        const QImage image = RasterisePage(page, dpi);
        const int left = static_cast<int>(static_cast<double>(box.x) * dpi / 1000.0);
        // The edges are rounded outwards to whole pixels: at 72 dpi an edge at 1510 units is
        // 108.72, which gives 108 as a left edge and 109 as a right one.
        const int right = static_cast<int>(std::ceil(static_cast<double>(box.x + box.w) * dpi / 1000.0));
        // The limits start crossed, so the first inked pixel sets both, and a blank picture leaves
        // inkRight at -1.
        int inkLeft = image.width(), inkRight = -1;
        for (int x = 0; x < image.width(); ++x)
          for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).lightness() < 200) {
              inkLeft = std::min(inkLeft, x);
              inkRight = std::max(inkRight, x);
            }
        // Without this a blank picture would pass both checks below.
        ASSERT_GE(inkRight, 0) << "nothing drawn";
        // One pixel of slack on each side allows for smoothed letter edges.
        EXPECT_GE(inkLeft, left - 1) << "drawn left of its box";
        EXPECT_LE(inkRight, right + 1) << "drawn right of its box";
      }
    }
  }
}

}  // namespace
}  // namespace kest::print
