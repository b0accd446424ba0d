// The hand-over files W (runs), WS (software) and WH (devices).
//
// dranvel is their only writer; the import of kest reads them. Both
// programs use these declarations, so the layouts cannot drift apart.
//
// A run is one W record. Its life cycle:
//   provisional  RETURNCODE -1, COMPUTERNAME "***unknown***", start date
//                and time set: the collector is at work or stopped early;
//   final        RETURNCODE 0, computer name and operating system filled.
// A run is added already provisional, so a record that looks finished
// always is. WS and WH rows carry the run identifier in their ID field and
// appear all at once when their transaction commits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/declaration.h"

namespace kest::collector {

// Physical names, read at each open. A name may address a table inside one
// file ("h.tps!MAIN", "h.tps!SOFT", "h.tps!HARD").
extern std::string DataFileName_W;
extern std::string DataFileName_WS;
extern std::string DataFileName_WH;

// The hand-over password: the files are enciphered under it (ENCRYPT),
// and plain while it is empty. It is not the owner password of the data
// files: a workstation never holds that one. The files keep no verifier of
// it (no OWNER): a file made before it was set opens with or without it,
// as it always did, and a wrong one is told by the pages' own key check.
// The passwords before it are given with files::SetPreviousOwnerPasswords.
extern std::string HandOverOwner;
inline constexpr unsigned kHandOverAttributes = files::kEncrypt | files::kCreate | files::kThread;

extern const files::Declaration W;
extern const files::Declaration WS;
extern const files::Declaration WH;

// Field widths, in characters.
inline constexpr std::uint16_t kComputerNameWidth = 40;
inline constexpr std::uint16_t kOsWidth = 40;
inline constexpr std::uint16_t kSoftwareTextWidth = 1024;
inline constexpr std::uint16_t kDeviceTextWidth = 1024;
// What the collector writes at most: the registry is read into 1024 bytes
// (one for the terminator) and the device list keeps 255 per field.
inline constexpr std::size_t kSoftwareValueLimit = 1023;
inline constexpr std::size_t kDeviceValueLimit = 255;

// A text as the collector stores it: every control character (00h-1Fh and
// 7Fh) becomes "?".
std::string HandOverClean(std::string_view text);
// A text field of the current record of a hand-over file as kest takes it:
// trailing blanks removed and control characters replaced as the collector
// replaces them. A file another program wrote may hold escape sequences
// that would act, not show, wherever the name is shown or printed.
std::string HandOverText(const files::Declaration& file, std::string_view field);

inline constexpr std::int32_t kRunUnderWay = -1;  // W:RETURNCODE of a provisional run
inline constexpr std::int32_t kRunFinished = 0;
inline constexpr const char* kUnknownComputer = "***unknown***";

// The WH row of a Linux computer's own identity: WH:KEY is this key and
// WH:HARDWAREKEY this prefix followed by the serial number the firmware
// gave (nothing after it when the serial is unknown).
inline constexpr const char* kSystemDeviceKey = "dmi-system";
inline constexpr const char* kSystemHardwarePrefix = "DMI\\SYSTEM\\";

}  // namespace kest::collector
