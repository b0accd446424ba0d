#include "inventory/inventory.h"

#include "inventory/directories.h"
#include "platform/runtime/thread.h"

namespace kest::inventory {

void RegisterInventoryProcedures() {
  RegisterDirectoryProcedures();
}

}  // namespace kest::inventory
