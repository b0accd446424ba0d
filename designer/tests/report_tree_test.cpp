// The report files of a folder as a tree in a host's list.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "designer/engine/report_tree.h"
#include "designer/tests/report_file_fixture.h"
#include "platform/runtime/describe.h"
#include "platform/runtime/window.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Runs the report tree against real files in a folder under dir_ and a list window that displays
// the same lines. ReportTreeFill writes lines_, the window's list source reads its size and
// DISPLAY from there, and the navigation and delete calls move the Selected property of control 1.
// SetUp builds the window first, then initialises the tree and points it at the window, the vector
// and the folder. Tests put their files in place before calling ReportTreeFill, then compare
// titles, levels, file names and the selected row.
class ReportTreeTest : public testing::ReportFileFixture {
 protected:
  void SetUp() override {
    ReportFileFixture::SetUp();
    rt::WindowDesc desc;
    desc.label = "HOST";
    desc.controls.push_back(rt::Control("?LIST", rt::ControlType::List, rt::Rect{0, 0, 100, 100}));
    window_ = std::make_unique<rt::Window>(desc);
    // Both lambdas read lines_ when called, so the list follows the vector without copying it.
    window_->SetListSource(1, rt::ListSource{[this] { return lines_.size(); },
                                             [this](std::size_t i) { return rt::ListRow{{lines_[i].DISPLAY}}; }});
    ReportTreeInit(tree_);
    *tree_.REPORTTYPES = {{"ZRM:Report:Tree", "Структура", 1},
                          {"ZRM:Report:Hard", "Оборудование", 1},
                          {"ZRM:Report:Soft", "Программы", 1}};
    tree_.WINDOW = window_.get();
    tree_.TREECONTROL = 1;
    tree_.REPORTTREEQUEUE = &lines_;
    tree_.ROOTLEVELNAME = "Отчеты";
    tree_.FINDPATH = ".\\REPORTS";
    // The same folder as FINDPATH, spelled for the host's file calls.
    folder_ = dir_ + "REPORTS/";
  }
  void TearDown() override {
    // The tree was given the bare window pointer, so it is wound up while the window still exists.
    ReportTreeKill(tree_);
    window_.reset();
    ReportFileFixture::TearDown();
  }

  // "display level" for each line, in order.
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) out.push_back(l.DISPLAY + " " + std::to_string(l.LEVEL));
    return out;
  }
  // Root and folder lines have an empty FILENAME and drop out, which leaves the order of the
  // reports alone.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (!l.FILENAME.empty()) out.push_back(l.FILENAME);
    }
    return out;
  }
  // Takes local time and sets both access and modification time, so date ordering doesn't depend
  // on when the test wrote its files.
  void SetTime(const std::string& name, int year, int month, int day, int hour, int minute) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: May 2001 is stored as 101 and 4.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime work out whether summer time applies.
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ + name).c_str(), times, 0), 0);
  }
  // Rows count from 1 while lines_ counts from 0, so row 3 is lines_[2].
  long Selected() { return window_->GetLong(1, rt::Prop::Selected); }
  void Select(long n) { window_->Set(1, rt::Prop::Selected, n); }

  // Constructed before SetUp and destroyed after TearDown, so the window lives entirely within its
  // lifetime.
  rt::BatonLock baton_;
  std::unique_ptr<rt::Window> window_;
  ReportTree tree_;
  std::vector<ReportTreeLine> lines_;
  std::string folder_;
};

TEST_F(ReportTreeTest, AnEmptyFolderGivesTheRootAndOneFolderLinePerKind) {
  ReportTreeFill(tree_);
  EXPECT_TRUE(std::filesystem::is_directory(folder_));  // made on the way
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Отчеты (REPORTS) 0", "Структура 1", "Оборудование 1",
                                               "Программы 1"}));
  // A folder without reports keeps level 1 here; only a folder with something under it turns to
  // -1, as the next test shows.
  ReportTreeCollapseAll(tree_);
  EXPECT_EQ(Shown()[1], "Структура 1");
}

TEST_F(ReportTreeTest, ReadableReportsOfKnownKindsAreListedUnderTheirFolders) {
  std::filesystem::create_directories(folder_);
  // b.rpt is written before a.rpt with the same title, so the expected a, b order must come from
  // the file name and not from creation.
  MakeReport(folder_ + "b.rpt", "ZRM:Report:Hard", "Оборудование отдела");
  MakeReport(folder_ + "a.rpt", "ZRM:Report:Hard", "Оборудование отдела");
  MakeReport(folder_ + "t.RPT", "ZRM:Report:Tree", "Отделы");
  MakeReport(folder_ + "s.rpt", "ZRM:Report:Soft", "Программы");
  MakeReport(folder_ + "u.rpt", "ZRM:Report:Other", "Чужой");
  MakeReport(folder_ + ".hidden.rpt", "ZRM:Report:Tree", "Скрытый");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // fill reads it.
  std::ofstream(folder_ + "junk.rpt") << "not a report";
  std::ofstream(folder_ + "notes.txt") << "text";
  ReportTreeFill(tree_);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Отчеты (REPORTS) 0", "Структура 1", "Отделы 2",
                                               "Оборудование 1", "Оборудование отдела 2", "Оборудование отдела 2",
                                               "Программы 1", "Программы 2"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"t.RPT", "a.rpt", "b.rpt", "s.rpt"}));
  EXPECT_EQ(lines_[2].SHORTNAME, "t.RPT");
  EXPECT_EQ(lines_[2].ICON, 3);
  // The first folder has SORTFIELD 10 and its report 11, which keeps the report directly behind
  // its folder.
  EXPECT_EQ(lines_[2].SORTFIELD, 11);
  EXPECT_EQ(lines_[4].REPORTTYPE, "ZRM:Report:Hard");
  EXPECT_GT(lines_[4].FILESIZE, 0);
  EXPECT_GT(lines_[4].FILEDATE, 0);

  // Collapse keeps the states through the next fill; expand brings them back.
  ReportTreeCollapseAll(tree_);
  EXPECT_EQ(lines_[1].LEVEL, -1);
  ReportTreeFill(tree_);
  EXPECT_EQ(lines_[3].LEVEL, -1);
  ReportTreeExpandAll(tree_);
  EXPECT_EQ(lines_[3].LEVEL, 1);
}

TEST_F(ReportTreeTest, BothSpellingsOfTheFolderScanAlike) {
  std::filesystem::create_directories(folder_);
  MakeReport(folder_ + "t.rpt", "ZRM:Report:Tree", "Отделы");
  ReportTreeFill(tree_);
  // A copy, because the second fill rewrites lines_.
  const auto plain = Files();
  tree_.FINDPATH = ".\\REPORTS\\";
  ReportTreeFill(tree_);
  EXPECT_EQ(Files(), plain);
  // Without this, two empty scans would also count as alike.
  EXPECT_EQ(plain.size(), 1u);
}

TEST_F(ReportTreeTest, HeaderClicksOrderWithinTheFolders) {
  std::filesystem::create_directories(folder_);
  MakeReport(folder_ + "a.rpt", "ZRM:Report:Hard", "Б");
  MakeReport(folder_ + "b.rpt", "ZRM:Report:Hard", "А");
  MakeReport(folder_ + "c.rpt", "ZRM:Report:Hard", "В");
  // The times tell the keys apart: by time alone the order would be b, a, c, while date then time
  // gives c, b, a.
  SetTime("a.rpt", 2001, 5, 2, 12, 0);
  SetTime("b.rpt", 2001, 5, 2, 9, 30);
  SetTime("c.rpt", 2001, 5, 1, 18, 0);
  ReportTreeFill(tree_);
  const auto click = [&](long column) {
    // With one root, three folders and three reports the row is 8, one past the last line. A
    // handled header click changes zone from 4 to 6.
    ListMouseDown down{static_cast<long>(lines_.size()) + 1, 4, column};
    ReportTreeHeaderClick(tree_, down);
    EXPECT_EQ(down.zone, 6);
  };
  // Not on the header: nothing happens.
  ListMouseDown body{2, 0, 1};
  ReportTreeHeaderClick(tree_, body);
  EXPECT_EQ(tree_.SORTORDER, 0);
  EXPECT_EQ(body.zone, 0);

  click(1);  // title; the direction stays 2 (descending)
  EXPECT_EQ(tree_.SORTORDER, 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"c.rpt", "a.rpt", "b.rpt"}));
  click(1);  // same column: 2 becomes 0, ascending
  EXPECT_EQ(tree_.SORTDIRECTION, 0);
  EXPECT_EQ(Files(), (std::vector<std::string>{"b.rpt", "a.rpt", "c.rpt"}));
  click(3);  // date, then time; the direction stays
  EXPECT_EQ(Files(), (std::vector<std::string>{"c.rpt", "b.rpt", "a.rpt"}));
  // The second click on the date column steps the direction from 0 to 1, which is descending here.
  click(3);
  EXPECT_EQ(tree_.SORTDIRECTION, 1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.rpt", "b.rpt", "c.rpt"}));
  EXPECT_EQ(lines_[0].SORTFIELD, 1);  // the root and the folders never move
  EXPECT_EQ(lines_[1].SORTFIELD, 10);
}

TEST_F(ReportTreeTest, NavigationSelectsByLineLevelAndFolder) {
  std::filesystem::create_directories(folder_);
  MakeReport(folder_ + "t.rpt", "ZRM:Report:Tree", "Т");
  MakeReport(folder_ + "h.rpt", "ZRM:Report:Hard", "Х");
  ReportTreeFill(tree_);
  // root, Структура, Т, Оборудование, Х, Программы
  Select(3);
  // Row 4 is a folder at level 1, so the step from one level 2 line to the next lands on row 5.
  ReportTreeNextAtLevel(tree_);
  EXPECT_EQ(Selected(), 5);
  ReportTreePrevAtLevel(tree_);
  EXPECT_EQ(Selected(), 3);
  ReportTreeNextFolder(tree_);
  EXPECT_EQ(Selected(), 4);
  // From a folder line this goes to the folder above, from row 4 to row 2, and never on to the
  // root.
  ReportTreeTopOfFolder(tree_);
  EXPECT_EQ(Selected(), 2);
  ReportTreeTopOfFolder(tree_);
  EXPECT_EQ(Selected(), 2);  // nothing above: it stays
  // Row 6 is the empty last folder: no report follows it, and the nearest one before it is row 5.
  Select(6);
  ReportTreeNextReport(tree_);
  EXPECT_EQ(Selected(), 6);
  ReportTreePrevReport(tree_);
  EXPECT_EQ(Selected(), 5);
}

TEST_F(ReportTreeTest, DeletingAsksAndRefusesAFileThatIsOpen) {
  std::filesystem::create_directories(folder_);
  MakeReport(folder_ + "h.rpt", "ZRM:Report:Hard", "Х");
  MakeReport(folder_ + "s.rpt", "ZRM:Report:Soft", "С");
  ReportTreeFill(tree_);
  // Guards the row numbers below: a root, three folders and two reports.
  ASSERT_EQ(lines_.size(), 6u);
  Select(6);  // the last line: s.rpt
  boxAnswer = rt::button::No;
  ReportTreeDeleteFile(tree_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Are you sure you want to delete the file s.rpt ?");
  EXPECT_EQ(boxes[0].caption, "Confirm delete");
  EXPECT_EQ(boxes[0].defaultButton, rt::button::No);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "s.rpt"));

  boxAnswer = rt::button::Yes;
  testing::RecordingJob holder;  // another user has the report open
  holder.FILENAME = folder_ + "s.rpt";
  ASSERT_TRUE(ReportFileOpen(holder, kReportReadMode));
  // The answer is Yes, yet the file stays while holder has it open.
  ReportTreeDeleteFile(tree_);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "s.rpt"));
  ReportFileClose(holder);

  ReportTreeDeleteFile(tree_);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "s.rpt"));
  EXPECT_EQ(lines_.size(), 5u);
  // Row 6 is gone, so the selection falls back to the new last row.
  EXPECT_EQ(Selected(), 5);
  Select(1);  // the root has no file: nothing is asked
  ReportTreeDeleteFile(tree_);
  // One question for each of the three attempts on s.rpt; the refusal of the open file adds no
  // box.
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(ReportTreeTest, AFolderThatCannotBeMadeShowsInvalidPath) {
  // A plain file takes the name of the parent folder, so creating sub beneath it must fail.
  std::ofstream(dir_ + "blocker") << "a file where the folder should be";
  tree_.FINDPATH = ".\\blocker\\sub";
  ReportTreeFill(tree_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Invalid path: .\\BLOCKER\\SUB");
  EXPECT_EQ(boxes[0].caption, "Error");
  // The root and the three folder lines appear even after the error.
  EXPECT_EQ(lines_.size(), 4u);
}

}  // namespace
}  // namespace kest::designer
