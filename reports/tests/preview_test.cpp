/*
 * Runs the report preview on a thread of the driver and works it through buttons, menus, keys and
 * clicks, as a user would. The fixture writes small page files and replaces the picture maker with
 * one that returns a text naming the page, so a test can tell which page a cell shows. The preview
 * works on the caller's own list of page files: printing rewrites it to the pages to be printed,
 * in order and with repeats, while leaving without printing keeps it. The response is recorded
 * when the preview returns, 1 for printing and 2 for leaving, and is therefore read only after all
 * threads have ended.
 */
#include "reports/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/procedure_frame.h"
#include "core/tests/startup_fixture.h"
#include "platform/print/page.h"
#include "platform/print/picture.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/input.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;

constexpr rt::KeyCode kPadPlus = 0x6B;
constexpr rt::KeyCode kPadMinus = 0x6D;

class PreviewTest : public core::testing::Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    // Pictures name what they show, so a test can read them.
    print::InstallPagePictureMaker([](const print::Page& page, const print::PictureRequest& r) {
      // Takes the page's first item, so a page needs at least one; MakePages gives each page
      // exactly one text, "page n".
      return "picture of " + page.items.front().text + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
    });
  }
  void TearDown() override {
    // The maker is installed for the whole program, so it is taken out again before the station is
    // torn down.
    print::InstallPagePictureMaker({});
    Station::TearDown();
  }

  // Writes n page files and returns their full paths in page order. A name_length above zero pads
  // shorter paths with "x" to that length; the page number stands before the padding, so the names
  // stay distinct.
  std::vector<std::string> MakePages(int n, std::size_t name_length = 0) {
    std::vector<std::string> pages;
    for (int i = 1; i <= n; ++i) {
      std::string name = dir_ + "p" + std::to_string(i);
      // The comparison also guards the subtraction, which would wrap around for a path already
      // longer than asked.
      if (name.size() < name_length) name += std::string(name_length - name.size(), 'x');
      print::Page page;
      page.width = 8268;
      page.height = 11693;
      page.items.push_back(print::TextItem({100, 100, 1000, 200}, "page " + std::to_string(i), {}));
      EXPECT_TRUE(print::WritePageFile(page, name));
      pages.push_back(name);
    }
    return pages;
  }

  // The list is passed on by reference because the preview changes it, so it must outlive the
  // preview. The arguments are copied, since this function returns while the preview still runs.
  rt::WindowId Open(std::vector<std::string>& pages, PreviewArguments a = {}) {
    response_ = 0;
    driver_->Start([this, &pages, a] {
      PreviewReport(pages, a);
      response_ = core::CallResponse();
    });
    EXPECT_TRUE(driver_->Settle());
    return driver_->Find("P1$PREVIEW:WINDOW");
  }
  // Sets the grid through the display dialog opened from the preview. A failed assertion here
  // returns only from this helper, and the calling test goes on.
  void Grid(rt::WindowId w, int across, int down) {
    ASSERT_TRUE(driver_->Press(w, "?CHANGEDISPLAYT"));
    const rt::WindowId d = driver_->Find("P22$SELECTWINDOW");
    ASSERT_NE(d, 0u);
    ASSERT_TRUE(driver_->Type(d, "?INPUT:PAGESACROSS", std::to_string(across)));
    ASSERT_TRUE(driver_->Type(d, "?INPUT:PAGESDOWN", std::to_string(down)));
    ASSERT_TRUE(driver_->Press(d, "?OK"));
  }
  long Current(rt::WindowId w) { return std::stol(driver_->Read(w, "?CURRENTPAGE")); }
  std::string Zone(rt::WindowId w, long zone) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->Get(0, rt::Prop::Status, zone);
  }
  const rt::ControlState* Control(rt::WindowId w, int number) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->control(number);
  }
  // A control that does not exist counts as hidden, so a grid cell passes whether it was removed
  // or merely hidden.
  bool Hidden(rt::WindowId w, int number) {
    const rt::ControlState* c = Control(w, number);
    return c == nullptr || c->type == rt::ControlType::None || c->hide;
  }
  std::string Shows(rt::WindowId w, int number) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->Get(number, rt::Prop::ImageBlob);
  }
  bool Disabled(rt::WindowId w, const char* use) { return driver_->ReadLong(w, use, rt::Prop::Disable) != 0; }
  // An unknown menu name gives false, so only an expectation of true also proves that the entry
  // exists.
  bool MenuDisabled(rt::WindowId w, const char* use) {
    rt::BatonLock lock;
    for (const auto& m : rt::FindWindow(w)->menu())
      if (m.use == use) return m.disable;
    return false;
  }
  long response_ = 0;
  // Settles only when the key was accepted, so a true result means that the preview has finished
  // reacting to it. Control 0, the default, aims the key at no particular control.
  bool Key(rt::WindowId w, rt::KeyCode k, int control = 0) {
    const bool ok = rt::input::Key(w, control, k);
    return ok && driver_->Settle();
  }
};

TEST_F(PreviewTest, OverviewOfTenPagesInATwoByTwoGrid) {
  auto pages = MakePages(10);
  const rt::WindowId w = Open(pages);
  ASSERT_NE(w, 0u);
  Grid(w, 2, 2);
  EXPECT_EQ(Current(w), 1);
  // rfind from position 0 tests for a prefix. The blank after the number matters: without it,
  // "page 1" would also match page 10.
  EXPECT_EQ(Shows(w, 204).rfind("picture of page 1 ", 0), 0u);
  EXPECT_EQ(Shows(w, 207).rfind("picture of page 4 ", 0), 0u);
  ASSERT_TRUE(driver_->Press(w, "?NEXTPAGE"));
  // Next moves by a whole grid of four pages: 1, 5, then 9.
  EXPECT_EQ(Current(w), 5);
  ASSERT_TRUE(driver_->Press(w, "?NEXTPAGE"));
  EXPECT_EQ(Current(w), 9);
  EXPECT_FALSE(Hidden(w, 205));
  // Only pages 9 and 10 are left, so they fill cells 204 and 205 and the other two disappear.
  EXPECT_TRUE(Hidden(w, 206));
  EXPECT_TRUE(Hidden(w, 207));
  EXPECT_EQ(Zone(w, 2), "Страница 9-10 из 10");
  EXPECT_TRUE(Disabled(w, "?NEXTPAGE"));
  EXPECT_TRUE(Disabled(w, "?LASTPAGE"));
  EXPECT_TRUE(MenuDisabled(w, "?NEXT"));
  // Last is disabled at page 9, so the test goes back to the start before pressing it.
  ASSERT_TRUE(driver_->Press(w, "?FIRSTPAGE"));
  ASSERT_TRUE(driver_->Press(w, "?LASTPAGE"));
  // Last fills the grid instead of keeping the steps of Next: 10 - 4 + 1 = 7, showing pages 7 to
  // 10. Previous then goes four back, to 3.
  EXPECT_EQ(Current(w), 7);
  ASSERT_TRUE(driver_->Press(w, "?PREVPAGE"));
  EXPECT_EQ(Current(w), 3);
  // The mark button has nothing to mark in a grid of several pages.
  EXPECT_TRUE(Disabled(w, "?SELPAGEBUTTON"));
  ASSERT_TRUE(driver_->Press(w, "?EXITBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(response_, 2);
  EXPECT_EQ(pages.size(), 10u);
}

TEST_F(PreviewTest, ClicksAndZoomKeys) {
  auto pages = MakePages(10);
  const rt::WindowId w = Open(pages);
  Grid(w, 2, 2);
  ASSERT_TRUE(driver_->Press(w, "?NEXTPAGE"));
  ASSERT_TRUE(Key(w, rt::key::MouseLeft, 206));  // the third cell
  // The grid starts at page 5 and cell 206 is two places after 204, so the click opens page 5 + 2
  // = 7.
  EXPECT_EQ(Current(w), 7);
  EXPECT_EQ(driver_->Read(w, "?ZOOMCOMBO"), "Ширина страницы");
  EXPECT_TRUE(Hidden(w, 204));
  // The single page view has a control of its own, 102, and the cells of the grid are hidden while
  // it shows.
  EXPECT_EQ(Shows(w, 102).rfind("picture of page 7 ", 0), 0u);
  ASSERT_TRUE(Key(w, rt::key::MouseLeft, 102));  // back to the overview
  EXPECT_TRUE(Hidden(w, 102));
  EXPECT_EQ(driver_->Read(w, "?ZOOMCOMBO"), "Без масштабирования");
  // The last step is listed twice to show that zooming in stops at 300%.
  const char* steps[] = {"Ширина страницы", "50%", "75%", "100%", "150%", "200%", "300%", "300%"};
  for (const char* step : steps) {
    ASSERT_TRUE(Key(w, kPadPlus));
    EXPECT_EQ(driver_->Read(w, "?ZOOMCOMBO"), step);
  }
  // Seven steps lead from 300% back to no zoom; the eighth shows that zooming out stops there too.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(Key(w, kPadMinus));
  EXPECT_EQ(driver_->Read(w, "?ZOOMCOMBO"), "Без масштабирования");
  EXPECT_FALSE(Hidden(w, 204));
  driver_->Close(w);
  ASSERT_TRUE(driver_->WaitAllEnded());
}

TEST_F(PreviewTest, OnePageAndNoPage) {
  auto one = MakePages(1);
  rt::WindowId w = Open(one, {.archiveMode = 2, .reportName = "R"});
  EXPECT_FALSE(Disabled(w, "?PRINTBUTTON"));
  EXPECT_FALSE(Disabled(w, "?ZOOMCOMBO"));
  // With a single page there is nowhere to go and nothing to arrange or mark, while printing and
  // zooming stay available.
  for (const char* use : {"?NEXTPAGE", "?LASTPAGE", "?CHANGEDISPLAYT", "?CURRENTPAGE", "?SELPAGEBUTTON"})
    EXPECT_TRUE(Disabled(w, use)) << use;
  EXPECT_FALSE(Disabled(w, "?ARCHIVREPORTT"));  // archiving offered: every bar clear, a mode, a page
  EXPECT_FALSE(Hidden(w, 204));
  EXPECT_TRUE(Hidden(w, 205));
  driver_->Close(w);
  ASSERT_TRUE(driver_->WaitAllEnded());

  std::vector<std::string> none;
  w = Open(none, {.archiveMode = 2, .reportName = "R"});
  // The window opens even for an empty list, with leaving still possible by the button or Esc.
  ASSERT_NE(w, 0u);
  for (const char* use : {"?PRINTBUTTON", "?ZOOMCOMBO", "?ARCHIVREPORTT", "?FIRSTPAGE", "?SELALLPAGE"})
    EXPECT_TRUE(Disabled(w, use)) << use;
  EXPECT_TRUE(MenuDisabled(w, "?ARCHIVMENU"));
  EXPECT_TRUE(MenuDisabled(w, "?ZOOMMENU"));
  EXPECT_FALSE(Disabled(w, "?EXITBUTTON"));
  ASSERT_TRUE(Key(w, rt::key::Esc));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(response_, 2);
}

TEST_F(PreviewTest, MarksInTheSinglePageView) {
  auto pages = MakePages(4);
  const rt::WindowId w = Open(pages, {.startOverview = 0, .startZoom = 5});
  EXPECT_EQ(driver_->Read(w, "?ZOOMCOMBO"), "100%");
  // Pages start out marked, so Insert takes the mark off the current page and the count drops to
  // 3.
  EXPECT_EQ(Zone(w, 3), "Отмечено:4 из 4");
  EXPECT_FALSE(Disabled(w, "?SELPAGEBUTTON"));
  ASSERT_TRUE(Key(w, rt::key::Insert));
  EXPECT_EQ(Zone(w, 3), "Отмечено:3 из 4");
  // The hint of the mark button follows the state of the current page: text 549 once it is
  // unmarked, 539 when it is marked again.
  EXPECT_EQ(driver_->Read(w, "?SELPAGEBUTTON", rt::Prop::Tip), core::LangText(549));
  ASSERT_TRUE(driver_->Press(w, "?SELALLPAGE"));
  EXPECT_EQ(Zone(w, 3), "Отмечено:4 из 4");
  EXPECT_EQ(driver_->Read(w, "?SELPAGEBUTTON", rt::Prop::Tip), core::LangText(539));
  driver_->Close(w);
  ASSERT_TRUE(driver_->WaitAllEnded());
}

TEST_F(PreviewTest, PrintCutsAndRepeatsThePageList) {
  struct Case {
    const char* name;
    const char* radio;
    const char* copies;
    bool collate;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"even, two copies, not collated", "?OPTIONPAGE:RADIO6", "2", false, {2, 2, 4, 4}},
      {"current, three copies, collated", "?OPTIONPAGE:RADIO2", "3", true, {3, 3, 3}},
      {"odd, two copies, collated", "?OPTIONPAGE:RADIO7", "2", true, {1, 3, 5, 1, 3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = MakePages(5, 120);  // page names of 120 characters stay whole
    // A copy is needed because printing rewrites the list that the expected names are taken from.
    const auto original = pages;
    const rt::WindowId w = Open(pages, {.startOverview = 0, .startZoom = 5});
    ASSERT_TRUE(driver_->Press(w, "?NEXTPAGE"));
    ASSERT_TRUE(driver_->Press(w, "?NEXTPAGE"));  // current page 3
    ASSERT_TRUE(driver_->Press(w, "?PRINTBUTTON"));
    const rt::WindowId d = driver_->Find("P23$REPORTWINDOW");
    ASSERT_NE(d, 0u);
    ASSERT_TRUE(driver_->Press(d, c.radio));
    ASSERT_TRUE(driver_->Type(d, "?COPYREPORT", c.copies));
    // Collation is on when the dialog opens, so the box is pressed only to turn it off.
    if (!c.collate) {
      ASSERT_TRUE(driver_->Press(d, "?COLLATE"));
    }
    ASSERT_TRUE(driver_->Press(d, "?OKBUTTON"));
    // OK in the print dialog also ends the preview, so no window is closed here.
    ASSERT_TRUE(driver_->WaitAllEnded());
    EXPECT_EQ(response_, 1);
    std::vector<std::string> expected;
    // The cases count pages from 1, the list from 0.
    for (int p : c.expected) expected.push_back(original[static_cast<std::size_t>(p - 1)]);
    EXPECT_EQ(pages, expected);
  }
}

TEST_F(PreviewTest, CancelledPrintKeepsTheList) {
  auto pages = MakePages(5);
  const auto original = pages;
  const rt::WindowId w = Open(pages);
  ASSERT_TRUE(driver_->ChooseMenu(w, "?PRINT"));
  const rt::WindowId d = driver_->Find("P23$REPORTWINDOW");
  ASSERT_TRUE(driver_->Press(d, "?OPTIONPAGE:RADIO6"));
  ASSERT_TRUE(driver_->Press(d, "?CANCELBUTTON"));
  // Cancelling closes only the print dialog; the preview stays open and has to be left on its own.
  EXPECT_TRUE(driver_->IsOpen(w));
  ASSERT_TRUE(driver_->ChooseMenu(w, "?EXIT"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(response_, 2);
  EXPECT_EQ(pages, original);
}

TEST_F(PreviewTest, DisplayDialogSetsTheGridAndJumpTheCurrentPage) {
  auto pages = MakePages(10);
  const rt::WindowId w = Open(pages);
  Grid(w, 3, 2);
  // Three across and two down make six cells, controls 204 to 209.
  for (int k = 0; k < 6; ++k) EXPECT_FALSE(Hidden(w, 204 + k)) << k;
  EXPECT_EQ(Zone(w, 2), "Страница 1-6 из 10");
  ASSERT_TRUE(driver_->ChooseMenu(w, "?JUMP"));
  const rt::WindowId j = driver_->Find("P21$JUMPWINDOW");
  ASSERT_TRUE(driver_->Type(j, "?JUMPPAGE", "4"));
  ASSERT_TRUE(driver_->Press(j, "?OKBUTTON"));
  EXPECT_EQ(Current(w), 4);
  // The jump makes page 4 the first cell of the grid rather than turning to a grid that contains
  // it: 4 + 6 - 1 = 9.
  EXPECT_EQ(Zone(w, 2), "Страница 4-9 из 10");
  driver_->Close(w);
  ASSERT_TRUE(driver_->WaitAllEnded());
}

TEST_F(PreviewTest, APreviewArchivesOnce) {
  auto pages = MakePages(2);
  const rt::WindowId w = Open(pages, {.archiveMode = 1, .reportName = "Отделы"});
  ASSERT_FALSE(Disabled(w, "?ARCHIVREPORTT"));
  ASSERT_TRUE(driver_->Press(w, "?ARCHIVREPORTT"));
  const rt::WindowId dialog = driver_->Find("P26$ARCHIVWINDOW");
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(driver_->Press(dialog, "?OKBUTTON"));
  driver_->Advance(10);
  driver_->Advance(10);
  // After one archiving both ways to it, button and menu, are disabled although the preview is
  // still open.
  EXPECT_TRUE(Disabled(w, "?ARCHIVREPORTT"));
  EXPECT_TRUE(MenuDisabled(w, "?ARCHIVMENU"));
  driver_->Close(w);
  ASSERT_TRUE(driver_->WaitAllEnded());
}

}  // namespace
}  // namespace kest::reports
