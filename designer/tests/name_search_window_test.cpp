// The dictionary window as a user works with it from the frame properties
// window (F2 in the contents) and from the user-variable window: opening
// and closing branches, choosing a name and where it lands, the image file,
// the cursor message, the variable commands and the window's kept place.
#include "designer/windows/name_search_window.h"

#include <cstdlib>

#include "core/settings_file.h"
#include "core/tests/refusal_check.h"
#include "designer/base/startup.h"
#include "designer/tests/model_fixture.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Function keys are numbered in a row, so F2 is F1 plus one.
constexpr rt::KeyCode kF2 = rt::key::F1 + 1;
constexpr const char* kTree = "?NSWTREE";

// Opens the frame properties window on a driver thread and the dictionary from it. Test and window
// share dictionary_, position_ and modified_ by reference, so a test can check the lines directly
// while the window waits for its next event.
class NameSearchTest : public testing::ModelFixture {
 protected:
  void SetUp() override {
    testing::ModelFixture::SetUp();
    ReportKitModuleInit(false);
    // The base SetUp made a design window the target. These tests work without one, and the base
    // TearDown still owns and frees the window.
    SetDesignWindow(nullptr);
    InstallNameSearchWindow();
    // A global flag that marks a search started from the user-variable window. It is reset here so
    // that a test that stopped halfway cannot change how the next one opens.
    NameSearchNested = false;
    dictionary_ = Dictionary();
  }
  // Windows are closed from the top down, as the callers underneath wait for them. The handler and
  // the module go after the last thread has ended.
  void TearDown() override {
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    drv_.WaitAllEnded();
    SetNameSearchHandler(nullptr);
    ReportKitModuleInit(true);
    testing::ModelFixture::TearDown();
  }

  // A small report kind's files, the built-in names, the functions and the
  // user-variable groups, as the designer assembles them.
  static DictionaryQueue Dictionary() {
    ReportJob job;
    // Five parts per line, each closed by a bar: text, icon, level, name, picture.
    // "Departments|2|-1|Tree||" is thus a closed branch at level 1 without a picture, and
    // "Cabinet" at level 2 beneath it has the name TR:Cab and the picture @s6.
    job.LEVELSTRING =
        "@ProcessedFiles|1|0|ZRM:Report:Test||Departments|2|-1|Tree||Name|5|2|TR:Name|@s255|"
        "Cabinet|5|2|TR:Cab|@s6|C|5|2|C||@Others|1|0|------------------------------||";
    BuildDictionary(job);
    // The job ends with this function, so its lines are moved out; the other three calls add to
    // the end of the same queue.
    DictionaryQueue q = std::move(job.LEVELQUEUE);
    AddBuiltinVariables(q);
    FillFunctionList(q);
    AddUserVariableGroups(q);
    return q;
  }
  // Finds a line by its text and gives its number counted from 1, as the list control does. The
  // first match wins. A missing line records a failure and gives 0, which must not be passed on to
  // At.
  long Row(std::string_view display) const {
    for (std::size_t i = 0; i < dictionary_.size(); ++i)
      if (dictionary_[i].DISPLAY == display) return static_cast<long>(i) + 1;
    ADD_FAILURE() << "no line " << display;
    return 0;
  }
  // row has to be between 1 and the number of lines: 0 would wrap to a huge index. The reference
  // is good until a line is inserted or removed.
  DictionaryEntry& At(long row) { return dictionary_[static_cast<std::size_t>(row - 1)]; }
  // A variable line owning its record, right after row.
  void AddVariable(long row, const std::string& name, BYTE type, const std::string& expression) {
    DictionaryEntry line;
    line.ICON = 5;
    // A closed group has a negative level, hence the absolute value: under a group at 2 or -2 the
    // variable gets 3.
    line.LEVEL = std::labs(At(row).LEVEL) + 1;
    line.DISPLAY = TotalTypeTexts()[type - 1] + "(" + expression + ")";
    line.FIELDNAME = name;
    line.FIELDPICTURE = "@N9";
    line.owned = std::make_unique<ReportVariable>();
    line.owned->FIELDNAME = name;
    line.owned->FIELDPICTURE = "@N9";
    line.owned->FIELDTOTOTAL = expression;
    line.owned->TOTALTYPE = type;
    line.owned->EVALUATEON = 1;
    // The record sits on the heap, so this pointer stays right when the line is moved into the
    // queue.
    line.USERVARIABLE = line.owned.get();
    // row counts from 1 and the iterator from 0, so begin() + row is the place right behind the
    // line.
    dictionary_.insert(dictionary_.begin() + row, std::move(line));
  }

  // The frame window on a thread of its own; before runs there first (to
  // bind names), after once the window has closed (to look at them).
  rt::WindowId OpenFrame(ReportFrame& f, std::function<void()> before = {}, std::function<void()> after = {}) {
    // before and after are copied into the thread, which goes on after this function returns. The
    // frame is held by reference and has to live until the thread has ended.
    drv_.Start([this, &f, before, after] {
      if (before) before();
      result_ = ObjectPropertiesWindow(f, dictionary_, position_, modified_);
      if (after) after();
      // Comes after the after call, which may still want to ask which names are bound.
      expr::UnbindAll();
    });
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  }
  std::unique_ptr<ReportFrame> Frame(const std::string& contents = {}) {
    auto f = std::make_unique<ReportFrame>();
    FrameInit(*f);
    f->WIDTH = 48;
    f->HEIGHT = 9;
    f->CONTENTS = contents;
    return f;
  }
  // F2 in the contents with the cursor before character `cursor`.
  rt::WindowId Search(rt::WindowId frame, long cursor) {
    if (cursor > 0) {
      // An end one below the start means a bare cursor: cursor 4 selects from 4 to 3, which is
      // nothing. Cursor 0 skips this and leaves the control's own selection alone.
      EXPECT_TRUE(drv_.SelectText(frame, "?CONTENTS", cursor, cursor - 1));
    }
    EXPECT_TRUE(drv_.Key(frame, "?CONTENTS", kF2));
    // Gives 0 when F2 brought no dictionary, as for an image frame or after the cursor message.
    return drv_.Find(kNameSearchLabel);
  }
  bool Disabled(rt::WindowId w, const char* use) { return drv_.Read(w, use, rt::Prop::Disable) == "1"; }
  // Which of Insert, Update, Delete, Cut, Copy and Paste are enabled: "IUDXCP", "-" for a disabled one.
  std::string Enabled(rt::WindowId w) {
    std::string out;
    const char* uses[] = {"?NSWINSERTBUTTON", "?NSWCHANGEBUTTON", "?NSWDELETEBUTTON",
                          "?NSWCUTBUTTON",    "?NSWCOPYBUTTON",   "?NSWPASTEBUTTON"};
    const char letters[] = "IUDXCP";
    for (int i = 0; i < 6; ++i) out += Disabled(w, uses[i]) ? '-' : letters[i];
    return out;
  }
  // Read from the system profile; a key that is not there gives an empty text.
  std::string Profile(const char* key) { return core::GETINI("Vantrelle", key, "", ""); }

  rt::HeadlessDriver drv_;
  DictionaryQueue dictionary_;
  // The line chosen last, counted from 1. The window writes it when a name is taken and starts
  // from it at the next call.
  long position_ = 0;
  long modified_ = 0;
  long result_ = -1;
};

TEST_F(NameSearchTest, AGroupLineOpensAndClosesAFieldLineClosesTheWindowWithItsName) {
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Dictionary");
  EXPECT_EQ(drv_.Read(w, "?NSWINSERTBUTTON", rt::Prop::Tip), "Insert");
  const long files = Row("Departments");
  // The sign of the level holds the state of a branch: negative is closed, positive open, and the
  // number is its depth.
  EXPECT_EQ(At(files).LEVEL, -1);
  // Enter, the Select button and a double click each turn the branch over
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, files));
  ASSERT_TRUE(drv_.Key(w, kTree, rt::key::Enter));
  EXPECT_EQ(At(files).LEVEL, 1);
  ASSERT_TRUE(drv_.Press(w, "?NSWSELECTBUTTON"));
  EXPECT_EQ(At(files).LEVEL, -1);
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, files, rt::key::MouseLeftDouble));
  EXPECT_EQ(At(files).LEVEL, 1);
  // and so does its expand box
  ASSERT_TRUE(drv_.ClickList(w, kTree, files, rt::kZoneExpandBox, 1));
  EXPECT_EQ(At(files).LEVEL, -1);
  ASSERT_TRUE(drv_.ClickList(w, kTree, files, rt::kZoneExpandBox, 1));
  EXPECT_EQ(At(files).LEVEL, 1);
  EXPECT_TRUE(drv_.IsOpen(w));

  // a field: the window closes, a blank formula starts with "=" and the
  // field's picture fills the frame's blank one
  const long name = Row("Name");
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, name));
  ASSERT_TRUE(drv_.Key(w, kTree, rt::key::Enter));
  EXPECT_FALSE(drv_.IsOpen(w));
  EXPECT_EQ(f->CONTENTS, "=TR:Name ");
  EXPECT_EQ(drv_.Read(frame, "?CONTENTS"), "=TR:Name ");
  // "=TR:Name " has 9 characters, so a cursor behind the blank is at 10.
  EXPECT_EQ(drv_.ReadLong(frame, "?CONTENTS", rt::Prop::SelStart), 10);  // after the blank
  EXPECT_EQ(f->PICTURE, "@s255");
  EXPECT_EQ(drv_.Read(frame, "?PICTURE"), "@s255");
  EXPECT_EQ(position_, name);
  // Opening branches and choosing a name do not count as changes to the dictionary.
  EXPECT_EQ(modified_, 0);
  // the tree reopens where it was left, the branch still open
  const rt::WindowId again = Search(frame, 0);
  ASSERT_NE(again, 0u);
  EXPECT_EQ(drv_.ReadLong(again, kTree, rt::Prop::Selected), name);
  EXPECT_EQ(At(files).LEVEL, 1);
  ASSERT_TRUE(drv_.Close(again));
  EXPECT_EQ(f->CONTENTS, "=TR:Name ");  // closed without a choice: unchanged
}

// Each case runs a frame window from opening to Save. Positions count from 1, and a start of 4
// puts the cursor before the fourth character.
TEST_F(NameSearchTest, ANameGoesWhereTheCursorIsWithABlankOnEitherSideWhereNeeded) {
  struct Case {
    const char* contents;
    long start, end;  // the selection (end below start: a bare cursor)
    const char* after;
    long cursor;
  };
  const Case cases[] = {
      {"=A+B", 4, 3, "=A+ C B", 7},   // "+" and "B" are no blanks
      {"=A+  B", 5, 4, "=A+ C B", 6},  // between the two blanks: none added
      {"=A+XY", 4, 5, "=A+ C", 6},     // a selection is replaced
      {"=A", 3, 2, "=A C", 5},         // at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    auto f = Frame(c.contents);
    f->PICTURE = "@n9";
    const rt::WindowId frame = OpenFrame(*f);
    // Set directly instead of through Search, which can place a bare cursor but not a selection.
    ASSERT_TRUE(drv_.SelectText(frame, "?CONTENTS", c.start, c.end));
    ASSERT_TRUE(drv_.Key(frame, "?CONTENTS", kF2));
    const rt::WindowId w = drv_.Find(kNameSearchLabel);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("C")));
    ASSERT_TRUE(drv_.Press(w, "?NSWSELECTBUTTON"));
    EXPECT_EQ(drv_.Read(frame, "?CONTENTS"), c.after);
    EXPECT_EQ(drv_.ReadLong(frame, "?CONTENTS", rt::Prop::SelStart), c.cursor);
    EXPECT_EQ(f->PICTURE, "@n9");  // the frame's own picture stays
    // The window has to end within the round, because its frame belongs to this round and the next
    // one starts another thread on the same fixture.
    ASSERT_TRUE(drv_.Press(frame, "?SAVE"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(f->CONTENTS, c.after);
  }
}

TEST_F(NameSearchTest, TheReportFilterTakesANameAloneAndReopensTheTreeWhereItWasLeft) {
  ReportJob job;
  // The page layout window searches the job's own queue. It comes from the same function as
  // dictionary_, so line numbers from Row fit it as well.
  job.LEVELQUEUE = Dictionary();
  job.FILTER = "";
  drv_.Start([&job] { PageLayoutWindow(job); });
  ASSERT_TRUE(drv_.Settle());
  const rt::WindowId w = drv_.Find("P39$PAGELAYOUTWINDOW");
  ASSERT_NE(w, 0u);
  const long cab = 4;  // TR:Cab
  // The line number above is written out by hand; this makes sure it still belongs to TR:Cab
  // before it is used.
  ASSERT_EQ(job.LEVELQUEUE[cab - 1].FIELDNAME, "TR:Cab");
  ASSERT_TRUE(drv_.Press(w, "?RPWNAMESEARCH"));
  rt::WindowId search = drv_.Find(kNameSearchLabel);
  ASSERT_NE(search, 0u);
  ASSERT_TRUE(drv_.ChooseRow(search, kTree, cab));
  ASSERT_TRUE(drv_.Key(search, kTree, rt::key::Enter));
  // no formula: the name alone, the cursor behind it
  EXPECT_EQ(drv_.Read(w, "?RPWFILTER"), "TR:Cab");
  // Six characters put the cursor at 7.
  EXPECT_EQ(drv_.ReadLong(w, "?RPWFILTER", rt::Prop::SelStart), 7);
  // This window keeps the chosen line in the job, not in the fixture's position_.
  EXPECT_EQ(job.SAVECHOICE, cab);
  ASSERT_TRUE(drv_.Key(w, "?RPWFILTER", kF2));
  search = drv_.Find(kNameSearchLabel);
  ASSERT_NE(search, 0u);
  EXPECT_EQ(drv_.ReadLong(search, kTree, rt::Prop::Selected), cab);
  ASSERT_TRUE(drv_.ChooseRow(search, kTree, Row("Greater Than")));
  ASSERT_TRUE(drv_.Key(search, kTree, rt::key::Enter));
  // The filter already ends in a letter, so a blank is put between it and the operator, whose line
  // is called "Greater Than" but whose name is ">".
  EXPECT_EQ(drv_.Read(w, "?RPWFILTER"), "TR:Cab >");
  // The thread holds the job by reference, so it has to end before the test returns.
  ASSERT_TRUE(drv_.Press(w, "?RPWCANCELBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
}

TEST_F(NameSearchTest, AFormulaWithTheCursorAtItsStartGetsTheCursorMessageAndNoTree) {
  auto f = Frame("=A+B");
  const rt::WindowId frame = OpenFrame(*f);
  // Queued before the key is pressed, since the message comes up, and is answered, inside Search.
  drv_.QueueMessageAnswer(rt::button::Ok);
  // At cursor 1 a name would land before the equal sign, and the contents would no longer be a
  // formula. The search gives up before a tree is opened.
  EXPECT_EQ(Search(frame, 1), 0u);
  ASSERT_EQ(drv_.messages().size(), 1u);
  const rt::MessageArgs m = drv_.messages()[0];
  EXPECT_EQ(m.caption, "Set correct cursor position");
  EXPECT_EQ(m.text,
            "Current cursor position in the entry control  is equal 1. Contents of the entry control  are treated "
            "as formula to evaluate only in case of presence the equal sign \"=\" in the first position. Try to "
            "insert variable Name after equal sign.");
  EXPECT_EQ(m.buttons, std::to_string(rt::button::Ok));
  EXPECT_EQ(m.icon, rt::icon::Application);
  EXPECT_EQ(drv_.Read(frame, "?CONTENTS"), "=A+B");
  EXPECT_EQ(f->CONTENTS, "=A+B");
}

TEST_F(NameSearchTest, ANameThatDoesNotFitTheContentsIsRefusedWithItsReason) {
  const std::string full = "=" + std::string(250, 'x');  // 251 of 255
  auto f = Frame(full);
  const rt::WindowId frame = OpenFrame(*f);
  // Cursor 252 is right behind the last of the 251 characters.
  const rt::WindowId w = Search(frame, 252);
  ASSERT_NE(w, 0u);
  const long beeps = drv_.beeps();
  const core::testing::RefusalBox box(drv_);
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Name")));  // " TR:Name" needs 8
  // 251 + 8 = 259 is more than 255, so the name is not put in at all. The dictionary closes all
  // the same, and the refusal is one beep and its text.
  ASSERT_TRUE(drv_.Press(w, "?NSWSELECTBUTTON"));
  EXPECT_FALSE(drv_.IsOpen(w));
  EXPECT_EQ(drv_.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8029)));
  EXPECT_EQ(drv_.Read(frame, "?CONTENTS"), full);
  EXPECT_EQ(f->CONTENTS, full);
  // The picture of the chosen field is held back too, although the frame's own is blank: a refused
  // name changes nothing in the frame.
  EXPECT_EQ(f->PICTURE, "");
}

TEST_F(NameSearchTest, AnImageFrameChoosesAFileInstead) {
  auto f = Frame();
  f->IMAGEFRAME = 1;
  const rt::WindowId frame = OpenFrame(*f);
  // No value stands for a dialog that was cancelled. Like the message answers, it is queued before
  // the key that opens the dialog.
  drv_.QueueFileChoice(std::nullopt);
  EXPECT_EQ(Search(frame, 0), 0u);  // no tree
  ASSERT_EQ(drv_.fileDialogs().size(), 1u);
  EXPECT_EQ(drv_.fileDialogs()[0].title, "Select an Image File");
  EXPECT_EQ(drv_.fileDialogs()[0].patterns, "All Files|*.*");
  EXPECT_EQ(f->CONTENTS, "");
  drv_.QueueFileChoice(std::string("/srv/pictures/logo.jpg"));
  EXPECT_EQ(Search(frame, 0), 0u);
  EXPECT_EQ(f->CONTENTS, "/srv/pictures/logo.jpg");
  EXPECT_EQ(drv_.Read(frame, "?CONTENTS"), "/srv/pictures/logo.jpg");
  // a path the contents cannot hold whole is not cut into another name
  const long beeps = drv_.beeps();
  const core::testing::RefusalBox box(drv_);
  // 5 + 260 + 4 = 269 characters, more than the 255 the contents hold, so the earlier path stays
  // in place.
  drv_.QueueFileChoice("/srv/" + std::string(260, 'p') + ".jpg");
  EXPECT_EQ(Search(frame, 0), 0u);
  EXPECT_EQ(drv_.beeps(), beeps + 1);
  EXPECT_TRUE(box.Said(RefusalText(8028)));
  EXPECT_EQ(f->CONTENTS, "/srv/pictures/logo.jpg");
}

TEST_F(NameSearchTest, VariableCommandsOnlyInTheUserVariableAreaAndNeverWhenNested) {
  // Added before the window opens, so the tree has a variable on which Update, Delete, Cut and
  // Copy can work.
  AddVariable(Row("Grand Totals"), "Total", 1, "HRD:COST");
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  struct Case {
    const char* line;
    const char* enabled;
  };
  // Insert needs a line that can hold variables or is one. The headings "User Variables" and
  // "Gather Totals" take none. Update, Delete, Cut and Copy need a variable, and Paste stays off
  // because nothing has been copied yet.
  const Case cases[] = {
      {"Name", "------"},            {"Record Counter", "------"}, {"Addition", "------"},
      {"Standard", "------"},        {"User Variables", "------"}, {"Calculated Fields", "I-----"},
      {"Gather Totals", "------"},   {"Grand Totals", "I-----"},   {"Sum(HRD:COST)", "IUDXC-"},
      {"Page Totals", "I-----"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row(c.line)));
    EXPECT_EQ(Enabled(w), c.enabled) << c.line;
  }
  // a copy makes Paste possible wherever Insert is
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Sum(HRD:COST)")));
  ASSERT_TRUE(drv_.Press(w, "?NSWCOPYBUTTON"));
  EXPECT_EQ(Enabled(w), "IUDXCP");
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Page Totals")));
  EXPECT_EQ(Enabled(w), "I----P");
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Name")));
  EXPECT_EQ(Enabled(w), "------");

  // the user-variable window's own search: nothing but choosing, on a copy
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Page Totals")));
  // From here three windows are stacked: the dictionary, the user-variable window on it, and a
  // second dictionary on top, which must not change variables.
  ASSERT_TRUE(drv_.Press(w, "?NSWINSERTBUTTON"));
  const rt::WindowId total = drv_.Find(kUpdateTotalLabel);
  ASSERT_NE(total, 0u);
  ASSERT_TRUE(drv_.Press(total, "?UTWNAMESEARCH"));
  const rt::WindowId nested = drv_.Find(kNameSearchLabel);
  // Both dictionaries have the same label, so comparing with w is what shows that Find returned
  // the new one.
  ASSERT_NE(nested, w);
  for (const char* line : {"Calculated Fields", "Grand Totals", "Sum(HRD:COST)"}) {
    // Row looks in dictionary_, but its numbers hold for the nested window as well, because that
    // works on a copy with the same lines.
    ASSERT_TRUE(drv_.ChooseRow(nested, kTree, Row(line)));
    EXPECT_EQ(Enabled(nested), "------") << line;
  }
  const long files = Row("Departments");
  ASSERT_TRUE(drv_.ChooseRow(nested, kTree, files));
  ASSERT_TRUE(drv_.Key(nested, kTree, rt::key::Enter));
  EXPECT_EQ(At(files).LEVEL, -1);  // opened in the copy only
  ASSERT_TRUE(drv_.ChooseRow(nested, kTree, Row("Cabinet")));
  ASSERT_TRUE(drv_.Key(nested, kTree, rt::key::Enter));
  EXPECT_FALSE(drv_.IsOpen(nested));
  // The flag is taken back when the nested search closes; otherwise the next ordinary search would
  // have its commands disabled.
  EXPECT_FALSE(NameSearchNested);
  EXPECT_EQ(drv_.Read(total, "?UTWFIELDTOTOTAL"), "TR:Cab");
  EXPECT_EQ(drv_.Read(total, "?UTWFIELDPICTURE"), "@s6");
  // F2 anywhere in the user-variable window: a second name after the first
  ASSERT_TRUE(drv_.SelectText(total, "?UTWFIELDTOTOTAL", 7, 6));
  // The key is pressed in the name control, yet the chosen line lands in the expression, at the
  // cursor set above.
  ASSERT_TRUE(drv_.Key(total, "?UTWFIELDNAME", kF2));
  const rt::WindowId second = drv_.Find(kNameSearchLabel);
  ASSERT_NE(second, w);
  ASSERT_TRUE(drv_.ChooseRow(second, kTree, Row("Addition")));
  ASSERT_TRUE(drv_.Key(second, kTree, rt::key::Enter));
  EXPECT_EQ(drv_.Read(total, "?UTWFIELDTOTOTAL"), "TR:Cab +");
  ASSERT_TRUE(drv_.Press(total, "?UTWCANCELBUTTON"));
  EXPECT_TRUE(drv_.IsOpen(w));
  // The first dictionary is still open under the cancelled window, and nothing was inserted.
  EXPECT_EQ(modified_, 0);
}

TEST_F(NameSearchTest, InsertAndUpdateGoThroughTheUserVariableWindow) {
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  const long page = Row("Page Totals");
  // Closed by hand, so that the insertion has to open the group for its new line to be seen.
  At(page).LEVEL = -2;
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, page));
  ASSERT_TRUE(drv_.Press(w, "?NSWINSERTBUTTON"));
  rt::WindowId total = drv_.Find(kUpdateTotalLabel);
  ASSERT_NE(total, 0u);
  ASSERT_TRUE(drv_.Type(total, "?UTWFIELDNAME", "Page sum"));
  ASSERT_TRUE(drv_.Type(total, "?UTWFIELDTOTOTAL", "HRD:COST"));
  ASSERT_TRUE(drv_.Press(total, "?UTWOKBUTTON"));
  EXPECT_FALSE(drv_.IsOpen(total));
  EXPECT_EQ(modified_, 1);
  // "Page Totals" is the last line of the dictionary, so the inserted variable becomes line page +
  // 1 and also the last.
  ASSERT_EQ(static_cast<long>(dictionary_.size()), page + 1);
  EXPECT_EQ(At(page).LEVEL, 2);  // opened
  EXPECT_EQ(At(page + 1).DISPLAY, "Sum(HRD:COST)");
  // A blank in the typed name becomes an underscore.
  EXPECT_EQ(At(page + 1).FIELDNAME, "Page_sum");
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), page + 1);
  EXPECT_EQ(Enabled(w), "IUDXC-");
  // Update on the new line
  ASSERT_TRUE(drv_.Press(w, "?NSWCHANGEBUTTON"));
  total = drv_.Find(kUpdateTotalLabel);
  ASSERT_NE(total, 0u);
  EXPECT_EQ(drv_.Read(total, "?UTWFIELDNAME"), "Page_sum");
  // Changing the type rewrites the text of the line in place; the line keeps its number and stays
  // selected.
  ASSERT_TRUE(drv_.Type(total, "?UTWTOTALTYPE", "Count"));
  ASSERT_TRUE(drv_.Press(total, "?UTWOKBUTTON"));
  EXPECT_EQ(At(page + 1).DISPLAY, "Count(HRD:COST)");
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), page + 1);
}

TEST_F(NameSearchTest, DeleteAsksCutDoesNotAndPasteGoesUnderAGroupAndOpensIt) {
  const long grand = Row("Grand Totals");
  AddVariable(grand, "A", 1, "HRD:COST");
  // Goes in behind A, so the order is the group, A, B. AddVariable counts the level from A, which
  // gives B level 4 instead of 3.
  AddVariable(grand + 1, "B", 3, "HRD:HID");
  // Both start as the opposite of what is expected, so a lambda that never ran would fail the
  // checks at the end.
  bool aBound = true, bBound = false;
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(
      *f,
      [this, grand] {
        // The names are bound on the window's thread before it opens, with the result buffer
        // inside the variable's own record.
        for (long r : {grand + 1, grand + 2}) {
          expr::BindString(At(r).owned->FIELDNAME, &At(r).owned->RESULT, kVariableResultSize);
        }
      },
      [&] {
        aBound = expr::IsBound("A");
        bBound = expr::IsBound("B");
      });
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  const std::size_t lines = dictionary_.size();

  // Delete: asked, No keeps the variable, Yes removes it and its name
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, grand + 1));
  ASSERT_TRUE(drv_.Press(w, "?NSWDELETEBUTTON"));
  // The question stays open after the press, so its text, caption and default button can be read
  // before AnswerMessage lets the window go on.
  ASSERT_EQ(drv_.messages().size(), 1u);
  EXPECT_EQ(drv_.messages()[0].text, "Are you sure you want to delete the variable A ?");
  EXPECT_EQ(drv_.messages()[0].caption, "Confirm delete");
  EXPECT_EQ(drv_.messages()[0].defaultButton, rt::button::Yes);
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::No));
  EXPECT_EQ(dictionary_.size(), lines);
  EXPECT_EQ(modified_, 0);
  ASSERT_TRUE(drv_.Press(w, "?NSWDELETEBUTTON"));
  ASSERT_TRUE(drv_.AnswerMessage(rt::button::Yes));
  EXPECT_EQ(dictionary_.size(), lines - 1);
  // B has moved up into the place of A, so grand + 1 is now B.
  EXPECT_EQ(At(grand + 1).FIELDNAME, "B");
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), grand);  // the line before
  EXPECT_EQ(modified_, 1);

  // Cut: no question; Paste on the closed "Grand Totals" goes under it and opens it
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, grand + 1));
  ASSERT_TRUE(drv_.Press(w, "?NSWCUTBUTTON"));
  // Still the two questions from Delete: Cut added none.
  EXPECT_EQ(drv_.messages().size(), 2u);
  EXPECT_EQ(dictionary_.size(), lines - 2);
  // With both variables gone the next group follows at once.
  EXPECT_EQ(At(grand + 1).DISPLAY, PageTotalsText());
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, grand));
  // The group was open, so Enter turns its level from 2 to -2. Paste has to turn it back to 2.
  ASSERT_TRUE(drv_.Key(w, kTree, rt::key::Enter));
  EXPECT_EQ(At(grand).LEVEL, -2);
  ASSERT_TRUE(drv_.Press(w, "?NSWPASTEBUTTON"));
  EXPECT_EQ(At(grand).LEVEL, 2);
  const DictionaryEntry& pasted = At(grand + 1);
  EXPECT_EQ(pasted.DISPLAY, "Count(HRD:HID)");
  EXPECT_EQ(pasted.FIELDNAME, "B");
  EXPECT_EQ(pasted.FIELDPICTURE, "@N9");
  // One below the group's level 2. The line had level 4 before it was cut, so the level is worked
  // out anew at the place of pasting.
  EXPECT_EQ(pasted.LEVEL, 3);
  ASSERT_TRUE(pasted.owned);
  // The line must point to the record it owns itself, since the line that was cut has left the
  // dictionary with its own.
  EXPECT_EQ(pasted.USERVARIABLE, pasted.owned.get());
  EXPECT_EQ(pasted.owned->TOTALTYPE, 3);
  EXPECT_EQ(pasted.owned->EVALUATEON, 1);
  EXPECT_EQ(pasted.owned->RESETON, 0);
  EXPECT_EQ(drv_.ReadLong(w, kTree, rt::Prop::Selected), grand + 1);
  ASSERT_TRUE(drv_.Close(w));

  // the clipboard lives for one call only
  const rt::WindowId again = Search(frame, 0);
  ASSERT_NE(again, 0u);
  ASSERT_TRUE(drv_.ChooseRow(again, kTree, grand));
  EXPECT_EQ(Enabled(again), "I-----");
  ASSERT_TRUE(drv_.Close(again));
  // Ends the frame window, which runs the second lambda on its thread; the wait makes the two
  // flags final.
  ASSERT_TRUE(drv_.Press(frame, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  // Deleting A took its name out of the bound ones, while B is bound at the end even though it was
  // cut and pasted.
  EXPECT_FALSE(aBound);
  EXPECT_TRUE(bBound);
}

TEST_F(NameSearchTest, TheRightButtonOffersTheButtonsAsAPopup) {
  AddVariable(Row("Grand Totals"), "Total", 1, "HRD:COST");
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  const long standard = Row("Standard");
  // The choice is queued first, since the popup opens and is answered while the right click is
  // handled.
  drv_.QueuePopupChoice(1);  // Select
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, standard, rt::key::MouseRight));
  ASSERT_EQ(drv_.popups().size(), 1u);
  std::vector<std::string> items;
  const std::vector<rt::PopupItem> popup = drv_.popups()[0];
  // Written as text for the comparison: "-" is a separator, and "~" before a text means it is
  // disabled.
  for (const rt::PopupItem& i : popup) items.push_back(i.separator ? "-" : (i.disabled ? "~" : "") + i.text);
  EXPECT_EQ(items, (std::vector<std::string>{"Select", "-", "~Insert", "~Update", "~Delete", "-", "~Cut", "~Copy",
                                             "~Paste"}));
  EXPECT_EQ(At(standard).LEVEL, 0);  // a root's level 0 stays 0 either way
  // A choice number leaves the separators out, whereas the list of items includes them: Copy is
  // choice 6 but stands at index 7.
  drv_.QueuePopupChoice(6);  // Copy
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Sum(HRD:COST)"), rt::key::MouseRight));
  ASSERT_EQ(drv_.popups().size(), 2u);
  EXPECT_FALSE(drv_.popups()[1][7].disabled);  // Copy
  EXPECT_EQ(Enabled(w), "IUDXCP");
  drv_.QueuePopupChoice(1);
  ASSERT_TRUE(drv_.ChooseRow(w, kTree, Row("Departments"), rt::key::MouseRight));
  // Select from the popup does what Enter does, so the closed branch goes from -1 to 1.
  EXPECT_EQ(At(Row("Departments")).LEVEL, 1);
}

TEST_F(NameSearchTest, ThePlaceIsKeptInTheSystemProfile) {
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  // no size kept yet: the window's own is written at once
  EXPECT_EQ(Profile("NameSearchWidth"), "330");
  EXPECT_EQ(Profile("NameSearchHeight"), "210");
  EXPECT_EQ(Profile("NameSearchXpos"), "");
  // The rectangle is x, y, width, height. All four are checked in the profile once the window has
  // closed.
  ASSERT_TRUE(drv_.Resize(w, {40, 30, 400, 250}));
  {
    // The test's own thread looks straight into the window here, so it takes the baton for as long
    // as it does. The block ends before the next driver call.
    rt::BatonLock lock;
    const rt::Rect tree = rt::FindWindow(w)->GetPosition(rt::FindWindow(w)->Control(kTree));
    // The tree follows the window's size with fixed margins: 400 - 6 = 394 and 250 - 22 = 228.
    EXPECT_EQ(tree.w, 394);
    EXPECT_EQ(tree.h, 228);
  }
  ASSERT_TRUE(drv_.Close(w));
  EXPECT_EQ(Profile("NameSearchXpos"), "40");
  EXPECT_EQ(Profile("NameSearchYpos"), "30");
  EXPECT_EQ(Profile("NameSearchWidth"), "400");
  EXPECT_EQ(Profile("NameSearchHeight"), "250");
  EXPECT_EQ(Profile("NameSearchColumn"), "170");
  EXPECT_EQ(Profile("NameSearchColumn2"), "90");

  // Written after the window has closed, because closing stores the widths it had and would
  // overwrite the 120.
  core::WriteIni("Vantrelle", "NameSearchColumn", "120", "");
  w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  {
    rt::BatonLock lock;
    const rt::Window* win = rt::FindWindow(w);
    // Position and size come back as they were at closing, and the first column takes the width
    // put into the profile by hand.
    EXPECT_EQ(win->position(), (rt::Rect{40, 30, 400, 250}));
    EXPECT_EQ(win->control(win->Control(kTree))->format.columns[0].width, 120);
  }
  ASSERT_TRUE(drv_.Close(w));

  // the user-variable window's search opens 20 units further and keeps its
  // position to itself
  NameSearchNested = true;
  w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  {
    rt::BatonLock lock;
    // 40 + 20 and 30 + 20 give 60 and 50; the size is taken over unchanged.
    EXPECT_EQ(rt::FindWindow(w)->position(), (rt::Rect{60, 50, 400, 250}));
  }
  ASSERT_TRUE(drv_.Resize(w, {5, 5, 300, 200}));
  ASSERT_TRUE(drv_.Close(w));
  NameSearchNested = false;
  // After the nested window closed at 5, 5 the old position is still stored, but its size of 300
  // by 200 has replaced the earlier one: the two kinds of search share the size and not the place.
  EXPECT_EQ(Profile("NameSearchXpos"), "40");
  EXPECT_EQ(Profile("NameSearchYpos"), "30");
  EXPECT_EQ(Profile("NameSearchWidth"), "300");
  EXPECT_EQ(Profile("NameSearchHeight"), "200");
}

TEST_F(NameSearchTest, RussianTextsComeFromTheWindowItself) {
  ReportKitLanguage = "Russian";
  // SetUp built the lines before the language was set, so they are made again for this test.
  dictionary_ = Dictionary();
  auto f = Frame();
  const rt::WindowId frame = OpenFrame(*f);
  const rt::WindowId w = Search(frame, 0);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Словарь");
  EXPECT_EQ(drv_.Read(w, "?NSWPASTEBUTTON", rt::Prop::Tip), "Вставить");
  const rt::ControlState* tree = nullptr;
  {
    rt::BatonLock lock;
    const rt::Window* win = rt::FindWindow(w);
    tree = win->control(win->Control(kTree));
    // A fatal check, because the three columns are indexed right after it.
    ASSERT_EQ(tree->format.columns.size(), 3u);
    EXPECT_EQ(tree->format.columns[0].header, "Описание");
    EXPECT_EQ(tree->format.columns[1].header, "Имя");
    EXPECT_EQ(tree->format.columns[2].header, "Маска");
  }
}

}  // namespace
}  // namespace kest::designer
