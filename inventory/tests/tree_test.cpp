// The enterprise structure window as a user meets it: the three lists, the
// department data tab and its save, the department search, the refresh
// after another station's change, and the picture of a department.
#include "inventory/tree.h"

#include <gtest/gtest.h>

#include "core/integrity.h"
#include "inventory/tests/inventory_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// Drives the structure window through drv(): records go into the data files through the fixture's
// Add calls, OpenTree shows them, the test presses, types or picks rows, and then compares
// controls with what the files hold. The order matters. Records added before OpenTree are in the
// first display; later ones reach the lists through RaiseRefresh followed by time, a key or a
// return to the list tab. Tests close the window and wait for WaitAllEnded. Accounting() is the
// shared data set, and row numbers, list sizes and search texts below depend on its exact values.
class TreeTest : public InventoryStation {
 protected:
  // "Бухгалтерия" with a computer (its type requires software), a monitor
  // under it and two programs on the computer; "Склад" beside it.
  void Accounting() {
    // The search tests rely on these values: "101" occurs in this department alone, and 2223344
    // contains "2233" from its second digit on. Changing either breaks the tests that look for
    // them.
    AddDepartment({.id = "0010", .name = "Бухгалтерия", .cab = "101", .telephone = 2223344, .fman = "Петрова"});
    // An id is a path of four characters a level, so "00100010" lies under "0010". The level is
    // given besides, and the two must agree.
    AddDepartment({.id = "00100010", .name = "Касса", .level = 2});
    AddDepartment({.id = "0020", .name = "Склад", .fman = "Иванов"});
    AddType("PC", "Компьютер", 1, 5);
    AddType("MON", "Монитор", 0, 7);
    // The item's own id is its path in the equipment tree, and department is a separate link that
    // happens to have the same value here. The negative icon is deliberate: its row must show 5.
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .icon = -5,
             .computer = "BUH-1"});
    AddItem({.hid = 2, .id = "00100010", .department = "0010", .name = "Samsung", .level = 2, .type = "MON",
             .icon = 12});
    AddCatalogue(1, "Office");
    AddCatalogue(2, "Антивирус");
    // Both programs are on item 1. The dates run against the order of insertion (the first is of
    // 2024, the second of 2023), so a list in date order is told apart from one in the order of
    // entry.
    AddSoftware(1, 1, 1, 20240301);
    AddSoftware(2, 1, 2, 20230101);
  }
  // Answers the message box on top. Settle comes first so that the window has got as far as
  // showing it. A failed ASSERT here leaves this helper alone, and the calling test runs on.
  void Answer(long button) {
    ASSERT_TRUE(drv().Settle());
    ASSERT_NE(drv().TopMessageBox(), 0u);
    ASSERT_TRUE(drv().AnswerMessage(button));
  }
};

// With no department there is nothing to change, delete or search in, so the one button left is
// the insert. The equipment list still has its root line, while the software list has no rows
// whatever.
TEST_F(TreeTest, AnEmptyDepartmentFileLeavesOnlyTheInsertOfADepartment) {
  const rt::WindowId w = OpenTree();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), "Структура предприятия");
  EXPECT_TRUE(drv().Rows(w, "?LIST1").empty());
  EXPECT_TRUE(Enabled(w, "?BUTTON1"));
  for (const char* b : {"?BUTTON2", "?BUTTON3", "?BUTTON4", "?BUTTON5", "?BUTTON6", "?BUTTON7", "?BUTTON8",
                        "?BUTTON9", "?BUTTON10", "?BUTTON:13", "?BUTTON:14"})
    EXPECT_FALSE(Enabled(w, b)) << b;
  EXPECT_EQ(ListRows(w, "?LIST2"), (std::vector<Row>{{"Список оборудования", kRootIcon, 0}}));
  EXPECT_TRUE(drv().Rows(w, "?LIST3").empty());
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?BUTTON5"));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, ADepartmentShowsItsItemsAsATreeAndTheSoftwareOfItsComputers) {
  Accounting();
  const rt::WindowId w = OpenTree();
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::Format), "320L(2)IT~Подразделения~@s200@");
  EXPECT_EQ(drv().Read(w, "?LIST3", Prop::Format), "1020L(2)IT(R)~Софт~@s255@");
  // A Row is text, icon and level. A department without an icon of its own gives icon 0, and the
  // tree order puts "Склад" in row 3, the row later tests choose.
  EXPECT_EQ(ListRows(w, "?LIST1"),
            (std::vector<Row>{{"Бухгалтерия", 0, 1}, {"Касса", 0, 2}, {"Склад", 0, 1}}));
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 1);
  // An item's text is its type's name, its own name and its computer name. The monitor has no
  // computer name, and its text ends without a trailing blank.
  EXPECT_EQ(ListRows(w, "?LIST2"), (std::vector<Row>{{"Список оборудования", kRootIcon, 0},
                                                     {"Компьютер Celeron BUH-1", 5, 1},
                                                     {"Монитор Samsung", 12, 2}}));
  // by revision date under the computer
  EXPECT_EQ(ListRows(w, "?LIST3"), (std::vector<Row>{{"Компьютер Celeron BUH-1", 5, 1},
                                                     {"Антивирус", kSoftwareIcon, 2},
                                                     {"Office", kSoftwareIcon, 2}}));
  for (const char* b : {"?BUTTON2", "?BUTTON3", "?BUTTON4", "?BUTTON5", "?BUTTON6", "?BUTTON7", "?BUTTON8",
                        "?BUTTON9", "?BUTTON10"})
    EXPECT_TRUE(Enabled(w, b)) << b;
  // The save waits for an edit: opening the window and filling the data tab must not count as one.
  EXPECT_FALSE(Enabled(w, "?BUTTON:13"));
  // the icons of the rows: the absolute value of an item's icon, the list's
  // own for the root line and the software
  EXPECT_EQ(drv().Read(w, "?LIST2", Prop::IconList, 5), "icon.dll[5]");
  EXPECT_EQ(drv().Read(w, "?LIST2", Prop::IconList, 12), "icon.dll[12]");
  EXPECT_EQ(drv().Read(w, "?LIST2", Prop::IconList, kRootIcon), "icon.dll[58]");
  EXPECT_EQ(drv().Read(w, "?LIST3", Prop::IconList, kSoftwareIcon), "icon.dll[72]");
  // the data tab shows the selected department
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "Бухгалтерия");
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "101");
  EXPECT_EQ(drv().Read(w, "?TR:FMAN"), "Петрова");
  EXPECT_EQ(drv().ReadLong(w, "?IMAGE1", Prop::Hide), 1);  // no picture chosen

  // another department: its own (empty) lists
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  // Row 3 is "Склад", which has no items: the root line stays and the software list empties, so
  // nothing of row 1 is left over.
  EXPECT_EQ(ListRows(w, "?LIST2"), (std::vector<Row>{{"Список оборудования", kRootIcon, 0}}));
  EXPECT_TRUE(drv().Rows(w, "?LIST3").empty());
  EXPECT_FALSE(Enabled(w, "?BUTTON6"));
  EXPECT_FALSE(Enabled(w, "?BUTTON8"));
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "Склад");
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// With icons off the rows no longer carry icon numbers but positions in a short fixed table,
// chosen by level. The items' stored icons (-5, 12 and none) have no effect.
TEST_F(TreeTest, WithIconsOffTheListsUseFixedIconsByLevel) {
  Accounting();
  // Accounting() goes down two levels; this item adds the third, so that every entry of the
  // equipment list's table is used.
  AddItem({.hid = 3, .id = "001000100010", .department = "0010", .name = "Кабель", .level = 3, .type = "MON"});
  // Set before the window opens, so that the icon tables and the first rows are already built with
  // icons off.
  ShowIcons = 0;
  const rt::WindowId w = OpenTree();
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 1), "icon.dll[17]");
  const char* items[] = {"icon.dll[5]", "icon.dll[60]", "icon.dll[45]", "icon.dll[58]"};
  for (long i = 0; i < 4; ++i) EXPECT_EQ(drv().Read(w, "?LIST2", Prop::IconList, i + 1), items[i]);
  EXPECT_EQ(drv().Read(w, "?LIST3", Prop::IconList, 1), "icon.dll[5]");
  EXPECT_EQ(drv().Read(w, "?LIST3", Prop::IconList, 2), "~app.ico");
  std::vector<long> icons;
  for (const Row& r : ListRows(w, "?LIST1")) icons.push_back(r.icon);
  EXPECT_EQ(icons, (std::vector<long>{1, 1, 1}));
  icons.clear();
  for (const Row& r : ListRows(w, "?LIST2")) icons.push_back(r.icon);
  // The root line takes entry 4 (icon.dll[58]), and levels 1, 2 and 3 take entries 1, 2 and 3,
  // which are icons 5, 60 and 45.
  EXPECT_EQ(icons, (std::vector<long>{4, 1, 2, 3}));
  icons.clear();
  for (const Row& r : ListRows(w, "?LIST3")) icons.push_back(r.icon);
  // Here the numbers do not follow the level: the computer's line takes entry 2 and the programs
  // under it entry 1.
  EXPECT_EQ(icons, (std::vector<long>{2, 1, 1}));
  // With icons on, a department without a picture hides the image. With icons off it is shown with
  // the library's picture 1.
  EXPECT_EQ(drv().ReadLong(w, "?IMAGE1", Prop::Hide), 0);
  EXPECT_EQ(drv().Read(w, "?IMAGE1", Prop::Text), Library(1));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// A department's icon number serves both as the entry in the list's icon table and as the
// picture's number in the library, so 23 in the record is entry 23 in the list. The image on the
// data tab takes its picture from the same place.
TEST_F(TreeTest, DepartmentIconsComeFromTheLibraryBesideTheProgram) {
  AddDepartment({.id = "0010", .name = "Бухгалтерия", .icon = 23});
  AddDepartment({.id = "0020", .name = "Склад", .icon = 4});
  const rt::WindowId w = OpenTree();
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 23), Library(23));
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 4), Library(4));
  EXPECT_EQ(ListRows(w, "?LIST1"), (std::vector<Row>{{"Бухгалтерия", 23, 1}, {"Склад", 4, 1}}));
  EXPECT_EQ(drv().Read(w, "?IMAGE1", Prop::Text), Library(23));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// Another window's or station's change shows within a second, with no
// action in the structure window; a key on a list shows it at once.
TEST_F(TreeTest, AnotherStationsItemShowsWithinASecondOrAtTheNextKey) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  // The item goes straight into the file, past the open window. RaiseRefresh is what tells the
  // window that something changed.
  AddItem({.hid = 9, .id = "0030", .department = "0010", .name = "HP", .type = "MON"});
  RaiseRefresh();
  ASSERT_TRUE(drv().Advance(500));
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), 3u);  // not looked at yet
  // 500 and 600 make 1100 ms, just past the one-second look; the check before it at 500 shows that
  // the list had not changed by then.
  ASSERT_TRUE(drv().Advance(600));
  auto rows = ListRows(w, "?LIST2");
  ASSERT_EQ(rows.size(), 4u);
  // The new item is last because "0030" follows "0010" and what lies under it. It has no icon of
  // its own, so its row gives 0.
  EXPECT_EQ(rows.back(), (Row{"Монитор HP", 0, 1}));
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 1);

  AddItem({.hid = 10, .id = "0040", .department = "0010", .name = "LG", .type = "MON"});
  RaiseRefresh();
  // The choice must be queued before the key, because the right button opens the popup at once and
  // the popup takes its answer from the queue.
  drv().QueuePopupChoice(0);  // a popup opened and closed
  ASSERT_TRUE(drv().Key(w, "?LIST2", rt::key::MouseRight));
  rows = ListRows(w, "?LIST2");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.back(), (Row{"Монитор LG", 0, 1}));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// While the department's data tab is shown, a change elsewhere does not
// read the department again over what is being typed there; the lists
// show it when the user goes back to them.
TEST_F(TreeTest, TheDataTabKeepsWhatIsTypedWhileAChangeComesIn) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  ASSERT_TRUE(drv().Type(w, "?TR:CAB", "214"));
  AddItem({.hid = 9, .id = "0030", .department = "0010", .name = "HP", .type = "MON"});
  RaiseRefresh();
  // Three seconds cover several one-second looks, so a refresh that read the department again
  // would have put "101" back by now.
  ASSERT_TRUE(drv().Advance(3000));
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "214");
  EXPECT_TRUE(Enabled(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  // The save goes through because the other change added an item and left the department's own
  // record as it was read.
  EXPECT_EQ(ReadDepartment("0010").cab, "214");
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 1));
  // Back on the equipment tab the held-back change shows: the root line, the two items of
  // Accounting() and the new one.
  EXPECT_EQ(ListRows(w, "?LIST2").size(), 4u);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// The new item belongs to the selected department, so its list grows from the root line to two
// rows. Had the refresh fallen back to row 1, the list would have three.
TEST_F(TreeTest, ARefreshKeepsTheSelectedDepartmentRowByPosition) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  AddItem({.hid = 9, .id = "0030", .department = "0020", .name = "HP", .type = "MON"});
  RaiseRefresh();
  drv().QueuePopupChoice(0);  // a popup opened and closed
  ASSERT_TRUE(drv().Key(w, "?LIST2", rt::key::MouseRight));
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 3);
  EXPECT_EQ(ListRows(w, "?LIST2").size(), 2u);
  EXPECT_EQ(ListRows(w, "?LIST2").back().text, "Монитор HP");
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, TheDataTabSavesWhatWasTypedAndCancelShowsTheStoredValues) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  ASSERT_TRUE(drv().Type(w, "?TR:CAB", "214"));
  EXPECT_TRUE(Enabled(w, "?BUTTON:13"));
  EXPECT_TRUE(Enabled(w, "?BUTTON:14"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  // Read from the file, not from the control, which would show "214" even if nothing had been
  // saved.
  EXPECT_EQ(ReadDepartment("0010").cab, "214");
  EXPECT_EQ(ReadDepartment("0010").name, "Бухгалтерия");
  EXPECT_FALSE(Enabled(w, "?BUTTON:13"));
  EXPECT_FALSE(Enabled(w, "?BUTTON:14"));
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 1);
  // The text after << is evaluated only when the check fails, which means there is a message, so
  // front() is never called on an empty list.
  EXPECT_TRUE(drv().messages().empty()) << drv().messages().front().text;

  ASSERT_TRUE(drv().Type(w, "?TR:FMAN", "Кузнецов"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:14"));
  EXPECT_EQ(drv().Read(w, "?TR:FMAN"), "Петрова");
  // Cancel goes back to the record as last saved, not as first opened: the room saved above stays
  // while the name typed since is dropped.
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "214");
  EXPECT_FALSE(Enabled(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("0010").fman, "Петрова");
  // items are where they were
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), 3u);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, ASaveOverAnotherStationsChangeIsRefusedAndShowsTheStoredRecord) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  // Changed after the window has read the record and before the save. This order makes the stored
  // record differ from the copy the window holds, which is what the save must notice.
  ChangeDepartment("0010", [] { files::SetReal(TR, TR_TELEPHONE, 5556677); });
  ASSERT_TRUE(drv().Type(w, "?TR:CAB", "214"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_FALSE(drv().messages().empty());
  EXPECT_NE(drv().messages().back().text.find(kChangedElsewhereText), std::string::npos)
      << drv().messages().back().text;
  Answer(rt::button::Ok);
  const StoredDepartment stored = ReadDepartment("0010");
  // The refused save writes nothing: the room is still "101", and the other station's telephone is
  // kept.
  EXPECT_EQ(stored.cab, "101");
  EXPECT_EQ(stored.telephone, 5556677);
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "101");
  // Only "55" is looked for, so that the check does not depend on how the entry punctuates the
  // number.
  EXPECT_NE(drv().Read(w, "?TR:TELEPHONE").find("55"), std::string::npos) << drv().Read(w, "?TR:TELEPHONE");
  // the record as read now saves
  ASSERT_TRUE(drv().Type(w, "?TR:CAB", "215"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("0010").cab, "215");
  // The second save starts from the record read after the refusal, so it changes the room without
  // putting the old telephone back.
  EXPECT_EQ(ReadDepartment("0010").telephone, 5556677);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// Without the structure right the department data tab is read-only: its
// fields take no typing and its picture button and save stay disabled,
// each saying why, so nothing is typed only to be refused at the save.
TEST_F(TreeTest, WithoutTheStructureRightTheDataTabIsReadOnly) {
  Accounting();
  // The log-in comes before the window opens, since the fields are made read-only or not as a
  // department is read.
  LogIn("Сидоров");
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  EXPECT_EQ(drv().Read(w, "?TR:CAB"), "101");
  // Type and Press return false when the control does not take the action, so here false is the
  // wanted result.
  EXPECT_FALSE(drv().Type(w, "?TR:CAB", "214"));
  EXPECT_FALSE(drv().Press(w, "?BUTTON12"));
  EXPECT_FALSE(drv().Press(w, "?BUTTON:13"));
  for (const char* use : {"?TR:NAME", "?TR:CAB", "?TR:TELEPHONE", "?TR:FMAN", "?TR:ARC", "?BUTTON12"})
    EXPECT_EQ(drv().Read(w, use, Prop::Tip), "Недостаточно прав: Изменение структуры предприятия") << use;
  EXPECT_TRUE(drv().messages().empty());
  EXPECT_EQ(ReadDepartment("0010").cab, "101");
  // with the right, given meanwhile, the next department read takes typing
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
  LogIn("Петров");
  const rt::WindowId again = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(again, "?SHEET2", 4));
  EXPECT_TRUE(drv().Type(again, "?TR:CAB", "214"));
  EXPECT_NE(drv().Read(again, "?TR:CAB", Prop::Tip), "Недостаточно прав: Изменение структуры предприятия");
  ASSERT_TRUE(drv().Close(again));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// Enter in each search text searches as its button does: the department
// search selects what it finds, the equipment and software searches open
// their windows on the text.
TEST_F(TreeTest, EnterInASearchTextSearches) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", "Иван"));
  ASSERT_TRUE(drv().Key(w, "?FINDSTR", rt::key::Enter));
  EXPECT_TRUE(drv().messages().empty());
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 3);
  EXPECT_EQ(drv().ReadLong(w, "?SHEET2", Prop::Selected), 4);
  const struct {
    long tab;
    const char* entry;
    const char* window;
  } searches[] = {{1, "?FINDHARD", "P21$WINDOW"}, {2, "?FINDSOFT", "P42$WINDOW"}};
  for (const auto& c : searches) {
    SCOPED_TRACE(c.entry);
    // The department search above left row 3 selected, which has no equipment or software. Each
    // round starts again from the department that has both.
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
    ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", c.tab));
    ASSERT_TRUE(drv().Type(w, c.entry, "e"));
    ASSERT_TRUE(drv().Key(w, c.entry, rt::key::Enter));
    const rt::WindowId search = drv().Find(c.window);
    ASSERT_NE(search, 0u) << "Enter opened no search";
    // The search window must be closed before the next round goes on in the structure window.
    ASSERT_TRUE(drv().Close(search));
  }
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// A search starts below the selected row and looks through several fields of a department. A hit
// selects the row, turns to the data tab and puts the focus on the field that matched, here the
// head of row 3.
TEST_F(TreeTest, TheSearchFindsTheHeadOfADepartmentAndFocusesTheEntry) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", "Иван"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  EXPECT_TRUE(drv().messages().empty());
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 3);
  EXPECT_EQ(drv().ReadLong(w, "?SHEET2", Prop::Selected), 4);
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?TR:FMAN"));
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "Склад");
  // a letter case of its own is no hit
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  // Row 1 is selected again, so row 3 lies ahead of the search. A search that ignored case would
  // stop there instead of asking.
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", "иван"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_EQ(drv().messages().size(), 1u);
  EXPECT_EQ(drv().messages().back().text, "Ничего не найдено. Искать с начала?");
  EXPECT_EQ(drv().messages().back().caption, "Поиск: иван");
  Answer(rt::button::No);

  // an empty text only beeps
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", ""));
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?FINDSTR"));
  // Still the one message from the search before: the empty text asked nothing.
  EXPECT_EQ(drv().messages().size(), 1u);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// The first pass begins below the selected row and so misses a hit in that row itself. Answering
// Yes starts again from the top, and that pass must include row 1.
TEST_F(TreeTest, TheSecondPassOfASearchTestsTheFirstRowToo) {
  Accounting();
  const rt::WindowId w = OpenTree();
  // the selected first row is the only one with "101"
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", "101"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  Answer(rt::button::Yes);
  ASSERT_TRUE(drv().Settle());
  // One message in all: the second pass found the row and did not ask again.
  EXPECT_EQ(drv().messages().size(), 1u);
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 1);
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?TR:CAB"));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, TheTelephoneIsSearchedAsPlainDigits) {
  Accounting();
  const rt::WindowId w = OpenTree();
  // From the last row the first pass has nothing left to look at, so the question comes and the
  // hit in row 1 is found by the second pass.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  // These digits are the second to fifth of 2223344. They match only if the number is compared
  // without separators between its digits.
  ASSERT_TRUE(drv().Type(w, "?FINDSTR", "2233"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON4"));
  Answer(rt::button::Yes);
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 1);
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?TR:TELEPHONE"));
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, ADepartmentThatCannotBeReadShowsNoItemsOfAnother) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_EQ(drv().Rows(w, "?LIST2").size(), 3u);
  // Deleted while the window is open, so row 3 is still in the department list with no record
  // behind it.
  DeleteDepartment("0020");
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  EXPECT_EQ(ListRows(w, "?LIST2"), (std::vector<Row>{{"Список оборудования", kRootIcon, 0}}));
  EXPECT_TRUE(drv().Rows(w, "?LIST3").empty());
  EXPECT_FALSE(Enabled(w, "?BUTTON6"));
  // The data tab is emptied too, so it does not go on showing the department selected before.
  EXPECT_EQ(drv().Read(w, "?TR:NAME"), "");
  // back on a department that is there, its lists are built again
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), 3u);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, TheChosenPictureIsShownAndSavedAndTheClosedPickerRemovesIt) {
  Accounting();
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 4));
  ASSERT_TRUE(drv().Press(w, "?BUTTON12"));
  const rt::WindowId picker = drv().Find("ICON$WINDOW");
  ASSERT_NE(picker, 0u);
  // The picker's row number is the icon number: row 23 gives 23, in the image at once and in the
  // record after the save.
  ASSERT_TRUE(drv().ChooseRow(picker, "?LIST1", 23));
  ASSERT_TRUE(drv().Press(picker, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(picker));
  EXPECT_EQ(drv().ReadLong(w, "?IMAGE1", Prop::Hide), 0);
  EXPECT_EQ(drv().Read(w, "?IMAGE1", Prop::Text), Library(23));
  EXPECT_TRUE(Enabled(w, "?BUTTON:13"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("0010").icon, 23);
  EXPECT_EQ(drv().Read(w, "?IMAGE1", Prop::Text), Library(23));

  ASSERT_TRUE(drv().Press(w, "?BUTTON12"));
  const rt::WindowId again = drv().Find("ICON$WINDOW");
  ASSERT_TRUE(drv().Close(again));
  // Closing the picker without a choice counts as choosing no picture. The image is hidden at
  // once, but the stored 23 becomes 0 only with the save that follows.
  EXPECT_EQ(drv().ReadLong(w, "?IMAGE1", Prop::Hide), 1);
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("0010").icon, 0);
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(TreeTest, TheWindowKeepsItsPlaceAndAnswersCancelled) {
  long answer = 0;
  // Started by hand instead of through OpenTree, because the answer has to be read right after
  // Browse_Tree returns, in the same session. The lambda writes to a local of this test, which
  // waits for its end below.
  drv().Start([&] {
    CallRequest() = request::Change;
    Browse_Tree();
    answer = CallResponse();
  });
  // Settle lets the started procedure open its window; before that Find could return 0.
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("TREE$WINDOW");
  ASSERT_TRUE(drv().Resize(w, {10, 20, 600, 320}));
  ASSERT_TRUE(drv().Close(w));
  // The answer is set only when the procedure has returned. Without this wait the check could
  // still see the initial 0.
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(answer, response::Cancelled);
  // The width given to Resize, 600, is found in the settings once the window has closed, stored as
  // text.
  EXPECT_EQ(Ini("Browse:Tree", "Width"), "600");
}

}  // namespace
}  // namespace kest::inventory::testing
