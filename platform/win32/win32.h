// Windows' own windows for the runtime's window models, without a toolkit:
// each open model window is shown as a plain Win32 window with its title,
// its texts (prompts and string controls, as static controls) and its
// pictures (image controls holding a decoded picture), kept up to date as
// the model changes. It takes no input: it serves windows that only tell
// (the collector's progress window, the key rebuild's wait window).
// Message boxes are the system's own (MessageBoxW).
#pragma once

#include <string_view>

#include "platform/runtime/dialogs.h"

namespace kest::win32 {

// Whether this process can show a person its windows: its window station
// is the interactive one (a task run as SYSTEM with no desktop, or a
// service, has another one), and a window can be made on its desktop.
bool DesktopAvailable();

// Runs start_procedure as the program's first logical thread on a thread
// of its own while this thread shows its windows; returns when it has
// returned and every window is gone: 0, or 1 when no procedure has the
// name.
int RunWithWin32(std::string_view start_procedure);

// runtime::ShowMessage as a message box of the system: the caption, the
// text ('|' breaks its lines), the icon, the buttons of the usual sets
// and the default one. Meant for runtime::SetMessageHandler.
long ShowMessageBox(const runtime::MessageArgs& message);

}  // namespace kest::win32
