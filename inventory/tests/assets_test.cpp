// The asset records of the items: the numbers the station proposes, the
// record written through the item form's tab, and the record following its
// item through a delete and the hardware clipboard.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/procedure_frame.h"
#include "inventory/assets.h"
#include "inventory/item_forms.h"
#include "inventory/searches.h"
#include "inventory/warranty.h"
#include "core/settings_file.h"
#include "inventory/tests/assets_fixture.h"
#include "inventory/tree.h"
#include "platform/datetime/datetime.h"
#include "platform/files/faults.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

// Each run of # takes the counter, zero-padded to the run's length: "INV-####" with 11 gives
// "INV-0011". A counter longer than its run is not cut ("##" with 12345 gives "12345"), several
// runs take the same counter ("A#-B###" with 7 gives "A7-B007"), and a pattern without a run gets
// the counter appended.
TEST(InventoryNumbers, PatternRunsTakeTheCounter) {
  struct Case {
    const char* pattern;
    long n;
    const char* number;
  };
  const Case cases[] = {
      {"#####", 10, "00010"},      {"INV-####", 11, "INV-0011"}, {"##", 12345, "12345"},
      {"A#-B###", 7, "A7-B007"},   {"NOPLACE", 3, "NOPLACE3"},  {"", 42, "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatInventoryNumber(c.pattern, c.n), c.number) << c.pattern;
}

// Item 2 first asks for INV-1, which item 1 holds, and must be refused with nothing stored. The
// same open form then takes a free number, and the result is read back from the file, not from the
// window.
TEST_F(AssetTest, TheTabWritesTheRecordAndRefusesAnotherItemsNumber) {
  const rt::WindowId w = OpenTree();
  const rt::WindowId form = OpenItemForm(w, kMonitor);
  ASSERT_NE(form, 0u);
  EXPECT_EQ(drv().Read(form, "?AST:INVNO"), "INV-2");
  ASSERT_TRUE(drv().Type(form, "?AST:INVNO", "INV-1"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_FALSE(drv().messages().empty());
  EXPECT_EQ(drv().messages().back().caption.empty(), false);
  // The phrase means "by inventory number"; looking for it keeps some other message from passing
  // for this refusal.
  EXPECT_NE(LastText().find("По инвентарному номеру"), std::string::npos) << LastText();
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  EXPECT_TRUE(drv().IsOpen(form)) << "the form stays open with what was typed";
  EXPECT_EQ(ReadAsset(2).number, "INV-2");

  // Typed into the form that was refused, so this also shows that a refusal does not stand in the
  // way of a later save.
  ASSERT_TRUE(drv().Type(form, "?AST:INVNO", "INV-77"));
  ASSERT_TRUE(drv().Type(form, "?AST:DOCUMENT", "Накладная 5"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  const Stored s = ReadAsset(2);
  EXPECT_EQ(s.number, "INV-77");
  EXPECT_EQ(s.document, "Накладная 5");
  // The warranty was not typed here: the date already stored, ten days from today, has to survive
  // a save of other fields.
  EXPECT_EQ(s.warranty, datetime::Today() + 10);
  Finish(w);
}

// A save whose record cannot be written goes back whole, item and record;
// tried again it writes both and is not taken for a change made elsewhere.
TEST_F(AssetTest, ASaveThatFailedIsTriedAgainWithoutAChangeElsewhere) {
  // Refuses the first write to a path ending in "asset.tps" and lets every other operation through
  // by returning 0. Since failed stays set, one write of the save is refused and no more.
  struct FailOnce final : files::Faults {
    int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t) override {
      if (failed || op != files::FaultOp::Write || !path.ends_with("asset.tps")) return 0;
      failed = true;
      return SQLITE_IOERR_WRITE;
    }
    bool failed = false;
  } faults;
  const rt::WindowId w = OpenTree();
  const rt::WindowId form = OpenItemForm(w, kMonitor);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Renamed"));
  ASSERT_TRUE(drv().Type(form, "?AST:DOCUMENT", "new"));
  // Installed only once the form is open and filled in, so that the fault strikes the save and not
  // the reading before it.
  files::SetFaults(&faults);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  // the failure told, then the question whether to try again
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv().Settle());
  // Taken out while the question about trying again still waits, so the second save runs without
  // the hook.
  files::SetFaults(nullptr);
  // Proves that the fault was reached; otherwise the old values below could have another cause.
  EXPECT_TRUE(faults.failed);
  EXPECT_EQ(ReadItem(2).name, "Samsung") << "the item went back with its record";
  EXPECT_EQ(ReadAsset(2).document, "СФ-17");
  // Counted with the question already shown, so an equal count after the retry means that no
  // further box came up, such as one about a change made elsewhere.
  const std::size_t told = drv().messages().size();
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  ASSERT_TRUE(drv().Settle());
  EXPECT_FALSE(drv().IsOpen(form)) << LastText();
  EXPECT_EQ(drv().messages().size(), told) << "nothing more told: " << LastText();
  EXPECT_EQ(ReadItem(2).name, "Renamed");
  EXPECT_EQ(ReadAsset(2).document, "new");
  Finish(w);
}

TEST_F(AssetTest, TheNextNumberIsProposedFromThePattern) {
  ASSERT_TRUE(core::WriteIni(kAssetSection, kInventoryPatternKey, "INV-#", core::SettingsFile));
  SetCounter(kInventoryCounter, 0);  // the next value, 1, is taken by Celeron
  const rt::WindowId w = OpenTree();
  const rt::WindowId form = OpenItemForm(w, kMonitor);
  // Empties the field in the form only. Item 2 still holds INV-2 in the file, so that number
  // counts as taken even for its own item.
  ASSERT_TRUE(drv().Type(form, "?AST:INVNO", ""));
  // With the counter at 0 the candidates are INV-1 and INV-2, both stored, then INV-3, the first
  // one free.
  ASSERT_TRUE(drv().Press(form, "?AST:NEXT"));
  EXPECT_EQ(drv().Read(form, "?AST:INVNO"), "INV-3") << "1 and 2 are held already";
  ASSERT_TRUE(drv().Press(form, "?CANCEL"));
  Finish(w);
}

TEST_F(AssetTest, DeletedWithItsItemKeptByACutCopiedWithoutItsNumber) {
  const rt::WindowId w = OpenTree();
  // a copy of the computer and its monitor, pasted at the top
  HardwarePopup(w, kPc, 4);
  HardwarePopup(w, kPc, 6);
  HardwarePopup(w, 1, 5);
  EXPECT_TRUE(drv().messages().empty()) << LastText();
  // The pasted items are expected under the numbers 3 and 4, each with a record of its own.
  const Stored copy3 = ReadAsset(3), copy4 = ReadAsset(4);
  EXPECT_TRUE(copy3.found);
  EXPECT_TRUE(copy4.found);
  // A number may belong to one item only, so the copy gives it up, while a field that may repeat,
  // like the document, is carried over.
  EXPECT_EQ(copy3.number, "");
  EXPECT_EQ(copy3.document, "СФ-17");
  EXPECT_EQ(ReadAsset(1).number, "INV-1") << "the original keeps its number";

  // the monitor deleted: its record goes with it
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", kMonitor));
  ASSERT_TRUE(drv().Press(w, "?BUTTON7"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().AnswerMessage(rt::button::Yes));
  EXPECT_FALSE(ReadAsset(2).found);
  // Item 1 is looked at too, so that a delete reaching beyond the chosen item would show.
  EXPECT_TRUE(ReadAsset(1).found);
  Finish(w);
}

// Searches at two levels: first ItemsByAssets directly, with a table of criteria, then the search
// window, which has to build such criteria from its controls. Supplier 5 is added beforehand
// because the window offers suppliers by name.
TEST_F(AssetTest, TheSearchFindsItemsByTheirRecords) {
  {
    rt::BatonLock lock;
    files::CreateIfMissing(VND);
    files::Open(VND, files::kShared);
    files::Clear(VND);
    files::SetInt(VND, VND_ID, 5);
    files::SetString(VND, VND_NAME, "Ситилинк");
    files::Add(VND);
    files::Close(VND);
  }
  // The criteria as the table gives them: a table of AssetCriteria itself,
  // with its string member, trips GCC 12's uninitialized-use warning in
  // optimised builds.
  struct Asked {
    // A criterion left at its default is not asked about, so a row of the table names only what it
    // tests.
    const char* number = "";
    long supplier = 0, person = 0, warranty = 0, warrantySign = 0;
    AssetCriteria Criteria() const { return {number, supplier, person, warranty, warrantySign}; }
  };
  struct Case {
    const char* what;
    Asked criteria;
    std::vector<long> found;
  };
  const long today = datetime::Today();
  // Criteria are joined by "or": INV-2 gives item 2, supplier 5 gives item 1, and together they
  // give both. Both warranties end at today + 10, and the comparisons are strict: sign 1 with
  // today + 11 finds both, sign 2 with today + 10 finds neither.
  const Case cases[] = {
      {"number, its beginning, any case", {.number = "inv-"}, {1, 2}},
      {"number, whole", {.number = "INV-2"}, {2}},
      {"number nobody holds", {.number = "INV-3"}, {}},
      {"supplier", {.supplier = 5}, {1}},
      {"a supplier of nothing", {.supplier = 6}, {}},
      {"responsible person", {.person = 2}, {2}},
      {"a person who answers for nothing", {.person = 1}, {}},
      {"warranty ends before", {.warranty = today + 11, .warrantySign = 1}, {1, 2}},
      {"warranty ends after", {.warranty = today + 10, .warrantySign = 2}, {}},
      {"a date without its sign asks nothing", {.warranty = today}, {}},
      {"any of two", {.number = "INV-2", .supplier = 5}, {1, 2}},
  };
  {
    rt::BatonLock lock;
    // ItemsByAssets is called on files opened beforehand. They stay open for the whole table and
    // are closed again before the window is started.
    for (const files::Declaration* d : {&AST, &AVND, &USR_}) {
      files::CreateIfMissing(*d);
      files::Open(*d, files::kShared);
    }
    for (const Case& c : cases) EXPECT_EQ(ItemsByAssets(c.criteria.Criteria()), c.found) << c.what;
    for (const files::Declaration* d : {&AST, &AVND, &USR_}) files::Close(*d);
  }
  // through the window: the accounting tab of the criteria
  drv().Start([] { Find_Hard(""); });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 3));
  ASSERT_TRUE(drv().Type(w, "?D:INVNO", "inv-2"));
  // Runs the search and gives the first column of the result without its padding. The checks are
  // EXPECT because an ASSERT returns without a value, which a lambda returning a vector does not
  // allow.
  auto found = [&] {
    EXPECT_TRUE(drv().Press(w, "?GO"));
    EXPECT_TRUE(drv().Settle());
    std::vector<std::string> names;
    for (const auto& r : drv().Rows(w, "?LIST1")) names.push_back(std::string(text::TrimRight(r.fields.at(0))));
    return names;
  };
  EXPECT_EQ(found(), std::vector<std::string>{"Компьютер Samsung"});
  // the supplier and the person are picked from their directories
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 3));
  // Cleared because criteria are joined by "or": a leftover "inv-2" would keep the Samsung in the
  // supplier's result.
  ASSERT_TRUE(drv().Type(w, "?D:INVNO", ""));
  for (const char* list : {"?D:SUPPLIERTEMP", "?D:PERSONTEMP"})
    EXPECT_EQ(drv().ReadLong(w, list, rt::Prop::Hide), 1) << list << " hidden until its box is ticked";
  ASSERT_TRUE(drv().Press(w, "?D:SUPPLIERON"));
  EXPECT_EQ(drv().ReadLong(w, "?D:SUPPLIERTEMP", rt::Prop::Hide), 0);
  EXPECT_EQ(drv().Read(w, "?D:SUPPLIERTEMP"), "Ситилинк");
  EXPECT_EQ(found(), std::vector<std::string>{"Компьютер Celeron BUH-1"});
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 3));
  // Left on, the supplier would still bring in the Celeron, and the empty result expected below
  // could not come.
  ASSERT_TRUE(drv().Press(w, "?D:SUPPLIERON"));  // off again
  ASSERT_TRUE(drv().Press(w, "?D:PERSONON"));
  EXPECT_EQ(drv().Read(w, "?D:PERSONTEMP"), "Петров") << "the first by surname";
  // Петров is person 1, who answers for nothing in the table above; Сидоров, typed next, is person
  // 2 and leads to item 2.
  EXPECT_EQ(found(), std::vector<std::string>{});
  ASSERT_TRUE(drv().ChooseTab(w, "?SHEET1", 3));
  ASSERT_TRUE(drv().Type(w, "?D:PERSONTEMP", "Сидоров"));
  EXPECT_EQ(found(), std::vector<std::string>{"Компьютер Samsung"});
  ASSERT_TRUE(drv().Press(w, "?CLOSE"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

// Takes Check_Warranty through its conditions in turn: without the right, with it, again on the
// same day, and on the next day as administrator. The messages add up over the test, so the
// expected counts 1, 1 and 2 are running totals.
TEST_F(AssetTest, TheWarrantyWarningComesOnceADayAndListsTheItems) {
  AddItem({.hid = 3, .id = "0020", .department = "0010", .name = "Old", .type = "PC"});
  // AddItem does not write HRD_ARC, so the date is put in afterwards. With yesterday there, item 3
  // stays out of the counts of 2 below.
  ChangeBy(HRD, HRD_HID, 3, HRD_BY_HID, [] { files::SetInt(HRD, HRD_ARC, datetime::Today() - 1); });
  AddAsset(3, "INV-3", 0);  // written off: not counted
  drv().Start(&Check_Warranty);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_TRUE(drv().messages().empty()) << "not without the reference-lists right";
  Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Structure, right::References}}});
  LogIn("Петров");
  const long today = datetime::Today();
  {
    rt::BatonLock lock;
    for (const files::Declaration* d : {&AST, &HRD, &TR}) files::Open(*d, files::kShared);
    EXPECT_EQ(CountWarrantiesEnding(today, today + 30), 2);
    // Both warranties end at today + 10, one day past this period but well inside the one of 30
    // days.
    EXPECT_EQ(CountWarrantiesEnding(today, today + 9), 0) << "the period counts";
    const auto items = WarrantiesEnding(today, today + 30);
    // ASSERT rather than EXPECT, since items[0] below must not be read from an empty vector.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].number, "INV-1");
    EXPECT_EQ(items[0].department, "Бухгалтерия");
    for (const files::Declaration* d : {&AST, &HRD, &TR}) files::Close(*d);
  }
  // Queued before the start, because nothing between Start and WaitAllEnded could answer the box.
  drv().QueueMessageAnswer(rt::button::No);
  drv().Start(&Check_Warranty);
  ASSERT_TRUE(drv().WaitAllEnded());
  ASSERT_EQ(drv().messages().size(), 1u);
  EXPECT_NE(LastText().find("30"), std::string::npos) << LastText();
  EXPECT_NE(LastText().find("2"), std::string::npos) << LastText();
  // The day of the check is kept in the settings; finding today there is what silences the next
  // call.
  EXPECT_EQ(core::GetIniNumber(kAssetSection, kWarrantyCheckedKey, 0, core::SettingsFile), today);
  drv().Start(&Check_Warranty);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(drv().messages().size(), 1u) << "once a day";
  // the next day an administrator, who holds every right, is told too
  ASSERT_TRUE(core::WriteIni(kAssetSection, kWarrantyCheckedKey, today - 1, core::SettingsFile));
  Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Administrator}}});
  LogIn("Петров");
  drv().QueueMessageAnswer(rt::button::No);
  drv().Start(&Check_Warranty);
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(drv().messages().size(), 2u) << "the administrator is warned";

  // the list
  drv().Start(&Browse_Warranty);
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("WARRANTY$WINDOW");
  ASSERT_NE(w, 0u);
  // Item 3, written off, is missing from the list just as it was from the count.
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), 2u);
  ASSERT_TRUE(drv().Press(w, "?CLOSE"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(AssetTest, TheEquipmentListShowsTheNumbersWhenTheStationAsks) {
  const rt::WindowId w = OpenTree();
  // kMonitor counts rows from 1 and the vector from 0, hence the - 1.
  EXPECT_EQ(std::string(text::TrimRight(drv().Rows(w, "?LIST2").at(kMonitor - 1).fields.at(0))).find("INV-2"),
            std::string::npos)
      << "not by default";
  ASSERT_TRUE(drv().Close(w));
  ASSERT_TRUE(core::WriteIni(kAssetSection, kShowInventoryKey, 1L, core::SettingsFile));
  // A fresh window is opened after the setting is written; the test does not ask whether one
  // already open would follow the change.
  const rt::WindowId again = OpenTree();
  EXPECT_NE(drv().Rows(again, "?LIST2").at(kMonitor - 1).fields.at(0).find("[INV-2]"), std::string::npos);
  Finish(again);
}

TEST_F(AssetTest, ARecordChangedElsewhereMeanwhileIsToldAndShownAgain) {
  const rt::WindowId w = OpenTree();
  const rt::WindowId form = OpenItemForm(w, kMonitor);
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Type(form, "?AST:DOCUMENT", "mine"));
  // another station writes the record meanwhile
  ChangeBy(AST, AST_HID, 2, AST_BY_HID, [] { files::SetString(AST, AST_DOCUMENT, "theirs"); });
  drv().QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv().Press(form, "?OK"));
  ASSERT_TRUE(drv().Settle());
  ASSERT_FALSE(drv().messages().empty()) << "the change elsewhere is told";
  EXPECT_TRUE(drv().IsOpen(form));
  // The typed "mine" is dropped in favour of the stored text, so the user sees the other station's
  // change before deciding.
  EXPECT_EQ(drv().Read(form, "?AST:DOCUMENT"), "theirs") << "the record as stored now";
  EXPECT_EQ(ReadAsset(2).document, "theirs");
  // a second OK writes over what is now shown
  ASSERT_TRUE(drv().Type(form, "?AST:DOCUMENT", "mine again"));
  ASSERT_TRUE(drv().Press(form, "?OK"));
  // Showing the record again must also renew what the form compares with, or this OK would be
  // stopped like the first.
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_EQ(ReadAsset(2).document, "mine again");
  Finish(w);
}

}  // namespace
}  // namespace kest::inventory::testing
