// The band, frame, font and colour commands as a user reaches them in the
// designer: the Band and Frame menus, the toolbar, the pointing mode with
// its cursors, Enter, the band's context menu.
#include <gtest/gtest.h>

#include "designer/tests/report_designer_fixture.h"
#include "designer/windows/designer_bands.h"
#include "designer/windows/designer_groups.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class DesignerCommandsWindow : public testing::ReportDesignerFixture {
 protected:
  void Open() {
    StartHostFrame("kest");
    ASSERT_TRUE(drv.Settle());
    NewJob();
    StartDesigner();
    ASSERT_NE(designer, 0u);
  }
  std::string Types() {
    rt::BatonLock b;
    std::string out;
    for (const auto& band : job->BANDS) out += (out.empty() ? "" : " ") + std::to_string(band->BANDTYPE);
    return out;
  }
  bool Disabled(std::string_view use) { return drv.Read(designer, use, rt::Prop::Disable) == "1"; }
  std::string Offered() {
    std::string out;
    for (long t = 1; t <= 8; ++t) {
      if (!Disabled(InsertBandItem(t))) out += (out.empty() ? "" : " ") + std::to_string(t);
    }
    return out;
  }
  // A point on the bar of the band at position p, inside the desktop area.
  std::pair<long, long> OnBand(long p) {
    rt::BatonLock b;
    rt::Window& w = Frame();
    const rt::Rect bar = w.GetPosition(static_cast<int>(job->BANDS.at(static_cast<std::size_t>(p - 1))->SEPARATORCONTROL));
    const rt::Rect desk = w.GetPosition(static_cast<int>(job->DESKTOPCONTROL));
    return {desk.x + 20, bar.y + 4};
  }
  void ClickBand(long p) {
    const auto [x, y] = OnBand(p);
    ASSERT_TRUE(drv.Click(designer, x, y));
  }
  void HoverBand(long p) {
    const auto [x, y] = OnBand(p);
    ASSERT_TRUE(drv.MoveMouse(designer, x, y));
    ASSERT_TRUE(drv.Advance(20));  // the pointing mode follows the mouse by its timer
  }
  std::string Cursor() { return drv.Read(designer, "", rt::Prop::Cursor); }
  // A new sorting band pointed at the band at position p, with expression.
  void AddSortingBand(long p, const char* expression = "1") {
    ASSERT_TRUE(Choose("?MENUBANDCREATEGROUPBREAK"));
    ClickBand(p);
    const rt::WindowId w = drv.Find("P32$BREAKPROPERTIESWINDOW");
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv.Type(w, "?EXPRESSION", expression));
    ASSERT_TRUE(drv.Press(w, "?SAVE"));
  }
  long Modified() {
    rt::BatonLock b;
    return job->MODIFIEDFLAG;
  }
  // Save as into the test's folder: the report is unmodified again.
  void SaveAs() {
    drv.QueueFileChoice(dir_ + "commands.rpt");
    ASSERT_TRUE(Choose("?MENUFILESAVEAS"));
    ASSERT_EQ(Modified(), 0);
  }
};

TEST_F(DesignerCommandsWindow, ANewReportsDetailGoesToThreeAndTheBandMenuOffersWhatMayFollow) {
  Open();
  EXPECT_EQ(Offered(), "1 2 5 7 8");
  ASSERT_TRUE(Choose("?MENUBANDCREATEPAGEHEADER"));
  ASSERT_TRUE(Choose("?MENUBANDCREATEREPORTHEADER"));
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  EXPECT_EQ(Types(), "1 2 5");
  {
    rt::BatonLock b;
    EXPECT_EQ(job->CURRENTBAND, 3u);
    EXPECT_EQ(job->SELECTEDTYPE, 2);
  }
  EXPECT_EQ(Offered(), "3 5 7 8");
  EXPECT_FALSE(Disabled("?MENUBANDPROPERTIES"));
  EXPECT_TRUE(Disabled("?MENUBANDDELETE"));  // the only detail band stays
}

TEST_F(DesignerCommandsWindow, PointingShowsTheCursorRefusesAPageHeaderAndSwallowsACloseRequest) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEPAGEHEADER"));
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  AddSortingBand(2);
  ASSERT_EQ(Types(), "1 3 5");
  ASSERT_TRUE(Choose("?MENUBANDCREATEGROUPHEADER"));
  EXPECT_EQ(drv.ReadLong(designer, "", rt::Prop::Timer), 1);
  HoverBand(1);
  EXPECT_EQ(Cursor(), kNoTargetCursor);
  HoverBand(2);
  EXPECT_EQ(Cursor(), kTargetCursor);
  // nothing else acts meanwhile, not even a request to close
  const std::size_t told = drv.messages().size();
  ASSERT_TRUE(drv.Close(designer));
  EXPECT_TRUE(drv.IsOpen(designer));
  EXPECT_EQ(drv.messages().size(), told);
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  EXPECT_EQ(Types(), "1 3 5");
  const long beeps = drv.beeps();
  ClickBand(1);
  EXPECT_EQ(drv.beeps(), beeps + 1);
  ASSERT_EQ(drv.messages().size(), told + 1);
  EXPECT_EQ(drv.messages().back().text, "\"Group Header\" band can be added only to \"Sorting Band\"");
  EXPECT_EQ(drv.messages().back().caption, "Select appropriate band");
  ASSERT_TRUE(drv.AnswerMessage(rt::button::Ok));
  EXPECT_EQ(Cursor(), kNoTargetCursor);
  {
    rt::BatonLock b;
    EXPECT_EQ(job->FINDTARGETMODE, kGroupHeader);
  }
  ClickBand(2);
  EXPECT_EQ(Types(), "1 3 4 5");
  EXPECT_EQ(Cursor(), "");
  EXPECT_EQ(drv.ReadLong(designer, "", rt::Prop::Timer), 0);
  EXPECT_TRUE(Disabled(InsertBandItem(kGroupHeader)));
  EXPECT_FALSE(Disabled(InsertBandItem(kGroupFooter)));
}

// "Создать" puts the new frame at the band's corner wherever the band was
// clicked; "Новый кадр" of the band's context menu puts it where the band
// was clicked.
TEST_F(DesignerCommandsWindow, TheMenuPutsANewFrameAtTheBandsCornerTheContextMenuWhereClicked) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  long x = 0, y = 0, cornerX = 0, cornerY = 0;
  {
    rt::BatonLock b;
    const rt::Rect area = Frame().GetPosition(static_cast<int>(job->BANDS.at(0)->RECTANGLE->REGIONCONTROL));
    cornerX = area.x;
    cornerY = area.y;
    x = cornerX + 60;
    y = cornerY + 6;
  }
  ASSERT_TRUE(drv.Click(designer, x, y));  // the band's area: the band is chosen there
  ASSERT_TRUE(Choose("?MENUOBJECTCREATE"));
  ClickBand(1);  // on the band's bar
  ASSERT_TRUE(Choose("?MENUOBJECTCREATE"));
  drv.QueuePopupChoice(1);
  ASSERT_TRUE(drv.RightClick(designer, x + 40, y + 14));
  rt::BatonLock b;
  ASSERT_EQ(job->OBJECTS.size(), 3u);
  EXPECT_EQ(job->OBJECTS[0]->XPOSITION, 0);
  EXPECT_EQ(job->OBJECTS[0]->YPOSITION, 0);
  EXPECT_EQ(job->OBJECTS[1]->XPOSITION, 0);
  EXPECT_EQ(job->OBJECTS[1]->YPOSITION, 0);
  EXPECT_EQ(job->OBJECTS[2]->XPOSITION, x + 40 - cornerX);
  EXPECT_EQ(job->OBJECTS[2]->YPOSITION, y + 14 - cornerY);
}

TEST_F(DesignerCommandsWindow, PasteComesAfterACopyAndNeverIntoASortingBand) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  EXPECT_TRUE(Disabled("?MENUOBJECTPASTE"));
  EXPECT_TRUE(Disabled("?TOOLOBJECTPASTE"));
  ASSERT_TRUE(Choose("?MENUOBJECTCREATE"));
  {
    rt::BatonLock b;
    ASSERT_EQ(job->OBJECTS.size(), 1u);
    ReportFrame& f = *job->OBJECTS.front();
    f.CONTENTS = "=HRD:NAME";
    f.FONT->NAME = "Arial";
    f.FONT->SIZE = 11;
    f.FILLCOLOR = 0xC0C0C0;
    f.XPOSITION = 40;
  }
  EXPECT_FALSE(Disabled("?TOOLOBJECTCUT"));
  ASSERT_TRUE(drv.Press(designer, "?TOOLOBJECTCUT"));
  {
    rt::BatonLock b;
    EXPECT_TRUE(job->OBJECTS.empty());
    EXPECT_EQ(job->SELECTEDTYPE, 0);
  }
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  EXPECT_FALSE(Disabled("?MENUOBJECTPASTE"));
  EXPECT_FALSE(Disabled("?TOOLOBJECTPASTE"));
  ASSERT_TRUE(Choose("?MENUOBJECTPASTE"));
  {
    rt::BatonLock b;
    ASSERT_EQ(job->OBJECTS.size(), 1u);
    const ReportFrame& f = *job->OBJECTS.front();
    EXPECT_EQ(f.PARENTBAND, job->BANDS[1].get());
    EXPECT_EQ(f.CONTENTS, "=HRD:NAME");
    EXPECT_EQ(f.FONT->NAME, "Arial");
    EXPECT_EQ(f.FILLCOLOR, 0xC0C0C0);
    EXPECT_EQ(f.XPOSITION, 0);  // the default place, not the cut frame's
  }
  AddSortingBand(1);
  ASSERT_EQ(Types(), "3 5 5");
  EXPECT_TRUE(Disabled("?MENUOBJECTPASTE"));
  EXPECT_TRUE(Disabled("?TOOLOBJECTPASTE"));
  EXPECT_TRUE(Disabled("?MENUOBJECTCREATE"));
  // the band's context menu offers neither a new frame nor a paste
  const auto [x, y] = OnBand(1);
  ASSERT_TRUE(drv.RightClick(designer, x, y));
  ASSERT_FALSE(drv.popups().empty());
  const auto items = drv.popups().back();
  std::size_t checked = 0;
  for (const rt::PopupItem& item : items) {
    if (item.text == "&Paste frame" || item.text == "&New frame") {
      EXPECT_TRUE(item.disabled) << item.text;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 2u);
}

TEST_F(DesignerCommandsWindow, TheReportFontItemAndTheToolbarFontButtonEditWhatTheyName) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  ASSERT_TRUE(Choose("?MENUOBJECTCREATE"));
  {
    rt::BatonLock b;
    job->OBJECTS.front()->CONTENTS = "Text";
    ASSERT_EQ(job->SELECTEDTYPE, 1);
  }
  SaveAs();
  // cancelled: nothing changes
  drv.QueueFontChoice(std::nullopt);
  ASSERT_TRUE(Choose("?MENUREPORTFONT"));
  drv.QueueColorChoice(std::nullopt);
  ASSERT_TRUE(drv.Press(designer, "?TOOLFILLCOLOR"));
  drv.QueueColorChoice(std::nullopt);
  ASSERT_TRUE(drv.Press(designer, "?TOOLBORDERCOLOR"));
  EXPECT_EQ(Modified(), 0);
  // the report menu's item: the report font, and the page laid out in it
  drv.QueueFontChoice(rt::FontChoice{"Times New Roman", 14, 0, 700});
  ASSERT_TRUE(Choose("?MENUREPORTFONT"));
  EXPECT_EQ(drv.fontDialogs().back().title, "SelectReportFont");
  EXPECT_EQ(Modified(), 1);
  {
    rt::BatonLock b;
    EXPECT_EQ(job->FONT->NAME, "Times New Roman");
    const ReportFrame& f = *job->OBJECTS.front();
    EXPECT_EQ(f.FONT->NAME, "");
    EXPECT_EQ(Frame().Get(static_cast<int>(f.TEXTLINES->front().STRINGCONTROL), rt::Prop::Font, 1), "Times New Roman");
  }
  // the toolbar's button: the selected frame's
  drv.QueueFontChoice(rt::FontChoice{"Courier New", 9, 0, 400});
  ASSERT_TRUE(drv.Press(designer, "?TOOLFONT"));
  EXPECT_EQ(drv.fontDialogs().back().title, "Select frame font");
  drv.QueueColorChoice(0xFF0000L);
  ASSERT_TRUE(drv.Press(designer, "?TOOLBORDERCOLOR"));
  EXPECT_EQ(drv.colorDialogs().back().title, "Select border color");
  {
    rt::BatonLock b;
    EXPECT_EQ(job->FONT->NAME, "Times New Roman");
    EXPECT_EQ(job->OBJECTS.front()->FONT->NAME, "Courier New");
    EXPECT_EQ(job->OBJECTS.front()->BORDERCOLOR, 0xFF0000L);
  }
}

TEST_F(DesignerCommandsWindow, EnterAndDoubleClickOpenTheBandsPropertiesAndTheDefaultFrameItemTheNewFramesOnes) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  ASSERT_TRUE(drv.Key(designer, "", rt::key::Enter));
  rt::WindowId w = drv.Find("P32$GROUPPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv.Press(w, "?CANCEL"));
  // a double click on the band: the same
  const auto [x, y] = OnBand(1);
  ASSERT_TRUE(drv.DoubleClick(designer, x, y + 20));
  w = drv.Find("P32$GROUPPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv.Press(w, "?CANCEL"));
  ASSERT_TRUE(Choose("?DEFAULTOBJECT"));
  w = drv.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv.Type(w, "?CONTENTS", "Inventory number"));
  ASSERT_TRUE(drv.Press(w, "?SAVE"));
  ASSERT_TRUE(Choose("?MENUOBJECTCREATE"));
  {
    rt::BatonLock b;
    ASSERT_EQ(job->OBJECTS.size(), 1u);
    EXPECT_EQ(job->OBJECTS.front()->CONTENTS, "Inventory number");
  }
  // Enter on the new frame: its properties
  ASSERT_TRUE(drv.Key(designer, "", rt::key::Enter));
  w = drv.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv.Press(w, "?CANCEL"));
}

TEST_F(DesignerCommandsWindow, ASortingBandPickedWithItsHeaderCannotBeDeleted) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  AddSortingBand(1);
  ASSERT_TRUE(Choose("?MENUBANDCREATEGROUPHEADER"));
  ClickBand(1);
  ASSERT_EQ(Types(), "3 4 5");
  ClickBand(1);  // picks the sorting band
  {
    rt::BatonLock b;
    ASSERT_EQ(job->SELECTEDTYPE, 2);
    ASSERT_EQ(job->CURRENTBAND, 1u);
  }
  EXPECT_FALSE(Disabled("?MENUBANDDELETE"));
  ASSERT_TRUE(Choose("?MENUBANDDELETE"));
  ASSERT_FALSE(drv.messages().empty());
  EXPECT_EQ(drv.messages().back().caption, "Stop");
  ASSERT_TRUE(drv.AnswerMessage(rt::button::Ok));
  EXPECT_EQ(Types(), "3 4 5");
  // the header picked and deleted, the sorting band goes too
  ClickBand(2);
  ASSERT_TRUE(Choose("?MENUBANDDELETE"));
  ClickBand(1);
  ASSERT_TRUE(Choose("?MENUBANDDELETE"));
  EXPECT_EQ(Types(), "5");
}

TEST_F(DesignerCommandsWindow, DeleteWithThreeFramesPickedTakesTheReferenceAndLeavesNoneMarked) {
  Open();
  ASSERT_TRUE(Choose("?MENUBANDCREATEDETAIL"));
  long deskX = 0, top = 0;
  {
    rt::BatonLock b;
    // the band's area on the window: the desktop area's place plus its own
    const ReportElement& area = *job->BANDS[0]->RECTANGLE;
    const rt::Rect desk = Frame().GetPosition(static_cast<int>(job->DESKTOPCONTROL));
    deskX = desk.x + area.XPOSITION;
    top = desk.y + area.YPOSITION;
  }
  // three new frames from the band's context menu, each where it was asked
  for (long x : {10, 80, 150}) {
    drv.QueuePopupChoice(1);
    ASSERT_TRUE(drv.RightClick(designer, deskX + x, top + 30));
  }
  ASSERT_EQ(job->OBJECTS.size(), 3u);
  ASSERT_TRUE(drv.Click(designer, deskX + 15, top + 33));
  ASSERT_TRUE(drv.Click(designer, deskX + 85, top + 33, rt::key::Ctrl | rt::key::MouseLeft));
  ASSERT_TRUE(drv.Click(designer, deskX + 155, top + 33, rt::key::Ctrl | rt::key::MouseLeft));
  const ReportFrame* reference = nullptr;
  {
    rt::BatonLock b;
    ASSERT_EQ(job->SELOBJECTS.size(), 3u);
    reference = job->SELOBJECTS.front();
  }
  ASSERT_TRUE(Choose("?MENUOBJECTDELETE"));
  rt::BatonLock b;
  ASSERT_EQ(job->OBJECTS.size(), 2u);
  for (const auto& f : job->OBJECTS) {
    EXPECT_NE(f.get(), reference);
    EXPECT_EQ(f->HIGHLIGHTED, 0);
  }
  EXPECT_TRUE(job->SELOBJECTS.empty());
  EXPECT_EQ(job->SELECTEDTYPE, 0);
}

}  // namespace
}  // namespace kest::designer
