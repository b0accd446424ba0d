// The main frame `Main`: the application frame that holds the menu and the
// child windows of every other procedure. Its opening runs the rest of the
// start-up (preparation, counter file, about window, login, toolbars); its
// menu starts the program's procedures, each on a thread of its own; its
// closing ends the program.
#pragma once

#include <string_view>
#include <vector>

#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"

namespace kest::core {

// The thread on which a report is being designed, 0 when none (written by
// the report launchers). While it is not 0 the frame does not close.
extern runtime::ThreadId DesignerThread;

// Stack of a procedure started from the menu, in bytes.
inline constexpr long kMenuStack = 25000;

// What a menu item does when it is chosen.
enum class MenuAction {
  None,        // submenus, separators, "Библиотека оборудования"
  Start,       // starts `procedure` on a new thread
  Exit,        // closes the frame, as its close box does
  Tile,        // arranges the child windows side by side
  Cascade,     // arranges them one over the other
  Arrange,     // lines up the minimized child windows
  Russian,     // [Interface] Language = 1, restart notice
  Other,       // [Interface] Language = 2, restart notice
  Debug,       // [Interface] Debug on or off, restart notice
  IconSwitch,  // check item bound to ShowIcons
};

struct MainMenuItem {
  int id;  // 0 for a separator
  std::string_view use;
  runtime::MenuItemKind kind;
  std::string_view text;  // the default text with its number mark
  int textNumber;
  std::string_view parent;  // use label of its submenu, empty: the menu bar
  MenuAction action;
  std::string_view procedure;  // for MenuAction::Start
  bool hide;
};

// The menu in its order: 45 items and the separators between them.
const std::vector<MainMenuItem>& MainMenuItems();
// The frame's description (title text 1000, menu from MainMenuItems, every
// start item disabled while its procedure is not registered). The three
// interface check items are bound to the given variables.
runtime::WindowDesc MainFrameDesc(long& russian, long& other, long& debug);

// The structure window's designed size, in dialog units: the frame first
// opens with room for it.
inline constexpr runtime::Rect kStructureWindowSize{0, 0, 560, 300};

// The frame's first place, in dialog units, before one of its own is kept,
// on a desktop of this area (pixels): most of it, centred on it, with room
// for the structure window below the strip of the frame's own buttons
// where the desktop has it (the designed place when there is no desktop).
runtime::Rect FirstFramePlace(const runtime::Rect& area, const runtime::WindowDesc& frame);

// A procedure counts as built when it is registered with a body.
bool ProcedureBuilt(std::string_view name);

// The main frame; called once by the start routine on the first thread.
void Main();

// Registers "Main".
void RegisterMainFrameProcedures();

}  // namespace kest::core
