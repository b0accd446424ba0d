// A report's records written for a spreadsheet: a CSV file in UTF-8 with a
// byte-order mark (so spreadsheet programs read Cyrillic right), a header
// row of the column names, every field quoted as RFC 4180 has it (quotes
// doubled, line breaks kept inside the quotes) and CRLF at each row's end.
// The file is written into a temporary file beside it and renamed, so a
// kill leaves the old file or the whole new one.
#pragma once

#include <string>
#include <string_view>

#include "designer/engine/report_job.h"

namespace kest::reports {

// The whole file's bytes.
std::string CsvText(const designer::RecordRows& records);
// Writes the file; false when it could not be written (errno tells why).
bool WriteCsvFile(const std::string& path, const designer::RecordRows& records);

// From the preview: asks for the file with the save dialog (starting from
// `suggested`), writes it, and says so when it could not.
void ExportRecords(const designer::RecordRows& records, std::string_view suggested);

}  // namespace kest::reports
