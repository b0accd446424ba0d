// The journals written by the structure window and the forms: each change
// of an item's place and each operation on installed software gets its row
// in the change's own transaction, and a row keeps the names it shows when
// what it names is gone.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "core/integrity.h"
#include "core/journals.h"
#include "core/procedure_frame.h"
#include "inventory/item_forms.h"
#include "inventory/tests/inventory_fixture.h"
#include "inventory/journal_browses.h"
#include "inventory/rights.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/datetime/format.h"
#include "platform/files/faults.h"

namespace kest::inventory::testing {
namespace {

// Rows of the hardware list of "Бухгалтерия", in identifier order.
constexpr long kPentium = 4, kServer = 6;

// The defaulted equality compares each field, so a single EXPECT_EQ on a vector checks the whole
// journal, its order included. The tree fields hold department identifiers and the parent fields
// hold item identifiers. Both are strings of digits, and "0020" occurs in the tests as either.
struct HardRow {
  long operation = 0, hid = 0;
  std::string name, user, oldTree, oldTreeName, newTree, newTreeName, oldParent, newParent, newParentName;
  friend bool operator==(const HardRow&, const HardRow&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HardRow. Without it a failed comparison would print the row's raw bytes.
void PrintTo(const HardRow& r, std::ostream* os) {
  *os << "{op " << r.operation << ", hid " << r.hid << ", " << r.name << ", " << r.user << ", " << r.oldTree << " "
      << r.oldTreeName << " -> " << r.newTree << " " << r.newTreeName << ", parent " << r.oldParent << " -> "
      << r.newParent << " " << r.newParentName << "}";
}
// A dateOut of 0 stands for a row without a removal date.
struct SoftRow {
  long operation = 0, source = 0, hid = 0, sft = 0;
  std::string hardName, treeName, softName;
  long dateOut = 0;
  friend bool operator==(const SoftRow&, const SoftRow&) = default;
};
void PrintTo(const SoftRow& r, std::ostream* os) {
  *os << "{op " << r.operation << ", source " << r.source << ", hid " << r.hid << ", sft " << r.sft << ", "
      << r.hardName << ", " << r.treeName << ", " << r.softName << ", out " << r.dateOut << "}";
}

class JournalWritesTest : public InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    AddDepartment({.id = "0020", .name = "Склад"});
    AddType("PC", "Компьютер", 1, 5);
    AddType("MON", "Монитор", 0, 7);
    // Identifiers grow by four digits a level: Seagate, "00200010", is a sub-item of Pentium,
    // "0020". The list rows in kPentium and kServer depend on these identifiers, so an item added
    // to this department ahead of them shifts both constants.
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .computer = "BUH-1"});
    AddItem({.hid = 2, .id = "00100010", .department = "0010", .name = "Samsung", .level = 2, .type = "MON"});
    AddItem({.hid = 3, .id = "0020", .department = "0010", .name = "Pentium", .type = "PC", .computer = "BUH-2"});
    AddItem({.hid = 6, .id = "00200010", .department = "0010", .name = "Seagate", .level = 2, .type = "PC"});
    AddItem({.hid = 7, .id = "0040", .department = "0010", .name = "Server", .type = "PC", .computer = "BUH-3"});
    AddItem({.hid = 5, .id = "0030", .department = "0020", .name = "Склад-ПК", .type = "PC", .computer = "SKL-1"});
    AddCatalogue(1, "Office");
    AddCatalogue(2, "Антивирус");
    AddSoftware(1, 1, 1, datetime::Today() - 30);
    AddSoftware(2, 7, 1, datetime::Today() - 30);
    AddSoftware(3, 7, 2, datetime::Today() - 29);
    SetCounter("HRD:HID", 7);
    SetCounter("H", 14);
    // The next sub-item under "0030" gets number 12. That is where the "00300012" expected for the
    // pasted Pentium comes from.
    SetCounter("H0030", 11);
    // The next installation recorded by a form therefore gets number 5, which the installation
    // test expects.
    SetCounter("Soft", 4);
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own reset, and the fault object is a local of that
    // test. The pointer has to be dropped here, before the base teardown runs with it still set.
    files::SetFaults(nullptr);
    InventoryStation::TearDown();
  }
  // Every record of a journal in the order of its numbers, each made a row by
  // read() (none when the journal was never written).
  template <class Row>
  static std::vector<Row> JournalRows(const files::Declaration& d, const char* byId, const std::function<Row()>& read) {
    std::vector<Row> out;
    rt::BatonLock lock;
    files::Open(d, files::kShared);
    // A journal that can't be opened counts as one without rows, so a test may expect an empty
    // result before anything has been written.
    if (files::ErrorCode() != 0) return out;
    // Set places the reading ahead of the first record of the key and Next loads the records one
    // by one. read() takes no argument because it finds the current record in the declaration's
    // own buffer.
    files::Set(d, byId);
    for (files::Next(d); files::ErrorCode() == 0; files::Next(d)) out.push_back(read());
    files::Close(d);
    return out;
  }
  std::vector<HardRow> HardRows() {
    return JournalRows<HardRow>(BHR, BHR_BY_ID, [this] {
      // Trailing blanks are cut so that stored strings compare equal to plain literals.
      auto s = [](const char* f) { return std::string(text::TrimRight(files::GetString(BHR, f))); };
      // The values are matched to HardRow's members by position. A member added or moved there
      // needs the same change here, or strings end up silently in the wrong fields.
      HardRow row{static_cast<long>(files::GetInt(BHR, BHR_OPERATION)),
                  static_cast<long>(files::GetInt(BHR, BHR_HARD_ID)),
                  s(BHR_HARD_NAME),
                  s(BHR_USER),
                  s(BHR_OLD_TREE_ID),
                  s(BHR_OLD_TREE_NAME),
                  s(BHR_NEW_TREE_ID),
                  s(BHR_NEW_TREE_NAME),
                  s(BHR_OLD_PARENT),
                  s(BHR_NEW_PARENT),
                  s(BHR_NEW_PARENT_NAME)};
      // Day and station are the same for each row the program writes during a test, so they are
      // checked here and kept out of HardRow. This makes HardRows() unfit for rows that AddMove
      // dates in the past; those tests read the window or call JournalRows themselves.
      EXPECT_EQ(files::GetInt(BHR, BHR_DATE), datetime::Today());
      EXPECT_EQ(s(BHR_STATION), StationName());
      return row;
    });
  }
  std::vector<SoftRow> SoftRows() {
    return JournalRows<SoftRow>(BSF, BSF_BY_ID, [] {
      auto s = [](const char* f) { return std::string(text::TrimRight(files::GetString(BSF, f))); };
      auto n = [](const char* f) { return static_cast<long>(files::GetInt(BSF, f)); };
      // Filled by position as well, in the order of SoftRow's members.
      return SoftRow{n(BSF_OPERATION), n(BSF_SOURCE), n(BSF_HARD_ID), n(BSF_SFT_ID), s(BSF_HARD_NAME),
                     s(BSF_TREE_NAME), s(BSF_SSOFT_NAME), n(BSF_DATE_OUT)};
    });
  }
  void Answer(long button) {
    // The box appears only once the program has worked through the press before it, hence the
    // Settle first. A failed ASSERT in here ends this helper and not the test that called it.
    ASSERT_TRUE(drv().Settle());
    ASSERT_NE(drv().TopMessageBox(), 0u) << "no message box";
    ASSERT_TRUE(drv().AnswerMessage(button));
  }
  // The paste of Pentium (with Seagate) under Склад-ПК.
  void CutPentiumToTheStore(rt::WindowId w) {
    // Choice 4 of the popup cuts and choice 5 pastes. Between them the second department is
    // chosen, so the row 2 of the last call belongs to the store's list, where it is Склад-ПК, and
    // not to the list Pentium was cut from.
    HardwarePopup(w, kPentium, 4);
    ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
    HardwarePopup(w, 2, 5);
  }
};

TEST_F(JournalWritesTest, ACutAndPasteJournalsTheItemAndEachSubItemWithWhereTheyWereAndWent) {
  const rt::WindowId w = OpenTree();
  CutPentiumToTheStore(w);
  EXPECT_EQ(ReadItem(3).department, "0020");
  // Pentium stood at the top, so its old parent is empty and its new one is Склад-ПК, "0030".
  // Seagate stays under Pentium, yet its parent changes from "0020" to "00300012", because the
  // paste gives Pentium a new identifier: "0030" followed by the counter's 11 + 1. The item comes
  // before its sub-item.
  EXPECT_EQ(HardRows(), (std::vector<HardRow>{
                            {hard_operation::Paste, 3, "Pentium", "Петров", "0010", "Бухгалтерия", "0020", "Склад", "",
                             "0030", "Склад-ПК"},
                            {hard_operation::Paste, 6, "Seagate", "Петров", "0010", "Бухгалтерия", "0020", "Склад",
                             "0020", "00300012", "Pentium"},
                        }));
  Finish(w);
}

TEST_F(JournalWritesTest, AJournalThatCannotBeWrittenLeavesThePasteUndone) {
  struct FailJournal : files::Faults {
    // A result other than 0 makes the file operation fail with that SQLite code. The path is
    // tested so that writes to the item file still succeed; the paste then fails at the journal
    // row alone.
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      return op == files::FaultOp::Write && path.ends_with("bhard.tps") ? SQLITE_IOERR_WRITE : 0;
    }
  } faults;
  {
    // made before the fault, so the failure is the row's and not the file's
    rt::BatonLock lock;
    files::Create(BHR);
    files::Close(BHR);
  }
  const rt::WindowId w = OpenTree();
  HardwarePopup(w, kPentium, 4);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  // Set after the cut, so that the paste is the step that meets the failing write.
  files::SetFaults(&faults);
  // The choice is queued before the right click, since the click is what opens the popup that
  // takes it.
  drv().QueuePopupChoice(5);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2, rt::key::MouseRight));
  // How many messages the failure brings is not part of the test. The limit of three keeps a box
  // that comes back again and again from hanging the run.
  for (int i = 0; i < 3 && drv().TopMessageBox() != 0; ++i) ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().Settle());
  files::SetFaults(nullptr);
  // Department, own identifier and the sub-item's identifier are each changed by a successful
  // paste. Finding the old value in all three shows that the item changes were undone together
  // with the missing row.
  EXPECT_EQ(ReadItem(3).department, "0010");
  EXPECT_EQ(ReadItem(3).id, "0020");
  EXPECT_EQ(ReadItem(6).id, "00200010");
  EXPECT_TRUE(HardRows().empty());
  Finish(w);
}

// The item form writes a changed place through the item's update routine:
// here it is called as the form calls it, with the record read watched.
TEST_F(JournalWritesTest, AnItemGivenAnotherDepartmentThroughItsUpdateIsJournaled) {
  // The same department twice: the first pass moves the item from "0010" to "0020", the second
  // writes "0020" over "0020".
  for (const char* department : {"0020", "0020"}) {
    drv().Start([department] {
      ProcedureFrame frame;
      ASSERT_EQ(FileOpen_HRD(), 0);
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, 7);
      files::Watch(HRD);
      files::Get(HRD, HRD_BY_HID);
      // The snapshot belongs between the read and the change. Once the new department is set, the
      // record buffer no longer holds the old one.
      KeySnapshot snapshot = KeySnapshot_Hard();
      files::SetString(HRD, HRD_TREE_ID, department);
      EXPECT_EQ(IntegrityUpdate_Hard(1, snapshot), 0);
      FileClose_HRD();
    });
    // The first pass has to end before the second starts, or the second could still read the old
    // department and be journaled too.
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  EXPECT_EQ(ReadItem(7).department, "0020");
  // the second write left the place as it was: no row
  EXPECT_EQ(HardRows(), (std::vector<HardRow>{{hard_operation::Form, 7, "Server", "Петров", "0010", "Бухгалтерия",
                                               "0020", "Склад", "", "", ""}}));
}

TEST_F(JournalWritesTest, ADeletedItemKeepsItsNameInTheJournalAndItsProgramsGetTheirRows) {
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kServer));
  ASSERT_TRUE(drv().Press(w, "?BUTTON7"));
  Answer(rt::button::Yes);
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(ReadItem(7).found);
  // A deleted item goes nowhere, so the new place is empty while the old one keeps both the
  // identifier and the name.
  EXPECT_EQ(HardRows(), (std::vector<HardRow>{{hard_operation::Delete, 7, "Server", "Петров", "0010", "Бухгалтерия",
                                               "", "", "", "", ""}}));
  // The rows name the item, its department and the program although the item is already gone. Item
  // 7 had installations 2 and 3, and each gets a row of its own.
  EXPECT_EQ(SoftRows(), (std::vector<SoftRow>{
                            {soft_operation::Delete, kByHand, 7, 2, "Server", "Бухгалтерия", "Office", 0},
                            {soft_operation::Delete, kByHand, 7, 3, "Server", "Бухгалтерия", "Антивирус", 0},
                        }));
  Finish(w);
}

TEST_F(JournalWritesTest, SoftwareInstalledRemovedAndDeletedByHandIsJournaled) {
  // Replaces the catalogue window with a procedure that loads program 2 into the SSFT buffer and
  // reports Completed, as if the user had picked that row. The registration outlasts the window,
  // so the test ends by registering the usual procedures again.
  rt::RegisterProcedure(kCatalogueSelector, [] {
    ProcedureFrame frame;
    files::Clear(SSFT);
    files::SetInt(SSFT, SSFT_ID, 2);
    files::Get(SSFT, SSFT_BY_ID);
    frame.response = response::Completed;
  });
  const rt::WindowId w = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET2", 2));
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST3", 1));
  ASSERT_TRUE(drv().Press(w, "?BUTTON8"));
  rt::WindowId form = drv().Find("SFT$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  // Installation 1 comes from SetUp; 5 is the Soft counter's 4 plus one.
  EXPECT_EQ(SoftwareOf(1), (std::vector<long>{1, 5}));

  // the removal date given in the form
  const auto rows = ListRows(w, "?LIST3");
  // List rows count from 1, so 0 can mean "not found". The row is looked up by its text because
  // the place of the new program in the list is not assumed.
  long installed = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (installed == 0 && rows[i].text == "Антивирус") installed = static_cast<long>(i + 1);
  ASSERT_NE(installed, 0);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST3", installed));
  ASSERT_TRUE(drv().Press(w, "?BUTTON9"));
  form = drv().Find("SFT$FORM");
  ASSERT_NE(form, 0u);
  const std::string today = datetime::Format(datetime::Value(std::int64_t{datetime::Today()}), "@d6.").value_or("");
  ASSERT_TRUE(drv().Edit(form, "?SFT:DATE_OUT", today));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  // A form that refused the date would still be open here.
  EXPECT_FALSE(drv().IsOpen(form));

  // Giving an installation a removal date through the form is journaled as Remove, with the date
  // in the row. The Install row before it keeps 0, as journal rows are added and not rewritten.
  const auto journal = SoftRows();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0], (SoftRow{soft_operation::Install, kByHand, 1, 5, "Celeron", "Бухгалтерия", "Антивирус", 0}));
  EXPECT_EQ(journal[1].operation, soft_operation::Remove);
  EXPECT_EQ(journal[1].sft, 5);
  EXPECT_NE(journal[1].dateOut, 0);
  Finish(w);
  RegisterInventoryProcedures();
}

}  // namespace
}  // namespace kest::inventory::testing

namespace kest::inventory::testing {
namespace {

class JournalBrowseTest : public JournalWritesTest {
 protected:
  void SetUp() override {
    JournalWritesTest::SetUp();
    // Петров may read the journals. Сидоров lacks the right of reports: he serves as the second
    // account in the filter tests and as the user who is turned away.
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Structure, right::Reports}},
              {.id = 2, .family = "Сидоров", .password = "", .rights = {right::Structure}}});
    LogIn("Петров");
    // Its identifier continues the store's "0020", which makes it a sub-department and puts it
    // after the store in the tree. The store thus remains row 2 of the department list, as
    // CutPentiumToTheStore needs.
    AddDepartment({.id = "00200010", .name = "Цех", .level = 2});
  }
  // A department as a journal row names it: its TR:ID and the name it had then.
  struct Place {
    const char* id;
    const char* name;
  };
  // Rows of the equipment journal as another station wrote them.
  void AddMove(long id, long date, long hid, const std::string& name, Place from, Place to, long user = 1) {
    {
      rt::BatonLock lock;
      // The journal may not exist yet, as no program operation has to come before this call. The
      // lock is given up at the end of this block, before Write begins.
      files::CreateIfMissing(BHR);
    }
    Write(BHR, [&] {
      files::SetInt(BHR, BHR_ID, id);
      files::SetInt(BHR, BHR_DATE, date);
      // The time grows with the number, 101 for row 1 and 401 for row 4, so rows of the same day
      // also have a definite order.
      files::SetInt(BHR, BHR_TIME, 100 * id + 1);
      files::SetInt(BHR, BHR_OPERATION, hard_operation::Paste);
      files::SetInt(BHR, BHR_HARD_ID, hid);
      files::SetString(BHR, BHR_HARD_NAME, name);
      files::SetString(BHR, BHR_OLD_TREE_ID, from.id);
      files::SetString(BHR, BHR_OLD_TREE_NAME, from.name);
      files::SetString(BHR, BHR_NEW_TREE_ID, to.id);
      files::SetString(BHR, BHR_NEW_TREE_NAME, to.name);
      files::SetInt(BHR, BHR_USR_ID, user);
      files::SetString(BHR, BHR_USER, user == 1 ? "Петров" : "Сидоров");
    });
  }
  std::vector<std::string> Items(rt::WindowId w) {
    std::vector<std::string> out;
    // Column 3 holds the item's name. The names come in the order shown, so comparing them checks
    // the sorting as well as the filter.
    for (const auto& r : drv().Rows(w, "?LIST")) out.push_back(std::string(text::TrimRight(r.fields.at(3))));
    return out;
  }
};

TEST_F(JournalBrowseTest, TheJournalListsNewestFirstAndNarrowsToAnItemADepartmentAnAccountAndAPeriod) {
  const long today = datetime::Today();
  const Place accounting{"0010", "Бухгалтерия"}, store{"0020", "Склад"};
  AddMove(1, today - 10, 3, "Pentium", accounting, store);
  AddMove(2, today - 5, 7, "Server", accounting, store, 2);
  AddMove(3, today - 1, 3, "Pentium", store, accounting);
  // the store was called otherwise then: the row is found by the department, not its name
  AddMove(4, today, 5, "Склад-ПК", {"0020", "Склад N1"}, {"00200010", "Цех"});
  drv().Start("Browse:BHard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("BHARD$BROWSE");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Items(w), (std::vector<std::string>{"Склад-ПК", "Pentium", "Server", "Pentium"}));
  EXPECT_EQ(drv().Rows(w, "?LIST").at(0).fields.at(2), Lang(8712));
  // the pick lists: the departments in the tree's order, indented by level, and the accounts
  const std::string all = Lang(8748);
  // The list is one string with its entries parted by "|". A level 2 department has two blanks in
  // front, and the cases below must give "  Цех" with them to match the entry.
  EXPECT_EQ(drv().Read(w, "?F:DEPT", rt::Prop::From), all + "|Бухгалтерия|Склад|  Цех");
  EXPECT_EQ(drv().Read(w, "?F:USER", rt::Prop::From), all + "|Петров|Сидоров");
  EXPECT_EQ(drv().Read(w, "?F:DEPT"), all);
  EXPECT_EQ(drv().Read(w, "?F:USER"), all);

  struct Case {
    // An empty item and a date of 0 mean that this part of the filter is left open.
    const char* item;
    std::string department;
    std::string account;
    long from, to;
    std::vector<std::string> rows;
  };
  // Both ends of a period count: from today - 6 to today - 1 keeps the rows of today - 5 and today
  // - 1 and drops those of today - 10 and today. A department matches on either side of a move:
  // "Склад" finds rows 1 and 2, which went there, and rows 3 and 4, which left it.
  const Case cases[] = {
      {"3", all, all, 0, 0, {"Pentium", "Pentium"}},
      {"", "  Цех", all, 0, 0, {"Склад-ПК"}},
      {"", all, "Сидоров", 0, 0, {"Server"}},
      {"", all, all, today - 6, today - 1, {"Pentium", "Server"}},
      {"3", "Склад", all, today - 20, today - 2, {"Pentium"}},
      {"", "Склад", all, 0, 0, {"Склад-ПК", "Pentium", "Server", "Pentium"}},
      {"", "Склад", "Петров", 0, 0, {"Склад-ПК", "Pentium", "Pentium"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + "/" + c.department + "/" + c.account);
    // Cleared first, so that no case inherits a value from the one before.
    ASSERT_TRUE(drv().Press(w, "?RESET"));
    ASSERT_TRUE(drv().Edit(w, "?F:ITEM", c.item));
    ASSERT_TRUE(drv().Edit(w, "?F:DEPT", c.department));
    ASSERT_TRUE(drv().Edit(w, "?F:USER", c.account));
    auto date = [](long d) { return d == 0 ? std::string() : datetime::Format(datetime::Value(std::int64_t{d}), "@d6.").value_or(""); };
    ASSERT_TRUE(drv().Edit(w, "?F:FROM", date(c.from)));
    ASSERT_TRUE(drv().Edit(w, "?F:TO", date(c.to)));
    ASSERT_TRUE(drv().Press(w, "?APPLY"));
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(Items(w), c.rows);
  }
  // Reset alone brings back the four rows, without a press of Apply.
  ASSERT_TRUE(drv().Press(w, "?RESET"));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(Items(w).size(), 4u);
  Finish(w);
}

// End shows the journal's oldest rows with the last highlighted, Home its
// newest with the first, also when it is narrowed to an item or a period
// and more rows than a page lie beyond either end.
TEST_F(JournalBrowseTest, EndAndHomeGoToTheOldestAndTheNewestRowOfTheNarrowedJournal) {
  const long today = datetime::Today();
  for (long i = 1; i <= 40; ++i)
    AddMove(i, today - 40 + i, i % 2 == 0 ? 3 : 7, "Item " + std::to_string(i), {"0010", "Бухгалтерия"},
            {"0020", "Склад"});
  drv().Start("Browse:BHard");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("BHARD$BROWSE");
  ASSERT_NE(w, 0u);
  auto selected = [&] {
    const auto rows = drv().Rows(w, "?LIST");
    const long sel = drv().ReadLong(w, "?LIST", rt::Prop::Selected);
    // A highlight outside the rows gives a text that matches no item, so the comparison fails with
    // the row count instead of reading past the end.
    if (sel < 1 || sel > static_cast<long>(rows.size())) return std::string("(none of ") + std::to_string(rows.size()) + ")";
    return std::string(text::TrimRight(rows[static_cast<size_t>(sel - 1)].fields.at(3)));
  };
  auto date = [](long d) { return datetime::Format(datetime::Value(std::int64_t{d}), "@d6.").value_or(""); };
  struct Case {
    const char* item;
    long from, to;
    const char* newest;
    const char* oldest;
  };
  // The period from today - 35 to today - 10 covers rows 5 to 30. Narrowed to item 3, which has
  // the even rows, it runs from 30 down to 6.
  const Case cases[] = {
      {"", 0, 0, "Item 40", "Item 1"},
      {"3", 0, 0, "Item 40", "Item 2"},
      {"7", 0, 0, "Item 39", "Item 1"},
      {"", today - 35, today - 10, "Item 30", "Item 5"},
      {"3", today - 35, today - 10, "Item 30", "Item 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("item ") + c.item + ", from " + std::to_string(c.from));
    ASSERT_TRUE(drv().Press(w, "?RESET"));
    ASSERT_TRUE(drv().Edit(w, "?F:ITEM", c.item));
    ASSERT_TRUE(drv().Edit(w, "?F:FROM", c.from == 0 ? std::string() : date(c.from)));
    ASSERT_TRUE(drv().Edit(w, "?F:TO", c.to == 0 ? std::string() : date(c.to)));
    ASSERT_TRUE(drv().Press(w, "?APPLY"));
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(selected(), c.newest);
    ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::End));
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(selected(), c.oldest) << "End";
    // End has to show a page of rows and not the oldest one by itself.
    EXPECT_GT(drv().Rows(w, "?LIST").size(), 1u) << "End";
    ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Home));
    ASSERT_TRUE(drv().Settle());
    EXPECT_EQ(selected(), c.newest) << "Home";
  }
  Finish(w);
}

TEST_F(JournalBrowseTest, TheItemPopupOpensTheItemsOwnJournal) {
  const rt::WindowId tree = OpenTree();
  CutPentiumToTheStore(tree);
  // Number 100 stays clear of the numbers the paste has just used. The row belongs to another
  // item, and so does Seagate's from the paste; neither may appear in Pentium's journal.
  AddMove(100, datetime::Today() - 3, 7, "Server", {"0020", "Склад"}, {"0010", "Бухгалтерия"});
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 2));
  const auto rows = ListRows(tree, "?LIST2");
  long pentium = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].text.find("Pentium") != std::string::npos) pentium = static_cast<long>(i + 1);
  ASSERT_NE(pentium, 0);
  HardwarePopup(tree, pentium, 8);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("BHARD$BROWSE");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Items(w), (std::vector<std::string>{"Pentium"}));
  // The popup hands over the item's identifier as an ordinary filter value, so the user sees what
  // the list is narrowed to.
  EXPECT_EQ(drv().Read(w, "?F:ITEM"), "3");
  ASSERT_TRUE(drv().Close(w));
  Finish(tree);
}

TEST_F(JournalBrowseTest, NoOneChangesOrDeletesAJournalRowFromItsWindowAnAdministratorIncluded) {
  {
    rt::BatonLock lock;
    Accounts({{.id = 1, .family = "Админ", .password = "", .rights = {right::Administrator, right::Reports}}});
  }
  LogIn("Админ");
  AddMove(1, datetime::Today() - 2, 3, "Pentium", {"0010", "Бухгалтерия"}, {"0020", "Склад"});
  AddMove(2, datetime::Today() - 1, 7, "Server", {"0010", "Бухгалтерия"}, {"0020", "Склад"});
  // every row as stored: number, day, item and where it went
  auto stored = [] {
    // Read from the file and not from the window, so a change that the list does not show would be
    // noticed too.
    return JournalRows<std::string>(BHR, BHR_BY_ID, [] {
      return std::to_string(files::GetInt(BHR, BHR_ID)) + " " + std::to_string(files::GetInt(BHR, BHR_DATE)) + " " +
             std::string(text::TrimRight(files::GetString(BHR, BHR_HARD_NAME))) + " " +
             std::string(text::TrimRight(files::GetString(BHR, BHR_NEW_TREE_ID)));
    });
  };
  const std::vector<std::string> before = stored();
  ASSERT_EQ(before.size(), 2u);
  for (const auto& [journal, label] : {std::pair{"Browse:BHard", "BHARD$BROWSE"}, std::pair{"Browse:BSoft", "BSOFT$BROWSE"}}) {
    SCOPED_TRACE(journal);
    drv().Start(journal);
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find(label);
    ASSERT_NE(w, 0u);
    // the window's buttons narrow, clear, close and help: none writes
    std::vector<std::string> buttons;
    {
      // The controls are read straight from the runtime's window and not through the driver, so
      // the lock is taken here.
      rt::BatonLock lock;
      for (const rt::ControlState& c : rt::FindWindow(w)->controls())
        if (c.type == rt::ControlType::Button) buttons.push_back(c.use);
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"?APPLY", "?RESET", "?CLOSE", "?HELP"}));
    const std::size_t rows = drv().Rows(w, "?LIST").size();
    // The key and mouse checks need a row to act on. Nothing in this test writes to the software
    // journal, so for it the buttons are what is checked.
    if (rows > 0) {
      // the keys and clicks that change or delete a row in other lists
      for (const rt::KeyCode k : {rt::key::Insert, rt::key::Delete, rt::key::Enter, rt::key::CtrlEnter}) {
        // Chosen anew for each key, in case the key before moved the highlight.
        ASSERT_TRUE(drv().ChooseRow(w, "?LIST", 1));
        ASSERT_TRUE(drv().Key(w, "?LIST", k));
        ASSERT_TRUE(drv().Settle());
        EXPECT_EQ(drv().Top(), w) << "a key opened a window: " << k;
        EXPECT_EQ(drv().TopMessageBox(), 0u);
      }
      ASSERT_TRUE(drv().ChooseRow(w, "?LIST", 1, rt::key::MouseLeftDouble));
      ASSERT_TRUE(drv().Settle());
      EXPECT_EQ(drv().Top(), w);
      // its popup menu offers the filter's two buttons and nothing else
      const std::size_t shown = drv().popups().size();
      ASSERT_TRUE(drv().ChooseRow(w, "?LIST", 1, rt::key::MouseRight));
      ASSERT_TRUE(drv().Settle());
      ASSERT_EQ(drv().popups().size(), shown + 1);
      std::vector<std::string> offered;
      const auto popups = drv().popups();
      for (const rt::PopupItem& item : popups.back()) offered.push_back(item.text);
      EXPECT_EQ(offered, (std::vector<std::string>{Lang(8722), Lang(8723)}));
      EXPECT_EQ(drv().Rows(w, "?LIST").size(), rows);
    }
    Finish(w);
  }
  EXPECT_EQ(stored(), before);
}

TEST_F(JournalBrowseTest, ReadingAJournalNeedsTheRightOfRunningReports) {
  LogIn("Сидоров");
  for (const char* journal : {"Browse:BHard", "Browse:BSoft"}) {
    SCOPED_TRACE(journal);
    drv().Start(journal);
    ASSERT_TRUE(drv().Settle());
    // Both windows are looked for on each pass, whichever journal was started.
    EXPECT_EQ(drv().Find("BHARD$BROWSE"), 0u);
    EXPECT_EQ(drv().Find("BSOFT$BROWSE"), 0u);
    ASSERT_NE(drv().TopMessageBox(), 0u);
    EXPECT_NE(drv().messages().back().text.find(RightName(right::Reports)), std::string::npos);
    // The procedure waits on its message; it has to be answered before the procedure can end and
    // the next journal be tried.
    ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
}

}  // namespace
}  // namespace kest::inventory::testing
