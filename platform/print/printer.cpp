#include "platform/print/printer.h"

#include <mutex>

namespace kest::print {
namespace {
std::mutex printerMutex;
std::string& PrinterSlot() {
  static auto* name = new std::string;
  return *name;
}
}  // namespace

std::string CurrentPrinterName() {
  std::lock_guard lk(printerMutex);
  return PrinterSlot();
}

void SetCurrentPrinterName(std::string name) {
  std::lock_guard lk(printerMutex);
  PrinterSlot() = std::move(name);
}

}  // namespace kest::print
