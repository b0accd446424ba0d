/*
 * Inserts and deletes the bands of a report layout and creates, pastes, copies and deletes the
 * frames on them, keeping the job's lists, selection and menu commands in step. A band's place in
 * BANDS, counted from 1, is also its BANDID, and PARENTID refers to a band by that number, so a
 * change of the list must renumber both. Inserting a sorting band, or a header or footer of one,
 * takes several calls to InsertBand: the first starts a pointing mode kept in FINDTARGETMODE,
 * later ones follow the mouse until a click on a fitting band. OBJECTS owns the frames, while
 * SELOBJECTS holds plain pointers to the selected ones, the first being the reference frame.
 */
#include "designer/windows/designer_bands.h"

#include <algorithm>
#include <array>

#include "core/refusal.h"
#include "designer/base/texts.h"
#include "designer/model/element.h"
#include "designer/windows/designer_groups.h"
#include "designer/windows/designer_selection.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/report_designer.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::Prop;

constexpr long kNoFrameInSortingBand = 8031;  // a frame pasted into a band that has no area

namespace {

// Indexed by band type minus 1, the same order as NEWBANDENABLE, so the two must be changed
// together.
constexpr std::array<std::string_view, 8> kInsertItems = {
    "?MENUBANDCREATEPAGEHEADER",  "?MENUBANDCREATEREPORTHEADER", "?MENUBANDCREATEGROUPBREAK",
    "?MENUBANDCREATEGROUPHEADER", "?MENUBANDCREATEDETAIL",       "?MENUBANDCREATEGROUPFOOTER",
    "?MENUBANDCREATEREPORTFOOTER", "?MENUBANDCREATEPAGEFOOTER",
};

constexpr long kNewBandHeight = 48;

std::string Quoted(std::string_view s) { return "\"" + std::string(text::TrimRight(s)) + "\""; }

// The pointing mode's cursor (blank: the arrow), set only when it changes.
void SetCursor(ReportJob& job, std::string_view cursor) {
  if (job.WINDOW && job.WINDOW->Get(0, Prop::Cursor) != cursor) job.WINDOW->Set(0, Prop::Cursor, cursor);
}

void SetTimer(ReportJob& job, long interval) {
  if (job.WINDOW) job.WINDOW->Set(0, Prop::Timer, interval);
}

// Positions count from 1. Anything outside the list gives null, which covers the parent number 0
// of a band without a parent.
ReportBand* BandAt(ReportJob& job, long position) {
  if (position < 1 || position > static_cast<long>(job.BANDS.size())) return nullptr;
  return job.BANDS[static_cast<std::size_t>(position - 1)].get();
}

bool HasBand(const ReportJob& job, Byte type) {
  return std::any_of(job.BANDS.begin(), job.BANDS.end(), [type](const auto& b) { return b->BANDTYPE == type; });
}

// The position of the band a new band of type b may be pointed at under
// the mouse, 0 when the band there may not take it (or there is none).
long TargetUnderMouse(ReportJob& job, long type) {
  const long mx = rt::MouseX(), my = rt::MouseY();
  for (std::size_t i = 0; i < job.BANDS.size(); ++i) {
    ReportBand& b = *job.BANDS[i];
    // The first band hit decides the answer; when it can't take the new band the result is 0 and
    // no further band is tried.
    if (!BandHitTest(b, mx, my)) continue;
    const long position = static_cast<long>(i) + 1;
    switch (type) {
      case kGroupBreak:
        if (b.BANDTYPE == kGroupBreak) return position;
        // Detail bands standing together are treated as one block, so a sorting band never splits
        // them: with details at 4, 5 and 6 and the mouse over 6, the target is 4.
        if (b.BANDTYPE == kDetail) {
          // the first detail band of the run it belongs to
          long first = position;
          while (first > 1 && job.BANDS[static_cast<std::size_t>(first - 2)]->BANDTYPE == kDetail) --first;
          return first;
        }
        return 0;
      case kGroupHeader: return b.BANDTYPE == kGroupBreak && b.CHILDHEADER == 0 ? position : 0;
      case kGroupFooter: return b.BANDTYPE == kGroupBreak && b.CHILDFOOTER == 0 ? position : 0;
      default: return 0;
    }
  }
  return 0;
}

void RefusedTarget(const ReportJob& job, long type) {
  rt::Beep();
  std::string allowed = Quoted(InsertBandItemText(job, kGroupBreak));
  if (type == kGroupBreak)
    allowed += " " + ReportKitText("or", "или", "or", "InsertBandMessage") + " " +
               Quoted(InsertBandItemText(job, kDetail));
  // a text from the texts file has lost any trailing blank: the blanks
  // around it are the message's own
  const std::string message =
      Quoted(InsertBandItemText(job, type)) + " " +
      std::string(text::TrimRight(ReportKitText("band can be added only to",
                                                "группу можно привязать только к группе типа", "Message",
                                                "InsertBandMessage"))) +
      " " + allowed;
  rt::ShowMessage(message, ReportKitText("Select appropriate band", "Укажите подходящую группу", "Caption",
                                         "InsertBandMessage"),
                  rt::icon::Hand, rt::button::Ok);
}

// Gives the 1-based place the new band will take, worked out on the list before the band is in it.
// The target matters only for the sorting band and its header and footer.
long InsertPosition(ReportJob& job, long type, long target) {
  const long count = static_cast<long>(job.BANDS.size());
  switch (type) {
    case kPageHeader: return 1;
    case kReportHeader: return HasBand(job, kPageHeader) ? 2 : 1;
    case kGroupBreak: return target;
    case kGroupHeader: return target + 1;
    case kDetail: {
      // A new detail band goes behind the last one, which keeps the detail bands together. Without
      // any, it goes below whichever of the page and report headers exist.
      long last = 0;
      for (long p = 1; p <= count; ++p) {
        if (job.BANDS[static_cast<std::size_t>(p - 1)]->BANDTYPE == kDetail) last = p;
      }
      job.NEWBANDENABLE[kGroupBreak - 1] = 1;
      if (last != 0) return last + 1;
      return 1 + (HasBand(job, kPageHeader) ? 1 : 0) + (HasBand(job, kReportHeader) ? 1 : 0);
    }
    case kGroupFooter: {
      // Group footers stand in the reverse order of their sorting bands, ahead of the report and
      // page footers. With sorting bands at 1 and 2, a detail at 3 and the footer of band 1 at 4,
      // a footer for band 2 starts from 5, loses one for band 1's footer and lands at 4, so the
      // outer footer moves to 5.
      long at = count + 1;
      if (HasBand(job, kPageFooter)) --at;
      if (HasBand(job, kReportFooter)) --at;
      // below the footers of the groups inside it, above those around it
      for (long p = 1; p < target; ++p) {
        if (job.BANDS[static_cast<std::size_t>(p - 1)]->CHILDFOOTER != 0) --at;
      }
      return at;
    }
    case kReportFooter: return HasBand(job, kPageFooter) ? count : count + 1;
    case kPageFooter: return count + 1;
    default: rt::HaltProgram(1, "Unknown Band Type: " + std::to_string(type));
  }
}

// The band spans the paper less its side indents. Its number is given later by InsertBand, once it
// stands in the list.
std::shared_ptr<ReportBand> MakeBand(ReportJob& job, long type, long parent) {
  auto band = NewJobBand(job);
  band->BANDTYPE = static_cast<Byte>(type);
  band->STARTPOSITION = 0;
  band->RECTANGLE->WIDTH = job.PAPERWIDTH - job.LEFTINDENT - job.RIGHTINDENT;
  band->RECTANGLE->HEIGHT = kNewBandHeight;
  BandCreateControls(*band);
  band->PARENTID = parent;
  if (type == kGroupHeader) band->WITHNEXT = 1;
  if (type == kGroupFooter || type == kReportFooter) band->WITHPRIOR = 1;
  return band;
}

ReportFrame* ReferenceFrame(ReportJob& job) { return job.SELOBJECTS.empty() ? nullptr : job.SELOBJECTS.front(); }

void DisposeFrameAt(ReportJob& job, std::size_t i) {
  // This copy of the pointer keeps the frame alive after it leaves OBJECTS, so its controls can
  // still be taken down.
  std::shared_ptr<ReportFrame> f = job.OBJECTS[i];
  job.OBJECTS.erase(job.OBJECTS.begin() + static_cast<std::ptrdiff_t>(i));
  FrameDestroyControls(*f);
  FrameDispose(*f);
}

// Asks before a sorting band whose node holds totals goes; false: it stays.
bool TotalsMayGo(ReportJob& job, const ReportBand& band) {
  // Without a total there is nothing to ask. Otherwise just the first one found is named in the
  // question, though the answer covers them all, and anything but Yes keeps the band.
  const DictionaryEntry* total = FirstGroupTotal(job, band.BREAKLEVEL);
  if (!total) return true;
  const std::string message =
      Quoted(InsertBandItemText(job, kGroupBreak)) + "(" + std::string(text::TrimRight(band.BANDEXPRESSION)) +
      ") - " +
      ReportKitText("This band have a corresponding gather totals:", "На эту секцию ссылается накопительный итог:",
                    "Message1", "DeleteWithTotals") +
      " " + std::string(text::TrimRight(total->FIELDNAME)) + " " +
      ReportKitText(". Do you want to delete the band and remove all corresponding totals?",
                    ". Вы хотите удалить секцию вместе с итогами?", "Message2", "DeleteWithTotals");
  return rt::ShowMessage(message, ReportKitText("Confirm delete", "Подтвердите удаление", "Caption", "DeleteWithTotals"),
                         rt::icon::Question, rt::button::Yes + rt::button::Cancel, rt::button::Yes) == rt::button::Yes;
}

bool HasChildBands(const ReportJob& job, long position) {
  return std::any_of(job.BANDS.begin(), job.BANDS.end(), [position](const auto& b) {
    return (b->BANDTYPE == kGroupHeader || b->BANDTYPE == kGroupFooter) && b->PARENTID == position;
  });
}

void RefuseChildBands(const ReportJob& job) {
  const std::string message =
      Quoted(InsertBandItemText(job, kGroupBreak)) + " " +
      ReportKitText("can't be deleted until it have some child bands:",
                    "может быть удалена только после удаления дочерних секций:", "Message",
                    "DeleteGroupBreakMessage") +
      " " + Quoted(InsertBandItemText(job, kGroupHeader)) + " " +
      ReportKitText("and/or", "и/или", "and/or", "DeleteGroupBreakMessage") + " " +
      Quoted(InsertBandItemText(job, kGroupFooter)) + ".";
  rt::ShowMessage(message, ReportKitText("Stop", "Стоп", "Caption", "DeleteGroupBreakMessage"), rt::icon::Hand,
                  rt::button::Ok);
}

}  // namespace

std::string_view InsertBandItem(long type) {
  return type >= 1 && type <= 8 ? kInsertItems[static_cast<std::size_t>(type - 1)] : std::string_view{};
}

// Prefers the wording of the menu item, so messages call a band what the menu calls it; without a
// window or such an item the type's own text is used.
std::string InsertBandItemText(const ReportJob& job, long type) {
  if (job.WINDOW) {
    if (const int item = job.WINDOW->Control(InsertBandItem(type)); item != 0)
      return std::string(text::TrimRight(job.WINDOW->Get(item, Prop::Text)));
  }
  return BandTypeText(type);
}

void InsertBand(ReportJob& job, long type) {
  ClearSelection(job);
  long target = 0, parent = 0;
  if (type == kGroupBreak || type == kGroupHeader || type == kGroupFooter) {
    // The first call only switches the pointing mode on. The key code is cleared so that the click
    // which chose the command is not taken for the click on a target.
    if (job.FINDTARGETMODE == 0) {
      SetTimer(job, 1);
      job.FINDTARGETMODE = static_cast<BYTE>(type);
      rt::SetKeycode(0);
      return;
    }
    target = TargetUnderMouse(job, type);
    SetCursor(job, target != 0 ? kTargetCursor : kNoTargetCursor);
    // Until the left button is pressed, each call just updates the cursor.
    if (rt::Keycode() != rt::key::MouseLeft) return;
    // A click on an unsuitable band leaves the mode and the timer on, so the user can point again.
    // Clearing the key code keeps the same click from being refused twice.
    if (target == 0) {
      RefusedTarget(job, type);
      rt::SetKeycode(0);
      return;
    }
    SetCursor(job, "");
    SetTimer(job, 0);
    job.FINDTARGETMODE = 0;
    ReportBand& t = *BandAt(job, target);
    if (type == kGroupBreak) {
      // the new sorting band stands at the target's place, the target below it
      parent = t.PARENTID;
      // This is the number the new band is about to get, since it takes the target's place.
      t.PARENTID = target;
    } else {
      parent = t.BANDID;
      (type == kGroupHeader ? t.CHILDHEADER : t.CHILDFOOTER) = 1;
    }
  }
  const long at = InsertPosition(job, type, target);
  auto band = MakeBand(job, type, parent);
  job.BANDS.insert(job.BANDS.begin() + (at - 1), band);
  // Bands from the insertion point on move up by one, and so must references to them. The band
  // right below the new one is left out, because a sorting band's target already names the new
  // band. Inserting at 1 above a sorting band at 1 with a header at 2 leaves the old band's parent
  // 1 and turns the header's parent from 1 into 2. RenumberBands can't do this: going downwards,
  // it would change 2 to 3 and then catch the same reference again as 3 to 4.
  for (std::size_t i = 0; i < job.BANDS.size(); ++i) {
    ReportBand& b = *job.BANDS[i];
    b.BANDID = static_cast<long>(i) + 1;
    if (b.PARENTID >= at && b.BANDID > at + 1) ++b.PARENTID;
  }
  job.CURRENTBAND = static_cast<std::size_t>(at);
  RenumberBands(job);
  RedrawPage(job);
  job.SELECTEDTYPE = 2;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
  // The totals node is added only after RenumberBands has given the new band its level.
  if (type == kGroupBreak) {
    AddGroupTotalsNode(job);
    EditBandProperties(job);
  }
  job.MODIFIEDFLAG = 1;
  if (ShowPropertyBox != 0) PropertyBoxThread = rt::StartThread(&PropertyBoxWindow);
}

// Brings numbers and parent references in line with the list after a deletion, then works out the
// levels. Numbers only shrink then, so going from top to bottom never hits a reference already
// changed: after band 1 goes, 2 becomes 1 before 3 becomes 2.
void RenumberBands(ReportJob& job) {
  for (std::size_t i = 0; i < job.BANDS.size(); ++i) {
    ReportBand& b = *job.BANDS[i];
    const long position = static_cast<long>(i) + 1;
    if (b.BANDID == position) continue;
    for (const auto& other : job.BANDS) {
      if (other->PARENTID == b.BANDID) other->PARENTID = position;
    }
    b.BANDID = position;
  }
  long sortings = 0, detail = 0;
  for (const auto& p : job.BANDS) {
    ReportBand& b = *p;
    switch (b.BANDTYPE) {
      case kGroupBreak: b.BREAKLEVEL = static_cast<Byte>(++sortings); break;
      case kGroupHeader:
      case kGroupFooter:
        // The parent stands above its header and footer, so its level is already set in this same
        // pass.
        if (const ReportBand* parent = BandAt(job, b.PARENTID)) b.BREAKLEVEL = parent->BREAKLEVEL;
        break;
      case kDetail:
        // every detail band one deeper than the sorting bands above the first
        if (detail == 0) detail = ++sortings;
        b.BREAKLEVEL = static_cast<Byte>(detail);
        break;
      default: break;
    }
  }
}

void DeleteBand(ReportJob& job) {
  if (job.SELECTEDTYPE != 2) return;
  ReportBand* band = CurrentBand(job);
  if (!band) return;
  ClearSelection(job);
  const long q = band->BANDID;
  // the checks come before anything is taken away, so a refused deletion
  // keeps the band's frames too
  if (band->BANDTYPE == kGroupBreak) {
    if (HasChildBands(job, q)) {
      RefuseChildBands(job);
      return;
    }
    if (!TotalsMayGo(job, *band)) return;
  }
  // Running backwards keeps the remaining indexes valid while DisposeFrameAt erases.
  for (std::size_t i = job.OBJECTS.size(); i-- > 0;) {
    if (job.OBJECTS[i]->PARENTBAND == band) DisposeFrameAt(job, i);
  }
  switch (band->BANDTYPE) {
    case kGroupBreak:
      // Bands nested in this one move to its own parent, so no reference to q is left when the
      // numbers are redone. Headers and footers need no care here, as their presence has already
      // refused the deletion.
      for (const auto& b : job.BANDS) {
        if ((b->BANDTYPE == kGroupBreak || b->BANDTYPE == kDetail) && b->PARENTID == q) b->PARENTID = band->PARENTID;
      }
      // Needs the level the band still has, so it comes before RenumberBands.
      RemoveGroupTotalsNode(job, band->BREAKLEVEL);
      break;
    case kGroupHeader:
      if (ReportBand* p = BandAt(job, band->PARENTID)) p->CHILDHEADER = 0;
      break;
    case kGroupFooter:
      if (ReportBand* p = BandAt(job, band->PARENTID)) p->CHILDFOOTER = 0;
      break;
    default: break;
  }
  // Holds the band until the function ends, as erasing it from the list could otherwise free it.
  // Using q as the index relies on BANDID being the position.
  const std::shared_ptr<ReportBand> gone = job.BANDS[static_cast<std::size_t>(q - 1)];
  BandDestroyControls(*gone);
  BandDispose(*gone);
  job.BANDS.erase(job.BANDS.begin() + (q - 1));
  job.CURRENTBAND = 0;
  RenumberBands(job);
  RedrawPage(job);
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  RefreshNewBandCommands(job);
  job.MODIFIEDFLAG = 1;
}

void RefreshNewBandCommands(ReportJob& job) {
  // Starting state for an empty layout, by type minus 1. Page and report bands go off once
  // present, and a sorting band needs a detail band to exist. Group header and footer stay on
  // while at least one sorting band lacks one: with two sorting bands and one header, another
  // header is still offered. Detail is never switched off.
  BYTE enable[8] = {1, 1, 0, 0, 1, 0, 1, 1};
  for (const auto& b : job.BANDS) {
    switch (b->BANDTYPE) {
      case kPageHeader: enable[0] = 0; break;
      case kReportHeader: enable[1] = 0; break;
      case kDetail: enable[2] = 1; break;
      case kGroupBreak:
        if (b->CHILDHEADER == 0) enable[3] = 1;
        if (b->CHILDFOOTER == 0) enable[5] = 1;
        break;
      case kReportFooter: enable[6] = 0; break;
      case kPageFooter: enable[7] = 0; break;
      default: break;
    }
  }
  std::copy(std::begin(enable), std::end(enable), std::begin(job.NEWBANDENABLE));
  if (!job.WINDOW) return;
  for (long type = 1; type <= 8; ++type) {
    if (const int item = job.WINDOW->Control(InsertBandItem(type)); item != 0)
      job.WINDOW->Set(item, Prop::Disable, enable[type - 1] != 0 ? 0L : 1L);
  }
}

void RefreshBandFrames(ReportJob& job) {
  if (ReportBand* band = CurrentBand(job)) RefreshBandFrames(job, *band);
}

void RefreshBandFrames(ReportJob& job, ReportBand& band) {
  BandRefresh(band);
  for (const auto& f : job.OBJECTS) {
    // Frames are matched by the address of the band's region control, which StartFrame stored in
    // them.
    if (f->PARENTCONTROL == &band.RECTANGLE->REGIONCONTROL) FrameRefresh(*f);
  }
}

// Refuses the last detail band. Looking at the two neighbours is enough because detail bands are
// inserted next to each other; at counts from 1, so the band before is at - 2 and the one after is
// at.
bool BandDeleteAllowed(const ReportJob& job) {
  const std::size_t at = job.CURRENTBAND;
  if (at == 0 || at > job.BANDS.size()) return false;
  if (job.BANDS[at - 1]->BANDTYPE != kDetail) return true;
  const bool before = at >= 2 && job.BANDS[at - 2]->BANDTYPE == kDetail;
  const bool after = at < job.BANDS.size() && job.BANDS[at]->BANDTYPE == kDetail;
  return before || after;
}

bool PasteAllowed(const ReportJob& job) {
  const std::size_t at = job.CURRENTBAND;
  if (job.BUFFEREMPTY != 0 || at == 0 || at > job.BANDS.size()) return false;
  return job.BANDS[at - 1]->BANDTYPE != kGroupBreak;
}

namespace {

// The frame's start in the current band: at the window point (x, y) or at
// the band's top-left corner.
std::shared_ptr<ReportFrame> StartFrame(ReportBand& band, long x, long y, bool atDefault) {
  auto f = std::make_shared<ReportFrame>();
  FrameInit(*f);
  ReportElement& area = *band.RECTANGLE;
  // Refreshes the band's window position, which is then subtracted to make the frame's place
  // relative to the band: a click at x = 130 in a band starting at 100 gives 30, and atDefault
  // gives 0, 0.
  ElementToAbsolute(area);
  const long rx = area.ABSXPOSITION, ry = area.ABSYPOSITION;
  if (atDefault) {
    x = rx;
    y = ry;
  }
  f->PARENTBAND = &band;
  f->PARENTCONTROL = &area.REGIONCONTROL;
  f->XPOSITION = x - rx;
  f->YPOSITION = y - ry;
  f->WIDTH = 50;
  f->HEIGHT = 10;
  return f;
}

}  // namespace

void NewFrame(ReportJob& job, long x, long y, bool atDefault) {
  ReportBand* band = CurrentBand(job);
  if (!band) return;
  auto f = StartFrame(*band, x, y, atDefault);
  // Overwrites the starting size but not the position or the band, which CopyFrameProperties
  // leaves alone.
  if (job.DEFAULTOBJECT) CopyFrameProperties(*f, *job.DEFAULTOBJECT);
  FrameCreateControls(*f);
  AddFrameToBand(job, std::move(f));
}

void PasteFrame(ReportJob& job, long x, long y, bool atDefault) {
  ReportBand* band = CurrentBand(job);
  if (!band) return;
  // a sorting band has no area: a frame pasted there would never be seen
  // nor printed
  if (band->BANDTYPE == kGroupBreak) {
    core::RefuseInBox(rt::ThreadContext::current().topWindow(), 0, RefusalText(kNoFrameInSortingBand));
    return;
  }
  auto f = StartFrame(*band, x, y, atDefault);
  FrameCreateControls(*f);
  if (job.BUFFEROBJECT) CopyFrameProperties(*f, *job.BUFFEROBJECT);
  FrameRefresh(*f);
  AddFrameToBand(job, std::move(f));
}

void AddFrameToBand(ReportJob& job, std::shared_ptr<ReportFrame> frame) {
  // Taken before the pointer is moved away; OBJECTS then keeps the frame alive behind it.
  ReportFrame& f = *frame;
  job.OBJECTS.push_back(std::move(frame));
  FrameRefresh(f);
  ClearSelection(job);
  // Going to the front makes the new frame the one ReferenceFrame returns, and so the one that a
  // following copy, cut or delete acts on.
  job.SELOBJECTS.insert(job.SELOBJECTS.begin(), &f);
  ElementShowHandles(f);
  if (f.PARENTBAND) ElementRecreateRegion(*f.PARENTBAND->RECTANGLE);
  job.SELECTEDTYPE = 1;
  RefreshCommandStates(job);
  job.MODIFIEDFLAG = 1;
}

void CopyFrame(ReportJob& job) {
  ReportFrame* f = ReferenceFrame(job);
  if (!f || !job.BUFFEROBJECT) return;
  CopyFrameProperties(*job.BUFFEROBJECT, *f);
  job.BUFFEREMPTY = 0;
}

void CutFrame(ReportJob& job) {
  if (!ReferenceFrame(job)) return;
  CopyFrame(job);
  DeleteFrame(job);
}

void DeleteFrame(ReportJob& job) {
  // Fetched ahead of ClearSelection, since it comes from the selection list; the frame is then
  // found again in OBJECTS by its address.
  ReportFrame* f = ReferenceFrame(job);
  if (!f) return;
  // only the reference frame goes; the others are no longer marked either
  ClearSelection(job);
  for (std::size_t i = 0; i < job.OBJECTS.size(); ++i) {
    if (job.OBJECTS[i].get() == f) {
      DisposeFrameAt(job, i);
      break;
    }
  }
  job.SELECTEDTYPE = 0;
  RefreshCommandStates(job);
  job.MODIFIEDFLAG = 1;
}

// Copies look and contents but not position, band or controls, so it serves new frames, pasted
// ones and the copy buffer alike.
void CopyFrameProperties(ReportFrame& d, const ReportFrame& s) {
  d.WIDTH = s.WIDTH;
  d.HEIGHT = s.HEIGHT;
  d.FILLCOLOR = s.FILLCOLOR;
  d.BORDERCOLOR = s.BORDERCOLOR;
  d.TOPBORDER = s.TOPBORDER;
  d.BOTTOMBORDER = s.BOTTOMBORDER;
  d.LEFTBORDER = s.LEFTBORDER;
  d.RIGHTBORDER = s.RIGHTBORDER;
  d.LINEWIDTH = s.LINEWIDTH;
  d.NAME = s.NAME;
  d.PICTURE = s.PICTURE;
  d.CONTENTS = s.CONTENTS;
  d.SPLITENABLE = s.SPLITENABLE;
  d.ALIGNMENTH = s.ALIGNMENTH;
  d.ALIGNMENTV = s.ALIGNMENTV;
  // The font is copied by value into the target's own object, so later changes to one frame's font
  // don't reach the other. A source without a font resets the target to a default one.
  if (!d.FONT) d.FONT = std::make_unique<ReportFont>();
  *d.FONT = s.FONT ? *s.FONT : ReportFont{};
  d.OFFSETLEFT = s.OFFSETLEFT;
  d.OFFSETRIGHT = s.OFFSETRIGHT;
  d.OFFSETTOP = s.OFFSETTOP;
  d.OFFSETBOTTOM = s.OFFSETBOTTOM;
  d.OFFSETBETWEEN = s.OFFSETBETWEEN;
  d.IMAGEFRAME = s.IMAGEFRAME;
}

}  // namespace kest::designer
