// The current printer: the device the next report prints on. Blank means
// that no printer is set up (printing then goes to a PDF file). The print
// set-up installs the system's default printer; tests set a name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::print {

std::string CurrentPrinterName();
void SetCurrentPrinterName(std::string name);

// The printers the system offers, from the installed lister (the print
// set-up installs the system's; none: no printer).
using PrinterLister = std::function<std::vector<std::string>()>;
void InstallPrinterLister(PrinterLister lister);
std::vector<std::string> PrinterNames();

// What a printer does by default, as the system tells it: the paper (its
// kind by the usual paper numbers, 9 for A4, 0 for a size of its own, and
// its size in tenths of a millimetre), the resolution in dots an inch, the
// copies, colour (1 mono, 2 colour) and duplex (1 none, 2 long edge, 3
// short edge). Nothing for a printer the system does not know.
struct PrinterDefaults {
  long paper = 0, paperWidth = 0, paperHeight = 0;
  long resolution = 0, yResolution = 0;
  long copies = 1;
  long color = 0, duplex = 0;
  bool landscape = false;
};
using PrinterQuery = std::function<std::optional<PrinterDefaults>(std::string_view name)>;
void InstallPrinterQuery(PrinterQuery query);
std::optional<PrinterDefaults> QueryPrinter(std::string_view name);

}  // namespace kest::print
