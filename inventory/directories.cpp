/*
 * Enters the eleven directory procedures in the runtime's table under fixed names, so that they
 * can be started by a string instead of a direct call.
 */
#include "inventory/directories.h"

#include "platform/runtime/thread.h"

namespace kest::inventory {

// A procedure added to the header needs its own line here before it can be found by name.
void RegisterDirectoryProcedures() {
  runtime::RegisterProcedure("Browse:Type", &Browse_Type);
  runtime::RegisterProcedure("Update:Type", &Update_Type);
  runtime::RegisterProcedure("Browse:TType", &Browse_TType);
  runtime::RegisterProcedure("Update:TTYPE", &Update_TTYPE);
  runtime::RegisterProcedure("Browse:Vend", &Browse_Vend);
  runtime::RegisterProcedure("Update:Vend", &Update_Vend);
  runtime::RegisterProcedure("Browse:SSoft", &Browse_SSoft);
  runtime::RegisterProcedure("Update:SSoft", &Update_SSoft);
  runtime::RegisterProcedure("Connect:Vend", &Connect_Vend);
  runtime::RegisterProcedure("Connect:SSoft", &Connect_SSoft);
  runtime::RegisterProcedure("Connect:Type", &Connect_Type);
}

}  // namespace kest::inventory
