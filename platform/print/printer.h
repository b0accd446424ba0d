// The current printer: the device the next report prints on. Blank means
// that no printer is set up (printing then goes to a PDF file). The print
// set-up installs the system's default printer; tests set a name.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kest::print {

std::string CurrentPrinterName();
void SetCurrentPrinterName(std::string name);

// The printers the system offers, from the installed lister (the print
// set-up installs the system's; none: no printer).
using PrinterLister = std::function<std::vector<std::string>()>;
void InstallPrinterLister(PrinterLister lister);
std::vector<std::string> PrinterNames();

}  // namespace kest::print
