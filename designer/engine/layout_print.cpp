#include "designer/engine/layout_print.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "designer/base/texts.h"
#include "designer/base/units.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/print/page_writer.h"

namespace kest::designer {

namespace {

long cx(long v) { return ScaleToReportX(v); }
long cy(long v) { return ScaleToReportY(v); }

// Places containers as a page structure does without a page model of its
// own: beside the last one of the row while the row has room, else below
// the row's tallest, on a new page when the body is full.
class Flow {
 public:
  Flow(print::PageWriter& writer, long width, long height) : writer_(writer), width_(width), height_(height) {}
  void Put(const print::Container& c, long x) {
    if (in_row_ && row_right_ + c.width <= width_) {
      x = row_right_;
    } else {
      if (in_row_) row_top_ += row_height_;
      row_height_ = 0;
      in_row_ = true;
      if (row_top_ > 0 && row_top_ + c.height > height_) {
        writer_.EndPage();
        row_top_ = 0;
      }
    }
    writer_.Put(c, x, row_top_);
    row_right_ = x + c.width;
    row_height_ = std::max(row_height_, c.height);
  }

 private:
  print::PageWriter& writer_;
  long width_, height_;
  bool in_row_ = false;
  long row_top_ = 0, row_right_ = 0, row_height_ = 0;
};

}  // namespace

void PrintLayout(ReportJob& job) {
  const bool landscape = job.LANDSCAPEFLAG != 0;
  LoadPrinterScale(landscape);
  auto writer = std::make_shared<print::PageWriter>(PaperToReport(job.PAPERWIDTH), PaperToReport(job.PAPERHEIGHT), landscape,
                                                    LanguageIs("Russian") ? "Arial Cyr" : "Arial");
  const long body_w = cx(job.PAPERWIDTH - job.LEFTINDENT - job.RIGHTINDENT + 1);
  const long body_h = cy(job.PAPERHEIGHT - job.TOPINDENT - job.BOTTOMINDENT + 20);
  // The flow breaks pages itself; the writer's own break stays out of its way.
  writer->SetBody(cx(job.LEFTINDENT), cy(job.TOPINDENT), body_w, body_h + cy(job.PAPERHEIGHT));
  job.REPORT = writer;
  Flow flow(*writer, body_w, body_h);
  for (const auto& band : job.BANDS) {
    ReportBand& b = *band;
    print::Container container;
    container.width = cx(b.RECTANGLE->WIDTH);
    container.height = cy(b.RECTANGLE->HEIGHT);
    b.CONTAINER = &container;
    for (const auto& frame : job.OBJECTS) {
      ReportFrame& f = *frame;
      if (f.PARENTBAND != &b) continue;
      // Rendered from a queue of its own and with the control numbers
      // given back afterwards, so the designer's page keeps its controls
      // (and is not blank) while the preview shows the printed layout.
      auto kept = std::move(f.TEXTLINES);
      const ReportElement shown = f;
      const long shownImage = f.IMAGECONTROL;
      f.TEXTLINES = std::make_unique<std::vector<TextLine>>();
      f.CONTROLSCREATED = 0;
      FrameRender(f);
      static_cast<ReportElement&>(f) = shown;
      f.IMAGECONTROL = shownImage;
      f.TEXTLINES = std::move(kept);
    }
    b.CONTAINER = nullptr;
    if (b.BANDTYPE == kPageFooter) {
      writer->PutAbsolute(container, cx(job.LEFTINDENT + b.RECTANGLE->XPOSITION),
                          cy(job.PAPERHEIGHT - b.RECTANGLE->HEIGHT - job.BOTTOMINDENT));
    } else {
      flow.Put(container, cx(b.RECTANGLE->XPOSITION));
    }
  }
  writer->EndPage();
  job.RESPONSE = 1;
  job.PRINTPREVIEWQUEUE = writer->TakePages();
  job.PresentPages();
  job.PRINTPREVIEWQUEUE.clear();
  job.REPORT.reset();
}

}  // namespace kest::designer
