// Stand-ins for the designer's selection routines until their own file
// (designer_selection) holds them: each does nothing, so the designer runs
// without selecting or dragging. Delete a stand-in when its routine lands.
#include "designer/windows/report_designer.h"

namespace kest::designer {

// selection and dragging
void SelectAtMouse(ReportJob&) {}
void ClearSelection(ReportJob&) {}
void SelectByKey(ReportJob&, runtime::KeyCode) {}
void NudgeSelection(ReportJob&, runtime::KeyCode) {}
void TrackDrag(ReportJob&) {}
void FinishDrag(ReportJob&) {}
void PlaceHandles(ReportJob&) {}
void AlignmentMenu(ReportJob&) {}
void AlignSelection(ReportJob&, int) {}
void BindToolButtons(ReportJob&) {}
bool TakeToolButton(ReportJob&, int) { return false; }

}  // namespace kest::designer
