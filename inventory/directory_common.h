// What the directory windows share: the right to change a reference list,
// checked inside every form and merge so that each caller is covered, and
// the pieces of their window layouts.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/accounts.h"
#include "core/browse.h"
#include "core/form.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::inventory::detail {

// The logged-in user may change the reference lists; the refusal is shown
// when he may not.
bool DirectoryRight();

// A form's entry without the right (the reference lists', unless another is
// named): an insert or a delete is refused before anything is read or drawn
// (no counter value is taken). True when the procedure is to leave at once;
// the call values are then answered 2.
bool RefusedAtEntry(int right = core::right::References);

// A file a window works on, with its open and close routines.
struct FileUse {
  int (*open)();
  int (*close)();
};
// Opens the files in order; when one fails, those opened before it are
// closed again and its error is the answer.
int OpenFiles(std::span<const FileUse> files);
void CloseFiles(std::span<const FileUse> files);

// checkOk of a form: a change is not written without the right.
bool ChangeAllowed(core::Form& form);

// A blank name would be left out of the name key, so the record could never
// be listed, chosen, deleted or merged: refused with a beep and the focus on
// the name entry.
bool NameGiven(core::Form& form, const files::Declaration& file, std::string_view field, std::string_view entry);

// The thread's file buffer read with record pointer 0, so the file has no
// current record, then cleared, BLOBs emptied: the insert contract.
void ClearForInsert(const files::Declaration& file);

// A form whose controls follow its size (the window scaler, mode 2): set up
// after the window opened with its place restored, rescaled on EVENT:Sized
// (never smaller than the design size), released on close-down and exit.
void AttachScaler(core::Form& form);
bool ScalerEvent(core::Form& form, const runtime::Event& e);  // true: handled
void DropScaler(core::Form& form);

// The insert, change and delete buttons of a directory browse, side by
// side from the left edge at height y, each width wide, with their tips.
void AddRecordButtons(runtime::WindowDesc& d, long y, long width);

// The buttons of a form that call a routine of the form's own: an accepted
// one runs its routine; ?HELP is taken and does nothing; any other event
// is the scaler's. True: handled.
struct FormButton {
  const char* use;
  void (*run)(core::Form& form);
};
bool ButtonsOrScaler(core::Form& form, const runtime::Event& e, std::initializer_list<FormButton> buttons);

// The sheet ?CURRENTTAB of a directory window with its first tab.
void AddSheet(runtime::WindowDesc& d, runtime::Rect at, const char* tab, std::string_view text, int number);

// The search of a directory browse on its tab ?TAB:2: the prompt
// "Поиск:" and the locator entry bound to the name field.
void AddSearch(runtime::WindowDesc& d, const char* use, const files::Declaration& file, const char* field, int tip,
               runtime::Rect at);

// The sheet, the tab and controls placed on it.
runtime::ControlDesc OnTab(runtime::ControlDesc c, std::string_view tab);

// Handles the sheet's events of a browse (Accepted, NewSelection,
// TabChanging, Selected: RefreshBrowse) and ?HELP (RegetSelected).
bool SheetAndHelp(core::Browse& b, const runtime::Event& e, std::string_view sheet);

// The merge button of a directory browse: the selected record read again
// into the buffer as the source, the merge called with request 3, and the
// row removed when the merge answered 1.
void MergeFromBrowse(core::Browse& b, void (*connect)());

}  // namespace kest::inventory::detail
