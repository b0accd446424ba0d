// Frames: a rectangle on a band's area that prints one piece of text (a
// literal, or a formula when it begins with "=") or one picture. A frame
// finds its font (its own, else the band's, else the report's, else a fixed
// one), lays its text out into lines (split or one line, four horizontal
// and four vertical alignments, margins), renders into the band's report
// container when printed, and new frames take their properties from the
// template in section "ZRMdefaults" of the system profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "designer/model/band.h"
#include "platform/print/page.h"

namespace kest::designer {

struct TextLine {
  long STRINGCONTROL = 0;    // its string control; in a container, its item number (from 1)
  long STRINGXPOSITION = 0;  // from the frame's left (designer: layout units; print: report units)
  long STRINGYPOSITION = 0;  // from the frame's top, layout units
};

struct ReportFrame : ReportElement {
  ReportBand* PARENTBAND = nullptr;  // not owned
  std::string NAME;                  // STRING(40); "IMAGE" for a picture frame read from a file
  std::string PICTURE;               // STRING(20)
  std::string CONTENTS;              // STRING(255)
  long SPLITENABLE = 0;
  Byte ALIGNMENTH = 1;  // 1 left, 2 center, 3 right, 4 both
  Byte ALIGNMENTV = 1;  // 1 top, 2 middle, 3 bottom, 4 spread
  std::unique_ptr<ReportFont> FONT;  // owned
  short OFFSETLEFT = 0, OFFSETRIGHT = 0, OFFSETTOP = 0, OFFSETBOTTOM = 0;
  short OFFSETBETWEEN = 0;
  std::unique_ptr<std::vector<TextLine>> TEXTLINES;  // owned; at least one line
  Byte IMAGEFRAME = 0;
  long IMAGECONTROL = 0;  // item number of a rendered picture in its container; 0 none

  void MoveTo(long x, long y) override;
};

void FrameInit(ReportFrame& f);
void FrameDispose(ReportFrame& f);
void FrameCreateControls(ReportFrame& f);
void FrameDestroyControls(ReportFrame& f);
void FrameRefresh(ReportFrame& f);
// The font the frame is shown and printed with.
print::Font FrameResolveFont(const ReportFrame& f);
// Lays the text out into the frame's lines: on the designer window when
// container is nullptr, else into that band container (report units).
void FrameLayoutText(ReportFrame& f, print::Container* container);
// Renders the frame into its band's report container (PARENTBAND->CONTAINER).
void FrameRender(ReportFrame& f);
void FrameDefaultsLoad(ReportFrame& f);
void FrameDefaultsSave(const ReportFrame& f);

// The size of a picture file in report units at 96 dpi; false when it
// cannot be read as a picture or claims more than 8192 pixels a side or
// 16 million pixels.
bool PictureNaturalSize(const std::string& path, long& width, long& height);

}  // namespace kest::designer
