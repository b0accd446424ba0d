// Pieces the structure window and its forms share.
#pragma once

#include <string>

namespace kest::inventory {

// Calls a procedure by name with CallRequest 4 (select) and gives its
// answer; 2 when no such procedure is registered.
long CallByName(const char* procedure);

// A segment of an item identifier: the number as four digits with leading
// zeros (FORMAT(n, "n04")).
std::string ItemSegment(long n);

// The text in the program's message box, caption 17, stop icon, OK.
void StopMessage(long text);

// The request the running item form was called with, for its open routine.
struct FormRequest {
  long value = 0;
};
long CallRequestOfForm();

}  // namespace kest::inventory
