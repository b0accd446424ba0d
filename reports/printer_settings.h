// The settings of the current printer at the moment of archiving, as the
// archive index records them, one value per field of the same name.
#pragma once

#include <string>

namespace kest::reports {

struct PrinterSettings {
  bool printToFile = false;
  std::string printToName;
  std::string device;
  long fromPage = 0, toPage = 0, fromMin = 0, toMax = 0;
  bool collate = false;
  std::string driver;
  std::string port;
  long context = 0;
  long paper = 0, paperHeight = 0, paperWidth = 0;
  long percent = 100, copies = 1, paperBin = 0;
  long resolution = 0, color = 0, duplex = 0, yResolution = 0, fontMode = 0;
};

PrinterSettings CurrentPrinterSettings();

}  // namespace kest::reports
