// Pieces the structure window and its forms share.
#pragma once

#include <string>
#include <string_view>

#include "core/form.h"
#include "platform/files/files.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::inventory {

// Calls a procedure by name with CallRequest 4 (select) and gives its
// answer; 2 when no such procedure is registered.
long CallByName(const char* procedure);

// The directory entry whose idField holds id, read into d's buffer by
// key; the buffer blank when there is none.
void ReadEntry(const files::Declaration& d, const char* key, const char* idField, const files::Value& id);

// Calls a directory's selector from the item form (CallByName): the item's
// buffer and its asset record's, with their watches, are kept across the
// call, which may read and write the same files. The selector's answer.
long CallSelectorKeepingItem(const char* selector);

// A segment of an item identifier: the number as four digits with leading
// zeros (FORMAT(n, "n04")).
std::string ItemSegment(long n);

// The text in the program's message box, caption 17, stop icon, OK.
void StopMessage(long text);

// An entry of an item's form: its tip and its message by one number.
runtime::ControlDesc FormEntry(std::string_view use, runtime::Rect at, std::string_view picture, int tip,
                               runtime::Binding variable);

// The events after which an item's form shows its looked-up records anew
// (focus back, a new size, another tab): reread reads them, the scaler has
// its turn, the window is drawn. False when e is none of them; else handled
// is what the form's event handler answers.
bool RereadOn(core::Form& form, const runtime::Event& e, void (*reread)(), bool& handled);

// The close-down of an item's form: the scaler let go, and a record written
// raises the refresh counter again, so a station that rebuilt its lists
// between the OK and the write still sees it.
void LeaveItemForm(core::Form& form);

// The request the running item form was called with, for its open routine.
struct FormRequest {
  long value = 0;
};
long CallRequestOfForm();

}  // namespace kest::inventory
