// The toolbar windows: three small windows of buttons, each on a thread of
// its own, that start the program's procedures. Each shows the buttons its
// ACC record marks as shown, in one row, and keeps its place in that
// record. Run_ToolBar ("Run:ToolBar") starts them after the login and
// again whenever the toolbar settings are saved, closing the running ones.
#pragma once

#include <string_view>
#include <vector>

#include "platform/runtime/thread.h"

namespace kest::core {

// The thread of the running window of each toolbar, 0 while none runs.
extern runtime::ThreadId ToolbarThread_SETUP;
extern runtime::ThreadId ToolbarThread_DBASE;
extern runtime::ThreadId ToolbarThread_WIZARD;
// Set by the first Run_ToolBar.
extern bool ToolbarsStarted;

inline constexpr long kToolbarStack = 25000;
inline constexpr long kToolbarFirstX = 5;      // X of the first shown button
inline constexpr long kToolbarButtonStep = 22;  // from one button to the next
inline constexpr long kToolbarMargin = 2;       // right of the last button

struct ToolbarButton {
  std::string_view use;        // "?BUTTON1"
  std::string_view icon;
  long tip;                    // text number
  std::string_view procedure;  // started on a new thread; empty: none (disabled)
};
// The buttons of "TBAR:SETUP", "TBAR:DBASE" or "TBAR:WIZARD", in item order.
const std::vector<ToolbarButton>& ToolbarButtons(std::string_view toolbar);

void Run_ToolBar();
void TBAR_SETUP();
void TBAR_DBASE();
void TBAR_WIZARD();

// Registers "Run:ToolBar", "TBAR:SETUP", "TBAR:DBASE" and "TBAR:WIZARD".
void RegisterToolbarProcedures();

}  // namespace kest::core
