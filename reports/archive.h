// The report archive: the printed pages of a report run kept as one
// numbered archive of that report in the archive folder. A main file
// numbers the reports (ARM), an index holds one record per archive (ARS),
// and each archive has a page file with one record per page (ARP) holding
// that page's file, optionally compressed by CompressFile. The reading side
// is archive_view.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/declaration.h"

namespace kest::reports {

// The files of the archive folder beside the page files.
inline constexpr std::string_view kArchiveMainFile = "ArchRptM.ARF";     // ARM
inline constexpr std::string_view kArchiveIndexFile = "ArchRptS.ARF";    // ARS
inline constexpr std::string_view kArchiveOwnersFile = "ArchRptX.ARF";   // ARX (archive_view.h)
inline constexpr std::string_view kArchiveJournalFile = "ArchRptJ.ARF";  // ARJ (archive_view.h)
inline constexpr std::string_view kArchiveLockFile = "ArchRptL.ARF";     // held by each archiving under way; empty

// Path variables of the three archive files (set at every archiving).
extern std::string ArchiveFileName_ARM;
extern std::string ArchiveFileName_ARS;
extern std::string ArchiveFileName_ARP;

extern const files::Declaration ARM;  // reports, one record per report name
extern const files::Declaration ARS;  // archives, one record per archive
extern const files::Declaration ARP;  // pages of one archive

// The archive folder: [Environment] DataArchiv of the program's settings
// file, relative to the program directory, the program directory itself
// when blank; always ending in '/'.
std::string ArchiveDir();

// Page file of archive `archive` of report `report`:
// ArchiveDir() + "00000012/00000003.ARF".
std::string ArchivePageFileName(std::int32_t report, std::int32_t archive);

// The archive's files that are there now: the four files above and every
// page file. Like the data files they are kept enciphered under the owner
// password (core/listed_owner_files.h lists them for the start and for a change
// of the password); the lock file holds no bytes.
std::vector<std::string> ArchiveFiles();

// Archives the page files `pages`. mode 2 offers compression (check box
// enabled and on); ask 1 always shows the dialog, ask 0 only when the
// description is blank. Returns 1 when every page was stored, else 0 (an
// archive that failed or was cancelled leaves no index record and no page
// file behind).
long ArchiveReport(const std::vector<std::string>& pages, int landscape, int mode, int ask,
                   std::string_view report_name, std::string_view description);

// The report and archive numbers of the last archive the calling thread
// completed ({0, 0} before any), for what is kept beside the archive.
struct ArchiveNumbers {
  std::int32_t report = 0;
  std::int32_t archive = 0;
};
ArchiveNumbers LastArchiveNumbers();

// How long one timer tick of the progress window goes on storing pages
// before the window is drawn again and a Cancel can be seen (at least one
// page a tick); the pages of one archive are stored in one transaction.
// Tests that follow the progress page by page set 0: one page a tick.
inline constexpr std::chrono::milliseconds kArchiveTickBudget{50};
void SetArchiveTickBudget(std::chrono::milliseconds budget);

}  // namespace kest::reports
