// Stand-ins for the designer's editing routines until their own files
// (designer_selection, designer_bands, designer_groups) hold them: each
// does nothing, so the designer runs with the page, the file commands and
// the close handling alone. Delete a stand-in when its routine lands.
#include "designer/model/band.h"
#include "designer/model/frame.h"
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

// bands and frames
bool BandDeleteAllowed(const ReportJob&) { return false; }
bool PasteAllowed(const ReportJob&) { return false; }
void RefreshBandFrames(ReportJob& job, ReportBand& band) {
  for (auto& frame : job.OBJECTS)
    if (frame->PARENTBAND == &band) FrameRefresh(*frame);
}
void InsertBand(ReportJob&, long) {}
void DeleteBand(ReportJob&) {}
void RefreshNewBandCommands(ReportJob&) {}
void RefreshBandFrames(ReportJob&) {}
void NewFrame(ReportJob&, long, long, bool) {}
void PasteFrame(ReportJob&, long, long, bool) {}
void CopyFrame(ReportJob&) {}
void CutFrame(ReportJob&) {}
void DeleteFrame(ReportJob&) {}
void CopyFrameProperties(ReportFrame&, const ReportFrame&) {}

// totals and properties
void AddGroupTotalsNode(ReportJob&) {}
void AddGroupTotalsNode(ReportJob&, const ReportBand&) {}
void PlaceUserVariables(ReportJob&) {}
void EditFrameProperties(ReportJob&) {}
void EditBandProperties(ReportJob&) {}
void ChooseFont(ReportJob&, bool) {}
void ChooseBorderColor(ReportJob&) {}
void ChooseFillColor(ReportJob&) {}
void EditDefaultFrame(ReportJob&) {}

}  // namespace kest::designer
