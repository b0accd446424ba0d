// A report of departments in its preview and the report manager over a
// folder of reports, as the Qt view draws them (offscreen).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/registry_paths.h"
#include "core/settings_file.h"
#include "core/startup.h"
#include "core/zrm_nls.h"
#include "designer/base/texts.h"
#include "designer/engine/report_file.h"
#include "designer/model/band.h"
#include "designer/model/frame.h"
#include "platform/files/files.h"
#include "platform/print/picture.h"
#include "platform/print/printer.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/qt/render.h"
#include "reports/report_kinds.h"
#include "reports/report_manager.h"
#include "reports/report_views.h"
#include "reports/screenshots/report_screens_fixture.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// Writes a small department file and report files to the test's folder, drives the report preview
// and the report manager over them, and saves pictures of the windows. SetUp fills the TR file
// with five records and makes the REPORTS folder. MakeReport then lays out a job with NewBand and
// NewFrame and saves it there, which a test does before it starts the launcher or the manager.
// Each test closes its window and waits for what it started to end.
class KindScreens : public testing::ReportScreens {
 protected:
  void SetUp() override {
    ReportScreens::SetUp();
    rt::BatonLock lock;
    files::Create(core::TR);
    files::Open(core::TR, files::kShared);
    const char* names[] = {"Бухгалтерия", "Отдел кадров", "Склад", "Служба информатизации", "Приёмная"};
    for (int i = 0; i < 5; ++i) {
      // A cleared record for each pass, so that a field not set here can't carry over from the
      // pass before.
      files::Clear(core::TR);
      // One digit is appended, so the ids keep four characters: "0010" for the first record,
      // "0014" for the last.
      files::SetString(core::TR, "TR:ID", "001" + std::to_string(i));
      files::SetString(core::TR, "TR:NAME", names[i]);
      files::SetString(core::TR, "TR:CAB", std::to_string(101 + i));
      files::SetInt(core::TR, "TR:TREELEVEL", 1);
      files::Add(core::TR);
    }
    files::Close(core::TR);
    std::filesystem::create_directories(dir_ + "REPORTS");
  }
  // The job lives only in this call; what the tests use is the file it leaves. The file is created
  // before it is saved and closed before the job is killed.
  void MakeReport(const std::string& name, std::string_view kind, const std::string& title) {
    rt::BatonLock lock;
    designer::ReportJob job;
    designer::ReportJobInit(job);
    job.FILENAME = dir_ + "REPORTS/" + name;
    job.REPORTTYPE = std::string(kind);
    job.REPORTNAME = title;
    auto header = NewBand(job, designer::kReportHeader, 40);
    NewFrame(job, *header, "Отделы предприятия", 0, 600);
    // Contents that begin with "=" name a field of TR, while the header's text stands as written.
    // The three frames span 0 to 100, 110 to 410 and 420 to 480, within the band's width of 700.
    auto detail = NewBand(job, designer::kDetail, 16);
    NewFrame(job, *detail, "=TR:ID", 0, 100);
    NewFrame(job, *detail, "=TR:Name", 110, 300);
    NewFrame(job, *detail, "=TR:Cab", 420, 60);
    ASSERT_TRUE(designer::ReportFileCreate(job));
    ASSERT_TRUE(designer::ReportFileSave(job));
    designer::ReportFileClose(job);
    designer::ReportJobKill(job);
  }
  static std::shared_ptr<designer::ReportBand> NewBand(designer::ReportJob& job, designer::Byte type, long height) {
    auto b = std::make_shared<designer::ReportBand>();
    designer::BandInit(*b);
    // Counted before the band is added, so the first band of a job gets 1 and the second 2.
    b->BANDID = static_cast<long>(job.BANDS.size()) + 1;
    b->BANDTYPE = type;
    b->RECTANGLE->WIDTH = 700;
    b->RECTANGLE->HEIGHT = height;
    job.BANDS.push_back(b);
    return b;
  }
  static void NewFrame(designer::ReportJob& job, designer::ReportBand& band, std::string contents, long x, long w) {
    auto f = std::make_shared<designer::ReportFrame>();
    designer::FrameInit(*f);
    // A plain pointer: the band must outlive the frame, which it does here because the job's BANDS
    // shares ownership of it.
    f->PARENTBAND = &band;
    f->XPOSITION = x;
    f->WIDTH = w;
    // Four less than the band: 36 in the header of 40, 12 in the detail of 16.
    f->HEIGHT = band.RECTANGLE->HEIGHT - 4;
    f->CONTENTS = std::move(contents);
    job.OBJECTS.push_back(f);
  }
  std::vector<std::pair<std::string*, std::string>> saved_;
};

TEST_F(KindScreens, PreviewOfADepartmentReport) {
  MakeReport("tree.rpt", reports::kTreeKind, "Отделы");
  drv_.Start([] { reports::RunReportLauncher(reports::ReportKind::Tree, {"tree.rpt", ".\\REPORTS", false}); });
  Show();
  // The launcher asks a question first; the preview is waited for only after the answer Yes.
  ASSERT_NE(drv_.TopMessageBox(), 0u);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Yes));
  const rt::WindowId w = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(w, 0u);
  Save(w, "reports_tree_report_preview.png");
  ASSERT_TRUE(drv_.Type(w, "?ZOOMCOMBO", "100%"));
  Save(w, "reports_tree_report_page.png");
  ASSERT_TRUE(drv_.Close(w));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

TEST_F(KindScreens, ManagerOverAFolderOfReports) {
  MakeReport("tree1.rpt", reports::kTreeKind, "Отделы");
  MakeReport("tree2.rpt", reports::kTreeKind, "Кабинеты и телефоны");
  MakeReport("hard1.rpt", reports::kHardKind, "Оборудование отделов");
  MakeReport("hard2.rpt", reports::kHardKind, "Серийные номера");
  MakeReport("soft1.rpt", reports::kSoftKind, "Установленные программы");
  MakeReport("soft2.rpt", reports::kSoftKind, "Программы по компьютерам");
  drv_.Start(reports::kManagerProcedure);
  const rt::WindowId w = Wait("P1$WINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.ChooseRow(w, "?TREECONTROL", 5));  // the equipment folder
  ASSERT_TRUE(drv_.Key(w, "?TREECONTROL", rt::key::Enter));
  // Rows are counted as the tree shows them, so 6 is the line just below the folder that took
  // Enter.
  ASSERT_TRUE(drv_.ChooseRow(w, "?TREECONTROL", 6));
  Save(w, "reports_manager.png");
  ASSERT_TRUE(drv_.Press(w, "?CLOSE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

}  // namespace
}  // namespace kest
