// A report laid out on a designer window as the designer lays it out: a
// detail band (its area at window 50, 18, 350 x 48) above a page footer,
// frames A (10, 5, 50 x 10), B (100, 5, 30 x 10) and C (200, 20, 40 x 10)
// on the detail band, the eight drag handles, the six hot lines and the
// three tool-button groups over picture buttons.
#pragma once

#include <memory>
#include <string>

#include "designer/base/tool_buttons.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "designer/windows/designer_selection.h"
#include "designer/windows/frame_windows.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::designer::testing {

// Builds a small report page by hand on a design window, for exercising selection code without
// starting the designer. A window made from SelectionWindowDesc supplies named controls, which
// Build looks up, so the names in both must agree. Build then creates handles, bands, frames and
// tool groups in a ReportJob, and Dispose takes them down while the window is still open. The tool
// names are shared by both steps, and their order matters: Build cuts them into three groups of
// four by index.
inline const char* const kToolNames[] = {"ALIGNLEFT", "ALIGNCENTER", "ALIGNRIGHT", "ALIGNBOTH",
                                         "ALIGNTOP",  "ALIGNMIDDLE", "ALIGNBOTTOM", "ALIGNSPREAD",
                                         "BORDERLEFT", "BORDERRIGHT", "BORDERTOP", "BORDERBOTTOM"};

// The window: the desktop area at 50, 10, the tool buttons in a row above
// the page (an image under a region each), the hot lines.
inline runtime::WindowDesc SelectionWindowDesc() {
  runtime::WindowDesc d;
  d.label = "Selection";
  d.at = runtime::Rect{0, 0, 440, 400};
  runtime::AddControl(d, "?DESKTOP", runtime::ControlType::Region, runtime::Rect{50, 10, 350, 360});
  // Twelve buttons 14 wide at steps of 15 run from x 0 to 179. At y 380 they clear the desktop,
  // which ends at 10 + 360 = 370.
  long x = 0;
  for (const char* name : kToolNames) {
    const std::string use = std::string("?TOOL") + name;
    runtime::AddControl(d, use + "IMAGE", runtime::ControlType::Image, runtime::Rect{x, 380, 14, 14});
    runtime::AddControl(d, use, runtime::ControlType::Region, runtime::Rect{x, 380, 14, 14});
    x += 15;
  }
  for (int i = 1; i <= 6; ++i) {
    runtime::ControlDesc& line =
        runtime::AddControl(d, "?HOTLINE" + std::to_string(i), runtime::ControlType::Line, runtime::Rect{});
    line.hide = true;
  }
  return d;
}

// The job owns the bands and frames; a, b, c, detail and footer only point at them and are stale
// after Dispose. Bands keep addresses of job fields and of font, so a layout must not be copied or
// moved once built.
struct SelectionLayout {
  ReportJob job;
  ReportFrame *a = nullptr, *b = nullptr, *c = nullptr;
  ReportBand *detail = nullptr, *footer = nullptr;
  ReportFont font;

  // On w, which must be the calling thread's design window.
  void Build(runtime::Window& w) {
    job.WINDOW = &w;
    job.PAPERWIDTH = 420;  // A4 in half millimetres
    job.PAPERHEIGHT = 594;
    // The indents leave 420 - 40 - 30 = 350, the width of the desktop control and of the bands.
    job.LEFTINDENT = 40;
    job.RIGHTINDENT = 30;
    job.TOPINDENT = 20;
    job.BOTTOMINDENT = 20;
    // Must be set before the bands are made, since they reach their parent control through this
    // field.
    job.DESKTOPCONTROL = w.Control("?DESKTOP");
    for (int i = 0; i < 6; ++i) job.HOTLINE[i] = w.Control("?HOTLINE" + std::to_string(i + 1));
    for (long& h : job.SIZERCONTROL) {
      h = w.CreateControl(runtime::ControlType::Region);
      w.Set(static_cast<int>(h), runtime::Prop::Fill, 255L);
      w.Set(static_cast<int>(h), runtime::Prop::Color, 255L);
      w.Set(static_cast<int>(h), runtime::Prop::DragID, kDropName, 1);
      w.SetPosition(static_cast<int>(h), runtime::Rect{0, 0, 2, 2});
    }
    // The handles drag under kDropName, and accepting the same name here gives them a drop target.
    w.Set(0, runtime::Prop::DropID, kDropName, 1);
    detail = AddBand(kDetail, 0, 48);
    // The footer starts at 56, which is the detail band's height of 48 plus 8.
    footer = AddBand(kPageFooter, 56, 20);
    a = AddFrame(*detail, 10, 5, 50, 10, "A");
    b = AddFrame(*detail, 100, 5, 30, 10, "B");
    c = AddFrame(*detail, 200, 20, 40, 10, "C");
    // Frames hold the address of their band's REGIONCONTROL, not its value, so a number replaced
    // here reaches them too.
    for (auto& band : job.BANDS) ElementRecreateRegion(*band->RECTANGLE);
    auto group = [&w](std::shared_ptr<ToolButtonGroup>& g, int from, const char* kind, bool independent) {
      g = std::make_shared<ToolButtonGroup>();
      ToolGroupInit(*g, &w);
      g->INDEPENDENT = independent ? 1 : 0;
      for (int i = from; i < from + 4; ++i) {
        const std::string use = std::string("?TOOL") + kToolNames[i];
        // Cuts off BORDER (6 letters) or ALIGN (5): ALIGNBOTTOM in the second group becomes
        // BOTTOM, and its first picture ~A1BOTTOM.ICO.
        const std::string name = std::string(kToolNames[i]).substr(independent ? 6 : 5);
        auto pic = [&](int n) { return "~" + std::string(kind) + std::to_string(n) + name + ".ICO"; };
        // Buttons of an alignment group carry the values 1 to 4, so ALIGNRIGHT at index 2 gets 3.
        // Border buttons are independent and all carry 0.
        ToolGroupAdd(*g, w.Control(use), w.Control(use + "IMAGE"), static_cast<Byte>(independent ? 0 : i - from + 1),
                     pic(1), pic(2), pic(3));
      }
    };
    group(job.TOOLALIGNH, 0, "A", false);
    group(job.TOOLALIGNV, 4, "A", false);
    group(job.TOOLBORDERS, 8, "L", true);
    BindToolButtons(job);
  }

  ReportBand* AddBand(Byte type, long start, long height) {
    auto band = std::make_shared<ReportBand>();
    BandInit(*band);
    band->BANDTYPE = type;
    band->STARTPOSITION = start;
    band->PARENTCONTROL = &job.DESKTOPCONTROL;
    band->PAPERWIDTH = &job.PAPERWIDTH;
    band->REPORTFONT = &font;
    band->RECTANGLE->PARENTCONTROL = &job.DESKTOPCONTROL;
    band->RECTANGLE->WIDTH = 350;
    band->RECTANGLE->HEIGHT = height;
    // Position, size and parent are filled in before the controls are created and refreshed from
    // them.
    BandCreateControls(*band);
    BandRefresh(*band);
    // Taken before the push, so ids follow the position in BANDS from 1: detail 1, footer 2.
    band->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    job.BANDS.push_back(band);
    return band.get();
  }

  ReportFrame* AddFrame(ReportBand& band, long x, long y, long w, long h, const char* text) {
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    f->PARENTBAND = &band;
    // x and y count from the band's area: A at 10, 5 appears at window 60, 23.
    f->PARENTCONTROL = &band.RECTANGLE->REGIONCONTROL;
    f->XPOSITION = x;
    f->YPOSITION = y;
    f->WIDTH = w;
    f->HEIGHT = h;
    f->CONTENTS = text;
    FrameCreateControls(*f);
    FrameRefresh(*f);
    job.OBJECTS.push_back(f);
    return f.get();
  }

  // Call it while the window is open, as controls are destroyed through it. The selection goes
  // first because it refers to frames, and frames go before the bands they point to.
  void Dispose() {
    ClearSelection(job);
    for (auto& f : job.OBJECTS) {
      FrameDestroyControls(*f);
      FrameDispose(*f);
    }
    for (auto& band : job.BANDS) {
      BandDestroyControls(*band);
      BandDispose(*band);
    }
    job.OBJECTS.clear();
    job.BANDS.clear();
    // A group is null when Build never ran, and is then skipped.
    for (auto* g : {&job.TOOLALIGNH, &job.TOOLALIGNV, &job.TOOLBORDERS})
      if (*g) ToolGroupDispose(**g);
    job.WINDOW = nullptr;
  }
};

}  // namespace kest::designer::testing
