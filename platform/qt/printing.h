// Printing through the system: the print sink of the program (the current
// printer through Qt and CUPS; a job into a file, or any job while no
// printer is set up, as a PDF file), the system's default printer as the
// current one, and pages drawn as pictures for the windows.
#pragma once

#include <QPageLayout>

#include "platform/print/page.h"
#include "platform/print/sink.h"

namespace kest::qt {

class PrinterSink : public print::PrintSink {
 public:
  bool Deliver(const print::PrintJob& job) override;
};

// What a printer is given for a page: the paper kind that has the page's
// size (A4, Letter, ...; a custom size only where none has it), upright,
// turned for a page wider than high, without margins.
QPageLayout PageLayoutOf(const print::Page& page);

// Installs all three, and the lister of the system's printers; call once
// the QApplication exists.
void InstallPrinting();

}  // namespace kest::qt
