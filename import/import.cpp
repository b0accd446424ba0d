/*
 * Makes the import's wizards and windows callable by name, each wizard under its plain name and
 * under the same name with "Start:" in front.
 */
#include "import/import.h"

#include "platform/runtime/thread.h"

namespace kest::import {

void RegisterImportProcedures() {
  // The lambdas pass 0, the standalone mode, and drop the returned long; the procedures without a
  // result are registered directly.
  runtime::RegisterProcedure("Wizard:Hardware", [] { Wizard_Hardware(0); });
  runtime::RegisterProcedure("Start:Wizard:Hardware", [] { Wizard_Hardware(0); });
  runtime::RegisterProcedure("Wizard:Software", [] { Wizard_Software(0); });
  runtime::RegisterProcedure("Start:Wizard:Software", [] { Wizard_Software(0); });
  runtime::RegisterProcedure("Wizard:Revizovur", [] { Wizard_Revizovur(0); });
  runtime::RegisterProcedure("Start:Wizard:Revizovur", [] { Wizard_Revizovur(0); });
  runtime::RegisterProcedure("Menu:Wizard", &Menu_Wizard);
  runtime::RegisterProcedure("Browse:HWiz", &Browse_HWiz);
  runtime::RegisterProcedure("Update:HWIZ", &Update_HWIZ);
}

}  // namespace kest::import
