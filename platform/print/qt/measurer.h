// The Qt measurer: text extents from QFontMetricsF at 1000 dpi, so one
// device pixel is one report unit. The report typefaces are mapped to the
// Liberation fonts, which have their metrics: "Arial" and "Arial Cyr" to
// Liberation Sans, "Times New Roman" (Cyr) to Liberation Serif, "Courier
// New" (Cyr) to Liberation Mono; any other name is asked for as it is.
// Needs a QGuiApplication (or QApplication); uses QtGui only.
#pragma once

#include <memory>
#include <string>

#include "platform/print/measure.h"

namespace kest::print {

// The family Qt is asked for in place of a report typeface.
std::string QtFamilyOf(const std::string& typeface);

std::shared_ptr<const TextMeasurer> MakeQtMeasurer();
// Installs MakeQtMeasurer() as the process-wide measurer.
void InstallQtMeasurer();

}  // namespace kest::print
