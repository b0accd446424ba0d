/*
 * Keeps the LEVELQUEUE tree in step with the sorting bands and changes the properties, fonts and
 * colours of what is selected. The tree is a flat list: the absolute value of LEVEL is the depth
 * and a negative sign marks a closed branch. So adding or removing a group inserts or erases a run
 * of entries and shifts the depths of its neighbours. A band of break level L has its node at
 * depth L + 2 and its totals at L + 3. The group nodes must stand before PlaceUserVariables runs,
 * because it finds a variable's node by counting entries from the end.
 */
#include "designer/windows/designer_groups.h"

#include <algorithm>
#include <cstdlib>

#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/model/frame.h"
#include "designer/windows/designer_bands.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/report_designer.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/runtime/dialogs.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;

namespace {

constexpr short kNodeIcon = 2;
constexpr short kLeafIcon = 5;

long Depth(const DictionaryEntry& e) { return std::labs(e.LEVEL); }
// One step deeper or shallower, keeping whether the branch is open.
void Deeper(DictionaryEntry& e) {
  // The value moves away from zero, so a closed branch at -3 becomes -4 and stays closed; a LEVEL
  // of 0 is left alone.
  if (e.LEVEL > 0) ++e.LEVEL;
  else if (e.LEVEL < 0) --e.LEVEL;
}
void Shallower(DictionaryEntry& e) {
  if (e.LEVEL > 0) --e.LEVEL;
  else if (e.LEVEL < 0) ++e.LEVEL;
}
void Collapse(DictionaryEntry& e) { e.LEVEL = -Depth(e); }

// The groups' nodes share one text, so the depth has to tell them apart: break level 1 stands at
// depth 3, break level 2 at depth 4.
bool IsGroupNode(const DictionaryEntry& e, const std::string& groupTotals, long level) {
  return e.DISPLAY == groupTotals && Depth(e) == level + 2;
}

ReportFrame* ReferenceFrame(ReportJob& job) { return job.SELOBJECTS.empty() ? nullptr : job.SELOBJECTS.front(); }

void FreeVariable(DictionaryEntry& e) {
  if (!e.owned) return;
  // The name is read from the variable itself, so it has to be unbound before the variable is
  // released.
  expr::Unbind(e.owned->FIELDNAME);
  expr::ClearError();  // a name another variable took over is not bound to this one
  e.owned.reset();
  e.USERVARIABLE = nullptr;
}

}  // namespace

// TOTALTYPE counts from 1, so 2 takes labels[1]; a value outside the labels leaves just the
// expression in parentheses.
std::string UserVariableDisplay(const ReportVariable& v) {
  const std::vector<std::string> labels = TotalTypeTexts();
  const std::string label =
      v.TOTALTYPE >= 1 && v.TOTALTYPE <= labels.size() ? labels[static_cast<std::size_t>(v.TOTALTYPE - 1)] : "";
  return std::string(text::TrimRight(label)) + "(" + std::string(text::TrimRight(v.FIELDTOTOTAL)) + ")";
}

void AddGroupTotalsNode(ReportJob& job) {
  if (const ReportBand* band = CurrentBand(job)) AddGroupTotalsNode(job, *band);
}

void AddGroupTotalsNode(ReportJob& job, const ReportBand& band) {
  DictionaryQueue& q = job.LEVELQUEUE;
  // The band must already carry its final BREAKLEVEL, since both the shifted variables and the
  // depth of the node follow from it.
  const long level = band.BREAKLEVEL;
  // what was evaluated at this group's level or deeper now is one deeper
  for (std::size_t i = q.size(); i-- > 0 && q[i].LEVEL != 0;) {
    // With level 2, an EVALUATEON of 2 becomes 3 and 1 stays. Variables still waiting in
    // USERVARIABLES are not in the tree and keep their value.
    if (q[i].owned && q[i].owned->EVALUATEON >= level) ++q[i].owned->EVALUATEON;
  }
  const std::string groupTotals = GroupTotalsText(), gather = GatherTotalsText(), grand = GrandTotalsText();
  std::size_t stop = 0;  // the entry (from 1) the node goes behind; 0: none
  std::size_t grandAt = q.size();
  while (grandAt > 0 && q[grandAt - 1].DISPLAY != grand) --grandAt;
  // Without a "Grand Totals" entry stop stays 0: the node goes to the front of the list and no
  // entry is moved deeper.
  if (grandAt > 0) {
    // Going up from "Grand Totals", the outermost groups come first. The walk ends at the last
    // total or the node of the group that had this level until now, else at "Gather Totals". The
    // icon is tested because the node of the next deeper group has the same depth as this group's
    // totals.
    for (std::size_t i = grandAt - 1; i-- > 0;) {
      const DictionaryEntry& e = q[i];
      if (IsGroupNode(e, groupTotals, level) || (e.ICON == kLeafIcon && Depth(e) == level + 3) ||
          e.DISPLAY == gather) {
        stop = i + 1;
        break;
      }
    }
  }
  // The position counts from 1. For a new level 1, an old level 1 node at depth 3 with a total at
  // 4 ends up above the new node, at depths 4 and 5.
  AddDictionaryEntry(q, groupTotals, band.BANDEXPRESSION, "", "", kNodeIcon, level + 2, stop + 1);
  // the groups inside the new one, above it up to "Gather Totals", go deeper
  for (std::size_t i = stop; i-- > 0 && q[i].DISPLAY != gather;) Deeper(q[i]);
}

void PlaceUserVariables(ReportJob& job) {
  DictionaryQueue& q = job.LEVELQUEUE;
  const std::string calculated = CalculatedFieldsText();
  // the reset level "Calculated Fields" stands for, the top of the scale
  long top = -1;
  bool found = false;
  // The last entry stands for -1, the one above it for 0, and so on: "Calculated Fields" as the
  // fifth entry from the end gives a top of 3, and a RESETON of 7 is then treated as 3. The count
  // takes in whatever stands below that node, so no variables may be placed there yet.
  for (std::size_t i = q.size(); i-- > 0; ++top) {
    if (q[i].DISPLAY == calculated) {
      found = true;
      break;
    }
  }
  if (!found) return;
  // a RESETON no node stands for (groups changed by hand) goes to the
  // nearest end rather than to nothing, which the next save would drop
  const auto levelOf = [top](const ReportVariable& v) { return std::clamp(v.RESETON, -1L, top); };
  long reset = -1;
  // Working upwards keeps the count right, because the variables put in behind entry n do not move
  // the entries above it.
  for (std::size_t n = q.size(); n-- > 0; ++reset) {
    std::size_t behind = n + 1;
    for (OwnedVariable& v : job.USERVARIABLES) {
      if (!v.USERVARIABLE || levelOf(*v.USERVARIABLE) != reset) continue;
      ReportVariable& variable = *v.USERVARIABLE;
      // The new entry lands at index behind, which then grows, so variables of one node keep their
      // order from USERVARIABLES.
      AddDictionaryEntry(q, UserVariableDisplay(variable), variable.FIELDNAME, variable.FIELDPICTURE, "", kLeafIcon,
                         Depth(q[n]) + 1, behind + 1);
      DictionaryEntry& e = q[behind];
      // The plain pointer has to be taken before the move empties v.USERVARIABLE.
      e.USERVARIABLE = v.USERVARIABLE.get();
      e.owned = std::move(v.USERVARIABLE);
      ++behind;
      Collapse(q[n]);
    }
    if (q[n].DISPLAY == calculated) break;
  }
  // The clamp gave each variable a node, so just emptied holders are left to drop. The early
  // return above leaves the list untouched.
  job.USERVARIABLES.clear();
}

const DictionaryEntry* FirstGroupTotal(const ReportJob& job, long level) {
  const DictionaryQueue& q = job.LEVELQUEUE;
  for (std::size_t i = q.size(); i-- > 0 && Depth(q[i]) != 1;) {
    // The owned test is needed because the node of the next deeper group has the depth of this
    // group's totals.
    if (q[i].owned && Depth(q[i]) == level + 3) return &q[i];
  }
  return nullptr;
}

// Goes through the tree from the end and tests an entry before moving it, so the node of level +
// 1, which rises to this depth, is not taken for the one to remove. With level 2, an EVALUATEON of
// 3 becomes 2, 2 becomes 1 and 1 stays.
void RemoveGroupTotalsNode(ReportJob& job, long level) {
  DictionaryQueue& q = job.LEVELQUEUE;
  const auto adjust = [level](DictionaryEntry& e) {
    if (Depth(e) > level + 2) Shallower(e);
    // what was evaluated at the end of this group now is at the end of the
    // one around it (0, the end of the report, around the outermost)
    if (e.owned && e.owned->EVALUATEON >= level) --e.owned->EVALUATEON;
  };
  for (std::size_t i = q.size(); i-- > 0 && q[i].LEVEL != 0;) {
    // The icon matters here: totals of the enclosing group have the same depth as this node.
    if (q[i].ICON == kNodeIcon && Depth(q[i]) == level + 2) {
      std::size_t end = i + 1;
      while (end < q.size() && q[end].owned) FreeVariable(q[end++]);
      // what stood behind them was walked already
      q.erase(q.begin() + static_cast<std::ptrdiff_t>(i), q.begin() + static_cast<std::ptrdiff_t>(end));
      continue;
    }
    adjust(q[i]);
  }
}

void EditFrameProperties(ReportJob& job) {
  ReportFrame* f = ReferenceFrame(job);
  if (!f || !job.SAVEOBJECT) return;
  // The window works on the copy in SAVEOBJECT, so the frame keeps its old properties unless the
  // window returns non-zero.
  CopyFrameProperties(*job.SAVEOBJECT, *f);
  if (ObjectPropertiesWindow(*job.SAVEOBJECT, job.LEVELQUEUE, job.SAVECHOICE, job.MODIFIEDFLAG) != 0) {
    CopyFrameProperties(*f, *job.SAVEOBJECT);
    FrameRefresh(*f);
    job.MODIFIEDFLAG = 1;
  }
  RefreshCommandStates(job);
}

void EditBandProperties(ReportJob& job) {
  ReportBand* band = CurrentBand(job);
  if (!band) return;
  // Unlike a frame, the band is handed to the window directly, with no copy to go back to here.
  if (GroupPropertiesWindow(*band, job.LEVELQUEUE, job.SAVECHOICE, job.MODIFIEDFLAG) == 0) return;
  BandRefresh(*band);
  if (band->BANDTYPE == kGroupBreak) {
    const std::string groupTotals = GroupTotalsText();
    for (DictionaryEntry& e : job.LEVELQUEUE) {
      if (IsGroupNode(e, groupTotals, band->BREAKLEVEL)) e.FIELDNAME = text::Clip(band->BANDEXPRESSION, kFieldNameSize);
    }
  }
  job.MODIFIEDFLAG = 1;
}

void EditDefaultFrame(ReportJob& job) {
  if (!job.DEFAULTOBJECT || !job.SAVEOBJECT) return;
  CopyFrameProperties(*job.SAVEOBJECT, *job.DEFAULTOBJECT);
  // A local flag is passed so that changing the defaults for new frames does not mark the report
  // as modified.
  long modified = 0;
  if (ObjectPropertiesWindow(*job.SAVEOBJECT, job.LEVELQUEUE, job.SAVECHOICE, modified) != 0)
    CopyFrameProperties(*job.DEFAULTOBJECT, *job.SAVEOBJECT);
}

void ChooseFont(ReportJob& job, bool reportFont) {
  constexpr std::string_view s = "DeskTop";
  ReportFont* font = nullptr;
  std::string title;
  ReportFrame* frame = nullptr;
  ReportBand* band = nullptr;
  if (reportFont || job.SELECTEDTYPE == 0) {
    font = job.FONT.get();
    title = ReportKitText("SelectReportFont", "Выбор шрифта отчета", "FontDialog:Report", s);
  } else if (job.SELECTEDTYPE == 1) {
    frame = ReferenceFrame(job);
    if (frame) font = frame->FONT.get();
    title = ReportKitText("Select frame font", "Выбор шрифта кадра", "FontDialog:Frame", s);
  } else if (job.SELECTEDTYPE == 2) {
    band = CurrentBand(job);
    if (band) font = band->FONT.get();
    title = ReportKitText("Select band font", "Выбор шрифта группы", "FontDialog:Band", s);
  }
  // Reached with no font when the selection has no frame or band behind it; the dialog is then not
  // opened.
  if (!font) return;
  rt::FontChoice choice{std::string(text::TrimRight(font->NAME)), font->SIZE, font->COLOR, font->STYLE};
  if (!rt::FontDialog(title, choice)) return;
  font->NAME = text::Clip(choice.typeface, 32);
  // SIZE is one byte, so a choice of 300 is stored as 255 instead of wrapping round.
  font->SIZE = static_cast<Byte>(std::clamp(choice.size, 0L, 255L));
  font->COLOR = choice.color;
  font->STYLE = choice.style;
  // The redraw matches the owner of the font: one frame's text, a band with its frames, or the
  // whole page for the report font.
  if (frame) FrameLayoutText(*frame, nullptr);
  else if (band) RefreshBandFrames(job, *band);
  else RedrawPage(job);
  job.MODIFIEDFLAG = 1;
}

namespace {
// Takes the colour field as a member pointer, so border and fill share one path; the dialog
// changes a local value and a cancel leaves the frame as it was.
void ChooseColor(ReportJob& job, long ReportFrame::*color, std::string_view english, std::string_view russian,
                 std::string_view key) {
  ReportFrame* f = ReferenceFrame(job);
  if (!f) return;
  long chosen = f->*color;
  if (!rt::ColorDialog(ReportKitText(english, russian, key, "DeskTop"), chosen)) return;
  f->*color = chosen;
  ElementRefresh(*f);
  job.MODIFIEDFLAG = 1;
}
}  // namespace

void ChooseBorderColor(ReportJob& job) {
  ChooseColor(job, &ReportFrame::BORDERCOLOR, "Select border color", "Цвет обрамления", "ColorDialog:Border");
}

void ChooseFillColor(ReportJob& job) {
  ChooseColor(job, &ReportFrame::FILLCOLOR, "Select fill color", "Цвет заполнения", "ColorDialog:Fill");
}

}  // namespace kest::designer
