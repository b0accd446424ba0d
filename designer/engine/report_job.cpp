/*
 * Brings a report object into its starting state and takes it apart again. ReportJobInit lays the
 * layout state first and the print options on top, and ReportJobKill goes the opposite way. Each
 * init needs one matching kill, because both keep the shared ReportObjectCount, which marks the
 * test report open with the first object and closed with the last. User variables can be owned by
 * USERVARIABLES or by LEVELQUEUE, so the kill goes through both.
 */
#include "designer/engine/report_job.h"

#include <algorithm>

#include "core/warnings.h"
#include "designer/base/measuring.h"
#include "designer/base/texts.h"
#include "designer/base/tool_buttons.h"
#include "platform/expr/expr.h"

namespace kest::designer {

BYTE ReportObjectCount = 0;

namespace {

struct PageDefaults {
  long paper, width, height, left, right, top, bottom;
};
constexpr PageDefaults kMetricPage{9, 420, 594, 40, 30, 20, 20};     // A4 in half millimetres
constexpr PageDefaults kInchPage{1, 408, 528, 36, 24, 24, 24};       // Letter in 1/48 inch

std::shared_ptr<ToolButtonGroup> NewToolGroup(runtime::Window* window) {
  auto group = std::make_shared<ToolButtonGroup>();
  ToolGroupInit(*group, window);
  return group;
}

void DisposeToolGroup(std::shared_ptr<ToolButtonGroup>& group) {
  if (group) ToolGroupDispose(*group);
  group.reset();
}

void UnbindVariable(const ReportVariable& v) {
  expr::Unbind(v.FIELDNAME);
  expr::ClearError();  // a variable whose name was taken over is no longer bound: nothing to undo
}

}  // namespace

ReportJob::ReportJob() = default;
ReportJob::~ReportJob() = default;

long ReportJob::WarnHook(long number, std::string_view text) {
  return core::ShowWarningNoStop(number, {}, text);
}

void ReportLayoutInit(ReportJob& job) {
  job.BANDS.clear();
  job.OBJECTS.clear();
  job.SELOBJECTS.clear();
  NewLayoutModel(job);
  job.TOOLALIGNH = NewToolGroup(job.WINDOW);
  job.TOOLALIGNV = NewToolGroup(job.WINDOW);
  job.TOOLBORDERS = NewToolGroup(job.WINDOW);
  job.BUFFEREMPTY = 1;
  job.PAGEID = 1;
  job.USERVARIABLES.clear();
  job.LEVELQUEUE.clear();
  LoadMetricsSetting();
  // Metrics is read only after LoadMetricsSetting, so the page defaults follow the loaded setting.
  const PageDefaults& page = Metrics != 0 ? kMetricPage : kInchPage;
  job.PAPERSIZECHOICE = page.paper;
  job.PAPERWIDTH = page.width;
  job.PAPERHEIGHT = page.height;
  job.LEFTINDENT = page.left;
  job.RIGHTINDENT = page.right;
  job.TOPINDENT = page.top;
  job.BOTTOMINDENT = page.bottom;
  if (ReportObjectCount == 0) CurrentTestReport().open = true;
  ++ReportObjectCount;
  job.PRINTPREVIEWQUEUE.clear();
  job.RESPONSE = 2;
}

void ReportLayoutKill(ReportJob& job) {
  if (ReportObjectCount > 0) {
    if (ReportObjectCount == 1) CurrentTestReport().open = false;
    --ReportObjectCount;
  }
  DisposeLayoutModel(job);
  job.SELOBJECTS.clear();
  DisposeToolGroup(job.TOOLALIGNH);
  DisposeToolGroup(job.TOOLALIGNV);
  DisposeToolGroup(job.TOOLBORDERS);
  for (OwnedVariable& v : job.USERVARIABLES) {
    // Unbinding comes before the clear, because the name may be bound to the RESULT inside the
    // variable about to be destroyed.
    if (v.USERVARIABLE) UnbindVariable(*v.USERVARIABLE);
  }
  job.USERVARIABLES.clear();
  for (DictionaryEntry& e : job.LEVELQUEUE) {
    if (e.owned) UnbindVariable(*e.owned);
  }
  job.LEVELQUEUE.clear();
  job.PRINTPREVIEWQUEUE.clear();
}

void ReportJobInit(ReportJob& job) {
  ReportLayoutInit(job);
  job.PRINTPREVIEWFLAG = 1;
  job.USERVARIABLES2.clear();
  job.COPIES = 1;
  job.PARITYOPTION = 1;
  job.PAGERANGES.clear();
  job.RESPONSE = 2;
  job.TOTALOFPAGES = std::string(kTotalPagesMark);
}

void ReportJobKill(ReportJob& job) {
  // These entries point at variables that ReportLayoutKill destroys, so they go first.
  job.USERVARIABLES2.clear();
  job.PAGERANGES.clear();
  ReportLayoutKill(job);
}

// CURRENTBAND counts from 1; zero or a number beyond the last band gives nullptr.
ReportBand* CurrentBand(ReportJob& job) {
  if (job.CURRENTBAND == 0 || job.CURRENTBAND > job.BANDS.size()) return nullptr;
  return job.BANDS[job.CURRENTBAND - 1].get();
}

ReportVariable& AddUserVariable(ReportJob& job, std::unique_ptr<ReportVariable> variable) {
  const long key = variable->RESETON;
  // Stops at the first smaller key, so equal keys keep their order of arrival: adding 3 to 5, 3, 1
  // puts it just before the 1.
  auto at = std::find_if(job.USERVARIABLES.begin(), job.USERVARIABLES.end(),
                         [key](const OwnedVariable& v) { return v.SORTFIELD < key; });
  // The reference is taken before the move empties the pointer, so the variable passed in must not
  // be null.
  ReportVariable& added = *variable;
  job.USERVARIABLES.insert(at, OwnedVariable{key, std::move(variable)});
  return added;
}

}  // namespace kest::designer
