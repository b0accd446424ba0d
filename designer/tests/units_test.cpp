/*
 * Checks the conversions between layout units, displayed inches, paper sizes and printer scale
 * factors. Results land in globals such as PaperSizeWidth and PrintFactorX, so a test depends on
 * what the call before it left there. Printer percentages are planted in the system profile under
 * the current printer's name, which is set before LoadPrinterScale runs.
 */
#include "designer/base/units.h"

#include <algorithm>

#include "core/settings_file.h"
#include "designer/tests/designer_fixture.h"

namespace kest::designer {
namespace {

class Units : public testing::DesignerFixture {};

// An inch is 48 units, and the display is whole inches times 100 plus the leftover units: 408 = 8
// * 48 + 24 shows as 824. The leftover is not in hundredths, so 150 goes back as 48 + 50 = 98.
TEST_F(Units, InchDisplay) {
  const struct {
    long units, display;
  } to[] = {{408, 824}, {47, 47}, {48, 100}, {0, 0}, {528, 1100}, {95, 147}};
  for (const auto& c : to) EXPECT_EQ(UnitsToInchDisplay(c.units), c.display) << c.units;
  const struct {
    long display, units;
  } back[] = {{824, 408}, {150, 98}, {100, 48}, {47, 47}, {1100, 528}, {850, 434}};
  for (const auto& c : back) EXPECT_EQ(InchDisplayToUnits(c.display), c.units) << c.display;
}

TEST_F(Units, PaperSizes) {
  ASSERT_EQ(PaperSizes().size(), 42u);
  for (size_t i = 0; i < PaperSizes().size(); ++i) EXPECT_EQ(PaperSizes()[i].number, static_cast<long>(i + 1));
  // A4 is held in half millimetres (210 x 297 gives 420 x 594), Letter below in 48ths of an inch
  // (8.5 * 48 = 408).
  PaperSizeOf(9);
  EXPECT_EQ(PaperSizeWidth, 420);
  EXPECT_EQ(PaperSizeHeight, 594);
  // the custom size and numbers outside the table keep the previous size
  for (long n : {42L, 0L, 43L, -1L}) {
    PaperSizeOf(n);
    EXPECT_EQ(PaperSizeWidth, 420) << n;
    EXPECT_EQ(PaperSizeHeight, 594) << n;
  }
  PaperSizeOf(1);
  EXPECT_EQ(PaperSizeWidth, 408);
  EXPECT_EQ(PaperSizeHeight, 528);
  PaperSizeOf(35);  // wider than high, as its text says
  EXPECT_GT(PaperSizeWidth, PaperSizeHeight);
}

TEST_F(Units, PaperSizeListFollowsTheLanguageWord) {
  const std::string english = PaperSizeList();
  EXPECT_EQ(english.substr(0, english.find('|')), "Letter 8 1/2 x 11 in");
  EXPECT_EQ(english.substr(english.rfind('|') + 1), "Custom size");
  EXPECT_EQ(std::count(english.begin(), english.end(), '|'), 41);
  ReportKitLanguage = "Russian";
  const std::string russian = PaperSizeList();
  EXPECT_EQ(russian.substr(russian.rfind('|') + 1), "Пользовательский размер");
  // under "Other" the names the file lacks are written into it in English
  ReportKitLanguage = "Other";
  EXPECT_EQ(PaperSizeList(), english);
  EXPECT_EQ(core::GETINI("PaperSizes", "PAPER:A4", "", "ZRM_NLS.ini"), "A4 210 x 297 mm");
}

// A factor is the percentage divided by 5 and rounded: 52 gives 10, 53 gives 11. A value under 50,
// over 250 or not a number gives 20 for its own axis only, and landscape swaps the axes.
TEST_F(Units, PrinterScale) {
  const struct {
    const char* x;  // stored percentages; nullptr: missing
    const char* y;
    bool landscape;
    long fx, fy;
  } cases[] = {
      {"110", "90", false, 22, 18}, {"110", "90", true, 18, 22}, {"100", "100", false, 20, 20},
      {"49", "251", false, 20, 20}, {"abc", "50", false, 20, 10}, {"52", "53", false, 10, 11},
      {"250", "250", false, 50, 50}, {nullptr, nullptr, false, 20, 20},
  };
  print::SetCurrentPrinterName("HP LaserJet 4");
  for (const auto& c : cases) {
    // Without this, percentages of the row before would leak in. The row with both keys missing
    // must stay last, because the checks after the loop read what it left behind.
    std::filesystem::remove(SystemProfile());
    if (c.x) core::WriteIni("Vantrelle", "HP LaserJet 4:Xpercent", c.x, "");
    if (c.y) core::WriteIni("Vantrelle", "HP LaserJet 4:Ypercent", c.y, "");
    PrintFactorX = PrintFactorY = 0;
    LoadPrinterScale(c.landscape);
    EXPECT_EQ(PrintFactorX, c.fx) << (c.x ? c.x : "-") << " " << c.landscape;
    EXPECT_EQ(PrintFactorY, c.fy) << (c.y ? c.y : "-") << " " << c.landscape;
  }
  // a printer used for the first time got both keys
  EXPECT_EQ(core::GETINI("Vantrelle", "HP LaserJet 4:Xpercent", "", ""), "100");
  EXPECT_EQ(core::GETINI("Vantrelle", "HP LaserJet 4:Ypercent", "", ""), "100");
  EXPECT_EQ(ScaleToReportX(10), 200);
  EXPECT_EQ(ScaleToReportY(-3), -60);
}

TEST_F(Units, NoPrinterMeansFactor20AndNothingWritten) {
  print::SetCurrentPrinterName("");
  PrintFactorX = 22;
  PrintFactorY = 18;
  LoadPrinterScale(false);
  EXPECT_EQ(PrintFactorX, 20);
  EXPECT_EQ(PrintFactorY, 20);
  EXPECT_FALSE(Exists(SystemProfile()));
}

TEST_F(Units, LongPrinterNamesShareOneCutKey) {
  // from 62 characters on, both keys of a printer are cut to the same key
  const std::string name(62, 'P');
  print::SetCurrentPrinterName(name);
  // 62 letters and the colon fill 63 characters, leaving no room for the part that tells X from Y;
  // 120 / 5 = 24 then serves both.
  core::WriteIni("Vantrelle", name + ":", "120", "");
  LoadPrinterScale(false);
  EXPECT_EQ(PrintFactorX, 24);
  EXPECT_EQ(PrintFactorY, 24);
}

}  // namespace
}  // namespace kest::designer
