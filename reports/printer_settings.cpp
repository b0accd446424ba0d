#include "reports/printer_settings.h"

#include "platform/print/printer.h"

namespace kest::reports {

// The current printer as the system describes it: its paper, resolution,
// copies, colour and duplex. A printer the system cannot describe keeps the
// values a job gets (A4, one copy). With no printer set up the pages go to
// the PDF writer, at 1000 dots an inch into a file.
PrinterSettings CurrentPrinterSettings() {
  PrinterSettings p;
  p.device = print::CurrentPrinterName();
  p.paper = 9;  // A4
  p.paperWidth = 2100;  // tenths of a millimetre
  p.paperHeight = 2970;
  if (const auto d = print::QueryPrinter(p.device)) {
    p.paper = d->paper;
    p.paperWidth = d->paperWidth;
    p.paperHeight = d->paperHeight;
    p.resolution = d->resolution;
    p.yResolution = d->yResolution;
    p.copies = d->copies;
    p.color = d->color;
    p.duplex = d->duplex;
  }
  if (p.device.empty()) {
    p.device = "PDF";
    p.driver = "PDF";
    p.port = "FILE:";
    p.printToFile = true;
    p.resolution = 1000;
    p.yResolution = 1000;
  } else {
    p.driver = "CUPS";
    p.port = "CUPS";
  }
  return p;
}

}  // namespace kest::reports
