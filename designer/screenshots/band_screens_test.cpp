// The designer frame under the Qt view after the band commands built a
// report of two nested groups, each with a header and a footer, around a
// detail band, with page and report bands and frames on them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "apps/kest/tests/screen_fixture.h"
#include "designer/base/startup.h"
#include "designer/base/texts.h"
#include "designer/engine/dictionary.h"
#include "designer/windows/designer_bands.h"
#include "designer/windows/designer_groups.h"
#include "designer/windows/frame_windows.h"
#include "designer/windows/name_search_window.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/report_designer.h"
#include "platform/expr/expr.h"
#include "platform/print/qt/measurer.h"
#include "platform/qt/qt.h"
#include "platform/runtime/headless.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using namespace kest::designer;

// Points the pending band at the band at position p as a click would.
void ClickBand(ReportJob& job, long type, long p) {
  // The first call puts a band of this type on hold, and the second, made with the mouse and key
  // set below, places it.
  InsertBand(job, type);
  // Positions count from 1 and BANDS from 0, so p = 3 reads BANDS[2]. The separator's place is
  // read just before the click, because earlier insertions move the bands down the page.
  const rt::Rect bar = RFormatter->GetPosition(static_cast<int>(job.BANDS[static_cast<std::size_t>(p - 1)]->SEPARATORCONTROL));
  rt::SetMousePosition(bar.x + 20, bar.y + 4);
  rt::SetKeycode(rt::key::MouseLeft);
  InsertBand(job, type);
}

// Adds a frame through the job's template object, as the designer does for a new frame. The band
// number counts from 1, and x and y are measured from that band's area. The template lives on
// between calls, so width, height, contents and alignment are all set again each time, or a value
// from the previous frame would carry over.
void AddText(ReportJob& job, long band, long x, long y, long w, const char* contents, Byte align = 1) {
  job.CURRENTBAND = static_cast<std::size_t>(band);
  job.DEFAULTOBJECT->WIDTH = w;
  job.DEFAULTOBJECT->HEIGHT = 12;
  job.DEFAULTOBJECT->CONTENTS = contents;
  job.DEFAULTOBJECT->ALIGNMENTH = align;
  // Brings the area's absolute position up to date before it is read below. NewFrame gets absolute
  // coordinates, so x = 100, y = 4 becomes ABSXPOSITION + 100, ABSYPOSITION + 4.
  ElementToAbsolute(*job.BANDS[static_cast<std::size_t>(band - 1)]->RECTANGLE);
  const ReportElement& area = *job.BANDS[static_cast<std::size_t>(band - 1)]->RECTANGLE;
  NewFrame(job, area.ABSXPOSITION + x, area.ABSYPOSITION + y, false);
}

// The designer runs inside the function given to Start, while the test body plays the user from
// outside. Both use the same job, so the body looks at it only after Settle and lets the function
// end before the job goes out of scope.
TEST(DesignerBandScreens, TwoNestedGroupsWithHeadersAndFooters) {
  testing::ScreenApp();
  char tmpl[] = "/tmp/kest-designer-screens-XXXXXX";
  // mkdtemp writes the generated name over the X's, so the template has to be a writable array and
  // not a string literal.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string profile = tmpl;
  ::setenv("KEST_PROFILE_DIR", profile.c_str(), 1);
  print::InstallQtMeasurer();
  ReportKitModuleInit(false);
  ReportKitLanguage = "English";
  {
    // The inner block makes the job, the renderer and the driver go, in that order, before the
    // module is shut down and the profile folder is deleted.
    rt::HeadlessDriver drv;
    qt::Renderer renderer(/*take_dialogs=*/false);
    ReportJob job;
    std::string type, office;
    drv.Start([&] {
      rt::Window& w = *RFormatter;
      w.Open();
      TranslateDesignerFrame(w);
      SetDesignWindow(&w);
      ReportJobInit(job);
      job.WINDOW = &w;
      job.DESKTOPCONTROL = w.Control("?STATICDESKTOPCONTROL");
      // the hot lines and drag handles, as the designer makes them at its start
      for (int i = 0; i < 6; ++i) job.HOTLINE[i] = w.Control("?HOTLINE" + std::to_string(i + 1));
      for (long& c : job.SIZERCONTROL) c = w.CreateControl(rt::ControlType::Region);
      job.PAPERWIDTH = 380;
      job.LEFTINDENT = 20;
      job.RIGHTINDENT = 20;
      AddUserVariableGroups(job.LEVELQUEUE);
      // The expressions are bound to the addresses of two local strings, so the strings must stay
      // alive until UnbindAll runs.
      expr::BindString("HRD:OFFICE", &office, 20);
      expr::BindString("HRD:TYPE", &type, 20);
      for (long t : {kPageHeader, kReportHeader, kDetail, kReportFooter, kPageFooter}) InsertBand(job, t);
      // Each sorting band opens its expression window, which the loop after Start fills in and
      // saves. The order of the clicks must therefore match the order of the expressions there.
      ClickBand(job, kGroupBreak, 3);  // HRD:OFFICE, above the detail band
      ClickBand(job, kGroupBreak, 4);  // HRD:TYPE, inside it
      // Each position takes in what was inserted before. The sorting bands now stand at 3 and 4.
      // The first header goes in at 4 and pushes the inner sorting band to 5, hence the click on
      // 5, and its header lands at 6. The detail band is then 7, and the inner footer, placed
      // first, becomes 8 and the outer one 9.
      ClickBand(job, kGroupHeader, 3);
      ClickBand(job, kGroupHeader, 5);
      ClickBand(job, kGroupFooter, 5);
      ClickBand(job, kGroupFooter, 3);
      for (const auto& b : job.BANDS) {
        // Sorting bands keep their own height. For the others 22 is enough for the frames below,
        // which start at 4 and are 12 high, so they end at 16.
        if (b->BANDTYPE != kGroupBreak) b->RECTANGLE->HEIGHT = 22;
      }
      RedrawPage(job);
      // the top of the page, as the designer's frame shows it scrolled there
      w.SetPosition(0, rt::Rect{0, 0, 400, 340});
      // These band numbers hold only after all insertions: 4 and 6 are the group headers, 7 the
      // detail band, 8 and 9 the group footers, 11 the page footer. Alignment 2 centers and 3
      // aligns right.
      AddText(job, 1, 100, 4, 140, "Equipment by office and type", 2);
      AddText(job, 2, 4, 4, 120, "Inventory of the main office");
      AddText(job, 4, 4, 4, 160, "=HRD:OFFICE");
      AddText(job, 6, 16, 4, 140, "=HRD:TYPE");
      AddText(job, 7, 28, 4, 110, "=HRD:NAME");
      AddText(job, 7, 150, 4, 80, "=HRD:SNO", 3);
      AddText(job, 8, 16, 4, 200, "Items of this type: =Count_Type");
      AddText(job, 9, 4, 4, 200, "Items in the office: =Count_Office");
      AddText(job, 11, 240, 4, 60, "=Page_Counter", 3);
      // Keeps the window open while the test body takes the picture; closing the window from there
      // ends the loop and starts the cleanup.
      while (w.Accept()) {
      }
      // Controls belong to the design window, so they are destroyed while it is still set and
      // open, frames before the bands they lie on.
      for (auto& f : job.OBJECTS) FrameDestroyControls(*f);
      for (auto& b : job.BANDS) BandDestroyControls(*b);
      ReportJobKill(job);
      expr::UnbindAll();
      SetDesignWindow(nullptr);
      w.Close();
    });
    // the two sorting bands' expressions, as the user types them
    for (const char* expression : {"HRD:OFFICE", "HRD:TYPE"}) {
      ASSERT_TRUE(drv.Settle());
      const rt::WindowId p = drv.Find("P32$BREAKPROPERTIESWINDOW");
      ASSERT_NE(p, 0u);
      ASSERT_TRUE(drv.Type(p, "?EXPRESSION", expression));
      ASSERT_TRUE(drv.Press(p, "?SAVE"));
    }
    ASSERT_TRUE(drv.Settle());
    const rt::WindowId w = drv.Find("$RFORMATTER");
    ASSERT_NE(w, 0u);
    // Five plain bands, two sorting bands, two headers and two footers.
    EXPECT_EQ(job.BANDS.size(), 11u);
    testing::SettleAndSync(drv, renderer, 3);
    testing::SaveWindow(renderer, w, "designer_nested_groups.png");
    ASSERT_TRUE(drv.Close(w));
    drv.WaitAllEnded();
  }
  ReportKitModuleInit(true);
  print::InstallMeasurer(nullptr);
  ::unsetenv("KEST_PROFILE_DIR");
  std::filesystem::remove_all(profile);
}

// The dictionary of a report of two nested groups read from a file: each
// sorting band's "Group Totals" node with its totals, the grand and page
// totals and a calculated field, opened from the sort expression's name
// search with the user's branches open.
TEST(DesignerBandScreens, DictionaryWithGroupNodesAndTotals) {
  testing::ScreenApp();
  char tmpl[] = "/tmp/kest-designer-screens-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string profile = tmpl;
  ::setenv("KEST_PROFILE_DIR", profile.c_str(), 1);
  print::InstallQtMeasurer();
  ReportKitModuleInit(false);
  ReportKitLanguage = "English";
  // Installs a process-wide handler, which is taken out again with SetNameSearchHandler(nullptr)
  // at the end.
  InstallNameSearchWindow();
  {
    rt::HeadlessDriver drv;
    qt::Renderer renderer(/*take_dialogs=*/false);
    ReportJob job;
    drv.Start([&] {
      ReportJobInit(job);
      job.LEVELSTRING =
          "@ProcessedFiles|1|0|ZRM:Report:Hard||Equipment|2|-1|Hard||Name|5|2|HRD:NAME|@s40|"
          "Office|5|2|HRD:OFFICE|@s20|Type|5|2|HRD:TYPE|@s20|Cost|5|2|HRD:COST|@n-14.2|"
          "@Others|1|0|------------------------------||";
      BuildDictionary(job);
      AddBuiltinVariables(job.LEVELQUEUE);
      FillFunctionList(job.LEVELQUEUE);
      AddUserVariableGroups(job.LEVELQUEUE);
      // Chains the bands as nested groups. The first gets PARENTID 0, BANDID 1 and level 1; the
      // second takes 1 as its parent and gets BANDID 2 and level 2. BANDID is the band's position
      // counted from 1, so it is set after push_back.
      long parent = 0;
      for (const char* expression : {"HRD:OFFICE", "HRD:TYPE"}) {
        auto b = std::make_shared<ReportBand>();
        BandInit(*b);
        b->BANDTYPE = kGroupBreak;
        b->BANDEXPRESSION = expression;
        b->PARENTID = parent;
        job.BANDS.push_back(b);
        parent = b->BANDID = static_cast<long>(job.BANDS.size());
        b->BREAKLEVEL = static_cast<Byte>(parent);
      }
      // A reset of 1 or 2 is the BANDID of the office or the type band made above. The grand total
      // has 0 and the page total -1, which match no band.
      struct Total {
        const char* name;
        BYTE type;
        const char* expression;
        long reset;
      } totals[] = {{"Cost_With_Tax", 6, "HRD:COST * 1.2", 4},  {"Items_Of_Type", 3, "HRD:NAME", 2},
                    {"Cost_Of_Type", 1, "HRD:COST", 2},         {"Cost_Of_Office", 1, "HRD:COST", 1},
                    {"Dearest_In_Office", 5, "HRD:COST", 1},    {"Cost_Of_All", 1, "HRD:COST", 0},
                    {"Cost_On_Page", 1, "HRD:COST", -1}};
      for (const Total& t : totals) {
        auto v = std::make_unique<ReportVariable>();
        v->FIELDNAME = t.name;
        v->FIELDPICTURE = "@n-14.2";
        v->FIELDTOTOTAL = t.expression;
        v->TOTALTYPE = t.type;
        v->RESETON = t.reset;
        AddUserVariable(job, std::move(v));
      }
      // AddGroupTotalsNode gets no band and works on CURRENTBAND, which counts from 1. The nodes
      // are added before PlaceUserVariables puts the totals into the dictionary.
      for (std::size_t i = 0; i < job.BANDS.size(); ++i) {
        job.CURRENTBAND = i + 1;
        AddGroupTotalsNode(job);
      }
      PlaceUserVariables(job);
      // the branches the user opened
      bool user = false;
      for (DictionaryEntry& e : job.LEVELQUEUE) {
        // Once the calculated fields heading is met, the flag stays set, so that entry and those
        // after it are opened. labs keeps the depth and drops the minus of a closed branch: -1
        // becomes 1.
        user = user || e.DISPLAY == CalculatedFieldsText();
        if (user) e.LEVEL = std::labs(e.LEVEL);
      }
      // Preselects a total by its place in the queue, counted from 1. This has to follow
      // PlaceUserVariables, since entries added later could shift the index.
      for (std::size_t i = 0; i < job.LEVELQUEUE.size(); ++i) {
        if (job.LEVELQUEUE[i].FIELDNAME == "Cost_Of_Office") job.SAVECHOICE = static_cast<long>(i) + 1;
      }
      // The loop above left CURRENTBAND at 2; 1 edits the office band.
      job.CURRENTBAND = 1;
      EditBandProperties(job);
      ReportJobKill(job);
    });
    ASSERT_TRUE(drv.Settle());
    const rt::WindowId band = drv.Find("P32$BREAKPROPERTIESWINDOW");
    ASSERT_NE(band, 0u);
    ASSERT_TRUE(drv.Press(band, "?NAMESEARCH"));
    const rt::WindowId w = drv.Find(kNameSearchLabel);
    ASSERT_NE(w, 0u);
    testing::SettleAndSync(drv, renderer, 3);
    testing::SaveWindow(renderer, w, "designer_dictionary_totals.png");
    // The name search was opened from the band window, so it is closed first. Cancelling the band
    // window then lets EditBandProperties return and the job be cleaned up.
    ASSERT_TRUE(drv.Close(w));
    ASSERT_TRUE(drv.Settle());
    ASSERT_TRUE(drv.Press(band, "?CANCEL"));
    drv.WaitAllEnded();
  }
  SetNameSearchHandler(nullptr);
  ReportKitModuleInit(true);
  print::InstallMeasurer(nullptr);
  ::unsetenv("KEST_PROFILE_DIR");
  std::filesystem::remove_all(profile);
}

}  // namespace
}  // namespace kest
