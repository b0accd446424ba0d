// The reference directories of the inventory: equipment types and kinds,
// vendors and the software catalogue, each a browse with its form, and
// the merges that fold a duplicate vendor, catalogue entry or type into
// another.
//
// The browses run on a thread of their own from the menu and the database
// toolbar, or, called with request 4, as the selectors of the item and
// installed-software forms on the form's thread. The forms take the entry
// contract of every form (call values, the record in the file's buffer),
// so the import wizards call them as the browses do and read the new
// identifier from the buffer after an answer 1.
#pragma once

#include <string>

namespace kest::inventory {

void Browse_Type();    // "Browse:Type"
void Update_Type();    // "Update:Type"
void Browse_TType();   // "Browse:TType"
void Update_TTYPE();   // "Update:TTYPE"
void Browse_Vend();    // "Browse:Vend"
void Update_Vend();    // "Update:Vend"
void Browse_SSoft();   // "Browse:SSoft"
void Update_SSoft();   // "Update:SSoft"
void Connect_Vend();   // "Connect:Vend"
void Connect_SSoft();  // "Connect:SSoft"
void Connect_Type();   // "Connect:Type"

// The error text of the last failed merge step, shown to the user.
extern std::string MergeErrorText;

// Registers the procedures above by name.
void RegisterDirectoryProcedures();

// The icon picker the type form asks for a type's icon: Browse_Icon unless
// replaced (tests); nullptr goes back to Browse_Icon.
using IconPicker = long (*)();
void SetIconPicker(IconPicker picker);

}  // namespace kest::inventory
