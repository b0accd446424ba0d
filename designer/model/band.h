// Fonts and bands. A report layout is a list of bands from the top of the
// page to the bottom; each band has a rectangle (a ReportElement) on which
// its frames sit, a separator bar with its caption in the designer, and
// two rulers beside it.
#pragma once

#include <memory>
#include <string>

#include "designer/model/element.h"
#include "platform/print/page.h"

namespace kest::designer {

struct ReportFont {
  std::string NAME;  // STRING(32); blank: not set
  Byte SIZE = 0;     // points; 0: not set
  long COLOR = 0;    // 0: not set
  long STYLE = 0;    // 400 normal, 700 bold; 0: not set
};

enum BandType : Byte {
  kPageHeader = 1,
  kReportHeader = 2,
  kGroupBreak = 3,  // a sorting band
  kGroupHeader = 4,
  kDetail = 5,
  kGroupFooter = 6,
  kReportFooter = 7,
  kPageFooter = 8,
};

// The caption of a band type (section "BandTypes"); blank outside 1 to 8.
std::string BandTypeText(long type);

struct ReportBand {
  long BANDID = 0;
  long PARENTID = 0;
  long* PARENTCONTROL = nullptr;  // the report's DESKTOPCONTROL
  Byte BANDTYPE = 0;
  long STARTPOSITION = 0;
  long SEPARATORCONTROL = 0;
  long STRINGCONTROL = 0;
  long* PAPERWIDTH = nullptr;  // the report's PAPERWIDTH
  std::unique_ptr<ReportElement> RECTANGLE;  // owned
  std::unique_ptr<ReportFont> FONT;          // owned
  ReportFont* REPORTFONT = nullptr;          // the report's; not owned
  long CHILDHEADER = 0, CHILDFOOTER = 0;
  Byte BREAKLEVEL = 0;
  std::string BANDEXPRESSION;  // STRING(255)
  Byte PAGEBEFORE = 0, PAGEAFTER = 0;
  Byte WITHPRIOR = 0, WITHNEXT = 0;
  std::string BREAKVALUE;  // STRING(255)
  double EXTRAHEIGHT = 0;  // report units
  long CONTROLSCREATED = 0;
  std::string TRAILINGTEXT;  // STRING(254)
  long TRAILINGTEXTDETAIL = 0, TRAILINGTEXTCONTROL = 0, TRAILINGTEXTSTRING = 0;
  Byte FIXEDPOSITION = 0;
  // While the band is printed: its report container, which its frames
  // render into (nullptr otherwise).
  print::Container* CONTAINER = nullptr;
};

void BandInit(ReportBand& b);
void BandDispose(ReportBand& b);
void BandCreateControls(ReportBand& b);
void BandDestroyControls(ReportBand& b);
void BandPlace(ReportBand& b, long y);
void BandRefresh(ReportBand& b);
void BandDrawRuler(ReportBand& b);
bool BandHitTest(ReportBand& b, long px, long py);

}  // namespace kest::designer
