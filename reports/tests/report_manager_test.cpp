// The report manager as a user meets it: the tree of the report folder,
// the remembered selection, printing and designing from a line, deletion,
// the header's sort, and what it keeps in its settings file.
#include "reports/report_manager.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_file.h"
#include "core/tests/refusal_check.h"
#include "designer/engine/dictionary.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/list_format.h"
#include "reports/report_kinds.h"
#include "reports/standard_install.h"
#include "reports/standard_reports.h"
#include "reports/tests/kinds_fixture.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;
namespace fs = std::filesystem;

constexpr const char* kList = "?TREECONTROL";

class ManagerTest : public testing::KindsStation {
 protected:
  void SetUp() override {
    KindsStation::SetUp();
    RegisterProceduresOnce();
  }
  void TearDown() override {
    // The designer callbacks of the tests capture by reference what ends with the test body, so
    // the callback is dropped before another test could reach it.
    designer::SetReportDesigner(nullptr);
    KindsStation::TearDown();
  }
  rt::WindowId Open() {
    driver().Start(kManagerProcedure);
    EXPECT_TRUE(driver().Settle());
    return driver().Find("P1$WINDOW");
  }
  // "display level" of each line.
  std::vector<std::string> Shown(rt::WindowId w) {
    std::vector<std::string> out;
    for (const rt::ListRow& r : driver().Rows(w, kList)) out.push_back(r.fields.at(6) + " " + r.fields.at(8));
    return out;
  }
  // Lists the report lines in list order, which lets a test check the sort. Lines under a
  // contracted folder are among the rows too, so no folder has to be expanded first.
  std::vector<std::string> Files(rt::WindowId w) {
    std::vector<std::string> out;
    for (const rt::ListRow& r : driver().Rows(w, kList)) {
      if (!r.fields.at(0).empty()) out.push_back(r.fields.at(0));
    }
    return out;
  }
  long Selected(rt::WindowId w) { return driver().ReadLong(w, kList, rt::Prop::Selected); }
  long Lines(rt::WindowId w) { return static_cast<long>(driver().Rows(w, kList).size()); }
  // Dates a report in March 2024 (tm_mon counts from 0), local time, so that its place by date
  // does not hang on how fast the test makes its files.
  void SetTime(const std::string& name, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ + name).c_str(), times, 0), 0);
  }
  std::string Setting(const char* key) {
    return core::GETINI(kManagerSection, key, "<none>", profile_ + "kest.INI");
  }
  // Waits for the threads to end as well, since the settings that tests read next are written as
  // the manager closes.
  void CloseManager(rt::WindowId w) {
    ASSERT_TRUE(driver().Press(w, "?CLOSE"));
    ASSERT_TRUE(driver().WaitAllEnded());
  }
};

TEST_F(ManagerTest, FirstOpeningWithoutSettings) {
  MakeReport("b.rpt", kTreeKind, "Отделы");
  MakeReport("a.rpt", kTreeKind, "Кабинеты");
  const rt::WindowId w = Open();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver().Read(w, "", rt::Prop::Text), Lang(2040));
  EXPECT_EQ(driver().Read(w, "?RTREPORTSELECTBUTTON", rt::Prop::Text), Lang(19));
  EXPECT_EQ(driver().Read(w, "?RTREPORTINSERTBUTTON", rt::Prop::Text), Lang(10));
  {
    rt::BatonLock lock;
    const rt::ControlState* list = rt::FindWindow(w)->control(rt::FindWindow(w)->Control(kList));
    ASSERT_TRUE(list->format.ok);
    std::vector<int> widths;
    for (const rt::ListColumn& c : list->format.columns) widths.push_back(c.width);
    EXPECT_EQ(widths, (std::vector<int>{160, 60, 38, 26, 36}));
    EXPECT_EQ(list->format.columns[0].header, "Отчет");
    EXPECT_EQ(list->iconList.at(3), "~RMREPORT.ICO");
  }
  const std::vector<std::string> shown = Shown(w);
  // The root, the tree folder with its two reports, and the four folders without reports: 1 + 3 +
  // 4 = 8. The reports count although their folder is contracted.
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(shown[1], Lang(3100) + " -1");  // it has reports: contracted
  EXPECT_EQ(shown[2], "Кабинеты 2");
  EXPECT_EQ(shown[3], "Отделы 2");
  EXPECT_EQ(shown[4], Lang(3101) + " 1");   // none: expanded
  EXPECT_EQ(shown[5], Lang(3102) + " 1");
  EXPECT_EQ(shown[6], Lang(8700) + " 1");   // the journals' kinds
  EXPECT_EQ(shown[7], Lang(8701) + " 1");
  EXPECT_EQ(Selected(w), 1);
  CloseManager(w);
  // nothing changed, so nothing is written to the manager's settings file
  EXPECT_FALSE(fs::exists(profile_ + "kest.INI"));
}

TEST_F(ManagerTest, TheRememberedSelection) {
  MakeReport("a.rpt", kHardKind, "Оборудование");
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SelectedReport", "4", profile_ + "kest.INI"));
  rt::WindowId w = Open();
  // root, tree folder, hard folder, its report, soft folder
  EXPECT_EQ(Selected(w), 4);
  // A folder with reports opens contracted when nothing is remembered; level 1 here means it was
  // expanded to bring the remembered report into view.
  EXPECT_EQ(Shown(w)[2], Lang(3101) + " 1");
  CloseManager(w);
  // past the last line (root, four kind folders and the report, the two journals' folders)
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SelectedReport", "8", profile_ + "kest.INI"));
  w = Open();
  // There are 7 lines, so 8 is the first number out of range. It leaves no line selected rather
  // than falling back to the last line or the root.
  EXPECT_EQ(Selected(w), 0);
  CloseManager(w);
}

// A button with nothing to act on says why, on the list the user chooses in.
TEST_F(ManagerTest, AnActionWithNothingToActOnSaysWhy) {
  MakeReport("a.rpt", kTreeKind, "Отделы");
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SelectedReport", "99", profile_ + "kest.INI"));
  const rt::WindowId w = Open();
  ASSERT_EQ(Selected(w), 0);
  const struct {
    long row;  // highlighted before the press; 0 none
    const char* button;
    long why;
  } cases[] = {
      {0, "?RTREPORTSELECTBUTTON", 8042},
      {0, "?RTREPORTINSERTBUTTON", 8041},
      {0, "?RTREPORTCHANGEBUTTON", 8041},
      {1, "?RTREPORTINSERTBUTTON", 8041},  // the root line is of no kind
      {1, "?RTREPORTCHANGEBUTTON", 8041},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " on row " + std::to_string(c.row));
    if (c.row != 0) {
      ASSERT_TRUE(driver().ChooseRow(w, kList, c.row));
    }
    {
      rt::BatonLock lock;  // a reason shown before is no answer to this press
      rt::Window* win = rt::FindWindow(w);
      win->Set(win->Control(kList), rt::Prop::Msg, "");
    }
    const long beeps = driver().beeps();
    ASSERT_TRUE(driver().Press(w, c.button));
    ASSERT_TRUE(driver().Settle());
    EXPECT_EQ(driver().beeps(), beeps + 1);
    EXPECT_TRUE(core::testing::SaysWhy(driver(), w, kList, c.why));
    EXPECT_EQ(driver().Find("P6$MDIFRAMEWINDOW"), 0u) << "no designer";
  }
  CloseManager(w);
}

TEST_F(ManagerTest, EnterOpensAFolderAndPrintsAReportOnAThreadOfItsOwn) {
  Department("0010", "Бухгалтерия");
  const std::string longName = std::string(96, 'r') + ".rpt";
  MakeReport(longName, kTreeKind, "Длинное имя");
  const rt::WindowId w = Open();
  ASSERT_TRUE(driver().ChooseRow(w, kList, 2));
  ASSERT_TRUE(driver().Key(w, kList, rt::key::Enter));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " 1");
  ASSERT_TRUE(driver().Key(w, kList, rt::key::Enter));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " -1");
  ASSERT_TRUE(driver().Key(w, kList, rt::key::Enter));

  ASSERT_TRUE(driver().ChooseRow(w, kList, 3));
  ASSERT_TRUE(driver().Key(w, kList, rt::key::Enter));
  // The box comes from the print run and stays open through the next steps, which is what gives
  // the check that the manager still takes input its meaning.
  const rt::WindowId box = driver().TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(driver().messages().back().text, Lang(4212));
  {
    rt::BatonLock lock;
    EXPECT_NE(rt::FindWindow(box)->thread(), rt::FindWindow(w)->thread());
  }
  // the manager still takes input meanwhile
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1));
  EXPECT_EQ(Selected(w), 1);
  // the whole name reached the launcher: its report prints with no warning
  ASSERT_TRUE(driver().AnswerMessage(rt::button::No));
  ASSERT_TRUE(driver().Press(driver().Find("P18$PRINTDIALOGWINDOW"), "?PDWOKBUTTON"));
  EXPECT_EQ(driver().messages().size(), 1u);
  ASSERT_EQ(sink_->jobs.size(), 1u);
  EXPECT_EQ(PrintedTexts(), (std::vector<std::string>{"Бухгалтерия"}));
  CloseManager(w);
}

TEST_F(ManagerTest, NewAndChangeOpenTheDesignerAndTheReturnSelectsTheNewReport) {
  MakeReport("a.rpt", kSoftKind, "Программы");
  SetTime("a.rpt", 1, 10, 0);
  std::vector<std::string> designed;
  bool save = true;
  // The callback plays the designer: it notes what each job asks for and, while save is true,
  // leaves a new file behind as a user's save would. It sees save by reference, so clearing the
  // flag later changes the next call.
  designer::SetReportDesigner([&](designer::ReportJob& job) {
    designed.push_back(job.REPORTTYPE + " '" + job.FILENAME + "'");
    if (save) MakeReport("new.rpt", kSoftKind, "Новый");
  });
  const rt::WindowId w = Open();
  // the root line has no kind
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1));
  ASSERT_TRUE(driver().Press(w, "?RTREPORTINSERTBUTTON"));
  ASSERT_TRUE(driver().Settle());
  EXPECT_TRUE(designed.empty());

  // Change on a folder line acts as New
  ASSERT_TRUE(driver().ChooseRow(w, kList, 4));
  ASSERT_TRUE(driver().Press(w, "?RTREPORTCHANGEBUTTON"));
  ASSERT_TRUE(driver().Settle());
  ASSERT_EQ(designed.size(), 1u);
  EXPECT_EQ(designed[0], "ZRM:Report:Soft ''");
  // Regaining the focus makes the manager look for new files. The lines are then the root, five
  // folders and two reports, 8 in all.
  ASSERT_TRUE(driver().Post(w, rt::EventCode::GainFocus));
  ASSERT_EQ(Lines(w), 8);
  EXPECT_EQ(driver().Rows(w, kList)[static_cast<std::size_t>(Selected(w) - 1)].fields[0], "new.rpt");

  // a change that adds no file selects the line selected before
  save = false;
  ASSERT_TRUE(driver().ChooseRow(w, kList, 5));
  const std::string changed = driver().Rows(w, kList)[4].fields[0];
  ASSERT_TRUE(driver().Press(w, "?RTREPORTCHANGEBUTTON"));
  ASSERT_TRUE(driver().Settle());
  ASSERT_EQ(designed.size(), 2u);
  EXPECT_EQ(designed[1], "ZRM:Report:Soft '.\\REPORTS\\" + changed + "'");
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1));
  ASSERT_TRUE(driver().Post(w, rt::EventCode::GainFocus));
  EXPECT_EQ(Selected(w), 5);
  CloseManager(w);
}

// A report saved while its designer is still open shows in the manager at
// once, selected, without waiting for the manager to be clicked.
TEST_F(ManagerTest, AReportSavedInTheOpenDesignerShowsAtOnce) {
  MakeReport("a.rpt", kSoftKind, "Программы");
  SetTime("a.rpt", 1, 10, 0);
  designer::SetReportDesigner([&](designer::ReportJob&) {
    MakeReport("new.rpt", kSoftKind, "Новый");
    rt::WaitMs(10000);  // the designer stays open meanwhile
  });
  const rt::WindowId w = Open();
  const long before = Lines(w);
  ASSERT_TRUE(driver().ChooseRow(w, kList, 4));
  ASSERT_TRUE(driver().Press(w, "?RTREPORTCHANGEBUTTON"));
  ASSERT_TRUE(driver().Settle());
  // One second of the designer's ten: it is still open, and no focus event is posted, so the list
  // has to pick up the file on its own.
  driver().Advance(1000);
  ASSERT_TRUE(driver().Settle());
  ASSERT_EQ(Lines(w), before + 1) << "the saved report is not shown";
  EXPECT_EQ(driver().Rows(w, kList)[static_cast<std::size_t>(Selected(w) - 1)].fields[0], "new.rpt");
  // Lets the designer's wait run out before closing, since CloseManager waits until everything has
  // ended.
  driver().Advance(10000);
  ASSERT_TRUE(driver().Settle());
  CloseManager(w);
}

TEST_F(ManagerTest, DeleteAndTheContextMenu) {
  MakeReport("a.rpt", kTreeKind, "Первый");
  MakeReport("b.rpt", kTreeKind, "Второй");
  MakeReport("c.rpt", kHardKind, "Третий");
  const rt::WindowId w = Open();
  // The choice is queued before the right click, as the menu takes its answer while it opens.
  // Separators are not counted: this entry is the 7th of the 8 items but choice 5.
  driver().QueuePopupChoice(5);  // Expand all
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1, rt::key::MouseRight));
  ASSERT_EQ(driver().popups().size(), 1u);
  std::vector<std::string> items;
  const auto popups = driver().popups();
  for (const rt::PopupItem& i : popups[0]) items.push_back(i.separator ? "-" : i.text);
  EXPECT_EQ(items, (std::vector<std::string>{"&Печатать", "-", "&Добавить", "&Править", "&Удалить", "-",
                                              "&Раскрыть все", "&Свернуть все"}));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " 1");
  EXPECT_EQ(Shown(w)[4], Lang(3101) + " 1");

  // The lines are root, tree folder, a.rpt, b.rpt, equipment folder, c.rpt. The reports do not
  // stand by title, which would put "Второй" above "Первый".
  ASSERT_TRUE(driver().ChooseRow(w, kList, 4));  // "Второй" (b.rpt)
  ASSERT_TRUE(driver().Press(w, "?RTREPORTDELETEBUTTON"));
  ASSERT_NE(driver().TopMessageBox(), 0u);
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
  EXPECT_FALSE(fs::exists(folder_ + "b.rpt"));
  EXPECT_EQ(Files(w), (std::vector<std::string>{"a.rpt", "c.rpt"}));
  EXPECT_EQ(Selected(w), 3);

  driver().QueuePopupChoice(6);  // Contract all
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1, rt::key::MouseRight));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " -1");
  CloseManager(w);
}

// The standard reports shipped beside the program: one the user deleted is
// not copied back at the next opening, while a newer version of it is.
TEST_F(ManagerTest, AStandardReportTheUserDeletedStaysDeletedUntilANewerVersionComes) {
  const std::string shipped = dir_ + std::string(kStandardFolder) + "/";
  {
    rt::BatonLock lock;
    fs::create_directories(shipped);
    ASSERT_TRUE(WriteStandardReports(shipped));
  }
  rt::WindowId w = Open();
  ASSERT_TRUE(fs::exists(folder_ + "std-equipment.rpt"));
  driver().QueuePopupChoice(5);  // Expand all
  ASSERT_TRUE(driver().ChooseRow(w, kList, 1, rt::key::MouseRight));
  // The line depends on which reports are shipped, so it is looked up by file name. Lines count
  // from 1, which leaves 0 for not found.
  long row = 0;
  const std::vector<rt::ListRow> rows = driver().Rows(w, kList);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].fields.at(0) == "std-equipment.rpt") row = static_cast<long>(i) + 1;
  }
  ASSERT_NE(row, 0);
  ASSERT_TRUE(driver().ChooseRow(w, kList, row));
  ASSERT_TRUE(driver().Press(w, "?RTREPORTDELETEBUTTON"));
  ASSERT_TRUE(driver().AnswerMessage(rt::button::Yes));
  EXPECT_FALSE(fs::exists(folder_ + "std-equipment.rpt"));
  CloseManager(w);

  w = Open();
  EXPECT_FALSE(fs::exists(folder_ + "std-equipment.rpt"));
  for (const std::string& file : Files(w)) EXPECT_EQ(file.find("std-equipment"), std::string::npos) << file;
  EXPECT_TRUE(fs::exists(folder_ + "std-licences.rpt"));
  CloseManager(w);

  // the program brings a newer release of it
  std::ifstream in(shipped + "standard.lst", std::ios::binary);
  std::string manifest, line;
  while (std::getline(in, line)) {
    // A manifest line starts with the file name, the kind and the version, parted by bars. Only
    // the text between the second and the third bar is replaced, so "std-equipment.rpt|K|V|rest"
    // becomes "std-equipment.rpt|K|99-newer|rest"; other lines pass through unchanged.
    if (line.rfind("std-equipment.rpt|", 0) == 0) {
      const std::size_t kind = line.find('|'), version = line.find('|', kind + 1), end = line.find('|', version + 1);
      line.replace(version + 1, end - version - 1, "99-newer");
    }
    manifest += line + "\n";
  }
  // The file is closed for reading before the next statement truncates and rewrites it; the
  // unnamed stream there is flushed as its statement ends, before the manager opens.
  in.close();
  std::ofstream(shipped + "standard.lst", std::ios::binary | std::ios::trunc) << manifest;
  w = Open();
  EXPECT_TRUE(fs::exists(folder_ + "std-equipment.rpt"));
  EXPECT_FALSE(fs::exists(folder_ + "std-equipment-2.rpt"));
  CloseManager(w);
  std::ifstream record(folder_ + kInstallStateName, std::ios::binary);
  std::stringstream kept;
  kept << record.rdbuf();
  // The record holds the shipped name, the version and the name in the report folder, and no
  // deletion mark may remain beside them.
  EXPECT_NE(kept.str().find("std-equipment.rpt|99-newer|std-equipment.rpt|"), std::string::npos) << kept.str();
  EXPECT_EQ(kept.str().find("|deleted"), std::string::npos) << kept.str();
}

TEST_F(ManagerTest, TheDateHeaderSortsEachFolderAndOnlyTheSortIsWritten) {
  MakeReport("a.rpt", kTreeKind, "A");
  MakeReport("b.rpt", kTreeKind, "B");
  MakeReport("c.rpt", kTreeKind, "C");
  // b and c share the day and differ by the hour, so the sort must use the time as well: ascending
  // gives c (1st, 8:00), b (1st, 9:00), a (3rd).
  SetTime("a.rpt", 3, 9, 0);
  SetTime("b.rpt", 1, 9, 0);
  SetTime("c.rpt", 1, 8, 0);
  rt::WindowId w = Open();
  // A click in the header is given as the line one past the last.
  const long header = Lines(w) + 1;
  ASSERT_TRUE(driver().ClickList(w, kList, header, rt::kZoneHeader, 3));
  EXPECT_EQ(Files(w), (std::vector<std::string>{"c.rpt", "b.rpt", "a.rpt"}));
  ASSERT_TRUE(driver().ClickList(w, kList, header, rt::kZoneHeader, 3));
  EXPECT_EQ(Files(w), (std::vector<std::string>{"a.rpt", "b.rpt", "c.rpt"}));
  CloseManager(w);
  EXPECT_EQ(Setting("SortOrder"), "3");
  EXPECT_EQ(Setting("SortDirection"), "1");
  EXPECT_EQ(Setting("SelectedReport"), "<none>");
  EXPECT_EQ(Setting("ReportColumnWidth"), "<none>");

  // only the direction changes now: both are written
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SortOrder", "9", profile_ + "kest.INI"));
  fs::remove(profile_ + "kest.INI");
  // Puts back the state a descending sort leaves, so the one click below changes the direction
  // from 1 to 0 and leaves the column at 3.
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SortOrder", "3", profile_ + "kest.INI"));
  ASSERT_TRUE(core::WriteIni(kManagerSection, "SortDirection", "1", profile_ + "kest.INI"));
  w = Open();
  EXPECT_EQ(Files(w), (std::vector<std::string>{"a.rpt", "b.rpt", "c.rpt"}));
  ASSERT_TRUE(driver().ClickList(w, kList, Lines(w) + 1, rt::kZoneHeader, 3));
  EXPECT_EQ(Files(w), (std::vector<std::string>{"c.rpt", "b.rpt", "a.rpt"}));
  // With the file gone while the manager is open, what is found afterwards was written at closing.
  // SortOrder must be there though its value did not change.
  fs::remove(profile_ + "kest.INI");
  CloseManager(w);
  EXPECT_EQ(Setting("SortOrder"), "3");
  EXPECT_EQ(Setting("SortDirection"), "0");
}

TEST_F(ManagerTest, TheExpandBoxOfAFolder) {
  MakeReport("a.rpt", kTreeKind, "A");
  const rt::WindowId w = Open();
  // The folder has a report and so starts contracted; the first click on its box expands it and
  // the second contracts it again.
  ASSERT_TRUE(driver().ClickList(w, kList, 2, rt::kZoneExpandBox, 1));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " 1");
  ASSERT_TRUE(driver().ClickList(w, kList, 2, rt::kZoneExpandBox, 1));
  EXPECT_EQ(Shown(w)[1], Lang(3100) + " -1");
  CloseManager(w);
}

}  // namespace
}  // namespace kest::reports
