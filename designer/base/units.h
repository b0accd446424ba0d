// Layout units, paper sizes and the print scale. Every position and size of
// a report is a whole number of layout units: 1/48 inch, or half a
// millimetre when Metrics is on (the stored numbers are the same; only how
// they are shown changes). A per-printer factor (20 at 100 %) turns a
// layout unit into report units of 1/1000 inch, in which pages are made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kest::designer {

struct PaperSize {
  long number;  // 1-41 the Windows paper numbers, 42 custom size
  std::string_view key, english, russian;
  long width, height;  // layout units, portrait; 0 for the custom size
};
inline constexpr long kCustomPaperSize = 42;
const std::vector<PaperSize>& PaperSizes();  // the 42 entries by number

// The results of PaperSizeOf.
extern long PaperSizeWidth;
extern long PaperSizeHeight;

// The 42 entry texts (section "PaperSizes") in number order, "|" between.
std::string PaperSizeList();
// 1 to 41: the entry's size into PaperSizeWidth/Height; any other number
// leaves both as they are.
void PaperSizeOf(long number);

// Inch display: whole inches x 100 plus the remaining 48ths (408 -> 824,
// shown as 8.24); and back (a hundredths part of 48 or more is taken as
// that many 48ths).
long UnitsToInchDisplay(long units);
long InchDisplayToUnits(long value);

// Report units per layout unit, horizontally and vertically (20 at start).
extern long PrintFactorX;
extern long PrintFactorY;
// Sets both factors for the current printer and the orientation from the
// keys "<printer>:Xpercent" and "<printer>:Ypercent" of "Vantrelle" (made
// with "100" for a printer used the first time); 50 to 250 % count, any
// other value gives 20. Without a printer both are 20 and nothing is
// written.
void LoadPrinterScale(bool landscape);
long ScaleToReportX(long v);
long ScaleToReportY(long v);
// A paper size in layout units as the paper itself measures in report
// units (1/1000 inch): a layout unit is 0.5 mm with Metrics on, else 1/48
// inch, so A4 (420 x 594) is 8268 x 11693 and prints as 595 x 842 points.
// What lies on the paper keeps the printer's scale.
long PaperToReport(long units);

}  // namespace kest::designer
