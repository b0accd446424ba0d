/*
 * Measures designer texts in layout units and picks the test report that fits the language word.
 * The setters of MeasuringString change one font property at a time and count real changes, while
 * Width and Height measure the current font and text at each call, so both must be set first.
 * CurrentTestReport fills an empty pointer on demand, so MeasuringText works before start-up too.
 */
#include "designer/base/measuring.h"

#include "designer/base/texts.h"

namespace kest::designer {

std::unique_ptr<TestReport> TestReportR;
std::unique_ptr<TestReport> TestReportE;

// Sets the fields directly, so the starting font does not count as a change.
MeasuringString::MeasuringString(std::string typeface) {
  font_.face = std::move(typeface);
  font_.size = 10;
  font_.style = 400;
}

void MeasuringString::SetTypeface(std::string_view typeface) {
  if (font_.face == typeface) return;
  font_.face = std::string(typeface);
  ++changes_;
}
void MeasuringString::SetSize(long size) {
  if (font_.size == size) return;
  font_.size = size;
  ++changes_;
}
void MeasuringString::SetColor(long color) {
  if (font_.color == color) return;
  font_.color = color;
  ++changes_;
}
void MeasuringString::SetStyle(long style) {
  if (font_.style == style) return;
  font_.style = style;
  ++changes_;
}
// Goes through the setters: one call adds between zero and four changes.
void MeasuringString::SetFont(const print::Font& font) {
  SetTypeface(font.face);
  SetSize(font.size);
  SetColor(font.color);
  SetStyle(font.style);
}

print::TextExtent MeasuringString::ReportExtent() const { return print::MeasureText(font_, text_); }
// The division drops the remainder: 59 report units give 2.
long MeasuringString::Width() const { return ReportExtent().width / kMeasureFactor; }
long MeasuringString::Height() const { return ReportExtent().height / kMeasureFactor; }

TestReport& CurrentTestReport() {
  if (LanguageIs("Russian")) {
    if (!TestReportR) TestReportR = std::make_unique<TestReport>("Arial Cyr");
    return *TestReportR;
  }
  if (!TestReportE) TestReportE = std::make_unique<TestReport>("Arial");
  return *TestReportE;
}

MeasuringString& MeasuringText() { return CurrentTestReport().string; }

}  // namespace kest::designer
