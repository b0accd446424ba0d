/*
 * Puts the bands of a report layout on the design window, each as a bar with a caption and, below
 * it, an area whose controls the element code handles. BandInit has to come first, because it
 * allocates the RECTANGLE that the later steps dereference; controls are then created, refreshed,
 * and destroyed before BandDispose. BandPlace turns STARTPOSITION into window coordinates, and
 * both creation and refresh end in it. A control number of 0 means no control, so these steps also
 * run without a design window.
 */
#include "designer/model/band.h"

#include "designer/base/texts.h"
#include "platform/text/text.h"

namespace kest::designer {

namespace rt = kest::runtime;
using rt::ControlType;
using rt::Prop;

std::string BandTypeText(long type) {
  switch (type) {
    case kPageHeader: return ReportKitText("Page Header", "Шапка страницы", "PageHeader", "BandTypes");
    case kReportHeader: return ReportKitText("Report Header", "Шапка отчета", "ReportHeader", "BandTypes");
    case kGroupBreak: return ReportKitText("Sorting Band", "Группа сортировки", "GroupBreak", "BandTypes");
    case kGroupHeader: return ReportKitText("Group Header", "Шапка группы", "GroupHeader", "BandTypes");
    case kDetail: return ReportKitText("Detail", "Тело отчета", "Detail", "BandTypes");
    case kGroupFooter: return ReportKitText("Group Footer", "Итоги группы", "GroupFooter", "BandTypes");
    case kReportFooter: return ReportKitText("Report Footer", "Итоги общие", "ReportFooter", "BandTypes");
    case kPageFooter: return ReportKitText("Page Footer", "Итоги страничные", "PageFooter", "BandTypes");
    default: return {};
  }
}

void BandInit(ReportBand& b) {
  b.CHILDHEADER = b.CHILDFOOTER = 0;
  b.BREAKLEVEL = 0;
  b.RECTANGLE = std::make_unique<ReportElement>();
  ElementInit(*b.RECTANGLE);
  b.RECTANGLE->TOPBORDER = b.RECTANGLE->BOTTOMBORDER = b.RECTANGLE->LEFTBORDER = b.RECTANGLE->RIGHTBORDER = 1;
  // Has to follow ElementInit, which sets BORDERCOLOR to 0 and would overwrite this grey.
  b.RECTANGLE->BORDERCOLOR = 0xC0C0C0;
  b.FONT = std::make_unique<ReportFont>();
  b.BANDEXPRESSION.clear();
  b.BREAKVALUE.clear();
  b.TRAILINGTEXT.clear();
  b.PAGEBEFORE = b.PAGEAFTER = b.WITHPRIOR = b.WITHNEXT = 0;
  b.EXTRAHEIGHT = 0;
  b.CONTROLSCREATED = 0;
}

// Frees only the owned objects and leaves window controls alone. BandDestroyControls dereferences
// RECTANGLE while CONTROLSCREATED is 1, so it has to run before this.
void BandDispose(ReportBand& b) {
  b.RECTANGLE.reset();
  b.FONT.reset();
}

namespace {
// The desktop area's place on the window (the band's parent control).
rt::Rect Desktop(const ReportBand& b) {
  rt::Window* w = DesignWindow();
  // With no parent control the rectangle is all zeros, so the band's start then counts from the
  // window's own origin.
  if (!w || !b.PARENTCONTROL || *b.PARENTCONTROL == 0) return rt::Rect{};
  return w->GetPosition(static_cast<int>(*b.PARENTCONTROL));
}
}  // namespace

void BandCreateControls(ReportBand& b) {
  rt::Window* w = DesignWindow();
  b.SEPARATORCONTROL = w ? w->CreateControl(ControlType::Box) : 0;
  b.STRINGCONTROL = w ? w->CreateControl(ControlType::String) : 0;
  if (w) {
    const int sep = static_cast<int>(b.SEPARATORCONTROL), cap = static_cast<int>(b.STRINGCONTROL);
    w->Set(sep, Prop::Fill, 0xC0C0C0L);
    w->Set(sep, Prop::Color, 0xC0C0C0L);
    w->Set(cap, Prop::Trn, 1L);
    w->Set(cap, Prop::Font, 700L, 4);
    w->Set(sep, Prop::Hide, 0L);
    w->Set(cap, Prop::Hide, 0L);
  }
  ElementCreateControls(*b.RECTANGLE);
  // Set even when there is no window; the control numbers are then 0 and later calls skip them.
  b.CONTROLSCREATED = 1;
  if (b.BANDTYPE == kGroupBreak) {
    // a sorting band has no area: only its grey bar with a white caption
    b.RECTANGLE->HEIGHT = 0;
    if (w) {
      const int sep = static_cast<int>(b.SEPARATORCONTROL), cap = static_cast<int>(b.STRINGCONTROL);
      w->Set(sep, Prop::Fill, 0x808080L);
      w->Set(sep, Prop::Color, 0x808080L);
      w->Set(cap, Prop::FontColor, 0xFFFFFFL);
      // ElementCreateControls has just shown the region, so hiding it comes afterwards.
      // ElementRefresh below does not touch the region's Hide, so it stays hidden.
      if (b.RECTANGLE->REGIONCONTROL) w->Set(static_cast<int>(b.RECTANGLE->REGIONCONTROL), Prop::Hide, 1L);
    }
  }
  ElementRefresh(*b.RECTANGLE);
  BandPlace(b, b.STARTPOSITION);
}

// Does nothing unless controls were created, so a second call is harmless. Zeroing the numbers
// makes BandPlace and BandRefresh skip the bar and caption from then on.
void BandDestroyControls(ReportBand& b) {
  if (b.CONTROLSCREATED != 1) return;
  ElementDestroyControls(*b.RECTANGLE);
  if (rt::Window* w = DesignWindow()) {
    if (b.SEPARATORCONTROL) w->DestroyControl(static_cast<int>(b.SEPARATORCONTROL));
    if (b.STRINGCONTROL) w->DestroyControl(static_cast<int>(b.STRINGCONTROL));
  }
  b.SEPARATORCONTROL = b.STRINGCONTROL = 0;
  b.CONTROLSCREATED = 0;
}

// Moves the whole band to y, measured from the top of the desktop area. The bar takes the first 8
// units and the rectangle starts below it: with the area at 30 and y = 100, the bar is at window y
// 130 and the rectangle's YPOSITION is 108.
void BandPlace(ReportBand& b, long y) {
  b.STARTPOSITION = y;
  // "window y" of the bar is the desktop area's y plus the band's start
  const rt::Rect d = Desktop(b);
  if (rt::Window* w = DesignWindow()) {
    if (b.SEPARATORCONTROL)
      w->SetPosition(static_cast<int>(b.SEPARATORCONTROL), rt::Rect{10, d.y + y, d.x + d.w - 10, 8});
    if (b.STRINGCONTROL) {
      // The current position is read back to keep the width that BandRefresh fitted to the
      // caption. The indent grows by 10 per break level, so level 2 starts at x = 30.
      rt::Rect at = w->GetPosition(static_cast<int>(b.STRINGCONTROL));
      at.x = (b.BREAKLEVEL + 1) * 10;
      at.y = d.y + y;
      if (at.h == 0) at.h = 8;
      w->SetPosition(static_cast<int>(b.STRINGCONTROL), at);
    }
  }
  b.RECTANGLE->MoveTo(b.RECTANGLE->XPOSITION, y + 8);
}

// Rebuilds the caption from the band's type, level, trailing text and expression, then places
// everything again. A type outside 1 to 8 starts from the text already in the control.
void BandRefresh(ReportBand& b) {
  BandDrawRuler(b);
  ElementRefresh(*b.RECTANGLE);
  rt::Window* w = DesignWindow();
  std::string caption = w && b.STRINGCONTROL ? w->Get(static_cast<int>(b.STRINGCONTROL), Prop::Text) : std::string();
  if (b.BANDTYPE >= 1 && b.BANDTYPE <= 8) caption = BandTypeText(b.BANDTYPE);
  if (b.BREAKLEVEL != 0 && b.BANDTYPE != kDetail) caption += " " + std::to_string(b.BREAKLEVEL);
  if (!text::Trim(b.TRAILINGTEXT).empty())
    caption += std::string(9, ' ') + ReportKitText("Trailing Text", "Последующий текст", "TrailingText", "BandTypes") +
               " = " + std::string(text::TrimRight(b.TRAILINGTEXT));
  if (!text::Trim(b.BANDEXPRESSION).empty()) caption += " (" + std::string(text::TrimRight(b.BANDEXPRESSION)) + ")";
  if (w && b.STRINGCONTROL) {
    const int cap = static_cast<int>(b.STRINGCONTROL);
    w->Set(cap, Prop::Text, caption);
    rt::Rect at = w->GetPosition(cap);
    // Allows 4 units per character plus 4 spare, so a caption of 14 characters gets a width of 60.
    // BandPlace, called last, reads this width back.
    at.w = static_cast<long>(text::Length(caption)) * 4 + 4;
    w->SetPosition(cap, at);
  }
  BandPlace(b, b.STARTPOSITION);
}

// Draws a ruler down both sides of the band's area, the right one starting 20 units beyond the
// paper width. Both begin below the bar and run for the rectangle's HEIGHT, so a height of 0
// leaves just the tick at offset 0.
void BandDrawRuler(ReportBand& b) {
  rt::Window* w = DesignWindow();
  if (!w) return;
  const rt::Rect d = Desktop(b);
  const long top = d.y + b.STARTPOSITION + 8;  // below the bar
  const long height = b.RECTANGLE->HEIGHT;
  const long paper = b.PAPERWIDTH ? *b.PAPERWIDTH : 0;
  const long right = paper + 20;
  w->DrawLine(0, top, 0, height, 0);
  w->DrawLine(right, top, 0, height, 0);
  const bool metric = Metrics != 0;
  const long step = metric ? 2 : 3;
  const long major = metric ? 20 : 48;
  // The longest matching tick wins, so the coarsest divisor is tested first. The divisors are
  // reachable because the step is 2 for metric (10, 20) and 3 otherwise (6, 12, 24, 48).
  for (long off = 0; off <= height; off += step) {
    long length = 2;
    if (metric) {
      if (off % 20 == 0) length = 8;
      else if (off % 10 == 0) length = 4;
    } else {
      if (off % 48 == 0) length = 9;
      else if (off % 24 == 0) length = 7;
      else if (off % 12 == 0) length = 5;
      else if (off % 6 == 0) length = 3;
    }
    w->DrawLine(0, top + off, length, 0, 0);
    // The negative length makes the right ruler's ticks point inwards, mirroring the left one.
    w->DrawLine(right, top + off, -length, 0, 0);
    // Labels count major divisions from the band's own top. In metric, a height of 50 gets "1" at
    // offset 20 and "2" at offset 40; offset 0 has no label.
    if (off != 0 && off % major == 0) {
      const std::string label = std::to_string(off / major);
      w->DrawText(3, top + off - 7, label, 0);
      w->DrawText(paper + 11, top + off - 7, label, 0);
    }
  }
}

// Bar and area both count as the band, edges included. The bar is tested first, which leaves it as
// the one place where a sorting band can be picked.
bool BandHitTest(ReportBand& b, long px, long py) {
  if (rt::Window* w = DesignWindow(); w && b.SEPARATORCONTROL) {
    const rt::Rect s = w->GetPosition(static_cast<int>(b.SEPARATORCONTROL));
    if (s.x <= px && px <= s.x + s.w && s.y <= py && py <= s.y + s.h) return true;
  }
  if (b.BANDTYPE == kGroupBreak) return false;  // its area cannot be picked
  return ElementHitTest(*b.RECTANGLE, px, py);
}

}  // namespace kest::designer
