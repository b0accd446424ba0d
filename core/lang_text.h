// Texts by number: every text the program shows is looked up in the
// language table (STR, the file "resource.dat" beside the program) in the
// chosen language, falling back to language 1.
#pragma once

#include <cstddef>
#include <string>

namespace kest::core {

// Language of the texts: 1 Russian, 2 the second language. Set at start
// from the settings file.
extern long LanguageNumber;
// The language tag of a language of the table: "ru" for 1, "en" for 2 (the
// second language's texts are English); empty for any other number.
std::string LanguageTag(long number);
// Not 0: every text comes back as "#n#text", so a person can see which
// number a window shows.
extern long DebugTexts;

inline constexpr std::size_t kTextWidth = 200;  // characters of STR:DATA
inline constexpr char kMissingTextPrefix[] = "INTERNAL ERROR - NOT FOUND MESSAGE STRING :";

// The text of number in LanguageNumber, else in language 1, else the
// missing-text notice followed by the number; at most 200 characters.
// Opens the language table on first use and leaves it open. Safe to call
// from every thread: the table's one record buffer is read under a guard.
std::string LangText(long number);

// The plain message of a language table that cannot be used:
// "Program stop: Cann't find resource file " and the table's path.
std::string MissingLanguageTableText();
// Shows that message in the runtime's own box (the program's box takes its
// texts from the very table that is missing) and ends the program with
// level 1 and "Critical error!".
[[noreturn]] void StopForMissingLanguageTable();
// The same stop for a language table that is there but cannot be read
// (damaged, locked, not a data file): the box names the file and the error.
[[noreturn]] void StopForUnreadableLanguageTable();

// Makes every window translate its numbered texts through LangText as it
// opens.
void InstallWindowTranslation();

}  // namespace kest::core
