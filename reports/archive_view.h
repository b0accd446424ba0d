// The report archive read back: the archive's list Browse_Archive ("Browse:
// Archive", "Архив отчетов" of the menu), an archived report shown in the
// print preview as it was printed (and printed again or saved as PDF from
// there), the removal of old archives, and the archiving of a printed report
// from the print dialog.
//
// Besides the archive's own files (archive.h) two files of the archive
// folder belong to this side: ARX, who archived each archive and of which
// report kind, and ARJ, the journal of removals of old archives. An archive
// without an ARX record (made before it existed) shows blank there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/page.h"
#include "platform/files/declaration.h"

namespace kest::reports {

extern std::string ArchiveFileName_ARX;
extern std::string ArchiveFileName_ARJ;
extern const files::Declaration ARX;  // kind, account and station of each archive
extern const files::Declaration ARJ;  // removals of old archives

// Sets the path variables of ARM, ARS, ARX and ARJ to the archive folder.
void SetArchiveIndexPaths();

// The pages of archive `archive` of report `report`, written as page files
// into `dir` (unpacked when the archive is packed). "" when every page was
// read; else what is wrong, for the message (a missing page file, a page
// that cannot be unpacked or read, fewer pages than the index records).
// `pages` then holds nothing.
std::string ExtractArchive(std::int32_t report, std::int32_t archive, const std::string& dir,
                           std::vector<std::string>& pages);

// Shows the archive in the print preview; printing there opens the print
// dialog over the archived pages. A damaged archive gives a message that
// names it and what is wrong. Returns false when it could not be shown.
bool ShowArchivedReport(std::int32_t report, std::int32_t archive);

// Removes every archive made before `day` (its index record, its ARX record
// and its page file) and journals the removal in ARJ, in one transaction
// over the index files. The number of archives removed, -1 when nothing
// could be removed (a message told why), as for anyone but an
// administrator (told 1528).
long RemoveArchivesBefore(long day);

// Archives the pages of a printed report with the kind's name and the
// account, without asking (packed, described by the report's name). 1 when
// archived.
long ArchivePrintedPages(const print::PageList& pages, std::string_view reportName, int landscape,
                         std::string_view kind);

// The kest.INI setting that gives the print dialog's "archive the report"
// its first value: [Archive] OnPrint=1.
bool ArchiveOnPrintDefault();

void Browse_Archive();

}  // namespace kest::reports
