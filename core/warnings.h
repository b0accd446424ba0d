// Standard warnings: numbered messages built from texts of the language
// table, the caller's texts and the error of the failed operation, shown
// in the program's message box. Warnings 1, 3, 4, 5 and 22 end the
// program, warning 2 when it is answered No.
//
// SaveFileError keeps the error of a failed operation across the roll-back
// of its transaction, so that the next warning (of any thread) reports it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

// Characters of a warning's error part in a box; the reason of a refusal
// no wait mends (a server's) and where a damaged file is damaged follow it
// whole.
inline constexpr std::size_t kErrorPartWidth = 150;

// Returns the button pressed (OK 1, Yes 2, No 4, Abort 8, Retry 16,
// Cancel 64), 0 when the box was closed without a button; 2 for an
// answered warning 2; 0 for an unknown number, which shows nothing.
long ShowWarning(long id, std::string_view text1, std::string_view text2);
long ShowWarning(long id, std::string_view text);  // text1 empty, text2 = text
long ShowWarning(long id);
// The same box for callers that handle the failure themselves (a damaged
// report file must not end the program): never ends the program, and
// returns the button pressed for every number, warning 2 included.
long ShowWarningNoStop(long id, std::string_view text1, std::string_view text2);

// A program without windows (kest-import) prints its warnings as lines: the
// error part whole, never clipped to the box's width, the driver's detail
// after a warning that has no error part (what differs in a refused
// layout), nothing of a button to press ("Нажмите OK ..."), and a question
// with the answer its default button gives.
void SetCommandLineWarnings(bool lines);

void SaveFileError();
// Keeps the error of a failed system call (an errno value) for the next
// warning, for failures outside the file layer: the warning names it
// instead of an empty "[ (0)]".
void SaveSystemError(int error);

struct SavedFileError {
  long code = 0;  // 0: nothing saved
  std::string text;
  long driverCode = 0;
  std::string driverText;
};
SavedFileError SavedError();

// Where the warnings take the texts of their numbers; LangText unless
// replaced (a program without the language table gives fixed texts).
// nullptr goes back to LangText.
using WarningTexts = std::function<std::string(long number)>;
void SetWarningTexts(WarningTexts texts);

// Every text number the warnings use.
std::vector<long> WarningTextNumbers();
// Every warning number.
std::vector<long> WarningNumbers();

}  // namespace kest::core
