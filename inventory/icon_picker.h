// The icon picker Browse_Icon ("Browse:Icon"): the pictures of the icon
// library "icon.dll" beside the program, one row each, and the number of
// the one the user chooses.
#pragma once

namespace kest::inventory {

// The chosen picture's number (1 to 106), or 0 when the user closed the
// picker without choosing or icons are switched off (then no window opens).
// CallResponse is 2 afterwards in every case.
long Browse_Icon();

// Thread entry of the menu and the toolbar: browses the library and drops
// the result.
void Start_Browse_Icon();

}  // namespace kest::inventory
