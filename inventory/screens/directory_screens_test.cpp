// The directory windows as a user meets them, drawn by the Qt view under
// the offscreen platform and saved as PNG files into the test output
// folder: the program starts on a fresh data directory, the first account
// is made, a few types, kinds, vendors and catalogue entries are stored,
// and each browse, form and the vendor merge is opened.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/kest/tests/screen_fixture.h"
#include "core/tests/file_query.h"
#include "core/data_dictionary.h"
#include "core/file_access.h"
#include "inventory/inventory.h"
#include "platform/files/files.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"

namespace kest {
namespace {

namespace rt = kest::runtime;

// Drives the program through the screen fixture, with the inventory procedures registered before a
// test starts one by name. Records are stored straight into the files, and the windows are then
// worked by their labels and control names.
class DirectoryScreens : public testing::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    inventory::RegisterInventoryProcedures();
  }
  using Fields = core::testing::Fields;
  void Add(const files::Declaration& d, const Fields& fields) { core::testing::AddRecord(d, fields); }
  void CloseAll() {
    // The baton is held for the whole loop, since the test thread touches the files directly here
    // and not through the driver.
    rt::BatonLock lock;
    for (const files::Declaration* d : core::AllDeclarations())
      if (d != &core::STR && d != &core::ID) files::Close(*d);
  }
  // A browse's row opened in its change form, drawn and cancelled; the
  // browse stays open.
  void ShowChangeForm(rt::WindowId list, int row, const char* form, const char* picture) {
    // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test too. The row is chosen before ?CHANGE:3 is pressed, because the change form
    // opens for the chosen row.
    ASSERT_TRUE(drv_.ChooseRow(list, "?BROWSE:1", row));
    ASSERT_TRUE(drv_.Press(list, "?CHANGE:3"));
    const rt::WindowId f = Wait(form);
    ASSERT_NE(f, 0u);
    Save(f, picture);
    ASSERT_TRUE(drv_.Press(f, "?CANCEL"));
  }
};

TEST_F(DirectoryScreens, TypesKindsVendorsAndTheCatalogue) {
  const rt::WindowId frame = StartAsFirstAccount();
  ASSERT_NE(frame, 0u);
  // The types below refer to these kinds by id, so 11 makes a type a printer. The computer has
  // kind 0, which is none of the three.
  const std::vector<std::pair<long, std::string>> kinds = {{10, "Мониторы"}, {11, "Принтеры"}, {12, "Сканеры"}};
  for (const auto& [id, name] : kinds) Add(core::TTYP, {{core::TTYP_ID, std::int64_t{id}}, {core::TTYP_NAME, name}});
  const struct {
    const char* id;
    const char* name;
    long icon, kind, soft;
  } types[] = {{"10", "Компьютер", 5, 0, 1},         {"11", "Монитор ЭЛТ", 3, 10, 0},
               {"12", "Монитор ЖК", 3, 10, 0},       {"13", "Принтер лазерный", 26, 11, 0},
               {"14", "Принтер матричный", 26, 11, 0}, {"15", "Сканер планшетный", 28, 12, 0}};
  for (const auto& t : types)
    Add(core::TYP, {{core::TYP_ID, t.id}, {core::TYP_NAME, t.name}, {core::TYP_ICON, std::int64_t{t.icon}},
                    {core::TYP_TYPES, std::int64_t{t.kind}}, {core::TYP_SOFTREQUIRED, std::int64_t{t.soft}}});
  // Dell and Dell Inc. are separate vendors, which gives the merge window a pair to work on.
  const std::vector<std::pair<long, std::string>> vendors = {{10, "Dell"}, {11, "Dell Inc."}, {12, "Hewlett-Packard"}, {13, "Samsung"}};
  for (const auto& [id, name] : vendors) Add(core::VND, {{core::VND_ID, std::int64_t{id}}, {core::VND_NAME, name}});
  const std::vector<std::pair<long, std::string>> software = {
      {10, "Microsoft Office 2000"}, {11, "Microsoft Windows 98 Second Edition"}, {12, "WinZip 8.0"}, {13, "Adobe Acrobat Reader 5.0"}};
  for (const auto& [id, name] : software) Add(core::SSFT, {{core::SSFT_ID, std::int64_t{id}}, {core::SSFT_NAME, name}});

  drv_.Start("Browse:Type");
  // Wait returns the id of the window with this label. Zero means it did not appear, and the test
  // stops here and not at a later key press.
  const rt::WindowId typeList = Wait("P47$QUICKWINDOW");
  ASSERT_NE(typeList, 0u);
  EXPECT_EQ(drv_.Rows(typeList, "?BROWSE:1").size(), 6u);
  Save(typeList, "inventory_browse_type_by_name.png");
  ASSERT_TRUE(drv_.ChooseTab(typeList, "?CURRENTTAB", 2));
  // Types 13 and 14 carry kind 11, so the six rows shrink to two. The change form below opens from
  // this narrowed list.
  ASSERT_TRUE(drv_.Type(typeList, "?TEMP:TTYP", "Принтеры"));
  EXPECT_EQ(drv_.Rows(typeList, "?BROWSE:1").size(), 2u);
  Save(typeList, "inventory_browse_type_by_kind.png");
  ASSERT_NO_FATAL_FAILURE(ShowChangeForm(typeList, 1, "P35$QUICKWINDOW", "inventory_update_type.png"));
  ASSERT_TRUE(drv_.Close(typeList));

  drv_.Start("Browse:TType");
  const rt::WindowId kindList = Wait("P1$QUICKWINDOW");
  ASSERT_NE(kindList, 0u);
  Save(kindList, "inventory_browse_ttype.png");
  ASSERT_NO_FATAL_FAILURE(ShowChangeForm(kindList, 2, "P29$QUICKWINDOW", "inventory_update_ttype.png"));
  ASSERT_TRUE(drv_.Close(kindList));

  drv_.Start("Browse:Vend");
  const rt::WindowId vendorList = Wait("P8$QUICKWINDOW");
  ASSERT_NE(vendorList, 0u);
  Save(vendorList, "inventory_browse_vend.png");
  ASSERT_NO_FATAL_FAILURE(ShowChangeForm(vendorList, 1, "P37$FORMWINDOW", "inventory_update_vend.png"));
  // The row is chosen again after the change form was cancelled, so that ?SELECT:3 opens the merge
  // for a known vendor.
  ASSERT_TRUE(drv_.ChooseRow(vendorList, "?BROWSE:1", 1));
  ASSERT_TRUE(drv_.Press(vendorList, "?SELECT:3"));
  const rt::WindowId merge = Wait("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  ASSERT_TRUE(drv_.Type(merge, "?TEMP", "Dell Inc."));
  // The picture is taken before ?BUTTON2 is pressed, while the merge window is still open.
  Save(merge, "inventory_connect_vend.png");
  ASSERT_TRUE(drv_.Press(merge, "?BUTTON2"));
  ASSERT_TRUE(drv_.Close(vendorList));

  drv_.Start("Browse:SSoft");
  const rt::WindowId softList = Wait("P44$QUICKWINDOW");
  ASSERT_NE(softList, 0u);
  Save(softList, "inventory_browse_ssoft.png");
  ASSERT_NO_FATAL_FAILURE(ShowChangeForm(softList, 2, "P34$QUICKWINDOW", "inventory_update_ssoft.png"));
  ASSERT_TRUE(drv_.Close(softList));

  // Order matters at the end: the files are closed first, then the frame, and the halts are read
  // once every procedure has ended, so that one raised during shutdown fails the test as well.
  CloseAll();
  ASSERT_TRUE(drv_.Close(frame));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_TRUE(drv_.halts().empty());
}

}  // namespace
}  // namespace kest
