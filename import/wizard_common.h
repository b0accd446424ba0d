// What the import windows share: the counted opens of the hand-over files,
// the multi-table name suffixes, the failure box and the wizard sheet.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/refusal.h"
#include "platform/files/declaration.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::import {

// Text numbers of the import's own messages.
inline constexpr long kImportErrorCaption = 2118;
inline constexpr long kErrorCaption = 17;

// The hand-over files are opened shared (read/write, deny none) and never
// created: a wrong name must not leave an empty file behind. Counted per
// thread, as every other data file: the first open of a thread opens, its
// last close closes. Returns 0, or the open's error code (nothing shown).
int OpenHandOver(const files::Declaration& file);
void CloseHandOver(const files::Declaration& file);
long HandOverUseCount(const files::Declaration& file);

// A name that addresses a table of a multi-table file ends in "\!" and the
// table name. True when name had such an end; name is then cut before it.
bool CutTableSuffix(std::string& name);
inline constexpr const char* kRunTable = "\\!MAIN";
inline constexpr const char* kSoftwareTable = "\\!SOFT";
inline constexpr const char* kDeviceTable = "\\!HARD";

// The import's failure box: stop icon, OK, caption by text number.
void ImportFailure(std::string_view text, long caption = kImportErrorCaption);

// Gives the other windows a turn (they repaint while a long run goes on).
void LetOthersRun();

// A wizard's steps are the tabs of one sheet; only the current one is
// shown, so the user moves on with the wizard's buttons alone.
void ShowStep(runtime::Window& w, std::string_view sheet, int tab);

// A control of a wizard's window, placed on a tab (or an option).
runtime::ControlDesc& On(runtime::ControlDesc& c, const char* parent);

// An entry of a wizard's window on a tab, with its picture and variable.
runtime::ControlDesc& AddEntry(runtime::WindowDesc& d, std::string_view use, runtime::Rect at, const char* tab,
                               const char* picture, runtime::Binding variable);

// The sheet that holds a wizard's steps, one tab a step; every tab bears
// the window's title.
void AddWizardSheet(runtime::WindowDesc& d, std::initializer_list<const char*> tabs, runtime::Rect at,
                    std::string_view title, int titleNumber);

// The open-file dialog of a wizard's "..." button: a file chosen there
// becomes name; the window shows it.
void LookUpFile(runtime::Window& w, std::string& name, long title, long patterns);

// A step refused for want of a choice says why, as every window refuses.
using core::RefuseFor;
using core::RefuseInBox;

// A wizard stays where it opened: a move by the user is put back.
void RefuseMove(runtime::Window& w, const runtime::Rect& opened);

// Reads every record of file in the key's order from the start, calling
// take on each. A read error is saved and warned of under warnAs (the
// list's file as the warning names it); false then.
bool ReadInKeyOrder(const files::Declaration& file, std::string_view key, std::string_view warnAs,
                    const std::function<void()>& take);

// The first n characters of a value (a field's width), as the keys hold it.
std::string FirstChars(std::string_view value, std::size_t n);

}  // namespace kest::import
