// The report designer: the page of one report object in the designer frame
// `RFormatter`, with its rulers, bands and frames, its File, Options and
// Help commands and the save question on leaving. It runs on the thread of
// the report kind's launcher (DesignerThread) until the user leaves it, in
// the host's application frame or, when there is none, in its own frame
// `MDIFrameWindow`.
//
// The designer's state is the report object's designer fields plus the
// process-wide values below. Every routine takes the report object; the
// selection, drags and the band and frame commands are declared here too
// and live in their own files.
#pragma once

#include <string>
#include <vector>

#include "designer/engine/report_job.h"
#include "platform/runtime/keys.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"

namespace kest::designer {

// Process-wide values of the designer (one set per process).
extern ReportJob* CurrentReport;              // the report being designed
extern runtime::ThreadId AppFrameThread;       // the host's application frame, 0: none
extern runtime::ThreadId DesignerFrameThread;  // MDIFrameWindow's, when the host has no frame
extern runtime::ThreadId PropertyBoxThread;
extern long NewReportRequest;  // 1 after New until the close handling acted on it
extern long PressedControl, PressedMouseX, PressedMouseY;  // the last left press

// The file part of a path: after the last "/" or "\".
std::string FilePart(std::string_view path);

// Runs the designer for the report object until the user leaves it.
// Installed as the designer of EditReport by RegisterReportDesigner.
void ReportDesigner(ReportJob& job);
void RegisterReportDesigner();

// Page-level operations.
void RedrawPage(ReportJob& job);
void DrawRulers(ReportJob& job);
void ShowDesignerCaption(ReportJob& job);
void RebuildLayout(ReportJob& job);
void ClearReportLayout(ReportJob& job);
void RefreshCommandStates(ReportJob& job);

// The File commands and the close question.
void NewReportCommand(ReportJob& job);  // asks through the close handling
void OpenReportCommand(ReportJob& job);
// Save: into FILENAME, or Save as when it is blank; MODIFIEDFLAG is cleared
// only when the report was written. True when it was.
bool SaveReportCommand(ReportJob& job);
bool SaveReportAsCommand(ReportJob& job);
void PrintLayoutCommand(ReportJob& job);
void ReportPropertiesCommand(ReportJob& job);
// The context menu of the selection at the mouse position.
void ShowContextMenu(ReportJob& job);

// ---- selection and dragging ------------------------------------------------------
void SelectAtMouse(ReportJob& job);
void ClearSelection(ReportJob& job);
void SelectByKey(ReportJob& job, runtime::KeyCode key);
void NudgeSelection(ReportJob& job, runtime::KeyCode key);
void TrackDrag(ReportJob& job);
void FinishDrag(ReportJob& job);
void PlaceHandles(ReportJob& job);
// The alignment menu of a multi-selection; its choice goes to AlignSelection.
void AlignmentMenu(ReportJob& job);
void AlignSelection(ReportJob& job, int item);
// The tool-button groups follow the reference frame: bound to its
// alignments and borders, every button enabled (spread only while the
// frame splits its text).
void BindToolButtons(ReportJob& job);
// An alignment or border button was accepted; true when its group took it.
bool TakeToolButton(ReportJob& job, int control);

// ---- bands, frames, totals and properties -----------------------------------------
// While FINDTARGETMODE is not 0 every event of the designer goes here.
void InsertBand(ReportJob& job, long type);
void DeleteBand(ReportJob& job);
void RefreshNewBandCommands(ReportJob& job);
void RefreshBandFrames(ReportJob& job);
void RefreshBandFrames(ReportJob& job, ReportBand& band);
// A detail band may go only while a neighbour in BANDS is a detail band.
bool BandDeleteAllowed(const ReportJob& job);
// Something was copied and the current band is no sorting band.
bool PasteAllowed(const ReportJob& job);
void NewFrame(ReportJob& job, long x, long y, bool atDefault);
void PasteFrame(ReportJob& job, long x, long y, bool atDefault);
void CopyFrame(ReportJob& job);
void CutFrame(ReportJob& job);
void DeleteFrame(ReportJob& job);
void CopyFrameProperties(ReportFrame& destination, const ReportFrame& source);
void AddGroupTotalsNode(ReportJob& job);
void AddGroupTotalsNode(ReportJob& job, const ReportBand& band);
void PlaceUserVariables(ReportJob& job);
void EditFrameProperties(ReportJob& job);
void EditBandProperties(ReportJob& job);
// fromReportMenu: the report font command, whatever is selected.
void ChooseFont(ReportJob& job, bool fromReportMenu);
void ChooseBorderColor(ReportJob& job);
void ChooseFillColor(ReportJob& job);
// ?DEFAULTOBJECT: the properties of new frames.
void EditDefaultFrame(ReportJob& job);

}  // namespace kest::designer
