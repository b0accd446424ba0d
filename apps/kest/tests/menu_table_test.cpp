// Every item of the main frame's menu and every button of its three
// toolbars, walked from their tables: each one that starts a procedure is
// enabled, starts that procedure on a thread of its own and opens its
// window; the frame's own actions do what they say; nothing is disabled for
// want of code.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/main_frame.h"
#include "core/settings_file.h"
#include "core/std_message.h"
#include "core/toolbars.h"
#include "designer/base/startup.h"
#include "import/import.h"
#include "inventory/inventory.h"
#include "reports/report_kinds.h"

namespace kest {
namespace {

namespace rt = kest::runtime;
using core::MenuAction;
using rt::Prop;

class MenuTable : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (HasFatalFailure()) return;
    inventory::RegisterInventoryProcedures();
    import::RegisterImportProcedures();
    designer::RegisterDesignerProcedures();
    reports::RegisterReportProcedures();
    core::InstallStdMessage();
    // every procedure a menu item or a button starts tells that it ran
    std::set<std::string> names;
    for (const core::MainMenuItem& item : core::MainMenuItems())
      if (item.action == MenuAction::Start) names.insert(std::string(item.procedure));
    for (const char* toolbar : {"TBAR:SETUP", "TBAR:DBASE", "TBAR:WIZARD"})
      for (const core::ToolbarButton& b : core::ToolbarButtons(toolbar)) names.insert(std::string(b.procedure));
    for (const std::string& name : names) {
      const rt::Procedure* p = rt::FindProcedure(name);
      ASSERT_TRUE(p != nullptr && *p) << name << " is not built";
      rt::RegisterProcedure(name, [this, name, body = *p] {
        {
          std::lock_guard lk(m_);
          started_.push_back(name);
        }
        body();
      });
    }
    drv_.Start(&core::StartProgram);
    const rt::WindowId about = Wait("About");
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(drv_.Key(about, "", rt::key::MouseLeft));
    const rt::WindowId first = Wait("FIRST$ACCOUNT");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(drv_.Type(first, "?FAMILY", "Администратор"));
    ASSERT_TRUE(drv_.Press(first, "?OK"));
    frame_ = Wait("P7$APPFRAME");
    ASSERT_NE(frame_, 0u);
  }

  std::vector<std::string> Started() {
    std::lock_guard lk(m_);
    return started_;
  }
  void Forget() {
    std::lock_guard lk(m_);
    started_.clear();
  }
  std::set<rt::WindowId> Open() {
    std::set<rt::WindowId> ids;
    rt::BatonLock lock;
    for (rt::Window* w : rt::OpenWindows()) ids.insert(w->id());
    return ids;
  }
  // Closes every window that was not open before, message boxes answered
  // with their close box; true when one was there.
  bool CloseNew(const std::set<rt::WindowId>& before) {
    bool any = false;
    for (int round = 0; round < 50; ++round) {
      Show();
      rt::WindowId top = 0;
      bool box = false;
      {
        rt::BatonLock lock;
        for (rt::Window* w : rt::OpenWindows())
          if (!before.count(w->id())) {
            top = w->id();
            box = w->IsMessageBox();
          }
      }
      if (top == 0) break;
      any = true;
      if (box) {
        drv_.AnswerMessage(0);
      } else {
        drv_.Close(top);
      }
    }
    return any;
  }
  // Runs an action that should start `procedure`: it starts, on a thread
  // of its own, and opens a window.
  void ExpectStarts(const std::string& what, const std::string& procedure, const std::function<bool()>& act) {
    SCOPED_TRACE(what);
    const std::set<rt::WindowId> before = Open();
    Forget();
    ASSERT_TRUE(act()) << "not enabled";
    Show();
    const std::vector<std::string> started = Started();
    EXPECT_FALSE(started.empty()) << "nothing started";
    if (!started.empty()) {
      EXPECT_EQ(started.front(), procedure);
    }
    EXPECT_TRUE(CloseNew(before)) << "no window opened";
    EXPECT_TRUE(drv_.IsOpen(frame_));
  }
  long Disabled(rt::WindowId w, int control) {
    rt::BatonLock lock;
    return rt::FindWindow(w)->GetLong(control, Prop::Disable);
  }

  rt::WindowId frame_ = 0;
  std::mutex m_;
  std::vector<std::string> started_;
};

TEST_F(MenuTable, EveryMenuItemDoesWhatItSays) {
  int exitItem = 0;
  for (const core::MainMenuItem& item : core::MainMenuItems()) {
    if (item.id == 0 || item.kind == rt::MenuItemKind::Submenu) continue;
    SCOPED_TRACE(std::string(item.use));
    rt::Window* w = nullptr;
    long hidden = 0, disabled = 0;
    {
      rt::BatonLock lock;
      w = rt::FindWindow(frame_);
      hidden = w->GetLong(item.id, Prop::Hide);
      disabled = w->GetLong(item.id, Prop::Disable);
    }
    EXPECT_EQ(hidden != 0, item.hide);
    EXPECT_EQ(disabled, 0) << "disabled";
    const std::string use(item.use);
    switch (item.action) {
      case MenuAction::Start:
        // a hidden item is never chosen (its procedure has a toolbar button)
        if (item.hide) break;
        ExpectStarts(use, std::string(item.procedure), [&] { return drv_.ChooseMenu(frame_, use); });
        break;
      case MenuAction::Russian:
      case MenuAction::Other:
      case MenuAction::Debug: {
        const std::set<rt::WindowId> before = Open();
        ASSERT_TRUE(drv_.ChooseMenu(frame_, use));
        const rt::WindowId box = drv_.TopMessageBox();
        ASSERT_NE(box, 0u) << "the restart notice";
        EXPECT_EQ(drv_.Read(box, "?TARGETTEXT", Prop::Text), "Необходимо перезапустить программу. Продолжать?");
        CloseNew(before);
        const char* key = item.action == MenuAction::Debug ? "Debug" : "Language";
        const std::string expected = item.action == MenuAction::Other ? "2" : "1";
        EXPECT_EQ(core::GETINI("Interface", key, "", dir_ + "kest.INI"), expected);
        break;
      }
      case MenuAction::Tile:
      case MenuAction::Cascade:
      case MenuAction::Arrange:
      case MenuAction::None:
      case MenuAction::IconSwitch: {
        // the frame's own actions: no procedure, no window
        const std::set<rt::WindowId> before = Open();
        Forget();
        if (!item.hide) {
          ASSERT_TRUE(drv_.ChooseMenu(frame_, use));
        }
        Show();
        EXPECT_TRUE(Started().empty());
        EXPECT_FALSE(CloseNew(before));
        break;
      }
      case MenuAction::Exit:
        exitItem = item.id;
        break;
    }
  }
  // the interface items write their setting back as the test found it
  core::WriteIni("Interface", "Language", 1L, dir_ + "kest.INI");
  core::WriteIni("Interface", "Debug", 0L, dir_ + "kest.INI");
  ASSERT_NE(exitItem, 0);
  ASSERT_TRUE(drv_.ChooseMenu(frame_, "?EXIT"));
  EXPECT_TRUE(drv_.WaitAllEnded());
  EXPECT_FALSE(drv_.IsOpen(frame_)) << "Выход closes the frame";
}

TEST_F(MenuTable, EveryToolbarButtonStartsItsProcedure) {
  // the toolbar records are made by saving the toolbar settings once
  drv_.Start("Property:Toolbar");
  const rt::WindowId settings = Wait("P13$WINDOW");
  ASSERT_NE(settings, 0u);
  ASSERT_TRUE(drv_.Press(settings, "?BUTTON1"));
  Show();
  if (drv_.IsOpen(settings)) {
    ASSERT_TRUE(drv_.Close(settings));
  }
  const struct {
    const char* toolbar;
    const char* label;
  } toolbars[] = {{"TBAR:SETUP", "P7$WINDOW"}, {"TBAR:DBASE", "P65$WINDOW"}, {"TBAR:WIZARD", "P1$WINDOW"}};
  for (const auto& t : toolbars) {
    SCOPED_TRACE(t.toolbar);
    const rt::WindowId bar = Wait(t.label);
    ASSERT_NE(bar, 0u) << "the toolbar is not open";
    for (const core::ToolbarButton& b : core::ToolbarButtons(t.toolbar)) {
      const int control = drv_.ControlOf(bar, b.use);
      ASSERT_NE(control, 0) << b.use;
      EXPECT_EQ(Disabled(bar, control), 0) << b.use << " disabled";
      ExpectStarts(std::string(b.use), std::string(b.procedure), [&] { return drv_.Press(bar, b.use); });
    }
  }
}

}  // namespace
}  // namespace kest
