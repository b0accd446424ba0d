#include "designer/engine/report_job.h"

namespace kest::designer {

void NewLayoutModel(ReportJob& job) {
  job.FONT.reset();
  job.BUFFEROBJECT.reset();
  job.SAVEOBJECT.reset();
  job.DEFAULTOBJECT.reset();
}

void DisposeLayoutModel(ReportJob& job) {
  job.OBJECTS.clear();
  job.BANDS.clear();
  job.FONT.reset();
  job.BUFFEROBJECT.reset();
  job.SAVEOBJECT.reset();
  job.DEFAULTOBJECT.reset();
}

}  // namespace kest::designer
