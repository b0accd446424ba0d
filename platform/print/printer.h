// The current printer: the device the next report prints on. Blank means
// that no printer is set up (printing then goes to a PDF file). The print
// set-up installs the system's default printer; tests set a name.
#pragma once

#include <string>

namespace kest::print {

std::string CurrentPrinterName();
void SetCurrentPrinterName(std::string name);

}  // namespace kest::print
