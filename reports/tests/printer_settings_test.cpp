// What the archive index records of the printer: the system's description
// of the current printer, the values a job gets for one it cannot describe,
// and the PDF writer when no printer is set up.
#include "reports/printer_settings.h"

#include <gtest/gtest.h>

#include "platform/print/printer.h"

namespace kest::reports {
namespace {

class PrinterSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = print::CurrentPrinterName();
    print::InstallPrinterQuery([](std::string_view name) -> std::optional<print::PrinterDefaults> {
      if (name != "Бухгалтерия-лазерный") return std::nullopt;
      print::PrinterDefaults d;
      d.paper = 8;  // A3
      d.paperWidth = 2970;
      d.paperHeight = 4200;
      d.resolution = d.yResolution = 600;
      d.copies = 2;
      d.color = 1;
      d.duplex = 2;
      return d;
    });
  }
  void TearDown() override {
    print::InstallPrinterQuery({});
    print::SetCurrentPrinterName(saved_);
  }
  std::string saved_;
};

TEST_F(PrinterSettingsTest, TheArchiveTakesWhatTheSystemTellsOfThePrinter) {
  const struct {
    const char* printer;
    long paper, width, height, resolution, copies, color, duplex;
    const char* device;
    bool toFile;
  } cases[] = {
      {"Бухгалтерия-лазерный", 8, 2970, 4200, 600, 2, 1, 2, "Бухгалтерия-лазерный", false},
      {"Неизвестный", 9, 2100, 2970, 0, 1, 0, 0, "Неизвестный", false},  // nothing known: a job's values
      {"", 9, 2100, 2970, 1000, 1, 0, 0, "PDF", true},                   // no printer: the PDF writer
  };
  for (const auto& c : cases) {
    print::SetCurrentPrinterName(c.printer);
    const PrinterSettings p = CurrentPrinterSettings();
    EXPECT_EQ(p.paper, c.paper) << c.printer;
    EXPECT_EQ(p.paperWidth, c.width) << c.printer;
    EXPECT_EQ(p.paperHeight, c.height) << c.printer;
    EXPECT_EQ(p.resolution, c.resolution) << c.printer;
    EXPECT_EQ(p.yResolution, c.resolution) << c.printer;
    EXPECT_EQ(p.copies, c.copies) << c.printer;
    EXPECT_EQ(p.color, c.color) << c.printer;
    EXPECT_EQ(p.duplex, c.duplex) << c.printer;
    EXPECT_EQ(p.device, c.device) << c.printer;
    EXPECT_EQ(p.printToFile, c.toFile) << c.printer;
  }
}

}  // namespace
}  // namespace kest::reports
