// platform/print: what a report is printed through, free of Qt.
//
// - printer.h: the current printer (its device name; blank when none).
// - measure.h: the text-measuring seam. Tests keep the fixed measurer;
//   kest installs the Qt one (platform/print/qt/measurer.h).
//
// Units are report units of 1/1000 inch (docs/designer.md).
#pragma once

#include "platform/print/measure.h"
#include "platform/print/printer.h"
