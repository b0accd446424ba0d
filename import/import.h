// The collected-data import: the computer import, the hardware-list and
// software-list wizards that map collected names to types, vendors and
// catalogue entries, the wizard menu and the mapping table's browse and
// form. Everything it reads of a workstation comes from the hand-over files
// W, WS and WH that dranvel writes.
#pragma once

namespace kest::import {

// Registers every procedure of the import by name ("Wizard:Hardware" ...),
// so that the menu and the wizard toolbar find them.
void RegisterImportProcedures();

// The wizards, called directly: in-line (1) a wizard works on the hand-over
// file its caller opened and reports with 1 that it reached the end of the
// list; 0 is the standalone wizard. Closing a wizard early gives 0.
long Wizard_Hardware(long inLine = 0);
long Wizard_Software(long inLine = 0);
// The computer import; the argument is not used. 1 when it was left with
// the final tab's button.
long Wizard_Revizovur(long unused = 0);

// The wizard menu's check box; nothing else reads it (1 at start).
extern long ShowWizardMenu;
void Menu_Wizard();

// The mapping table's browse and the form of one mapping row.
void Browse_HWiz();
void Update_HWIZ();

}  // namespace kest::import
