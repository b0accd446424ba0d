// The user-variable window as a user fills it in.
#include <gtest/gtest.h>

#include "designer/engine/dictionary.h"
#include "core/tests/refusal_check.h"
#include "designer/tests/designer_fixture.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Each test builds a dictionary tree in memory, runs the window over it on a driver thread and
// plays the user from the test's own thread. Line positions are 1-based as in the window's
// interface, so the entry itself is q[position - 1].
class UpdateTotalTest : public testing::DesignerFixture {
 protected:
  // User Variables(1), Calculated(2), Gather(3), [groups], Grand, Page.
  static DictionaryQueue Tree(std::vector<std::string> groups) {
    DictionaryQueue q;
    AddUserVariableGroups(q);
    std::size_t at = 4;
    for (const auto& g : groups) AddDictionaryEntry(q, GroupTotalsText(), g, "", "", 2, 3, at++);
    return q;
  }
  // Gives the 1-based line of the first entry with this display text, or 0 when there is none.
  static std::size_t Find(const DictionaryQueue& q, const std::string& display) {
    for (std::size_t i = 0; i < q.size(); ++i) {
      if (q[i].DISPLAY == display) return i + 1;
    }
    return 0;
  }

  // What the window left behind. The position goes in as the line the window is opened on and
  // comes back as the line it ended on.
  struct Outcome {
    bool saved = false;
    std::size_t position = 0;
    long modified = 0;
    bool bound = false;
    std::string fieldName;
  };
  // Opens the window on line position, lets act fill it in, and reports.
  Outcome Open(DictionaryQueue& q, std::size_t position, long mode,
               const std::function<void(rt::HeadlessDriver&, rt::WindowId)>& act, const char* checkBound = "") {
    rt::HeadlessDriver driver;
    Outcome out;
    out.position = position;
    // The thread works on q and out by reference, so neither may be read or go out of scope until
    // WaitAllEnded has returned.
    driver.Start([&] {
      out.saved = UpdateTotalWindow(q, out.position, mode, out.modified);
      // The binding has to be read before UnbindAll clears it; an empty checkBound skips the
      // question.
      out.bound = *checkBound != '\0' && expr::IsBound(checkBound);
      expr::UnbindAll();
    });
    EXPECT_TRUE(driver.Settle());
    const rt::WindowId w = driver.Find(kUpdateTotalLabel);
    EXPECT_NE(w, 0u);
    // Nothing in Open closes the window, so act must finish with a button that ends it.
    if (w != 0) act(driver, w);
    EXPECT_TRUE(driver.WaitAllEnded());
    return out;
  }
};

TEST_F(UpdateTotalTest, ANameIsStoredAndBoundWithUnderscoresAndMustStartWithALetter) {
  DictionaryQueue q = Tree({});
  const std::size_t grand = Find(q, GrandTotalsText());
  long beepsBefore = 0;
  const Outcome out = Open(
      q, grand, 1,
      [&](rt::HeadlessDriver& d, rt::WindowId w) {
        beepsBefore = d.beeps();
        ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", "1st"));
        const core::testing::RefusalBox first(d);
        ASSERT_TRUE(d.Press(w, "?UTWOKBUTTON"));
        ASSERT_TRUE(d.Settle());
        EXPECT_EQ(d.beeps(), beepsBefore + 1);
        EXPECT_TRUE(first.Said(RefusalText(8040)));
        EXPECT_TRUE(d.IsOpen(w));
        for (const char* refused : {"a@b", "Name"}) {
          ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", refused));
          ASSERT_TRUE(d.Type(w, "?UTWFIELDPICTURE", std::string(refused) == "Name" ? "@N-14.2" : ""));
          // "Name" only selects the second round: its text is replaced before OK is pressed, so
          // what gets refused is a name of sixty letters, with the picture @N-14.2 beside it.
          if (std::string(refused) == "Name") {
            ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", std::string(60, 'n')));
          }
          const core::testing::RefusalBox box(d);
          ASSERT_TRUE(d.Press(w, "?UTWOKBUTTON"));
          ASSERT_TRUE(d.Settle());
          EXPECT_TRUE(box.Said(RefusalText(8040))) << refused;
          EXPECT_TRUE(d.IsOpen(w)) << refused;
        }
        // The window has stayed open through three refusals, and the same session must still
        // accept a good entry. The blanks in this name are what turns into underscores.
        ASSERT_TRUE(d.Type(w, "?UTWFIELDPICTURE", "@N10"));
        ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", "Sum of cost"));
        ASSERT_TRUE(d.Type(w, "?UTWFIELDTOTOTAL", "HRD:COST"));
        ASSERT_TRUE(d.Press(w, "?UTWOKBUTTON"));
      },
      "Sum_of_cost");
  ASSERT_TRUE(out.saved);
  EXPECT_TRUE(out.bound);
  EXPECT_EQ(out.modified, 1);
  // The new line goes directly below the heading the window was opened on, one level deeper.
  EXPECT_EQ(out.position, grand + 1);
  const DictionaryEntry& line = q[out.position - 1];
  EXPECT_EQ(line.FIELDNAME, "Sum_of_cost");
  EXPECT_EQ(line.DISPLAY, "Sum(HRD:COST)");
  EXPECT_EQ(line.FIELDPICTURE, "@N10");
  EXPECT_EQ(line.LEVEL, 3);
  ASSERT_TRUE(line.owned);
  // No total type was chosen in the window, so 1 is the type a new total starts with; it displays
  // as Sum.
  EXPECT_EQ(line.owned->TOTALTYPE, 1);
  EXPECT_EQ(line.owned->EVALUATEON, 1);  // at each record, no group lines: k + 1 = 1
}

TEST_F(UpdateTotalTest, EvaluateOnChoicesAndTheirStoredLevels) {
  DictionaryQueue q = Tree({"B", "A"});
  const auto choices = EvaluateOnChoices(q, false);
  EXPECT_EQ(choices, (std::vector<std::string>{"At Each Record Retrieve", "At The End Of The Group (B)",
                                               "At The End Of The Group (A)", "At The End Of The Report",
                                               "At The End Of Every Page"}));
  std::vector<long> stored;
  // The stored level falls by one per choice and ends at -1 for the page: with two groups the five
  // choices give 3, 2, 1, 0, -1. The report's end is therefore 0 however many groups there are.
  for (std::size_t n = 1; n <= choices.size(); ++n) stored.push_back(EncodeEvaluateOn(choices, n));
  EXPECT_EQ(stored, (std::vector<long>{3, 2, 1, 0, -1}));

  DictionaryQueue plain = Tree({});
  // Calculated fields get one more choice in front. It takes the next higher level, 2 here, so the
  // choices after it keep the levels they have without it.
  const auto calc = EvaluateOnChoices(plain, true);
  ASSERT_EQ(calc.size(), 4u);
  EXPECT_EQ(calc[0], "At The Start Of The Report");
  std::vector<long> calcStored;
  for (std::size_t n = 1; n <= calc.size(); ++n) calcStored.push_back(EncodeEvaluateOn(calc, n));
  EXPECT_EQ(calcStored, (std::vector<long>{2, 1, 0, -1}));
}

TEST_F(UpdateTotalTest, ACalculatedFieldIsAlwaysEvaluatedAndACollapsedGroupOpens) {
  DictionaryQueue q = Tree({});
  const std::size_t calculated = Find(q, CalculatedFieldsText());
  EXPECT_TRUE(InCalculatedArea(q, calculated));
  const Outcome out = Open(q, calculated, 1, [](rt::HeadlessDriver& d, rt::WindowId w) {
    EXPECT_EQ(d.ReadLong(w, "?UTWTOTALTYPE", rt::Prop::Disable), 1);
    EXPECT_EQ(d.Read(w, "?UTWTOTALTYPE"), "Evaluate");
    EXPECT_EQ(d.Read(w, "?UTWEVALUATEON"), "At Each Record Retrieve");
    ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", "Price"));
    ASSERT_TRUE(d.Press(w, "?UTWOKBUTTON"));
  });
  ASSERT_TRUE(out.saved);
  EXPECT_EQ(q[out.position - 1].owned->TOTALTYPE, 6);
  // Level 1 is the second of the four choices for a calculated field, the record one, and not the
  // first in the list.
  EXPECT_EQ(q[out.position - 1].owned->EVALUATEON, 1);

  DictionaryQueue t = Tree({});
  const std::size_t page = Find(t, PageTotalsText());
  // A negative level marks a closed heading. Adding below it must turn -2 back into 2, or the new
  // line would stay hidden.
  t[page - 1].LEVEL = -2;  // collapsed
  const Outcome added = Open(t, page, 1, [](rt::HeadlessDriver& d, rt::WindowId w) {
    ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", "PageSum"));
    ASSERT_TRUE(d.Press(w, "?UTWOKBUTTON"));
  });
  ASSERT_TRUE(added.saved);
  EXPECT_EQ(t[page - 1].LEVEL, 2);
  EXPECT_EQ(t[added.position - 1].LEVEL, 3);
}

TEST_F(UpdateTotalTest, RenamingMovesTheBindingAndCancelChangesNothing) {
  DictionaryQueue q = Tree({});
  const std::size_t grand = Find(q, GrandTotalsText());
  DictionaryEntry line;
  line.ICON = 5;
  line.LEVEL = 3;
  line.owned = std::make_unique<ReportVariable>();
  line.owned->FIELDNAME = "A";
  line.owned->TOTALTYPE = 3;
  line.owned->EVALUATEON = 0;
  // USERVARIABLE points at the object that owned holds. Moving the entry into the queue moves only
  // the owner, so the pointer stays good.
  line.USERVARIABLE = line.owned.get();
  q.insert(q.begin() + static_cast<std::ptrdiff_t>(grand), std::move(line));
  const std::size_t at = grand + 1;

  const Outcome cancelled = Open(q, at, 2, [](rt::HeadlessDriver& d, rt::WindowId w) {
    EXPECT_EQ(d.Read(w, "?UTWTOTALTYPE"), "Count");
    EXPECT_EQ(d.Read(w, "?UTWEVALUATEON"), "At The End Of The Report");
    ASSERT_TRUE(d.Type(w, "?UTWFIELDNAME", "Z"));
    ASSERT_TRUE(d.Press(w, "?UTWCANCELBUTTON"));
  });
  EXPECT_FALSE(cancelled.saved);
  EXPECT_EQ(q[at - 1].owned->FIELDNAME, "A");

  bool aUnbound = false, bBound = false;
  rt::HeadlessDriver driver;
  std::size_t position = at;
  long modified = 0;
  // Open is not used here because the old name must be bound before the window starts and two
  // names are asked about after it.
  driver.Start([&] {
    expr::BindString("A", &q[at - 1].owned->RESULT, kVariableResultSize);
    UpdateTotalWindow(q, position, 2, modified);
    // Asked before UnbindAll, which would make the check on A pass whatever the window did.
    aUnbound = !expr::IsBound("A");
    bBound = expr::IsBound("B");
    expr::UnbindAll();
  });
  ASSERT_TRUE(driver.Settle());
  const rt::WindowId w = driver.Find(kUpdateTotalLabel);
  ASSERT_TRUE(driver.Type(w, "?UTWFIELDNAME", "B"));
  ASSERT_TRUE(driver.Press(w, "?UTWOKBUTTON"));
  ASSERT_TRUE(driver.WaitAllEnded());
  EXPECT_TRUE(aUnbound);
  EXPECT_TRUE(bBound);
  EXPECT_EQ(q[at - 1].FIELDNAME, "B");
  // The variable has no field to total, so the brackets are empty.
  EXPECT_EQ(q[at - 1].DISPLAY, "Count()");
}

}  // namespace
}  // namespace kest::designer
