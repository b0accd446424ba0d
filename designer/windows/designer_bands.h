// The designer's commands that change the structure of a layout: inserting
// a band of one of the eight types at its place (pointing at the sorting
// band a new group header or footer belongs to, or at the band a new
// sorting band goes above), deleting a band with its frames, keeping band
// numbers, parent links and break levels consistent, working out which
// band types may be inserted now; and making, copying, cutting, pasting and
// deleting frames. All act on the report object's designer state (the
// current band, SELOBJECTS, SELECTEDTYPE, FINDTARGETMODE, MODIFIEDFLAG).
#pragma once

#include <string>
#include <string_view>

#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"

namespace kest::designer {

// The cursors of the pointing mode: over a band that may take the new band,
// and over any other place.
inline constexpr std::string_view kTargetCursor = "~glove.cur";
inline constexpr std::string_view kNoTargetCursor = "~finger.cur";

// The use labels of the eight insertion items, for band types 1 to 8.
std::string_view InsertBandItem(long type);
// The current text of the insertion item of a band type (the designer
// frame's, else the band type's caption).
std::string InsertBandItemText(const ReportJob& job, long type);

// Inserts a band of type 1 to 8. A sorting band, group header or group
// footer first needs its target: the first call enters the pointing mode
// (FINDTARGETMODE := type, window timer 1); while it lasts the designer
// hands every event to InsertBand(FINDTARGETMODE), which follows the mouse
// and takes a left click on an allowed band. A sorting band then gets its
// "Group Totals" node and its band properties window.
void InsertBand(ReportJob& job, long type);
// BANDID, PARENTID and BREAKLEVEL after any change of BANDS.
void RenumberBands(ReportJob& job);
// Deletes the current band (SELECTEDTYPE 2) with its frames; a sorting band
// only when no group header or footer belongs to it and, when totals stand
// under its node, after the user's confirmation.
void DeleteBand(ReportJob& job);
// NEWBANDENABLE anew, and the eight insertion items enabled by it.
void RefreshNewBandCommands(ReportJob& job);
// Refreshes a band (the current one) and its frames.
void RefreshBandFrames(ReportJob& job);
void RefreshBandFrames(ReportJob& job, ReportBand& band);
// Whether a command on the current band may delete it: a detail band only
// while a neighbour in BANDS is a detail band too.
bool BandDeleteAllowed(const ReportJob& job);
// Whether Paste may put a frame into the current band: something was copied
// and the band is not a sorting band (which has no area to show it).
bool PasteAllowed(const ReportJob& job);

// A new frame in the current band at window point (x, y), or at the band's
// top-left corner, with the properties of DEFAULTOBJECT.
void NewFrame(ReportJob& job, long x, long y, bool atDefault);
// The same with the properties of the clipboard (BUFFEROBJECT); refused
// with a beep in a sorting band.
void PasteFrame(ReportJob& job, long x, long y, bool atDefault);
// The common end of both: the frame joins OBJECTS and becomes the selection.
void AddFrameToBand(ReportJob& job, std::shared_ptr<ReportFrame> frame);
// Act on the reference frame (the first of SELOBJECTS); Delete and Cut
// remove only it and leave nothing selected.
void CopyFrame(ReportJob& job);
void CutFrame(ReportJob& job);
void DeleteFrame(ReportJob& job);
// Size, look, contents and font of source into destination; positions,
// parents, minimum sizes and the destination's controls stay its own.
void CopyFrameProperties(ReportFrame& destination, const ReportFrame& source);

}  // namespace kest::designer
