// Changing the structure from its window: departments inserted and
// deleted, items and installed software through their forms, and items
// moved or copied through the hardware clipboard.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/procedure_frame.h"
#include "inventory/item_forms.h"
#include "inventory/tests/inventory_fixture.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// Rows of the hardware list of "Бухгалтерия", in identifier order.
constexpr long kRoot = 1, kCeleron = 2, kMonitor = 3, kCable = 4, kPentium = 5, kDisk = 6, kServer = 7;

// A small structure whose identifiers carry the tree: four characters a level, with the parent's
// identifier as prefix. In department 0010, item 1 (0010) holds item 2 (00100010), which holds
// item 4 (001000100010); item 3 (0020) holds item 6 (00200010); item 7 (0040) stands alone.
// Department 0020 has only item 5 (0030). Item numbers do not follow the row order, so tests use
// the row constants for the list and the numbers for ReadItem.
class StructureTest : public InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    AddDepartment({.id = "0020", .name = "Склад"});
    AddType("PC", "Компьютер", 1, 5);
    AddType("MON", "Монитор", 0, 7);
    // A negative icon is the type's icon followed by the item: -5 for PC with icon 5. A positive
    // one, such as 12 below, was chosen for the item itself.
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .icon = -5,
             .computer = "BUH-1"});
    AddItem({.hid = 2, .id = "00100010", .department = "0010", .name = "Samsung", .level = 2, .type = "MON",
             .icon = 12});
    AddItem({.hid = 4, .id = "001000100010", .department = "0010", .name = "Кабель", .level = 3, .type = "MON"});
    AddItem({.hid = 3, .id = "0020", .department = "0010", .name = "Pentium", .type = "PC", .icon = -5,
             .computer = "BUH-2"});
    AddItem({.hid = 6, .id = "00200010", .department = "0010", .name = "Seagate", .level = 2, .type = "PC"});
    AddItem({.hid = 7, .id = "0040", .department = "0010", .name = "Server", .type = "PC", .computer = "BUH-3"});
    AddItem({.hid = 5, .id = "0030", .department = "0020", .name = "Склад-ПК", .type = "PC", .computer = "SKL-1"});
    AddCatalogue(1, "Office");
    AddCatalogue(2, "Антивирус");
    AddSoftware(1, 1, 1, datetime::Today() - 30);
    // The arguments are the record's number, the item, the catalogue entry and the date. Item 6
    // gets software so that moving its parent can be seen to carry it along.
    AddSoftware(4, 6, 2, datetime::Today() - 30);
    AddSoftware(2, 7, 1, datetime::Today() - 30);
    AddSoftware(3, 7, 2, datetime::Today() - 29);
    // The counters hold the last number given out, so they must match the records above. The next
    // item is number 8, the next top-level identifier is 0015 and the next software record is 5.
    SetCounter("HRD:HID", 7);
    SetCounter("H", 14);
    SetCounter("Soft", 4);
  }
  void TearDown() override {
    RegisterInventoryProcedures();  // the real selectors again
    InventoryStation::TearDown();
  }
  // A selector standing in for a directory: it runs on the form's thread.
  void Stand(const char* name, std::function<void()> body) {
    // The body is captured by copy because the procedure runs later, when a button is pressed,
    // after Stand has returned.
    rt::RegisterProcedure(name, [body] {
      ProcedureFrame frame;
      body();
      // Completed tells the calling form that a choice was made, so it takes over the record the
      // body left current.
      frame.response = response::Completed;
    });
  }
  // The choice is passed on by leaving the type's record current in TYP, as nothing else is
  // returned. The pointer is kept until the button is pressed, so pass a literal.
  void StandType(const char* type) {
    Stand(kTypeSelector, [type] {
      files::Clear(TYP);
      files::SetString(TYP, TYP_ID, type);
      files::Get(TYP, TYP_BY_ID);
    });
  }
  // Settling first gives the box time to appear. A failed ASSERT leaves only this helper, and the
  // calling test runs on.
  void Answer(long button) {
    ASSERT_TRUE(drv().Settle());
    ASSERT_NE(drv().TopMessageBox(), 0u) << "no message box";
    ASSERT_TRUE(drv().AnswerMessage(button));
  }
  // Gives an empty string when nothing was shown, so it can stand in a failure text beside a check
  // that there are no messages.
  std::string LastText() { return drv().messages().empty() ? std::string() : drv().messages().back().text; }
  // Gives 0 when no such window is open, which is how the tests show that a refused action opened
  // no form.
  rt::WindowId Form(const char* label = "HRD$FORM") { return drv().Find(label); }
};

// ---- items ----------------------------------------------------------------------------------------------

TEST_F(StructureTest, AnItemInsertedOnTheRootLineIsTopLevelInTheSelectedDepartment) {
  const rt::WindowId w = OpenTree();
  const long refresh = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kRoot));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  const rt::WindowId form = Form();
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "", Prop::Text), "Обновление записи оборудования");
  // The top-level counter "H" stood at 14, so the form already shows 0015 before anything is
  // saved.
  EXPECT_EQ(drv().Read(form, "?HRD:ID"), "0015");
  EXPECT_EQ(drv().Read(form, "?HRD:TREE:ID"), "0010");
  // A top-level item may be a computer, so the name field and its labels are visible; the next
  // test finds them hidden at level 4.
  for (const char* use : {"?CN1", "?CN2", "?HRD:COMPUTERNAME"}) EXPECT_EQ(drv().ReadLong(form, use, Prop::Hide), 0) << use;
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Новый"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  const StoredItem item = ReadItem(8);
  ASSERT_TRUE(item.found);
  EXPECT_EQ(item.id, "0015");
  EXPECT_EQ(item.level, 1);
  EXPECT_EQ(item.department, "0010");
  EXPECT_EQ(item.name, "Новый");
  // No type was chosen, and the stored type is then "0", not an empty string.
  EXPECT_EQ(item.type, "0");
  EXPECT_GT(Counter(kRefreshCounter), refresh);
  const auto rows = ListRows(w, "?LIST2");
  ASSERT_EQ(rows.size(), 8u);
  // 0015 after 0010 and its parts, before 0020; the item has no type yet
  EXPECT_EQ(rows[4].text, " Новый");
  Finish(w);
}

TEST_F(StructureTest, AnItemInsertedUnderALevelThreeItemIsItsChildWithoutAComputerName) {
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kCable));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  const rt::WindowId form = Form();
  ASSERT_NE(form, 0u);
  // The parent's identifier 001000100010 followed by 0010, the first number a parent without a
  // counter gives its children.
  EXPECT_EQ(drv().Read(form, "?HRD:ID"), "0010001000100010");
  EXPECT_EQ(drv().Read(form, "?HRD:TREELEVEL"), "4");
  for (const char* use : {"?CN1", "?CN2", "?HRD:COMPUTERNAME"}) EXPECT_EQ(drv().ReadLong(form, use, Prop::Hide), 1) << use;
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_FALSE(ReadItem(8).found);
  EXPECT_EQ(Counter("HRD:HID"), 8);  // spent by the cancelled insert
  Finish(w);
}

TEST_F(StructureTest, TheTypeSelectorGivesTheItemItsIconUnlessOneWasChosen) {
  StandType("MON");
  const rt::WindowId w = OpenTree();
  struct Case {
    long row, hid, icon;
  };
  // Three starting points for the same choice of MON, icon 7. The cable has no icon and gets -7;
  // Celeron's -5 followed its old type and becomes -7; the monitor's 12 was chosen by hand and
  // stays.
  for (const Case c : {Case{kCable, 4, -7}, Case{kCeleron, 1, -7}, Case{kMonitor, 2, 12}}) {
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", c.row));
    ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
    const rt::WindowId form = Form();
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(drv().Press(form, "?B4"));
    EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "Монитор");
    // The sign only records where the icon came from, so the picture is looked up by the absolute
    // value: 7 for -7, 12 for 12.
    EXPECT_EQ(drv().Read(form, "?IMAGE1", Prop::Text), Library(std::labs(c.icon)));
    ASSERT_TRUE(drv().Press(form, "?OK"));
    EXPECT_FALSE(drv().IsOpen(form));
    EXPECT_EQ(ReadItem(c.hid).icon, c.icon) << c.hid;
    EXPECT_EQ(ReadItem(c.hid).type, "MON") << c.hid;
  }
  // a cancelled picker takes the icon away
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kMonitor));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  const rt::WindowId form = Form();
  ASSERT_TRUE(drv().Press(form, "?B6"));
  ASSERT_TRUE(drv().Close(drv().Find("ICON$WINDOW")));
  EXPECT_EQ(drv().ReadLong(form, "?IMAGE1", Prop::Hide), 1);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(ReadItem(2).icon, 0);
  Finish(w);
}

TEST_F(StructureTest, ASelectorThatRewritesOtherItemsLeavesTheFormItsOwnRecord) {
  // The selector, on the form's thread, renames another item and moves
  // that item's software: what a directory's merge or icon re-stamp does.
  Stand(kTypeSelector, [] {
    // After this the current record of HRD is item 7, while the form is editing item 3. The form
    // has to get its own record back before it saves, or "Pentium 4" would land on the server.
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 7);
    files::Get(HRD, HRD_BY_HID);
    files::SetString(HRD, HRD_NAME, "Server (re-stamped)");
    files::Put(HRD);
    files::Clear(TYP);
    files::SetString(TYP, TYP_ID, "MON");
    files::Get(TYP, TYP_BY_ID);
  });
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kPentium));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  const rt::WindowId form = Form();
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Pentium 4"));
  ASSERT_TRUE(drv().Press(form, "?B4"));
  EXPECT_EQ(drv().Read(form, "?HRD:NAME"), "Pentium 4");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  const StoredItem mine = ReadItem(3);
  EXPECT_EQ(mine.name, "Pentium 4");
  // Identifier 0020 and, below, 0040 show that neither record took on the other's place in the
  // tree.
  EXPECT_EQ(mine.id, "0020");
  EXPECT_EQ(mine.type, "MON");
  const StoredItem other = ReadItem(7);
  EXPECT_EQ(other.name, "Server (re-stamped)");
  EXPECT_EQ(other.id, "0040");
  // Software 2 and 3 still belong to item 7 and none has passed to item 3, so the form's save did
  // not mix up the two item numbers.
  EXPECT_EQ(SoftwareOf(7), (std::vector<long>{2, 3}));
  EXPECT_TRUE(SoftwareOf(3).empty());
  Finish(w);
}

TEST_F(StructureTest, AnItemChangedByAnotherStationIsNotOverwritten) {
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kPentium));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  const rt::WindowId form = Form();
  {
    // Plays the other station: a different field is changed after the form has read the item. The
    // record on file no longer equals what the form started from, and that is what the save
    // detects.
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 3);
    files::Get(HRD, HRD_BY_HID);
    files::SetString(HRD, HRD_SNO, "777");
    files::Put(HRD);
    files::Close(HRD);
  }
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Pentium 4"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().messages().empty());  // warning 38
  Answer(rt::button::Ok);
  // The typed name was not stored. The form stays open after the warning and has to be cancelled.
  EXPECT_EQ(ReadItem(3).name, "Pentium");
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  Finish(w);
}

TEST_F(StructureTest, AnItemWithSubItemsIsNotDeletedOneWithSoftwareGoesWithIt) {
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kPentium));
  ASSERT_TRUE(drv().Press(w, "?BUTTON7"));
  ASSERT_TRUE(drv().Settle());
  // Seagate lies below the Pentium, so the refusal comes at once, with no question and no form.
  EXPECT_EQ(LastText(), "Оборудование содержит вложенное оборудование. Удаление невозможно!");
  EXPECT_EQ(drv().messages().back().caption, "Удаление оборудования");
  Answer(rt::button::Ok);
  EXPECT_TRUE(ReadItem(3).found);
  EXPECT_EQ(Form(), 0u);

  const long hardware = Count(HRD), software = Count(SFT);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kServer));
  ASSERT_TRUE(drv().Press(w, "?BUTTON7"));
  Answer(rt::button::Yes);  // warning 32
  EXPECT_FALSE(ReadItem(7).found);
  EXPECT_EQ(Count(HRD), hardware - 1);
  // Server holds software 2 and 3; both go with the item, and no software of other items does.
  EXPECT_EQ(Count(SFT), software - 2);
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), 6u);
  // Server was the last of seven rows, so the selection falls back to row 6.
  EXPECT_EQ(drv().ReadLong(w, "?LIST2", Prop::Selected), kServer - 1);
  Finish(w);
}

TEST_F(StructureTest, InsertsDeeperThanTheDeepestLevelOrPastTheLastNumberAreRefused) {
  // an item of level 9 and one of level 10, as only a paste can leave them
  std::string id = "0050";
  // Builds one chain from 0050 down, four more characters a level, so level 10 has 40 characters.
  // The records are written directly, which gets round the depth check of the form.
  for (long level = 1; level <= 10; ++level) {
    AddItem({.hid = 100 + level, .id = id, .department = "0010", .name = "L" + std::to_string(level), .level = level});
    id += "0010";
  }
  const rt::WindowId w = OpenTree();
  const auto rows = ListRows(w, "?LIST2");
  for (long level : {9L, 10L}) {
    long row = 0;
    // The rows are found by name because the added chain lies beyond the row constants. "L9" does
    // not occur in "L10", so the two searches cannot meet.
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].text.find("L" + std::to_string(level)) != std::string::npos) row = static_cast<long>(i + 1);
    ASSERT_NE(row, 0);
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", row));
    ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(LastText(), "Достигнута максимальная глубина вложенности оборудования!") << level;
    Answer(rt::button::Ok);
    EXPECT_EQ(Form(), 0u);
  }
  // 9999 is the last number that fits the four characters of a level, so the next insert on the
  // root line has none left.
  SetCounter("H", 9999);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kRoot));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastText(), "Исчерпаны номера оборудования на этом уровне!");
  Answer(rt::button::Ok);
  EXPECT_EQ(Form(), 0u);
  Finish(w);
}

TEST_F(StructureTest, AChildInsertedFromAStaleRowLandsInItsParentsDepartment) {
  // Children of item 0020 are numbered by the counter "H0020". A fresh counter would start at
  // 0010, which Seagate already has; from 10 the next child becomes 00200011.
  SetCounter("H0020", 10);  // the disk has 00200010
  const rt::WindowId w = OpenTree();
  // another station moves the Pentium to the store; this window has not seen it
  {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, 3);
    files::Get(HRD, HRD_BY_HID);
    files::SetString(HRD, HRD_TREE_ID, "0020");
    files::Put(HRD);
    files::Close(HRD);
  }
  // The row still shows the Pentium in department 0010, since this window has not read the list
  // again.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kPentium));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  const rt::WindowId form = Form();
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Клавиатура"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  const StoredItem child = ReadItem(8);
  EXPECT_EQ(child.id, "00200011");
  // The department comes from the parent's stored record and not from the department selected in
  // the window, so parent and child stay together.
  EXPECT_EQ(child.department, "0020");
  EXPECT_EQ(child.level, 2);
  Finish(w);
}

TEST_F(StructureTest, WithoutTheStructureRightNothingIsInsertedChangedOrPasted) {
  // This user lacks the structure right, as the messages below show.
  LogIn("Сидоров");
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kRoot));
  ASSERT_TRUE(drv().Press(w, "?BUTTON5"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(LastText(), "Недостаточно прав: Изменение структуры предприятия");
  Answer(rt::button::Ok);
  EXPECT_EQ(Form(), 0u);
  // The refusal comes before a number is drawn, unlike a cancelled insert, which uses one up.
  EXPECT_EQ(Counter("HRD:HID"), 7);

  const long refresh = Counter(kRefreshCounter);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kPentium));
  ASSERT_TRUE(drv().Press(w, "?BUTTON6"));
  // the change shows the item read-only: nothing can be typed, OK is
  // disabled, and the form says why before anything is typed
  const rt::WindowId form = Form();
  ASSERT_NE(form, 0u);
  EXPECT_FALSE(drv().Type(form, "?HRD:NAME", "Pentium 4"));
  EXPECT_FALSE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().Read(form, "?OK", rt::Prop::Tip), "Недостаточно прав: Изменение структуры предприятия");
  EXPECT_TRUE(drv().IsOpen(form));
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  EXPECT_EQ(ReadItem(3).name, "Pentium");
  // Opening and cancelling the read-only form leaves the refresh counter alone, as nothing was
  // changed.
  EXPECT_EQ(Counter(kRefreshCounter), refresh);

  // a copy needs no right, a paste does
  HardwarePopup(w, kServer, 4);
  EXPECT_EQ(ClipboardQueue.size(), 1u);
  // Messages pile up over the whole test, so the paste is judged by exactly one more than before.
  const std::size_t shown = drv().messages().size();
  HardwarePopup(w, kRoot, 5);
  EXPECT_EQ(drv().messages().size(), shown + 1);
  Answer(rt::button::Ok);
  EXPECT_EQ(ReadItem(7).id, "0040");
  // The refused paste keeps the clipboard, so the item can still be pasted by a user who has the
  // right.
  EXPECT_EQ(ClipboardQueue.size(), 1u);

  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  Answer(rt::button::Ok);
  // The department button is refused as well: the two departments of the fixture are still the
  // only ones.
  EXPECT_EQ(Count(TR), 2);
  Finish(w);
}

// ---- installed software ----------------------------------------------------------------------------------

TEST_F(StructureTest, SoftwareInsertedOnAnItemRowIsDatedTodayAndListedUnderTheItem) {
  // Stands in for the catalogue by leaving entry 2 current in SSFT, from where the form takes it.
  Stand(kCatalogueSelector, [] {
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, 2);
    files::Get(SSFT, SSFT_BY_ID);
  });
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 2));
  ASSERT_EQ(ListRows(w, "?LIST3").front().text, "Компьютер Celeron BUH-1");
  // Row 1 is the line of the item itself, so the new software is attached to item 1.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST3", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON8"));
  const rt::WindowId form = Form("SFT$FORM");
  ASSERT_NE(form, 0u);
  // without a catalogue entry: a beep, and nothing moves
  const long refresh = Counter(kRefreshCounter);
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_TRUE(drv().IsOpen(form));
  // The focus goes to the button that opens the catalogue, which is the input still missing.
  EXPECT_EQ(Focus(form), drv().ControlOf(form, "?BUTTON4"));
  EXPECT_EQ(Counter(kRefreshCounter), refresh);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  EXPECT_EQ(drv().Read(form, "?SSFT:NAME"), "Антивирус");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  // The counter "Soft" stood at 4, so the new record is 5, beside the Office that item 1 already
  // had.
  EXPECT_EQ(SoftwareOf(1), (std::vector<long>{1, 5}));
  {
    rt::BatonLock lock;
    files::Open(SFT, files::kShared);
    files::Clear(SFT);
    files::SetInt(SFT, SFT_ID, 5);
    files::Get(SFT, SFT_BY_ID);
    EXPECT_EQ(files::GetInt(SFT, SFT_DATE_IN), datetime::Today());
    EXPECT_EQ(files::GetInt(SFT, SFT_DATE_REV), datetime::Today());
    // A date of 0 means the software has not been taken out.
    EXPECT_EQ(files::GetInt(SFT, SFT_DATE_OUT), 0);
    files::Close(SFT);
  }
  const auto rows = ListRows(w, "?LIST3");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].text, "Office");
  EXPECT_EQ(rows[2].text, "Антивирус");  // revised today, after the older one
  Finish(w);
}

// ---- departments ---------------------------------------------------------------------------------------------

TEST_F(StructureTest, ADepartmentIsInsertedUnderTheSelectedOneUntilItsNumbersRunOut) {
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_TRUE(drv().messages().empty());
  // There is no form here: pressing the button writes the department at once as the first child of
  // 0010. The name is then typed in the tree window and saved by a second button.
  EXPECT_TRUE(ReadDepartment("00100010").found);
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 2);
  EXPECT_EQ(Focus(w), drv().ControlOf(w, "?TR:NAME"));
  ASSERT_TRUE(drv().Type(w, "?TR:NAME", "Касса"));
  ASSERT_TRUE(drv().Press(w, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("00100010").name, "Касса");

  // Each parent has a counter named "T" and its identifier. At 9999 department 0010 can have no
  // further child.
  SetCounter("T0010", 9999);
  // The insert had moved the selection to the new department, so the parent must be chosen again
  // for its full counter to matter.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_EQ(LastText(), "Исчерпаны номера подразделений на этом уровне!");
  Answer(rt::button::Ok);
  // Two departments of the fixture and Касса; the refused insert added none.
  EXPECT_EQ(Count(TR), 3);
  Finish(w);
}

TEST_F(StructureTest, TheDepthOfADepartmentIsTestedForEveryLayoutOfIdentifiers) {
  // under the enterprise's root "010" identifiers have 3 + 4k characters
  AddDepartment({.id = "010", .name = "Предприятие", .level = 0});
  std::string id = "010";
  for (int k = 1; k <= 9; ++k) {
    id += "0010";
    AddDepartment({.id = id, .name = "Уровень " + std::to_string(k), .level = k});
  }
  // Nine levels below the root give 3 + 9 * 4 = 39 characters, where a department of level 9 in
  // the plain layout has 36. The depth check must refuse both.
  ASSERT_EQ(id.size(), 39u);
  const rt::WindowId w = OpenTree();
  const auto rows = ListRows(w, "?LIST1");
  long deepest = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].text == "Уровень 9") deepest = static_cast<long>(i + 1);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", deepest));
  const long counters = Counter("T" + id);
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_EQ(LastText(), "Достигнута максимальная глубина вложенности подразделений!");
  Answer(rt::button::Ok);
  EXPECT_EQ(Counter("T" + id), counters);  // no counter drawn
  Finish(w);
}

TEST_F(StructureTest, ADepartmentWithSubDepartmentsOrItemsStays) {
  AddDepartment({.id = "00100010", .name = "Касса", .level = 2});
  AddDepartment({.id = "0030", .name = "Архив"});
  const rt::WindowId w = OpenTree();
  // The window opens with the first department selected, and 0010 has both a sub-department and
  // items.
  ASSERT_TRUE(drv().Press(w, "?BUTTON3"));
  Answer(rt::button::Yes);
  EXPECT_EQ(LastText(), "Подразделение содержит вложенные подразделения. Удаление невозможно!");
  Answer(rt::button::Ok);
  EXPECT_EQ(Count(TR), 4);
  // In identifier order the rows are 0010, 00100010, 0020 and 0030, so row 4 is Архив, which is
  // empty and may go. The selection then falls to row 3, the last one left.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 4));
  ASSERT_TRUE(drv().Press(w, "?BUTTON3"));
  Answer(rt::button::Yes);
  EXPECT_FALSE(ReadDepartment("0030").found);
  EXPECT_EQ(drv().ReadLong(w, "?LIST1", Prop::Selected), 3);
  // "Склад" holds an item: the integrity routine refuses and says why
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 3));
  const std::size_t shown = drv().messages().size();
  ASSERT_TRUE(drv().Press(w, "?BUTTON3"));
  Answer(rt::button::Yes);
  // The question is one message, so more than one new message means that a refusal followed it.
  EXPECT_GT(drv().messages().size(), shown + 1);
  if (drv().TopMessageBox() != 0) Answer(rt::button::Ok);
  EXPECT_TRUE(ReadDepartment("0020").found);
  // The refusal is an ordinary message: the program neither shows a stop box nor halts.
  EXPECT_TRUE(drv().stopBoxes().empty());
  EXPECT_TRUE(drv().halts().empty());
  Finish(w);
}

// ---- the clipboard ------------------------------------------------------------------------------------------------

TEST_F(StructureTest, ACutMovesTheItemWithItsSubItemsAndSoftwareIntoAnotherDepartment) {
  // The paste goes under item 0030, whose children are counted by "H0030". From 11 the moved item
  // becomes 00300012.
  SetCounter("H0030", 11);
  const rt::WindowId w = OpenTree();
  const long changes = ClipboardChanges;
  HardwarePopup(w, kPentium, 4);
  ASSERT_EQ(ClipboardQueue.size(), 2u);
  EXPECT_EQ(ClipboardQueue[0].Q_C_NAME, "Компьютер Pentium");
  EXPECT_EQ(ClipboardQueue[1].Q_C_NAME, "Компьютер Seagate");
  EXPECT_EQ(ClipboardQueue[0].Q_C_ICON, 5);
  // The sub-item's level in the clipboard is 1, although its stored level is 2. The icon is kept
  // without its sign: 5 for the stored -5.
  EXPECT_EQ(ClipboardQueue[1].Q_C_TREELEVEL, 1);
  EXPECT_EQ(ClipboardCut, 1);
  EXPECT_EQ(ClipboardChanges, changes + 1);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  // Department 0020 is now selected, so row 2 is its only item, Склад-ПК. Popup choice 5 pastes
  // and choice 4 fills the clipboard.
  HardwarePopup(w, 2, 5);
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  const StoredItem top = ReadItem(3), sub = ReadItem(6);
  EXPECT_EQ(top.id, "00300012");
  EXPECT_EQ(top.level, 2);
  EXPECT_EQ(top.department, "0020");
  // Only the parent's part is replaced: 00200010 under 0020 becomes 003000120010 under 00300012,
  // one level deeper than before.
  EXPECT_EQ(sub.id, "003000120010");
  EXPECT_EQ(sub.level, 3);
  EXPECT_EQ(sub.department, "0020");
  // Software refers to the item by number, and a move keeps the number, so nothing is lost.
  EXPECT_EQ(SoftwareOf(6), (std::vector<long>{4}));
  // A cut can be pasted once; copies stay in the clipboard.
  EXPECT_TRUE(ClipboardQueue.empty());
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), 4u);
  Finish(w);
}

TEST_F(StructureTest, ACutOntoItsOwnSubItemIsRefusedAndKept) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kCeleron, 4);
  ASSERT_EQ(ClipboardQueue.size(), 3u);
  const long counter = Counter("H00100010");
  // The monitor is a part of the Celeron that was cut. Moving the computer there would place it
  // below itself.
  HardwarePopup(w, kMonitor, 5);
  EXPECT_EQ(LastText(), "Нельзя переместить оборудование внутрь самого себя!");
  Answer(rt::button::Ok);
  EXPECT_EQ(ReadItem(1).id, "0010");
  EXPECT_EQ(ReadItem(2).id, "00100010");
  EXPECT_EQ(ClipboardQueue.size(), 3u);
  // The target is tested before an identifier is drawn from its counter, so a refused paste wastes
  // no number.
  EXPECT_EQ(Counter("H00100010"), counter);
  Finish(w);
}

TEST_F(StructureTest, ASubItemAddedAfterTheCutMovesWithItsParent) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kServer, 4);
  ASSERT_EQ(ClipboardQueue.size(), 1u);
  // Added after the cut, so the clipboard does not know it. The paste must find the children on
  // file, or this item would keep the prefix 0040 with no parent.
  AddItem({.hid = 20, .id = "00400010", .department = "0010", .name = "Мышь", .level = 2, .type = "MON"});
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  HardwarePopup(w, kRoot, 5);
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  const StoredItem top = ReadItem(7), sub = ReadItem(20);
  EXPECT_EQ(top.id, "0015");
  EXPECT_EQ(top.department, "0020");
  EXPECT_EQ(sub.id, "00150010");
  EXPECT_EQ(sub.department, "0020");
  EXPECT_EQ(sub.level, 2);
  Finish(w);
}

TEST_F(StructureTest, CopiesPasteAsNewItemsAndStayForTheNextPaste) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kPentium, 4);
  HardwarePopup(w, kPentium, 6);  // to copies
  EXPECT_EQ(ClipboardCut, 0);
  // Turning a cut into copies also clears the computer names, so a copy does not claim the name of
  // the item it was made from.
  EXPECT_EQ(ClipboardQueue[0].Q_C_COMPUTERNAME, "");
  const long hardware = Count(HRD);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  HardwarePopup(w, kRoot, 5);
  HardwarePopup(w, kRoot, 5);
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  // Two pastes of two items each. The first gives items 8 and 9 as 0015 and 00150010, the second
  // starts with item 10 as 0016.
  EXPECT_EQ(Count(HRD), hardware + 4);
  EXPECT_EQ(ClipboardQueue.size(), 2u);
  EXPECT_EQ(ReadItem(8).id, "0015");
  EXPECT_EQ(ReadItem(9).id, "00150010");
  EXPECT_EQ(ReadItem(9).department, "0020");
  EXPECT_EQ(ReadItem(10).id, "0016");
  EXPECT_EQ(ReadItem(8).name, "Pentium");
  EXPECT_TRUE(SoftwareOf(9).empty());  // software is not copied
  EXPECT_EQ(ReadItem(3).id, "0020");   // the original stays
  Finish(w);
}

TEST_F(StructureTest, AThinnedClipboardPastesAsATree) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kCeleron, 4);
  ASSERT_EQ(ClipboardQueue.size(), 3u);
  // the viewer took the monitor out: the cable goes under the computer
  ClipboardQueue.erase(ClipboardQueue.begin() + 1);
  ClipboardCut = 0;
  for (ClipboardEntry& e : ClipboardQueue) e.Q_C_COMPUTERNAME.clear();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  HardwarePopup(w, kRoot, 5);
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  EXPECT_EQ(ReadItem(8).id, "0015");
  // The gap is closed: the cable becomes a direct child, 00150010 at level 2, instead of keeping
  // its old depth of 3.
  EXPECT_EQ(ReadItem(9).id, "00150010");
  EXPECT_EQ(ReadItem(9).level, 2);
  Finish(w);
}

TEST_F(StructureTest, CopiesThatKeptTheirComputerNamesAreRolledBackBeforeTheStopBox) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kServer, 4);
  // The copy keeps the name BUH-3, which the server still has, so the paste fails on the second
  // use of it.
  ClipboardCut = 0;  // as the viewer switches: the names stay
  const long hardware = Count(HRD);
  bool wrote = false;
  rt::SetStopResponder([&](const std::string&) {
    // another station writes the item file while the box waits
    rt::BatonYield away;
    // The write needs a thread of its own, while this one gives up the baton and waits. That it
    // succeeds shows the failed paste was undone before the box opened and no longer holds the
    // item file.
    std::thread station([&] {
      AddItem({.hid = 50, .id = "0090", .department = "0020", .name = "Чужой"});
      wrote = ReadItem(50).found;
    });
    // The join comes before the baton is taken back at the end of the responder; until then the
    // other thread must be able to get it.
    station.join();
    return false;
  });
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  HardwarePopup(w, kRoot, 5);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(LastText(), "Ошибка при вставке из буфера обмена!");
  Answer(rt::button::Ok);
  EXPECT_EQ(Count(HRD), hardware + 1);  // only the other station's item
  // The clipboard survives the failure, so the user can turn the entry into a proper copy and
  // paste again.
  EXPECT_EQ(ClipboardQueue.size(), 1u);
  Finish(w);
}

TEST_F(StructureTest, ACopyOnTheRootLineEmptiesTheClipboard) {
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kServer, 4);
  ASSERT_EQ(ClipboardQueue.size(), 1u);
  const long changes = ClipboardChanges;
  // The root line is no item, so there is nothing to put in the clipboard. What was there is
  // dropped, and the change counter moves as it does for a filled one.
  HardwarePopup(w, kRoot, 4);
  EXPECT_TRUE(ClipboardQueue.empty());
  EXPECT_EQ(ClipboardChanges, changes + 1);
  // and the popup on the root line then offers only the insert
  drv().QueuePopupChoice(0);
  // The right click opens the popup. It was told beforehand to choose nothing, so only its list of
  // entries is examined.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kRoot, rt::key::MouseRight));
  ASSERT_FALSE(drv().popups().empty());
  EXPECT_EQ(drv().popups().back().size(), 1u);
  Finish(w);
}

TEST_F(StructureTest, APasteDeeperThanTheDeepestLevelChangesNothing) {
  std::string id = "0050";
  // A chain of nine levels in department 0020. The Pentium and its Seagate pasted under level 9
  // would come to levels 10 and 11.
  for (long level = 1; level <= 9; ++level) {
    AddItem({.hid = 100 + level, .id = id, .department = "0020", .name = "L" + std::to_string(level), .level = level});
    id += "0010";
  }
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kPentium, 4);  // two levels
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  const auto rows = ListRows(w, "?LIST2");
  long nine = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].text.find("L9") != std::string::npos) nine = static_cast<long>(i + 1);
  HardwarePopup(w, nine, 5);
  EXPECT_EQ(LastText(), "Превышена максимальная глубина вложенности оборудования!");
  Answer(rt::button::Ok);
  // The depth of the whole branch is tested before anything is written: the top item has not
  // moved, and both entries stay in the clipboard for another target.
  EXPECT_EQ(ReadItem(3).id, "0020");
  EXPECT_EQ(ClipboardQueue.size(), 2u);
  Finish(w);
}

}  // namespace
}  // namespace kest::inventory::testing
