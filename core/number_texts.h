// Numbers as the interface language writes them in the windows: Russian
// groups digits with a blank and takes a comma for the decimal point
// ("45 000,00", "40 960"), English a comma and a period ("45,000.00"); and
// the plural form a count takes ("1 страница", "2 страницы", "5 страниц";
// "1 page", "2 pages").
//
// Only what the windows show follows the language: a picture the program's
// windows give a number keeps its meaning but for the two separators it
// leaves as they come (comma grouping, a period as the point). A picture in
// a report file is printed as it is written (the engine formats it with
// datetime::Format), so a stored report never changes its figures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/datetime/picture.h"

namespace kest::core {

// The interface language writes numbers the Russian way (language 1).
bool RussianNumbers();

// The record with the language's separators where the picture leaves them
// as they come (comma grouping, period point); any other choice, and every
// other kind of picture, is kept.
datetime::PictureRecord LanguageSeparators(datetime::PictureRecord record);

// Text typed into a field of such a picture, read as the language writes
// it: in Russian a period stands for the point as well, when the text holds
// no comma ("45000.50" is 45 000,50, not 4 500 050).
std::string TypedInLanguage(std::string_view typed, const datetime::PictureRecord& record);

// A whole number grouped as the language writes it: "40 960", "40,960".
std::string GroupedNumber(std::int64_t n);

enum class PluralForm { One, Few, Many };
// The form a count of n takes: Russian one (1, 21, 101), few (2-4, 22-24),
// many (0, 5-20, 25-30, 11-14); English one for 1 and many for the rest.
PluralForm PluralOf(std::int64_t n);
// The same by the rule of the one language or the other.
PluralForm PluralOf(std::int64_t n, bool russian);

}  // namespace kest::core
