// The user part of the dictionary tree kept in step with the layout: every
// sorting band owns a "Group Totals" node between "Gather Totals" and
// "Grand Totals" (the deepest break level first), and every user variable
// stands under the node that decides when it is reset. Also the commands
// that open the frame and band property windows and the font and colour
// dialogs.
#pragma once

#include <string>

#include "designer/engine/report_job.h"
#include "designer/model/band.h"

namespace kest::designer {

// The dictionary line of a user variable: its total type's label with the
// expression in parentheses.
std::string UserVariableDisplay(const ReportVariable& variable);

// The node of the current band, a sorting band of break level L, after it
// was inserted or read from a file: variables evaluated at level L or
// deeper move one level deeper, and so do the nodes (with their totals) of
// the groups inside it.
void AddGroupTotalsNode(ReportJob& job);
void AddGroupTotalsNode(ReportJob& job, const ReportBand& band);
// Moves the variables read from a report file (USERVARIABLES) under their
// nodes by RESETON. A RESETON beyond the nodes (groups changed by hand)
// places the variable under the nearest end: "Calculated Fields" above
// the top, "Page Totals" below -1.
void PlaceUserVariables(ReportJob& job);
// Takes the node of break level `level` with the totals under it out of
// the tree (their names unbound), moves the nodes and totals of deeper
// groups one level up and evaluates what was evaluated at that group's end
// at the end of the enclosing group.
void RemoveGroupTotalsNode(ReportJob& job, long level);
// The first total under the node of break level `level`; nullptr: none.
const DictionaryEntry* FirstGroupTotal(const ReportJob& job, long level);

// The property windows of the reference frame and of the current band;
// Save stores, refreshes and sets MODIFIEDFLAG. A sorting band's node
// takes its new expression.
void EditFrameProperties(ReportJob& job);
void EditBandProperties(ReportJob& job);
// The properties given to new frames (DEFAULTOBJECT).
void EditDefaultFrame(ReportJob& job);
// The font dialog: the report font when reportFont (the report menu's item)
// or nothing is selected, else the reference frame's or the current band's.
void ChooseFont(ReportJob& job, bool reportFont = false);
// The colour dialogs on the reference frame's border and fill colours.
void ChooseBorderColor(ReportJob& job);
void ChooseFillColor(ReportJob& job);

}  // namespace kest::designer
