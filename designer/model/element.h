// Report elements: the rectangle every band area and frame is, with its
// design controls on the designer window (region, box, four lines), the
// eight selection handles and the dragging by mouse that everything the
// user can drag shares. Positions are layout units; on the designer window
// a layout unit is a dialog unit.
#pragma once

#include <string>

#include "designer/base/tool_buttons.h"
#include "platform/print/page.h"
#include "platform/runtime/window.h"

namespace kest::designer {

// The window the design controls of the calling thread's elements are on
// (the designer frame while a report is designed); nullptr: none, and the
// operations change only the elements' fields.
runtime::Window* DesignWindow();
void SetDesignWindow(runtime::Window* window);

inline constexpr long kDropNameColorOff = -1;

struct ReportElement {
  virtual ~ReportElement() = default;

  long* PARENTCONTROL = nullptr;  // the variable that holds the parent control's number
  long ABSXPOSITION = 0, ABSYPOSITION = 0;
  long XPOSITION = 0, YPOSITION = 0;
  long WIDTH = 0, HEIGHT = 0;
  long MINWIDTH = 0, MINHEIGHT = 0;
  long FILLCOLOR = -1;
  long BORDERCOLOR = 0;
  long SIZERCONTROL[8] = {};
  long HIGHLIGHTED = 0;
  long REGIONCONTROL = 0;
  long BOXCONTROL = 0;
  Byte TOPBORDER = 0, BOTTOMBORDER = 0, LEFTBORDER = 0, RIGHTBORDER = 0;
  std::string LINEWIDTH;  // one digit "0" to "9"; blank
  long TOPLINECONTROL = 0, BOTTOMLINECONTROL = 0, LEFTLINECONTROL = 0, RIGHTLINECONTROL = 0;
  long DRAGOFFSETX = 0, DRAGOFFSETY = 0;
  long OLDXPOSITION = 0, OLDYPOSITION = 0, OLDWIDTH = 0, OLDHEIGHT = 0;
  long VALIDAREA[4] = {};  // x, y, width, height (window coordinates)
  long CONTROLSCREATED = 0;
  // After a render into a report container: that container, whose items the
  // control fields then number (nothing of the window is touched for them).
  print::Container* RENDERTARGET = nullptr;

  // Places the element at a relative position (ElementPlace); a frame lays
  // its text out again when its size changed.
  virtual void MoveTo(long x, long y);
};

void ElementInit(ReportElement& e);
void ElementCreateControls(ReportElement& e);
void ElementDestroyControls(ReportElement& e);
void ElementShowHandles(ReportElement& e);
void ElementHideHandles(ReportElement& e);
void ElementRecreateRegion(ReportElement& e);
void ElementRefresh(ReportElement& e);
void ElementPlace(ReportElement& e, long x, long y);
bool ElementHitTest(ReportElement& e, long px, long py);
void ElementToAbsolute(ReportElement& e);
void ElementToRelative(ReportElement& e);
// A drag: the press point (px, py) is the mouse position at the press;
// the move follows the calling thread's mouse position (runtime::MouseX/Y)
// while its key code is the left button. Handle 1 to 8 resizes, any other
// value moves.
void ElementDragStart(ReportElement& e, long px, long py);
void ElementDragMove(ReportElement& e, int handle, long px, long py);
void ElementClampToArea(ReportElement& e, int handle);
// Keeps the dragged place when the drag ended on a control that takes
// "DropName" (runtime::DropID() not blank), else puts back the place and
// size of the start.
void ElementDragEnd(ReportElement& e);

// Where handle n (1-8) of a rectangle lies; 0 for any other n.
long HandleX(int handle, long x, long width);
long HandleY(int handle, long y, long height);

}  // namespace kest::designer
