/*
 * Holds the current printer's name and two installed callbacks in process-wide slots under one
 * mutex. The callbacks are copied under the lock and called after it is released, so a callback
 * may itself use these functions without a deadlock.
 */
#include "platform/print/printer.h"

#include <mutex>

namespace kest::print {
namespace {
std::mutex printerMutex;
std::string& PrinterSlot() {
  // Never deleted, like the other two slots, so it stays usable while static objects are destroyed
  // at exit.
  static auto* name = new std::string;
  return *name;
}
PrinterLister& ListerSlot() {
  static auto* lister = new PrinterLister;
  return *lister;
}
PrinterQuery& QuerySlot() {
  static auto* query = new PrinterQuery;
  return *query;
}
}  // namespace

void InstallPrinterQuery(PrinterQuery query) {
  std::lock_guard lk(printerMutex);
  QuerySlot() = std::move(query);
}

std::optional<PrinterDefaults> QueryPrinter(std::string_view name) {
  PrinterQuery query;
  {
    std::lock_guard lk(printerMutex);
    query = QuerySlot();
  }
  // A blank name means no printer, so the query is not asked.
  if (!query || name.empty()) return std::nullopt;
  return query(name);
}

void InstallPrinterLister(PrinterLister lister) {
  std::lock_guard lk(printerMutex);
  ListerSlot() = std::move(lister);
}

std::vector<std::string> PrinterNames() {
  PrinterLister lister;
  {
    std::lock_guard lk(printerMutex);
    lister = ListerSlot();
  }
  return lister ? lister() : std::vector<std::string>{};
}

std::string CurrentPrinterName() {
  std::lock_guard lk(printerMutex);
  return PrinterSlot();
}

void SetCurrentPrinterName(std::string name) {
  std::lock_guard lk(printerMutex);
  PrinterSlot() = std::move(name);
}

}  // namespace kest::print
