// The layout print: the report's current layout from the designer, every
// band once in layout order with its frames as typed (formulas are not
// evaluated, no record is read), handed to the report kind's PresentPages.
#pragma once

namespace kest::designer {

class ReportJob;

// RESPONSE is 1 afterwards; the pages are in PRINTPREVIEWQUEUE while
// PresentPages runs and gone when this returns.
void PrintLayout(ReportJob& job);

}  // namespace kest::designer
