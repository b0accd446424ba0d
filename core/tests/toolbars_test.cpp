// The toolbar windows: no window without a record, the buttons the record
// shows laid out in a row, the place kept in the record, and one window per
// toolbar however often they are restarted.
#include "core/toolbars.h"

#include <gtest/gtest.h>

#include <map>

#include "core/tests/parameters_fixture.h"
#include "core/toolbar_settings.h"
#include "platform/runtime/dialogs.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::ParametersStation;

// Checks the toolbars through the records they are built from: Settings makes or changes the
// records through the settings window, Run starts the toolbars, and Windows, Toolbar and Layout
// look at what is open. Record and PutRecord read and replace a record's bytes directly, to plant
// a place or flags before a start and to see what a close wrote. A toolbar without a record does
// not stay open, so Settings comes before Run wherever windows are expected. The helpers that
// touch windows or files take the baton themselves and are called without it.
class ToolbarsTest : public ParametersStation {
 protected:
  void SetUp() override {
    ParametersStation::SetUp();
    RegisterToolbarSettingsProcedures();
    RegisterToolbarProcedures();
    // Process-wide values, set back so that the thread numbers the tests compare come from their
    // own toolbars.
    ToolbarsStarted = false;
    ToolbarThread_SETUP = ToolbarThread_DBASE = ToolbarThread_WIZARD = 0;
  }
  void TearDown() override {
    CloseAll();
    ParametersStation::TearDown();
  }
  // The wizard toolbar's label is the message box's too: a box is told by
  // its mark.
  bool IsBox(rt::WindowId w) {
    rt::BatonLock lock;
    auto* win = rt::FindWindow(w);
    // A window that has gone since its number was taken counts as no box.
    return win != nullptr && win->IsMessageBox();
  }
  void CloseAll() {
    for (int i = 0; i < 40; ++i) {
      rt::WindowId w = drv().Top();
      if (w == 0) break;
      if (IsBox(w)) {
        if (!drv().AnswerMessage(rt::button::No)) drv().AnswerMessage(rt::button::Ok);
      } else {
        drv().Close(w);
      }
    }
    EXPECT_TRUE(drv().WaitAllEnded());
  }
  // Open windows by label (message boxes left out).
  std::map<std::string, int> Windows() {
    rt::BatonLock lock;
    // Counts per label, so that a second window of the same toolbar shows as 2 instead of being
    // hidden by the first.
    std::map<std::string, int> out;
    for (auto* w : rt::OpenWindows())
      if (!w->IsMessageBox()) ++out[w->desc().label];
    return out;
  }
  rt::WindowId Toolbar(const char* label) {
    rt::BatonLock lock;
    // Stays 0 when no such window is open.
    rt::WindowId found = 0;
    for (auto* w : rt::OpenWindows())
      if (!w->IsMessageBox() && w->desc().label == label) found = w->id();
    return found;
  }
  // Opens the settings window once (making the records), double-clicks the
  // given rows of one list, and saves or closes without saving.
  void Settings(const char* list = nullptr, long tab = 0, std::vector<long> rows = {}, bool save = false) {
    drv().Start("Property:Toolbar");
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find("P13$WINDOW");
    ASSERT_NE(w, 0u);
    if (list != nullptr) {
      ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", tab));
      for (long r : rows) {
        ASSERT_TRUE(drv().ChooseRow(w, list, r, rt::key::MouseLeftDouble));
      }
    }
    if (save) {
      ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
    }
    // Changed rows left unsaved make the close ask, and No drops them. Without changes no question
    // comes, and an answer queued all the same could go to a later box.
    if (!save && list != nullptr) drv().QueueMessageAnswer(rt::button::No);
    ASSERT_TRUE(drv().Close(w));
    // Lets the toolbars that a save restarts finish opening before a test looks at them.
    ASSERT_TRUE(drv().Settle());
  }
  void Run() {
    drv().Start("Run:ToolBar");
    ASSERT_TRUE(drv().Settle());
  }
  // Inside this class the name means the struct, so the Shown(window, list) used by the settings
  // tests cannot be called here unqualified.
  struct Shown {
    std::vector<std::string> buttons;  // use labels of the shown buttons
    std::vector<long> xs;
    long width = 0;
  };
  Shown Layout(rt::WindowId w) {
    rt::BatonLock lock;
    Shown s;
    auto* win = rt::FindWindow(w);
    // Gives width 0 for a missing window, which differs from the 7 of a toolbar without buttons.
    if (win == nullptr) return s;
    for (const auto& c : win->controls()) {
      if (c.type != rt::ControlType::Button || c.hide) continue;
      s.buttons.push_back(c.use);
      s.xs.push_back(c.at.x);
    }
    s.width = win->position().w;
    return s;
  }
  std::string Record(long user, const char* id) {
    rt::BatonLock lock;
    files::Open(ACC, files::kShared);
    // The mark cannot be mistaken for data, as a record begins with a number. The file has to be
    // open before the record is looked up.
    std::string data = ReadToolbarRecord(user, id) ? files::BlobGet(ACC, ACC_DATA) : "<none>";
    files::Close(ACC);
    return data;
  }
  void PutRecord(long user, const char* id, const std::string& data) {
    rt::BatonLock lock;
    files::Open(ACC, files::kShared);
    // Replaces the data of an existing record and makes none, so Settings must have run for this
    // user first.
    ASSERT_TRUE(ReadToolbarRecord(user, id));
    files::BlobSet(ACC, ACC_DATA, data);
    files::Put(ACC);
    ASSERT_EQ(files::ErrorCode(), 0);
    files::Close(ACC);
  }
};

TEST_F(ToolbarsTest, WithoutRecordsNoToolbarStaysOpen) {
  const long beeps = drv().beeps();
  Run();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(Windows().empty());
  // One sound for each of the three toolbars, counted as a difference from the number before the
  // start.
  EXPECT_EQ(drv().beeps() - beeps, 3) << "each gives the error sound";
  EXPECT_EQ(ToolbarThread_SETUP, 0);
  EXPECT_EQ(ToolbarThread_DBASE, 0);
  EXPECT_EQ(ToolbarThread_WIZARD, 0);
}

TEST_F(ToolbarsTest, HidingTwoDatabaseItemsGivesNineButtonsInARow) {
  LogIn("12Сидоров");
  Settings("?LIST2", 2, {2, 3}, true);  // the save restarts the toolbars
  EXPECT_EQ(Record(12, "TBAR:DBASE").substr(108), "1 0 0 1 1 1 1 1 1 1 1  ");
  const auto open = Windows();
  EXPECT_EQ(open.count("P7$WINDOW"), 1u);
  EXPECT_EQ(open.count("P65$WINDOW"), 1u);
  EXPECT_EQ(open.count("P1$WINDOW"), 1u);
  const Shown s = Layout(Toolbar("P65$WINDOW"));
  // Flags 2 and 3 hide their buttons. No ?BUTTON6 appears though flag 6 is on: from the sixth item
  // the button's number is one above the item's, up to item 11 and ?BUTTON12.
  EXPECT_EQ(s.buttons, (std::vector<std::string>{"?BUTTON1", "?BUTTON4", "?BUTTON5", "?BUTTON7", "?BUTTON8",
                                                 "?BUTTON9", "?BUTTON10", "?BUTTON11", "?BUTTON12"}));
  // The shown buttons close up, 22 units apart from 5 on, so the ninth stands at 5 + 8 * 22 = 181.
  // The width is 7 + 9 * 22 = 205.
  EXPECT_EQ(s.xs, (std::vector<long>{5, 27, 49, 71, 93, 115, 137, 159, 181}));
  EXPECT_EQ(s.width, 205);
  // saving again replaces the windows: still exactly one of each
  Settings(nullptr, 0, {}, true);
  Settings(nullptr, 0, {}, true);
  EXPECT_EQ(Windows(), (std::map<std::string, int>{{"P1$WINDOW", 1}, {"P65$WINDOW", 1}, {"P7$WINDOW", 1}}));
  EXPECT_NE(ToolbarThread_DBASE, 0);
  EXPECT_EQ(Layout(Toolbar("P65$WINDOW")).xs.size(), 9u);
}

TEST_F(ToolbarsTest, UsersWhoseSurnamesBeginWithALetterShareOneSetAfterTheFirstOpening) {
  Run();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(Windows().empty()) << "no toolbar before the settings were opened once";
  Settings("?LIST5", 5, {3}, true);  // "Петров" hides wizard item 3
  // Closes the toolbars the save started, so that the ones looked at below were opened for the new
  // user.
  CloseAll();
  LogIn("Иванов");
  Run();
  const Shown wizard = Layout(Toolbar("P1$WINDOW"));
  EXPECT_EQ(wizard.buttons, (std::vector<std::string>{"?BUTTON1", "?BUTTON2", "?BUTTON4", "?BUTTON5"}));
  // Takes the five flags of width 4 and leaves out the blank that ends the record.
  EXPECT_EQ(Record(0, "TBAR:WIZARD").substr(108, 20), "1   1   0   1   1   ");
  EXPECT_EQ(Record(12, "TBAR:WIZARD"), "<none>");
}

TEST_F(ToolbarsTest, AToolbarReopensWhereItWasClosed) {
  Settings();
  std::string data = Record(0, "TBAR:SETUP");
  SetDataNumber(data, 0, 4, 1234);
  SetDataNumber(data, 4, 5, 56);
  // The place must be in the record before Run, as the toolbar takes it from there when it opens.
  PutRecord(0, "TBAR:SETUP", data);
  Run();
  rt::WindowId setup = Toolbar("P7$WINDOW");
  ASSERT_NE(setup, 0u);
  EXPECT_EQ(drv().ReadLong(setup, "", Prop::Xpos), 1234);
  EXPECT_EQ(drv().ReadLong(setup, "", Prop::Ypos), 56);
  {
    rt::BatonLock lock;
    rt::FindWindow(setup)->SetPosition(0, {321, 45, 100, 18});
  }
  ASSERT_TRUE(drv().Close(setup));
  // The close writes the new place over the planted one: "321 " in four characters, then "45   "
  // in five.
  EXPECT_EQ(Record(0, "TBAR:SETUP").substr(0, 9), "321 45   ");
  EXPECT_EQ(ToolbarThread_SETUP, 0);
  // a place wider than four characters keeps its first four
  data = Record(0, "TBAR:SETUP");
  CloseAll();
  Run();
  setup = Toolbar("P7$WINDOW");
  {
    rt::BatonLock lock;
    rt::FindWindow(setup)->SetPosition(0, {98765, 4, 100, 18});
  }
  ASSERT_TRUE(drv().Close(setup));
  // 98765 is cut to "9876" and the 4 that follows is the other field's. Reading by field width
  // keeps them apart, so the next line gets 9876 and not 98764.
  EXPECT_EQ(Record(0, "TBAR:SETUP").substr(0, 9), "98764    ");
  EXPECT_EQ(DataNumber(Record(0, "TBAR:SETUP"), 0, 4), 9876);
}

TEST_F(ToolbarsTest, AToolbarWithNoShownButtonIsSevenUnitsWide) {
  Settings();
  std::string data = Record(0, "TBAR:SETUP");
  for (size_t i = 1; i <= 6; ++i) SetItemFlag(data, *FindToolbarLayout("TBAR:SETUP"), i, 0);
  PutRecord(0, "TBAR:SETUP", data);
  Run();
  const Shown s = Layout(Toolbar("P7$WINDOW"));
  EXPECT_TRUE(s.buttons.empty());
  // The same sum as for a full row, 7 + 22 for each button, with no buttons.
  EXPECT_EQ(s.width, 7);
}

TEST_F(ToolbarsTest, AnOldWindowLeavesItsSuccessorsThreadNumberAlone) {
  Settings();
  Run();
  const rt::WindowId setup = Toolbar("P7$WINDOW");
  ASSERT_NE(setup, 0u);
  const rt::ThreadId own = ToolbarThread_SETUP;
  EXPECT_NE(own, 0);
  // Any number other than the window's own will do. A closing toolbar sets the number to 0 when it
  // is still its own, and must leave a different one, or the successor would be lost.
  ToolbarThread_SETUP = own + 1000;  // a successor that opened first
  ASSERT_TRUE(drv().Close(setup));
  EXPECT_EQ(ToolbarThread_SETUP, own + 1000);
  // No window owns the invented number, so the test clears it itself.
  ToolbarThread_SETUP = 0;
}

TEST_F(ToolbarsTest, ButtonsOfProceduresNotBuiltAreDisabledAndTheOthersStartTheirProcedure) {
  Settings();
  Run();
  const rt::WindowId setup = Toolbar("P7$WINDOW");
  const rt::WindowId dbase = Toolbar("P65$WINDOW");
  EXPECT_EQ(drv().ReadLong(setup, "?BUTTON1", Prop::Disable), 0) << "the printer set-up";
  EXPECT_EQ(drv().ReadLong(setup, "?BUTTON2", Prop::Disable), 0);
  // Asks whether the procedure is registered, so the check holds in a test program with or without
  // it.
  EXPECT_EQ(drv().ReadLong(dbase, "?BUTTON1", Prop::Disable), rt::FindProcedure("Browse:Tree") ? 0 : 1);
  // The same text names the second row of the settings window's first list.
  EXPECT_EQ(drv().Read(setup, "?BUTTON2", Prop::Tip), Lang(2155));
  EXPECT_EQ(drv().Read(dbase, "?BUTTON11", Prop::Tip), Lang(1011));
  EXPECT_EQ(drv().Read(dbase, "", Prop::Text), Lang(1012));
  ASSERT_TRUE(drv().Press(setup, "?BUTTON2"));
  EXPECT_NE(drv().Find("P79$QUICKWINDOW"), 0u) << "the parameter list on a thread of its own";
}

}  // namespace
}  // namespace kest::core
