// The enterprise inventory: the structure window, its forms and clipboard,
// the icon picker, the directories and the searches.
#pragma once

namespace kest::inventory {

// Registers every procedure of the inventory by name, so that the menu and
// the toolbars find them (and enable their items).
void RegisterInventoryProcedures();

}  // namespace kest::inventory
