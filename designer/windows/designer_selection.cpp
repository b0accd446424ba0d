/*
 * Handles selecting, dragging, nudging and aligning on the design page, and ties the tool buttons
 * to the selected frame. SELECTEDTYPE says what is selected: 0 nothing, 1 the frames in
 * SELOBJECTS, 2 the current band. The first entry of SELOBJECTS is the reference frame, which
 * carries the handles and gives the others their measure. A drag runs through repeated TrackDrag
 * calls and ends with FinishDrag; DRAGGINGMODE is 0 between drags, 1 to 8 for a handle and 9 for
 * moving the whole. After a change of place or size, PlaceHandles brings the handles and ruler
 * marks back to the element.
 */
#include "designer/windows/designer_selection.h"

#include <algorithm>
#include <climits>

#include "core/refusal.h"
#include "designer/base/texts.h"
#include "designer/base/tool_buttons.h"
#include "designer/windows/designer_bands.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::Prop;
using rt::key::Ctrl;
using rt::key::Shift;

constexpr long kFramesDoNotFit = 8038;  // frames joined beyond the end of their band

namespace {

constexpr rt::KeyCode kCtrlLeft = Ctrl | rt::key::MouseLeft;
constexpr rt::KeyCode kF6 = rt::key::F1 + 5;
constexpr long kHotLineColor = 0xFF0000;

// What a drag and the hot lines keep between the window's events.
struct DragState {
  long seenX = LONG_MIN, seenY = LONG_MIN;  // the mouse at the last tick of this drag
  long bandHeight = 0;                      // the band rectangle's HEIGHT when its drag started
  rt::WindowId window = 0;                  // the window of the drag
};
DragState& Drag() {
  static DragState s;
  return s;
}

// The position a walk over OBJECTS left the queue at (from 1; 0: none),
// which Tab with no frame selected starts from.
std::size_t objectsPosition = 0;

void Show(rt::Window* w, long control, bool on) {
  if (!w || control == 0) return;
  const int c = static_cast<int>(control);
  // The property is written just when it differs, so calls repeated during a drag do not touch the
  // control again.
  if ((w->GetLong(c, Prop::Hide) == 0) != on) w->Set(c, Prop::Hide, on ? 0L : 1L);
}

bool IsShown(rt::Window* w, long control) { return w && control != 0 && w->GetLong(static_cast<int>(control), Prop::Hide) == 0; }

void ShowHandles(ReportJob& job, bool on) {
  for (long c : job.SIZERCONTROL) Show(job.WINDOW, c, on);
}

void ShowHotLines(ReportJob& job, bool on) {
  for (long c : job.HOTLINE) Show(job.WINDOW, c, on);
}

ReportFrame* Reference(ReportJob& job) {
  return job.SELECTEDTYPE == 1 && !job.SELOBJECTS.empty() ? job.SELOBJECTS.front() : nullptr;
}

// The element the handles sit on: the reference frame or the current
// band's rectangle.
ReportElement* Selected(ReportJob& job) {
  if (job.SELECTEDTYPE == 1) return Reference(job);
  if (job.SELECTEDTYPE == 2)
    if (ReportBand* b = CurrentBand(job)) return b->RECTANGLE.get();
  return nullptr;
}

// A frame belongs to the band when it points at the band's own control field or at another field
// with the same number. Zero is left out, or bands whose control is not made yet would match one
// another.
bool OnBand(const ReportFrame& f, const ReportElement& rect) {
  return f.PARENTCONTROL == &rect.REGIONCONTROL ||
         (f.PARENTCONTROL && rect.REGIONCONTROL != 0 && *f.PARENTCONTROL == rect.REGIONCONTROL);
}

// The frame goes to the front, so the one selected last becomes the reference frame.
void Select(ReportJob& job, ReportFrame& f) {
  job.SELOBJECTS.insert(job.SELOBJECTS.begin(), &f);
  ElementShowHandles(f);
  job.SELECTEDTYPE = 1;
}

// Nothing selected: no frame may stay marked while the commands act on
// nothing, or a later click on one of them would find it "selected".
void SelectNothing(ReportJob& job) {
  ClearSelection(job);
  job.SELECTEDTYPE = 0;
}

// The handles run from the top left corner down the left side and round: 1 top left, 2 left, 3
// bottom left, 4 bottom, 5 bottom right, 6 right, 7 top right, 8 top. A corner answers to two of
// these tests.
bool LeftEdge(int h) { return h == 1 || h == 2 || h == 3; }
bool TopEdge(int h) { return h == 1 || h == 7 || h == 8; }
bool RightEdge(int h) { return h == 5 || h == 6 || h == 7; }
bool BottomEdge(int h) { return h == 3 || h == 4 || h == 5; }

// The frames a drag acts on, last entry first: the whole selection when
// it is moved, else the reference frame alone.
std::vector<ReportFrame*> Dragged(ReportJob& job) {
  // Needs a selection that is not empty and DRAGGINGMODE already set. With three frames selected,
  // handle 5 resizes just the reference frame, while mode 9 moves the three.
  if (job.DRAGGINGMODE == 9 && job.SELOBJECTS.size() >= 2)
    return std::vector<ReportFrame*>(job.SELOBJECTS.rbegin(), job.SELOBJECTS.rend());
  return {job.SELOBJECTS.front()};
}

// Ends an element's drag; true when it ended at another place or size than
// it started with. (Compared with the start kept here: a frame's MoveTo
// takes a new size as its old one when it lays its text out again.)
bool EndDrag(ReportElement& e) {
  // The start values are copied first, because ending the drag may change the OLD fields they are
  // compared with.
  const long x = e.OLDXPOSITION, y = e.OLDYPOSITION, w = e.OLDWIDTH, h = e.OLDHEIGHT;
  ElementDragEnd(e);
  return e.XPOSITION != x || e.YPOSITION != y || e.WIDTH != w || e.HEIGHT != h;
}

void PlaceHotLines(ReportJob& job, const ReportElement& e) {
  rt::Window* w = job.WINDOW;
  if (!w) return;
  DragState& s = Drag();
  if (s.window != w->id()) {
    s = DragState{};
    s.window = w->id();
  }
  // blue, so that they stand out from the rulers' black ticks
  for (long line : job.HOTLINE)
    if (line && w->GetLong(static_cast<int>(line), Prop::Color) != kHotLineColor)
      w->Set(static_cast<int>(line), Prop::Color, kHotLineColor);
  // A line is moved only when it stands elsewhere; where it stands is the
  // window's to say (a value kept here goes stale once another window, or
  // a model window never opened, takes the same number).
  auto place = [&](long line, const rt::Rect& at) {
    const int c = static_cast<int>(job.HOTLINE[line]);
    if (w->GetPosition(c) != at) w->SetPosition(c, at);
  };
  // Marks 0 and 1 show the left and right edges along the top; 2 and 3 show the top and bottom
  // edges at the left, 4 and 5 the same beyond the paper's right side. An element at 40 with width
  // 100 gets marks at 40 and 140.
  place(0, rt::Rect{e.ABSXPOSITION, 0, 0, 10});
  place(1, rt::Rect{e.ABSXPOSITION + e.WIDTH, 0, 0, 10});
  place(2, rt::Rect{0, e.ABSYPOSITION, 10, 0});
  place(4, rt::Rect{job.PAPERWIDTH + 10, e.ABSYPOSITION, 10, 0});
  place(3, rt::Rect{0, e.ABSYPOSITION + e.HEIGHT, 10, 0});
  place(5, rt::Rect{job.PAPERWIDTH + 10, e.ABSYPOSITION + e.HEIGHT, 10, 0});
}

// The handles lie above the band and frame regions, so that a press on
// one reaches it; raised only when something was made above them.
void KeepHandlesOnTop(ReportJob& job) {
  rt::Window* w = job.WINDOW;
  if (!w) return;
  long lowest = LONG_MAX;
  for (long c : job.SIZERCONTROL)
    if (const rt::ControlState* s = w->control(static_cast<int>(c))) lowest = std::min(lowest, s->z);
  // With a stacking top of 50, handles whose lowest z is 43 stay where they are; once the top is
  // 51 they are raised again. LONG_MAX means that no handle exists in the window.
  if (lowest == LONG_MAX || lowest > w->StackingTop() - 8) return;
  for (long c : job.SIZERCONTROL) w->RaiseControl(static_cast<int>(c));
}

}  // namespace

// SELECTEDTYPE is left as it was, so the caller has to set it to match what it selects next.
void ClearSelection(ReportJob& job) {
  for (ReportFrame* f : job.SELOBJECTS) ElementHideHandles(*f);
  job.SELOBJECTS.clear();
  ShowHotLines(job, false);
}

// Looks at the selected frames first, then at the other frames, then at the bands, so a frame wins
// over the band it lies on. With Ctrl a click adds or removes a frame and does not select a band;
// a click that hits nothing clears the selection in both cases.
void SelectAtMouse(ReportJob& job) {
  const long mx = rt::MouseX(), my = rt::MouseY();
  const bool ctrl = rt::Keycode() == kCtrlLeft;
  for (std::size_t i = 0; i < job.SELOBJECTS.size(); ++i) {
    ReportFrame* f = job.SELOBJECTS[i];
    if (!ElementHitTest(*f, mx, my)) continue;
    // a plain click on a selected frame keeps the whole selection
    if (ctrl && job.SELOBJECTS.size() > 1) {
      ElementHideHandles(*f);
      job.SELOBJECTS.erase(job.SELOBJECTS.begin() + static_cast<std::ptrdiff_t>(i));
      job.SELECTEDTYPE = 1;
      RefreshCommandStates(job);
    }
    return;
  }
  // With Ctrl the old selection is kept, and the frame found below joins it at the front.
  if (!ctrl) ClearSelection(job);
  for (std::size_t i = 0; i < job.OBJECTS.size(); ++i) {
    ReportFrame& f = *job.OBJECTS[i];
    // After a click that hits none of five frames this is 5, so the next Tab selects the fifth.
    objectsPosition = i + 1;
    if (!ElementHitTest(f, mx, my)) continue;
    Select(job, f);
    RefreshCommandStates(job);
    return;
  }
  if (!ctrl)
    for (std::size_t i = 0; i < job.BANDS.size(); ++i) {
      if (!BandHitTest(*job.BANDS[i], mx, my)) continue;
      job.CURRENTBAND = i + 1;
      job.SELECTEDTYPE = 2;
      RefreshCommandStates(job);
      return;
    }
  SelectNothing(job);
  RefreshCommandStates(job);
}

// Tab walks through the frames and Ctrl+Tab or Ctrl+F6 through the bands, with Shift turning the
// direction when there is a place to step from. Other keys return without touching the commands.
void SelectByKey(ReportJob& job, rt::KeyCode key) {
  const rt::KeyCode k = key & ~Shift;
  const bool back = (key & Shift) != 0;
  if (k == rt::key::Tab) {
    const std::size_t n = job.OBJECTS.size();
    if (job.SELOBJECTS.size() == 1) {
      const ReportFrame* current = job.SELOBJECTS.front();
      std::size_t at = n;
      // The frame is found by its address or, failing that, by an equal control number other than
      // 0.
      for (std::size_t i = 0; i < n; ++i)
        if (job.OBJECTS[i].get() == current ||
            (current->REGIONCONTROL != 0 && job.OBJECTS[i]->REGIONCONTROL == current->REGIONCONTROL)) {
          at = i;
          break;
        }
      ClearSelection(job);
      if (at == n) {
        job.SELECTEDTYPE = 0;
      } else {
        // Both ends wrap: with five frames, a step forward from index 4 goes to 0 and a step back
        // from 0 goes to 4.
        at = back ? (at == 0 ? n - 1 : at - 1) : (at + 1) % n;
        objectsPosition = at + 1;
        Select(job, *job.OBJECTS[at]);
      }
    } else if (job.SELOBJECTS.size() > 1 || n == 0) {
      // Tab with several frames selected steps nowhere but drops the selection.
      SelectNothing(job);
    } else {
      // A position left over from a longer list falls back to the first frame.
      if (objectsPosition == 0 || objectsPosition > n) objectsPosition = 1;
      Select(job, *job.OBJECTS[objectsPosition - 1]);
    }
  } else if (k == (Ctrl | rt::key::Tab) || k == (Ctrl | kF6)) {
    ClearSelection(job);
    const std::size_t n = job.BANDS.size();
    if (n == 0) {
      job.SELECTEDTYPE = 0;
    } else {
      // A CURRENTBAND beyond the list counts as none, from which a step forward goes to band 1 and
      // a step back to the last one.
      const std::size_t at = job.CURRENTBAND > n ? 0 : job.CURRENTBAND;  // from 1; 0: none
      job.CURRENTBAND = back ? (at <= 1 ? n : at - 1) : (at >= n ? 1 : at + 1);
      job.SELECTEDTYPE = 2;
    }
  } else {
    return;
  }
  RefreshCommandStates(job);
}

void NudgeSelection(ReportJob& job, rt::KeyCode key) {
  if (job.SELECTEDTYPE != 1 || job.SELOBJECTS.empty()) return;
  long dx = 0, dy = 0;
  switch (key) {
    case Ctrl | rt::key::Up: dy = -1; break;
    case Ctrl | rt::key::Down: dy = 1; break;
    case Ctrl | rt::key::Left: dx = -1; break;
    case Ctrl | rt::key::Right: dx = 1; break;
    default: return;
  }
  for (auto it = job.SELOBJECTS.rbegin(); it != job.SELOBJECTS.rend(); ++it) {
    ReportFrame& f = **it;
    f.XPOSITION += dx;
    f.YPOSITION += dy;
    // The limit is applied to the absolute place, so the relative one is converted before it and
    // taken back after it. Frames are limited one by one: one at the edge stays while the others
    // still move.
    ElementToAbsolute(f);
    ElementClampToArea(f, 9);
    ElementToRelative(f);
    f.MoveTo(f.XPOSITION, f.YPOSITION);
  }
  PlaceHandles(job);
  job.MODIFIEDFLAG = 1;
}

int HandleUnderMouse(const ReportJob& job) {
  // A handle that was not made has number 0, which would match an empty PressedControl; hence the
  // test first. No handle under the press means 9, moving.
  if (PressedControl != 0)
    for (int n = 1; n <= 8; ++n)
      if (job.SIZERCONTROL[n - 1] == PressedControl) return n;
  return 9;
}

// The first call, with DRAGGINGMODE still 0, fixes the mode and the limits and starts the drag;
// that call and the later ones then move the element to the mouse.
void TrackDrag(ReportJob& job) {
  DragState& s = Drag();
  if (job.DRAGGINGMODE == 0) {
    ReportElement* target = Selected(job);
    if (!target) return;
    ShowHandles(job, false);
    // LONG_MIN is no mouse position, so the first tick of a new drag is not skipped as unchanged,
    // even where the last drag ended.
    s.seenX = s.seenY = LONG_MIN;
    const int mode = HandleUnderMouse(job);
    if (job.SELECTEDTYPE == 1) {
      // The mode must be set before Dragged is asked, since it decides whether one frame or the
      // whole selection starts.
      job.DRAGGINGMODE = static_cast<BYTE>(mode);
      for (ReportFrame* f : Dragged(job)) ElementDragStart(*f, PressedMouseX, PressedMouseY);
    } else {
      ReportElement& rect = *target;
      s.bandHeight = rect.HEIGHT;
      job.DRAGGINGMODE = static_cast<BYTE>(mode);
      if (mode >= 1 && mode <= 8) {
        // a band never gets smaller than the frames it holds
        rect.MINWIDTH = 6;
        rect.MINHEIGHT = 6;
        for (const auto& f : job.OBJECTS) {
          if (!OnBand(*f, rect)) continue;
          // The opposite edge stays put while the frames keep their places on the page. In a band
          // 200 wide with a frame at 30, the left edge may come in by 30, so MINWIDTH becomes 170.
          // From the right edge a frame at 30 with width 50 needs 80. The frame that needs most
          // decides, and height works the same way.
          if (LeftEdge(mode) && f->XPOSITION < rect.WIDTH - rect.MINWIDTH) rect.MINWIDTH = rect.WIDTH - f->XPOSITION;
          if (RightEdge(mode)) rect.MINWIDTH = std::max(rect.MINWIDTH, f->XPOSITION + f->WIDTH);
          if (TopEdge(mode) && f->YPOSITION < rect.HEIGHT - rect.MINHEIGHT)
            rect.MINHEIGHT = rect.HEIGHT - f->YPOSITION;
          if (BottomEdge(mode)) rect.MINHEIGHT = std::max(rect.MINHEIGHT, f->YPOSITION + f->HEIGHT);
        }
      } else {
        // the band body slides only sideways within the desktop area
        ElementToAbsolute(rect);
        rt::Rect parent;
        if (job.WINDOW && rect.PARENTCONTROL && *rect.PARENTCONTROL != 0)
          parent = job.WINDOW->GetPosition(static_cast<int>(*rect.PARENTCONTROL));
        // The area has the band's own top and height, which leaves it no room to move up or down.
        rect.VALIDAREA[0] = parent.x;
        rect.VALIDAREA[1] = rect.ABSYPOSITION;
        rect.VALIDAREA[2] = parent.w;
        rect.VALIDAREA[3] = rect.HEIGHT;
      }
      ElementDragStart(rect, PressedMouseX, PressedMouseY);
    }
  }
  const long mx = rt::MouseX(), my = rt::MouseY();
  // A tick without mouse movement ends here, which saves moving and redrawing for nothing.
  if (mx == s.seenX && my == s.seenY) return;
  s.seenX = mx;
  s.seenY = my;
  if (job.SELECTEDTYPE == 1) {
    if (job.SELOBJECTS.empty()) return;
    for (ReportFrame* f : Dragged(job)) ElementDragMove(*f, job.DRAGGINGMODE, PressedMouseX, PressedMouseY);
  } else if (ReportElement* rect = Selected(job)) {
    ElementDragMove(*rect, job.DRAGGINGMODE, PressedMouseX, PressedMouseY);
  }
  PlaceHandles(job);
}

// DRAGGINGMODE goes back to 0 last, because Dragged and the band branch still read it.
void FinishDrag(ReportJob& job) {
  if (job.DRAGGINGMODE == 0) return;
  ShowHandles(job, true);
  if (job.SELECTEDTYPE == 1 && !job.SELOBJECTS.empty()) {
    bool changed = false;
    // EndDrag stands on the left of the || so that it runs for each frame; the other way round,
    // the first changed frame would keep the rest from ending their drag.
    for (ReportFrame* f : Dragged(job)) changed = EndDrag(*f) || changed;
    // any dragged frame counts: the reference frame may have stayed at its
    // band's edge while the others moved
    if (job.MODIFIEDFLAG == 0 && changed) job.MODIFIEDFLAG = 1;
  } else if (ReportBand* band = job.SELECTEDTYPE == 2 ? CurrentBand(job) : nullptr) {
    ReportElement& rect = *band->RECTANGLE;
    // The area held for this drag only, so it is emptied again.
    std::fill(std::begin(rect.VALIDAREA), std::end(rect.VALIDAREA), 0L);
    // Here too EndDrag comes first, so the drag is ended even when MODIFIEDFLAG is already set.
    if (EndDrag(rect) && job.MODIFIEDFLAG == 0) job.MODIFIEDFLAG = 1;
    if (job.DRAGGINGMODE >= 1 && job.DRAGGINGMODE <= 8) {
      // the frames keep their places on the page
      for (const auto& f : job.OBJECTS)
        if (OnBand(*f, rect)) ElementToRelative(*f);
      // With the starting height unchanged, refreshing this band is enough; another height redraws
      // the page.
      if (rect.HEIGHT == Drag().bandHeight) RefreshBandFrames(job, *band);
      else RedrawPage(job);
    } else {
      RefreshBandFrames(job, *band);
    }
  }
  PlaceHandles(job);
  job.DRAGGINGMODE = 0;
}

// During a drag the handles are moved but neither shown nor raised; TrackDrag hid them and
// FinishDrag shows them again. The marks at the rulers stay visible throughout.
void PlaceHandles(ReportJob& job) {
  rt::Window* w = job.WINDOW;
  ReportElement* e = Selected(job);
  if (!e) {
    ShowHandles(job, false);
    ShowHotLines(job, false);
    return;
  }
  if (w) {
    for (int n = 1; n <= 8; ++n)
      if (long c = job.SIZERCONTROL[n - 1])
        w->SetPosition(static_cast<int>(c), rt::Rect{HandleX(n, e->ABSXPOSITION, e->WIDTH),
                                                    HandleY(n, e->ABSYPOSITION, e->HEIGHT), 2, 2});
    if (job.DRAGGINGMODE == 0) {
      KeepHandlesOnTop(job);
      if (!IsShown(w, job.SIZERCONTROL[0])) ShowHandles(job, true);
    }
  }
  PlaceHotLines(job, *e);
  if (!IsShown(w, job.HOTLINE[0])) ShowHotLines(job, true);
}

// Items 1 to 7 set the frames by the reference frame; 8 to 13 arrange them in order of position,
// measured against the reference frame's band. Positions are relative to a band.
void AlignSelection(ReportJob& job, int item) {
  if (job.SELECTEDTYPE != 1 || job.SELOBJECTS.empty() || item < kAlignLeft || item > kCenterV) return;
  job.MODIFIEDFLAG = 1;
  ReportFrame& r = *job.SELOBJECTS.front();
  if (item <= kSameHeight) {
    for (auto it = job.SELOBJECTS.rbegin(); it != job.SELOBJECTS.rend(); ++it) {
      ReportFrame& f = **it;
      switch (item) {
        case kAlignLeft: f.XPOSITION = r.XPOSITION; break;
        // Right edges are brought together: with the reference at 100 and 50 wide, a frame 20 wide
        // goes to 130.
        case kAlignRight: f.XPOSITION = r.XPOSITION + r.WIDTH - f.WIDTH; break;
        case kAlignTop: f.YPOSITION = r.YPOSITION; break;
        case kAlignBottom: f.YPOSITION = r.YPOSITION + r.HEIGHT - f.HEIGHT; break;
        case kSameSize:
          f.WIDTH = r.WIDTH;
          f.HEIGHT = r.HEIGHT;
          break;
        case kSameWidth: f.WIDTH = r.WIDTH; break;
        case kSameHeight: f.HEIGHT = r.HEIGHT; break;
        default: break;
      }
      f.MoveTo(f.XPOSITION, f.YPOSITION);
    }
    PlaceHandles(job);
    return;
  }
  // 8 to 13: by x (8, 10, 12) or by y (9, 11, 13), ascending; a frame goes
  // behind those with the same value
  const bool across = item == kSpreadH || item == kJoinH || item == kCenterH;
  std::vector<ReportFrame*> list(job.SELOBJECTS.begin(), job.SELOBJECTS.end());
  std::stable_sort(list.begin(), list.end(), [across](const ReportFrame* a, const ReportFrame* b) {
    return across ? a->XPOSITION < b->XPOSITION : a->YPOSITION < b->YPOSITION;
  });
  // Returns a reference, so the steps below write straight into XPOSITION or YPOSITION of the
  // frames.
  auto pos = [across](ReportFrame* f) -> long& { return across ? f->XPOSITION : f->YPOSITION; };
  auto size = [across](const ReportFrame* f) { return across ? f->WIDTH : f->HEIGHT; };
  long sum = 0;
  for (const ReportFrame* f : list) sum += size(f);
  long room = 0;
  if (r.PARENTBAND && r.PARENTBAND->RECTANGLE)
    room = across ? r.PARENTBAND->RECTANGLE->WIDTH : r.PARENTBAND->RECTANGLE->HEIGHT;
  ReportFrame* first = list.front();
  ReportFrame* last = list.back();
  const long count = static_cast<long>(list.size());
  switch (item) {
    case kSpreadH:
    case kSpreadV: {
      if (count < 2) break;
      // The first and last frames stay and the gaps between them become equal. Frames 20 wide at
      // 0, 30 and 100 span 120 and fill 60, so the gap is 30 and the middle one goes to 50. A
      // remainder of the division is left before the last frame, and frames too wide for the span
      // give a negative gap and overlap. The count test above avoids dividing by zero.
      const long gap = (pos(last) + size(last) - pos(first) - sum) / (count - 1);
      for (std::size_t i = 1; i + 1 < list.size(); ++i) pos(list[i]) = pos(list[i - 1]) + size(list[i - 1]) + gap;
      break;
    }
    case kJoinH:
    case kJoinV:
      // Tested before a frame is moved, so a refusal leaves the positions as they were. With the
      // first frame at 10 and widths 20 and 30, the row ends at 60 and needs that much room.
      if (pos(first) + sum > room) {
        core::RefuseInBox(rt::ThreadContext::current().topWindow(), 0, RefusalText(kFramesDoNotFit));
        return;
      }
      for (std::size_t i = 1; i < list.size(); ++i) pos(list[i]) = pos(list[i - 1]) + size(list[i - 1]);
      break;
    default: {  // centre
      // The group moves as one and keeps its inner distances. In a band 200 wide with frames from
      // 10 to 70, the margin becomes (200 + 10 - 70) / 2 = 70, so each frame moves by 60.
      const long shift = (room + pos(first) - (pos(last) + size(last))) / 2 - pos(first);
      for (ReportFrame* f : list) pos(f) += shift;
      break;
    }
  }
  for (ReportFrame* f : list) f->MoveTo(f->XPOSITION, f->YPOSITION);
  PlaceHandles(job);
}

// The order is binding: the popup's number is used as the item of AlignSelection, so an entry
// moved here would start another command.
std::vector<std::string> AlignmentMenuTexts() {
  return {
      ReportKitText("Align left", "Выровнять по левому краю", "Left", "Align"),
      ReportKitText("Align Right", "Выровнять по правому краю", "Right", "Align"),
      ReportKitText("Align Top", "Выровнять по верху", "Top", "Align"),
      ReportKitText("Align Bottom", "Выровнять по низу", "Bottom", "Align"),
      ReportKitText("Make same Size", "Сделать одинакового размера", "SameSize", "Align"),
      ReportKitText("Make same Width", "Сделать одинаковой ширины", "SameWidth", "Align"),
      ReportKitText("Make same Height", "Сделать одинаковой высоты", "SameHeight", "Align"),
      ReportKitText("Spread horizontally", "Распределить горизонтально", "SpreadH", "Align"),
      ReportKitText("Spread vertically", "Распределить вертикально", "SpreadV", "Align"),
      ReportKitText("Join horizontally", "Соединить горизонтально", "JoinH", "Align"),
      ReportKitText("Join vertically", "Соединить вертикально", "JoinV", "Align"),
      ReportKitText("Center horizontally", "Центрировать горизонтально", "CenterH", "Align"),
      ReportKitText("Center vertically", "Центрировать вертикально", "CenterV", "Align"),
  };
}

void AlignmentMenu(ReportJob& job) {
  std::string menu;
  for (const std::string& text : AlignmentMenuTexts()) {
    if (!menu.empty()) menu += '|';
    menu += text;
  }
  const int chosen = rt::PopupMenu(menu);
  // A result outside the items, such as none chosen, does nothing.
  if (chosen >= kAlignLeft && chosen <= kCenterV) AlignSelection(job, chosen);
}

// The buttons keep pointers into the reference frame's fields, so this has to run again when
// another frame becomes the reference or the frame goes away. Without a reference frame they point
// at dummies and are disabled.
void BindToolButtons(ReportJob& job) {
  ToolButtonGroup* groups[] = {job.TOOLALIGNH.get(), job.TOOLALIGNV.get(), job.TOOLBORDERS.get()};
  ReportFrame* r = Reference(job);
  for (ToolButtonGroup* g : groups) {
    if (!g || !g->BTRIGGERS) continue;
    if (g->INDEPENDENT == 0) {
      g->CHOICE = !r ? &g->dummyChoice : g == job.TOOLALIGNH.get() ? &r->ALIGNMENTH : &r->ALIGNMENTV;
    } else {
      // In an independent group each button has its own flag, handed out by position: left, right,
      // top, bottom. A button after the fourth gets its dummy.
      Byte* borders[] = {r ? &r->LEFTBORDER : nullptr, r ? &r->RIGHTBORDER : nullptr, r ? &r->TOPBORDER : nullptr,
                         r ? &r->BOTTOMBORDER : nullptr};
      std::size_t i = 0;
      for (auto& e : *g->BTRIGGERS) {
        ToolButton& b = *e->BTRIGGER;
        b.USEDVARIABLE = r && i < 4 ? borders[i] : &b.dummy;
        ++i;
      }
    }
    if (r) ToolGroupEnableAll(*g);
    else ToolGroupDisableAll(*g);
  }
  // This comes after the enabling above, which would otherwise switch the fourth button on again.
  if (r && job.TOOLALIGNV && job.TOOLALIGNV->BTRIGGERS && job.TOOLALIGNV->BTRIGGERS->size() >= 4 &&
      r->SPLITENABLE == 0)
    (*job.TOOLALIGNV->BTRIGGERS)[3]->BTRIGGER->DISABLE = 1;
  for (ToolButtonGroup* g : groups)
    if (g) ToolGroupRefresh(*g);
}

// Returns true once a button of one of the groups is hit, even with no frame selected, so the
// caller knows the event belonged here.
bool TakeToolButton(ReportJob& job, int accepted) {
  if (!job.WINDOW) return false;
  for (ToolButtonGroup* g : {job.TOOLALIGNH.get(), job.TOOLALIGNV.get(), job.TOOLBORDERS.get()}) {
    if (!g || !ToolGroupButton(*g, accepted)) continue;
    ReportFrame* r = Reference(job);
    // only the reference frame changes, also when several are selected
    if (ToolGroupTakeEvent(*g) && r) {
      if (g == job.TOOLBORDERS.get()) ElementRefresh(*r);
      else FrameLayoutText(*r, nullptr);
      job.MODIFIEDFLAG = 1;
    }
    return true;
  }
  return false;
}

}  // namespace kest::designer
