// The journey's three report layouts, made through the report file and
// report object API as the designer saves them: the departments in name
// order (a sorting band), the equipment by department with a count per
// department (a group total, a page each), the installed software with the
// whole count; every page numbered with the total of pages.
#pragma once

#include <memory>
#include <string>

#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/runtime/thread.h"

namespace kest::testing {

namespace rt = kest::runtime;

// A report layout as the designer would save it: bands with text frames.
struct Layout {
  designer::ReportJob job;
  explicit Layout(const std::string& file, const char* kind, const char* title) {
    designer::ReportJobInit(job);
    job.FILENAME = file;
    job.REPORTTYPE = kind;
    job.REPORTNAME = title;
  }
  ~Layout() { designer::ReportJobKill(job); }
  designer::ReportBand& Band(designer::Byte type, long height, designer::Byte level = 0, long parent = 0,
                             std::string expression = {}) {
    auto b = std::make_shared<designer::ReportBand>();
    designer::BandInit(*b);
    b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    b->PARENTID = parent;
    b->BANDTYPE = type;
    b->BREAKLEVEL = level;
    b->RECTANGLE->WIDTH = 380;
    b->RECTANGLE->HEIGHT = height;
    b->BANDEXPRESSION = std::move(expression);
    job.BANDS.push_back(b);
    return *b;
  }
  void Frame(designer::ReportBand& band, std::string contents) {
    auto f = std::make_shared<designer::ReportFrame>();
    designer::FrameInit(*f);
    f->PARENTBAND = &band;
    f->WIDTH = band.RECTANGLE->WIDTH;
    f->HEIGHT = band.RECTANGLE->HEIGHT;
    f->TOPBORDER = f->BOTTOMBORDER = f->LEFTBORDER = f->RIGHTBORDER = 0;
    f->CONTENTS = std::move(contents);
    job.OBJECTS.push_back(f);
  }
  void Total(std::string name, designer::Byte type, std::string expression, long evaluate, long reset) {
    auto v = std::make_unique<designer::ReportVariable>();
    v->FIELDNAME = std::move(name);
    v->TOTALTYPE = type;
    v->FIELDTOTOTAL = std::move(expression);
    v->EVALUATEON = evaluate;
    v->RESETON = reset;
    designer::AddUserVariable(job, std::move(v));
  }
  void PageNumbers() {
    Frame(Band(designer::kPageFooter, 12), "='Страница ' & Page_Counter & ' из ' & Total_Of_Pages");
  }
  bool Save() {
    rt::BatonLock lock;
    const bool ok = designer::ReportFileCreate(job) && designer::ReportFileSave(job);
    designer::ReportFileClose(job);
    return ok;
  }
};


// The three report files, in `folder` (with its closing slash); the first
// left out when the designer makes it.
inline bool MakeJourneyReports(const std::string& folder, bool tree = true) {
  bool ok = true;
  if (tree) {
    Layout l(folder + "tree.rpt", "ZRM:Report:Tree", "Подразделения");
    l.Frame(l.Band(designer::kPageHeader, 14), "Подразделения предприятия");
    l.Band(designer::kGroupBreak, 0, 1, 0, "TR:Name");
    l.Frame(l.Band(designer::kDetail, 12, 2, 1), "=TR:Name");
    l.PageNumbers();
    ok = l.Save() && ok;
  }
  {
    Layout l(folder + "hard.rpt", "ZRM:Report:Hard", "Оборудование");
    l.job.FILTER = "HRD:HID > 0";
    l.Frame(l.Band(designer::kPageHeader, 14), "Оборудование по подразделениям");
    l.Band(designer::kGroupBreak, 0, 1, 0, "TR:Name");
    l.Frame(l.Band(designer::kGroupHeader, 14, 1, 1), "='Отдел: ' & TR:Name");
    l.Frame(l.Band(designer::kDetail, 12, 2, 1), "=CLIP(TYP:Name) & ' ' & CLIP(HRD:Name) & ' ' & HRD:Rem");
    designer::ReportBand& footer = l.Band(designer::kGroupFooter, 14, 1, 1);
    footer.PAGEAFTER = 1;
    l.Frame(footer, "='Всего в отделе: ' & Items");
    l.Total("Items", 3, "HRD:HID", 2, 1);
    l.PageNumbers();
    ok = l.Save() && ok;
  }
  {
    Layout l(folder + "soft.rpt", "ZRM:Report:Soft", "Программы");
    l.job.FILTER = "SFT:ID > 0";
    l.Frame(l.Band(designer::kPageHeader, 14), "Установленные программы");
    l.Frame(l.Band(designer::kDetail, 12, 1), "=CLIP(HRD:Name) & ': ' & SSft:Name");
    l.Frame(l.Band(designer::kReportFooter, 14), "='Всего программ: ' & Programs");
    l.Total("Programs", 3, "SFT:ID", 1, 2);
    l.PageNumbers();
    ok = l.Save() && ok;
  }
  return ok;
}

}  // namespace kest::testing
