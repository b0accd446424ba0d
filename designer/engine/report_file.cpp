// The report file's tables, their opening with recovery, and the
// extension rule. Reading and writing a report are in report_io.cpp.
#include "designer/engine/report_file.h"

#include "designer/base/startup.h"
#include "designer/engine/report_job.h"
#include "platform/files/files.h"
#include "platform/text/text.h"

namespace kest::designer {

using files::FieldType;

// `path` points at a variable and holds no fixed name, so SetReportTableNames has to run before
// the table is opened; the same goes for the three tables below. There is no key because the table
// holds a single record. A change to a field's type, size or place changes the layout of the
// stored table, and files::Open reports a mismatch as kBadLayout.
const files::Declaration PRO{
    .label = "PRO",
    .message_name = "Properties",
    .path = &PropertiesTableName,
    .attributes = files::kCreate | files::kReclaim | files::kThread,
    .fields = {{.name = "PRO::REPORTTYPE", .type = FieldType::String, .size = 32},
               {.name = "PRO::REPORTNAME", .type = FieldType::String, .size = 64},
               {.name = "PRO::LANDSCAPEFLAG", .type = FieldType::Byte},
               {.name = "PRO::PAPERWIDTH", .type = FieldType::Long},
               {.name = "PRO::PAPERHEIGHT", .type = FieldType::Long},
               {.name = "PRO::LEFTINDENT", .type = FieldType::Long},
               {.name = "PRO::RIGHTINDENT", .type = FieldType::Long},
               {.name = "PRO::TOPINDENT", .type = FieldType::Long},
               {.name = "PRO::BOTTOMINDENT", .type = FieldType::Long},
               {.name = "PRO::FONTNAME", .type = FieldType::String, .size = 32},
               {.name = "PRO::FONTSIZE", .type = FieldType::Byte},
               {.name = "PRO::FONTCOLOR", .type = FieldType::Long},
               {.name = "PRO::FONTSTYLE", .type = FieldType::Long},
               {.name = "PRO::FILTER", .type = FieldType::String, .size = 1024}},
    .keys = {}};

// The primary key joins page and band number, so a band number has to be unique only within its
// page. Texts are stored at fixed sizes: a band expression has 255 bytes of room.
const files::Declaration BAN{
    .label = "BAN",
    .message_name = "Bands",
    .path = &BandsTableName,
    .attributes = files::kCreate | files::kReclaim | files::kThread,
    .fields = {{.name = "BAN::PAGEID", .type = FieldType::UShort},
               {.name = "BAN::BANDID", .type = FieldType::Long},
               {.name = "BAN::PARENTID", .type = FieldType::Long},
               {.name = "BAN::BANDTYPE", .type = FieldType::Byte},
               {.name = "BAN::BREAKLEVEL", .type = FieldType::Byte},
               {.name = "BAN::XPOSITION", .type = FieldType::Long},
               {.name = "BAN::WIDTH", .type = FieldType::Long},
               {.name = "BAN::HEIGHT", .type = FieldType::Long},
               {.name = "BAN::FONTNAME", .type = FieldType::String, .size = 32},
               {.name = "BAN::FONTSIZE", .type = FieldType::Byte},
               {.name = "BAN::FONTCOLOR", .type = FieldType::Long},
               {.name = "BAN::FONTSTYLE", .type = FieldType::Long},
               {.name = "BAN::BANDEXPRESSION", .type = FieldType::String, .size = 255},
               {.name = "BAN::PAGEBEFORE", .type = FieldType::Byte},
               {.name = "BAN::PAGEAFTER", .type = FieldType::Byte},
               {.name = "BAN::WITHPRIOR", .type = FieldType::Byte},
               {.name = "BAN::WITHNEXT", .type = FieldType::Byte}},
    .keys = {{.name = "BAN::KEYBANDID",
              .flags = files::kPrimary | files::kNoCase,
              .components = {"BAN::PAGEID", "BAN::BANDID"}}}};

// The primary key groups the frames by page and band, then by their own number, so reading along
// it gives each band's frames together. BANDID is a single byte here, so a frame can refer to band
// numbers up to 255.
const files::Declaration OBJ{
    .label = "OBJ",
    .message_name = "Objects",
    .path = &ObjectsTableName,
    .attributes = files::kCreate | files::kReclaim | files::kThread,
    .fields = {{.name = "OBJ::PAGEID", .type = FieldType::UShort},
               {.name = "OBJ::BANDID", .type = FieldType::Byte},
               {.name = "OBJ::OBJECTID", .type = FieldType::Long},
               {.name = "OBJ::XPOSITION", .type = FieldType::Long},
               {.name = "OBJ::YPOSITION", .type = FieldType::Long},
               {.name = "OBJ::WIDTH", .type = FieldType::Long},
               {.name = "OBJ::HEIGHT", .type = FieldType::Long},
               {.name = "OBJ::FILLCOLOR", .type = FieldType::Long},
               {.name = "OBJ::BORDERCOLOR", .type = FieldType::Long},
               {.name = "OBJ::TOPBORDER", .type = FieldType::Byte},
               {.name = "OBJ::BOTTOMBORDER", .type = FieldType::Byte},
               {.name = "OBJ::LEFTBORDER", .type = FieldType::Byte},
               {.name = "OBJ::RIGHTBORDER", .type = FieldType::Byte},
               {.name = "OBJ::LINEWIDTH", .type = FieldType::String, .size = 1},
               {.name = "OBJ::NAME", .type = FieldType::String, .size = 40},
               {.name = "OBJ::PICTURE", .type = FieldType::String, .size = 20},
               {.name = "OBJ::CONTENTS", .type = FieldType::String, .size = 255},
               {.name = "OBJ::SPLITENABLE", .type = FieldType::Byte},
               {.name = "OBJ::ALIGNMENTH", .type = FieldType::Byte},
               {.name = "OBJ::ALIGNMENTV", .type = FieldType::Byte},
               {.name = "OBJ::FONTNAME", .type = FieldType::String, .size = 32},
               {.name = "OBJ::FONTSIZE", .type = FieldType::Byte},
               {.name = "OBJ::FONTCOLOR", .type = FieldType::Long},
               {.name = "OBJ::FONTSTYLE", .type = FieldType::Long},
               {.name = "OBJ::OFFSETLEFT", .type = FieldType::Short},
               {.name = "OBJ::OFFSETRIGHT", .type = FieldType::Short},
               {.name = "OBJ::OFFSETTOP", .type = FieldType::Short},
               {.name = "OBJ::OFFSETBOTTOM", .type = FieldType::Short},
               {.name = "OBJ::OFFSETBETWEEN", .type = FieldType::Short}},
    .keys = {{.name = "OBJ::KEYOBJECTID",
              .flags = files::kPrimary | files::kNoCase,
              .components = {"OBJ::PAGEID", "OBJ::BANDID", "OBJ::OBJECTID"}}}};

// The key allows duplicates because several variables may be reset at the same place; it orders
// the records by RESETON and does not identify one.
const files::Declaration VAR{
    .label = "VAR",
    .message_name = "Variables",
    .path = &VariablesTableName,
    .attributes = files::kCreate | files::kReclaim | files::kThread,
    .fields = {{.name = "VAR::FIELDNAME", .type = FieldType::String, .size = 64},
               {.name = "VAR::FIELDTOTOTAL", .type = FieldType::String, .size = 512},
               {.name = "VAR::TOTALTYPE", .type = FieldType::Byte},
               {.name = "VAR::EVALUATEON", .type = FieldType::Long},
               {.name = "VAR::RESETON", .type = FieldType::Long}},
    .keys = {{.name = "VAR::KEYRESETON",
              .flags = files::kDup | files::kNoCase,
              .components = {"VAR::RESETON"}}}};

namespace {

// The warning numbers handed to WarnHook together with the table's name. kOpenFailed is the
// closing warning of OpenReportTable and can follow one of the others.
constexpr long kInvalidDeclaration = 1, kRebuildKeys = 2, kRebuildFailed = 3, kTableNotFound = 4,
               kCreatedNotOpened = 5, kOpenFailed = 30;

// Opening, creating and closing walk this list in this order. A table added here also needs its
// name set in SetReportTableNames.
const files::Declaration* const kTables[] = {&PRO, &BAN, &OBJ, &VAR};

}  // namespace

// Trailing blanks of the file name are cut first, since they would otherwise end up in front of
// the separator. In the source "\\!" is the two characters "\!".
std::string ReportTableName(std::string_view file, std::string_view table) {
  return std::string(text::TrimRight(file)) + "\\!" + std::string(table);
}

// Points all four declarations at one report file by filling the variables their `path` members
// refer to.
void SetReportTableNames(std::string_view file) {
  PropertiesTableName = ReportTableName(file, "Properties");
  BandsTableName = ReportTableName(file, "Bands");
  ObjectsTableName = ReportTableName(file, "Objects");
  VariablesTableName = ReportTableName(file, "Variables");
}

// Tries a plain open first and then one recovery chosen by the error: create, rebuild the keys, or
// just warn. The recovery branches do not return; the check at the end decides whether the table
// is open, so a successful recovery may still have given a warning on its way.
bool OpenReportTable(ReportJob& job, const files::Declaration& table, bool create, int mode) {
  files::Open(table, mode);
  int error = files::ErrorCode();
  const std::string name = files::Name(table);
  // A table that is already open counts as success, so the call may be repeated.
  if (error == files::kNoError || error == files::kAlreadyOpen) return true;
  if (error == files::kFileNotFound) {
    if (create) {
      // Creation is tried only after the open found no table, so an existing one is not emptied. A
      // failed creation is warned about, and the open that follows is tried all the same.
      files::Create(table);
      if (files::ErrorCode() != 0) job.WarnHook(kTableNotFound, name);
      files::Open(table, mode);
      if (files::ErrorCode() != 0) job.WarnHook(kCreatedNotOpened, name);
    } else {
      job.WarnHook(kTableNotFound, name);
    }
  } else if (error == files::kBadLayout) {
    job.WarnHook(kInvalidDeclaration, name);
  } else if (error == files::kRebuildKeys) {
    // The hook's answer matters here: a nonzero value allows the rebuild, 0 leaves the keys alone.
    // The table is opened again only if no error stands afterwards.
    if (job.WarnHook(kRebuildKeys, name) != 0) files::Build(table);
    if (files::ErrorCode() != 0) {
      job.WarnHook(kRebuildFailed, name);
    } else {
      files::Open(table, mode);
    }
  }
  // Reads the error state again, because the recovery above may have changed it. Errors with no
  // branch of their own, such as a refused access, arrive here unchanged and get just the closing
  // warning.
  error = files::ErrorCode();
  if (error == files::kNoError || error == files::kAlreadyOpen) return true;
  // A report file that cannot be opened ends only this report, never the
  // program: the answer to the warning changes nothing.
  job.WarnHook(kOpenFailed, name);
  files::Close(table);
  return false;
}

// Opens existing tables without creating missing ones. The names are set first because the
// declarations read them. After a failure the tables opened before it stay open until
// ReportFileClose.
bool ReportFileOpen(ReportJob& job, int mode) {
  SetReportTableNames(job.FILENAME);
  bool ok = true;
  for (const files::Declaration* table : kTables) {
    if (!OpenReportTable(job, *table, false, mode)) {
      ok = false;
      break;  // one failed table is warned about once, not four times
    }
  }
  job.OPENEDFILE = job.FILENAME;
  return ok;
}

// The same walk in read/write mode with creation allowed. Tables already in the file are opened
// with their records, so this does not by itself give an empty report.
bool ReportFileCreate(ReportJob& job) {
  SetReportTableNames(job.FILENAME);
  bool ok = true;
  for (const files::Declaration* table : kTables) {
    if (!OpenReportTable(job, *table, true, kReportWriteMode)) {
      ok = false;
      break;
    }
  }
  job.OPENEDFILE = job.FILENAME;
  return ok;
}

// Closes the whole list, whichever tables were open, and clears OPENEDFILE so that the job no
// longer names an open file.
void ReportFileClose(ReportJob& job) {
  for (const files::Declaration* table : kTables) files::Close(*table);
  job.OPENEDFILE.clear();
}

// With "rpt", "x" and "x.txt" both become "x.rpt", while "X.RPT" stays as typed because the
// comparison ignores case. Trailing blanks of the name are cut in each case.
std::string EnsureExtension(std::string_view name, std::string_view ext) {
  const std::string clipped(text::TrimRight(name));
  const std::string e(text::TrimRight(ext));
  // An extension that is empty, too long or has a dot is not applied; the name comes back without
  // it.
  if (e.empty() || text::Length(e) > 3 || e.find('.') != std::string::npos) return clipped;
  const std::string dotted = "." + e;
  if (clipped.size() >= dotted.size() &&
      text::Upper(clipped.substr(clipped.size() - dotted.size())) == text::Upper(dotted)) {
    return clipped;
  }
  // Looks backwards for the last dot and stops at a separator, so "dir.a/x" becomes "dir.a/x.rpt"
  // and the folder's dot is left alone. The test `i-- > 0` counts the unsigned index down to 0
  // without wrapping and skips the loop for an empty name.
  for (std::size_t i = clipped.size(); i-- > 0;) {
    const char c = clipped[i];
    if (c == '\\' || c == '/') break;
    if (c == '.') return clipped.substr(0, i) + dotted;
  }
  return clipped + dotted;
}

}  // namespace kest::designer
