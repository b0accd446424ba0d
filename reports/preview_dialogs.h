// The print preview's three small dialogs: its print dialog (copies,
// collation, which pages), the display dialog (how many pages the overview
// shows across and down) and the go-to-page dialog. Each runs modal on the
// caller's thread.
#pragma once

namespace kest::reports {

// Page options of the preview's print dialog.
enum PageOption : long {
  kAllPages = 1,
  kCurrentPage = 2,
  kMarkedPages = 3,
  kUnmarkedPages = 4,
  kPageRange = 5,
  kEvenPages = 6,
  kOddPages = 7,
};

struct PreviewPrintOptions {
  long from = 1;
  long to = 1;
  long option = kAllPages;
  long copies = 1;
  long collate = 0;
};

// True when the user pressed Print: then the option, copies and collation
// are written, and from and to only for a range. Cancel changes nothing.
// Without askCopies the dialog asks only which pages (its copies are left
// out, and copies 1 without collation are written): for a caller whose own
// print dialog follows and asks the copies there.
bool PreviewPrintDialog(PreviewPrintOptions& options, long page_count, bool askCopies = true);
// The spin boxes stand for across and down directly: there is no cancel.
void PreviewDisplayDialog(long& across, long& down);
// The chosen page, or `current` when the dialog is cancelled.
long PreviewJumpDialog(long current, long page_count);

}  // namespace kest::reports
