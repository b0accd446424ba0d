// The print preview: the pages of a finished report run, one at a time at
// a chosen zoom or several in an overview grid, with marks on the pages to
// print, the preview's print dialog (which cuts the page list down to the
// chosen pages and repeats it for the copies) and, where the caller allows
// it, archiving of the pages.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::reports {

struct PreviewArguments {
  int archiveBar1 = 0;  // any of the three bars set: no archiving
  int landscape = 0;    // stored with an archive
  int archiveBar2 = 0;
  int startOverview = 1;
  int startZoom = 0;    // 1 to 8: the zoom choice to start with when not in the overview
  int archiveBar3 = 0;
  int archiveMode = 0;  // 0 none; 2 with compression offered; other: without compression
  std::string reportName{};
  // Writes the run's records for a spreadsheet (File menu and button);
  // empty: no export offered.
  std::function<void()> exportRecords{};
  // Called before a page file other than the first is read: a caller that
  // writes its page files as they are shown writes it then. Only for a
  // preview that does not archive (an archive reads every file).
  std::function<void(const std::string&)> ensurePage{};
  // Set while the run that makes the pages still goes on: lays out more of
  // it, appending the names of the pages it finished to the list; 1 while
  // more is to come, 0 once the run has ended (every page is in the list,
  // and the files already shown are written again as they end), -1 when it
  // failed. The preview asks for more while the user looks, and for the
  // rest before it prints, exports or goes to the last page.
  std::function<int()> morePages{};
  // The caller asks for the copies and the printer in its own print dialog
  // after the preview: the preview's print dialog then asks only which
  // pages (all, the current one, the marked or unmarked ones, a range, the
  // even or odd ones), so the copies are asked once and never multiplied.
  bool callerPrintDialog = false;
};

// Shows the page files `pages` until the user prints or leaves. On print
// the list is cut to the chosen pages and repeated for the copies (once
// each with `callerPrintDialog`), and CallResponse is 1; otherwise the
// list is unchanged and CallResponse is 2.
void PreviewReport(std::vector<std::string>& pages, const PreviewArguments& arguments);

// How many dialog units the status bar and the buttons below the pages
// keep free.
inline constexpr long kPreviewToolbarHeight = 18;

}  // namespace kest::reports
