// The standard reports as a user meets them under the Qt view: the report
// manager of a fresh report folder listing them, and each report's first
// page in the preview, in the first and the second language.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data_dictionary.h"
#include "core/lang_text.h"
#include "core/registry_paths.h"
#include "core/startup.h"
#include "core/zrm_nls.h"
#include "designer/base/texts.h"
#include "platform/files/files.h"
#include "platform/print/picture.h"
#include "platform/print/printer.h"
#include "platform/print/qt/measurer.h"
#include "platform/print/qt/render.h"
#include "platform/text/text.h"
#include "reports/report_kinds.h"
#include "reports/report_manager.h"
#include "reports/report_views.h"
#include "reports/screenshots/report_screens_fixture.h"
#include "reports/standard_reports.h"
#include "reports/tests/standard_inventory.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

class StandardScreens : public testing::ReportScreens {
 protected:
  void SetUp() override {
    ReportScreens::SetUp();
    rt::BatonLock lock;
    std::vector<const files::Declaration*> all = reports::KindFiles(reports::ReportKind::Soft);
    all.push_back(&core::AST);  // the equipment kind's asset records
    for (const files::Declaration* d : all) {
      files::Create(*d);
      files::Open(*d, files::kShared);
    }
    reports::testing::MakeStandardInventory();
    for (const files::Declaration* d : all) files::Close(*d);
    // the program directory as the build lays it out
    std::filesystem::create_directories(dir_ + "STDREPORTS");
    ASSERT_TRUE(reports::WriteStandardReports(dir_ + "STDREPORTS/"));
  }
  void TearDown() override {
    ReportScreens::TearDown();
    core::LanguageNumber = 1;
  }
};

TEST_F(StandardScreens, TheManagerOfAFreshFolderListsThemAndEachPreviewReads) {
  for (long language : {1L, 2L}) {
    core::LanguageNumber = language;
    const std::string suffix = language == 1 ? "" : "_en";
    drv_.Start(reports::kManagerProcedure);
    const rt::WindowId w = Wait("P1$WINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_NO_FATAL_FAILURE(OpenEveryFolder(w));
    std::vector<std::string> listed;
    for (const auto& r : drv_.Rows(w, "?TREECONTROL"))
      if (!r.fields.at(0).empty()) listed.push_back(r.fields.at(0));
    EXPECT_EQ(listed.size(), reports::StandardReports().size());
    Save(w, ("reports_standard_manager" + suffix + ".png").c_str());
    for (const reports::StandardReport& r : reports::StandardReports()) {
      const auto rows = drv_.Rows(w, "?TREECONTROL");
      long row = 0;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].fields.at(0) == r.file) row = static_cast<long>(i) + 1;
      ASSERT_NE(row, 0) << r.file;
      EXPECT_EQ(rows[static_cast<std::size_t>(row - 1)].fields.at(6), text::TrimRight(core::LangText(r.titleNumber)));
      ASSERT_TRUE(drv_.ChooseRow(w, "?TREECONTROL", row));
      ASSERT_TRUE(drv_.Key(w, "?TREECONTROL", rt::key::Enter));
      Show();
      ASSERT_NE(drv_.TopMessageBox(), 0u) << r.file;
      ASSERT_TRUE(drv_.AnswerMessage(rt::button::Yes));
      const rt::WindowId p = Wait("P1$PREVIEW:WINDOW");
      ASSERT_NE(p, 0u) << r.file;
      ASSERT_TRUE(drv_.Type(p, "?ZOOMCOMBO", "100%"));
      const std::string stem(r.file.substr(0, r.file.size() - 4));
      Save(p, ("reports_" + stem + suffix + ".png").c_str());
      ASSERT_TRUE(drv_.Close(p));
      Show();
    }
    ASSERT_TRUE(drv_.Press(w, "?CLOSE"));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }
}

// The export of the licence report from the preview as a user does it
// under the Qt view: a click of the mouse on the button, then the button
// taken with the keyboard; each time the save dialog's choice gets the
// records.
TEST_F(StandardScreens, TheExportButtonTakesTheMouseAndTheKeyboard) {
  std::filesystem::create_directories(dir_ + "REPORTS");
  {
    rt::BatonLock lock;
    ASSERT_TRUE(reports::WriteStandardReport(reports::StandardReports()[4], dir_ + "REPORTS/"));
  }
  drv_.Start([] { reports::RunReportLauncher(reports::ReportKind::Soft, {"std-licences.rpt", ".\\REPORTS", false}); });
  Show();
  ASSERT_NE(drv_.TopMessageBox(), 0u);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Yes));
  const rt::WindowId p = Wait("P1$PREVIEW:WINDOW");
  ASSERT_NE(p, 0u);
  QWidget* button = renderer_->ControlWidget(p, drv_.ControlOf(p, "?EXPORTCSVBUTTON"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible() && button->isEnabled());
  Save(p, "reports_standard_export_button.png");
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  drv_.QueueFileChoice(dir_ + "mouse.csv");
  QWidget* top = button->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, button->mapTo(top, button->rect().center()));
  Show();
  const std::string clicked = read(dir_ + "mouse.csv");
  EXPECT_NE(clicked.find("\"SSft:Name\",\"Computers\""), std::string::npos) << clicked;
  drv_.QueueFileChoice(dir_ + "keyboard.csv");
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  Show();
  EXPECT_EQ(read(dir_ + "keyboard.csv"), clicked);
  ASSERT_TRUE(drv_.Close(p));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

}  // namespace
}  // namespace kest
