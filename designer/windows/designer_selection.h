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

#include "designer/engine/report_job.h"
#include "platform/runtime/keys.h"

namespace kest::designer {

// The last left-button press in the designer: its control and mouse place
// (kept at EVENT:Accepted with the left button, Part of the window's loop).
extern long PressedControl;
extern long PressedMouseX;
extern long PressedMouseY;

// Picks what lies under the mouse: a frame (Ctrl+left click adds or
// removes it), else a band, else nothing.
void SelectAtMouse(ReportJob& job);
// Takes every frame out of the selection and hides the hot lines.
void ClearSelection(ReportJob& job);
// Tab, Shift+Tab (frames), Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+F6,
// Ctrl+Shift+F6 (bands): the key code given.
void SelectByKey(ReportJob& job, runtime::KeyCode key);
// Ctrl+Up/Down/Left/Right: every selected frame one unit, kept in its band.
void NudgeSelection(ReportJob& job, runtime::KeyCode key);
// 1 to 8: the drag handle pressed last (PressedControl); 9: anything else.
int HandleUnderMouse(const ReportJob& job);
// Each timer tick of a drag: the first starts it, the others follow the
// mouse with the dragged frames or band outline.
void TrackDrag(ReportJob& job);
// The drag ended (EVENT:Drag or EVENT:Drop): the new places are kept or,
// dropped on nothing, put back.
void FinishDrag(ReportJob& job);
// The drag handles and hot lines at the reference frame or the current
// band's rectangle; hidden when nothing is selected.
void PlaceHandles(ReportJob& job);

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
// Applies item 1 to 13 to the selected frames, against the reference frame.
void AlignSelection(ReportJob& job, int item);
// The alignment menu's texts (section "Align"), in item order.
std::vector<std::string> AlignmentMenuTexts();
// Shows the alignment menu and applies the chosen item; 0: none chosen.
int AlignmentMenu(ReportJob& job);

// The three tool-button groups bound to the reference frame, every button
// enabled but the spread button of a frame that does not split its text;
// without a selected frame they point at dummy bytes and are disabled.
// Then every button shows its picture.
void BindToolGroups(ReportJob& job);
// The accepted control of the window's current event, when it is one of
// the alignment or border buttons: the group takes it and the reference
// frame's text is laid out again (alignment) or its look refreshed
// (borders), MODIFIEDFLAG set. False for any other control.
bool TakeToolButton(ReportJob& job);

// What the selection routines call of the designer window: the command
// states after a change of the selection (they run PlaceHandles and
// BindToolGroups first), a band's frames drawn again and the whole page
// stacked again. Until the window sets them, PlaceHandles and
// BindToolGroups stand for the first and the other two do nothing.
struct SelectionHooks {
  void (*refreshCommandStates)(ReportJob&) = nullptr;
  void (*refreshBandFrames)(ReportJob&, ReportBand&) = nullptr;
  void (*redrawPage)(ReportJob&) = nullptr;
};
SelectionHooks& DesignerSelectionHooks();

}  // namespace kest::designer
