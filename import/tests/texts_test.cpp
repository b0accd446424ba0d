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
  std::set<long> numbers = {17,   21,   30,   31,   32,   33,   34,   35,   36,   473,  700,  2109, 2110, 2111,
                            2112, 2113, 2114, 2115, 2116, 2117, 2118, 2119, 2120, 2125, 2140, 2141, 2145, 2167};
  long result = 0;
  for (auto [wizard, label] : {std::pair{&Wizard_Hardware, "P1$WINDOW"}, std::pair{&Wizard_Software, "P33$WINDOW"},
                               std::pair{&Wizard_Revizovur, "P48$WINDOW"},
                               std::pair{+[](long) -> long { Menu_Wizard(); return 0; }, "P1$WINDOW"}}) {
    StartWizard(wizard, 0, result);
    const rt::WindowId w = Wizard(label);
    ASSERT_NE(w, 0u) << label;
    const std::set<long> used = NumbersOf(w);
    EXPECT_FALSE(used.empty()) << label;
    numbers.insert(used.begin(), used.end());
    drv().Close(w);
    ASSERT_TRUE(drv().WaitAllEnded());
  }
  // the mapping browse and its form
  drv().Start("Browse:HWiz");
  const rt::WindowId browse = Wizard("P1$QUICKWINDOW");
  ASSERT_NE(browse, 0u);
  for (long n : NumbersOf(browse)) numbers.insert(n);
  ASSERT_TRUE(drv().Press(browse, "?INSERT:3"));
  const rt::WindowId form = drv().Find("P15$QUICKWINDOW");
  ASSERT_NE(form, 0u);
  for (long n : NumbersOf(form)) numbers.insert(n);
  numbers.insert({40, 41, 42, 43, 44, 3028});
  drv().Close(form);
  drv().Close(browse);
  ASSERT_TRUE(drv().WaitAllEnded());
  for (long n : numbers) EXPECT_FALSE(Lang(n).empty()) << n;
}

}  // namespace
}  // namespace kest::import
