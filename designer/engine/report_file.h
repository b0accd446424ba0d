// Report files: one data file of the file layer (by convention "*.rpt")
// holding four tables, "Properties", "Bands", "Objects" and "Variables",
// addressed as the file's path, "\!" and the table name. The report kinds
// open them read-only and shared; the designer opens them read/write,
// denying writes to others, only while it reads or writes.
//
// Failures go to the report object's WarnHook with the standard warning
// numbers; none of them ends the program.
#pragma once

#include <string>
#include <string_view>

#include "platform/files/declaration.h"

namespace kest::designer {

class ReportJob;

// The four tables. Each thread has its own record buffers and open state,
// so a report read on one thread never disturbs a save on another.
extern const files::Declaration PRO;  // one record: kind, title, page, font, filter
extern const files::Declaration BAN;  // one record per band
extern const files::Declaration OBJ;  // one record per frame
extern const files::Declaration VAR;  // one record per user variable

inline constexpr std::string_view kBandsKey = "BAN::KEYBANDID";
inline constexpr std::string_view kObjectsKey = "OBJ::KEYOBJECTID";
inline constexpr std::string_view kVariablesKey = "VAR::KEYRESETON";

inline constexpr int kReportReadMode = 0x40;   // read-only, deny none
inline constexpr int kReportWriteMode = 0x22;  // read/write, deny write

// The table's name for a report file: "dir/x.rpt\!Properties".
std::string ReportTableName(std::string_view file, std::string_view table);
// Builds the four table names of the object's FILENAME.
void SetReportTableNames(std::string_view file);

// Opens one table with recovery (rebuilt keys, creation when allowed);
// true when it is open. Every failure is reported through WarnHook.
bool OpenReportTable(ReportJob& job, const files::Declaration& table, bool create, int mode);
// The four tables of FILENAME; OPENEDFILE := FILENAME when all are open.
bool ReportFileOpen(ReportJob& job, int mode);
bool ReportFileCreate(ReportJob& job);
void ReportFileClose(ReportJob& job);

// Reads the open file into the object (appending to BANDS, OBJECTS and
// USERVARIABLES, binding every variable); false, after warning 26, when a
// read failed: the object then holds only part of the report.
bool ReportFileLoad(ReportJob& job);
// What a load says of a layout beyond the limit (more than 255 bands or
// 10000 frames): a run would need gigabytes for it.
std::string LayoutTooLargeText();
// Writes the object into the open file as one transaction over the four
// tables (RESPONSE := 1); false, after warning 34 and a roll-back, when
// anything failed or the report does not fit the tables.
bool ReportFileSave(ReportJob& job);
// The save-as dialog, starting in SEARCHPATH, and a complete write into
// the chosen file; a cancel keeps FILENAME, a failed save keeps
// MODIFIEDFLAG.
bool SaveReportAs(ReportJob& job);

// name with the extension ext added or replacing its own (ext of 1 to 3
// characters without "."); a "." before the last "\" or "/" is no
// extension.
std::string EnsureExtension(std::string_view name, std::string_view ext);

}  // namespace kest::designer
