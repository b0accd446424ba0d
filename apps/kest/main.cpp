// kest: the equipment-inventory program. Parses nothing: registers the
// procedures of the program and runs the start routine under the Qt view.
#include "core/startup.h"
#include "inventory/inventory.h"
#include "platform/qt/qt.h"

int main(int argc, char** argv) {
  kest::core::RegisterCoreProcedures();
  kest::inventory::RegisterInventoryProcedures();
  return kest::qt::RunWithQt(argc, argv, kest::core::kStartProcedure);
}
