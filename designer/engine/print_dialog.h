// How a report is printed: the print dialog (copies, collation, which
// pages, odd or even pages, printing into a file), the printing of pages a
// run prepared, and the replacement of the total-pages mark in page files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "designer/engine/report_job.h"

namespace kest::designer {

// 1 when the user confirmed with OK and, when the object holds prepared
// pages, they were handed to the printer; 0 when the user cancelled or the
// pages could not be delivered (then warning 30 names the file or printer).
long ReportPrintDialog(ReportJob& job);

// Hands the pages chosen by PAGERANGES and PARITYOPTION (every page when
// the option is "All") from PRINTPREVIEWQUEUE to the print sink, in range
// order with repeats kept. False when the job could not be delivered
// (warning 30 through WarnHook); true when there was nothing to print.
bool PrintPreparedPages(ReportJob& job);

// The ranges of a page text such as "1,3,5-12". False when it is refused:
// `position` is then the 1-based character the cursor goes to (0: the
// text parses but holds no valid range, or is blank).
bool ParsePageRanges(std::string_view text, std::vector<PageRange>& ranges, std::size_t& position);

// Replaces in place every occurrence of `search` in the file by
// `replacement` cut or blank-padded to the search text's length. False
// (after the message "File can not be opened: ...") when the file cannot
// be opened.
bool ReplaceInFile(const std::string& file, std::string_view search, std::string_view replacement);

// Digits a page number may have in the page text.
inline constexpr std::size_t kMaxPageDigits = 9;

}  // namespace kest::designer
