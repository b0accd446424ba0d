// The vendor directory, the software catalogue and the merges of their
// entries and of types, as a user meets them.
#include <sqlite3.h>

#include "core/procedure_frame.h"
#include "inventory/tests/directory_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory {
namespace {

namespace rt = kest::runtime;
using rt::Prop;
using testing::DirectoryStation;
using testing::FaultBy;

constexpr const char* kVendors = "P8$QUICKWINDOW";
constexpr const char* kVendorForm = "P37$FORMWINDOW";
constexpr const char* kCatalogue = "P44$QUICKWINDOW";
constexpr const char* kCatalogueForm = "P34$QUICKWINDOW";
// One window label serves the merges of vendors, catalogue entries and types, so the tests tell
// them apart by title: Text(2015), Text(2010) or Text(2013).
constexpr const char* kMerge = "P1$WINDOW";

class VendorsTest : public DirectoryStation {
 protected:
  rt::WindowId Vendors() { return Open("Browse:Vend", kVendors); }
  rt::WindowId Catalogue() { return Open("Browse:SSoft", kCatalogue); }
  // Reads the stored number of one counter straight from the table. rtrim lets a name padded with
  // blanks match, and a counter without a row gives "" so that the comparison fails instead of
  // indexing an empty vector. The name is pasted into the SQL as it is, so pass a plain literal
  // without quotes.
  std::string Counter(const char* name) {
    auto rows = Query(core::ID, std::string("SELECT \"ID\" FROM data WHERE rtrim(\"NAME\") = '") + name + "'");
    return rows.empty() ? "" : rows[0];
  }
  // The position counts from 1, as ChooseRow does; subtract 1 before using it as an index into
  // Names().
  long Selected(rt::WindowId w) { return drv().ReadLong(w, "?BROWSE:1", Prop::Selected); }
};

// Follows the counter beside the rows. The first insert takes 10; the second form has drawn 11 by
// the time its name is refused, and keeps that number through two refusals until "HP" is stored
// under it.
TEST_F(VendorsTest, EachInsertDrawsOneNumberAndANameLikeAnotherIsRefused) {
  const rt::WindowId list = Vendors();
  ASSERT_NE(list, 0u);
  EXPECT_EQ(drv().Read(list, "", Prop::Text), Text(1969));
  EXPECT_EQ(drv().Read(list, "?CHANGEDIRECT", Prop::Text), Text(2231));
  ASSERT_TRUE(drv().Press(list, "?INSERT:3"));
  rt::WindowId form = drv().Find(kVendorForm);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?VND:NAME", "Dell"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Rows(core::VND, {core::VND_ID, core::VND_NAME}), (std::vector<std::string>{"10|Dell"}));
  EXPECT_EQ(Counter("VEND"), "10");

  // case and a trailing blank make no other name
  ASSERT_TRUE(drv().Press(list, "?INSERT:3"));
  form = drv().Find(kVendorForm);
  ASSERT_TRUE(drv().Type(form, "?VND:NAME", "dell "));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  Box dup = Answer(rt::button::Ok);
  ASSERT_TRUE(dup.shown);
  EXPECT_TRUE(dup.text.ends_with(" ключе По алфавиту")) << dup.text;  // the key named in the interface language
  EXPECT_TRUE(drv().IsOpen(form));
  // A refusal keeps the form and what was typed; the trailing blank of "dell " does not come back
  // when the control is read.
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "dell");
  EXPECT_EQ(Counter("VEND"), "11");
  // a blank name could never be listed: refused, the focus on the name
  ASSERT_TRUE(drv().Type(form, "?VND:NAME", ""));
  // The beep count runs on through the whole test, so it is taken just before the press and the
  // refusal must add exactly one.
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  EXPECT_EQ(Focus(form), drv().ControlOf(form, "?VND:NAME"));
  ASSERT_TRUE(drv().Type(form, "?VND:NAME", "HP"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  // HP gets 11, the number drawn for the refused attempt, so the refusals leave no gap and the
  // counter does not go on to 12.
  EXPECT_EQ(Rows(core::VND, {core::VND_ID, core::VND_NAME}), (std::vector<std::string>{"10|Dell", "11|HP"}));
  EXPECT_EQ(Counter("VEND"), "11");
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell", "HP"}));
}

TEST_F(VendorsTest, AChangeWithoutAnEditWritesNothingAndKeepsTheRowSelected) {
  Vendor(10, "Dell");
  Vendor(11, "HP");
  Vendor(12, "Lenovo");
  // The snapshot takes all columns, not just ID and NAME, so that a write to any other column on
  // an unedited OK would show as a difference below.
  const auto before = Query(core::VND, "SELECT * FROM data ORDER BY _id");
  const rt::WindowId list = Vendors();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  const rt::WindowId form = drv().Find(kVendorForm);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "HP");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(Query(core::VND, "SELECT * FROM data ORDER BY _id"), before);
  // The list must come back to HP in row 2 after the form closes; falling back to the first row
  // would give 1 here.
  EXPECT_EQ(Selected(list), 2);
  EXPECT_TRUE(drv().messages().empty());
  // descending, with the direction's text
  ASSERT_TRUE(drv().Press(list, "?CHANGEDIRECT"));
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Lenovo", "HP", "Dell"}));
  // The button's caption follows the direction: Text(2231) while the list ascends, as the first
  // test reads it on opening, and Text(43) once it descends.
  EXPECT_EQ(drv().Read(list, "?CHANGEDIRECT", Prop::Text), Text(43));
}

TEST_F(VendorsTest, ARowAnotherStationDeletedOpensNoFormAndGoes) {
  Vendor(10, "Dell");
  Vendor(11, "HP");
  Vendor(12, "Lenovo");
  const rt::WindowId list = Vendors();
  // The row goes behind the open list, after its rows were loaded, so row 2 can still be chosen as
  // HP. Pressing Change is what discovers the loss: no form, no message, and the list drops the
  // row.
  Exec(core::VND, "DELETE FROM data WHERE \"ID\" = 11");
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(list, "?CHANGE:3"));
  EXPECT_EQ(drv().Find(kVendorForm), 0u);
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell", "Lenovo"}));
  EXPECT_TRUE(drv().messages().empty());
}

// Runs the same checks on both directories. Each pass closes its form and its list, so the next
// one starts without windows left over.
TEST_F(VendorsTest, AnEmptyDirectoryOffersOnlyTheInsert) {
  for (const bool vendors : {true, false}) {
    const rt::WindowId list = vendors ? Vendors() : Catalogue();
    ASSERT_NE(list, 0u);
    // The merge button has a different name in each list, ?SELECT:3 for vendors and ?CONNECT for
    // the catalogue; the other commands share their names. The first entry is the locator, which
    // is disabled too while there is nothing to find.
    for (const char* use : {vendors ? "?VND:NAME" : "?SSFT:NAME", vendors ? "?SELECT:3" : "?CONNECT", "?CHANGE:3",
                            "?DELETE:3", "?CHANGEDIRECT"})
      EXPECT_EQ(drv().ReadLong(list, use, Prop::Disable), 1) << use;
    // The choice is queued before the right click, so that the menu finds its answer waiting when
    // it opens.
    drv().QueuePopupChoice(0);
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::MouseRight));
    ASSERT_FALSE(drv().popups().empty());
    std::vector<rt::PopupItem> items;
    // Held in a local so that the menu returned by back() outlives the loop over it.
    const auto popups = drv().popups();
    for (const auto& it : popups.back())
      if (!it.separator) items.push_back(it);
    // With separators left out, six commands remain: the insert at index 0, which must be enabled,
    // and indexes 1 to 5, which must not be.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_FALSE(items[0].disabled);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_TRUE(items[i].disabled) << i;
    EXPECT_EQ(items[0].icon, vendors ? "" : "Insert.Ico");
    // The Insert key has to work from the list itself although it has no row to stand on.
    ASSERT_TRUE(drv().Key(list, "?BROWSE:1", rt::key::Insert));
    const rt::WindowId form = drv().Find(vendors ? kVendorForm : kCatalogueForm);
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(drv().Press(form, "?CANCEL"));
    ASSERT_TRUE(drv().Close(list));
  }
}

TEST_F(VendorsTest, TheVendorSelectorOfAnItemWithoutAVendorStartsAtTheFirst) {
  Vendor(10, "Dell");
  Vendor(11, "HP");
  long response = 0;
  long chosen = -1;
  // Plays the part of an item form calling the vendor list as a selector. The answer and the
  // chosen identifier are copied out before the file is closed, and they land in locals of the
  // test, so the test reads them only after WaitAllEnded.
  auto select = [&] {
    core::FileOpen_VND();
    files::Reget(core::VND, files::Position{});
    files::Clear(core::VND);  // the item has no vendor
    core::CallRequest() = core::request::Select;
    Browse_Vend();
    response = core::CallResponse();
    chosen = static_cast<long>(files::GetInt(core::VND, core::VND_ID));
    core::FileClose_VND();
  };
  drv().Start(select);
  ASSERT_TRUE(drv().Settle());
  rt::WindowId list = drv().Find(kVendors);
  EXPECT_EQ(Selected(list), 1);
  ASSERT_TRUE(drv().Press(list, "?CLOSE"));
  ASSERT_TRUE(drv().WaitAllEnded());
  // Closing the selector without a choice answers 2; choosing a row answers 1 and leaves the
  // chosen vendor in the caller's buffer, as the second run shows with 11.
  EXPECT_EQ(response, 2);

  drv().Start(select);
  ASSERT_TRUE(drv().Settle());
  list = drv().Find(kVendors);
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(list, "?SELECT:2"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(response, 1);
  EXPECT_EQ(chosen, 11);
}

// Office (10) has installed rows 1 and 2 and one mapping row, while row 3 belongs to Zip (12) and
// must survive. This shows that the delete goes by the entry and not by the machine, since rows 2
// and 3 share hardware 2.
TEST_F(VendorsTest, DeletingACatalogueEntryTakesItsInstalledRowsAndMappingWithIt) {
  const std::string longName = std::string(40, 'A') + std::string(40, 'B');
  Software(10, "Office");
  Software(11, longName);
  Software(12, "Zip");
  Add(core::SFT, {{core::SFT_ID, std::int64_t{1}}, {core::SFT_HARD_ID, std::int64_t{1}}, {core::SFT_SSOFT_ID, std::int64_t{10}}});
  Add(core::SFT, {{core::SFT_ID, std::int64_t{2}}, {core::SFT_HARD_ID, std::int64_t{2}}, {core::SFT_SSOFT_ID, std::int64_t{10}}});
  Add(core::SFT, {{core::SFT_ID, std::int64_t{3}}, {core::SFT_HARD_ID, std::int64_t{2}}, {core::SFT_SSOFT_ID, std::int64_t{12}}});
  Add(core::HWIZ, {{core::HWIZ_NAME, "MS Office"}, {core::HWIZ_SOFTID, std::int64_t{10}}});
  const rt::WindowId list = Catalogue();
  // the locator takes 40 characters; the 80-character name is found by them
  ASSERT_TRUE(drv().Type(list, "?SSFT:NAME", std::string(40, 'a')));
  EXPECT_EQ(Names(list, "?BROWSE:1")[static_cast<size_t>(Selected(list) - 1)], longName);

  // The rows stand in name order, the A…B name, Office, Zip, which makes Office row 2; the next
  // line checks this before anything is deleted.
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));
  ASSERT_EQ(Names(list, "?BROWSE:1")[1], "Office");
  ASSERT_TRUE(drv().Press(list, "?DELETE:3"));
  Box confirm = Answer(rt::button::Yes);
  ASSERT_TRUE(confirm.shown);
  EXPECT_EQ(drv().Find(kCatalogueForm), 0u) << "the delete opens no window";
  EXPECT_EQ(Rows(core::SSFT, {core::SSFT_ID}), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(Rows(core::SFT, {core::SFT_ID, core::SFT_SSOFT_ID}), (std::vector<std::string>{"3|12"}));
  // The mapping row itself stays. Only its reference is cleared to 0, so the name "MS Office" is
  // still known but points at no catalogue entry.
  EXPECT_EQ(Rows(core::HWIZ, {core::HWIZ_NAME, core::HWIZ_SOFTID}), (std::vector<std::string>{"MS Office|0"}));
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{longName, "Zip"}));
}

// ---- merges ------------------------------------------------------------------------

class MergeTest : public VendorsTest {
 protected:
  // Dell (10) is the source of the vendor merges, with three items (1, 3, 4) and two mapping rows.
  // Those are the 3 and the 2 expected in the question and the summary. HP (12) has one of each,
  // to show that foreign references are not touched, and Dell Inc. (11) starts with none.
  void SetUp() override {
    VendorsTest::SetUp();
    Vendor(10, "Dell");
    Vendor(11, "Dell Inc.");
    Vendor(12, "HP");
    Item("1", "", 0, 10);
    Item("2", "", 0, 12);
    Item("3", "", 0, 10);
    Item("4", "", 0, 10);
    Add(core::HWIZ, {{core::HWIZ_NAME, "DELL"}, {core::HWIZ_VENDID, std::int64_t{10}}});
    Add(core::HWIZ, {{core::HWIZ_NAME, "HEWLETT"}, {core::HWIZ_VENDID, std::int64_t{12}}});
    Add(core::HWIZ, {{core::HWIZ_NAME, "DELL COMPUTERS"}, {core::HWIZ_VENDID, std::int64_t{10}}});
  }
  // The vendor list with the merge window of its first row (Dell).
  rt::WindowId OpenMerge(rt::WindowId& list) {
    list = Vendors();
    EXPECT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 1));
    EXPECT_TRUE(drv().Press(list, "?SELECT:3"));
    return drv().Find(kMerge);
  }
  std::vector<std::string> Items() { return Rows(core::HRD, {core::HRD_ID, core::HRD_VEND_ID}); }
  std::vector<std::string> Mapping() { return Rows(core::HWIZ, {core::HWIZ_NAME, core::HWIZ_VENDID}); }
  const std::vector<std::string> kItems{"1|10", "2|12", "3|10", "4|10"};
  const std::vector<std::string> kMapping{"DELL|10", "HEWLETT|12", "DELL COMPUTERS|10"};
  // A failed merge leaves the files and the list as they were.
  void ExpectNothingMerged(rt::WindowId list) {
    EXPECT_EQ(Items(), kItems);
    EXPECT_EQ(Mapping(), kMapping);
    EXPECT_EQ(Rows(core::VND, {core::VND_ID}), (std::vector<std::string>{"10", "11", "12"}));
    EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell", "Dell Inc.", "HP"}));
  }
};

TEST_F(MergeTest, AMergeMovesEveryReferenceAndDeletesTheSource) {
  rt::WindowId list = 0;
  const rt::WindowId merge = OpenMerge(list);
  ASSERT_NE(merge, 0u);
  EXPECT_EQ(drv().Read(merge, "", Prop::Text), Text(2015));
  EXPECT_EQ(drv().Read(merge, "?VND:NAME"), "Dell");
  // the source is not offered as its own target, and no target is chosen yet
  EXPECT_EQ(drv().Read(merge, "?TEMP", Prop::From), "Dell Inc.|HP");
  EXPECT_EQ(drv().Read(merge, "?TEMP"), "");
  // The progress bar is still hidden here, before a merge has been started.
  EXPECT_EQ(drv().ReadLong(merge, "?PROGRESS1", Prop::Hide), 1);
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  Box none = Answer(rt::button::Ok);
  ASSERT_TRUE(none.shown);
  EXPECT_EQ(none.text, Text(8022));
  EXPECT_EQ(none.caption, Text(2015));
  EXPECT_TRUE(drv().IsOpen(merge));
  EXPECT_EQ(none.icon, rt::icon::Exclamation);
  EXPECT_EQ(Items(), kItems);

  // "No" to the question changes nothing and leaves the window open
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  Box ask = Answer(rt::button::No);
  ASSERT_TRUE(ask.shown);
  // The 3 counts the items of vendor 10 and the 2 its mapping rows, DELL and DELL COMPUTERS; both
  // are counted before anything is moved.
  EXPECT_EQ(ask.text, "\u00ABDell\u00BB " + Text(8010) + " \u00ABDell Inc.\u00BB " + Text(8011) + "|" + Text(8012) +
                          " 3|" + Text(8014) + " 2|" + Text(8015));
  EXPECT_EQ(ask.icon, rt::icon::Question);
  EXPECT_TRUE(drv().IsOpen(merge));
  ExpectNothingMerged(list);

  // The target stays chosen after "No", so a second press asks the same question without typing it
  // again.
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  const auto [question, summary] = ConfirmMerge();
  EXPECT_EQ(question, ask.text);
  EXPECT_EQ(summary, Text(8016) + "|" + Text(8017) + " 3|" + Text(8019) + " 2");
  EXPECT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|11", "2|12", "3|11", "4|11"}));
  EXPECT_EQ(Mapping(), (std::vector<std::string>{"DELL|11", "HEWLETT|12", "DELL COMPUTERS|11"}));
  EXPECT_EQ(Rows(core::VND, {core::VND_ID}), (std::vector<std::string>{"11", "12"}));
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell Inc.", "HP"}));
  // Four boxes in all: the missing target, the question answered "No", and the question and
  // summary of the merge that went through.
  EXPECT_EQ(drv().messages().size(), 4u);
}

// Calls the merge directly, without a list. The buffer is first filled with the source, vendor 10,
// which the merge deletes; afterwards it must hold the target, 12, so that a caller can go on with
// a vendor that exists.
TEST_F(MergeTest, TheCallerFindsTheTargetInItsBufferAfterAMerge) {
  long response = 0;
  long held = 0;
  drv().Start([&] {
    core::FileOpen_VND();
    files::Clear(core::VND);
    files::SetInt(core::VND, core::VND_ID, 10);
    files::Get(core::VND, core::VND_BY_ID);
    core::CallRequest() = core::request::Delete;
    Connect_Vend();
    response = core::CallResponse();
    held = static_cast<long>(files::GetInt(core::VND, core::VND_ID));
    core::FileClose_VND();
  });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId merge = drv().Find(kMerge);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "HP"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(response, 1);
  EXPECT_EQ(held, 12);
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|12", "2|12", "3|12", "4|12"}));
}

// Another station holding the items stops the merge before anything
// changes, with the message of a transaction that cannot begin: held for
// its writing (the rows are counted, the question asked, the transaction
// waited for), or wholly, so that not even the count reads them.
TEST_F(MergeTest, ItemsHeldByAnotherStationStopTheMergeBeforeAnythingChanges) {
  for (const bool wholly : {false, true}) {
    SCOPED_TRACE(wholly ? "held wholly" : "held for writing");
    rt::WindowId list = 0;
    const rt::WindowId merge = OpenMerge(list);
    ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
    // The declared path may carry trailing blanks, and without trimming it the comparison with the
    // path in the fault handler would never match.
    const std::string items = std::string(text::TrimRight(*core::HRD.path));
    FaultBy held([&](files::FaultOp op, std::string_view path, std::int64_t, std::int64_t level) {
      // Levels above SQLITE_LOCK_SHARED are the writing locks. Refusing just those lets the count
      // read the items and the question appear; refusing every level makes the count itself fail,
      // so no question comes.
      return op == files::FaultOp::Lock && path == items && (wholly || level > SQLITE_LOCK_SHARED) ? SQLITE_BUSY : 0;
    });
    // The lock is set up after the window has opened and the target is chosen, so that it meets
    // the merge and not the opening.
    files::SetFaults(&held);
    ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
    if (!wholly) {
      Box question = Answer(rt::button::Yes);
      ASSERT_TRUE(question.shown);
      EXPECT_EQ(question.caption, Text(2015));
      // After "Yes" the merge waits for the held items. Moving the driver's clock on lets that
      // wait run out, and then the message appears; the wholly held pass reaches its message
      // without this step.
      ASSERT_TRUE(drv().Advance(11000));
    }
    Box box = Answer(rt::button::Ok);
    files::SetFaults(nullptr);
    ASSERT_TRUE(box.shown);
    EXPECT_EQ(box.text, Text(8));
    EXPECT_EQ(box.caption, Text(9));
    ASSERT_TRUE(drv().Settle());
    EXPECT_FALSE(drv().IsOpen(merge));
    EXPECT_EQ(Items(), kItems);
    EXPECT_EQ(Mapping(), kMapping);
    EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell", "Dell Inc.", "HP"}));
    // The second pass opens its own list and merge on the same data, which works because the first
    // one has changed nothing.
    ASSERT_TRUE(drv().Close(list));
    ASSERT_TRUE(drv().WaitAllEnded());
  }
}

TEST_F(MergeTest, AFailedWriteRollsEverythingBack) {
  // Items large enough for a page each: the second item's page is refused
  // on its way into the journal.
  Exec(core::HRD, "UPDATE data SET \"REM\" = printf('%.1000c', 'x')");
  const std::string journal = std::string(text::TrimRight(*core::HRD.path)) + "-journal";
  int pages = 0;
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t) {
    // Writes at offset 0 go to the journal's header and are not counted. The second counted write
    // fails with SQLITE_FULL; the counter moves on, so later writes are let through.
    if (op != files::FaultOp::Write || path != journal || offset == 0) return 0;
    return ++pages == 2 ? SQLITE_FULL : 0;
  });
  rt::WindowId list = 0;
  const rt::WindowId merge = OpenMerge(list);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  // Set after the target is chosen, so that the page count starts with the merge's own writes.
  files::SetFaults(&fault);
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ASSERT_TRUE(Answer(rt::button::Yes).shown);
  Box box = Answer(rt::button::Ok);
  files::SetFaults(nullptr);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, MergeErrorText);
  EXPECT_FALSE(box.text.empty());
  // A merge that fails after it has begun shows its own text with an empty caption, unlike one
  // that cannot begin, which shows Text(8) under the caption Text(9).
  EXPECT_EQ(box.caption, "");
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(merge));
  ExpectNothingMerged(list);
}

// If a failed read passed for the end of the rows, the merge would go on to delete the source
// while items still pointed to it. The error must end in a rollback instead.
TEST_F(MergeTest, AReadErrorInAWalkIsAFailedMergeNotTheEndOfTheRows) {
  const std::string items = std::string(text::TrimRight(*core::HRD.path));
  bool inside = false;
  FaultBy fault([&](files::FaultOp op, std::string_view path, std::int64_t offset, std::int64_t amount) {
    if (path != items) return 0;
    // Level 2 is SQLite's reserved lock. The count before the question takes only the shared one,
    // so its reads still succeed and the fault wakes once the merge begins to write.
    if (op == files::FaultOp::Lock && amount >= 2) inside = true;  // the transaction's write lock
    // Reads below offset 1024 still work, so the start of the file with its header can be read and
    // the error strikes further in, where the rows are fetched.
    return inside && op == files::FaultOp::Read && offset >= 1024 ? SQLITE_IOERR_READ : 0;
  });
  rt::WindowId list = 0;
  const rt::WindowId merge = OpenMerge(list);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  files::SetFaults(&fault);
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ASSERT_TRUE(Answer(rt::button::Yes).shown);
  Box box = Answer(rt::button::Ok);
  files::SetFaults(nullptr);
  // Shows that the handler saw the write lock; without this, a failure from some other cause could
  // pass for the one meant here.
  ASSERT_TRUE(inside);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, MergeErrorText);
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(merge));
  ExpectNothingMerged(list);
}

TEST_F(MergeTest, ATargetAnotherStationDeletedIsNotMergedInto) {
  rt::WindowId list = 0;
  const rt::WindowId merge = OpenMerge(list);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  // The target disappears between the choice and the button. The question still comes, since the
  // window keeps its choice, and the loss is noticed after "Yes". Vendor 11 is gone by this delete
  // and not by the merge, so the rows are compared here with 10 and 12 and not through
  // ExpectNothingMerged.
  Exec(core::VND, "DELETE FROM data WHERE \"ID\" = 11");
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ASSERT_TRUE(Answer(rt::button::Yes).shown);
  Box box = Answer(rt::button::Ok);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, "Не могу найти запись");
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(Items(), kItems);
  EXPECT_EQ(Mapping(), kMapping);
  EXPECT_EQ(Rows(core::VND, {core::VND_ID}), (std::vector<std::string>{"10", "12"}));
}

TEST_F(MergeTest, WithoutTheRightNoMergeWindowOpens) {
  // The rights are taken away before the list opens. The list itself still opens and the button
  // can be pressed; the refusal comes as a message in place of the merge window.
  User({});
  rt::WindowId list = 0;
  EXPECT_EQ(OpenMerge(list), 0u);
  Box refused = Answer(rt::button::Ok);
  ASSERT_TRUE(refused.shown);
  EXPECT_EQ(refused.text, Text(1919) + " " + Text(1518));
  EXPECT_EQ(drv().Find(kMerge), 0u);
  EXPECT_EQ(Names(list, "?BROWSE:1"), (std::vector<std::string>{"Dell", "Dell Inc.", "HP"}));
}

// One merge window, three kinds of reference: installed rows for the catalogue, items for the
// types, and a different mapping column for each. The summary names them apart, Text(8018) for
// installed rows and Text(8017) for items.
TEST_F(MergeTest, CatalogueEntriesAndTypesMergeTheirOwnReferences) {
  Software(10, "Office 97");
  Software(11, "Office");
  Add(core::SFT, {{core::SFT_ID, std::int64_t{1}}, {core::SFT_HARD_ID, std::int64_t{1}}, {core::SFT_SSOFT_ID, std::int64_t{10}}});
  Add(core::SFT, {{core::SFT_ID, std::int64_t{2}}, {core::SFT_HARD_ID, std::int64_t{3}}, {core::SFT_SSOFT_ID, std::int64_t{11}}});
  Add(core::HWIZ, {{core::HWIZ_NAME, "OFFICE97"}, {core::HWIZ_SOFTID, std::int64_t{10}}});
  const rt::WindowId list = Catalogue();
  ASSERT_TRUE(drv().ChooseRow(list, "?BROWSE:1", 2));  // Office 97
  ASSERT_TRUE(drv().Press(list, "?CONNECT"));
  rt::WindowId merge = drv().Find(kMerge);
  ASSERT_NE(merge, 0u);
  EXPECT_EQ(drv().Read(merge, "", Prop::Text), Text(2010));
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Office"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  // One installed row moves, not two: row 2 already points at the target 11.
  EXPECT_EQ(ConfirmMerge().second, Text(8016) + "|" + Text(8018) + " 1|" + Text(8019) + " 1");
  EXPECT_EQ(Rows(core::SFT, {core::SFT_ID, core::SFT_SSOFT_ID}), (std::vector<std::string>{"1|11", "2|11"}));
  // The fixture has put three mapping rows in already, so the one added by this test is the last.
  EXPECT_EQ(Rows(core::HWIZ, {core::HWIZ_NAME, core::HWIZ_SOFTID}).back(), "OFFICE97|11");
  EXPECT_EQ(Rows(core::SSFT, {core::SSFT_ID}), (std::vector<std::string>{"11"}));
  ASSERT_TRUE(drv().Close(list));

  // types: the items and the mapping rows move, codes compared without blanks
  Type("10", "ЭЛТ");
  Type("11", "Монитор");
  Item("5", "10", 0);
  // The code with a trailing blank must count as type 10 too; taken literally, it would give 1
  // item in the summary instead of 2 and leave this item pointing at a deleted type.
  Item("6", "10 ", 0);
  Add(core::HWIZ, {{core::HWIZ_NAME, "CRT"}, {core::HWIZ_TYPEID, "10"}});
  const rt::WindowId types = Open("Browse:Type", "P47$QUICKWINDOW");
  ASSERT_TRUE(drv().ChooseRow(types, "?BROWSE:1", 2));  // ЭЛТ
  ASSERT_TRUE(drv().Press(types, "?CONNECT"));
  merge = drv().Find(kMerge);
  ASSERT_NE(merge, 0u);
  EXPECT_EQ(drv().Read(merge, "", Prop::Text), Text(2013));
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Монитор"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  EXPECT_EQ(ConfirmMerge().second, Text(8016) + "|" + Text(8017) + " 2|" + Text(8019) + " 1");
  // Items 1 to 4 come from the fixture without a type and must stay without one; 5 and 6 both end
  // on 11.
  EXPECT_EQ(Rows(core::HRD, {core::HRD_ID, core::HRD_TYPE_ID}), (std::vector<std::string>{"1|", "2|", "3|", "4|", "5|11", "6|11"}));
  EXPECT_EQ(Rows(core::HWIZ, {core::HWIZ_NAME, core::HWIZ_TYPEID}).back(), "CRT|11");
  EXPECT_EQ(Rows(core::TYP, {core::TYP_ID}), (std::vector<std::string>{"11"}));
}

// The fixture adds no types, so this list is empty. Unlike the vendor and catalogue lists, it
// keeps its merge button enabled, and the press itself must report that there is no source.
TEST_F(MergeTest, TheTypeMergeOnAnEmptyListCannotFindItsSource) {
  const rt::WindowId types = Open("Browse:Type", "P47$QUICKWINDOW");
  EXPECT_EQ(drv().ReadLong(types, "?CONNECT", Prop::Disable), 0);
  ASSERT_TRUE(drv().Press(types, "?CONNECT"));
  Box box = Answer(rt::button::Ok);
  ASSERT_TRUE(box.shown);
  EXPECT_EQ(box.text, Text(13));
  EXPECT_EQ(box.caption, Text(9));
  EXPECT_TRUE(drv().Settle());
  EXPECT_EQ(drv().Find(kMerge), 0u);
}

// The import calls the forms as the browses do and takes the new
// identifier from the buffer after an answer 1.
TEST_F(VendorsTest, AnotherCallerFindsTheNewEntryInItsBuffer) {
  struct Result {
    long response = 0;
    std::string id;
  };
  // Runs one form as a foreign caller would and stores its answer in out. A failed ASSERT leaves
  // only this lambda, so the test goes on and then fails on the untouched response 0.
  auto insert = [this](const files::Declaration& file, const char* field, const char* idField, void (*form)(),
                       const char* name, const char* label, Result& out) {
    drv().Start([&file, field, idField, form, name, &out] {
      core::FileOpenCounted(file);
      files::Reget(file, files::Position{});
      files::Clear(file);
      // The name is put into the buffer before the call, and the form must show it rather than
      // start blank.
      files::SetString(file, field, name);
      core::CallRequest() = core::request::Insert;
      form();
      out.response = core::CallResponse();
      // Taken before the file is closed, while the buffer still holds the new row, and trimmed so
      // that it compares with "10".
      out.id = std::string(text::TrimRight(files::GetString(file, idField)));
      core::FileCloseCounted(file);
    });
    ASSERT_TRUE(drv().Settle());
    const rt::WindowId w = drv().Find(label);
    ASSERT_NE(w, 0u) << label;
    EXPECT_EQ(drv().Read(w, file.label == std::string("VND") ? "?VND:NAME" : "?SSFT:NAME"), name);
    ASSERT_TRUE(drv().Press(w, "?OK"));
    ASSERT_TRUE(drv().WaitAllEnded());
  };
  Result vendor, software;
  insert(core::VND, core::VND_NAME, core::VND_ID, &Update_Vend, "Dell", kVendorForm, vendor);
  insert(core::SSFT, core::SSFT_NAME, core::SSFT_ID, &Update_SSoft, "WinZip", kCatalogueForm, software);
  EXPECT_EQ(vendor.response, 1);
  EXPECT_EQ(vendor.id, "10");
  EXPECT_EQ(software.response, 1);
  // Both directories give 10 to their first entry, so the vendor inserted before it has not used
  // up a number of the catalogue.
  EXPECT_EQ(software.id, "10");
  EXPECT_EQ(Rows(core::VND, {core::VND_ID, core::VND_NAME}), (std::vector<std::string>{"10|Dell"}));
  EXPECT_EQ(Rows(core::SSFT, {core::SSFT_ID, core::SSFT_NAME}), (std::vector<std::string>{"10|WinZip"}));
}

// Asset records keep their own supplier reference besides the one in the item. Record 1 must move
// from 10 to 11, or it would point at the deleted vendor; record 2 belongs to HP and keeps 12.
TEST_F(MergeTest, TheSuppliersOfTheAssetRecordsFollowTheMerge) {
  Add(core::AST, {{core::AST_HID, std::int64_t{1}}, {core::AST_VEND_ID, std::int64_t{10}}});
  Add(core::AST, {{core::AST_HID, std::int64_t{2}}, {core::AST_VEND_ID, std::int64_t{12}}});
  rt::WindowId list = 0;
  const rt::WindowId merge = OpenMerge(list);
  ASSERT_NE(merge, 0u);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  EXPECT_FALSE(drv().IsOpen(merge));
  EXPECT_EQ(Rows(core::AST, {core::AST_HID, core::AST_VEND_ID}), (std::vector<std::string>{"1|11", "2|12"}));
  EXPECT_EQ(Rows(core::VND, {core::VND_ID}), (std::vector<std::string>{"11", "12"}));
}

}  // namespace
}  // namespace kest::inventory
