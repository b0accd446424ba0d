// Start-up and close-down of kest. The start routine prepares what every
// other procedure relies on (program directory, language table, settings
// file, the program's own message box, the locale and the platform's own
// texts from the language table) and runs the main frame; when the frame
// returns, the program ends.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kest::core {

// ---- process-wide values set at start ------------------------------------------
// The program directory, ending in '/'. (LanguageFile lives with the data
// dictionary, SettingsFile with the settings file.)
extern std::string ProgramDir;

// Values whose initial value is not 0.
extern long ShowIcons;       // the show-icons switch of the main frame's menu: 1
extern long ShowWizardMenu;  // the wizard menu's "show at next start" box: 1
extern long ClipboardCut;    // the hardware clipboard holds a cut: 1

// The hardware clipboard: one entry per copied equipment item, an item
// before its descendants, shared by every structure window of the process.
struct ClipboardEntry {
  std::string Q_C_NAME;           // type name and item name, as shown
  long Q_C_ICON = 0;              // list icon
  long Q_C_TREELEVEL = 0;         // level below the first entry: 0, 1, ...
  std::string Q_C_ID;             // HRD:ID
  std::string Q_C_TYPE;           // left blank
  long Q_C_HID = 0;               // HRD:HID
  std::string Q_C_TYPE_ID;        // HRD:TYPE:ID
  long Q_C_VEND_ID = 0;           // HRD:VEND:ID
  std::string Q_C_FMAN;           // HRD:FMAN
  std::string Q_C_SNO;            // HRD:SNO
  long Q_C_ARC = 0;               // HRD:ARC
  std::string Q_C_REM;            // HRD:REM
  std::string Q_C_HRD_NAME;       // HRD:NAME
  std::string Q_C_COMPUTERNAME;   // HRD:COMPUTERNAME
  long Q_C_REALICON = 0;          // HRD:ICON as stored
};
extern std::vector<ClipboardEntry> ClipboardQueue;
extern long ClipboardChanges;  // raised by one on every change of the clipboard's contents

inline constexpr std::string_view kLanguageFileName = "resource.dat";
inline constexpr std::string_view kSettingsFileName = "kest.INI";
// The name under which the start routine is registered.
inline constexpr std::string_view kStartProcedure = "Kest:Start";

// ---- the locale and the platform's own texts ----------------------------------
// What SetLanguageLocale took from the language table: the values the
// platform's locale keys hold, as text.
struct PlatformTexts {
  long charset = 0;          // text 99
  std::string kvnCase;       // text 95: upper-case and lower-case letters
  std::string kvnCharset;    // text 96
  std::string kvnColSeq;     // text 97: collating sequence
  std::string kvnMonth;      // text 94: long month names
  std::string kvnMon;        // text 93: short month names
  std::string kvnAmPm;       // text 98
  std::string kvnButton;     // texts 1, 3, 4, 5, 6, 7, 2, 8 joined by ","
  std::string kvnLfn = "OFF";
  std::map<int, std::string> messages;  // platform message number -> text
};
const PlatformTexts& CurrentPlatformTexts();

// The 170 platform message numbers in ascending order; message i takes
// text 200 + i.
const std::vector<int>& PlatformMessageNumbers();

// Sets the character set, the locale (month names, day-period markers), the
// standard button texts and the platform's own messages (the file-error
// texts among them) from the language table. Runs before the settings are
// read, so these are always the texts of language 1.
void SetLanguageLocale();

// Makes the runtime show pictures ("@n04", "@d6.") through the day-and-time
// layer.
void InstallPictures();

// ---- the start routine -------------------------------------------------------------
// Runs once on the program's first thread and returns when the main frame
// has returned. A missing language table ends the program with exit level 1.
void StartProgram();

// Registers the start routine and every procedure of the application core
// that the menu and the tests start by name.
void RegisterCoreProcedures();

// The program's end: frees the process-wide queues.
void EndProgram();

}  // namespace kest::core
