// The equipment and software searches as the structure window's user
// meets them, and the clipboard viewer.
#include "inventory/searches.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>

#include "inventory/tests/inventory_fixture.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/files/faults.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// Drives the equipment and software search windows, the structure window that opens them and the
// clipboard viewer, against a small store of two departments, four items and three catalogue
// programs. A test starts a search on its own thread, advances the timer until ?STOP is hidden,
// then reads the result rows or picks one. The department identifier of the picked row comes back
// through picked_, which is settled only once the search thread has ended. The clipboard tests
// share the global queue, its cut flag and its change counter with the windows, so TearDown resets
// the queue and the flag.
std::string ItemIdOf(long hid) { return std::to_string(1000 + hid); }

class SearchTest : public InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    AddDepartment({.id = "0020", .name = "Склад"});
    AddType("PC", "Компьютер", 1, 5);
    AddType("MON", "Монитор", 0, 7);
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Dell Optiplex", .type = "PC", .icon = -5,
             .computer = "PC-1"});
    // Item 2 is a sub-item of item 1: its identifier extends "0010" by four more digits and its
    // level is 2.
    AddItem({.hid = 2, .id = "00100010", .department = "0010", .name = "DELL P2419", .level = 2, .type = "MON"});
    AddItem({.hid = 3, .id = "0020", .department = "0020", .name = "HP ProDesk", .type = "PC", .computer = "PC-12"});
    AddItem({.hid = 4, .id = "0030", .department = "0020", .name = "Samsung", .type = "MON"});
    {
      rt::BatonLock lock;
      files::Open(HRD, files::kShared);
      for (long hid : {3L, 4L}) {
        files::Clear(HRD);
        files::SetInt(HRD, HRD_HID, hid);
        // The stored record is fetched by its key before the two fields are set, so that Put
        // rewrites that row and keeps the name, type and department AddItem gave it.
        files::Get(HRD, HRD_BY_HID);
        files::SetString(HRD, HRD_SNO, hid == 4 ? "SN-77-1" : "");
        // Only item 4 gets a serial number and a write-off date, 1 May 2020; a date of 0 means the
        // item is still in service.
        files::SetInt(HRD, HRD_ARC, hid == 4 ? datetime::DayFromDate(2020, 5, 1) : 0);
        files::Put(HRD);
      }
      files::Close(HRD);
    }
    AddCatalogue(1, "Microsoft Office");
    AddCatalogue(2, "LibreOffice");
    AddCatalogue(3, "Антивирус");
    // The arguments run: installed row, item, catalogue program. Row 2, for example, puts program
    // 1, Microsoft Office, on item 3, which is PC-12.
    AddSoftware(1, 1, 3, 1);
    AddSoftware(2, 3, 1, 1);
    AddSoftware(3, 1, 2, 1);
    AddSoftware(4, 3, 3, 1);
    SetCounter("H", 30);
    SetCounter("HRD:HID", 4);
  }
  // The fault hook and the clipboard are global, so a test that stops half way would otherwise
  // hand them on to the next one.
  void TearDown() override {
    files::SetFaults(nullptr);
    ClipboardQueue.clear();
    ClipboardCut = 1;
    InventoryStation::TearDown();
  }
  // Starts a search on a thread of its own; its answer lands in picked_.
  rt::WindowId Start(bool software, std::string text) {
    // The text and the flag are captured by copy because the search goes on after this function
    // returns. picked_ is assigned only when the window closes, so read it after WaitAllEnded.
    drv().Start([this, software, text] { picked_ = software ? Find_Soft(text) : Find_Hard(text); });
    EXPECT_TRUE(drv().Settle());
    return drv().Find(software ? "P42$WINDOW" : "P21$WINDOW");
  }
  // Lets the timer tick until the search is over; the ticks it took.
  int RunSearch(rt::WindowId w) {
    int ticks = 0;
    // A hidden ?STOP marks the end of a search, so one that never began takes 0 ticks. The limit
    // keeps a search that does not end from hanging the test.
    while (drv().ReadLong(w, "?STOP", Prop::Hide) == 0 && ticks < 100000) {
      EXPECT_TRUE(drv().Advance(10));
      ++ticks;
    }
    return ticks;
  }
  // Fields count from 0. In the equipment search 0 is the item, 2 its department and 4 its number;
  // in the software search 0 is the program, 2 the computer and 3 the department.
  std::vector<std::string> Column(rt::WindowId w, std::size_t field) {
    std::vector<std::string> out;
    for (const rt::ListRow& r : drv().Rows(w, "?LIST1")) out.push_back(std::string(text::TrimRight(r.fields.at(field))));
    return out;
  }
  void Done(rt::WindowId w) {
    // Picking a result closes the window by itself, so ?CLOSE is pressed only while it is still
    // open.
    if (drv().IsOpen(w)) {
      EXPECT_TRUE(drv().Press(w, "?CLOSE"));
    }
    EXPECT_TRUE(drv().WaitAllEnded());
  }
  // count more items named "Dell ..." in the store, in one transaction.
  void AddMany(long count) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Logout(10, {&HRD});
    // Numbers start at 10, clear of the items the tests add by hand. With count 3 the items are
    // 10, 11 and 12, with identifiers "1010", "1011" and "1012", all in department "0020".
    for (long hid = 10; hid < 10 + count; ++hid) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, hid);
      files::SetString(HRD, HRD_ID, ItemIdOf(hid));
      files::SetString(HRD, HRD_TREE_ID, "0020");
      files::SetString(HRD, HRD_NAME, "Dell " + std::to_string(hid));
      files::SetInt(HRD, HRD_TREELEVEL, 1);
      files::Add(HRD);
    }
    files::Commit();
    files::Close(HRD);
  }
  // A value no search returns, to tell a search that has not ended from one closed without a pick,
  // which answers with an empty string.
  std::string picked_ = "<none>";
};

TEST_F(SearchTest, ABlankTextSearchesNothingAndShowsTheCriteria) {
  // Two spaces count as no text: the window opens on its second tab, the criteria, instead of
  // starting to search.
  const rt::WindowId w = Start(false, "  ");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv().Read(w, "", Prop::Text), "Поиск оборудования");
  EXPECT_EQ(drv().ReadLong(w, "?SHEET1", Prop::Selected), 2);
  EXPECT_EQ(drv().Read(w, "?ACTION"), " - ничего не найдено");
  EXPECT_TRUE(drv().Rows(w, "?LIST1").empty());
  EXPECT_EQ(drv().ReadLong(w, "?AGAIN", Prop::Hide), 1);
  Done(w);
  EXPECT_EQ(picked_, "");
}

TEST_F(SearchTest, TheNameIsFoundInAnyCaseInNumberOrderWithTheDepartment) {
  const rt::WindowId w = Start(false, "dell");
  EXPECT_EQ(drv().Read(w, "?ACTION"), "Ищем: dell");
  RunSearch(w);
  // The shown name is built from the type's name, the item's name and the computer name; the
  // monitor has no computer name, so nothing follows its own.
  EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"Компьютер Dell Optiplex PC-1", "Монитор DELL P2419"}));
  EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"Бухгалтерия", "Бухгалтерия"}));
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::Format), "139L(2)|MI~Железо~L(4)@s40@160L(2)~Местоположение~L(4)@s40@");
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, 5), Library(5));
  EXPECT_EQ(drv().Read(w, "?ACTION"), "Ищем: dell - найдено записей:2");
  EXPECT_EQ(drv().ReadLong(w, "?BUTTON1", Prop::Disable), 0);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  ASSERT_TRUE(drv().Press(w, "?BUTTON1"));
  EXPECT_TRUE(drv().WaitAllEnded());
  // The answer is the department of the picked row, not the item's own identifier, which is
  // "00100010" here.
  EXPECT_EQ(picked_, "0010");
}

TEST_F(SearchTest, CriteriaAreAlternativesAndAnItemIsListedOnce) {
  const rt::WindowId w = Start(false, "");
  // No item meets both criteria, so joining them with "and" would leave the list empty. "PC-1" is
  // matched as a part of the name, which is why PC-12 comes too.
  ASSERT_TRUE(drv().Type(w, "?D:COMPUTERNAME", "PC-1"));
  ASSERT_TRUE(drv().Type(w, "?D:SNO", "77"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  // ?GO turns the window back to its first tab, the results.
  EXPECT_EQ(drv().ReadLong(w, "?SHEET1", Prop::Selected), 1);
  RunSearch(w);
  // PC-1 and PC-12 by name, the Samsung by its serial number
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"1", "3", "4"}));
  Done(w);
}

TEST_F(SearchTest, ASearchInTheItemsFoundReadsOnlyThem) {
  const rt::WindowId w = Start(false, "e");  // Dell, DELL, HP ProDesk
  RunSearch(w);
  ASSERT_EQ(Column(w, 4), (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_TRUE(drv().Press(w, "?AGAIN"));
  ASSERT_TRUE(drv().Type(w, "?D:NAME", "D"));  // every one of them, and the Samsung would not
  ASSERT_TRUE(drv().Type(w, "?D:SNO", "77"));  // the Samsung is not among them
  // This choice limits the next search to the rows now listed. It stays on for the searches below,
  // each of which narrows the result of the one before.
  ASSERT_TRUE(drv().Press(w, "?D:TYPEFIND:RADIO5"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  // A search of the whole store would add item 4, whose serial number SN-77-1 contains 77.
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_TRUE(drv().Type(w, "?D:NAME", "ell"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  // The serial criterion is still filled in but matches neither item; "ell" alone keeps 1 and 2
  // and drops HP ProDesk.
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"1", "2"}));
  // nothing found before: nothing to search in
  ASSERT_TRUE(drv().Type(w, "?D:NAME", "zzz"));
  // This search leaves an empty list, so the next one finds no "Dell" although the store holds
  // two.
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  ASSERT_TRUE(drv().Type(w, "?D:NAME", "Dell"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  EXPECT_TRUE(drv().Rows(w, "?LIST1").empty());
  Done(w);
}

TEST_F(SearchTest, TheTypeTheListShowsIsTheTypeSearchedFor) {
  const rt::WindowId w = Start(false, "");
  EXPECT_EQ(drv().ReadLong(w, "?TYPETEMP", Prop::Hide), 1);
  ASSERT_TRUE(drv().Press(w, "?TYPEON"));
  EXPECT_EQ(drv().ReadLong(w, "?TYPETEMP", Prop::Hide), 0);
  EXPECT_EQ(drv().Read(w, "?TYPETEMP"), "Монитор");  // the first in identifier order: MON before PC
  // The name is blank, so the type alone selects: items 2 and 4 are monitors, 1 and 3 computers.
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"2", "4"}));
  ASSERT_TRUE(drv().Type(w, "?TYPETEMP", "Компьютер"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"1", "3"}));
  Done(w);
}

TEST_F(SearchTest, AnItemInServiceNeverMeetsTheDateCriterion) {
  const rt::WindowId w = Start(false, "");
  ASSERT_TRUE(drv().Type(w, "?D:ARC", "01/06/2020"));
  // The choice of comparison appears once a date has been typed.
  EXPECT_EQ(drv().ReadLong(w, "?D:ARCZN", Prop::Hide), 0);
  ASSERT_TRUE(drv().Press(w, "?OPTION1:RADIO3"));  // ">": written off before the date
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  // Item 3 has the date 0, which is less than 1 June 2020, so a plain comparison of numbers would
  // list it as well. Item 4, written off on 1 May, is the one that really comes before the date.
  EXPECT_EQ(Column(w, 4), (std::vector<std::string>{"4"}));
  Done(w);
}

TEST_F(SearchTest, StopKeepsTheResultsSoFar) {
  // Three batches of matching items, so that one tick cannot finish the search and ?STOP has
  // something to interrupt.
  AddMany(3 * kSearchBatch);
  const rt::WindowId w = Start(false, "dell");
  ASSERT_TRUE(drv().Advance(10));
  EXPECT_EQ(drv().ReadLong(w, "?STOP", Prop::Hide), 0);
  ASSERT_TRUE(drv().Press(w, "?STOP"));
  const std::size_t found = drv().Rows(w, "?LIST1").size();
  EXPECT_GT(found, 0u);
  EXPECT_LT(found, static_cast<std::size_t>(3 * kSearchBatch));
  EXPECT_EQ(drv().Read(w, "?ACTION"), "Ищем: dell - найдено записей:" + std::to_string(found));
  ASSERT_TRUE(drv().Advance(10));
  // One more tick adds no rows, which shows that the search has ended and not merely hidden its
  // button.
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), found);
  EXPECT_EQ(drv().ReadLong(w, "?GO", Prop::Disable), 0);
  Done(w);
}

// Fails every read of the item file once armed.
class ItemReadFault : public files::Faults {
 public:
  // A non-zero result makes the file operation fail with that SQLite code; 0 lets it go on. Writes
  // and the reads of other files pass even while armed.
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
    if (armed && op == files::FaultOp::Read && path.find("hard") != std::string_view::npos) return SQLITE_IOERR_READ;
    return 0;
  }
  // Atomic, as the test sets the flag while the reads may run on another thread.
  std::atomic<bool> armed{false};
};

TEST_F(SearchTest, AReadFaultEndsTheSearchWithAWarningAndKeepsTheResults) {
  // The fault picks its file by this part of the path; if the path changed, the fault would never
  // strike and the test would fail for an unclear reason.
  ASSERT_NE(HRD.path->find("hard"), std::string::npos) << *HRD.path;
  AddMany(3 * kSearchBatch);
  const rt::WindowId w = Start(false, "dell");
  ASSERT_TRUE(drv().Advance(10));  // the first batch
  const std::size_t found = drv().Rows(w, "?LIST1").size();
  ASSERT_GT(found, 0u);
  ItemReadFault fault;
  files::SetFaults(&fault);
  // Armed only after the first batch, so that there are results for the failed search to keep.
  fault.armed = true;
  for (int tick = 0; tick < 5 && drv().messages().empty(); ++tick) ASSERT_TRUE(drv().Advance(10));
  fault.armed = false;
  // The fault is a local object, so the hook is removed before the test goes on and the object is
  // gone.
  files::SetFaults(nullptr);
  ASSERT_FALSE(drv().messages().empty());
  // warning 35, the read error
  EXPECT_EQ(drv().messages().back().caption, "Ошибка считывания записи");
  EXPECT_NE(drv().messages().back().text.find("disk I/O error"), std::string::npos) << drv().messages().back().text;
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  EXPECT_EQ(drv().ReadLong(w, "?STOP", Prop::Hide), 1);
  EXPECT_GE(drv().Rows(w, "?LIST1").size(), found);
  // The 2 stands for the Dell items of SetUp, which match too: the full result would be three
  // batches and two more rows, and the failed search must stay below it.
  EXPECT_LT(drv().Rows(w, "?LIST1").size(), static_cast<std::size_t>(3 * kSearchBatch + 2));
  Done(w);
}

TEST_F(SearchTest, TheSoftwareSearchListsEveryInstalledRowOfTheCatalogueName) {
  const rt::WindowId w = Start(true, "office");
  ASSERT_NE(w, 0u);
  RunSearch(w);
  EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"Microsoft Office", "LibreOffice"}));
  // Installed row 2 is Microsoft Office on item 3 (PC-12, "0020") and row 3 is LibreOffice on item
  // 1 (PC-1, "0010").
  EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"PC-12", "PC-1"}));
  EXPECT_EQ(Column(w, 3), (std::vector<std::string>{"Склад", "Бухгалтерия"}));
  EXPECT_EQ(drv().Read(w, "?LIST1", Prop::IconList, kSoftwareIcon), "~app.ico");
  // the catalogue entry the list shows, without a name
  ASSERT_TRUE(drv().Press(w, "?AGAIN"));
  ASSERT_TRUE(drv().Type(w, "?D:NAME", ""));
  ASSERT_TRUE(drv().Press(w, "?TYPEON"));
  EXPECT_EQ(drv().Read(w, "?TYPETEMP"), "LibreOffice");  // first by name
  ASSERT_TRUE(drv().Type(w, "?TYPETEMP", "Антивирус"));
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  EXPECT_EQ(Column(w, 0), (std::vector<std::string>{"Антивирус", "Антивирус"}));
  EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"PC-1", "PC-12"}));
  // in the rows found: the previous results only
  ASSERT_TRUE(drv().Type(w, "?D:NAME", "вирус"));
  ASSERT_TRUE(drv().Press(w, "?D:TYPEFIND:RADIO5"));
  // ?TYPEON is a toggle. Switching the catalogue entry off leaves the name alone as the criterion,
  // and "вирус" is a part of "Антивирус".
  ASSERT_TRUE(drv().Press(w, "?TYPEON"));  // off again
  ASSERT_TRUE(drv().Press(w, "?GO"));
  RunSearch(w);
  EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"PC-1", "PC-12"}));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  // Enter on a row takes it as ?BUTTON1 does; row 2 is PC-12, in department "0020".
  ASSERT_TRUE(drv().Key(w, "?LIST1", rt::key::Enter));
  EXPECT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, "0020");
}

TEST_F(SearchTest, ThePopupOfTheResultsOffersANewSearchTheRowAndClosing) {
  const rt::WindowId w = Start(false, "samsung");
  RunSearch(w);
  // The answer is queued before the click that opens the popup. Choices count from 1, while the
  // entries in popups() count from 0.
  drv().QueuePopupChoice(1);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1, rt::key::MouseRight));
  EXPECT_EQ(drv().ReadLong(w, "?SHEET1", Prop::Selected), 2);
  ASSERT_EQ(drv().popups().back().size(), 3u);
  EXPECT_EQ(drv().popups().back()[0].text, "Новый поиск");
  EXPECT_EQ(drv().popups().back()[1].text, "Перейти к найденному");
  drv().QueuePopupChoice(2);
  // The second entry takes the row and closes the window, so the thread ends without ?CLOSE.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 1, rt::key::MouseRight));
  EXPECT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(picked_, "0020");
}

// ---- from the structure window ----------------------------------------------------------------------

TEST_F(SearchTest, APickedResultSelectsItsDepartmentAClosedSearchLeavesTheSelectedOne) {
  const rt::WindowId tree = OpenTree();
  ASSERT_TRUE(drv().Type(tree, "?FINDHARD", "samsung"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON11"));
  const rt::WindowId find = drv().Find("P21$WINDOW");
  ASSERT_NE(find, 0u);
  RunSearch(find);
  ASSERT_TRUE(drv().ChooseRow(find, "?LIST1", 1));
  ASSERT_TRUE(drv().Press(find, "?BUTTON1"));
  EXPECT_FALSE(drv().IsOpen(find));
  // Row 2 is Склад, the Samsung's department; the tree stood on row 1 until the pick.
  EXPECT_EQ(drv().ReadLong(tree, "?LIST1", Prop::Selected), 2);
  EXPECT_EQ(drv().Read(tree, "?FINDHARD"), "");
  const auto items = drv().Rows(tree, "?LIST2");
  ASSERT_EQ(items.size(), 3u);
  // the found item itself is selected, not only its department
  const long selected = drv().ReadLong(tree, "?LIST2", Prop::Selected);
  // The bounds are checked first because the number, counted from 1, is used below as an index
  // less one.
  ASSERT_GE(selected, 1);
  ASSERT_LE(selected, 3);
  EXPECT_EQ(text::TrimRight(items[static_cast<std::size_t>(selected - 1)].fields.at(0)), "Монитор Samsung");

  // back in the first department: a search that reads the other one, closed
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 1));
  ASSERT_TRUE(drv().Type(tree, "?FINDHARD", "samsung"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON11"));
  const rt::WindowId again = drv().Find("P21$WINDOW");
  RunSearch(again);
  // The search has read the Samsung and its department "0020", while the tree still shows "0010".
  // Saving the department's page next shows which of the two records the window goes on to write.
  ASSERT_TRUE(drv().Press(again, "?CLOSE"));
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 4));
  EXPECT_EQ(drv().Read(tree, "?TR:NAME"), "Бухгалтерия");
  ASSERT_TRUE(drv().Type(tree, "?TR:CAB", "301"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON:13"));
  EXPECT_EQ(ReadDepartment("0010").cab, "301");
  // Had the search left its own record current, the room number or the name of the first
  // department would have landed here.
  EXPECT_EQ(ReadDepartment("0020").cab, "");
  EXPECT_EQ(ReadDepartment("0020").name, "Склад");
  EXPECT_EQ(ReadItem(4).department, "0020");
  EXPECT_EQ(ReadItem(1).department, "0010");
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SearchTest, ADepartmentThatIsNoMoreIsNamed) {
  // The item points at department "0099", which SetUp does not create, so the search finds the
  // item but has no department name to show.
  AddItem({.hid = 9, .id = "0090", .department = "0099", .name = "Потерянный"});
  const rt::WindowId tree = OpenTree();
  ASSERT_TRUE(drv().Type(tree, "?FINDHARD", "Потерян"));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON11"));
  const rt::WindowId find = drv().Find("P21$WINDOW");
  RunSearch(find);
  ASSERT_EQ(Column(find, 2), (std::vector<std::string>{""}));
  ASSERT_TRUE(drv().Press(find, "?BUTTON1"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(drv().messages().back().text, "Не найдено подразделение: 0099");
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  // A department that cannot be found leaves the selection where it was.
  EXPECT_EQ(drv().ReadLong(tree, "?LIST1", Prop::Selected), 1);
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// ---- the clipboard viewer ------------------------------------------------------------------------------------

TEST_F(SearchTest, TheViewerFollowsTheClipboardAndTurnsACutIntoCopies) {
  const rt::WindowId tree = OpenTree();
  drv().Start("View:ClipBoard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId viewer = drv().Find("CLIP$WINDOW");
  ASSERT_NE(viewer, 0u);
  EXPECT_EQ(drv().Read(viewer, "", Prop::Text), "Буфер обмена");
  // The viewer refreshes its list on a timer, so time is advanced before its rows are read.
  ASSERT_TRUE(drv().Advance(1000));
  EXPECT_TRUE(drv().Rows(viewer, "?LIST1").empty());
  drv().QueuePopupChoice(4);  // to the clipboard
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST2", 2, rt::key::MouseRight));
  ASSERT_TRUE(drv().Advance(1000));
  // The row goes to the clipboard with its sub-item, hence two entries: item 1 and, one level
  // below it, item 2.
  ASSERT_EQ(drv().Rows(viewer, "?LIST1").size(), 2u);
  EXPECT_EQ(drv().Rows(viewer, "?LIST1")[1].fields.at(2), "1");
  EXPECT_EQ(drv().Read(viewer, "?LIST1", Prop::IconList, 5), "icon.dll[5]");
  // item 3 on the top entry: the sub-item stays with its level
  drv().QueuePopupChoice(3);
  ASSERT_TRUE(drv().ChooseRow(viewer, "?LIST1", 1, rt::key::MouseRight));
  ASSERT_TRUE(drv().Advance(1000));
  ASSERT_EQ(drv().Rows(viewer, "?LIST1").size(), 1u);
  EXPECT_EQ(drv().Rows(viewer, "?LIST1")[0].fields.at(2), "1");
  // Only item 2, the monitor, is left, still with level 1 although its parent is gone.
  EXPECT_EQ(ClipboardQueue[0].Q_C_HID, 2);
  // item 2: the next paste adds copies; the popup then says so
  drv().QueuePopupChoice(2);
  ASSERT_TRUE(drv().ChooseRow(viewer, "?LIST1", 1, rt::key::MouseRight));
  EXPECT_EQ(ClipboardCut, 0);
  // Choice 0 takes nothing: the popup is opened only to read its entries.
  drv().QueuePopupChoice(0);
  ASSERT_TRUE(drv().ChooseRow(viewer, "?LIST1", 1, rt::key::MouseRight));
  ASSERT_EQ(drv().popups().back().size(), 5u);
  EXPECT_TRUE(drv().popups().back()[1].disabled);
  EXPECT_TRUE(drv().popups().back()[1].checked);  // the toggle shows that copies are pasted now
  EXPECT_EQ(drv().popups().back()[3].text, "В буфере копии оборудования");
  // Counted before the paste, as a move would leave the number of items unchanged and a copy adds
  // one.
  const long hardware = Count(HRD);
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 2));
  drv().QueuePopupChoice(5);
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST2", 1, rt::key::MouseRight));
  EXPECT_TRUE(drv().messages().empty()) << drv().messages().back().text;
  EXPECT_EQ(Count(HRD), hardware + 1);  // a copy of the monitor
  EXPECT_EQ(ReadItem(2).department, "0010");  // the original stays
  // Pasting a copy does not use up the clipboard; the entry stays for another paste.
  EXPECT_EQ(ClipboardQueue.size(), 1u);
  // The fifth entry of the viewer's popup closes it, while the fifth of the tree's item popup,
  // used above, pastes.
  drv().QueuePopupChoice(5);
  ASSERT_TRUE(drv().ChooseRow(viewer, "?LIST1", 1, rt::key::MouseRight));
  EXPECT_FALSE(drv().IsOpen(viewer));
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SearchTest, TheViewerShowsTheAbsoluteIconAndFixedIconsWhenIconsAreOff) {
  ClipboardEntry monitor;
  monitor.Q_C_NAME = "Монитор";
  monitor.Q_C_ICON = -7;  // as an item that takes its type's icon
  ClipboardQueue.push_back(monitor);
  // The queue is filled directly here, so the change counter is raised by hand for the viewer to
  // see a change.
  ++ClipboardChanges;
  drv().Start("View:ClipBoard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId viewer = drv().Find("CLIP$WINDOW");
  ASSERT_TRUE(drv().Advance(1000));
  EXPECT_EQ(drv().Read(viewer, "?LIST1", Prop::IconList, 7), "icon.dll[7]");
  // The sign is dropped for display: -7 becomes slot 7 of the icon list, and the row refers to
  // that slot.
  EXPECT_EQ(drv().Rows(viewer, "?LIST1")[0].fields.at(1), "7");
  ASSERT_TRUE(drv().Close(viewer));
  EXPECT_TRUE(drv().WaitAllEnded());
  // Set before the viewer opens again: the fixed icon is already in slot 2 without a timer tick.
  ShowIcons = 0;
  drv().Start("View:ClipBoard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId plain = drv().Find("CLIP$WINDOW");
  EXPECT_EQ(drv().Read(plain, "?LIST1", Prop::IconList, 2), "icon.dll[60]");
  ASSERT_TRUE(drv().Close(plain));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
