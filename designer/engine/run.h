// The report run: pulls the report kind's records through the report
// object's operations with one record of look-ahead, finds group breaks,
// computes the user variables and totals, and composes the bands into
// pages behind a progress window with a Stop button. The finished pages go
// to PresentPages, or straight to the print sink.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::designer {

class ReportJob;

inline constexpr std::string_view kProgressWindowLabel = "P20$PROGRESSWINDOW";
inline constexpr long kRecordsPerBatch = 25;

// The progress window's description (controls ?PROGRESS:THERMOMETER,
// ?PROGRESS:USERSTRING, ?PROGRESS:PCTTEXT, ?PROGRESS:CANCEL).
const runtime::WindowDesc& ProgressWindowDesc();

// Runs the report; the result is in RESPONSE: 1 when every record was
// printed and the pages were produced, else 2 (as it stood after an
// aborted expression).
void RunReport(ReportJob& job);

// What a run that ran out of memory says.
std::string OutOfMemoryText();

// The percentage of the progress text: records of the expected number,
// 0 when none is expected; not bounded (the bar stops at 100).
long ProgressPercent(unsigned long records, unsigned long expected);

}  // namespace kest::designer
