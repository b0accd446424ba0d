/*
 * Holds the table of paper sizes, the conversion between layout units and the inch display, and
 * the factors that turn layout units into report units. PaperSizeOf and LoadPrinterScale return
 * nothing: they leave their results in namespace-level variables, so the scale functions give
 * whatever the last LoadPrinterScale set, or 20 before the first call. Positions go through that
 * printer factor, while the paper itself goes through PaperToReport, which depends on Metrics
 * instead.
 */
#include "designer/base/units.h"

#include "designer/base/layout_math.h"
#include "designer/base/texts.h"
#include "platform/print/printer.h"
#include "platform/settings/profile.h"
#include "platform/text/text.h"

namespace kest::designer {

long PaperSizeWidth = 0;
long PaperSizeHeight = 0;
long PrintFactorX = 20;
long PrintFactorY = 20;

// Sizes given in inches are stored as inches x 48 (8 1/2 x 11 gives 408 x 528) and sizes in
// millimetres as mm x 2 (210 x 297 gives 420 x 594), whatever Metrics says. An entry must stand at
// index number - 1, because PaperSizeOf finds it by position and never compares the number field.
const std::vector<PaperSize>& PaperSizes() {
  static const std::vector<PaperSize> sizes = {
      {1, "PAPER:LETTER", "Letter 8 1/2 x 11 in", "Letter 8 1/2 x 11 дюймов", 408, 528},
      {2, "PAPER:LETTERSMALL", "Letter Small 8 1/2 x 11 in", "Letter Small 8 1/2 x 11 дюймов", 408, 528},
      {3, "PAPER:TABLOID", "Tabloid 11 x 17 in", "Tabloid 11 x 17 дюймов", 528, 816},
      {4, "PAPER:LEDGER", "Ledger 17 x 11 in", "Ledger 17 x 11 дюймов", 816, 528},
      {5, "PAPER:LEGAL", "Legal 8 1/2 x 14 in", "Legal 8 1/2 x 14 дюймов", 408, 672},
      {6, "PAPER:STATEMENT", "Statement 5 1/2 x 8 1/2 in", "Statement 5 1/2 x 8 1/2 дюймов", 264, 408},
      {7, "PAPER:EXECUTIVE", "Executive 7 1/4 x 10 1/2 in", "Executive 7 1/4 x 10 1/2 дюймов", 348, 504},
      {8, "PAPER:A3", "A3 297 x 420 mm", "A3 297 x 420 mm", 594, 840},
      {9, "PAPER:A4", "A4 210 x 297 mm", "A4 210 x 297 mm", 420, 594},
      {10, "PAPER:A4SMALL", "A4 Small 210 x 297 mm", "A4 Small 210 x 297 mm", 420, 594},
      {11, "PAPER:A5", "A5 148 x 210 mm", "A5 148 x 210 mm", 296, 420},
      {12, "PAPER:B4", "B4 250 x 354", "B4 250 x 354", 500, 708},
      {13, "PAPER:B5", "B5 182 x 257 mm", "B5 182 x 257 mm", 364, 514},
      {14, "PAPER:FOLIO", "Folio 8 1/2 x 13 in", "Folio 8 1/2 x 13 дюймов", 408, 624},
      {15, "PAPER:QUARTO", "Quarto 215 x 275 mm", "Quarto 215 x 275 mm", 430, 550},
      {16, "PAPER:10X14", "10x14 in", "10x14 дюймов", 480, 672},
      {17, "PAPER:11X17", "11x17 in", "11x17 дюймов", 528, 816},
      {18, "PAPER:NOTE", "Note 8 1/2 x 11 in", "Note 8 1/2 x 11 дюймов", 408, 528},
      {19, "PAPER:ENV_9", "Envelope #9 3 7/8 x 8 7/8", "Конверт #9 3 7/8 x 8 7/8", 186, 426},
      {20, "PAPER:ENV_10", "Envelope #10 4 1/8 x 9 1/2", "Конверт #10 4 1/8 x 9 1/2", 198, 456},
      {21, "PAPER:ENV_11", "Envelope #11 4 1/2 x 10 3/8", "Конверт #11 4 1/2 x 10 3/8", 216, 498},
      {22, "PAPER:ENV_12", "Envelope #12 4 1/2 x 11", "Конверт #12 4 1/2 x 11", 216, 528},
      {23, "PAPER:ENV_14", "Envelope #14 5 x 11 1/2", "Конверт #14 5 x 11 1/2", 240, 552},
      {24, "PAPER:CSHEET", "C size sheet 17 x 22 in", "C size sheet 17 x 22 дюймов", 816, 1056},
      {25, "PAPER:DSHEET", "D size sheet 22 x 34 in", "D size sheet 22 x 34 дюймов", 1056, 1632},
      {26, "PAPER:ESHEET", "E size sheet 34 x 44 in", "E size sheet 34 x 44 дюймов", 1632, 2112},
      {27, "PAPER:ENV_DL", "Envelope DL 110 x 220mm", "Конверт DL 110 x 220mm", 220, 440},
      {28, "PAPER:ENV_C5", "Envelope C5 162 x 229 mm", "Конверт C5 162 x 229 mm", 324, 458},
      {29, "PAPER:ENV_C3", "Envelope C3  324 x 458 mm", "Конверт C3  324 x 458 mm", 648, 916},
      {30, "PAPER:ENV_C4", "Envelope C4  229 x 324 mm", "Конверт C4  229 x 324 mm", 458, 648},
      {31, "PAPER:ENV_C6", "Envelope C6  114 x 162 mm", "Конверт C6  114 x 162 mm", 228, 324},
      {32, "PAPER:ENV_C65", "Envelope C65 114 x 229 mm", "Конверт C65 114 x 229 mm", 228, 458},
      {33, "PAPER:ENV_B4", "Envelope B4  250 x 353 mm", "Конверт B4  250 x 353 mm", 500, 706},
      {34, "PAPER:ENV_B5", "Envelope B5  176 x 250 mm", "Конверт B5  176 x 250 mm", 352, 500},
      {35, "PAPER:ENV_B6", "Envelope B6  176 x 125 mm", "Конверт B6  176 x 125 mm", 352, 250},
      {36, "PAPER:ENV_ITALY", "Envelope 110 x 230 mm", "Конверт 110 x 230 mm", 220, 460},
      {37, "PAPER:ENV_MONARCH", "Envelope Monarch 3 7/8 x 7 1/2 in", "Конверт Monarch 3 7/8 x 7 1/2 дюймов", 186, 360},
      {38, "PAPER:ENV_PERSONAL", "6 3/4 Envelope 3 5/8 x 6 1/2 in", "6 3/4 Конверт 3 5/8 x 6 1/2 дюймов", 174, 312},
      {39, "PAPER:FANFOLD_US", "US Std Fanfold 14 7/8 x 11 in", "US Std Fanfold 14 7/8 x 11 дюймов", 714, 528},
      {40, "PAPER:FANFOLD_STD_GERMAN", "German Std Fanfold 8 1/2 x 12 in", "German Std Fanfold 8 1/2 x 12 дюймов", 408, 576},
      {41, "PAPER:FANFOLD_LGL_GERMAN", "German Legal Fanfold 8 1/2 x 13 in", "German Legal Fanfold 8 1/2 x 13 дюймов", 408, 624},
      {42, "PAPER:USER", "Custom size", "Пользовательский размер", 0, 0},
  };
  return sizes;
}

std::string PaperSizeList() {
  std::string list;
  for (const PaperSize& p : PaperSizes()) {
    // The separator goes in front of every text but the first, so the list has no trailing "|" and
    // a text's place in it is its paper number.
    if (!list.empty()) list += '|';
    list += ReportKitText(p.english, p.russian, p.key, "PaperSizes");
  }
  return list;
}

void PaperSizeOf(long number) {
  // This check also keeps the index below within the table. The custom size returns here too, so
  // its 0 x 0 entry never overwrites a width and height already set.
  if (number < 1 || number >= kCustomPaperSize) return;
  const PaperSize& p = PaperSizes()[static_cast<size_t>(number - 1)];
  PaperSizeWidth = p.width;
  PaperSizeHeight = p.height;
}

// Each whole inch grows from 48 to 100, which adds 52: 408 / 48 is 8, 8 x 52 is 416, and 408 + 416
// is 824.
long UnitsToInchDisplay(long units) { return SatAdd(units, SatMul(units / 48, 52)); }
// Takes 52 off for each whole hundred: 824 - 8 x 52 is 408. A typed 850 gives 434 units, which is
// shown again as 902, since 50 forty-eighths are more than an inch.
long InchDisplayToUnits(long value) { return SatSub(value, value / 100 * 52); }

namespace {
// The accepted range gives factors from 10 to 50, and adding 50 before the division rounds to the
// nearest: 93 % gives 1910 / 100, so 19. The 0 that stands for no printer falls outside the range
// and gives 20.
long FactorOf(long percent) {
  if (percent < 50 || percent > 250) return 20;
  return (percent * 20 + 50) / 100;  // p x 20 / 100 rounded
}
}  // namespace

void LoadPrinterScale(bool landscape) {
  long px = 0, py = 0;
  const std::string printer = text::Clip(print::CurrentPrinterName(), 63);
  if (!text::Trim(printer).empty()) {
    // Only trailing blanks are dropped, so leading ones stay part of the profile key.
    const std::string name(text::TrimRight(printer));
    const long x = settings::ProfileNumber(
        ProfileReadOrCreate("", "100", name + ":Xpercent", kDesignerSection, false, true));
    const long y = settings::ProfileNumber(
        ProfileReadOrCreate("", "100", name + ":Ypercent", kDesignerSection, false, true));
    // The percentages belong to the printer's own axes. In landscape the page lies across them, so
    // its horizontal factor comes from Ypercent. Both keys are read before this choice, so both
    // exist after the first use in either orientation.
    px = landscape ? y : x;
    py = landscape ? x : y;
  }
  // Both factors are set on every path, so none is left over from the printer used before.
  PrintFactorX = FactorOf(px);
  PrintFactorY = FactorOf(py);
}

long ScaleToReportX(long v) { return SatMul(v, PrintFactorX); }
long ScaleToReportY(long v) { return SatMul(v, PrintFactorY); }

// Multiplying before dividing keeps the fraction, and adding half the divisor rounds a positive
// size to the nearest. With Metrics on, 420 gives 2100127 / 254, so 8268, where ScaleToReportX at
// 100 % would give 8400; with Metrics off, 408 gives 8500.
long PaperToReport(long units) {
  // 0.5 mm = 500 / 25.4 thousandths of an inch; 1/48 inch = 1000 / 48
  return Metrics != 0 ? SatAdd(SatMul(units, 5000), 127) / 254 : SatAdd(SatMul(units, 1000), 24) / 48;
}

}  // namespace kest::designer
