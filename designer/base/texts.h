// The report designer's texts and switches. Every text a designer window
// shows comes from ReportKitText: the English or Russian text as passed, or
// the texts file "ZRM_NLS.ini", which the program rewrites at every start
// from its language table. The designer's own settings are kept in the
// system profile (a settings file named by an empty name), section
// "Vantrelle".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kest::designer {

// The language word: "English" until the program first uses the designer,
// "Russian", or any other word (the program stores "Other"), which reads
// the texts file. Compared case-sensitively, trailing blanks ignored.
extern std::string ReportKitLanguage;
inline constexpr std::size_t kLanguageWordLength = 7;
bool LanguageIs(std::string_view word);

// The designer's switches, bound to the Options menu of its frame: layout
// units in half millimetres, the property box, display pictures instead of
// formulas. 0 off, anything else on.
extern long Metrics;
extern long ShowPropertyBox;
extern long ShowMask;

inline constexpr std::string_view kSystemProfile = "";  // the empty name
inline constexpr std::string_view kDesignerSection = "Vantrelle";
inline constexpr std::size_t kMaxTextValue = 511;  // characters of a text from the file

// A section or key name as the settings files take it: at most 63
// characters.
std::string ProfileName(std::string_view name);

std::string ReportKitText(std::string_view english, std::string_view russian, std::string_view key,
                          std::string_view section);

// Why a designer window refused what the user asked, by the text number of
// the program's language table: the kit's own languages give their text,
// any other word the table's.
std::string RefusalText(long number);

// What the windows call a report kind ("Структура предприятия") instead of
// the name a report file stores ("ZRM:Report:Tree"). The program tells the
// title of each kind it knows; a kind never told is shown by its name.
// A source of titles, when one is set, answers first, in the language
// shown at the moment of asking: the designer may be opened on any path
// and after a change of language, and never shows a stale or raw name
// where the program knows the kind.
void SetReportKindTitle(std::string_view kind, std::string_view title);
void SetReportKindTitleSource(std::function<std::string(std::string_view kind)> source);
std::string ReportKindTitle(std::string_view kind);

// plain: the value of key, or default_value when the key is missing; never
// writes. Otherwise the value when it is not blank, else default_value is
// written and returned. system: the system profile, file ignored.
std::string ProfileReadOrCreate(std::string_view file, std::string_view default_value, std::string_view key,
                                std::string_view section, bool plain, bool system);

// Metrics from "Metrics" of "Vantrelle": "YES" or "NO" in any case; any
// other value is replaced by "No" under the word "English", else by "Yes".
void LoadMetricsSetting();

}  // namespace kest::designer
