/*
 * Starts the program's main window under a headless driver and checks the menu, from its static
 * table to what each tested choice leaves behind: a thread, a window, a setting or a check mark.
 * The menu table is read on its own first. After that the tests start the program, address menu
 * items by their negative ids and read window state under the baton lock. A second fixture opens a
 * sample window over a small language table to show how numbered texts are replaced, cut and
 * looked up in another language. Language and debug choices reach the settings file at once but
 * the running program only after a restart, so several tests start the program twice.
 */
#include "core/main_frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/tests/startup_fixture.h"
#include "platform/runtime/describe.h"
#include "core/window_texts.h"

namespace kest::core {
namespace {

using runtime::MenuItemKind;
using testing::Station;

// The items are numbered -1 to -46; -41 is not used.
TEST(MainMenu, ItemsCarryTheNumbersOfTheirTexts) {
  int items = 0;
  std::set<int> ids;
  for (const MainMenuItem& m : MainMenuItems()) {
    // Separators all carry id 0, so they are skipped before the insert below, which would report
    // the second one as a duplicate.
    if (m.kind == MenuItemKind::Separator) {
      EXPECT_EQ(m.id, 0);
      continue;
    }
    ++items;
    EXPECT_TRUE(ids.insert(m.id).second) << m.use;
    // The number in parentheses within the default text and the separate textNumber field must
    // agree, or an item would show one text by default and another from the table.
    EXPECT_EQ(TextMark(m.text), m.textNumber) << m.use;
    if (m.action == MenuAction::Start) {
      EXPECT_FALSE(m.procedure.empty()) << m.use;
    }
  }
  // 46 numbers less the unused -41 make 45. The ids are distinct and the loop below finds 45 of
  // them in the range, so none can lie outside it.
  EXPECT_EQ(items, 45);
  for (int id = -1; id >= -46; --id) EXPECT_EQ(ids.count(id), id == -41 ? 0u : 1u) << id;
  // item -42 takes 1043, -43 1044, -44 1045 and -45 1042
  for (auto [id, number] : {std::pair{-42, 1043}, {-43, 1044}, {-44, 1045}, {-45, 1042}, {-40, 1040}}) {
    for (const MainMenuItem& m : MainMenuItems()) {
      if (m.id == id) {
        EXPECT_EQ(m.textNumber, number) << id;
      }
    }
  }
}

TEST(MainMenu, TheMenuBarAndWhatStandsInIt) {
  std::vector<std::string_view> bar;
  for (const MainMenuItem& m : MainMenuItems())
    if (m.parent.empty()) bar.push_back(m.use);
  EXPECT_EQ(bar, (std::vector<std::string_view>{"?FILEMENU", "?EDITMENU", "?DBASE", "?DFSDF", "?FDSFSD"}));
  // A set, because only membership matters for the hidden items. The bar above is a vector, so its
  // comparison also fixes the order of the menus.
  std::set<std::string_view> hidden;
  for (const MainMenuItem& m : MainMenuItems())
    if (m.hide) hidden.insert(m.use);
  EXPECT_EQ(hidden, (std::set<std::string_view>{"?SHOWICON", "?MENUMASTERS", "?CASCADE"}));
}

// A station whose tests start the program themselves with StartToFrame. The tests that need child
// procedures register them before that start, and afterwards ask for menu items by id.
class MainFrame : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    PutAllPaths();
  }
  void TearDown() override {
    // A null procedure withdraws the registration. Left in place, it would outlast this test, and
    // a later one would find an item enabled that it expects disabled.
    for (const std::string& name : children_) runtime::RegisterProcedure(name, nullptr);
    Station::TearDown();
  }
  // A procedure of the menu, in place of the subsystem that builds it: a
  // child window of the frame, labelled by its name, that its OK closes.
  void RegisterChild(const std::string& name) {
    children_.push_back(name);
    // The name is captured by value, since the procedure runs only when its item is chosen, long
    // after RegisterChild has returned. It also becomes the label by which the driver finds the
    // window.
    runtime::RegisterProcedure(name, [name] {
      runtime::WindowDesc d;
      d.label = name;
      d.kind = runtime::WindowKind::MdiChild;
      d.at = runtime::Rect{20, 20, 200, 80};
      d.resizable = true;
      d.controls.push_back(runtime::Button("?OK", runtime::Rect{75, 52, 50, 14}, "Ок", 0));
      runtime::Window w(d);
      w.Open();
      while (w.Accept()) {
        if (w.event().code == runtime::EventCode::Accepted && w.event().control == w.Control("?OK"))
          w.Post(runtime::EventCode::CloseWindow);
      }
      w.Close();
    });
  }
  // Looked up anew on each call, because a restart makes another window. Callers take the baton
  // lock first and keep it for as long as they use the pointer.
  runtime::Window* Frame() { return runtime::FindWindow(driver().Find("P7$APPFRAME")); }
  bool Checked(int id) {
    runtime::BatonLock lock;
    return Frame()->GetLong(id, runtime::Prop::Checked) != 0;
  }
  bool Disabled(int id) {
    runtime::BatonLock lock;
    return Frame()->GetLong(id, runtime::Prop::Disable) != 0;
  }
  std::string MenuText(int id) {
    runtime::BatonLock lock;
    return Frame()->Get(id, runtime::Prop::Text);
  }

 private:
  // Names for TearDown to withdraw. A procedure registered directly, as Browse:Vend is below, is
  // not in this list and has to be withdrawn by its own test.
  std::vector<std::string> children_;
};

TEST_F(MainFrame, RussianTextsFromTheTableAndNoMissingOnes) {
  StartToFrame();
  runtime::BatonLock lock;
  runtime::Window* w = Frame();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title(), Lang(1000));
  int items = 0;
  for (const runtime::MenuItemState& m : w->menu()) {
    if (m.kind == MenuItemKind::Separator) continue;
    ++items;
    // The text shown for a number without a row begins with these words, so finding them in an
    // item means the table lacks its text.
    EXPECT_EQ(m.text.find("INTERNAL ERROR"), std::string::npos) << m.use;
  }
  EXPECT_EQ(items, 45);
  EXPECT_EQ(w->Get(-1, runtime::Prop::Text), "&Файл");
  EXPECT_EQ(w->Get(-45, runtime::Prop::Text), "Режим отладки языкового интерфейса");
  EXPECT_EQ(w->Get(-44, runtime::Prop::Text), "Другой");
}

// Start items of parts not built yet are disabled; a registered procedure
// enables its item, and every choice starts it on a thread of its own.
TEST_F(MainFrame, StartItemsOpenANewThreadEveryTime) {
  RegisterChild("Browse:BHard");
  RegisterChild("Browse:BSoft");
  StartToFrame();
  EXPECT_TRUE(Disabled(-13)) << "Browse:Tree is not built yet";
  EXPECT_FALSE(Disabled(-14));
  EXPECT_FALSE(Disabled(-15));
  EXPECT_FALSE(Disabled(-40));
  EXPECT_FALSE(Disabled(-18)) << "an item that does nothing is still there";
  runtime::WindowId frame = driver().Find("P7$APPFRAME");

  for (const char* use : {"?BROWSE:BHARD", "?BROWSE:BSOFT", "?ABOUT"}) {
    std::set<runtime::ThreadId> threads;
    std::set<runtime::WindowId> windows;
    for (int round = 0; round < 2; ++round) {
      // Counted afresh in each round, since the window of the round before is still open and its
      // thread still counts.
      const int before = runtime::LogicalThreadCount();
      ASSERT_TRUE(driver().ChooseMenu(frame, use));
      EXPECT_EQ(runtime::LogicalThreadCount(), before + 1) << use;
      runtime::WindowId top = driver().Top();
      ASSERT_NE(top, frame);
      windows.insert(top);
      // Held only to the end of the round, so it is released before the next ChooseMenu.
      runtime::BatonLock lock;
      runtime::Window* w = runtime::FindWindow(top);
      threads.insert(w->thread());
      EXPECT_EQ(runtime::StackOf(w->thread()), kMenuStack);
    }
    // Two different threads and two different windows prove that the second choice did not just
    // bring the first window to the front.
    EXPECT_EQ(threads.size(), 2u) << use;
    EXPECT_EQ(windows.size(), 2u) << use;
  }
}

TEST_F(MainFrame, ARegisteredProcedureEnablesItsItem) {
  int runs = 0;
  // The procedure refers to the local runs, so its registration must not outlive this test.
  runtime::RegisterProcedure("Browse:Vend", [&runs] { ++runs; });
  StartToFrame();
  EXPECT_FALSE(Disabled(-17));
  ASSERT_TRUE(driver().ChooseMenu(driver().Find("P7$APPFRAME"), "?BROWSE:VEND"));
  // This procedure opens no window to look for, so its thread is given time to finish before runs
  // is read.
  ASSERT_TRUE(driver().Settle());
  EXPECT_EQ(runs, 1);
  runtime::RegisterProcedure("Browse:Vend", nullptr);  // not built after all
  EXPECT_FALSE(ProcedureBuilt("Browse:Vend"));
}

TEST_F(MainFrame, EquipmentLibraryItemDoesNothing) {
  StartToFrame();
  const int before = runtime::LogicalThreadCount();
  runtime::WindowId frame = driver().Find("P7$APPFRAME");
  ASSERT_TRUE(driver().ChooseMenu(frame, "?BROWSE:TYPE"));
  // A choice could leave a thread, a window on top or a message box; the three checks rule out
  // each of them.
  EXPECT_EQ(runtime::LogicalThreadCount(), before);
  EXPECT_EQ(driver().Top(), frame);
  EXPECT_EQ(driver().TopMessageBox(), 0u);
}

TEST_F(MainFrame, LanguageItemsExcludeEachOther) {
  runtime::WindowId frame = StartToFrame();
  EXPECT_TRUE(Checked(-43));
  EXPECT_FALSE(Checked(-44));
  ASSERT_TRUE(driver().ChooseMenu(frame, "?OTHERLANG"));
  // Each choice of a language puts up this notice, even when the item is already checked, so an
  // AnswerBox follows each ChooseMenu here.
  Shown notice = AnswerBox();
  ASSERT_TRUE(notice.ok);
  EXPECT_EQ(notice.text, Lang(1100));
  EXPECT_EQ(notice.caption, Lang(22));
  EXPECT_EQ(Ini("Interface", "Language"), "2");
  EXPECT_FALSE(Checked(-43));
  EXPECT_TRUE(Checked(-44));
  EXPECT_EQ(LanguageNumber, 1) << "the running program keeps its language";

  // choosing the checked one again keeps it checked
  ASSERT_TRUE(driver().ChooseMenu(frame, "?OTHERLANG"));
  EXPECT_TRUE(AnswerBox().ok);
  EXPECT_TRUE(Checked(-44));
  EXPECT_FALSE(Checked(-43));

  ASSERT_TRUE(driver().ChooseMenu(frame, "?RUSSIANLANG"));
  EXPECT_TRUE(AnswerBox().ok);
  EXPECT_EQ(Ini("Interface", "Language"), "1");
  EXPECT_TRUE(Checked(-43));
  EXPECT_FALSE(Checked(-44));
}

// Each choice turns the stored switch over, "0" to "1" and back, and the check mark follows the
// stored value rather than DebugTexts, which stays 0 throughout.
TEST_F(MainFrame, DebugItemSwitchesOnAndOff) {
  runtime::WindowId frame = StartToFrame();
  EXPECT_FALSE(Checked(-45));
  ASSERT_TRUE(driver().ChooseMenu(frame, "?DEBUGINFO"));
  Shown notice = AnswerBox();
  EXPECT_EQ(notice.text, Lang(1100));
  EXPECT_EQ(Ini("Interface", "Debug"), "1");
  EXPECT_TRUE(Checked(-45));
  ASSERT_TRUE(driver().ChooseMenu(frame, "?DEBUGINFO"));
  EXPECT_TRUE(AnswerBox().ok);
  EXPECT_EQ(Ini("Interface", "Debug"), "0");
  EXPECT_FALSE(Checked(-45));
  EXPECT_EQ(DebugTexts, 0) << "the running program keeps its switch";
}

TEST_F(MainFrame, AfterARestartTheSettingsTakeEffect) {
  runtime::WindowId frame = StartToFrame();
  ASSERT_TRUE(driver().ChooseMenu(frame, "?OTHERLANG"));
  EXPECT_TRUE(AnswerBox().ok);
  ASSERT_TRUE(driver().ChooseMenu(frame, "?DEBUGINFO"));
  EXPECT_TRUE(AnswerBox().ok);
  ASSERT_TRUE(driver().Close(frame));
  // The first run must have ended completely before the program is started again in the same
  // process. The new frame has an id of its own, hence the assignment below.
  ASSERT_TRUE(driver().WaitAllEnded());

  frame = StartToFrame();
  EXPECT_TRUE(Checked(-44));
  EXPECT_FALSE(Checked(-43));
  EXPECT_TRUE(Checked(-45));
  runtime::BatonLock lock;
  runtime::Window* w = Frame();
  // Both settings show in one text: the number between # signs comes from the debug switch, the
  // words after it from language 2.
  EXPECT_EQ(w->title(), "#1000#" + Lang(1000, 2));
  EXPECT_EQ(w->Get(-11, runtime::Prop::Text), "#1011#" + Lang(1011, 2));
}

TEST_F(MainFrame, ExitItemClosesTheFrame) {
  runtime::WindowId frame = StartToFrame();
  ASSERT_TRUE(driver().ChooseMenu(frame, "?EXIT"));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_FALSE(driver().IsOpen(frame));
}

// While a report is designed the frame stays and the designer's thread is
// told to close down; once it has gone the frame closes.
TEST_F(MainFrame, CloseWhileAReportIsDesigned) {
  runtime::WindowId frame = StartToFrame();
  int closeDowns = 0;
  // Stands in for the report designer: it sets DesignerThread from its own thread while its window
  // is open and clears it before closing. The frame's refusal to close depends on that variable.
  runtime::ThreadId designer = driver().Start([&closeDowns] {
    runtime::WindowDesc d;
    d.label = "Designer";
    d.kind = runtime::WindowKind::MdiChild;
    runtime::Window w(d);
    w.Open();
    DesignerThread = runtime::CurrentThread();
    while (w.Accept()) {
      if (w.event().code == runtime::EventCode::CloseDown) {
        ++closeDowns;
        // Without the refusal the window would go at the first CloseDown, and the second attempt
        // to close the frame would have nothing to meet.
        w.RefuseClose();  // asks the user first; stays for now
      }
    }
    DesignerThread = 0;
    w.Close();
  });
  // DesignerThread is set only once the new thread has run as far as its loop, so the comparison
  // has to wait for it.
  ASSERT_TRUE(driver().Settle());
  ASSERT_EQ(DesignerThread, designer);

  ASSERT_TRUE(driver().Close(frame));
  EXPECT_TRUE(driver().IsOpen(frame));
  EXPECT_EQ(closeDowns, 1);
  ASSERT_TRUE(driver().Close(frame));
  EXPECT_TRUE(driver().IsOpen(frame));
  EXPECT_EQ(closeDowns, 2);

  // Closes the designer's own window, which its loop does not refuse. DesignerThread drops to 0
  // and the next attempt on the frame succeeds.
  ASSERT_TRUE(driver().Close(driver().Find("Designer")));
  EXPECT_EQ(DesignerThread, 0);
  ASSERT_TRUE(driver().Close(frame));
  ASSERT_TRUE(driver().WaitAllEnded());
  EXPECT_FALSE(driver().IsOpen(frame));
}

}  // namespace
}  // namespace kest::core

namespace kest::core {
namespace {

// How a window shows its numbered texts, against a small table.
class WindowTranslation : public Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    // Rows are keyed by text number and language. The gaps count as much as the rows: 1011 has no
    // language 2, and 9999, used by the sample window, has no row at all.
    testing::TextRows rows;
    rows[{1000, 1}] = "Заголовок";
    rows[{1000, 2}] = "Title";
    rows[{1011, 1}] = "Буфер обмена";  // nothing in language 2
    // 195 characters, so that the six of "#1900#" in front make 201, one more than the limit of
    // 200.
    rows[{1900, 1}] = std::string(195, 'x');
    rows[{1901, 1}] = "Текст с пробелами   ";
    InstallTable(rows);
    UseTable();
  }
  // Opens a window with one control for each case of the table. LanguageNumber and DebugTexts must
  // be set before the call, as the texts are read back from the window it opens.
  runtime::WindowId OpenSample() {
    driver().Start([] {
      runtime::WindowDesc d;
      d.label = "Sample";
      d.title = "Заголовок(1000)";
      d.titleNumber = 1000;
      auto control = [](const char* use, const char* text, int number) {
        runtime::ControlDesc c;
        c.use = use;
        c.type = runtime::ControlType::Prompt;
        c.text = text;
        c.textNumber = number;
        return c;
      };
      d.controls.push_back(control("?CLIP", "Буфер обмена(1011)", 1011));
      d.controls.push_back(control("?LONG", "(1900)", 1900));
      d.controls.push_back(control("?MISSING", "Нет такого(9999)", 9999));
      d.controls.push_back(control("?BLANKS", "(1901)", 1901));
      // Its own text has number 0 and so no row; only the tip and the message line are looked up,
      // each by its own number.
      runtime::ControlDesc tipped = control("?TIPPED", "", 0);
      tipped.tip = "(1011)";
      tipped.tipNumber = 1011;
      tipped.msg = "(1000)";
      tipped.msgNumber = 1000;
      d.controls.push_back(tipped);
      runtime::MenuItemDesc item;
      item.use = "?ITEM";
      item.text = "Буфер обмена(1011)";
      item.textNumber = 1011;
      d.menu.push_back(item);
      runtime::Window w(d);
      w.Open();
      // The empty loop only keeps the window open, so that the test can read it after OpenSample
      // has returned.
      while (w.Accept()) {
      }
      w.Close();
    });
    EXPECT_TRUE(driver().Settle());
    return driver().Find("Sample");
  }
  std::string Title(runtime::WindowId id) {
    runtime::BatonLock lock;
    return runtime::FindWindow(id)->title();
  }
};

TEST_F(WindowTranslation, TextsComeInTheChosenLanguageOrLanguageOne) {
  LanguageNumber = 2;
  runtime::WindowId w = OpenSample();
  EXPECT_EQ(Title(w), "Title");
  EXPECT_EQ(driver().Read(w, "?CLIP", runtime::Prop::Text), "Буфер обмена");
  EXPECT_EQ(driver().Read(w, "?MISSING", runtime::Prop::Text), "INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999");
  EXPECT_EQ(driver().Read(w, "?BLANKS", runtime::Prop::Text), "Текст с пробелами");
  EXPECT_EQ(driver().Read(w, "?TIPPED", runtime::Prop::Tip), "Буфер обмена");
  EXPECT_EQ(driver().Read(w, "?TIPPED", runtime::Prop::Msg), "Title");
  runtime::BatonLock lock;
  // The window's first menu item answers to -1, the same numbering the main menu uses.
  EXPECT_EQ(runtime::FindWindow(w)->Get(-1, runtime::Prop::Text), "Буфер обмена");
}

TEST_F(WindowTranslation, DebugTextsCarryTheirNumberAndAreCutTo200) {
  DebugTexts = 1;
  runtime::WindowId w = OpenSample();
  EXPECT_EQ(Title(w), "#1000#Заголовок");
  EXPECT_EQ(driver().Read(w, "?CLIP", runtime::Prop::Text), "#1011#Буфер обмена");
  // Six characters of number and 194 of text fill the 200 exactly. The cut therefore counts the
  // prefix and takes its characters from the end of the text.
  EXPECT_EQ(driver().Read(w, "?LONG", runtime::Prop::Text), "#1900#" + std::string(194, 'x'));
  EXPECT_EQ(driver().Read(w, "?MISSING", runtime::Prop::Text),
            "#9999#INTERNAL ERROR - NOT FOUND MESSAGE STRING :9999");
  EXPECT_EQ(driver().Read(w, "?BLANKS", runtime::Prop::Text), "#1901#Текст с пробелами");
}

TEST_F(WindowTranslation, ListFormatsTakeTheirHeadersByNumber) {
  // A piece with a number is replaced by its text and a piece without one passes unchanged. The ~
  // signs around a header belong to the fixed pieces, so the header itself must not bring any.
  EXPECT_EQ(TranslatedFormat({{"80L(2)|M~"}, {"", 1011}, {"~@s20@40R(2)~"}, {"", 1000}, {"~@n6@"}}),
            "80L(2)|M~Буфер обмена~@s20@40R(2)~Заголовок~@n6@");
  LanguageNumber = 2;
  EXPECT_EQ(TranslatedFormat({{"80L~"}, {"", 1000}, {"~"}}), "80L~Title~");
  EXPECT_EQ(TranslatedFormat({{"fixed only"}}), "fixed only");
}

// The mark may stand anywhere in the text, but only digits within a closed pair of parentheses
// count. "(x86)" is passed over in favour of the later "(22)", while "()" and the unclosed "(12"
// give 0, the answer for no mark.
TEST(TextMarks, TheNumberADefaultTextCarries) {
  const std::pair<std::string_view, long> cases[] = {
      {"Буфер обмена(1011)", 1011},      {"(1033)&Мозаика", 1033}, {"&Поиск справки о(1038)...", 1038},
      {"Показывать иконки (1008)", 1008}, {"Версия(1900):", 1900},  {"no mark", 0},
      {"(x86) then (22)", 22},            {"()", 0},                {"(12", 0},
      {"", 0}};
  for (auto [text, number] : cases) EXPECT_EQ(TextMark(text), number) << text;
}

TEST_F(MainFrame, TheFrameKeepsItsPlaceOverARestart) {
  runtime::WindowId frame = StartToFrame();
  const runtime::Rect moved{30, 20, 400, 260};
  ASSERT_TRUE(driver().Resize(frame, moved));
  ASSERT_TRUE(driver().Close(frame));
  ASSERT_TRUE(driver().WaitAllEnded());
  // The file is checked for the left edge only; the comparison after the restart covers all four
  // values of the rectangle.
  EXPECT_EQ(Ini("Main", "XPosit"), "30");
  frame = StartToFrame();
  runtime::BatonLock lock;
  EXPECT_EQ(Frame()->position(), moved);
}

}  // namespace
}  // namespace kest::core

namespace kest::core {
namespace {

TEST_F(MainFrame, TileLaysTheChildWindowsSideBySide) {
  RegisterChild("Browse:BHard");
  RegisterChild("Browse:BSoft");
  runtime::WindowId frame = StartToFrame();
  ASSERT_TRUE(driver().ChooseMenu(frame, "?BROWSE:BSOFT"));
  ASSERT_TRUE(driver().ChooseMenu(frame, "?BROWSE:BHARD"));
  // Both children open at the same place, 20,20 and 200 wide, so they cover each other until this
  // choice. Any gap between them found below is the work of the tiling.
  ASSERT_TRUE(driver().ChooseMenu(frame, "?TILE"));
  EXPECT_FALSE(Disabled(-7)) << "the printer set-up";
  EXPECT_FALSE(Disabled(-37)) << "the help";
  runtime::BatonLock lock;
  const runtime::Rect area = Frame()->position();
  const runtime::Rect a = runtime::FindWindow(driver().Find("Browse:BSoft"))->position();
  const runtime::Rect b = runtime::FindWindow(driver().Find("Browse:BHard"))->position();
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.w, b.w);
  // Either window may stand on the left, so both orders are accepted. With equal widths, this and
  // the sum below mean two columns within the frame's width.
  EXPECT_TRUE(a.x + a.w <= b.x || b.x + b.w <= a.x) << "they do not overlap";
  EXPECT_LE(a.w + b.w, area.w);
}

}  // namespace
}  // namespace kest::core
