// The data a report kind reads: its view over the inventory files (every
// join an outer join, only the projected fields read), the report's order
// and filter applied to it through the expression evaluator, and the names
// report expressions use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/view.h"
#include "reports/report_texts.h"

namespace kest::reports {

// TreeView, HardView or SoftView.
files::ViewDesc KindView(ReportKind kind);
// The files of the kind's view, in the order of its record copies.
std::vector<const files::Declaration*> KindFiles(ReportKind kind);

// The items of a report's ORDER: split at commas outside parentheses and
// quotes, so "SUB(TR:Name,1,3)" stays one item; blank items are dropped.
std::vector<std::string> SplitOrder(std::string_view order);

// Opens the kind's view, rows kept where `filter` (blank: every row) is
// true and sorted by the items of `order` ("-" before an item sorts it
// descending), both evaluated on the calling thread with the kind's names
// bound. ErrorCode() of the file layer tells whether the view was read.
void OpenKindView(files::View& view, ReportKind kind, std::string_view order, std::string_view filter);

// Binds the kind's names in the current scope of the calling thread.
void BindKindNames(ReportKind kind);

}  // namespace kest::reports
