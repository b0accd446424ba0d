// The program's settings file (kest.INI beside the program) and the
// settings-file operations every window uses on it.
//
// The file keeps the station's interface settings ([Interface] Language,
// Debug), the archive directory ([Environment] DataArchiv) and one section
// per window for its place. A missing, unreadable or malformed file reads as
// all defaults; no failure is shown to the user.
#pragma once

#include <string>
#include <string_view>

namespace kest::core {

// Path of the settings file: the program directory and "kest.INI" (set by
// the start routine). Process-wide.
extern std::string SettingsFile;

// The value of key in section of file, or default_value when the file,
// section or key is missing. A file named without a directory lies in the
// profile directory (docs/settings.md).
std::string GETINI(std::string_view section, std::string_view key,
                   std::string_view default_value, std::string_view file);
// The value read as a number (text that is not a number reads as 0).
long GetIniNumber(std::string_view section, std::string_view key, long default_value,
                  std::string_view file);
// Text of a settings value as a number, as GetIniNumber takes it.
long IniNumber(std::string_view text);

// Writes the key, creating the file and section as needed. Returns false
// when the file could not be written (it is then left as it was); callers
// that have nothing to tell the user may ignore it.
bool WriteIni(std::string_view section, std::string_view key, std::string_view value,
              std::string_view file);
bool WriteIni(std::string_view section, std::string_view key, long value, std::string_view file);

// Writes the key with default_value into SettingsFile when it is missing or
// blank.
void EnsureIniKey(std::string_view section, std::string_view key, std::string_view default_value);

}  // namespace kest::core
