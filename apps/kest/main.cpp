// kest: the equipment-inventory program. Parses nothing: registers the
// procedures of the program and runs the start routine under the Qt view.
#include "core/startup.h"
#include "designer/base/startup.h"
#include "import/import.h"
#include "inventory/inventory.h"
#include "platform/print/qt/measurer.h"
#include "platform/qt/qt.h"
#include "reports/report_kinds.h"

int main(int argc, char** argv) {
  kest::core::RegisterCoreProcedures();
  kest::inventory::RegisterInventoryProcedures();
  kest::import::RegisterImportProcedures();
  kest::designer::RegisterDesignerProcedures();
  kest::reports::RegisterReportProcedures();
  kest::print::InstallQtMeasurer();
  kest::designer::ReportKitModuleInit(false);
  const int status = kest::qt::RunWithQt(argc, argv, kest::core::kStartProcedure);
  kest::designer::ReportKitModuleInit(true);
  return status;
}
