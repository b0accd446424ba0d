// How long a cut of a computer with 50 parts takes to paste into another
// department, through the structure window's popup (limit 0.5 s). Prints
// its time; run it with ctest -L benchmark or by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "inventory/tests/inventory_fixture.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParts = 50;

class PasteBench : public InventoryStation {};

TEST_F(PasteBench, ACutComputerWithFiftyParts) {
  AddDepartment({.id = "0010", .name = "Бухгалтерия"});
  AddDepartment({.id = "0020", .name = "Склад"});
  AddType("PC", "Компьютер", 1, 5);
  AddItem({.hid = 1, .id = "0010", .department = "0010", .name = "Celeron", .type = "PC", .computer = "PC-1"});
  for (int p = 0; p < kParts; ++p) {
    // p = 0 gives hid 2 and id 00101000, p = 49 gives hid 51 and id 00101049. Hid 100 is used
    // below, so kParts must stay under 99.
    AddItem({.hid = 2 + p, .id = "0010" + std::to_string(1000 + p).substr(0, 4), .department = "0010",
             .name = "Деталь " + std::to_string(p), .level = 2});
    AddSoftware(1 + p, 2 + p, 1, 1);
  }
  AddItem({.hid = 100, .id = "0020", .department = "0020", .name = "Стойка"});
  SetCounter("H", 20);
  const rt::WindowId w = OpenTree();
  ASSERT_EQ(drv().Rows(w, "?LIST2").size(), static_cast<std::size_t>(kParts + 2));
  // Queued before the right click, because the popup takes its answer during that ChooseRow.
  drv().QueuePopupChoice(4);
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2, rt::key::MouseRight));
  // The computer and its 50 parts: cutting the one row took the parts along.
  ASSERT_EQ(ClipboardQueue.size(), static_cast<std::size_t>(kParts + 1));
  // The destination is chosen before the clock starts, so the time covers only the right click
  // that pastes.
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST1", 2));
  drv().QueuePopupChoice(5);
  const auto start = Clock::now();
  ASSERT_TRUE(drv().ChooseRow(w, "?LIST2", 2, rt::key::MouseRight));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  EXPECT_TRUE(drv().messages().empty());
  EXPECT_EQ(ReadItem(1).department, "0020");
  // Number 51 is the last part added, so the first and last of the moved items are both checked.
  EXPECT_EQ(ReadItem(1 + kParts).department, "0020");
  // 53 rows, one more than the 52 before the cut: the 51 moved items join the one already in this
  // department.
  EXPECT_EQ(drv().Rows(w, "?LIST2").size(), static_cast<std::size_t>(kParts + 3));
  std::printf("cut of a computer with %d parts pasted into another department: %.1f ms (limit 500)\n", kParts, ms);
  EXPECT_LT(ms, 500);
  ClipboardQueue.clear();
  ASSERT_TRUE(drv().Close(w));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
