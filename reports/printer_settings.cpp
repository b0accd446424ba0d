#include "reports/printer_settings.h"

namespace kest::reports {

// With no printer set up the pages go to the PDF writer: these are its
// values (A4, 1000 dots an inch, one copy).
PrinterSettings CurrentPrinterSettings() {
  PrinterSettings p;
  p.device = "PDF";
  p.driver = "PDF";
  p.port = "FILE:";
  p.printToFile = true;
  p.paper = 9;  // A4
  p.paperWidth = 2100;  // tenths of a millimetre
  p.paperHeight = 2970;
  p.resolution = 1000;
  p.yResolution = 1000;
  return p;
}

}  // namespace kest::reports
