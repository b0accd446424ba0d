// Selection, moving and resizing in the designer: which frames or which
// band the user picked (SELECTEDTYPE, SELOBJECTS, CURRENTBAND), the eight
// drag handles and the six hot lines that mark it, dragging frames and
// bands by mouse and nudging frames by key, the alignment commands of the
// multi-selection's context menu, and the alignment and border tool
// buttons bound to the reference frame (the first of SELOBJECTS).
//
// Every routine acts on the report object and its window (WINDOW); the
// mouse position and key code are the calling thread's (runtime::MouseX,
// MouseY, Keycode). There is no undo: each change sets MODIFIEDFLAG.
#pragma once

#include <string>
#include <vector>

#include "designer/windows/report_designer.h"

namespace kest::designer {

// The routines themselves are declared with the designer window
// (report_designer.h): SelectAtMouse, ClearSelection, SelectByKey,
// NudgeSelection, TrackDrag, FinishDrag, PlaceHandles, AlignmentMenu,
// AlignSelection, BindToolButtons and TakeToolButton.

// 1 to 8: the drag handle pressed last (PressedControl); 9: anything else.
int HandleUnderMouse(const ReportJob& job);

// The thirteen alignment commands of a multi-selection, in menu order.
enum AlignItem {
  kAlignLeft = 1,
  kAlignRight,
  kAlignTop,
  kAlignBottom,
  kSameSize,
  kSameWidth,
  kSameHeight,
  kSpreadH,
  kSpreadV,
  kJoinH,
  kJoinV,
  kCenterH,
  kCenterV,
};
// The alignment menu's texts (section "Align"), in item order.
std::vector<std::string> AlignmentMenuTexts();

}  // namespace kest::designer
