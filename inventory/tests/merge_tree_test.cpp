// A merge as the structure window shows it afterwards: the computers'
// software lists name the target once they are built again.
#include <gtest/gtest.h>

#include "inventory/tests/inventory_fixture.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory::testing {
namespace {

using rt::Prop;

// Adds nothing to the station; it gives these tests a suite name of their own.
class MergeTreeTest : public InventoryStation {};

TEST_F(MergeTreeTest, TheSoftwareListsNameTheTargetAfterACatalogueMerge) {
  Accounts({{.id = 1, .family = "Петров", .password = "", .rights = {right::Structure, right::References}}});
  LogIn("Петров");
  AddDepartment({.id = "0010", .name = "Бухгалтерия"});
  AddDepartment({.id = "0020", .name = "Склад"});
  AddType("PC", "Компьютер", 1, 5);
  AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .icon = -5,
           .computer = "BUH-1"});
  AddItem({.hid = 2, .id = "0011", .department = "0010", .name = "Pentium", .type = "PC", .icon = -5,
           .computer = "BUH-2"});
  // Both computers have program 10, the one merged away, and neither has 11, the target. Any
  // "Office" in their lists after the merge can therefore come from the merge alone.
  AddCatalogue(10, "Office 97");
  AddCatalogue(11, "Office");
  AddSoftware(1, 1, 10, 20240301);
  AddSoftware(2, 2, 10, 20240301);
  const rt::WindowId tree = OpenTree();
  ASSERT_NE(tree, 0u);
  auto software = [&] {
    std::vector<std::string> names;
    for (const Row& r : ListRows(tree, "?LIST3"))
      if (r.level == 2) names.push_back(r.text);
    return names;
  };
  EXPECT_EQ(software(), (std::vector<std::string>{"Office 97", "Office 97"}));

  drv().Start("Browse:SSoft");
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId catalogue = drv().Find("P44$QUICKWINDOW");
  ASSERT_TRUE(drv().ChooseRow(catalogue, "?BROWSE:1", 2));  // Office 97
  ASSERT_TRUE(drv().Press(catalogue, "?CONNECT"));
  const rt::WindowId merge = drv().Find("P1$WINDOW");
  ASSERT_NE(merge, 0u);
  // The target is given by its catalogue name, which must match the entry added above.
  ASSERT_TRUE(drv().Type(merge, "?TEMP", "Office"));
  ASSERT_TRUE(drv().Press(merge, "?BUTTON1"));
  ConfirmMerge();
  EXPECT_FALSE(drv().IsOpen(merge));
  ASSERT_TRUE(drv().Close(catalogue));

  // the list keeps what it showed until it is built again
  EXPECT_EQ(software(), (std::vector<std::string>{"Office 97", "Office 97"}));
  // Going to the other department and back makes the window build its lists again. The two names
  // that result show that both installations now point to the target.
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 2));
  ASSERT_TRUE(drv().ChooseRow(tree, "?LIST1", 1));
  EXPECT_EQ(software(), (std::vector<std::string>{"Office", "Office"}));
  ASSERT_TRUE(drv().Close(tree));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
