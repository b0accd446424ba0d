/*
 * Ties procedure names to the functions that run them, for callers that look a procedure up by its
 * name. The directories and the journals add their own names through their own routines.
 */
#include "inventory/inventory.h"

#include "inventory/directories.h"
#include "inventory/icon_picker.h"
#include "inventory/item_forms.h"
#include "inventory/journal_browses.h"
#include "inventory/searches.h"
#include "inventory/tree.h"
#include "platform/runtime/thread.h"

namespace kest::inventory {

void RegisterInventoryProcedures() {
  RegisterDirectoryProcedures();
  runtime::RegisterProcedure("Browse:Tree", &Browse_Tree);
  // Browse_Icon returns a number, so a lambda drops it to fit the registered form.
  runtime::RegisterProcedure("Browse:Icon", [] { Browse_Icon(); });
  runtime::RegisterProcedure("Start:Browse:Icon", &Start_Browse_Icon);
  runtime::RegisterProcedure("Update:HRD", &Update_HRD);
  runtime::RegisterProcedure("Change:ComputerName", &Change_ComputerName);
  runtime::RegisterProcedure("Update:SOFT", &Update_SOFT);
  runtime::RegisterProcedure("View:ClipBoard", &View_ClipBoard);
  RegisterJournalProcedures();
}

}  // namespace kest::inventory
