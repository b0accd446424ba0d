#include "inventory/inventory.h"

#include "platform/runtime/thread.h"

namespace kest::inventory {

void RegisterInventoryProcedures() {
}

}  // namespace kest::inventory
