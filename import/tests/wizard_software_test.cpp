// The software-list wizard as a user drives it: a run without questions
// with its duplicate names, the decisions of a run with questions, the
// catalogue list with its page, letters and the record toolbar, and the
// in-line wizard.
#include <gtest/gtest.h>

#include "core/registry_paths.h"
#include "import/tests/import_fixture.h"
#include "import/wizard_common.h"

namespace kest::import {
namespace {

using core::HWIZ;
using core::SSFT;
using testing::ImportStation;
using testing::Program;
namespace rt = kest::runtime;

class SoftwareWizardTest : public ImportStation {
 protected:
  // Returns the wizard's own result once it has run to its end; the tests below expect 1 from it.
  long RunWithoutQuestions() { return RunListWizard(&Wizard_Software, "P33$WINDOW"); }
  // The wizard is still on screen when this returns, so result has to outlive it and holds the
  // outcome only after WaitAllEnded.
  rt::WindowId StartWithQuestions(long& result) { return StartListWizardAsking(&Wizard_Software, "P33$WINDOW", result); }
  // Fills the catalogue with four named entries, numbered 101 to 104, and count numbered programs
  // with the identifiers 1 to count. Keep count at 100 or below, or the identifiers collide with
  // those of the named entries. In name order the four come first, so the record at position n
  // beyond them is program n - 4.
  void Catalogue(int count) {
    std::vector<testing::Record> rows = {{{"SSFT:ID", "101"}, {"SSFT:NAME", "Alpha"}},
                                         {{"SSFT:ID", "102"}, {"SSFT:NAME", "Beta"}},
                                         {{"SSFT:ID", "103"}, {"SSFT:NAME", "Bravo"}},
                                         {{"SSFT:ID", "104"}, {"SSFT:NAME", "Gamma"}}};
    for (int i = 1; i <= count; ++i) {
      char name[16];
      // Padding to three digits keeps the order by name equal to the order by number; without it
      // "Prog 10" would sort before "Prog 2".
      std::snprintf(name, sizeof name, "Prog %03d", i);
      rows.push_back({{"SSFT:ID", std::to_string(i)}, {"SSFT:NAME", name}});
    }
    Fill(SSFT, rows);
  }
  // The name in the highlighted row. The selection counts from 1 and the rows from 0, hence the
  // step back by one; with no selection, or one past the rows shown, the result is empty and a
  // comparison fails instead of reading out of range.
  std::string Highlighted(rt::WindowId w) {
    const long row = drv().ReadLong(w, "?LIST", rt::Prop::Selected);
    const auto rows = drv().Rows(w, "?LIST");
    return row >= 1 && row <= static_cast<long>(rows.size()) ? rows[static_cast<size_t>(row - 1)].fields.at(0) : "";
  }
};

TEST_F(SoftwareWizardTest, WithoutQuestionsEachDistinctNameGetsAnEntryAndTakenNamesASuffix) {
  Fill(SSFT, {{{"SSFT:ID", "1"}, {"SSFT:NAME", "Office"}}});
  // Five collected rows come down to two names: the empty one is passed over, "editor" falls
  // together with "Editor" despite its case, and the second "Office" adds nothing.
  Programs({{"Office"}, {"Editor"}, {""}, {"editor", 2}, {"Office", 2}});
  EXPECT_EQ(RunWithoutQuestions(), 1);
  const auto entries = All(SSFT, core::SSFT_BY_NAME);
  EXPECT_EQ(Column(entries, "SSFT:NAME"), (std::vector<std::string>{"Editor", "Office", "Office10"}));
  const auto rows = All(HWIZ, core::HWIZ_BY_NAME);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "Editor");
  EXPECT_EQ(rows[1].at("HWIZ:NAME"), "Office");
  // A mapping written for a program carries no device type.
  EXPECT_EQ(rows[1].at("HWIZ:TYPEID"), "");
  // the mapping points at the new entry, not at the one already there
  for (const auto& e : entries)
    if (e.at("SSFT:NAME") == "Office10") {
      EXPECT_EQ(rows[1].at("HWIZ:SOFTID"), e.at("SSFT:ID"));
    }

  // a second taken name draws the next value of the same counter
  Programs({{"office "}});
  // The mapping is emptied so that the name counts as unknown again. "office " then meets the
  // taken "Office" although its case and trailing blank differ.
  Fill(HWIZ, {});
  EXPECT_EQ(RunWithoutQuestions(), 1);
  EXPECT_EQ(Column(All(SSFT, core::SSFT_BY_NAME), "SSFT:NAME"),
            (std::vector<std::string>{"Editor", "Office", "Office10", "office11"}));
}

TEST_F(SoftwareWizardTest, ALongTakenNameIsCutToLeaveRoomForItsSuffix) {
  const std::string long80(80, 'x');
  Fill(SSFT, {{{"SSFT:ID", "1"}, {"SSFT:NAME", long80}}});
  // The collected name has 84 characters, and its first 80 equal the taken entry. With the suffix
  // "10" only 78 of them are kept, so the result is again 80 long. It sorts ahead of the old entry
  // because "1" comes before "x".
  Programs({{long80 + "tail"}});
  EXPECT_EQ(RunWithoutQuestions(), 1);
  const auto entries = Column(All(SSFT, core::SSFT_BY_NAME), "SSFT:NAME");
  EXPECT_EQ(entries, (std::vector<std::string>{std::string(78, 'x') + "10", long80}));
}

TEST_F(SoftwareWizardTest, WithQuestionsACorrectedNameNamesTheEntryAndTheMappingKeepsTheCollectedOne) {
  Programs({{"MS Office 97 SR-2"}, {"Skipped"}, {"Ignored"}});
  long result = 0;
  const rt::WindowId w = StartWithQuestions(result);
  ASSERT_EQ(Step(w), 3);
  EXPECT_EQ(drv().Read(w, "?NAME:2"), "MS Office 97 SR-2");
  // an empty catalogue leaves nothing to link to
  EXPECT_EQ(drv().Read(w, "?WHAT:MAKE:RADIO2", rt::Prop::Disable), "1");

  // a blank name is refused
  const long beeps = drv().beeps();
  ASSERT_TRUE(drv().Type(w, "?NAME:2", ""));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  EXPECT_EQ(drv().beeps(), beeps + 1);
  // The refusal must leave no trace: the page stays on the same name and nothing has been written.
  EXPECT_EQ(All(SSFT).size(), 0u);

  ASSERT_TRUE(drv().Type(w, "?NAME:2", "Microsoft Office"));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  auto entries = All(SSFT);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].at("SSFT:NAME"), "Microsoft Office");
  auto rows = All(HWIZ);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "MS Office 97 SR-2");
  EXPECT_EQ(rows[0].at("HWIZ:SOFTID"), entries[0].at("SSFT:ID"));

  EXPECT_EQ(drv().Read(w, "?NAME:2"), "Skipped");
  // The entry just made gives the catalogue something to link to, so the choice is open from the
  // second name on.
  EXPECT_EQ(drv().Read(w, "?WHAT:MAKE:RADIO2", rt::Prop::Disable), "0");
  // Choice 2 leaves the name without a mapping, while choice 3 further down writes one whose
  // SOFTID is 0. That is why two rows are expected for three names.
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 2));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  EXPECT_EQ(drv().Read(w, "?NAME:2"), "Ignored");
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 3));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  rows = All(HWIZ, core::HWIZ_BY_NAME);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("HWIZ:NAME"), "Ignored");
  EXPECT_EQ(rows[0].at("HWIZ:SOFTID"), "0");
  // skipping the last name ends the list
  EXPECT_EQ(Step(w), 5);
  ASSERT_TRUE(drv().Press(w, "?FINISH"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result, 1);
}

TEST_F(SoftwareWizardTest, TheCatalogueListPagesScrollsLocatesAndFollowsTheRecordToolbar) {
  Catalogue(40);
  Programs({{"New program"}});
  long result = 0;
  const rt::WindowId w = StartWithQuestions(result);
  ASSERT_TRUE(Choose(w, "?WHAT:MAKE", 1));
  ASSERT_TRUE(drv().Press(w, "?NEXT2"));
  ASSERT_EQ(Step(w), 4);
  // The page length is taken from the window, so the test does not depend on its layout. The
  // bounds below make sure that there is a numbered program one page on and that the list has to
  // scroll.
  const long page = static_cast<long>(drv().Rows(w, "?LIST").size());
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 40);
  EXPECT_EQ(Highlighted(w), "Alpha");

  // the toolbar serves the list once it had the focus
  EXPECT_FALSE(core::RecordButtonEnabled(core::record_button::Last));
  ASSERT_TRUE(drv().Post(w, rt::EventCode::Selected, "?LIST"));
  EXPECT_TRUE(core::RecordButtonEnabled(core::record_button::Last));
  EXPECT_FALSE(core::RecordButtonEnabled(core::record_button::Ditto));
  EXPECT_EQ(core::RecordButtonTip(core::record_button::Last), Lang(31));
  EXPECT_EQ(core::RecordButtonTip(core::record_button::NextRecord), Lang(30));
  ASSERT_TRUE(core::PressRecordButton(core::record_button::Last));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(Highlighted(w), "Prog 040");
  EXPECT_EQ(drv().Rows(w, "?LIST").back().fields.at(0), "Prog 040");
  EXPECT_EQ(static_cast<long>(drv().Rows(w, "?LIST").size()), page);
  ASSERT_TRUE(core::PressRecordButton(core::record_button::First));
  ASSERT_TRUE(drv().Settle());
  EXPECT_EQ(Highlighted(w), "Alpha");

  // one row down at the bottom edge reads one more record
  for (long i = 1; i < page; ++i) ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Down));
  // After page - 1 steps from the first row the bar stands on the last one and nothing has
  // scrolled yet. The next step keeps the bar there and moves the rows instead, so "Beta" becomes
  // the top row.
  EXPECT_EQ(drv().ReadLong(w, "?LIST", rt::Prop::Selected), page);
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Down));
  EXPECT_EQ(drv().Rows(w, "?LIST").front().fields.at(0), "Beta");
  EXPECT_EQ(drv().ReadLong(w, "?LIST", rt::Prop::Selected), page);
  EXPECT_EQ(static_cast<long>(drv().Rows(w, "?LIST").size()), page);
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::PgUp));
  EXPECT_EQ(Highlighted(w), "Alpha");
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::PgDn));
  // a page on: the record a page further is highlighted
  char further[32];
  // One page on from the first record is record page + 1, and four named entries come before the
  // numbered ones. With a page of 10 that is record 11, "Prog 007".
  std::snprintf(further, sizeof further, "Prog %03ld", page - 3);
  EXPECT_EQ(Highlighted(w), further);

  // a letter steps to the next row when it begins with it, else reloads
  ASSERT_TRUE(core::PressRecordButton(core::record_button::First));
  ASSERT_TRUE(drv().Settle());
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Letter('B')));
  EXPECT_EQ(Highlighted(w), "Beta");
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Letter('B')));
  EXPECT_EQ(Highlighted(w), "Bravo");
  // The row after "Bravo" is "Gamma", which does not begin with P, so the list is loaded anew with
  // the first match on top.
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Letter('P')));
  EXPECT_EQ(Highlighted(w), "Prog 001");
  EXPECT_EQ(drv().Rows(w, "?LIST").front().fields.at(0), "Prog 001");
  // From "Prog 001" the next row does not match either. The reload goes to the first name with B,
  // which is "Beta" and not "Bravo".
  ASSERT_TRUE(drv().Key(w, "?LIST", rt::key::Letter('B')));
  EXPECT_EQ(Highlighted(w), "Beta");

  // the link writes the highlighted entry
  ASSERT_TRUE(drv().Press(w, "?NEXT3"));
  const auto rows = All(HWIZ);
  ASSERT_EQ(rows.size(), 1u);
  // 102 is the number Catalogue gives to "Beta", the row highlighted last.
  EXPECT_EQ(rows[0].at("HWIZ:SOFTID"), "102");
  EXPECT_EQ(Step(w), 5);
  ASSERT_TRUE(drv().Press(w, "?FINISH"));
  ASSERT_TRUE(drv().WaitAllEnded());
  // With the window gone the toolbar has no list to serve, so its button is off again.
  EXPECT_FALSE(core::RecordButtonEnabled(core::record_button::Last));
}

TEST_F(SoftwareWizardTest, InLineItWorksOnTheCallersFileAndLeavesItOpen) {
  Programs({{"One"}, {"Two", 2}});
  // The starting values differ from the expected ones, so the checks at the end cannot pass if the
  // block below stops early.
  long result = -1, countAfter = -1, status = 0;
  drv().Start([&] {
    // A failed assertion here leaves only the lambda, not the test; result then stays at -1 and is
    // caught below.
    ASSERT_EQ(OpenHandOver(collector::WS), 0);
    result = Wizard_Software(1);
    countAfter = HandOverUseCount(collector::WS);
    status = files::FileStatus(collector::WS);
    CloseHandOver(collector::WS);
  });
  const rt::WindowId w = Wizard("P33$WINDOW");
  // The caller has already opened the file, so the page does not ask for its name.
  EXPECT_EQ(drv().Read(w, "?WSOFT:FILE", rt::Prop::Hide), "1");
  ASSERT_TRUE(drv().Press(w, "?NEXT1"));
  ASSERT_TRUE(drv().WaitAllEnded());
  EXPECT_EQ(result, 1);
  // One use is left, the caller's own: the wizard has given back whatever it took and has not
  // closed the file under its caller.
  EXPECT_EQ(countAfter, 1);
  EXPECT_NE(status, 0);
  EXPECT_EQ(All(HWIZ).size(), 2u);  // every run of the file, not one
}

}  // namespace
}  // namespace kest::import
