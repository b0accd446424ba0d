// The standard reports that ship with kest: ordinary report files of the
// three kinds, laid out here through the report object and the report file
// code as the designer would save them. The build writes them, with their
// manifest, into STDREPORTS beside the program (tool make_standard_reports);
// the report manager copies them into its report folder (standard_install.h).
//
// A report joins the set by a line of the table in standard_reports.cpp and
// a layout function. Its release in the manifest is its version and a
// fingerprint of the layout, so any change of a layout is an update of the
// installed copies, whether or not the version was raised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reports/report_texts.h"

namespace kest::reports {

class StandardLayout;

struct StandardReport {
  std::string_view file;   // the file name, "std-equipment.rpt"
  ReportKind kind;
  long version;            // raised when the layout changes
  long titleNumber;        // the title in the language table
  std::string_view title;  // the title the file holds (language 1)
  void (*layout)(StandardLayout&);
};

// Every standard report, in the order the manifest lists them.
const std::vector<StandardReport>& StandardReports();

// The folder of the shipped set beside the program, and its manifest.
inline constexpr std::string_view kStandardFolder = "STDREPORTS";
inline constexpr std::string_view kManifestName = "standard.lst";

// The manifest's lines: "file|kind|release|title number|title", the release
// "version-fingerprint".
std::string ManifestText();
// The release of a report: its version and the fingerprint of its layout.
std::string ReleaseOf(const StandardReport& report);

// Writes one report file into `folder` (with its closing slash); false when
// it could not be created or saved.
bool WriteStandardReport(const StandardReport& report, const std::string& folder);
// Every report and the manifest; false when any failed.
bool WriteStandardReports(const std::string& folder);

// LANGTEXT(n): the text of number n in the interface language, for the
// captions of reports that read in either language.
void BindLanguageText();

}  // namespace kest::reports
