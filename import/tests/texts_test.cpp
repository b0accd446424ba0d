// Every text number an import window carries, and every number its code
// looks up, has a text in language 1.
#include <gtest/gtest.h>

#include <set>

#include "import/tests/import_fixture.h"

namespace kest::import {
namespace {

namespace rt = kest::runtime;

class ImportTexts : public testing::ImportStation {
 protected:
  std::set<long> NumbersOf(rt::WindowId id) {
    rt::BatonLock lock;
    std::set<long> out;
    rt::Window* w = rt::FindWindow(id);
    if (!w) return out;
    const rt::WindowDesc& d = w->desc();
    out.insert(d.titleNumber);
    for (const auto& c : d.controls)
      for (long n : {c.textNumber, c.tipNumber, c.msgNumber}) out.insert(n);
    out.erase(0);
    return out;
  }
};

TEST_F(ImportTexts, EveryNumberOfTheWindowsAndTheirMessagesHasALanguageOneText) {
  // looked up by the code: captions, list headers, dialog titles and
  // filters, the record toolbar's tips
  std::set<long> numbers = {17, 21, 30, 31, 32, 33, 34, 35, 36, 700, 2118, 2140, 2141, 2145};
  long result = 0;
  for (auto [wizard, label] : {std::pair{&Wizard_Hardware, "P1$WINDOW"}, std::pair{&Wizard_Software, "P33$WINDOW"}}) {
    StartWizard(wizard, 0, result);
    const rt::WindowId w = Wizard(label);
    ASSERT_NE(w, 0u) << label;
    const std::set<long> used = NumbersOf(w);
    EXPECT_GT(used.size(), 10u) << label;
    numbers.insert(used.begin(), used.end());
    drv().Close(w);
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  for (long n : numbers) EXPECT_FALSE(Lang(n).empty()) << n;
}

}  // namespace
}  // namespace kest::import
