// A computer's name in the 40 characters that the hand-over files and the
// equipment items keep of it (W:COMPUTERNAME, HRD:COMPUTERNAME). Linux
// allows host names of 64 characters and more, and names that agree in
// their first 40 characters must not become one computer: a longer name
// is kept shortened, ending in a short hash of the whole name, so distinct
// names stay distinct and the same name always gives the same 40
// characters. Shared by the collector of every system and by kest; no
// call of the system's own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kest::collector {

inline constexpr std::size_t kKeptNameWidth = 40;        // characters of W:COMPUTERNAME
inline constexpr std::size_t kShortNameHashDigits = 8;   // hexadecimal digits at the end
inline constexpr std::size_t kShortNamePrefix = kKeptNameWidth - 1 - kShortNameHashDigits;  // 31
inline constexpr char kShortNameMark = '~';

// The name as it is kept: as the files keep text (a character that
// Windows-1251 lacks is "?") and without trailing blanks; when it has more
// than 40 characters, its first 31 characters, "~" and 8 hexadecimal digits
// (small letters) of the FNV-1a hash (32 bits) of the whole name's key form
// (its upper case, in UTF-8). Names that differ only in letter case give
// the same name, as the name keys see them.
std::string ShortComputerName(std::string_view whole);

// Whether a kept name of 40 characters ends in "~" and 8 hexadecimal
// digits, as ShortComputerName makes it (a name given that form by hand is
// taken for one too).
bool LooksShortened(std::string_view kept);

// Whether whole is the name that kept was made from.
bool ShortenedFrom(std::string_view kept, std::string_view whole);

// The device row that carries the whole name of a computer whose name has
// 40 characters or more (WH:KEY kNameDeviceKey, WH:HARDWAREKEY
// kNameHardwarePrefix and the whole name, every other field blank and
// WH:PROBLEM 0): kest shows the whole name, and tells a name of exactly 40
// characters from one an older collector cut to 40. Its description is
// blank, so no import or wizard takes it for a device.
inline constexpr const char* kNameDeviceKey = "computer-name";
inline constexpr const char* kNameHardwarePrefix = "NAME\\";
bool NeedsNameRow(std::string_view whole);
// The whole name that a row's hardware key carries; nothing for another key.
std::optional<std::string> NameOfRow(std::string_view key, std::string_view hardwareKey);

}  // namespace kest::collector
