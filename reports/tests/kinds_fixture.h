// A station with the inventory files of the report kinds, a report folder
// in its program directory, the designer's texts file written from the
// language table, and report files made in that folder.
#pragma once

#include <algorithm>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/data_dictionary.h"
#include "core/registry_paths.h"
#include "core/tests/startup_fixture.h"
#include "core/zrm_nls.h"
#include "designer/base/texts.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_job.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/files/files.h"
#include "platform/print/printer.h"
#include "platform/print/sink.h"
#include "platform/text/text.h"
#include "reports/report_kinds.h"
#include "reports/report_views.h"

namespace kest::reports::testing {

// Adds a record of the numbers and texts given, the others blank.
inline void AddRecord(const files::Declaration& d, const std::vector<std::pair<const char*, long>>& numbers,
                      const std::vector<std::pair<const char*, const char*>>& texts) {
  files::Clear(d);
  for (const auto& [f, v] : numbers) files::SetInt(d, f, v);
  for (const auto& [f, v] : texts) files::SetString(d, f, v);
  files::Add(d);
  ASSERT_EQ(files::ErrorCode(), 0) << d.label;
}

// Points the data files of every report kind into `dir` (ending in a
// slash), keeping the names they had in `saved` to be put back.
inline void UseDataFilesIn(const std::string& dir, std::vector<std::pair<std::string*, std::string>>& saved) {
  const std::vector<std::pair<std::string*, const char*>> paths = {
      {&core::DataFileName_TREE, "tree.tps"},  {&core::DataFileName_HARD, "hard.tps"},
      {&core::DataFileName_SOFT, "soft.tps"},  {&core::DataFileName_SSOFT, "ssoft.tps"},
      {&core::DataFileName_VEND, "vend.tps"},  {&core::DataFileName_TYPE, "type.tps"},
      {&core::DataFileName_USR, "usr.tps"},    {&core::DataFileName_BHARD, "bhard.tps"},
      {&core::DataFileName_BSOFT, "bsoft.tps"}, {&core::DataFileName_ASSET, "asset.tps"}};
  for (const auto& [path, name] : paths) {
    saved.emplace_back(path, *path);
    *path = dir + name;
  }
}

class KindsStation : public core::testing::Station {
 protected:
  // The launchers and the report manager, registered once per program.
  static void RegisterProceduresOnce() {
    static std::once_flag registered;
    std::call_once(registered, [] { RegisterReportProcedures(); });
  }
  // The files of every kind, each once.
  static std::vector<const files::Declaration*> StationFiles() {
    std::vector<const files::Declaration*> all = KindFiles(ReportKind::Soft);
    for (const files::Declaration* d : KindFiles(ReportKind::Hard))
      if (std::find(all.begin(), all.end(), d) == all.end()) all.push_back(d);
    return all;
  }
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    UseDataFilesIn(dir_, saved_);
    for (const files::Declaration* d : StationFiles()) {
      files::Create(*d);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label;
      files::Open(*d, files::kShared);
      ASSERT_EQ(files::ErrorCode(), 0) << d->label;
    }
    ASSERT_TRUE(core::WriteDesignerTexts());
    folder_ = dir_ + "REPORTS/";
    std::filesystem::create_directories(folder_);
    sink_ = std::make_shared<print::RecordingSink>();
    print::InstallPrintSink(sink_);
    print::SetCurrentPrinterName("Office");
    designer::ReportKitLanguage = "English";
  }
  void TearDown() override {
    print::InstallPrintSink(nullptr);
    print::SetCurrentPrinterName("");
    for (const files::Declaration* d : StationFiles()) files::Close(*d);
    for (const files::Declaration* t : {&designer::PRO, &designer::BAN, &designer::OBJ, &designer::VAR})
      files::Close(*t);
    for (auto& [path, value] : saved_) *path = value;
    designer::ReportKitLanguage = "English";
    Station::TearDown();
  }

  static void Put(const files::Declaration& d, const std::vector<std::pair<const char*, long>>& numbers,
                  const std::vector<std::pair<const char*, const char*>>& texts) {
    AddRecord(d, numbers, texts);
  }
  static void Department(const char* id, const char* name) {
    Put(core::TR, {{"TR:TREELEVEL", 1}}, {{"TR:ID", id}, {"TR:NAME", name}});
  }
  static void Item(long hid, const char* id, const char* tree, const char* name, const char* sno) {
    Put(core::HRD, {{"HRD:HID", hid}}, {{"HRD:ID", id}, {"HRD:TREE:ID", tree}, {"HRD:NAME", name}, {"HRD:SNO", sno}});
  }

  // A report file in the report folder: its kind, title and one detail
  // band with one frame per expression.
  std::string MakeReport(const std::string& name, std::string_view kind, const std::string& title,
                         std::vector<std::string> expressions = {"TR:Name"}) {
    designer::ReportJob job;
    designer::ReportJobInit(job);
    job.FILENAME = folder_ + name;
    job.REPORTTYPE = std::string(kind);
    job.REPORTNAME = title;
    auto band = std::make_shared<designer::ReportBand>();
    designer::BandInit(*band);
    band->BANDID = 1;
    band->BANDTYPE = designer::kDetail;
    band->RECTANGLE->WIDTH = 400;
    band->RECTANGLE->HEIGHT = 20;
    job.BANDS.push_back(band);
    long x = 0;
    for (std::string& e : expressions) {
      auto f = std::make_shared<designer::ReportFrame>();
      designer::FrameInit(*f);
      f->PARENTBAND = band.get();
      f->XPOSITION = x;
      f->WIDTH = 150;
      f->HEIGHT = 10;
      f->CONTENTS = "=" + e;  // a formula
      job.OBJECTS.push_back(f);
      x += 160;
    }
    EXPECT_TRUE(designer::ReportFileCreate(job));
    EXPECT_TRUE(designer::ReportFileSave(job));
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
    return name;
  }

  // The texts printed, job by job, page by page.
  std::vector<std::string> PrintedTexts(std::size_t job = 0) const {
    std::vector<std::string> out;
    if (job >= sink_->jobs.size()) return out;
    for (const auto& p : sink_->jobs[job].pages) {
      for (const auto& i : p->items) {
        if (i.kind == print::ItemKind::Text) out.emplace_back(text::TrimRight(i.text));
      }
    }
    return out;
  }

  std::vector<std::pair<std::string*, std::string>> saved_;
  std::string folder_;
  std::shared_ptr<print::RecordingSink> sink_;
};

}  // namespace kest::reports::testing
