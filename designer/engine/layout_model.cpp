/*
 * Creates and takes down the objects a report layout is made of. NewLayoutModel must run before
 * NewJobBand, which hands the job's font to each band.
 */
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"

namespace kest::designer {
namespace {

std::shared_ptr<ReportFrame> NewFrame() {
  auto f = std::make_shared<ReportFrame>();
  FrameInit(*f);
  return f;
}

void DisposeFrame(std::shared_ptr<ReportFrame>& f) {
  if (f) FrameDispose(*f);
  f.reset();
}

}  // namespace

void NewLayoutModel(ReportJob& job) {
  job.FONT = std::make_shared<ReportFont>();
  job.BUFFEROBJECT = NewFrame();
  job.SAVEOBJECT = NewFrame();
  job.DEFAULTOBJECT = NewFrame();
}

std::shared_ptr<ReportBand> NewJobBand(ReportJob& job) {
  auto band = std::make_shared<ReportBand>();
  BandInit(*band);
  // The band receives plain pointers into job and owns none of them, so job must stay in place
  // while the band lives.
  band->PARENTCONTROL = &job.DESKTOPCONTROL;
  if (band->RECTANGLE) band->RECTANGLE->PARENTCONTROL = &job.DESKTOPCONTROL;
  band->PAPERWIDTH = &job.PAPERWIDTH;
  band->REPORTFONT = job.FONT.get();
  return band;
}

void DisposeLayoutModel(ReportJob& job) {
  // Frames go before bands because they point to their band, and the font goes after the bands
  // that point to it.
  for (auto& f : job.OBJECTS) {
    if (f) FrameDispose(*f);
  }
  job.OBJECTS.clear();
  for (auto& b : job.BANDS) {
    if (b) BandDispose(*b);
  }
  job.BANDS.clear();
  job.CURRENTBAND = 0;
  job.FONT.reset();
  DisposeFrame(job.BUFFEROBJECT);
  DisposeFrame(job.SAVEOBJECT);
  DisposeFrame(job.DEFAULTOBJECT);
}

}  // namespace kest::designer
