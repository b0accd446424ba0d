// The report run's progress window in the middle of a run, and a host
// window listing a folder of report files of three kinds, as the Qt view
// draws them.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/texts.h"
#include "designer/engine/report_file.h"
#include "designer/engine/report_tree.h"
#include "designer/engine/run.h"
#include "designer/tests/report_file_fixture.h"
#include "designer/tests/run_fixture.h"
#include "designer/engine/dictionary.h"
#include "designer/windows/update_total_window.h"
#include "platform/datetime/format.h"
#include "platform/runtime/describe.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using designer::testing::TestKind;

// Adds nothing to the base, so the tests that switch the report kit's language set it back
// themselves.
class EngineScreens : public testing::ScreenFixture {};

TEST_F(EngineScreens, TheProgressWindowInTheMiddleOfARun) {
  designer::ReportKitLanguage = "Russian";
  auto kind = std::make_unique<TestKind>();
  kind->REPORTNAME = "Оборудование отделов";
  // Equal to the number of rows pushed below, so the window has the true total to measure progress
  // against.
  kind->MAXPROCESSEDRECORDS = 120;
  for (long i = 1; i <= 120; ++i) kind->rows.push_back({"", "", i});
  auto band = std::make_shared<designer::ReportBand>();
  designer::BandInit(*band);
  band->BANDTYPE = designer::kDetail;
  band->BREAKLEVEL = 1;
  band->RECTANGLE->WIDTH = 300;
  band->RECTANGLE->HEIGHT = 10;
  kind->BANDS.push_back(band);
  // At record 30 the kind waits on the clock, so the window can be drawn.
  kind->onFetch = [](std::size_t n) {
    // The clock is the driver's: the run stays here until the test calls Advance(1000), however
    // long the drawing takes.
    if (n == 30) rt::WaitMs(1000);
  };
  // The run gets a plain pointer while the test keeps ownership; WaitAllEnded below makes sure the
  // run is over before kind goes away.
  TestKind* k = kind.get();
  drv_.Start([k] {
    k->BindNames();
    designer::RunReport(*k);
  });
  const rt::WindowId w = Wait(std::string(designer::kProgressWindowLabel).c_str());
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "?PROGRESS:USERSTRING", rt::Prop::Text), "Оборудование отделов");
  // The fetch of record 30 has not returned yet, so 29 records are counted.
  EXPECT_NE(drv_.Read(w, "?PROGRESS:PCTTEXT", rt::Prop::Text).find("Записей: 29"), std::string::npos);
  Save(w, "report_run_progress.png");
  drv_.Advance(1000);
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(k->RESPONSE, 1);
  designer::ReportKitLanguage = "English";
}

TEST_F(EngineScreens, AHostListingAFolderOfThreeKinds) {
  const std::string folder = dir_ + "REPORTS/";
  std::filesystem::create_directories(folder);
  // Writes a report file with one PRO record holding its kind and title. PRO is shared by the four
  // calls, so it is cleared first to keep values of the previous file out. A failed ASSERT leaves
  // the lambda, not the test.
  const auto make = [&](const std::string& name, const char* kind, const char* title) {
    designer::testing::RecordingJob job;
    job.FILENAME = folder + name;
    ASSERT_TRUE(designer::ReportFileCreate(job));
    files::Clear(designer::PRO);
    files::SetString(designer::PRO, "PRO::REPORTTYPE", kind);
    files::SetString(designer::PRO, "PRO::REPORTNAME", title);
    files::Add(designer::PRO);
    designer::ReportFileClose(job);
  };
  make("tree.rpt", "ZRM:Report:Tree", "Структура предприятия");
  make("hard.rpt", "ZRM:Report:Hard", "Оборудование отделов");
  make("hard2.rpt", "ZRM:Report:Hard", "Компьютеры");
  make("soft.rpt", "ZRM:Report:Soft", "Установленные программы");

  // Shared by the tree, which fills it, and the list source, which reads it.
  std::vector<designer::ReportTreeLine> lines;
  drv_.Start([&] {
    rt::WindowDesc d;
    d.label = "HOST";
    d.title = "Отчеты";
    d.at = {0, 0, 300, 140};
    rt::ControlDesc list = rt::Control("?LIST", rt::ControlType::List, rt::Rect{4, 4, 292, 132});
    // Three columns take four values from a row: the tree column uses the text and the level after
    // it, then come file and date.
    list.format = "150L(2)T~Отчет~@s64@70L(2)~Файл~@s40@60R(2)~Дата~@s10@";
    d.controls = {list};
    rt::Window w(d);
    w.Open();
    // Asks for the size and rows anew at every call, so it can be set while lines is still empty
    // and shows what ReportTreeFill puts there later.
    w.SetListSource(1, rt::ListSource{[&] { return lines.size(); },
                                      [&](std::size_t i) {
                                        const auto& l = lines[i];
                                        // A line with no date gets an empty cell, as does a date
                                        // that Format can't write.
                                        return rt::ListRow{{l.DISPLAY, std::to_string(l.LEVEL), l.FILENAME,
                                                            l.FILEDATE ? datetime::Format(l.FILEDATE, "@d6.").value_or("") : ""}};
                                      }});
    designer::ReportTree tree;
    designer::ReportTreeInit(tree);
    *tree.REPORTTYPES = {{"ZRM:Report:Tree", "Структура", 1},
                         {"ZRM:Report:Hard", "Оборудование", 1},
                         {"ZRM:Report:Soft", "Программы", 1}};
    tree.WINDOW = &w;
    // The list is the window's one control and so has number 1, the same as in SetListSource.
    tree.TREECONTROL = 1;
    tree.REPORTTREEQUEUE = &lines;
    tree.ROOTLEVELNAME = "Отчеты";
    tree.FINDPATH = ".\\REPORTS";
    tree.SORTORDER = 1;
    tree.SORTDIRECTION = 0;
    // Comes after the settings above, which tell it the folder, the kinds, the order and the queue
    // to fill.
    designer::ReportTreeFill(tree);
    w.Set(1, rt::Prop::Selected, 5L);
    // The empty loop keeps the window alive while the test reads and saves it; the test's Close
    // ends it, and the tree is killed while its window still exists.
    while (w.Accept()) {
    }
    designer::ReportTreeKill(tree);
    w.Close();
  });
  const rt::WindowId host = Wait("HOST");
  ASSERT_NE(host, 0u);
  // One root line, three kinds and four files.
  EXPECT_EQ(drv_.Rows(host, "?LIST").size(), 8u);
  Save(host, "report_tree_host.png");
  ASSERT_TRUE(drv_.Close(host));
}

TEST_F(EngineScreens, TheUserVariableWindow) {
  designer::ReportKitLanguage = "Russian";
  designer::DictionaryQueue q;
  designer::AddUserVariableGroups(q);
  designer::AddDictionaryEntry(q, designer::GroupTotalsText(), "HRD:TREE:ID", "", "", 2, 3, 4);
  std::size_t position = 5;  // "Grand Totals"
  long modified = 0;
  // The lambda holds the test's locals by reference, so WaitAllEnded must come before the test
  // returns.
  drv_.Start([&] { designer::UpdateTotalWindow(q, position, 1, modified); });
  const rt::WindowId w = Wait(std::string(designer::kUpdateTotalLabel).c_str());
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Type(w, "?UTWFIELDNAME", "Sum of cost"));
  ASSERT_TRUE(drv_.Type(w, "?UTWFIELDTOTOTAL", "HRD:HID"));
  ASSERT_TRUE(drv_.Type(w, "?UTWFIELDPICTURE", "@N-14.2"));
  Save(w, "user_variable_window.png");
  // Cancel ends the window, which lets UpdateTotalWindow return and the program finish.
  ASSERT_TRUE(drv_.Press(w, "?UTWCANCELBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  designer::ReportKitLanguage = "English";
}

}  // namespace
}  // namespace kest
