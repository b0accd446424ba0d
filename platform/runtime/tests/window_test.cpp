/*
 * Drives windows without a screen and checks what a program sees of them: events and their order,
 * bound variables, properties, positions, and the answers of message boxes, popups and file
 * dialogs. FormTest runs one sample form on its own thread, which logs each event into FormData;
 * the test acts through the HeadlessDriver and then compares the log. Bound variables and direct
 * calls on that form's window need a BatonLock, while the log has its own mutex. Dialog tests
 * either queue an answer before the thread starts or answer the box once it stands. Some tests use
 * a Window on the test's own thread, with no driver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/describe.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/input.h"
#include "platform/runtime/runtime.h"

namespace kest::runtime {
namespace {

// The sample form: every control kind, bound to the variables below.
struct FormData {
  // Not empty, because ?NAME is a required entry: an accept-all pass completes until a test
  // empties it.
  std::string name = "Иванов";
  std::string pass;
  long count = 5;
  std::string flag = "0";
  std::string choice = "Два";
  std::string kind = "Сеть";
  // Grows in step with keys, so keys[i] is the key code that came with events[i].
  std::vector<Event> events;
  std::vector<KeyCode> keys;
  std::vector<long> tabsSeen;  // sheet's PROP:Selected when TabChanging/NewSelection came
  // Guards the three vectors above. The bound variables are not under it; tests read them while
  // holding the baton.
  std::mutex m;
  // The key code is handed in because the form's thread has to read it while the event is still
  // the current one.
  void log(const Event& e, KeyCode k) {
    std::lock_guard lk(m);
    events.push_back(e);
    keys.push_back(k);
  }
  std::vector<EventCode> codes() {
    std::lock_guard lk(m);
    std::vector<EventCode> out;
    for (auto& e : events) out.push_back(e.code);
    return out;
  }
  // tabsSeen is kept, so it lists the sheet's events from the opening of the form on.
  void clear() {
    std::lock_guard lk(m);
    events.clear();
    keys.clear();
  }
};

// The description binds its controls to the fields of f, so f must outlive the window. The order
// of the add calls gives the controls their numbers, counted from 1.
WindowDesc FormDesc(FormData& f) {
  WindowDesc d;
  d.label = "Form";
  d.kind = WindowKind::MdiChild;
  // The text carries its number in brackets, and titleNumber is what the translator is asked for;
  // with the fixture's translator the window shows "Карточка".
  d.title = "Форма(500)";
  d.titleNumber = 500;
  d.at = Rect{20, 30, 300, 200};
  d.resizable = true;
  auto add = [&d](ControlDesc c) { d.controls.push_back(std::move(c)); };
  ControlDesc c;
  // Every control begins from an empty description; otherwise settings such as required, password
  // or a bound variable would pass on to the next one.
  c = {};
  c.use = "?NAME:PROMPT"; c.type = ControlType::Prompt; c.text = "Фамилия(501):"; c.textNumber = 501; c.at = {4, 4, 40, 10};
  add(c);
  c = {};
  c.use = "?NAME"; c.type = ControlType::Entry; c.picture = "@s20"; c.at = {50, 4, 100, 10}; c.variable = Bind(f.name);
  c.required = true;
  add(c);
  c = {};
  c.use = "?PASS"; c.type = ControlType::Entry; c.picture = "@s10"; c.password = true; c.at = {50, 16, 60, 10};
  c.variable = Bind(f.pass);
  add(c);
  c = {};
  c.use = "?COUNT"; c.type = ControlType::Entry; c.picture = "@n6"; c.at = {50, 28, 40, 10}; c.variable = Bind(f.count);
  add(c);
  c = {};
  c.use = "?FLAG"; c.type = ControlType::Check; c.text = "Флаг"; c.at = {4, 40, 60, 10}; c.variable = Bind(f.flag);
  add(c);
  c = {};
  c.use = "?KIND"; c.type = ControlType::Option; c.text = "Вид"; c.at = {4, 52, 120, 30}; c.variable = Bind(f.kind);
  add(c);
  c = {};
  // The option's variable takes the text of the chosen radio without its &, so choosing ?KIND:2
  // puts "Диск" into it.
  c.use = "?KIND:1"; c.type = ControlType::Radio; c.text = "&Сеть"; c.parent = "?KIND"; c.at = {8, 60, 40, 10};
  add(c);
  c = {};
  c.use = "?KIND:2"; c.type = ControlType::Radio; c.text = "&Диск"; c.parent = "?KIND"; c.at = {60, 60, 40, 10};
  add(c);
  c = {};
  // The choices are split at |, and a typed text that is none of them is rejected.
  c.use = "?CHOICE"; c.type = ControlType::DropList; c.from = "Один|Два|Три"; c.at = {4, 84, 60, 10};
  c.variable = Bind(f.choice);
  add(c);
  c = {};
  c.use = "?LIST"; c.type = ControlType::List; c.format = "80L(2)|M~Имя~@s20@40R~Код~"; c.at = {4, 96, 150, 58};
  // These keys come to the program as AlertKey when used on this list.
  c.alerts = {key::MouseRight, key::Insert};
  add(c);
  c = {};
  // With imm and vscroll the movement keys come to the program as scroll events; ?LIST has neither
  // and moves its selection itself.
  c.use = "?PAGE"; c.type = ControlType::List; c.format = "80L(2)~Имя~"; c.imm = true; c.vscroll = true;
  c.at = {160, 96, 100, 58};
  add(c);
  c = {};
  c.use = "?SHEET"; c.type = ControlType::Sheet; c.at = {160, 4, 130, 80};
  add(c);
  c = {};
  c.use = "?TAB1"; c.type = ControlType::Tab; c.text = "Первая"; c.parent = "?SHEET";
  add(c);
  c = {};
  c.use = "?TAB2"; c.type = ControlType::Tab; c.text = "Вторая"; c.parent = "?SHEET";
  add(c);
  c = {};
  c.use = "?IMAGE"; c.type = ControlType::Image; c.icon = "icon.dll[17]"; c.at = {270, 160, 20, 20};
  add(c);
  c = {};
  c.use = "?PROGRESS"; c.type = ControlType::Progress; c.at = {4, 170, 100, 8};
  add(c);
  c = {};
  c.use = "?OK"; c.type = ControlType::Button; c.text = "OK"; c.icon = "Mark.Ico"; c.defaultButton = true;
  c.at = {200, 180, 40, 14};
  add(c);
  c = {};
  c.use = "?CANCEL"; c.type = ControlType::Button; c.text = "Отмена"; c.at = {250, 180, 40, 14};
  add(c);
  MenuItemDesc m;
  m.use = "?FILE"; m.kind = MenuItemKind::Submenu; m.text = "&Файл";
  d.menu.push_back(m);
  m = {};
  m.use = "?SHOW"; m.kind = MenuItemKind::Check; m.text = "Показывать"; m.parent = "?FILE";
  d.menu.push_back(m);
  m = {};
  m.kind = MenuItemKind::Separator; m.parent = "?FILE";
  d.menu.push_back(m);
  m = {};
  // A hidden item cannot be chosen but still takes its number, so ?EXIT after it is -4.
  m.use = "?SECRET"; m.text = "Скрытый"; m.parent = "?FILE"; m.hide = true;
  d.menu.push_back(m);
  m = {};
  m.use = "?EXIT"; m.text = "Выход"; m.parent = "?FILE";
  d.menu.push_back(m);
  return d;
}

// The whole life of the form's thread. ?OK only starts the accept-all pass, whose outcome comes
// later through the same loop as Completed or Rejected. ?CANCEL posts a close instead of leaving
// the loop, so the form ends the same way as by its close box.
void FormProcedure(FormData& f) {
  Window w(FormDesc(f));
  w.Open();
  const int list = w.Control("?LIST");
  // Three rows, so row 3 is the last one a test can choose; ?PAGE is given none.
  w.SetRows(list, {ListRow{{"Первый", "1"}}, ListRow{{"Второй", "2"}}, ListRow{{"Третий", "3"}}});
  while (w.Accept()) {
    const Event e = w.event();
    // Read before the next Accept, which brings another event with its own key code.
    f.log(e, Keycode());
    switch (e.code) {
      case EventCode::TabChanging:
      case EventCode::NewSelection:
        // Lists send NewSelection as well, and their row numbers must not get among the tabs.
        if (e.control == w.Control("?SHEET")) {
          // log has let go of this mutex by now; a std::mutex must not be locked twice by one
          // thread.
          std::lock_guard lk(f.m);
          f.tabsSeen.push_back(w.GetLong(e.control, Prop::Selected));
        }
        break;
      case EventCode::Accepted:
        if (e.control == w.Control("?OK")) w.StartAcceptAll();
        if (e.control == w.Control("?CANCEL")) w.Post(EventCode::CloseWindow);
        break;
      default:
        break;
    }
  }
  w.Close();
}

class FormTest : public ::testing::Test {
 protected:
  // The translator is set before the form's thread starts, so that the title and the prompt open
  // translated. Settle then lets the form reach its waiting loop before the window is looked up.
  void SetUp() override {
    // Numbers other than 500 and 501 get their default back, so the other texts of the form appear
    // as written.
    SetTextTranslator([](int n, const std::string& def) {
      if (n == 500) return std::string("Карточка");
      if (n == 501) return std::string("Фамилия:");
      return def;
    });
    drv.Start([this] { FormProcedure(data); });
    ASSERT_TRUE(drv.Settle());
    w = drv.Find("Form");
    ASSERT_NE(w, 0u);
  }
  // The translator is shared by the whole process; left in place, it would change texts in later
  // tests.
  void TearDown() override { SetTextTranslator(nullptr); }

  FormData data;  // outlives the driver, which ends the form's thread
  HeadlessDriver drv;
  WindowId w = 0;
};

TEST_F(FormTest, OpensWithTranslatedTextsAndBoundValues) {
  // An empty control name stands for the window itself.
  EXPECT_EQ(drv.Read(w, "", Prop::Text), "Карточка");
  EXPECT_EQ(drv.Read(w, "?NAME:PROMPT", Prop::Text), "Фамилия:");
  EXPECT_EQ(drv.Read(w, "?NAME"), "Иванов");
  EXPECT_EQ(drv.Read(w, "?COUNT"), "5");
  EXPECT_EQ(drv.Read(w, "?CHOICE"), "Два");
  // Selected of an option is the text of its radio, while for a sheet it is the tab's number
  // counted from 1.
  EXPECT_EQ(drv.Read(w, "?KIND", Prop::Selected), "Сеть");
  EXPECT_EQ(drv.Read(w, "?FLAG", Prop::Checked), "0");
  EXPECT_EQ(drv.Read(w, "?SHEET", Prop::Selected), "1");
  EXPECT_EQ(drv.Read(w, "?PASS", Prop::Password), "1");
  EXPECT_EQ(drv.Read(w, "?IMAGE", Prop::Text), "icon.dll[17]");
  // Stops the test before front(), which must not be called on an empty vector.
  ASSERT_FALSE(data.codes().empty());
  EXPECT_EQ(data.codes().front(), EventCode::OpenWindow);
}

TEST_F(FormTest, TypingUpdatesTheVariableOrIsRejected) {
  ASSERT_TRUE(drv.Type(w, "?NAME", "Петров"));
  {
    // The form's thread writes the variable, so the test holds the baton while it reads it.
    BatonLock b;
    EXPECT_EQ(data.name, "Петров");
  }
  ASSERT_TRUE(drv.Type(w, "?COUNT", "12"));
  {
    BatonLock b;
    EXPECT_EQ(data.count, 12);
  }
  data.clear();
  ASSERT_TRUE(drv.Type(w, "?COUNT", "двенадцать"));
  // Exactly one event: no Accepted comes with the refusal, so the program does not take the old
  // value for a new one.
  ASSERT_EQ(data.codes(), std::vector<EventCode>{EventCode::Rejected});
  {
    BatonLock b;
    EXPECT_EQ(data.count, 12);  // the variable keeps its value
  }
  data.clear();
  ASSERT_TRUE(drv.Type(w, "?CHOICE", "Четыре"));  // not a choice of the drop list
  EXPECT_EQ(data.codes(), std::vector<EventCode>{EventCode::Rejected});
}

TEST_F(FormTest, ChecksRadiosAndMenuItems) {
  ASSERT_TRUE(drv.Press(w, "?FLAG"));
  // A radio has no variable of its own; pressing it changes that of its parent option.
  ASSERT_TRUE(drv.Press(w, "?KIND:2"));
  {
    BatonLock b;
    EXPECT_EQ(data.flag, "1");
    EXPECT_EQ(data.kind, "Диск");
  }
  // Menu items count down from -1 in the order of the description, so they cannot meet the
  // controls, which count up from 1.
  EXPECT_EQ(drv.ControlOf(w, "?FILE"), -1);
  EXPECT_EQ(drv.ControlOf(w, "?SHOW"), -2);
  EXPECT_EQ(drv.ControlOf(w, "?SECRET"), -3);  // the separator takes no number
  EXPECT_EQ(drv.ControlOf(w, "?EXIT"), -4);
  data.clear();
  ASSERT_TRUE(drv.ChooseMenu(w, "?SHOW"));
  EXPECT_EQ(drv.Read(w, "?SHOW", Prop::Checked), "1");
  EXPECT_FALSE(drv.ChooseMenu(w, "?SECRET"));  // hidden items cannot be chosen
  // Two choices were tried and one event came: the hidden item gave none.
  ASSERT_EQ(data.events.size(), 1u);
  EXPECT_EQ(data.events[0].control, -2);
}

TEST_F(FormTest, ListSelectionAlertsAndScrollEvents) {
  EXPECT_EQ(drv.ReadLong(w, "?LIST", Prop::Items), 6);  // 58 high: one header row, six rows of 8
  data.clear();
  ASSERT_TRUE(drv.ChooseRow(w, "?LIST", 2));
  EXPECT_EQ(drv.ReadLong(w, "?LIST", Prop::Selected), 2);
  // The right button first selects the row and then gives the alert, which is why the two
  // NewSelection events stand before the one AlertKey.
  ASSERT_TRUE(drv.ChooseRow(w, "?LIST", 3, key::MouseRight));
  ASSERT_EQ(data.codes(), (std::vector<EventCode>{EventCode::NewSelection, EventCode::NewSelection, EventCode::AlertKey}));
  EXPECT_EQ(data.keys[2], key::MouseRight);
  data.clear();
  ASSERT_TRUE(drv.Key(w, "?LIST", key::Up));  // an ordinary list moves by itself
  // From row 3, where the right button left the selection, up to row 2.
  EXPECT_EQ(drv.ReadLong(w, "?LIST", Prop::Selected), 2);
  ASSERT_TRUE(drv.Key(w, "?LIST", key::Insert));
  ASSERT_EQ(data.codes(), (std::vector<EventCode>{EventCode::NewSelection, EventCode::AlertKey}));
  EXPECT_EQ(data.keys[1], key::Insert);
  // a list that pages its own data hears of every movement
  data.clear();
  // ?PAGE holds no rows and so has nothing to move, yet each key still gives its event; the
  // program is expected to bring the data.
  ASSERT_TRUE(drv.Key(w, "?PAGE", key::Down));
  ASSERT_TRUE(drv.Key(w, "?PAGE", key::PgUp));
  ASSERT_TRUE(drv.Key(w, "?PAGE", key::Ctrl | key::End));
  ASSERT_TRUE(drv.Scroll(w, "?PAGE", EventCode::ScrollDrag, 40));
  EXPECT_EQ(data.codes(), (std::vector<EventCode>{EventCode::ScrollDown, EventCode::PageUp, EventCode::ScrollBottom,
                                                  EventCode::ScrollDrag}));
  // The drag's position stays readable after the event, so the program can find the page that
  // belongs to it.
  EXPECT_EQ(drv.ReadLong(w, "?PAGE", Prop::VScrollPos), 40);
}

TEST_F(FormTest, ClipboardKeyAliasesActInEntries) {
  // No text was selected before; the whole content is copied, and the cut below likewise empties
  // the whole entry.
  ASSERT_TRUE(drv.Key(w, "?NAME", key::CtrlInsert));  // copies
  EXPECT_EQ(ClipboardText(), "Иванов");
  ASSERT_TRUE(drv.Key(w, "?PASS", key::ShiftInsert));  // pastes
  EXPECT_EQ(drv.Read(w, "?PASS"), "Иванов");
  ASSERT_TRUE(drv.Key(w, "?PASS", key::ShiftDelete));  // cuts
  EXPECT_EQ(drv.Read(w, "?PASS"), "");
  // Each older key is turned into its Ctrl+letter twin, so the entry treats both alike.
  EXPECT_EQ(TranslateKey(key::CtrlInsert), key::CtrlC);
  EXPECT_EQ(TranslateKey(key::ShiftInsert), key::CtrlV);
  EXPECT_EQ(TranslateKey(key::ShiftDelete), key::CtrlX);
  EXPECT_EQ(key::CtrlInsert, 0x22D);
  EXPECT_EQ(key::CtrlEnter, 525);
}

TEST_F(FormTest, TabChangingSeesTheOldTab) {
  ASSERT_TRUE(drv.ChooseTab(w, "?SHEET", 2));
  EXPECT_EQ(drv.ReadLong(w, "?SHEET", Prop::Selected), 2);
  std::lock_guard lk(data.m);
  // TabChanging read 1, the tab being left, and NewSelection read 2, the tab arrived at.
  EXPECT_EQ(data.tabsSeen, (std::vector<long>{1, 2}));
  // The sheet has two tabs; asking for a third fails and changes nothing checked here.
  EXPECT_FALSE(drv.ChooseTab(w, "?SHEET", 3));
}

TEST_F(FormTest, AcceptAllPassCompletesOrRejectsTheFirstBadControl) {
  data.clear();
  ASSERT_TRUE(drv.Press(w, "?OK"));
  // The button's own Accepted comes first, and its handler starts the pass that ends with
  // Completed.
  EXPECT_EQ(data.codes(), (std::vector<EventCode>{EventCode::Accepted, EventCode::Completed}));
  {
    BatonLock b;
    // Empties what the entry shows. As ?NAME is required, the next pass stops there with Rejected
    // and gives no Completed.
    FindWindow(w)->Set(FindWindow(w)->Control("?NAME"), Prop::ScreenText, "");
  }
  data.clear();
  ASSERT_TRUE(drv.Press(w, "?OK"));
  ASSERT_EQ(data.codes(), (std::vector<EventCode>{EventCode::Accepted, EventCode::Rejected}));
  EXPECT_EQ(data.events[1].control, drv.ControlOf(w, "?NAME"));
  // Enter presses the default button
  data.clear();
  ASSERT_TRUE(drv.Type(w, "?NAME", "Сидоров"));
  ASSERT_TRUE(drv.Key(w, "?COUNT", key::Enter));
  // The first Accepted is ?NAME taking the typed text, the second is ?OK pressed by Enter, and
  // Completed ends the pass which that press started.
  EXPECT_EQ(data.codes(), (std::vector<EventCode>{EventCode::Accepted, EventCode::Accepted, EventCode::Completed}));
}

TEST_F(FormTest, PositionsRoundTripAndResizeGivesSized) {
  // Taken on purpose from the edges: the window itself, a rectangle of no size, and a position
  // left of the window's edge.
  struct Case {
    const char* use;
    Rect r;
  } cases[] = {{"", {5, 6, 310, 220}}, {"?LIST", {1, 2, 3, 4}}, {"?OK", {0, 0, 0, 0}}, {"?IMAGE", {-5, 7, 1, 1}}};
  for (const auto& c : cases) {
    BatonLock b;
    Window* win = FindWindow(w);
    int n = win->Control(c.use);
    win->SetPosition(n, c.r);
    EXPECT_EQ(win->GetPosition(n), c.r) << c.use;
    EXPECT_EQ(win->GetLong(n, Prop::Xpos), c.r.x);
    EXPECT_EQ(win->GetLong(n, Prop::Height), c.r.h);
  }
  // Drops whatever the program's own moves may have brought, so that the Sized below comes from
  // the user's resize alone.
  data.clear();
  // Only the width differs from the 310 x 220 set in the loop above.
  ASSERT_TRUE(drv.Resize(w, Rect{5, 6, 400, 220}));
  EXPECT_EQ(data.codes(), std::vector<EventCode>{EventCode::Sized});
  EXPECT_EQ(drv.ReadLong(w, "", Prop::Width), 400);
}

TEST(Units, ConversionIsTheDocumentedOne) {
  // Without a font told, a cell of 4 x 8 units is 6 x 13 pixels, so 4 units across give 6 pixels
  // and 8 down give 13.
  EXPECT_EQ(DuToPxX(4), 6);
  EXPECT_EQ(DuToPxY(8), 13);
  EXPECT_EQ(PxToDuX(6), 4);
  EXPECT_EQ(PxToDuY(13), 8);
  // A unit is more than a pixel both ways, 6/4 across and 13/8 down, so no two units fall on the
  // same pixel and the way back can be exact.
  for (long du = 0; du < 500; ++du) {
    EXPECT_EQ(PxToDuX(DuToPxX(du)), du);
    EXPECT_EQ(PxToDuY(DuToPxY(du)), du);
  }
}

// A view's font sets the units: a character cell of 4 x 8 units is the
// font's average letter width by its height, whatever the font.
TEST(Units, FollowTheFontTheViewTells) {
  SetDialogUnitBase(7.12, 13);
  EXPECT_EQ(DuToPxX(4), 7);
  // 50 x 7.12 / 4 = 89. A letter width rounded to 7 first would give 87.5, so the fraction has to
  // be kept until the end.
  EXPECT_EQ(DuToPxX(50), 89);
  EXPECT_EQ(DuToPxY(8), 13);
  // Starts below zero because positions may be negative, and rounding must not shift them on the
  // way back.
  for (long du = -20; du < 500; ++du) {
    EXPECT_EQ(PxToDuX(DuToPxX(du)), du);
    EXPECT_EQ(PxToDuY(DuToPxY(du)), du);
  }
  // The base is shared by the whole process; without this the tests that count on the 6 x 13 cell
  // would depend on the order of running.
  SetDialogUnitBase(0, 0);  // no font told: the 6 x 13 cell again
  EXPECT_EQ(DuToPxX(4), 6);
  EXPECT_EQ(DuToPxY(8), 13);
}

TEST(Properties, NamesRoundTrip) {
  EXPECT_EQ(PropName(Prop::Text), "PROP:Text");
  EXPECT_EQ(PropByName("PROP:VScrollPos"), Prop::VScrollPos);
  // The prefix may be left out, and capitals do not matter.
  EXPECT_EQ(PropByName("lineheight"), Prop::LineHeight);
  // An unknown name gives no value at all, which the caller can tell from every real property.
  EXPECT_FALSE(PropByName("PROP:Nothing").has_value());
  EXPECT_EQ(EventName(EventCode::AlertKey), "EVENT:AlertKey");
}

// --- dialogs -----------------------------------------------------------------

TEST_F(FormTest, TypedTextIsInItsVariableBeforeTheNextEvent) {
  // typed without leaving the entry, then the close box: the program sees
  // the text in its variable when the close comes
  ASSERT_TRUE(drv.Edit(w, "?NAME", "Сидоров"));
  // The close ends the form, but the variable lives in the fixture and can still be read
  // afterwards.
  ASSERT_TRUE(drv.Close(w));
  BatonLock b;
  EXPECT_EQ(data.name, "Сидоров");
}

TEST_F(FormTest, TheCursorAsTheUserLeftItAndAsTheProgramPutsIt) {
  data.clear();
  // Positions count letters from 1 and both ends belong to the selection, so 2 to 4 of "Иванов" is
  // three letters.
  ASSERT_TRUE(drv.SelectText(w, "?NAME", 2, 4));  // "ван" selected
  EXPECT_EQ(drv.ReadLong(w, "?NAME", Prop::SelStart), 2);
  EXPECT_EQ(drv.ReadLong(w, "?NAME", Prop::SelEnd), 4);
  EXPECT_TRUE(data.codes().empty());  // no event comes with it
  // the program's SelStart alone is a bare cursor; a SelEnd after it selects
  BatonLock b;
  Window* win = FindWindow(w);
  const int name = win->Control("?NAME");
  win->Set(name, Prop::SelStart, 3L);
  // The length selected is end - start + 1: three for 2 to 4, none for 3 to 2. An end one below
  // the start therefore means a bare cursor.
  EXPECT_EQ(win->GetLong(name, Prop::SelEnd), 2);
  // The end has to be set after the start, because setting the start moves the end along with it.
  win->Set(name, Prop::SelEnd, 5L);
  EXPECT_EQ(win->GetLong(name, Prop::SelStart), 3);
  EXPECT_EQ(win->GetLong(name, Prop::SelEnd), 5);
}

TEST_F(FormTest, EntriesTakeNoMoreCharactersThanTheirPicture) {
  // Exactly the 20 of the picture @s20. In UTF-8 these letters take 40 bytes, so the limit is held
  // in characters and not in bytes.
  const std::string twenty = "АБВГДЕЖЗИКЛМНОПРСТУФ";
  ASSERT_TRUE(drv.Type(w, "?NAME", twenty));
  {
    BatonLock b;
    EXPECT_EQ(data.name, twenty);
  }
  data.clear();
  // one more is refused, not cut: the variable keeps what it had
  ASSERT_TRUE(drv.Type(w, "?NAME", twenty + "Х"));
  EXPECT_EQ(data.codes(), std::vector<EventCode>{EventCode::Rejected});
  // Edit reports the refusal by giving false, whereas Type above gives true and the refusal comes
  // as the Rejected event.
  EXPECT_FALSE(drv.Edit(w, "?NAME", twenty + "Х"));
  EXPECT_EQ(drv.Read(w, "?NAME"), twenty);
  BatonLock b;
  EXPECT_EQ(data.name, twenty);
}

TEST_F(FormTest, ClicksGoThroughWhatTakesNoInput) {
  const struct {
    // In the window's units: 220,187 lies in ?OK, which spans 200 to 240 across and 180 to 194
    // down.
    long x, y;
    const char* reaches;  // the control whose event comes, "" none
    EventCode code;
  } cases[] = {
      {220, 187, "?OK", EventCode::Accepted},        // a button
      {10, 44, "?FLAG", EventCode::Accepted},        // a check box
      {20, 6, "", EventCode::None},                   // a prompt: nothing under it
      {275, 165, "", EventCode::None},                // an image
      {70, 20, "?PASS", EventCode::Selected},         // an entry gets the focus
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    data.clear();
    ASSERT_TRUE(drv.Click(w, c.x, c.y));
    // Copied under the mutex so that the checks below work on a list the form's thread cannot
    // change.
    std::vector<Event> events;
    {
      std::lock_guard lk(data.m);
      events = data.events;
    }
    // Nothing at all may come here, not even Selected: the press must not move the focus either.
    if (*c.reaches == 0) {
      EXPECT_TRUE(events.empty());
      continue;
    }
    const int control = drv.ControlOf(w, c.reaches);
    // Searched and not compared as a whole list, since a click can bring Selected beside the event
    // that is looked for.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [&](const Event& e) { return e.code == c.code && e.control == control; }))
        << c.reaches;
  }
}

TEST(Clicks, APanelOverButtonsLetsThePressThrough) {
  HeadlessDriver drv;
  std::vector<int> pressed;
  drv.Start([&] {
    WindowDesc d;
    d.label = "Panel";
    d.at = Rect{0, 0, 200, 60};
    // Lies within ?PANEL, which spans 36 to 60 down and comes later in the list; by order alone
    // the panel would take the press.
    d.controls.push_back(Button("?OK", Rect{100, 40, 40, 14}, "OK", 0));
    d.controls.push_back(Control("?GROUP", ControlType::Group, Rect{0, 0, 200, 36}, "Группа", 0));
    d.controls.push_back(Control("?PANEL", ControlType::Panel, Rect{0, 36, 200, 24}));
    d.controls.push_back(Control("?SHEET", ControlType::Sheet, Rect{0, 0, 200, 60}));  // under all others
    Window w(d);
    w.Open();
    while (w.Accept())
      if (w.event().code == EventCode::Accepted) pressed.push_back(w.event().control);
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  const WindowId w = drv.Find("Panel");
  EXPECT_EQ(drv.ControlOf(w, "?OK"), 1);
  {
    BatonLock b;
    // The button, the panel and the sheet all cover this point, and the one that takes the press
    // is found.
    EXPECT_EQ(FindWindow(w)->ControlAt(120, 47), 1);
    EXPECT_EQ(FindWindow(w)->ControlAt(10, 10), 4);  // the group takes none: the sheet under it
    // 300 is beyond the window's width of 200; 0 means no control.
    EXPECT_EQ(FindWindow(w)->ControlAt(300, 10), 0);
  }
  ASSERT_TRUE(drv.Click(w, 120, 47));
  EXPECT_EQ(pressed, std::vector<int>{1});
}

TEST(Keys, EscClosesAWindowWithEscAsItsKeyCode) {
  HeadlessDriver drv;
  std::vector<std::pair<EventCode, KeyCode>> seen;
  drv.Start([&] {
    WindowDesc d;
    d.label = "Plain";
    d.at = Rect{0, 0, 100, 40};
    d.controls.push_back(Control("?E", ControlType::Entry, Rect{4, 4, 80, 10}));
    Window w(d);
    w.Open();
    while (w.Accept()) seen.emplace_back(w.event().code, Keycode());
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  const WindowId w = drv.Find("Plain");
  ASSERT_TRUE(drv.Key(w, "?E", key::Esc));
  // Esc alone has to end the loop: the test sends no close. Once the thread has ended, seen can be
  // read without a lock.
  ASSERT_TRUE(drv.WaitAllEnded());
  ASSERT_FALSE(seen.empty());
  // Accept gives the closing event to the loop before it ends it, so CloseWindow is the last one
  // recorded.
  EXPECT_EQ(seen.back().first, EventCode::CloseWindow);
  EXPECT_EQ(seen.back().second, key::Esc);
}

TEST(Messages, EscGivesTheCancelChoiceOrTheCloseBox) {
  const struct {
    // Esc answers Cancel where that button is offered and otherwise 0, as the close box does. A
    // lone OK is not taken as its answer.
    long buttons, answer;
  } cases[] = {{button::Yes | button::No | button::Cancel, button::Cancel}, {button::Ok, 0}, {button::Yes | button::No, 0}};
  for (const auto& c : cases) {
    HeadlessDriver drv;
    std::atomic<long> result{-1};
    // Yes is the default in each case, so an Esc that pressed the default button would show up as
    // Yes.
    drv.Start([&] { result = ShowMessage("Текст", "", "", c.buttons, button::Yes); });
    ASSERT_TRUE(drv.Settle());
    ASSERT_TRUE(drv.Key(drv.TopMessageBox(), "", key::Esc));
    ASSERT_TRUE(drv.WaitAllEnded());
    EXPECT_EQ(result, c.answer) << c.buttons;
  }
}

TEST(Messages, ReturnAndSpaceActOnTheFocusedDefaultButton) {
  for (KeyCode k : {key::Enter, key::Space}) {
    HeadlessDriver drv;
    std::atomic<long> result{-1};
    // The default is the second button, so the answer No shows that the focus stands on the
    // default and not on the first button.
    drv.Start([&] { result = ShowMessage("Текст", "", "", button::Yes | button::No, button::No); });
    ASSERT_TRUE(drv.Settle());
    ASSERT_TRUE(drv.Key(drv.TopMessageBox(), "", k));
    ASSERT_TRUE(drv.WaitAllEnded());
    EXPECT_EQ(result, button::No) << k;
  }
}

TEST(Messages, RuntimeBoxAnswersAndLeavesCallValuesZeroAndTwo) {
  HeadlessDriver drv;
  std::atomic<long> result{-1}, request{-1}, response{-1};
  drv.Start([&] {
    // Set to something other than the 0 expected later, so that the box is seen to write it.
    ThreadContext::current().call.request = 2;
    result = ShowMessage("Строка 1|Строка 2", "Внимание", icon::Question, button::Yes | button::No, button::No);
    request = ThreadContext::current().call.request;
    response = ThreadContext::current().call.response;
  });
  ASSERT_TRUE(drv.Settle());
  WindowId box = drv.TopMessageBox();
  ASSERT_NE(box, 0u);
  EXPECT_EQ(drv.Read(box, "", Prop::Text), "Внимание");
  // A | in the text becomes a line break of two characters, carriage return and line feed.
  EXPECT_EQ(drv.Read(box, "?TARGETTEXT", Prop::Text), "Строка 1\r\nСтрока 2");
  EXPECT_EQ(drv.Read(box, "?NO", Prop::Default), "1");
  // A button that was not asked for is not in the box, and its name gives 0.
  EXPECT_EQ(drv.ControlOf(box, "?OK"), 0);
  ASSERT_TRUE(drv.AnswerMessage(button::Yes));
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(result, button::Yes);
  EXPECT_EQ(request, 0);
  EXPECT_EQ(response, 2);
  ASSERT_EQ(drv.messages().size(), 1u);
  // The buttons are recorded as a number in text: Yes | No is 6.
  EXPECT_EQ(drv.messages()[0].buttons, "6");
}

TEST(Messages, CloseBoxGivesZeroAndHandlerReplacesTheBox) {
  HeadlessDriver drv;
  std::atomic<long> result{-1};
  drv.Start([&] { result = ShowMessage("Текст"); });
  ASSERT_TRUE(drv.Settle());
  // The message is recorded when the box appears, before it has an answer; leaving out the buttons
  // is noted apart.
  EXPECT_TRUE(drv.messages()[0].buttonsOmitted);
  // 0 stands for the close box, which is no button.
  ASSERT_TRUE(drv.AnswerMessage(0));
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(result, 0);

  // A queued answer replaces the box, so the thread runs to its end without AnswerMessage.
  drv.QueueMessageAnswer(button::Cancel);
  drv.Start([&] { result = ShowMessage("Текст", "", "", 70, 64); });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(result, button::Cancel);
}

TEST(Messages, ModalBoxBlocksTheWindowBelow) {
  HeadlessDriver drv;
  std::atomic<int> presses{0};
  drv.Start([&] {
    WindowDesc d;
    d.label = "Below";
    ControlDesc b;
    b.use = "?B";
    b.type = ControlType::Button;
    d.controls.push_back(b);
    Window w(d);
    w.Open();
    while (w.Accept()) {
      if (w.event().code == EventCode::Accepted) {
        ++presses;
        // Returns only when the box is answered, so until then this loop does not come back to
        // Accept.
        ShowMessage("Стоп");
      }
    }
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  WindowId below = drv.Find("Below");
  ASSERT_TRUE(drv.Press(below, "?B"));
  EXPECT_NE(drv.TopMessageBox(), 0u);
  // The press is refused and not kept for later, which is why presses ends at 2 and not at 3.
  EXPECT_FALSE(drv.Press(below, "?B"));  // under the box
  ASSERT_TRUE(drv.AnswerMessage(button::Ok));
  ASSERT_TRUE(drv.Press(below, "?B"));
  ASSERT_TRUE(drv.AnswerMessage(button::Ok));
  EXPECT_EQ(presses, 2);
}

TEST(Popups, TextSyntaxTable) {
  // Items are split at |. A ~ in front disables an item, a lone - is a separator, + with braces
  // makes a submenu, and a bracket in front gives the icon, whose name is kept without its ~.
  auto items = ParsePopup("[31848(~Insert.Ico)]Добавить|~[31848(~Edit.Ico)]Изменить|-|+Колонки{Имя|~Код}|Выход");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].text, "Добавить");
  EXPECT_EQ(items[0].icon, "Insert.Ico");
  // Numbers run through the text from left to right, into submenus too: 1 and 2 here, 3 and 4 for
  // the two columns, 5 for the last item. Disabled items are counted; separators and submenu
  // titles get 0.
  EXPECT_EQ(items[0].number, 1);
  EXPECT_TRUE(items[1].disabled);
  EXPECT_EQ(items[1].icon, "Edit.Ico");
  EXPECT_EQ(items[1].number, 2);
  EXPECT_TRUE(items[2].separator);
  EXPECT_EQ(items[2].number, 0);
  EXPECT_TRUE(items[3].submenu());
  EXPECT_EQ(items[3].text, "Колонки");
  EXPECT_EQ(items[3].number, 0);
  ASSERT_EQ(items[3].children.size(), 2u);
  EXPECT_EQ(items[3].children[0].number, 3);
  EXPECT_TRUE(items[3].children[1].disabled);
  EXPECT_EQ(items[3].children[1].number, 4);
  EXPECT_EQ(items[4].number, 5);
  EXPECT_TRUE(ParsePopup("").empty());
  auto plain = ParsePopup("Добавить    |Изменить    |Удалить");
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[2].number, 3);
}

TEST(Popups, ResponderChoosesAndDisabledItemsGiveZero) {
  HeadlessDriver drv;
  std::atomic<int> a{-1}, b{-1}, c{-1}, d{-1};
  // Choices are handed out in the order queued, one to each PopupMenu. 3 is the last item, because
  // the disabled one before it keeps its number.
  drv.QueuePopupChoice(3);
  drv.QueuePopupChoice(2);  // disabled
  drv.QueuePopupChoice(9);  // no such item
  drv.Start([&] {
    a = PopupMenu("Один|~Два|Три");
    b = PopupMenu("Один|~Два|Три");
    c = PopupMenu("Один|~Два|Три");
    d = PopupMenu("Один");  // nothing queued: the user clicked beside the menu
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 0);
  // Each menu shown is recorded, whether or not something was chosen from it.
  EXPECT_EQ(drv.popups().size(), 4u);
}

TEST(FileDialogs, ResponderAnswersEachKind) {
  HeadlessDriver drv;
  drv.QueueFileChoice("/tmp/a.txt");
  // No value stands for a user who leaves the dialog, and the program gets the same back.
  drv.QueueFileChoice(std::nullopt);
  std::optional<std::string> first, second;
  drv.Start([&] {
    first = FileDialog({FileDialogKind::OpenExisting, "Открыть", "", "Текст|*.txt"});
    second = FileDialog({FileDialogKind::Directory, "Каталог", "/tmp", ""});
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(first, "/tmp/a.txt");
  EXPECT_FALSE(second.has_value());
  ASSERT_EQ(drv.fileDialogs().size(), 2u);
  EXPECT_EQ(drv.fileDialogs()[1].kind, FileDialogKind::Directory);
}

TEST(StopBox, EndsTheProgramOnlyWhenTheUserSaysSo) {
  HeadlessDriver drv;
  std::atomic<int> passed{0};
  // Answers are taken in order. The first lets the program go on; the second ends the thread
  // inside StopBox, so the second ++passed is not reached and passed stays 1.
  drv.QueueStopAnswer(false);
  drv.QueueStopAnswer(true);
  drv.Start([&] {
    StopBox("Не удалось записать");
    ++passed;
    StopBox("Не удалось добавить");
    ++passed;
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(passed, 1);
  ASSERT_EQ(drv.halts().size(), 1u);
  // The ending goes through the same record as a halt of the program, with level 1.
  EXPECT_EQ(drv.halts()[0].level, 1);
  EXPECT_EQ(drv.stopBoxes().size(), 2u);
}

TEST(Feedback, BeepsAndTheWaitCursorAreVisibleToTests) {
  HeadlessDriver drv;
  std::atomic<bool> during{false};
  drv.Start([&] {
    Beep();
    {
      // The cursor lasts as long as this object, so it is read inside the braces; after them it is
      // gone again.
      WaitCursor busy;
      during = WaitCursorShown();
    }
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(drv.beeps(), 1);
  EXPECT_TRUE(during);
  EXPECT_FALSE(drv.waitCursor());
}

// The renderer's view: every change arrives while the baton is held.
struct Recorder : WindowObserver {
  std::mutex m;
  std::vector<std::string> log;
  bool allUnderBaton = true;
  // allUnderBaton never goes back to true, so a single change told without the baton fails the
  // test at its end.
  void note(std::string s) {
    if (!HoldsBaton()) allUnderBaton = false;
    std::lock_guard lk(m);
    log.push_back(std::move(s));
  }
  void windowOpened(Window& w) override { note("open " + w.desc().label); }
  void windowChanged(Window&, int control, Prop prop) override {
    note("change " + std::to_string(control) + " " + std::string(PropName(prop)));
  }
  void windowClosed(Window& w) override { note("close " + w.desc().label); }
};

TEST(Renderer, ObserverSeesOpenChangeCloseUnderTheBaton) {
  HeadlessDriver drv;
  Recorder rec;
  // Added before the thread starts, so that the opening is heard as well.
  AddObserver(&rec);
  drv.Start([&] {
    WindowDesc d;
    d.label = "Seen";
    ControlDesc c;
    c.use = "?L";
    c.type = ControlType::List;
    c.format = "20L~А~";
    d.controls.push_back(c);
    Window w(d);
    w.Open();
    w.SetRows(1, {ListRow{{"x"}}});
    w.Set(1, Prop::Hide, 1L);
    // From here on moves are held back: the two SetPosition calls below reach the observer as one
    // Layout change of the window, with no Xpos change of the control.
    w.Set(0, Prop::DeferMove, 2L);
    w.SetPosition(1, Rect{1, 1, 1, 1});
    w.SetPosition(1, Rect{2, 2, 2, 2});
    w.Close();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  // rec is a local and must not be told anything after its end; by now no thread is left that
  // could do so.
  RemoveObserver(&rec);
  EXPECT_TRUE(rec.allUnderBaton);
  // The opening, Rows, Structure, Layout and the closing are looked for; the check also keeps
  // front() and back() off an empty log.
  ASSERT_GE(rec.log.size(), 5u);
  EXPECT_EQ(rec.log.front(), "open Seen");
  EXPECT_EQ(rec.log.back(), "close Seen");
  auto has = [&](const std::string& s) { return std::find(rec.log.begin(), rec.log.end(), s) != rec.log.end(); };
  EXPECT_TRUE(has("change 1 PROP:Rows"));
  EXPECT_TRUE(has("change 1 PROP:Structure"));
  EXPECT_TRUE(has("change 0 PROP:Layout"));
  EXPECT_FALSE(has("change 1 PROP:Xpos"));  // the deferred moves came as one
}

TEST(RuntimeControls, CreatedControlsTakeFreeNumbersAndGiveThemBack) {
  WindowDesc d;
  d.label = "Made";
  ControlDesc area;
  area.use = "?AREA";
  area.type = ControlType::Region;
  d.controls.push_back(area);
  // Never opened: controls can be made and destroyed before that, and no other thread takes part.
  Window w(d);
  const int box = w.CreateControl(ControlType::Box);
  const int line = w.CreateControl(ControlType::Line);
  // ?AREA from the description has number 1, so the first control made gets 2.
  EXPECT_EQ(box, 2);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(w.control(box)->type, ControlType::Box);
  EXPECT_TRUE(w.control(box)->hide);  // made hidden, shown by the program
  // A number still in use is refused with 0, and the control that holds it stays as it is.
  EXPECT_EQ(w.CreateControl(ControlType::Line, 0, line), 0);  // taken
  w.DestroyControl(box);
  // The place stays in the list with the type None, so the numbers of the controls after it do not
  // move.
  EXPECT_EQ(w.control(box)->type, ControlType::None);
  EXPECT_EQ(w.CreateControl(ControlType::String), box);  // the freed number again
  w.DestroyControl(line);
  EXPECT_EQ(w.CreateControl(ControlType::Region, 0, line), line);  // under the same number
  EXPECT_EQ(w.CreateControl(ControlType::Box, 0, 7), 7);  // numbers between stay free
  EXPECT_EQ(w.control(5)->type, ControlType::None);
  // 1, 2, 3 and 7 are taken, so the lowest free number is 4; the search does not go on from the
  // highest.
  EXPECT_EQ(w.CreateControl(ControlType::Box), 4);
  EXPECT_EQ(w.Control("?AREA"), 1);
}

TEST(RuntimeControls, DragsLandOnlyWhereTheirIdentifierIsTaken) {
  WindowDesc d;
  d.label = "Drops";
  for (const char* use : {"?TARGET", "?OTHER", "?SOURCE"}) {
    ControlDesc c;
    c.use = use;
    c.type = ControlType::Region;
    d.controls.push_back(c);
  }
  d.controls[0].at = Rect{0, 0, 100, 100};
  d.controls[1].at = Rect{200, 0, 100, 100};
  Window w(d);
  // The last argument tells which of several identifiers is meant. ?TARGET holds two and matches
  // the source by its second, so all of them have to be compared.
  w.Set(3, Prop::DragID, "DropName", 1);
  w.Set(1, Prop::DropID, "Other", 1);
  w.Set(1, Prop::DropID, "DropName", 2);
  w.Set(2, Prop::DropID, "Files", 1);
  EXPECT_EQ(w.Get(1, Prop::DropID, 2), "DropName");
  // The answer is the identifier that matched and not the control; an empty one means that the
  // drag cannot land there.
  EXPECT_EQ(input::DropTarget(w, 3, 50, 50), "DropName");
  EXPECT_EQ(input::DropTarget(w, 3, 250, 50), "");  // takes other things
  EXPECT_EQ(input::DropTarget(w, 3, 150, 50), "");  // nothing there
}

TEST(RuntimeControls, MousePositionAndDropComeWithTheirEvents) {
  HeadlessDriver drv;
  std::vector<std::string> seen;
  drv.Start([&] {
    WindowDesc d;
    d.label = "Mouse";
    ControlDesc area;
    area.use = "?AREA";
    area.type = ControlType::Region;
    area.at = Rect{0, 0, 100, 100};
    d.controls.push_back(area);
    ControlDesc src = area;
    src.use = "?SRC";
    // Lies on ?AREA, which is both the place the drag starts over and the one that takes it.
    src.at = Rect{10, 10, 10, 10};
    d.controls.push_back(src);
    Window w(d);
    w.Set(1, Prop::DropID, "DropName", 1);
    w.Set(2, Prop::DragID, "DropName", 1);
    w.Open();
    while (w.Accept()) {
      // Others, such as the opening of the window, are left out so that the list below holds mouse
      // events alone.
      if (w.event().code == EventCode::Accepted || w.event().code == EventCode::Drag ||
          w.event().code == EventCode::Drop)
        seen.push_back(std::string(EventName(w.event().code)) + " " + std::to_string(MouseX()) + "," +
                       std::to_string(MouseY()) + " " + std::to_string(Keycode()) + " [" + DropID() + "]");
    }
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  const WindowId w = drv.Find("Mouse");
  ASSERT_TRUE(drv.Mouse(w, "?AREA", EventCode::Accepted, 30, 40));
  // 60,70 is inside ?AREA, so Drag is followed by Drop, both with the identifier.
  ASSERT_TRUE(drv.DragTo(w, "?SRC", 60, 70));
  // 160 is beyond the 100 of ?AREA: Drag comes alone and with an empty identifier.
  ASSERT_TRUE(drv.DragTo(w, "?SRC", 160, 70));
  ASSERT_TRUE(drv.Close(w));
  EXPECT_EQ(seen, (std::vector<std::string>{"EVENT:Accepted 30,40 1 []", "EVENT:Drag 60,70 1 [DropName]",
                                            "EVENT:Drop 60,70 1 [DropName]", "EVENT:Drag 160,70 1 []"}));
}

TEST(RuntimeControls, GraphicsLayerKeepsItsDrawingsUntilBlanked) {
  WindowDesc d;
  d.label = "Drawn";
  Window w(d);
  // Drawing works on a window that has not been opened; the drawings are kept in the order of the
  // calls.
  w.DrawLine(0, 10, 0, 40, 0);
  w.DrawBox(5, 5, 10, 10, 0xFF0000, 0xC0C0C0);
  w.DrawText(3, 13, "1", 0);
  ASSERT_EQ(w.drawing().size(), 3u);
  EXPECT_EQ(w.drawing()[1], (DrawOp{DrawOp::Kind::Box, Rect{5, 5, 10, 10}, 0xFF0000, 0xC0C0C0, {}}));
  EXPECT_EQ(w.drawing()[2].text, "1");
  w.DrawBlank();
  EXPECT_TRUE(w.drawing().empty());
}

// A control that cannot have the keyboard passes it on when it is
// selected (a form names its first control, often a prompt or a panel):
// to the next control that takes typing, else to the next button; a
// control that can have it keeps it.
TEST(Focus, APromptOrAPanelPassesTheKeyboardOn) {
  struct Kinds {
    const char* use;
    ControlType type;
    // A read-only entry takes no typing, so the second case goes past the button and ?NAME to
    // ?DATE.
    bool readOnly = false;
  };
  const struct {
    const char* what;
    std::vector<Kinds> controls;
    const char* selected;
    const char* focused;
  } cases[] = {
      {"a prompt before its entry", {{"?P", ControlType::Prompt}, {"?E", ControlType::Entry}}, "?P", "?E"},
      {"a panel, a button, a read-only entry, an entry",
       {{"?PANEL", ControlType::Panel}, {"?PICK", ControlType::Button}, {"?NAME", ControlType::Entry, true},
        {"?DATE", ControlType::Entry}},
       "?PANEL", "?DATE"},
      {"a prompt before a button only", {{"?P", ControlType::Prompt}, {"?OK", ControlType::Button}}, "?P", "?OK"},
      {"a button keeps it", {{"?OK", ControlType::Button}, {"?E", ControlType::Entry}}, "?OK", "?OK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowDesc d;
    d.label = "Focus";
    d.at = {0, 0, 100, 60};
    // Steps of 12 keep the controls, each 10 high, from lying over one another.
    long y = 2;
    for (const Kinds& k : c.controls) {
      ControlDesc control;
      control.use = k.use;
      control.type = k.type;
      control.readOnly = k.readOnly;
      control.at = {4, y, 60, 10};
      y += 12;
      d.controls.push_back(control);
    }
    HeadlessDriver drv;
    std::string focused;
    drv.Start([&] {
      Window w(d);
      w.Open();
      // The focus moves at once: it is read right after this, before any Accept.
      w.Select(w.Control(c.selected));
      // Without a control in focus the name stays empty and the comparison below fails under the
      // case's own title.
      if (const ControlState* f = w.control(w.Focus())) focused = f->use;
    });
    ASSERT_TRUE(drv.WaitAllEnded());
    EXPECT_EQ(focused, c.focused);
  }
}

}  // namespace
}  // namespace kest::runtime
