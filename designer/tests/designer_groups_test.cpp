// The "Group Totals" nodes and the user variables in the dictionary kept in
// step with the sorting bands (read from a file, inserted, deleted,
// renamed), and the property, font and colour commands.
#include <gtest/gtest.h>

#include <map>

#include "designer/engine/report_file.h"
#include "designer/tests/designer_commands_fixture.h"
#include "designer/windows/report_designer.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Runs the designer's own commands against a report and compares the resulting dictionary tree,
// flattened to one line of text, with the levels and order the sorting bands call for. Work on the
// report goes through Do; once it returns the designer's thread is waiting, so test bodies read
// job_ directly. A command that opens a window or message box is still under way then, and is
// finished by pressing its buttons through drv_. Font and colour choices are queued before the
// command that asks for them. File tests run WriteReport, OpenReport and SavedResetOn in that
// order on a single file.
class GroupCommands : public testing::DesignerCommands {
 protected:
  void SetUp() override {
    // The base set-up has to come first: Do posts to w_, which exists only once the designer's
    // thread has opened its frame.
    DesignerCommands::SetUp();
    // the names the sort expressions use
    Do([this] {
      for (std::size_t i = 0; i < std::size(kNames); ++i) expr::BindString(kNames[i], &values_[i], 20);
    });
  }
  static constexpr const char* kNames[] = {"A", "B", "C", "M", "Z"};
  // Paired with kNames by index and handed to the expression engine by address. The strings have
  // to outlive the designer's thread, which calls UnbindAll as it ends; TearDown waits for that
  // thread, and members are destroyed only after TearDown.
  std::string values_[std::size(kNames)];

  // The user part of the tree from "Calculated Fields" on, one line each:
  // the text (a node's with its name in brackets) and the level.
  std::string Tree() {
    std::string out;
    bool on = false;
    for (const DictionaryEntry& e : job_.LEVELQUEUE) {
      // Lines before the first match, such as those of data files, are skipped; from there on the
      // flag stays set to the end of the queue.
      if (e.DISPLAY == CalculatedFieldsText()) on = true;
      if (!on) continue;
      std::string line = e.DISPLAY;
      // A group node is told apart by its FIELDNAME, which holds the band's sort expression, since
      // the display text is the same for each group. A variable gives its bare name, not its
      // longer display text.
      if (e.DISPLAY == GroupTotalsText()) line += "[" + e.FIELDNAME + "]";
      else if (e.owned) line = e.FIELDNAME;
      // The level keeps its sign. After a load, a node that received variables shows a negative
      // level ("Grand Totals -2 | Grand 3") and one left empty a positive level ("Grand Totals
      // 2"), so expected texts differ between loaded and inserted reports.
      out += (out.empty() ? "" : " | ") + line + " " + std::to_string(e.LEVEL);
    }
    return out;
  }
  // A user variable on its own line right behind the line showing
  // `under` (its last such line), as the dictionary's Insert leaves it.
  void AddVariable(const std::string& under, const std::string& name, long evaluateOn, BYTE type = 1) {
    Do([=, this] {
      DictionaryQueue& q = job_.LEVELQUEUE;
      std::size_t at = q.size();
      // Walks up from the end and stops with the match at q[at - 1]. A group node matches by its
      // expression, the other nodes by their display text; at reaches 0 when nothing matches,
      // which the assertion below catches before q[at - 1] is used.
      while (at > 0 && q[at - 1].DISPLAY != under && !(q[at - 1].DISPLAY == GroupTotalsText() && q[at - 1].FIELDNAME == under))
        --at;
      ASSERT_GT(at, 0u) << under;
      auto v = std::make_unique<ReportVariable>();
      v->FIELDNAME = name;
      v->FIELDTOTOTAL = "X";
      v->TOTALTYPE = type;
      v->EVALUATEON = evaluateOn;
      // The position passed counts from 1, so at + 1 puts the entry at index at, directly behind
      // its node. A variable added later therefore stands before earlier ones: EachRecord and then
      // AtEnd read "AtEnd 3 | EachRecord 3". The level is one below the node's, with the sign
      // dropped.
      AddDictionaryEntry(q, UserVariableDisplay(*v), name, "", "", 5, std::labs(q[at - 1].LEVEL) + 1, at + 1);
      // The plain pointer is taken before ownership moves into the entry; after the move v is
      // null.
      q[at].USERVARIABLE = v.get();
      q[at].owned = std::move(v);
      // Binds the RESULT inside the heap object, whose address stays the same when later
      // insertions shift the queue's entries.
      expr::BindString(name, &q[at].owned->RESULT, kVariableResultSize);
    });
  }
  long EvaluateOn(const std::string& name) {
    for (const DictionaryEntry& e : job_.LEVELQUEUE) {
      if (e.owned && e.FIELDNAME == name) return e.owned->EVALUATEON;
    }
    // Stands for "no such variable"; it lies outside the values the tests expect, which run from
    // -1 up.
    return -99;
  }
  // Sorting bands A (outer) and B (inner) above one detail band.
  void TwoGroups() {
    Insert(kDetail);
    // The new sorting band lands above the band pointed at. A goes above the detail band at 1,
    // which moves to 2; B pointed at 2 then lands between them and becomes the inner group.
    InsertAt(kGroupBreak, 1, "A");
    InsertAt(kGroupBreak, 2, "B");
    ASSERT_EQ(Types(), "3 3 5");
  }

  std::string File() const { return dir_ + "groups.rpt"; }
  // A report file: bands of the given types (sorting bands named A, B, ...)
  // and one total per (name, RESETON).
  void WriteReport(const std::vector<Byte>& types, const std::vector<std::pair<std::string, long>>& variables) {
    // Builds the report in a job of its own, so job_ knows nothing of the bands and variables
    // until OpenReport loads them.
    Do([=, this] {
      ReportJob maker;
      ReportJobInit(maker);
      maker.FILENAME = File();
      char name = 'A';
      long sortings = 0;
      for (Byte type : types) {
        auto b = std::make_shared<ReportBand>();
        BandInit(*b);
        b->BANDID = static_cast<long>(maker.BANDS.size()) + 1;
        b->BANDTYPE = type;
        b->RECTANGLE->WIDTH = 300;
        b->RECTANGLE->HEIGHT = type == kGroupBreak ? 0 : 20;
        if (type == kGroupBreak) {
          b->BANDEXPRESSION = std::string(1, name++);
          // The parent is the count of sorting bands so far, read before it is raised: A gets
          // PARENTID 0 and BREAKLEVEL 1, B gets 1 and 2. This equals the parent's BANDID only
          // while the sorting bands come first in types.
          b->PARENTID = sortings;
          b->BREAKLEVEL = static_cast<Byte>(++sortings);
        }
        maker.BANDS.push_back(b);
      }
      for (const auto& [n, reset] : variables) {
        auto v = std::make_unique<ReportVariable>();
        v->FIELDNAME = n;
        v->FIELDTOTOTAL = "X";
        v->TOTALTYPE = 1;
        v->RESETON = reset;
        AddUserVariable(maker, std::move(v));
      }
      ASSERT_TRUE(ReportFileCreate(maker));
      EXPECT_TRUE(ReportFileSave(maker));
      ReportFileClose(maker);
      ReportJobKill(maker);
    });
  }
  // Reads the file into the designer's report and builds its layout as the
  // designer does after a load.
  void OpenReport() {
    Do([this] {
      // The name stays in job_ after the load, and SavedResetOn relies on it when it opens the
      // file again.
      job_.FILENAME = File();
      ASSERT_TRUE(ReportFileOpen(job_, kReportWriteMode));
      EXPECT_TRUE(ReportFileLoad(job_));
      ReportFileClose(job_);
      RebuildLayout(job_);
    });
  }
  // Saves the designer's report and reads back each variable's RESETON.
  std::map<std::string, long> SavedResetOn() {
    std::map<std::string, long> out;
    Do([&, this] {
      ASSERT_TRUE(ReportFileOpen(job_, kReportWriteMode));
      EXPECT_TRUE(ReportFileSave(job_));
      ReportFileClose(job_);
      // A fresh job reads the file back, so the values returned come from what was written and not
      // from what job_ still holds in memory.
      ReportJob reader;
      ReportJobInit(reader);
      reader.FILENAME = File();
      ASSERT_TRUE(ReportFileOpen(reader, kReportReadMode));
      EXPECT_TRUE(ReportFileLoad(reader));
      ReportFileClose(reader);
      for (const auto& v : reader.USERVARIABLES) out[v.USERVARIABLE->FIELDNAME] = v.USERVARIABLE->RESETON;
      ReportJobKill(reader);
    });
    return out;
  }
};

TEST_F(GroupCommands, AFileWithTwoNestedGroupsPlacesEachTotalUnderItsNodeAndSavesItBack) {
  // With two groups, RESETON 4 (groups + 2) means the calculated fields, 2 the inner group B, 1
  // the outer group A, 0 the grand totals and -1 the page totals. In the tree the inner node comes
  // first and one level deeper than the outer.
  WriteReport({kGroupBreak, kGroupBreak, kDetail},
              {{"Calc", 4}, {"Inner", 2}, {"Outer", 1}, {"Grand", 0}, {"Page", -1}});
  OpenReport();
  EXPECT_EQ(Tree(),
            "Calculated Fields -1 | Calc 2 | Gather Totals 1 | Group Totals[B] -4 | Inner 5 | Group Totals[A] -3 | "
            "Outer 4 | Grand Totals -2 | Grand 3 | Page Totals -2 | Page 3");
  // Once the layout is rebuilt the variables belong to the tree, and the job's own list is left
  // empty.
  EXPECT_TRUE(job_.USERVARIABLES.empty());
  const auto saved = SavedResetOn();
  const std::map<std::string, long> expected{{"Calc", 4}, {"Inner", 2}, {"Outer", 1}, {"Grand", 0}, {"Page", -1}};
  EXPECT_EQ(saved, expected);
}

TEST_F(GroupCommands, AResetLevelNoNodeStandsForGoesToTheNearestEnd) {
  // One group gives a range from -1 (page) to 3 (calculated fields). High at 9 is pulled down to 3
  // and Low at -5 up to -1, and the save writes these new values.
  WriteReport({kGroupBreak, kDetail}, {{"High", 9}, {"Low", -5}, {"Group", 1}});
  OpenReport();
  EXPECT_EQ(Tree(),
            "Calculated Fields -1 | High 2 | Gather Totals 1 | Group Totals[A] -3 | Group 4 | Grand Totals 2 | "
            "Page Totals -2 | Low 3");
  const std::map<std::string, long> expected{{"High", 3}, {"Low", -1}, {"Group", 1}};
  EXPECT_EQ(SavedResetOn(), expected);
}

TEST_F(GroupCommands, ANewOutermostSortingBandShiftsEvaluationAndPushesTheNodesDeeper) {
  Insert(kDetail);
  InsertAt(kGroupBreak, 1, "A");
  EXPECT_EQ(Tree(), "Calculated Fields 1 | Gather Totals 1 | Group Totals[A] 3 | Grand Totals 2 | Page Totals 2");
  // With one group, EVALUATEON 1 is group A, 2 is each record and 3 the start; 0 and -1 are the
  // ends of the report and of a page, which do not depend on the number of groups.
  AddVariable("A", "InA", 1);
  AddVariable(GrandTotalsText(), "EachRecord", 2);
  AddVariable(GrandTotalsText(), "AtEnd", 0);
  AddVariable(PageTotalsText(), "PerPage", -1);
  AddVariable(CalculatedFieldsText(), "AtStart", 3, 6);
  InsertAt(kGroupBreak, 1, "Z");  // pointed at A: the new one goes above it
  ASSERT_EQ(Types(), "3 3 5");
  EXPECT_EQ(Band(1).BANDEXPRESSION, "Z");
  EXPECT_EQ(Tree(),
            "Calculated Fields 1 | AtStart 2 | Gather Totals 1 | Group Totals[A] 4 | InA 5 | Group Totals[Z] 3 | "
            "Grand Totals 2 | AtEnd 3 | EachRecord 3 | Page Totals 2 | PerPage 3");
  // Z takes level 1, so A becomes 2 and values from 1 up rise by one, while 0 and -1 stay.
  EXPECT_EQ(EvaluateOn("InA"), 2);
  EXPECT_EQ(EvaluateOn("EachRecord"), 3);
  EXPECT_EQ(EvaluateOn("AtStart"), 4);
  EXPECT_EQ(EvaluateOn("AtEnd"), 0);
  EXPECT_EQ(EvaluateOn("PerPage"), -1);
  // the innermost group, pointed at the detail band
  InsertAt(kGroupBreak, 3, "M");
  EXPECT_EQ(Tree(),
            "Calculated Fields 1 | AtStart 2 | Gather Totals 1 | Group Totals[M] 5 | Group Totals[A] 4 | InA 5 | "
            "Group Totals[Z] 3 | Grand Totals 2 | AtEnd 3 | EachRecord 3 | Page Totals 2 | PerPage 3");
  // M becomes level 3, inside A at 2, so InA keeps its value; only what lies beyond the groups
  // moves, as EachRecord does from 3 to 4.
  EXPECT_EQ(EvaluateOn("InA"), 2);
  EXPECT_EQ(EvaluateOn("EachRecord"), 4);
}

TEST_F(GroupCommands, ChangingASortingBandsExpressionRenamesItsNode) {
  TwoGroups();
  Do([this] { job_.MODIFIEDFLAG = 0; });
  SelectBand(2);
  Do([this] { EditBandProperties(job_); });
  rt::WindowId w = drv_.Find("P32$BREAKPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", "C"));
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);
  EXPECT_EQ(Tree(), "Calculated Fields 1 | Gather Totals 1 | Group Totals[B] 4 | Group Totals[A] 3 | Grand Totals 2 | "
                    "Page Totals 2");
  Do([this] { EditBandProperties(job_); });
  // The second edit opens a new window, so its id has to be looked up again.
  w = drv_.Find("P32$BREAKPROPERTIESWINDOW");
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", "C"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  EXPECT_EQ(Tree(), "Calculated Fields 1 | Gather Totals 1 | Group Totals[C] 4 | Group Totals[A] 3 | "
                    "Grand Totals 2 | Page Totals 2");
  Do([this] {
    EXPECT_EQ(RFormatter->Get(static_cast<int>(Band(2).STRINGCONTROL), rt::Prop::Text), "Sorting Band 2 (C)");
  });
}

TEST_F(GroupCommands, DeletingASortingBandWithTotalsAsksAndCancelKeepsEverything) {
  TwoGroups();
  AddVariable("A", "OuterSum", 1);
  AddVariable("B", "InnerSum", 2);
  // Evaluated at A's level but placed under the grand totals: it is absent from the question's
  // list and survives the deletion of A.
  AddVariable(GrandTotalsText(), "AtOuterEnd", 1);
  AddVariable(CalculatedFieldsText(), "AtStart", 4, 6);
  Do([this] {
    // a frame read from a file into the sorting band
    auto f = std::make_shared<ReportFrame>();
    FrameInit(*f);
    // The frame is attached by hand, as the designer offers no new frame in a sorting band. Both
    // the parent band and the control of its area have to be set.
    f->PARENTBAND = &Band(1);
    f->PARENTCONTROL = &Band(1).RECTANGLE->REGIONCONTROL;
    job_.OBJECTS.push_back(f);
    job_.MODIFIEDFLAG = 0;
  });
  const std::string tree = Tree();
  SelectBand(1);
  Do([this] { DeleteBand(job_); });
  ASSERT_FALSE(drv_.messages().empty());
  const rt::MessageArgs m = drv_.messages().back();
  EXPECT_EQ(m.text,
            "\"Sorting Band\"(A) - This band have a corresponding gather totals: OuterSum . Do you want to delete the "
            "band and remove all corresponding totals?");
  EXPECT_EQ(m.caption, "Confirm delete");
  EXPECT_EQ(m.icon, rt::icon::Question) << "a question, not an error";
  EXPECT_EQ(m.buttons, std::to_string(rt::button::Yes + rt::button::Cancel));
  EXPECT_EQ(m.defaultButton, rt::button::Yes);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Cancel));
  EXPECT_EQ(Types(), "3 3 5");
  EXPECT_EQ(job_.OBJECTS.size(), 1u);
  EXPECT_EQ(Tree(), tree);
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);

  SelectBand(1);
  Do([this] { DeleteBand(job_); });
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Yes));
  EXPECT_EQ(Types(), "3 5");
  EXPECT_TRUE(job_.OBJECTS.empty());
  EXPECT_EQ(Tree(), "Calculated Fields 1 | AtStart 2 | Gather Totals 1 | Group Totals[B] 3 | InnerSum 4 | "
                    "Grand Totals 2 | AtOuterEnd 3 | Page Totals 2");
  // Without A, B moves from level 2 to 1 and InnerSum follows; AtStart drops from 4 to 3.
  // AtOuterEnd loses its level 1 and falls to 0.
  EXPECT_EQ(EvaluateOn("InnerSum"), 1);
  EXPECT_EQ(EvaluateOn("AtOuterEnd"), 0);  // the end of the report, not every record
  EXPECT_EQ(EvaluateOn("AtStart"), 3);
  Do([] {
    EXPECT_FALSE(expr::IsBound("OuterSum"));
    EXPECT_TRUE(expr::IsBound("InnerSum"));
  });
  // Position 1 is now B, raised to outermost group, and the detail band behind it has moved up
  // with it.
  EXPECT_EQ(Band(1).PARENTID, 0);
  EXPECT_EQ(Band(1).BREAKLEVEL, 1);
  EXPECT_EQ(Band(2).PARENTID, 1);
  EXPECT_EQ(Band(2).BREAKLEVEL, 2);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
}

TEST_F(GroupCommands, FontCommandsEditTheFontTheyNameAndACancelChangesNothing) {
  Insert(kDetail);
  Do([this] {
    // New frames copy this text, which gives the frame a line of text whose control can be asked
    // for its font further down.
    job_.DEFAULTOBJECT->CONTENTS = "Text";
    NewFrame(job_, 0, 0, true);
    job_.MODIFIEDFLAG = 0;
  });
  ReportFrame& frame = *job_.OBJECTS.front();
  ASSERT_EQ(job_.SELECTEDTYPE, 1);
  // the report menu's item, with a frame selected
  drv_.QueueFontChoice(rt::FontChoice{"Times New Roman", 14, 255, 700});
  Do([this] { ChooseFont(job_, true); });
  ASSERT_EQ(drv_.fontDialogs().size(), 1u);
  EXPECT_EQ(drv_.fontDialogs().back().title, "SelectReportFont");
  EXPECT_EQ(job_.FONT->NAME, "Times New Roman");
  EXPECT_EQ(job_.FONT->SIZE, 14);
  // The frame's own font name stays empty, yet its text control shows the report font: an empty
  // name falls back to the report's.
  EXPECT_EQ(frame.FONT->NAME, "");
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  Do([&frame] {  // the page was laid out again in the new font
    EXPECT_EQ(RFormatter->Get(static_cast<int>(frame.TEXTLINES->front().STRINGCONTROL), rt::Prop::Font, 1),
              "Times New Roman");
  });
  // the toolbar's button: the selection's font, offered as it stands
  Do([this] { job_.MODIFIEDFLAG = 0; });
  drv_.QueueFontChoice(std::nullopt);
  Do([this] { ChooseFont(job_); });
  EXPECT_EQ(drv_.fontDialogs().back().title, "Select frame font");
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);
  drv_.QueueFontChoice(rt::FontChoice{"Arial", 9, 0, 400});
  Do([this] { ChooseFont(job_); });
  EXPECT_EQ(frame.FONT->NAME, "Arial");
  EXPECT_EQ(job_.FONT->NAME, "Times New Roman");
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  SelectBand(1);
  drv_.QueueFontChoice(rt::FontChoice{"Courier New", 8, 0, 400});
  Do([this] { ChooseFont(job_); });
  EXPECT_EQ(drv_.fontDialogs().back().title, "Select band font");
  EXPECT_EQ(Band(1).FONT->NAME, "Courier New");
}

TEST_F(GroupCommands, ColourDialogsStoreTheFramesColourAndACancelChangesNothing) {
  Insert(kDetail);
  Do([this] {
    NewFrame(job_, 0, 0, true);
    job_.MODIFIEDFLAG = 0;
  });
  ReportFrame& frame = *job_.OBJECTS.front();
  const long fill = frame.FILLCOLOR, border = frame.BORDERCOLOR;
  drv_.QueueColorChoice(std::nullopt);
  Do([this] { ChooseFillColor(job_); });
  EXPECT_EQ(drv_.colorDialogs().back().title, "Select fill color");
  EXPECT_EQ(frame.FILLCOLOR, fill);
  drv_.QueueColorChoice(std::nullopt);
  Do([this] { ChooseBorderColor(job_); });
  EXPECT_EQ(drv_.colorDialogs().back().title, "Select border color");
  EXPECT_EQ(frame.BORDERCOLOR, border);
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);
  drv_.QueueColorChoice(0xFF0000L);
  Do([this] { ChooseFillColor(job_); });
  EXPECT_EQ(frame.FILLCOLOR, 0xFF0000L);
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  // Choosing a fill also has to make the frame's box visible, or the stored colour would not be
  // seen on the page.
  Do([&frame] { EXPECT_FALSE(RFormatter->control(static_cast<int>(frame.BOXCONTROL))->hide); });
  drv_.QueueColorChoice(255L);
  Do([this] { ChooseBorderColor(job_); });
  EXPECT_EQ(frame.BORDERCOLOR, 255L);
}

TEST_F(GroupCommands, FramePropertiesAreEditedOnACopyAndStoredOnSave) {
  Insert(kDetail);
  Do([this] {
    NewFrame(job_, 0, 0, true);
    job_.MODIFIEDFLAG = 0;
  });
  ReportFrame& frame = *job_.OBJECTS.front();
  Do([this] { EditFrameProperties(job_); });
  rt::WindowId w = drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Type(w, "?CONTENTS", "Cancelled"));
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  EXPECT_EQ(frame.CONTENTS, "");
  EXPECT_EQ(job_.MODIFIEDFLAG, 0);
  Do([this] { EditFrameProperties(job_); });
  w = drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_TRUE(drv_.Type(w, "?CONTENTS", "Inventory"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  EXPECT_EQ(frame.CONTENTS, "Inventory");
  EXPECT_EQ(job_.MODIFIEDFLAG, 1);
  // the properties of new frames
  Do([this] { EditDefaultFrame(job_); });
  w = drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_TRUE(drv_.Type(w, "?CONTENTS", "Default"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  EXPECT_EQ(job_.DEFAULTOBJECT->CONTENTS, "Default");
  // The default frame serves as a pattern for later frames only; one that already exists keeps its
  // contents.
  EXPECT_EQ(frame.CONTENTS, "Inventory");
}

}  // namespace
}  // namespace kest::designer
