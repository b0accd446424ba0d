// How long a name search over 100,000 items takes in program time (the
// window's timer ticks), limit 10 s, and that ?STOP ends a running search
// at once. Prints its times; run it with ctest -L benchmark or by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "inventory/searches.h"
#include "inventory/tests/inventory_fixture.h"

namespace kest::inventory::testing {
namespace {

using Clock = std::chrono::steady_clock;
using rt::Prop;

constexpr long kItems = 100000;

class SearchBench : public InventoryStation {};

TEST_F(SearchBench, ANameSearchOverAHundredThousandItems) {
  AddDepartment({.id = "0010", .name = "Бухгалтерия"});
  {
    rt::BatonLock lock;
    files::Open(HRD, files::kShared);
    files::Logout(60, {&HRD});
    for (long hid = 1; hid <= kItems; ++hid) {
      files::Clear(HRD);
      files::SetInt(HRD, HRD_HID, hid);
      files::SetString(HRD, HRD_ID, std::to_string(1000000 + hid));
      files::SetString(HRD, HRD_TREE_ID, "0010");
      files::SetString(HRD, HRD_NAME, (hid % 1000 == 0 ? "Dell " : "Item ") + std::to_string(hid));
      files::SetInt(HRD, HRD_TREELEVEL, 1);
      files::Add(HRD);
    }
    files::Commit();
    ASSERT_EQ(files::ErrorCode(), 0) << files::ErrorText();
    files::Close(HRD);
  }
  std::string picked;
  drv().Start([&] { picked = Find_Hard("dell"); });
  ASSERT_TRUE(drv().Settle());
  const rt::WindowId w = drv().Find("P21$WINDOW");
  ASSERT_NE(w, 0u);
  long ticks = 0;
  const auto start = Clock::now();
  while (drv().ReadLong(w, "?STOP", Prop::Hide) == 0 && ticks < 100000) {
    ASSERT_TRUE(drv().Advance(10));
    ++ticks;
  }
  const double real = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), static_cast<std::size_t>(kItems / 1000));
  std::printf("name search over %ld items: %ld timer events, %.2f s of program time (limit 10 s), %.2f s real\n", kItems,
              ticks, static_cast<double>(ticks) / 100.0, real);
  EXPECT_LT(ticks, 1000);

  // a second search, stopped after three events: the next event does nothing more
  ASSERT_TRUE(drv().Press(w, "?GO"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(drv().Advance(10));
  ASSERT_TRUE(drv().Press(w, "?STOP"));
  EXPECT_EQ(drv().ReadLong(w, "?STOP", Prop::Hide), 1);
  const std::size_t found = drv().Rows(w, "?LIST1").size();
  ASSERT_TRUE(drv().Advance(10));
  EXPECT_EQ(drv().Rows(w, "?LIST1").size(), found);
  std::printf("stopped after 3 timer events with %zu results; none added after the stop\n", found);
  ASSERT_TRUE(drv().Press(w, "?CLOSE"));
  EXPECT_TRUE(drv().WaitAllEnded());
}

}  // namespace
}  // namespace kest::inventory::testing
