// The directories as the selectors of the item and software forms: what a
// user does in them on the form's thread (a type's new icon re-stamped, a
// merge) rewrites other records of the form's file, and the form still
// saves its own record as the user left it.
#include <gtest/gtest.h>

#include "inventory/directories.h"
#include "inventory/tests/inventory_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// The number the icon picker answers with. No record of the fixture uses 9, so a stored -9 can
// only come from a type whose icon was picked during the test.
long g_icon = 9;
long PickIcon() { return g_icon; }

// Two types and four items laid out to tell a followed icon from a chosen one. Items 2 and 3 hold
// -7, the negated icon of their type MON, and follow it. Item 4 has the same type with an icon of
// its own, 3, and item 1 is a PC with its own icon 12.
class SelectorsTest : public InventoryStation {
 protected:
  void SetUp() override {
    InventoryStation::SetUp();
    // The tests save items and also change or merge directory entries, so the account gets both
    // rights.
    Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Structure, right::References}}});
    LogIn("Петров");
    {
      rt::BatonLock lock;
      for (const files::Declaration* d : {&TTYP, &VND, &HWIZ}) files::Create(*d);
    }
    AddDepartment({.id = "0010", .name = "Бухгалтерия"});
    // The group that AddKindedType refers to through TYP_TYPES; its number must stay 10 in both
    // places.
    Write(TTYP, [] {
      files::SetInt(TTYP, TTYP_ID, 10);
      files::SetString(TTYP, TTYP_NAME, "Техника");
    });
    AddKindedType("PC", "Компьютер", 1, 5);
    AddKindedType("MON", "Монитор", 0, 7);
    AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .icon = 12,
             .computer = "BUH-1"});
    AddItem({.hid = 2, .id = "0020", .department = "0010", .name = "Samsung", .type = "MON", .icon = -7});
    AddItem({.hid = 3, .id = "0030", .department = "0010", .name = "LG", .type = "MON", .icon = -7});
    AddItem({.hid = 4, .id = "0040", .department = "0010", .name = "Dell", .type = "MON", .icon = 3});
    // Choosing an icon in the type form now returns g_icon at once, with no picker window for the
    // test to drive.
    SetIconPicker(&PickIcon);
  }
  void TearDown() override {
    SetIconPicker(nullptr);
    InventoryStation::TearDown();
  }
  void AddKindedType(const std::string& id, const std::string& name, int software, long icon) {
    Write(TYP, [&] {
      files::SetString(TYP, TYP_ID, id);
      files::SetString(TYP, TYP_NAME, name);
      files::SetInt(TYP, TYP_SOFTREQUIRED, software);
      files::SetInt(TYP, TYP_ICON, icon);
      files::SetInt(TYP, TYP_TYPES, 10);
    });
  }
  void AddVendor(long id, const std::string& name) {
    Write(VND, [&] {
      files::SetInt(VND, VND_ID, id);
      files::SetString(VND, VND_NAME, name);
    });
  }
  // The record is read by its key before the change, because Put rewrites the record that Get made
  // current; the item's other fields survive that way.
  void SetVendor(long hid, long vendor) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::Get(HRD, HRD_BY_HID);
    files::SetInt(HRD, HRD_VEND_ID, vendor);
    files::Put(HRD);
    files::Close(HRD);
  }
  // Reads the stored record, not the form, so it shows what a save really wrote; 0 means the item
  // has no vendor.
  long VendorOf(long hid) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::Get(HRD, HRD_BY_HID);
    const long v = static_cast<long>(files::GetInt(HRD, HRD_VEND_ID));
    files::Close(HRD);
    return v;
  }
  std::string Serial(long hid) {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Clear(HRD);
    files::SetInt(HRD, HRD_HID, hid);
    files::Get(HRD, HRD_BY_HID);
    const std::string s(text::TrimRight(files::GetString(HRD, HRD_SNO)));
    files::Close(HRD);
    return s;
  }
  // The tree with the item form of Celeron (the first item row).
  rt::WindowId OpenItem(rt::WindowId& tree) {
    tree = OpenTree();
    // Row 1 is the department's root line, so Celeron is row 2. These are EXPECTs because an
    // ASSERT cannot be used in a function that returns a value; callers see a failure as a form id
    // of 0.
    EXPECT_TRUE(drv().ChooseRow(tree, "?LIST2", 2));
    EXPECT_TRUE(drv().Press(tree, "?BUTTON6"));
    return drv().Find("HRD$FORM");
  }
  // Gives the 1-based row number ChooseRow takes, for the first row whose field matches once
  // trailing blanks are cut, or 0 when none does. The column counts from 0: type names are in
  // column 2 of their list.
  long Row(rt::WindowId w, const char* list, const std::string& name, size_t column = 0) {
    const auto rows = drv().Rows(w, list);
    for (size_t i = 0; i < rows.size(); ++i)
      if (column < rows[i].fields.size() && text::TrimRight(rows[i].fields[column]) == name) return static_cast<long>(i) + 1;
    return 0;
  }
};

TEST_F(SelectorsTest, AReStampFromTheTypeSelectorLeavesTheItemFormItsRecord) {
  rt::WindowId tree = 0;
  const rt::WindowId form = OpenItem(tree);
  ASSERT_NE(form, 0u);
  // Name and serial number are typed before the selector opens, so they exist only in the form
  // while the selector rewrites other records of HRD.
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Celeron 2"));
  ASSERT_TRUE(drv().Type(form, "?HRD:SNO", "SN-1"));
  ASSERT_TRUE(drv().Press(form, "?B4"));
  const rt::WindowId types = drv().Find("P47$QUICKWINDOW");
  ASSERT_NE(types, 0u);
  EXPECT_EQ(drv().ReadLong(types, "?SELECT:2", Prop::Hide), 0);
  // another type, its icon changed: the items that follow it are re-stamped
  const long monitor = Row(types, "?BROWSE:1", "Монитор", 2);
  ASSERT_NE(monitor, 0);
  ASSERT_TRUE(drv().ChooseRow(types, "?BROWSE:1", monitor));
  ASSERT_TRUE(drv().Press(types, "?CHANGE:3"));
  const rt::WindowId typeForm = drv().Find("P35$QUICKWINDOW");
  ASSERT_NE(typeForm, 0u);
  ASSERT_TRUE(drv().Press(typeForm, "?BUTTON4"));
  // Saving the type turns its icon from 7 to 9 and rewrites the items holding -7 to -9. Item 4
  // keeps 3, since a positive icon does not follow the type.
  ASSERT_TRUE(drv().Press(typeForm, "?OK"));
  EXPECT_FALSE(drv().IsOpen(typeForm));
  EXPECT_EQ(ReadItem(2).icon, -9);
  EXPECT_EQ(ReadItem(3).icon, -9);
  EXPECT_EQ(ReadItem(4).icon, 3);
  // The row is looked up again because the list may have been rebuilt after the change.
  ASSERT_TRUE(drv().ChooseRow(types, "?BROWSE:1", Row(types, "?BROWSE:1", "Монитор", 2)));
  ASSERT_TRUE(drv().Press(types, "?SELECT:2"));
  EXPECT_FALSE(drv().IsOpen(types));
  EXPECT_EQ(drv().Read(form, "?TYP:NAME"), "Монитор");
  EXPECT_EQ(drv().Read(form, "?HRD:NAME"), "Celeron 2");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  EXPECT_TRUE(drv().messages().empty()) << drv().messages().back().text;
  const StoredItem mine = ReadItem(1);
  EXPECT_EQ(mine.name, "Celeron 2");
  EXPECT_EQ(mine.type, "MON");
  // Item 1 went from PC to MON, yet 12 is positive and so is not replaced by -9.
  EXPECT_EQ(mine.icon, 12) << "an icon the user chose stays";
  // The identifier and computer name were not touched in the form. A value from item 2 or 3 here
  // would mean the form had saved over a record left behind by the re-stamp.
  EXPECT_EQ(mine.id, "0010");
  EXPECT_EQ(mine.computer, "BUH-1");
  EXPECT_EQ(Serial(1), "SN-1");
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SelectorsTest, TheVendorSelectorOfAnItemWithoutAVendor) {
  AddVendor(10, "Dell");
  AddVendor(11, "HP");
  rt::WindowId tree = 0;
  rt::WindowId form = OpenItem(tree);
  ASSERT_TRUE(drv().Press(form, "?B5"));
  rt::WindowId vendors = drv().Find("P8$QUICKWINDOW");
  ASSERT_NE(vendors, 0u);
  // With no vendor to look up, the list starts on its first row. Closing it without a choice must
  // not take that row as the answer.
  EXPECT_EQ(drv().ReadLong(vendors, "?BROWSE:1", Prop::Selected), 1);
  ASSERT_TRUE(drv().Press(vendors, "?CLOSE"));
  EXPECT_FALSE(drv().IsOpen(vendors));
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(VendorOf(1), 0);

  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST2", 2));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON6"));
  form = drv().Find("HRD$FORM");
  ASSERT_TRUE(drv().Press(form, "?B5"));
  vendors = drv().Find("P8$QUICKWINDOW");
  // The vendors are listed as Dell, HP, so row 2 is vendor 11.
  ASSERT_TRUE(drv().ChooseRow(vendors, "?BROWSE:1", 2));
  ASSERT_TRUE(drv().Press(vendors, "?SELECT:2"));
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "HP");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_EQ(VendorOf(1), 11);
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SelectorsTest, AMergeFromTheVendorSelectorLeavesTheItemFormItsRecord) {
  AddVendor(10, "Dell");
  AddVendor(11, "Dell Inc.");
  AddVendor(12, "HP");
  // The form's item has a vendor outside the merge, so its later change to 11 can only come from
  // the selection, while items 2 and 3 must be moved by the merge itself.
  SetVendor(1, 12);
  SetVendor(2, 10);
  SetVendor(3, 10);
  rt::WindowId tree = 0;
  const rt::WindowId form = OpenItem(tree);
  ASSERT_TRUE(drv().Type(form, "?HRD:NAME", "Celeron 3"));
  ASSERT_TRUE(drv().Press(form, "?B5"));
  const rt::WindowId vendors = drv().Find("P8$QUICKWINDOW");
  ASSERT_NE(vendors, 0u);
  ASSERT_TRUE(drv().ChooseRow(vendors, "?BROWSE:1", 1));  // Dell
  ASSERT_TRUE(drv().Press(vendors, "?SELECT:3"));
  const rt::WindowId merge = drv().Find("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Dell Inc."));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  EXPECT_FALSE(drv().IsOpen(merge));
  // Vendor 10 was merged into 11, which also takes Dell off the list; that is why row 1 below is
  // now Dell Inc.
  EXPECT_EQ(VendorOf(2), 11);
  EXPECT_EQ(VendorOf(3), 11);
  ASSERT_TRUE(drv().ChooseRow(vendors, "?BROWSE:1", 1));  // Dell Inc.
  ASSERT_TRUE(drv().Press(vendors, "?SELECT:2"));
  EXPECT_EQ(drv().Read(form, "?VND:NAME"), "Dell Inc.");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  // the merge's question and summary, nothing after them
  EXPECT_EQ(drv().messages().size(), 2u) << drv().messages().back().text;
  EXPECT_EQ(ReadItem(1).name, "Celeron 3");
  EXPECT_EQ(ReadItem(1).id, "0010");
  EXPECT_EQ(VendorOf(1), 11);
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

TEST_F(SelectorsTest, AMergeFromTheCatalogueSelectorLeavesTheSoftwareFormItsRecord) {
  AddCatalogue(10, "Office 97");
  AddCatalogue(11, "Office");
  AddCatalogue(12, "Антивирус");
  // Software 1, the record the form edits, points at entry 11 and stays out of the merge; 2 and 3
  // point at entry 10, which is merged away. All three belong to item 1.
  AddSoftware(1, 1, 11, datetime::Today() - 30);
  AddSoftware(2, 1, 10, datetime::Today() - 20);
  AddSoftware(3, 1, 10, datetime::Today() - 10);
  const rt::WindowId tree = OpenTree();
  ASSERT_TRUE(drv().ChooseTab(tree, "?SHEET2", 2));
  // Index 1 here is row 2 for ChooseRow, below the item's own line. The check makes sure the form
  // opens on software 1 and not on one of the Office 97 rows.
  ASSERT_EQ(ListRows(tree, "?LIST3").at(1).text, "Office");
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST3", 2));
  ASSERT_TRUE(drv().Press(tree, "?BUTTON9"));
  const rt::WindowId form = drv().Find("SFT$FORM");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(drv().Press(form, "?BUTTON4"));
  const rt::WindowId catalogue = drv().Find("P44$QUICKWINDOW");
  ASSERT_NE(catalogue, 0u);
  ASSERT_TRUE(drv().ChooseRow(catalogue, "?BROWSE:1", Row(catalogue, "?BROWSE:1", "Office 97")));
  ASSERT_TRUE(drv().Press(catalogue, "?CONNECT"));
  const rt::WindowId merge = drv().Find("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Антивирус"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  EXPECT_FALSE(drv().IsOpen(merge));
  ASSERT_TRUE(drv().ChooseRow(catalogue, "?BROWSE:1", Row(catalogue, "?BROWSE:1", "Антивирус")));
  ASSERT_TRUE(drv().Press(catalogue, "?SELECT:2"));
  EXPECT_EQ(drv().Read(form, "?SSFT:NAME"), "Антивирус");
  ASSERT_TRUE(drv().Press(form, "?OK"));
  EXPECT_FALSE(drv().IsOpen(form));
  // the merge's question and summary, nothing after them
  EXPECT_EQ(drv().messages().size(), 2u) << drv().messages().back().text;
  rt::BatonLock lock;
  files::Open(SFT, files::kShared);
  std::vector<std::string> rows;
  // Set starts at the beginning of the key and Next walks on until it reports an error at the end,
  // so a lost or doubled record would show too.
  files::Set(SFT, SFT_BY_ID);
  for (files::Next(SFT); files::ErrorCode() == 0; files::Next(SFT))
    rows.push_back(std::to_string(files::GetInt(SFT, SFT_ID)) + "|" + std::to_string(files::GetInt(SFT, SFT_SSOFT_ID)) +
                   "|" + std::to_string(files::GetInt(SFT, SFT_HARD_ID)));
  files::Close(SFT);
  // Each row reads id, catalogue entry, item. Records 2 and 3 went from 10 to 12 by the merge, and
  // record 1 from 11 to 12 by the form's own save.
  EXPECT_EQ(rows, (std::vector<std::string>{"1|12|1", "2|12|1", "3|12|1"}));
}

}  // namespace
}  // namespace kest::inventory::testing
