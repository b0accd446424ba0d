// How every window shows its numbered texts: the title, control texts,
// tips, status messages and menu items of a window description carry a
// text number, and the window takes the text of that number from the
// language table when it opens (the runtime asks the translator installed
// here). List formats are built from fixed pieces and numbered headers.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::core {

// LangText without its trailing blanks: the text as a window shows it.
std::string WindowText(long number);

// Makes WindowText the translator of every window as it opens and the text
// source of the message box. Called by the start routine.
void InstallWindowTexts();

// A piece of a list format: fixed layout text, or a column header given by
// its text number (header 0: the piece is fixed text only).
struct FormatPiece {
  std::string_view fixed;
  long header = 0;
};
// The format with every header replaced by its text, so that no single text
// has to hold a whole format:
//   TranslatedFormat({{"80L(2)|M~"}, {"", 1910}, {"~@s20@"}})
std::string TranslatedFormat(std::initializer_list<FormatPiece> pieces);
// The same for a list of a window description: its format as of now, and
// its pieces, so that the window takes its headers afresh as it opens. A
// description made once and kept still shows the language of each opening.
void SetListFormat(runtime::ControlDesc& list, std::initializer_list<FormatPiece> pieces);

// The number a default text carries in parentheses ("Буфер обмена(1011)",
// "(1033)&Мозаика", "&Поиск справки о(1038)..."): the first group of digits
// enclosed in "(" and ")"; 0 when there is none.
long TextMark(std::string_view text);

}  // namespace kest::core
