#include "designer/windows/report_designer.h"

#include <algorithm>

#include "designer/tests/report_designer_fixture.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;
using testing::ReportDesignerFixture;
using testing::TestKindJob;

class Designer : public ReportDesignerFixture {};

TEST_F(Designer, InTheHostFrameItCoversTheChildrenAndGivesThemBackAfterwards) {
  WriteFile(SystemProfile(), "[Vantrelle]\nMetrics=Yes\n");
  const rt::ThreadId host = StartHostFrame("kest - [Tree]");
  ASSERT_TRUE(drv.Settle());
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
    EXPECT_FALSE(t->maximized());
    EXPECT_EQ(t->position().x, 0);
    EXPECT_EQ(t->position().y, 0);
    EXPECT_EQ(rt::TopWindowOf(soft)->position().x, 20);
    EXPECT_NE(OverWindowThread, 0);
    EXPECT_EQ(rt::TopWindowOf(OverWindowThread)->desc().label, "P7$OVERWINDOW");
    EXPECT_EQ(rt::TopWindowOf(OverWindowThread)->position(), (rt::Rect{0, 0, 300, 200}));
    EXPECT_EQ(AppFrameThread, host);
    EXPECT_EQ(core::DesignerThread, designerThread);
  }
  EXPECT_EQ(HostTitle(host), "Report Formatter \"ZRM:Report:Test\" (LIST.RPT) - List");

  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(drv.IsOpen(designer));
  EXPECT_EQ(HostTitle(host), "kest");
  {
    rt::BatonLock b;
    rt::Window* t = rt::TopWindowOf(tree);
    EXPECT_TRUE(t->maximized());
    EXPECT_EQ(t->position().x, -5);
    EXPECT_FALSE(rt::TopWindowOf(soft)->maximized());
    EXPECT_EQ(AppFrameThread, 0);
    EXPECT_EQ(OverWindowThread, 0);
    EXPECT_EQ(core::DesignerThread, 0);
  }
}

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
  rt::BatonLock b;
  rt::Window& w = Frame();
  EXPECT_EQ(w.position().w, 440);
  EXPECT_EQ(w.position().h, 1196);
  EXPECT_EQ(w.GetPosition(w.Control("?STATICDESKTOPCONTROL")), (rt::Rect{50, 10, 350, 1156}));
  std::vector<long> starts;
  for (auto& band : job->BANDS) starts.push_back(band->STARTPOSITION);
  EXPECT_EQ(starts, (std::vector<long>{0, 38, 94}));
  // the frame lies on its band: the detail area starts below its bar
  const ReportFrame& f = *job->OBJECTS[0];
  EXPECT_EQ(w.GetPosition(static_cast<int>(f.REGIONCONTROL)), (rt::Rect{60, 10 + 38 + 8 + 5, 60, 12}));
  std::vector<std::string> labels;
  std::vector<long> at;
  for (const rt::DrawOp& op : w.drawing())
    if (op.kind == rt::DrawOp::Kind::Text && op.at.y == 2) {
      labels.push_back(op.text);
      at.push_back(op.at.x);
    }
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
    if (op.kind == rt::DrawOp::Kind::Line && op.at.y == 0 && op.at.w == 0 && op.at.x <= 58) lengths.push_back(op.at.h);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
  // ticks every 3 units from x 10: 0 (9), 3 ... 48 (9)
  EXPECT_EQ(lengths, (std::vector<long>{9, 2, 3, 2, 5, 2, 3, 2, 7, 2, 3, 2, 5, 2, 3, 2, 9}));
}

TEST_F(Designer, ASecondStartOnlyBeepsAndWithoutAHostFrameItBringsItsOwn) {
  NewJob();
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
    EXPECT_EQ(OverWindowThread, 0);
  }
  const long beeps = drv.beeps();
  TestKindJob second;
  ReportJobInit(second);
  drv.Start([&] { ReportDesigner(second); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(drv.beeps(), beeps + 1);
  EXPECT_TRUE(drv.IsOpen(designer));
  {
    rt::BatonLock b;
    EXPECT_EQ(core::DesignerThread, designerThread);
    EXPECT_EQ(CurrentReport, job.get());
  }
  // leaving closes the designer's own frame too
  ASSERT_TRUE(drv.ChooseMenu(designer, "?MENUFILEEXIT"));
  EXPECT_TRUE(ended);
  EXPECT_FALSE(rt::ThreadAlive(own));
  ReportJobKill(second);
}

TEST_F(Designer, EscAndCtrlF4NeverCloseAndAnUnsavedReportAsks) {
  StartHostFrame("kest");
  ASSERT_TRUE(drv.Settle());
  NewJob();
  StartDesigner();
  ASSERT_TRUE(drv.Key(designer, "", rt::key::Esc));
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
  EXPECT_EQ(m.text, "  file has been changed. Do you want to save changes?");
  EXPECT_EQ(m.caption, "Exit Report Formatter");
  EXPECT_EQ(m.icon, rt::icon::Question);
  EXPECT_EQ(m.defaultButton, rt::button::Yes);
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
  EXPECT_EQ(drv.messages().size(), 3u);
}

}  // namespace
}  // namespace kest::designer
