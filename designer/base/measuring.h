// The measuring strings of the designer's two test report structures: a
// string with a font whose text is measured through the installed text
// measurer (platform/print/measure.h). They answer in layout units: report
// units / 20, cut toward zero, whatever the printer scale, so a layout
// measured in the designer is the one printed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/print/measure.h"

namespace kest::designer {

inline constexpr long kMeasureFactor = 20;  // report units per layout unit

class MeasuringString {
 public:
  explicit MeasuringString(std::string typeface);

  // Each property changes only when it differs from the value it has (a
  // font change is what costs).
  void SetTypeface(std::string_view typeface);
  void SetSize(long size);
  void SetColor(long color);
  void SetStyle(long style);
  void SetFont(const print::Font& font);
  const print::Font& font() const { return font_; }
  long fontChanges() const { return changes_; }  // how often a property changed

  void SetText(std::string_view text) { text_ = std::string(text); }
  const std::string& text() const { return text_; }
  // Extent of the shown text, in layout units and in report units.
  long Width() const;
  long Height() const;
  print::TextExtent ReportExtent() const;

 private:
  print::Font font_;
  std::string text_;
  long changes_ = 0;
};

// A test report structure: its measuring string, opened while a report
// object uses it.
struct TestReport {
  explicit TestReport(std::string typeface) : string(std::move(typeface)) {}
  MeasuringString string;
  bool open = false;
};

// Built at start-up, released at close-down (base/startup.h): the Russian
// one with "Arial Cyr", the English one with "Arial".
extern std::unique_ptr<TestReport> TestReportR;
extern std::unique_ptr<TestReport> TestReportE;

// The test report a report object uses: the Russian one under the language
// word "Russian", else the English one. Builds it when start-up has not.
TestReport& CurrentTestReport();
// Its measuring string.
MeasuringString& MeasuringText();

}  // namespace kest::designer
