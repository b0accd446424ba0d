// Names the collector derives: its settings file from its own path, and the
// reading of the [CFG] HALT switch.
#pragma once

#include <string>
#include <string_view>

namespace kest::collector {

// The part of `name` before its last '.', with the part after it in
// `extension`. A name without a '.' is returned whole and is also its own
// extension; a name ending in '.' has an empty extension.
std::string SplitFileName(std::string_view name, std::string* extension);

// The settings file of a program: its path with the extension of the last
// path component replaced by ".ini" (appended when it has none). Dots in
// directory names are left alone: "/opt/a.b/dranvel" -> "/opt/a.b/dranvel.ini".
std::string SettingsPathFor(std::string_view program_path);

// True when the HALT value lets the collector run: the trimmed value is the
// whole number 0 ("0", "00", "+0"). Anything else, blank or unreadable
// included, stops it.
bool HaltAllowsRun(std::string_view value);

}  // namespace kest::collector
