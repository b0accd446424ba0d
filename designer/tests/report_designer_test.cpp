/*
 * Runs the whole report designer without a screen, from its start on a thread of its own to its
 * exit, and checks the report object, the window models, the settings and the files it leaves
 * behind. A test writes the settings it depends on and fills the report before StartDesigner, then
 * chooses menu items and tools as a user would. Answers to message boxes, file dialogs and popups
 * are queued before the action that asks for them. The report and the windows are shared with the
 * designer's thread, so tests hold the baton while they look into or change them, and release it
 * before the driver works on.
 */
#include "designer/windows/report_designer.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "core/tests/refusal_check.h"
#include "designer/tests/report_designer_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using testing::ReportDesignerFixture;
using testing::TestKindJob;

class Designer : public ReportDesignerFixture {
 protected:
  // True for an empty string as well as for one of spaces, since no other character is found in
  // either. A report without a file may hold either form of name.
  static bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
};

// In the host's frame the designer is a child among the others, with a
// title of its own: no cover lies over them, the frame keeps its title,
// and the children get their places and states back afterwards.
TEST_F(Designer, InTheHostFrameItHasItsOwnTitleAndGivesTheChildrenBackAfterwards) {
  // Written before the designer starts, as the units it opens with come from this setting.
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\n");
  const rt::ThreadId host = StartHostFrame("kest - [Tree]");
  ASSERT_TRUE(drv.Settle());
  // Maximized and slightly outside the frame, so that both the state and the place have something
  // to lose and to get back.
  const rt::ThreadId tree = StartHostChild("TREE", rt::Rect{-5, -5, 300, 200}, true);
  const rt::ThreadId soft = StartHostChild("SOFT", rt::Rect{20, 30, 200, 150}, false);
  ASSERT_TRUE(drv.Settle());
  NewJob();
  job->FILENAME = "/tmp/r/list.rpt";
  StartDesigner();
  ASSERT_NE(designer, 0u);
  {
    rt::BatonLock b;
    rt::Window* t = rt::TopWindowOf(tree);
    // While the designer runs, the maximized child is put back to normal size and moved to 0, 0;
    // the other child, which was not maximized, stays at 20, 30.
    EXPECT_FALSE(t->maximized());
    EXPECT_EQ(t->position().x, 0);
    EXPECT_EQ(t->position().y, 0);
    EXPECT_EQ(rt::TopWindowOf(soft)->position().x, 20);
    EXPECT_EQ(AppFrameThread, host);
    EXPECT_EQ(core::DesignerThread, designerThread);
    // the host's frame, its two children and the designer: nothing else
    std::vector<std::string> open;
    for (rt::Window* w : rt::OpenWindows()) open.push_back(w->desc().label);
    // The windows belong to several threads, so the labels are sorted to make the comparison
    // independent of their order.
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, (std::vector<std::string>{"$RFORMATTER", "HOSTFRAME", "SOFT", "TREE"}));
    // The title is put together from the report type, the file name without its folder and in
    // capitals, and the report name: /tmp/r/list.rpt gives LIST.RPT.
    EXPECT_EQ(Frame().title(), "Report Formatter \"ZRM:Report:Test\" (LIST.RPT) - List");
  }
  EXPECT_EQ(HostTitle(host), "kest - [Tree]");

  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  // Set by the starting thread after EditReport has returned, so it proves that the call ended and
  // not merely that the window closed.
  EXPECT_TRUE(ended);
  EXPECT_FALSE(drv.IsOpen(designer));
  EXPECT_EQ(HostTitle(host), "kest - [Tree]");
  {
    rt::BatonLock b;
    rt::Window* t = rt::TopWindowOf(tree);
    EXPECT_TRUE(t->maximized());
    EXPECT_EQ(t->position().x, -5);
    EXPECT_FALSE(rt::TopWindowOf(soft)->maximized());
    EXPECT_EQ(AppFrameThread, 0);
    // The fixture's starting code sets this variable but does not clear it after EditReport, so
    // the 0 was put there on the way out.
    EXPECT_EQ(core::DesignerThread, 0);
  }
}

// One unit is half a millimetre here. The desktop starts at 10 for the left strip + 40 for the
// left indent = 50, and its width is 420 - 40 - 30 = 350. The right strip starts where the paper
// ends, at 10 + 420 = 430.
TEST_F(Designer, TheA4PageWithItsBandsAndRulers) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\n");
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  AddBand(kPageHeader, 30);
  ReportBand& detail = AddBand(kDetail, 48);
  AddBand(kPageFooter, 20);
  AddFrame(detail, 10, 5, 60, 12, "Инвентарный номер");
  StartDesigner();
  // Held to the end of the test, as nothing after this needs the designer's thread to run.
  rt::BatonLock b;
  rt::Window& w = Frame();
  EXPECT_EQ(w.position().w, 440);
  EXPECT_EQ(w.position().h, 1196);
  EXPECT_EQ(w.GetPosition(w.Control("?STATICDESKTOPCONTROL")), (rt::Rect{50, 10, 350, 1156}));
  std::vector<long> starts;
  for (auto& band : job->BANDS) starts.push_back(band->STARTPOSITION);
  // A band takes its height and a bar of 8: the second starts at 30 + 8 = 38, the third at 38 + 48
  // + 8 = 94.
  EXPECT_EQ(starts, (std::vector<long>{0, 38, 94}));
  // the frame lies on its band: the detail area starts below its bar
  const ReportFrame& f = *job->OBJECTS[0];
  // Across, the desktop's 50 and the frame's 10 make 60. Down, it is the desktop's top, the band's
  // start, the bar and the frame's own offset: 61.
  EXPECT_EQ(w.GetPosition(static_cast<int>(f.REGIONCONTROL)), (rt::Rect{60, 10 + 38 + 8 + 5, 60, 12}));
  std::vector<std::string> labels;
  std::vector<long> at;
  // Texts drawn at y 2 are the numbers of the top ruler; the height picks them out from the other
  // texts on the page.
  for (const rt::DrawOp& op : w.drawing())
    if (op.kind == rt::DrawOp::Kind::Text && op.at.y == 2) {
      labels.push_back(op.text);
      at.push_back(op.at.x);
    }
  // Centimetres from 0 to 21: the paper's 420 units are 210 mm. Labels stand 20 units apart from x
  // 11, so the last one is at 11 + 21 * 20 = 431.
  ASSERT_EQ(labels.size(), 22u);
  EXPECT_EQ(labels.front(), "0");
  EXPECT_EQ(labels.back(), "21");
  EXPECT_EQ(at.front(), 11);
  EXPECT_EQ(at[1], 31);
  EXPECT_EQ(at.back(), 431);
  // the strips and the top ruler under everything
  EXPECT_EQ(w.drawing()[0], (rt::DrawOp{rt::DrawOp::Kind::Box, rt::Rect{0, 0, 10, 1206}, 0xC0C0C0, 0xC0C0C0, {}}));
  EXPECT_EQ(w.drawing()[1], (rt::DrawOp{rt::DrawOp::Kind::Box, rt::Rect{430, 0, 11, 1206}, 0xC0C0C0, 0xC0C0C0, {}}));
  EXPECT_EQ(job->HRULELENGTH, 420);
}

// One unit is 1/48 inch here. A width of 408 is 8.5 inches, and the last label is the last whole
// inch, 8.
TEST_F(Designer, InchRulersRunToTheWholeInches) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=No\n");
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  job->PAPERWIDTH = 408;
  job->PAPERHEIGHT = 528;
  StartDesigner();
  rt::BatonLock b;
  std::vector<std::string> labels;
  std::vector<long> lengths;
  for (const rt::DrawOp& op : Frame().drawing()) {
    if (op.kind == rt::DrawOp::Kind::Text && op.at.y == 2) labels.push_back(op.text);
    // Lines without width that start at the top edge are ruler ticks; x up to 58 covers the first
    // inch, 10 + 48, with both its ends.
    if (op.kind == rt::DrawOp::Kind::Line && op.at.y == 0 && op.at.w == 0 && op.at.x <= 58) lengths.push_back(op.at.h);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
  // ticks every 3 units from x 10: 0 (9), 3 ... 48 (9)
  EXPECT_EQ(lengths, (std::vector<long>{9, 2, 3, 2, 5, 2, 3, 2, 7, 2, 3, 2, 5, 2, 3, 2, 9}));
}

// With no host frame running, the designer starts a frame thread of its own, and the title goes to
// that frame. AppFrameThread stays 0, because it stands for a host's frame.
TEST_F(Designer, ASecondStartIsRefusedWithItsReasonAndWithoutAHostFrameItBringsItsOwn) {
  NewJob();
  // The folder is split off at a backslash too: the title shows LIST.RPT.
  job->FILENAME = "REPORTS\\list.rpt";
  StartDesigner();
  ASSERT_NE(designer, 0u);
  rt::ThreadId own = 0;
  {
    rt::BatonLock b;
    own = DesignerFrameThread;
    ASSERT_NE(own, 0);
    EXPECT_EQ(rt::StackOf(own), 2500);
    EXPECT_EQ(rt::TopWindowOf(own)->desc().label, "P6$MDIFRAMEWINDOW");
    EXPECT_EQ(rt::TopWindowOf(own)->title(), "Report Formatter \"ZRM:Report:Test\" (LIST.RPT) - List");
    EXPECT_EQ(AppFrameThread, 0);
  }
  const long beeps = drv.beeps();
  const core::testing::RefusalBox box(drv);
  TestKindJob second;
  ReportJobInit(second);
  // ReportDesigner is called directly and not through StartDesigner, which would first overwrite
  // DesignerThread and so spoil the check that the running designer keeps it.
  drv.Start([&] { ReportDesigner(second); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(drv.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8039)));
  EXPECT_TRUE(drv.IsOpen(designer));
  {
    rt::BatonLock b;
    // The refused start must leave the shared variables with the first designer, its thread and
    // its report alike.
    EXPECT_EQ(core::DesignerThread, designerThread);
    EXPECT_EQ(CurrentReport, job.get());
  }
  // leaving closes the designer's own frame too
  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  EXPECT_TRUE(ended);
  // The frame thread was started for the designer, so it must end along with it; a host's frame
  // stays.
  EXPECT_FALSE(rt::ThreadAlive(own));
  ReportJobKill(second);
}

TEST_F(Designer, EscAndCtrlF4NeverCloseAndAnUnsavedReportAsks) {
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  StartDesigner();
  ASSERT_TRUE(drv.Key(designer, "", rt::key::Esc));
  // F1 + 3 is F4. Both keys are swallowed while the report is unmodified, so no question could
  // have held the window open.
  ASSERT_TRUE(drv.Key(designer, "", rt::key::Ctrl | (rt::key::F1 + 3)));
  EXPECT_TRUE(drv.IsOpen(designer));
  EXPECT_TRUE(drv.messages().empty());
  {
    rt::BatonLock b;
    job->MODIFIEDFLAG = 1;
  }
  // Yes, then the name is asked for and not given: the designer stays
  drv.QueueMessageAnswer(rt::button::Yes);
  ASSERT_TRUE(drv.Close(designer));
  ASSERT_EQ(drv.messages().size(), 1u);
  const rt::MessageArgs m = drv.messages()[0];
  // The text begins with the file name, which is empty for this report; what remains is the two
  // spaces in front of "file".
  EXPECT_EQ(m.text, "  file has been changed. Do you want to save changes?");
  EXPECT_EQ(m.caption, "Exit Report Formatter");
  EXPECT_EQ(m.icon, rt::icon::Question);
  EXPECT_EQ(m.defaultButton, rt::button::Yes);
  // Yes on a report without a file name leads to the save dialog. No choice is queued, so it
  // counts as cancelled, and the exit is given up with the report still marked as modified.
  EXPECT_EQ(drv.fileDialogs().size(), 1u);
  EXPECT_TRUE(drv.IsOpen(designer));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->MODIFIEDFLAG, 1);
  }
  // Cancel stays too; No leaves
  drv.QueueMessageAnswer(rt::button::Cancel);
  ASSERT_TRUE(drv.Close(designer));
  EXPECT_TRUE(drv.IsOpen(designer));
  drv.QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(drv.Close(designer));
  EXPECT_FALSE(drv.IsOpen(designer));
  EXPECT_TRUE(ended);
  // One question for each attempt to close: Yes, Cancel and No.
  EXPECT_EQ(drv.messages().size(), 3u);
}

// File, "Выбор принтера" opens the program's printer choice.
TEST_F(Designer, ThePrinterChoiceOfTheFileMenuOpensTheProgramsChoice) {
  // Static, so that the registered procedure can reach it without a capture. The count is set to 0
  // separately because a static keeps its value when the test is repeated in one process.
  static std::atomic<int> chosen{0};
  chosen = 0;
  rt::RegisterProcedure("Setup:Printer", [] { ++chosen; });
  NewJob();
  StartDesigner();
  ASSERT_TRUE(drv.IsOpen(designer));
  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILESELECTPRINTER"));
  EXPECT_TRUE(drv.Settle());
  EXPECT_EQ(chosen.load(), 1);
  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  ASSERT_TRUE(drv.WaitAllEnded());
  // The registration is not tied to the test, so it is taken back before another test can meet it.
  rt::RegisterProcedure("Setup:Printer", nullptr);
}

// Without saved defaults a new frame is 50 x 10 with Metrics on (0.5 mm
// units) and 48 x 9 with Metrics off (1/48 inch).
TEST_F(Designer, NewFramesWithoutSavedDefaultsFollowTheMetricsSetting) {
  // The two sizes are nearly the same on paper: 50 half millimetres are 25 mm and 48/48 inch is
  // 25.4 mm.
  const struct {
    const char* metrics;
    long width, height;
  } cases[] = {{"Yes", 50, 10}, {"No", 48, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metrics);
    WriteFile(SystemProfile(), std::string("[Vantrelle]\nMetrics=") + c.metrics + "\n");
    NewJob();
    StartDesigner();
    ASSERT_TRUE(drv.IsOpen(designer));
    {
      rt::BatonLock b;
      // Stops the test before the pointer is followed if no default frame was made.
      ASSERT_TRUE(job->DEFAULTOBJECT);
      EXPECT_EQ(job->DEFAULTOBJECT->WIDTH, c.width);
      EXPECT_EQ(job->DEFAULTOBJECT->HEIGHT, c.height);
    }
    ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
    // The designer's thread works on the report object, so it must have ended before the object is
    // killed here and replaced by the next round's NewJob.
    ASSERT_TRUE(drv.WaitAllEnded());
    ReportJobKill(*job);
  }
}

// Run with both unit settings, as the fresh report's indents and paper must come out the same in
// either.
TEST_F(Designer, NewOnAModifiedReportAsksAndStartsAfreshWithThePaperKept) {
  for (const char* metrics : {"Yes", "No"}) {
    SCOPED_TRACE(metrics);
    WriteFile(SystemProfile(), std::string("[Vantrelle]\nMetrics=") + metrics + "\n");
    NewJob();
    job->FILENAME = dir_ + "old.rpt";
    job->FILTER = "HRD:HID > 10";
    // Different from the default indents, so that the values 40, 30, 20, 20 checked below show a
    // real reset.
    job->LEFTINDENT = job->RIGHTINDENT = 5;
    AddBand(kDetail, 48);
    StartDesigner();
    {
      rt::BatonLock b;
      job->MODIFIEDFLAG = 1;
    }
    // The driver goes on collecting messages over both rounds, so the new one is counted from
    // here.
    const size_t asked = drv.messages().size();
    ASSERT_TRUE(drv.IsOpen(designer));
    drv.QueueMessageAnswer(rt::button::No);
    ASSERT_TRUE(Choose("?TOOLFILECREATE"));
    ASSERT_EQ(drv.messages().size(), asked + 1);
    EXPECT_EQ(drv.messages().back().text, "OLD.RPT  file has been changed. Do you want to save changes?");
    EXPECT_TRUE(drv.IsOpen(designer));
    {
      rt::BatonLock b;
      EXPECT_TRUE(Blank(job->FILENAME));
      EXPECT_EQ(job->REPORTNAME, "New Report");
      EXPECT_TRUE(job->FILTER.empty());
      EXPECT_TRUE(job->BANDS.empty());
      EXPECT_EQ((std::vector<long>{job->LEFTINDENT, job->RIGHTINDENT, job->TOPINDENT, job->BOTTOMINDENT}),
                (std::vector<long>{40, 30, 20, 20}));
      // Paper size and report type are carried over from the old report, while name, filter, bands
      // and indents start anew.
      EXPECT_EQ(job->PAPERWIDTH, 420);
      EXPECT_EQ(job->PAPERHEIGHT, 594);
      EXPECT_EQ(job->REPORTTYPE, "ZRM:Report:Test");
      EXPECT_EQ(job->MODIFIEDFLAG, 0);
      EXPECT_EQ(NewReportRequest, 0);
    }
    // a New that was cancelled does not turn the next Exit into a New
    {
      rt::BatonLock b;
      job->MODIFIEDFLAG = 1;
    }
    // Cancel leaves the report modified, so the Exit after it asks again and takes the No queued
    // next. If the request for a new report were still pending, that Exit would start a report
    // instead of ending.
    drv.QueueMessageAnswer(rt::button::Cancel);
    ASSERT_TRUE(Choose("?MENUFILECREATE"));
    EXPECT_TRUE(drv.IsOpen(designer));
    drv.QueueMessageAnswer(rt::button::No);
    ASSERT_TRUE(Choose("?MENUFILEEXIT"));
    EXPECT_TRUE(ended);
    // Left at true by the first round, it would make the check of the second round pass without an
    // exit.
    ended = false;
    ReportJobKill(*job);
  }
}

TEST_F(Designer, OpeningAReportOfAnotherKindKeepsTheKindAndForgetsTheFile) {
  // Of another type than the running report, with a paper width of 408 against its 420, so it
  // shows which values come from the file.
  MakeReportFile(dir_ + "soft.rpt", "ZRM:Report:Soft", "Программы");
  NewJob();
  // A relative folder that does not exist yet. It is looked for under the program directory, which
  // the fixture sets to the test's folder.
  job->SEARCHPATH = "REPORTS";
  StartDesigner();
  drv.QueueFileChoice(dir_ + "soft.rpt");
  drv.QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(Choose("?TOOLFILEOPEN"));
  ASSERT_EQ(drv.fileDialogs().size(), 1u);
  EXPECT_EQ(drv.fileDialogs()[0].title, "Open report file \"ZRM:Report:Test\"");
  EXPECT_EQ(drv.fileDialogs()[0].patterns, "Report Files (*.rpt)|*.rpt");
  EXPECT_EQ(drv.fileDialogs()[0].initial, dir_ + "REPORTS/");
  // the folder is made, and nobody's current directory moves
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "REPORTS"));
  EXPECT_NE(std::filesystem::current_path().string() + "/", dir_ + "REPORTS/");
  ASSERT_EQ(drv.messages().size(), 1u);
  const rt::MessageArgs m = drv.messages()[0];
  EXPECT_EQ(m.text, dir_ +
                        "soft.rpt  file contain report of type \"ZRM:Report:Soft\" . You can edit this report and "
                        "save as report of type \"ZRM:Report:Test\" ");
  EXPECT_EQ(m.caption, "Attention");
  EXPECT_EQ(m.icon, rt::icon::Exclamation);
  rt::BatonLock b;
  // With the name forgotten, a later Save has to ask for one and cannot write this report over the
  // file of the other type.
  EXPECT_TRUE(Blank(job->FILENAME));
  EXPECT_EQ(job->REPORTTYPE, "ZRM:Report:Test");
  EXPECT_EQ(job->REPORTNAME, "Программы");
  EXPECT_EQ(job->PAPERWIDTH, 408);
  EXPECT_EQ(job->MODIFIEDFLAG, 0);
  // No file name, so the brackets are empty. The title is on the designer's own frame, since this
  // test starts no host frame.
  EXPECT_EQ(HostTitle(DesignerFrameThread), "Report Formatter \"ZRM:Report:Test\" () - Программы");
}

TEST_F(Designer, OpenAsksBeforeItDropsChangesAndForgetsAFileItCouldNotRead) {
  MakeReportFile(dir_ + "other.rpt", "ZRM:Report:Test", "Другой");
  // An empty type leaves out the Properties record, so the file exists but cannot be loaded.
  MakeReportFile(dir_ + "broken.rpt", "", "");
  NewJob();
  job->FILENAME = dir_ + "mine.rpt";
  AddBand(kDetail, 48);
  StartDesigner();
  {
    rt::BatonLock b;
    job->MODIFIEDFLAG = 1;
  }
  // Cancel: the open is abandoned, the layout stays
  drv.QueueFileChoice(dir_ + "other.rpt");
  drv.QueueMessageAnswer(rt::button::Cancel);
  ASSERT_TRUE(Choose("?MENUFILEOPEN"));
  ASSERT_EQ(drv.messages().size(), 1u);
  EXPECT_EQ(drv.messages()[0].text, "MINE.RPT  file has been changed. Do you want to save changes?");
  {
    rt::BatonLock b;
    EXPECT_EQ(job->BANDS.size(), 1u);
    EXPECT_EQ(job->FILENAME, dir_ + "mine.rpt");
    EXPECT_EQ(job->MODIFIEDFLAG, 1);
  }
  // Yes, and the save as a new file cancelled: abandoned too
  {
    rt::BatonLock b;
    // With a name the report would be saved straight to its file; without one, Yes has to go
    // through the save dialog.
    job->FILENAME.clear();
  }
  drv.QueueFileChoice(dir_ + "other.rpt");
  drv.QueueMessageAnswer(rt::button::Yes);
  // Second in the queue: the open dialog takes other.rpt, and the save dialog that follows Yes
  // gets this cancel. The order of the two calls matters.
  drv.QueueFileChoice(std::nullopt);
  ASSERT_TRUE(Choose("?MENUFILEOPEN"));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->BANDS.size(), 1u);
    EXPECT_EQ(job->MODIFIEDFLAG, 1);
  }
  // No: the other report comes
  drv.QueueFileChoice(dir_ + "other.rpt");
  drv.QueueMessageAnswer(rt::button::No);
  ASSERT_TRUE(Choose("?MENUFILEOPEN"));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->REPORTNAME, "Другой");
    EXPECT_TRUE(job->BANDS.empty());
    EXPECT_EQ(job->FILENAME, dir_ + "other.rpt");
    EXPECT_EQ(job->MODIFIEDFLAG, 0);
  }
  // a file that cannot be read (warning 26) is not the one a Save writes
  drv.QueueFileChoice(dir_ + "broken.rpt");
  ASSERT_TRUE(Choose("?MENUFILEOPEN"));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->Numbers(), std::vector<long>{26});
    // Had the unreadable file kept its place as the report's name, the next Save would write over
    // it. The empty name sends Save to the dialog checked below.
    EXPECT_TRUE(Blank(job->FILENAME));
  }
  const size_t dialogs = drv.fileDialogs().size();
  drv.QueueFileChoice(std::nullopt);
  ASSERT_TRUE(Choose("?MENUFILESAVE"));
  ASSERT_EQ(drv.fileDialogs().size(), dialogs + 1);
  EXPECT_EQ(drv.fileDialogs().back().kind, rt::FileDialogKind::SaveName);
}

TEST_F(Designer, ASaveThatCouldNotWriteLeavesTheReportModified) {
  MakeReportFile(dir_ + "held.rpt", "ZRM:Report:Test", "Прежний");
  std::int64_t now = 0;
  // Waiting moves this clock forward instead of sleeping, so the save's retries run out at once
  // while the files stay locked.
  files::SetClock([&] { return now; }, [&](int ms) { now += ms; });
  std::mutex m;
  std::condition_variable cv;
  // Both flags are guarded by the mutex: holding tells that the peer has the files, release tells
  // it to let go.
  bool holding = false, release = false;
  std::thread peer([&] {  // another station in the middle of its own save
    testing::RecordingJob other;
    other.FILENAME = dir_ + "held.rpt";
    ASSERT_TRUE(ReportFileOpen(other, kReportReadMode));
    files::Logout(1.0, {&PRO, &BAN, &OBJ, &VAR});
    std::unique_lock lock(m);
    holding = true;
    cv.notify_all();
    // The wait checks the flag itself, so a wakeup without the release does not end the lock
    // early.
    cv.wait(lock, [&] { return release; });
    files::Rollback();
    ReportFileClose(other);
  });
  {
    std::unique_lock lock(m);
    // Without this wait the designer's save could run before the peer has its lock and would then
    // succeed.
    cv.wait(lock, [&] { return holding; });
  }
  NewJob();
  job->FILENAME = dir_ + "held.rpt";
  AddBand(kDetail, 48);
  StartDesigner();
  {
    rt::BatonLock b;
    job->MODIFIEDFLAG = 1;
  }
  ASSERT_TRUE(Choose("?MENUFILESAVE"));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->Numbers(), std::vector<long>{34});
    // The warning alone is not enough: were the flag cleared here, a later exit would drop the
    // changes without asking.
    EXPECT_EQ(job->MODIFIEDFLAG, 1);
  }
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // Joined before the second save, so the rollback and the closing of the file are certainly done.
  peer.join();
  // the next save goes through
  ASSERT_TRUE(Choose("?TOOLFILESAVE"));
  // The installed clock refers to a local variable of this test, so it is put back before the
  // variable goes.
  files::SetClock({}, {});
  rt::BatonLock b;
  EXPECT_EQ(job->MODIFIEDFLAG, 0);
  EXPECT_EQ(job->RESPONSE, 1);
}

TEST_F(Designer, APathLongerThanItsOldFieldsOpensAndSavesWhole) {
  std::string folder = dir_;
  // A round adds 44 bytes, as the 20 Cyrillic letters take two each in UTF-8; six rounds add 264,
  // well over the 144 of the old field.
  for (int i = 0; i < 6; ++i) folder += "отчеты-инвентаризации-" + std::to_string(i) + "/";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "list.rpt";
  ASSERT_GT(path.size(), 144u);
  MakeReportFile(path, "ZRM:Report:Test", "Длинный");
  NewJob();
  job->SEARCHPATH = folder;
  StartDesigner();
  drv.QueueFileChoice(path);
  ASSERT_TRUE(Choose("?MENUFILEOPEN"));
  // The folder already ends in a slash, and the dialog must get it with exactly one.
  EXPECT_EQ(drv.fileDialogs().back().initial, folder.substr(0, folder.size() - 1) + "/");
  {
    rt::BatonLock b;
    EXPECT_EQ(job->FILENAME, path);
    EXPECT_EQ(job->REPORTNAME, "Длинный");
    // A changed name serves as the mark by which the file read back at the end is known to be the
    // saved one.
    job->REPORTNAME = "Длинный, сохранен";
    job->MODIFIEDFLAG = 1;
  }
  ASSERT_TRUE(Choose("?MENUFILESAVE"));
  {
    rt::BatonLock b;
    EXPECT_EQ(job->MODIFIEDFLAG, 0);
  }
  std::error_code ec;
  // A path cut to 144 bytes would have created a file under a shorter name; there must be none.
  EXPECT_FALSE(std::filesystem::exists(path.substr(0, 144), ec));
  // Save as suggests the whole name
  drv.QueueFileChoice(std::nullopt);
  ASSERT_TRUE(Choose("?MENUFILESAVEAS"));
  EXPECT_EQ(drv.fileDialogs().back().initial, path);
  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  // The file is read back through a separate report object after the designer has gone, so the
  // check rests on what was written and not on what was in memory.
  testing::RecordingJob check;
  ReportJobInit(check);
  check.FILENAME = path;
  ASSERT_TRUE(ReportFileOpen(check, kReportReadMode));
  EXPECT_TRUE(ReportFileLoad(check));
  ReportFileClose(check);
  EXPECT_EQ(check.REPORTNAME, "Длинный, сохранен");
  ReportJobKill(check);
}

TEST_F(Designer, ThePrintedLayoutLeavesTheReportAsItWas) {
  NewJob();
  ReportBand& detail = AddBand(kDetail, 48);
  AddFrame(detail, 10, 5, 60, 12, "=HRD:NAME");
  StartDesigner();
  size_t tree = 0;
  {
    rt::BatonLock b;
    // Set beforehand, so that printing is caught both if it clears the flag and if it counts as a
    // save.
    job->MODIFIEDFLAG = 1;
    tree = job->LEVELQUEUE.size();
  }
  ASSERT_TRUE(Choose("?TOOLFILEPRINT"));
  rt::BatonLock b;
  EXPECT_EQ(job->presented, 1);
  EXPECT_EQ(job->pagesSeen, 1);
  EXPECT_EQ(job->MODIFIEDFLAG, 1);
  EXPECT_EQ(job->LEVELQUEUE.size(), tree);
  EXPECT_EQ(job->SELECTEDTYPE, 0);
  EXPECT_EQ(job->RESPONSE, 1);
  // the page kept its frames while the preview showed its layout
  ASSERT_EQ(job->shownRegions.size(), 1u);
  // Recorded by the test report while its pages were being presented. A 0 would mean that the
  // frame had no region on the page at that moment.
  EXPECT_NE(job->shownRegions[0], 0) << "the designer's page was blank under the preview";
  // and the layout is on the page as before
  const ReportFrame& f = *job->OBJECTS[0];
  EXPECT_NE(f.REGIONCONTROL, 0);
  // The detail band is the first one and starts at 0, so the height is the desktop's 10, the bar's
  // 8 and the frame's 5.
  EXPECT_EQ(Frame().GetPosition(static_cast<int>(f.REGIONCONTROL)), (rt::Rect{60, 10 + 8 + 5, 60, 12}));
}

TEST_F(Designer, TheSwitchesAreWrittenWhenItClosesDown) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\nShowPropertyBox=0\nShowMask=1\n");
  NewJob();
  StartDesigner();
  EXPECT_EQ(drv.Read(designer, "?METRICS", rt::Prop::Checked), "1");
  ASSERT_TRUE(drv.ChooseMenu(designer, "?METRICS"));
  // The unit switch is already in the settings while the designer is open; the other two switches
  // are checked after it has closed down.
  EXPECT_EQ(core::GETINI("Vantrelle", "Metrics", "", ""), "No");
  {
    rt::BatonLock b;
    std::vector<std::string> labels;
    for (const rt::DrawOp& op : Frame().drawing())
      if (op.kind == rt::DrawOp::Kind::Text && op.at.y == 2) labels.push_back(op.text);
    // The paper is 420 units wide, or 8.75 inches, so the last whole inch is 8. The rulers are
    // redrawn at once.
    EXPECT_EQ(labels.back(), "8");  // inches now
  }
  ASSERT_TRUE(drv.ChooseMenu(designer, "?METRICS"));
  EXPECT_EQ(core::GETINI("Vantrelle", "Metrics", "", ""), "Yes");
  ASSERT_TRUE(drv.ChooseMenu(designer, "?SHOWPROPERTYBOX"));
  ASSERT_TRUE(drv.ChooseMenu(designer, "?SHOWMASK"));
  // A close down event instead of the Exit item: the switches must be written on this way out too.
  ASSERT_TRUE(drv.Post(designer, rt::EventCode::CloseDown));
  EXPECT_TRUE(ended);
  EXPECT_EQ(core::GETINI("Vantrelle", "ShowPropertyBox", "", ""), "1");
  EXPECT_EQ(core::GETINI("Vantrelle", "ShowMask", "", ""), "0");
}

TEST_F(Designer, TheReportMenuAndTheReportProperties) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\n");
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  AddBand(kDetail, 48);
  StartDesigner();
  // a right click on the desktop below the bands: nothing selected
  drv.QueuePopupChoice(1);
  // The one band ends at 10 + 8 + 48 = 66, so a click at 400 is far below it.
  ASSERT_TRUE(drv.RightClick(designer, 200, 400));
  ASSERT_EQ(drv.popups().size(), 1u);
  const std::vector<rt::PopupItem> menu = drv.popups()[0];
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "Report &Properties");
  EXPECT_EQ(menu[1].text, "Report &Font");
  EXPECT_EQ(menu[2].text, "&New Band");
  ASSERT_EQ(menu[2].children.size(), 8u);
  EXPECT_EQ(menu[2].children[0].text, "Page Header");
  EXPECT_FALSE(menu[2].children[0].disabled);
  EXPECT_TRUE(menu[2].children[2].disabled == false);  // a sorting band: a detail band is there
  EXPECT_TRUE(menu[2].children[3].disabled);           // a group header needs a sorting band
  // the report properties window: a left margin of 30 mm
  const rt::WindowId page = drv.Find("P39$PAGELAYOUTWINDOW");
  ASSERT_NE(page, 0u);
  // The margin entry is on the second tab, which is brought up before anything is typed there.
  ASSERT_TRUE(drv.ChooseTab(page, "?RPWSHEET", 2));
  ASSERT_TRUE(drv.Type(page, "?LEFTINDENTM", "30"));
  ASSERT_TRUE(drv.Press(page, "?RPWOKBUTTON"));
  EXPECT_FALSE(drv.IsOpen(page));
  rt::BatonLock b;
  // Two units to the millimetre: 30 mm are stored as 60.
  EXPECT_EQ(job->LEFTINDENT, 60);
  rt::Window& w = Frame();
  const rt::Rect desk = w.GetPosition(w.Control("?STATICDESKTOPCONTROL"));
  // The desktop follows the new margin: it starts at 10 + 60 = 70 and is 420 - 60 - 30 = 330 wide.
  EXPECT_EQ(desk.x, 70);
  EXPECT_EQ(desk.w, 330);
}

}  // namespace
}  // namespace kest::designer
