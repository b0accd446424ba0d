// Printer set-up: the choice of the printer that reports print on, among
// those the system offers. The menu's "Выбор принтера..." and the settings
// toolbar start it on a thread of its own.
#pragma once

namespace kest::core {

// Setup:Printer: a list of the printers with the current one highlighted;
// OK makes the highlighted one current, Cancel and the close box change
// nothing. With no printer set up the window says that reports are printed
// into PDF files.
void Setup_Printer();

// Registers "Setup:Printer".
void RegisterPrinterSetup();

}  // namespace kest::core
