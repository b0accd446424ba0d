// The designer's global part, set up once when the program starts and torn
// down when it ends (ReportKitModuleInit), and three helpers the designer
// and engine share: CAPITALIZE's work, an environment variable as text and
// the search of a file along a first folder and PATH.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::designer {

inline constexpr std::string_view kDesignerVersion = "1.2";

// The launch values the report manager hands to a report launcher.
extern std::string LaunchReportFile;    // STRING(80)
extern std::string LaunchReportFolder;  // STRING(128)

// The table names of the report file being read or written (STRING(300)).
extern std::string PropertiesTableName;
extern std::string BandsTableName;
extern std::string ObjectsTableName;
extern std::string VariablesTableName;

// Built at start-up: the designer frame (bound to ShowPropertyBox, ShowMask
// and Metrics) and the about window.
extern std::unique_ptr<runtime::Window> RFormatter;
extern std::unique_ptr<runtime::Window> DesignerAboutWindow;

// closing false: builds the test report structures, blanks the table names
// and launch values, builds RFormatter, blanks the property box values and
// builds the about window, then runs the registered module hooks. closing
// true: the hooks, then releases the about window, RFormatter and the two
// test report structures, in that order.
void ReportKitModuleInit(bool closing);

// Registers every procedure of the designer that is started by name, and
// installs the windows other windows reach through a hook (the picture
// wizard, the dictionary window as their name search) and the designer
// as the one EditReport opens.
void RegisterDesignerProcedures();

// Other parts of the designer that keep global state (the report file's
// record buffers) clear it at start-up and close-down through a hook.
using ReportKitModuleHook = std::function<void(bool closing)>;
void AddReportKitModuleHook(ReportKitModuleHook hook);

// Every word's first letter in upper case, every other letter in lower case;
// a letter is what has an upper and a lower case (Cyrillic too); "'" and
// "`" do not end a word, any other character does. Trailing blanks stay.
std::string CapitalizeWords(std::string_view text);
// CAPITALIZE(text) as the expression evaluator binds it.
std::string Capitalize(std::string_view text);

// The variable named by the first 63 characters of name; blank when it is
// not set or its value has 512 characters or more.
std::string GetEnvironmentText(std::string_view name);

// The file as given when it exists; else its base name (after the last "\",
// "/" or ":") in the first folder (unless without_first_folder) and then in
// each folder of PATH (split at ":"), the first that exists; else the name
// as given. "\" is read as "/". A candidate longer than 127 characters is
// skipped.
std::string FindFileOnPath(std::string_view first_folder, std::string_view file, bool without_first_folder);

}  // namespace kest::designer
