// The rights the inventory's commands need: changing the enterprise
// structure (core::right::Structure) and the directories
// (core::right::References). An administrator holds every right.
#pragma once

#include <string>

namespace kest::inventory {

// The logged-in user holds the right, or is an administrator.
bool HasRight(int right);

// The same, and when the user does not, says so: "Недостаточно прав: "
// followed by the right's name, in the program's message box. Callers
// refuse the command on false before anything is read or drawn.
bool RequireRight(int right);

// Why the logged-in user may not do what needs the right: "Недостаточно
// прав: " followed by the right's name; empty when he holds it. A form
// shows it for a record it shows read-only.
std::string RightRefusal(int right);

// The right's name as the account form shows it (texts 1514 to 1518).
std::string RightName(int right);

}  // namespace kest::inventory
