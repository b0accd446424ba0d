/*
 * Manages the window controls of one rectangular layout element: a region, a fill box, four border
 * lines and, while highlighted, eight sizing handles. XPOSITION and YPOSITION are relative to the
 * parent control, the ABS fields are window coordinates, and ElementPlace derives the second from
 * the first before it positions the controls. A drag runs from ElementDragStart through repeated
 * ElementDragMove calls to ElementDragEnd; it works on the ABS fields and converts back at the
 * end. The design window is kept per thread, and without one the geometry is still computed but no
 * control is touched.
 */
#include "designer/model/element.h"

#include <algorithm>

#include "designer/windows/frame_windows.h"
#include "platform/runtime/thread.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

namespace {
struct DesignTarget {
  rt::Window* window = nullptr;
};

void Show(rt::Window* w, long control, bool on) {
  if (w && control) w->Set(static_cast<int>(control), Prop::Hide, on ? 0L : 1L);
}
void Place(rt::Window* w, long control, long x, long y, long width, long height) {
  if (w && control) w->SetPosition(static_cast<int>(control), rt::Rect{x, y, width, height});
}
// Clears the number even when w is null, so a caller can pass null to forget a control without
// destroying it.
void Destroy(rt::Window* w, long& control) {
  if (w && control) w->DestroyControl(static_cast<int>(control));
  control = 0;
}
long Create(rt::Window* w, ControlType type) { return w ? w->CreateControl(type) : 0; }
}  // namespace

// Reads a slot of the current thread's context, so a window set on one thread is not seen on
// another. It is null until SetDesignWindow has run there.
rt::Window* DesignWindow() { return rt::ThreadContext::current().local<DesignTarget>().window; }
void SetDesignWindow(rt::Window* window) { rt::ThreadContext::current().local<DesignTarget>().window = window; }

void ReportElement::MoveTo(long x, long y) { ElementPlace(*this, x, y); }

void ElementInit(ReportElement& e) {
  e.XPOSITION = 0;
  e.YPOSITION = 0;
  e.WIDTH = 100;
  e.HEIGHT = 10;
  e.MINWIDTH = 6;
  e.MINHEIGHT = 6;
  // -1 stands for no fill: ElementRefresh hides the box for it.
  e.FILLCOLOR = -1;
  e.BORDERCOLOR = 0;
  e.HIGHLIGHTED = 0;
  e.TOPBORDER = e.BOTTOMBORDER = e.LEFTBORDER = e.RIGHTBORDER = 1;
  e.LINEWIDTH.clear();
  e.CONTROLSCREATED = 0;
  // A VALIDAREA of zeros sets no limit of its own; dragging is then bounded by the parent control
  // alone.
  std::fill(std::begin(e.VALIDAREA), std::end(e.VALIDAREA), 0L);
}

void ElementCreateControls(ReportElement& e) {
  rt::Window* w = DesignWindow();
  e.REGIONCONTROL = Create(w, ControlType::Region);
  if (w && e.REGIONCONTROL) w->Set(static_cast<int>(e.REGIONCONTROL), Prop::DragID, kDropName, 1);
  e.BOXCONTROL = Create(w, ControlType::Box);
  if (w && e.BOXCONTROL) w->Set(static_cast<int>(e.BOXCONTROL), Prop::Trn, 1L);
  e.TOPLINECONTROL = Create(w, ControlType::Line);
  e.BOTTOMLINECONTROL = Create(w, ControlType::Line);
  e.LEFTLINECONTROL = Create(w, ControlType::Line);
  e.RIGHTLINECONTROL = Create(w, ControlType::Line);
  e.CONTROLSCREATED = 1;
  // Controls are positioned before they are shown, so none appears at its creation position first.
  ElementPlace(e, e.XPOSITION, e.YPOSITION);
  for (long c : {e.REGIONCONTROL, e.BOXCONTROL, e.TOPLINECONTROL, e.BOTTOMLINECONTROL, e.LEFTLINECONTROL,
                 e.RIGHTLINECONTROL})
    Show(w, c, true);
}

void ElementDestroyControls(ReportElement& e) {
  // Runs before the CONTROLSCREATED test because handles are tracked separately, by HIGHLIGHTED.
  ElementHideHandles(e);
  if (e.CONTROLSCREATED != 1) return;
  // rendered into a report container: its numbers are items there
  rt::Window* w = e.RENDERTARGET ? nullptr : DesignWindow();
  Destroy(w, e.REGIONCONTROL);
  Destroy(w, e.BOXCONTROL);
  Destroy(w, e.TOPLINECONTROL);
  Destroy(w, e.BOTTOMLINECONTROL);
  Destroy(w, e.LEFTLINECONTROL);
  Destroy(w, e.RIGHTLINECONTROL);
  e.CONTROLSCREATED = 0;
}

void ElementShowHandles(ReportElement& e) {
  // A second call would overwrite SIZERCONTROL and lose the handles already on the window.
  if (e.HIGHLIGHTED == 1) return;
  rt::Window* w = DesignWindow();
  for (long& c : e.SIZERCONTROL) {
    c = Create(w, ControlType::Box);
    if (w && c) {
      w->Set(static_cast<int>(c), Prop::Fill, 0xFF0000L);
      w->Set(static_cast<int>(c), Prop::Color, 0xFF0000L);
      w->SetPosition(static_cast<int>(c), rt::Rect{0, 0, 2, 2});
    }
  }
  // ElementPlace positions handles only while HIGHLIGHTED is 1, so the flag has to be set before
  // that call.
  e.HIGHLIGHTED = 1;
  ElementPlace(e, e.XPOSITION, e.YPOSITION);
  for (long c : e.SIZERCONTROL) Show(w, c, true);
}

void ElementHideHandles(ReportElement& e) {
  if (e.HIGHLIGHTED == 1) {
    rt::Window* w = DesignWindow();
    for (long& c : e.SIZERCONTROL) Destroy(w, c);
  }
  e.HIGHLIGHTED = 0;
}

// Replaces the region with a new control under the same number, so REGIONCONTROL stays valid. The
// new control has none of the old settings, so the drag ID is set again here, and ElementRefresh
// restores the position.
void ElementRecreateRegion(ReportElement& e) {
  rt::Window* w = DesignWindow();
  if (w && e.REGIONCONTROL) {
    const int number = static_cast<int>(e.REGIONCONTROL);
    w->DestroyControl(number);
    w->CreateControl(ControlType::Region, 0, number);
    w->Set(number, Prop::DragID, kDropName, 1);
    Show(w, e.REGIONCONTROL, true);
  }
  ElementRefresh(e);
}

// Brings the controls in line with the element's colours, border flags and position. Hidden border
// lines get their colour as well, while the box is coloured only when a fill is set.
void ElementRefresh(ReportElement& e) {
  rt::Window* w = DesignWindow();
  if (w && e.BOXCONTROL) {
    const int box = static_cast<int>(e.BOXCONTROL);
    if (e.FILLCOLOR == -1) {
      if (w->GetLong(box, Prop::Hide) == 0) Show(w, e.BOXCONTROL, false);
    } else {
      if (w->GetLong(box, Prop::Hide) != 0) Show(w, e.BOXCONTROL, true);
      w->Set(box, Prop::Fill, e.FILLCOLOR);
      w->Set(box, Prop::Color, e.FILLCOLOR);
    }
  }
  const struct {
    long control;
    Byte flag;
  } lines[] = {{e.LEFTLINECONTROL, e.LEFTBORDER},
               {e.RIGHTLINECONTROL, e.RIGHTBORDER},
               {e.TOPLINECONTROL, e.TOPBORDER},
               {e.BOTTOMLINECONTROL, e.BOTTOMBORDER}};
  for (const auto& l : lines) {
    Show(w, l.control, l.flag == 1);
    if (w && l.control) w->Set(static_cast<int>(l.control), Prop::Color, e.BORDERCOLOR);
  }
  ElementPlace(e, e.XPOSITION, e.YPOSITION);
}

// Takes coordinates relative to the parent. The ABS fields are updated before the window test, so
// they are current even when there is nothing to draw on.
void ElementPlace(ReportElement& e, long x, long y) {
  e.XPOSITION = x;
  e.YPOSITION = y;
  ElementToAbsolute(e);
  rt::Window* w = DesignWindow();
  if (!w) return;
  const long ax = e.ABSXPOSITION, ay = e.ABSYPOSITION;
  Place(w, e.REGIONCONTROL, ax, ay, e.WIDTH, e.HEIGHT);
  Place(w, e.BOXCONTROL, ax, ay, e.WIDTH, e.HEIGHT);
  Place(w, e.LEFTLINECONTROL, ax, ay, 0, e.HEIGHT);
  // Border lines are boxes with zero width or height. The right and bottom ones sit at position
  // plus size, the same edges that ElementHitTest still counts as inside.
  Place(w, e.RIGHTLINECONTROL, ax + e.WIDTH, ay, 0, e.HEIGHT);
  Place(w, e.TOPLINECONTROL, ax, ay, e.WIDTH, 0);
  Place(w, e.BOTTOMLINECONTROL, ax, ay + e.HEIGHT, e.WIDTH, 0);
  if (e.HIGHLIGHTED == 1)
    for (int n = 1; n <= 8; ++n)
      Place(w, e.SIZERCONTROL[n - 1], HandleX(n, ax, e.WIDTH), HandleY(n, ay, e.HEIGHT), 2, 2);
}

namespace {
// False means there is no parent, so relative and absolute coordinates are the same. With a parent
// number but no window it returns true and a zero rectangle, which gives the same sums.
bool ParentRect(const ReportElement& e, rt::Rect& r) {
  if (!e.PARENTCONTROL || *e.PARENTCONTROL == 0) return false;
  rt::Window* w = DesignWindow();
  r = w ? w->GetPosition(static_cast<int>(*e.PARENTCONTROL)) : rt::Rect{};
  return true;
}
}  // namespace

// Adds the parent's origin: with the parent at (10, 20), a relative (5, 30) becomes (15, 50).
// ElementToRelative is the exact inverse as long as the parent has not moved in between.
void ElementToAbsolute(ReportElement& e) {
  rt::Rect p;
  if (ParentRect(e, p)) {
    e.ABSXPOSITION = p.x + e.XPOSITION;
    e.ABSYPOSITION = p.y + e.YPOSITION;
  } else {
    e.ABSXPOSITION = e.XPOSITION;
    e.ABSYPOSITION = e.YPOSITION;
  }
}

void ElementToRelative(ReportElement& e) {
  rt::Rect p;
  if (ParentRect(e, p)) {
    e.XPOSITION = e.ABSXPOSITION - p.x;
    e.YPOSITION = e.ABSYPOSITION - p.y;
  } else {
    e.XPOSITION = e.ABSXPOSITION;
    e.YPOSITION = e.ABSYPOSITION;
  }
}

// Recomputes the absolute position first, so a parent that has moved is taken into account. All
// four edges count as hits: at x = 10 and width 100, both 10 and 110 are inside.
bool ElementHitTest(ReportElement& e, long px, long py) {
  ElementToAbsolute(e);
  return e.ABSXPOSITION <= px && px <= e.ABSXPOSITION + e.WIDTH && e.ABSYPOSITION <= py &&
         py <= e.ABSYPOSITION + e.HEIGHT;
}

// Handles are numbered from the top left corner down the left side, along the bottom, up the right
// side and back along the top, ending with 8 at top middle. They are 2 units wide, hence the -1 to
// centre and the -2 to stay inside: x = 10 and width 100 give 10, 59 and 108.
long HandleX(int handle, long x, long width) {
  switch (handle) {
    case 1:
    case 2:
    case 3: return x;
    case 4:
    case 8: return x + width / 2 - 1;
    case 5:
    case 6:
    case 7: return x + width - 2;
    default: return 0;
  }
}

long HandleY(int handle, long y, long height) {
  switch (handle) {
    case 1:
    case 7:
    case 8: return y;
    case 2:
    case 6: return y + height / 2 - 1;
    case 3:
    case 4:
    case 5: return y + height - 2;
    default: return 0;
  }
}

// Saves the position and size that ElementDragEnd restores when the drop fails, and the distance
// from the pointer to the top left corner, which keeps the element from jumping to the pointer.
void ElementDragStart(ReportElement& e, long px, long py) {
  e.OLDXPOSITION = e.XPOSITION;
  e.OLDYPOSITION = e.YPOSITION;
  e.OLDWIDTH = e.WIDTH;
  e.OLDHEIGHT = e.HEIGHT;
  ElementToAbsolute(e);
  e.DRAGOFFSETX = px - e.ABSXPOSITION;
  e.DRAGOFFSETY = py - e.ABSYPOSITION;
  if (rt::Window* w = DesignWindow(); w && e.REGIONCONTROL) w->Set(static_cast<int>(e.REGIONCONTROL), Prop::Color, 255L);
}

// px and py are the point where the drag began and must stay the same on every call, because sizes
// are worked out from the OLD values and not from the previous move. A handle outside 1 to 8 moves
// the element without resizing it.
void ElementDragMove(ReportElement& e, int handle, long px, long py) {
  if (rt::Keycode() != rt::key::MouseLeft) return;
  const long mx = rt::MouseX(), my = rt::MouseY();
  const bool resize = handle >= 1 && handle <= 8;
  if (!resize) {
    e.ABSXPOSITION = mx - e.DRAGOFFSETX;
    e.ABSYPOSITION = my - e.DRAGOFFSETY;
  } else {
    if (handle == 1 || handle == 2 || handle == 3) {
      e.ABSXPOSITION = mx - e.DRAGOFFSETX;
      // Keeps the right edge still while the left one follows the mouse: with px = 50 and mx = 40
      // the element starts 10 further left and is 10 wider. Handles 1, 7 and 8 do the same for the
      // bottom edge.
      e.WIDTH = e.OLDWIDTH + px - mx;
    }
    if (handle == 1 || handle == 7 || handle == 8) {
      e.ABSYPOSITION = my - e.DRAGOFFSETY;
      e.HEIGHT = e.OLDHEIGHT + py - my;
    }
    if (handle == 5 || handle == 6 || handle == 7) e.WIDTH = e.OLDWIDTH + mx - px;
    if (handle == 3 || handle == 4 || handle == 5) e.HEIGHT = e.OLDHEIGHT + my - py;
  }
  ElementClampToArea(e, handle);
  // Only the region follows the mouse; the box, lines and handles catch up when ElementDragEnd
  // calls MoveTo.
  Place(DesignWindow(), e.REGIONCONTROL, e.ABSXPOSITION, e.ABSYPOSITION, e.WIDTH, e.HEIGHT);
}

void ElementClampToArea(ReportElement& e, int handle) {
  long ax = e.VALIDAREA[0], ay = e.VALIDAREA[1], aw = e.VALIDAREA[2], ah = e.VALIDAREA[3];
  rt::Rect p;
  if (ParentRect(e, p)) {
    // The usable area is the overlap of VALIDAREA and the parent, in window coordinates. VALIDAREA
    // {0, 0, 50, 50} with a parent at {20, 10, 100, 100} gives {20, 10, 30, 40}.
    if (aw != 0 && ah != 0) {
      const long x1 = std::max(ax, p.x), y1 = std::max(ay, p.y);
      const long x2 = std::min(ax + aw, p.x + p.w), y2 = std::min(ay + ah, p.y + p.h);
      ax = x1;
      ay = y1;
      aw = x2 - x1;
      ah = y2 - y1;
    } else {
      ax = p.x;
      ay = p.y;
      aw = p.w;
      ah = p.h;
    }
  }
  aw = std::max(aw, 0L);
  ah = std::max(ah, 0L);
  // Without an area only the minimum sizes are enforced.
  const bool set = aw != 0 && ah != 0;
  // The helpers below read the element's fields and write these copies, so each test sees the
  // values from before clamping.
  long x = e.ABSXPOSITION, y = e.ABSYPOSITION, w = e.WIDTH, h = e.HEIGHT;
  auto right = [&] {
    if (set && ax + aw < e.ABSXPOSITION + e.WIDTH) w = ax + aw - e.ABSXPOSITION;
    if (e.WIDTH < e.MINWIDTH) w = e.MINWIDTH;
  };
  auto bottom = [&] {
    if (set && ay + ah < e.ABSYPOSITION + e.HEIGHT) h = ay + ah - e.ABSYPOSITION;
    if (e.HEIGHT < e.MINHEIGHT) h = e.MINHEIGHT;
  };
  // Limits the left edge while the right one stays put. With the area starting at 20, x = 15 and
  // width 40 become x = 20 and width 35. Below the minimum, x = 50, width 2 and MINWIDTH 6 become
  // x = 46 and width 6.
  auto left = [&] {
    if (set && e.ABSXPOSITION < ax) {
      x = ax;
      w = e.ABSXPOSITION + e.WIDTH - ax;
    }
    if (e.WIDTH < e.MINWIDTH) {
      w = e.MINWIDTH;
      x = e.ABSXPOSITION + e.WIDTH - e.MINWIDTH;
    }
  };
  auto top = [&] {
    if (set && e.ABSYPOSITION < ay) {
      y = ay;
      h = e.ABSYPOSITION + e.HEIGHT - ay;
    }
    if (e.HEIGHT < e.MINHEIGHT) {
      h = e.MINHEIGHT;
      y = e.ABSYPOSITION + e.HEIGHT - e.MINHEIGHT;
    }
  };
  // A corner handle combines one horizontal and one vertical helper. They write different
  // variables, so their order does not matter.
  switch (handle) {
    case 1: top(); left(); break;
    case 2: left(); break;
    case 3: left(); bottom(); break;
    case 4: bottom(); break;
    case 5: bottom(); right(); break;
    case 6: right(); break;
    case 7: right(); top(); break;
    case 8: top(); break;
    default:
      if (set) {
        if (e.ABSXPOSITION < ax) x = ax;
        if (e.ABSYPOSITION < ay) y = ay;
        // A move keeps the size and shifts the element back inside: with the area from 20 to 120,
        // an element 30 wide at x = 105 goes to 90. These tests come last, so an element larger
        // than the area is aligned to its right or bottom edge.
        if (e.ABSXPOSITION + e.WIDTH > ax + aw) x = ax + aw - e.WIDTH;
        if (e.ABSYPOSITION + e.HEIGHT > ay + ah) y = ay + ah - e.HEIGHT;
      }
      break;
  }
  e.ABSXPOSITION = x;
  e.ABSYPOSITION = y;
  e.WIDTH = w;
  e.HEIGHT = h;
}

void ElementDragEnd(ReportElement& e) {
  if (rt::Window* w = DesignWindow(); w && e.REGIONCONTROL) w->Set(static_cast<int>(e.REGIONCONTROL), Prop::Color, -1L);
  // The drag changed only the ABS fields, and MoveTo expects relative coordinates, so the
  // conversion comes first.
  ElementToRelative(e);
  if (!rt::DropID().empty() && rt::DropID().find_first_not_of(' ') != std::string::npos) {
    e.MoveTo(e.XPOSITION, e.YPOSITION);
  } else {
    // A blank drop ID means the drop was not accepted. The old size goes back before MoveTo,
    // because ElementPlace uses WIDTH and HEIGHT to lay out the controls.
    e.WIDTH = e.OLDWIDTH;
    e.HEIGHT = e.OLDHEIGHT;
    e.MoveTo(e.OLDXPOSITION, e.OLDYPOSITION);
  }
}

}  // namespace kest::designer
