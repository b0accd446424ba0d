// The picture wizard as a user goes through it, alone and from the windows
// that call it.
#include "designer/windows/mask_wizard_window.h"

#include <optional>
#include <string>

#include "core/tests/refusal_check.h"
#include "designer/base/startup.h"
#include "designer/engine/dictionary.h"
#include "designer/tests/model_fixture.h"
#include "designer/windows/property_windows.h"
#include "designer/windows/update_total_window.h"
#include "platform/expr/expr.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

// Runs the wizard on a thread of the driver while the test presses its buttons. The usual course
// is Open, some presses, then Finish, after which picture_ and result_ hold what the call left
// behind.
class MaskWizardTest : public testing::ModelFixture {
 protected:
  void SetUp() override {
    testing::ModelFixture::SetUp();
    ReportKitModuleInit(false);
    // The wizard keeps its record from one call to the next, so a test has to start from a blank
    // one; otherwise sizes and signs chosen in an earlier test would show up in its pages.
    SetMaskWizardRecord(datetime::PictureRecord{});
  }
  // The wizard threads have to end before the record and the handler are reset, because a wizard
  // that is still open works on that record.
  void TearDown() override {
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    drv_.WaitAllEnded();
    SetPictureWizardHandler(nullptr);
    SetMaskWizardRecord(datetime::PictureRecord{});
    ReportKitModuleInit(true);
    testing::ModelFixture::TearDown();
  }
  // Opens the wizard on picture_ on a thread of its own.
  rt::WindowId Open(std::string picture) {
    picture_ = std::move(picture);
    // The thread writes picture_ and result_ through this, so a test must let one wizard end
    // before it opens the next. 20 is the length of the field: a picture of 20 characters is
    // accepted and one of 21 refused.
    drv_.Start([this] { result_ = MaskWizardWindow(picture_, 20) ? 1 : 0; });
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find(kMaskWizardLabel);
  }
  // The number of the current tab. Page 1 chooses the type; numeric pictures use pages 2 to 8,
  // scientific ones 9 to 12, dates start at 13, times at 17 and patterns at 21.
  long Page(rt::WindowId w) { return drv_.ReadLong(w, "?SHEET", rt::Prop::Selected); }
  bool Disabled(rt::WindowId w, const char* use) { return drv_.Read(w, use, rt::Prop::Disable) == "1"; }
  // An empty control name reads the window's own text, where the wizard shows a sample of the
  // picture.
  std::string Caption(rt::WindowId w) { return drv_.Read(w, "", rt::Prop::Text); }
  // Presses a button and waits until the wizard's thread has ended.
  void Finish(rt::WindowId w, const char* button) {
    // A failed ASSERT leaves just this helper, not the test that called it. Waiting for the thread
    // to end is what makes result_ and picture_ final for the checks that follow.
    ASSERT_TRUE(drv_.Press(w, button));
    ASSERT_TRUE(drv_.WaitAllEnded());
  }

  rt::HeadlessDriver drv_;
  std::string picture_;
  // 1 when the wizard changed the picture, 0 when it did not, and -1 as long as no wizard has
  // ended.
  long result_ = -1;
};

TEST_F(MaskWizardTest, NumericPictureGoesThroughItsSevenPages) {
  const rt::WindowId w = Open("@N-14.2");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "?TYPE"), "2");
  EXPECT_EQ(Page(w), 1);
  EXPECT_TRUE(Disabled(w, "?BACK"));
  EXPECT_FALSE(Disabled(w, "?NEXT"));
  // The sample has the full size of the picture: sign, digits, two commas, the point and two
  // decimals make 14 characters.
  EXPECT_EQ(Caption(w), "Picture  -<<,<<<,<<#.##");
  EXPECT_EQ(drv_.Read(w, "?NEXT", rt::Prop::Text), "&Next >");
  // only the current page's tab is there to see
  EXPECT_EQ(drv_.Read(w, "?PAGE1", rt::Prop::Hide), "0");
  EXPECT_EQ(drv_.Read(w, "?PAGE2", rt::Prop::Hide), "1");
  // Next leads from page 1 through 2 to 8, the seven numeric pages. On the last one it is
  // disabled, and Press then gives false without moving the sheet.
  for (long expected = 2; expected <= 8; ++expected) {
    ASSERT_TRUE(drv_.Press(w, "?NEXT")) << expected;
    EXPECT_EQ(Page(w), expected);
    EXPECT_FALSE(Disabled(w, "?BACK"));
  }
  EXPECT_TRUE(Disabled(w, "?NEXT"));
  EXPECT_FALSE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(Page(w), 8);
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  EXPECT_EQ(Page(w), 7);
  Finish(w, "?OK");
  EXPECT_EQ(result_, 0);  // the same picture built back: nothing changed
  EXPECT_EQ(picture_, "@N-14.2");
}

TEST_F(MaskWizardTest, NoDecimalsWritesThePictureWithoutThem) {
  const rt::WindowId w = Open("@N-14.2");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(drv_.Read(w, "?NUMERIC:SIZE"), "14");
  EXPECT_EQ(drv_.Read(w, "?NUMERIC:DECIMALDIGITS"), "2");
  // decimals that leave no room in the size give no sample
  ASSERT_TRUE(drv_.Type(w, "?NUMERIC:SIZE", "3"));
  EXPECT_EQ(Caption(w), "Picture  ");
  ASSERT_TRUE(drv_.Type(w, "?NUMERIC:SIZE", "14"));
  ASSERT_TRUE(drv_.Type(w, "?NUMERIC:DECIMALDIGITS", "0"));
  // Still 14 characters: the three places of the point and the decimals have gone to the integer
  // part and its grouping.
  EXPECT_EQ(Caption(w), "Picture  -<,<<<,<<<,<<#");
  Finish(w, "?OK");
  EXPECT_EQ(result_, 1);
  // No decimals means no ".0" either; the picture ends after the size.
  EXPECT_EQ(picture_, "@N-14");
}

TEST_F(MaskWizardTest, OpeningReadsThePictureIntoItsPages) {
  // One line per opening: the picture, the type button it selects, the beeps it causes, and a
  // control with its expected value. An empty control name marks the cases that end on None.
  const struct {
    const char* picture;
    const char* type;
    long beeps;
    const char* use;  // a control of the type's first page, and what it shows
    const char* shows;
  } cases[] = {
      {"@E5.1", "3", 0, "?SCIENTIFIC:NUMBEROFCHARACTERS", "10"},  // a width below 7 becomes 10
      {"@E5.1", "3", 0, "?SCIENTIFIC:LEADINGDIGITS", "1"},
      {"@E9.5", "3", 0, "?SCIENTIFIC:LEADINGDIGITS", "2"},        // leaves 7 for sign, separator, exponent
      {"@n9", "2", 0, "?NUMERIC:SIZE", "9"},
      {"@N014.2", "2", 0, "?NUMERIC:SIZE", "14"},
      {"@S30", "7", 0, "?STRING:LENGTH", "30"},
      {"@P<<<-##-##P", "6", 0, "?PATTERN:PICTURE", "<<<-##-##"},
      {"@D19", "1", 1, "", ""},  // no picture the wizard knows: a beep, the reason, and None
      {"@PP", "1", 1, "", ""},
      {"", "1", 0, "", ""},
  };
  for (const auto& c : cases) {
    // The driver's counter runs on through all the cases, so the difference counts.
    const long beeps = drv_.beeps();
    std::optional<core::testing::RefusalBox> box;
    // The box has to exist before Open, because the refusal comes while the wizard is opening.
    // Cases without a beep get none.
    if (c.beeps != 0) box.emplace(drv_);
    const rt::WindowId w = Open(c.picture);
    ASSERT_NE(w, 0u) << c.picture;
    EXPECT_EQ(drv_.Read(w, "?TYPE"), c.type) << c.picture;
    EXPECT_EQ(drv_.beeps() - beeps, c.beeps) << c.picture;
    if (box) {
      EXPECT_TRUE(box->Said(RefusalText(8032))) << c.picture;
    }
    if (*c.use != '\0') {
      ASSERT_TRUE(drv_.Press(w, "?NEXT")) << c.picture;
      EXPECT_EQ(drv_.Read(w, c.use), c.shows) << c.picture;
    } else {
      EXPECT_TRUE(Disabled(w, "?NEXT")) << c.picture;  // None has no pages
      EXPECT_EQ(Caption(w), "Picture  ") << c.picture;
    }
    // Cancel leaves even a refused picture as it was, with result 0; the next test shows that OK
    // does not.
    Finish(w, "?CANCEL");
    EXPECT_EQ(result_, 0) << c.picture;
    EXPECT_EQ(picture_, c.picture);
  }
}

TEST_F(MaskWizardTest, RefusedPictureOpensOnNoneAndOkEmptiesIt) {
  const core::testing::RefusalBox box(drv_);
  const rt::WindowId w = Open("@D19");
  EXPECT_TRUE(box.Said(RefusalText(8032)));
  // None builds an empty picture. That differs from "@D19", so OK counts it as a change and
  // returns 1.
  Finish(w, "?OK");
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(picture_, "");
}

TEST_F(MaskWizardTest, ScientificDecimalSeparatorChoosesGroupingAndThePages) {
  const rt::WindowId w = Open("@E12.1");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(Page(w), 9);
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_EQ(Page(w), 10);
  // a comma as decimal separator takes the period as grouping; its page is passed over
  ASSERT_TRUE(drv_.Press(w, "?SCIENTIFIC:DECIMALSEPARATOR:RADIO2"));
  EXPECT_EQ(drv_.Read(w, "?SCIENTIFIC:SEPARATOR"), "2");
  // Twelve characters for width 12: sign, one leading digit, separator, four digits, E, the
  // exponent's sign and three exponent digits.
  EXPECT_EQ(Caption(w), "Picture  -#,####E±###");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(Page(w), 12);
  EXPECT_TRUE(Disabled(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  EXPECT_EQ(Page(w), 10);
  // the period gives the comma back, and the grouping page
  ASSERT_TRUE(drv_.Press(w, "?SCIENTIFIC:DECIMALSEPARATOR:RADIO1"));
  EXPECT_EQ(drv_.Read(w, "?SCIENTIFIC:SEPARATOR"), "1");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(Page(w), 11);
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(Page(w), 12);
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  EXPECT_EQ(Page(w), 11);
  // Back from page 11 to 10, where the comma is chosen again. Two more steps lead over 9 to 1, and
  // OK on the first page still takes what the later pages hold.
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  ASSERT_TRUE(drv_.Press(w, "?SCIENTIFIC:DECIMALSEPARATOR:RADIO2"));
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  ASSERT_TRUE(drv_.Press(w, "?BACK"));
  EXPECT_EQ(Page(w), 1);
  Finish(w, "?OK");
  EXPECT_EQ(result_, 1);
  // The backquote stands where the period was: it records the comma as decimal separator together
  // with the period as grouping.
  EXPECT_EQ(picture_, "@E12`1");
}

TEST_F(MaskWizardTest, NarrowerScientificWidthLowersTheLeadingDigits) {
  const rt::WindowId w = Open("@E12.4");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  // The upper limit is the width less 7: 12 - 7 = 5 here, and 9 - 7 = 2 after the width is
  // narrowed, which pulls the 4 leading digits down to 2.
  EXPECT_EQ(drv_.ReadLong(w, "?SCIENTIFIC:LEADINGDIGITS", rt::Prop::RangeHigh), 5);
  EXPECT_EQ(drv_.Read(w, "?SCIENTIFIC:LEADINGDIGITS"), "4");
  ASSERT_TRUE(drv_.Type(w, "?SCIENTIFIC:NUMBEROFCHARACTERS", "9"));
  EXPECT_EQ(drv_.ReadLong(w, "?SCIENTIFIC:LEADINGDIGITS", rt::Prop::RangeHigh), 2);
  EXPECT_EQ(drv_.Read(w, "?SCIENTIFIC:LEADINGDIGITS"), "2");
  // beyond the limit the spin refuses the value
  ASSERT_TRUE(drv_.Type(w, "?SCIENTIFIC:LEADINGDIGITS", "3"));
  // A width of 6 does not stick either. Type succeeds in both cases, and the picture shows that 9
  // and 2 were kept.
  ASSERT_TRUE(drv_.Type(w, "?SCIENTIFIC:NUMBEROFCHARACTERS", "6"));
  Finish(w, "?OK");
  EXPECT_EQ(picture_, "@E9.2");
}

TEST_F(MaskWizardTest, DateAndTimeListsSetTheFormat) {
  rt::WindowId w = Open("@D6");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_EQ(Page(w), 13);
  ASSERT_EQ(drv_.Rows(w, "?DATE:FORMAT").size(), 18u);
  // Rows counts from 0 and ChooseRow and Selected from 1, so [3] is the fourth format, while row 6
  // is the one of @D6 and row 10 gives @D10.
  EXPECT_EQ(drv_.Rows(w, "?DATE:FORMAT")[3].fields[0], "mmmmmmmmm dd, yyyy  October 31, 1959");
  EXPECT_EQ(drv_.ReadLong(w, "?DATE:FORMAT", rt::Prop::Selected), 6);
  ASSERT_TRUE(drv_.ChooseRow(w, "?DATE:FORMAT", 10));
  EXPECT_EQ(Caption(w), "Picture  <###/##/##");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?DATE:SEPARATOR:RADIO2"));
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?DATE:LEADINGCHARACTER:RADIO2"));
  EXPECT_EQ(Caption(w), "Picture  <###.##.##");
  Finish(w, "?OK");
  // The chosen separator is written as the period after the format number.
  EXPECT_EQ(picture_, "@D10.");

  // The first wizard has ended in Finish, so the same picture_ can carry a time picture now.
  w = Open("@T1");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_EQ(Page(w), 17);
  ASSERT_EQ(drv_.Rows(w, "?TIME:FORMAT").size(), 8u);
  ASSERT_TRUE(drv_.ChooseRow(w, "?TIME:FORMAT", 4));
  Finish(w, "?OK");
  EXPECT_EQ(picture_, "@T4");
}

TEST_F(MaskWizardTest, PictureLongerThanTheFieldIsRefusedAndTheWizardStays) {
  const rt::WindowId w = Open("");
  ASSERT_TRUE(drv_.Press(w, "?TYPE:RADIO6"));
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_EQ(Page(w), 21);
  ASSERT_TRUE(drv_.Type(w, "?PATTERN:PICTURE", "<<<<<<<<<<<<<<<<#"));  // @P + 17 + P: 20
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?PATTERN:BLANKWHENZERO"));  // and B: 21
  // The counter is read and the box set up before OK is pressed, since the refusal happens inside
  // that press.
  const long beeps = drv_.beeps();
  const core::testing::RefusalBox box(drv_);
  ASSERT_TRUE(drv_.Press(w, "?OK"));
  EXPECT_EQ(drv_.beeps() - beeps, 1);
  EXPECT_TRUE(box.Said(RefusalText(8033)));
  EXPECT_TRUE(drv_.IsOpen(w));
  EXPECT_EQ(picture_, "");
  // A second press takes the mark off again, which brings the picture from 21 back to the 20
  // characters that fit.
  ASSERT_TRUE(drv_.Press(w, "?PATTERN:BLANKWHENZERO"));
  Finish(w, "?OK");
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(picture_, "@P<<<<<<<<<<<<<<<<#P");
}

TEST_F(MaskWizardTest, TheRecordIsKeptForTheNextCall) {
  // Three calls in a row: the first changes numeric values and is cancelled, the second opens on
  // another type, and the third starts from an empty picture and finds the numeric values again.
  rt::WindowId w = Open("@N-14.2");
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Type(w, "?NUMERIC:SIZE", "10"));
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?NUMERIC:NEGATIVESIGN:RADIO3"));
  Finish(w, "?CANCEL");
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(picture_, "@N-14.2");  // Cancel writes nothing

  // a string picture changes only the string's length
  w = Open("@S30");
  Finish(w, "?CANCEL");
  const datetime::PictureRecord kept = MaskWizardRecord();
  // Cancel holds back the picture but not the record, so the size and the sign typed before it are
  // still there.
  EXPECT_EQ(kept.NUMERIC.SIZE, 10);
  EXPECT_EQ(kept.NUMERIC.NEGATIVESIGN, 3);
  EXPECT_EQ(kept.STRING.LENGTH, 30);

  w = Open("");
  EXPECT_EQ(drv_.Read(w, "?TYPE"), "1");
  ASSERT_TRUE(drv_.Press(w, "?TYPE:RADIO2"));
  EXPECT_FALSE(Disabled(w, "?NEXT"));
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  EXPECT_EQ(drv_.Read(w, "?NUMERIC:SIZE"), "10");
  Finish(w, "?OK");
  // Put together from the first call: size 10 and sign 3, the parentheses, were entered there, and
  // the 2 decimals came with "@N-14.2".
  EXPECT_EQ(picture_, "@N(10.2)");
}

TEST_F(MaskWizardTest, RussianTexts) {
  ReportKitLanguage = "Russian";
  const rt::WindowId w = Open("@S20");
  // One $ for each of the 20 characters. The language is set before Open, since the window takes
  // its texts as it opens.
  EXPECT_EQ(Caption(w), "Маска  $$$$$$$$$$$$$$$$$$$$");
  EXPECT_EQ(drv_.Read(w, "?NEXT", rt::Prop::Text), "&Далее >");
  EXPECT_EQ(drv_.Read(w, "?TYPE:RADIO3", rt::Prop::Text), "Экспоненциальная");
  Finish(w, "?CANCEL");
}

TEST_F(MaskWizardTest, FramePropertiesWindowShowsTheWizardsPicture) {
  InstallMaskWizard();
  ReportFrame f;
  FrameInit(f);
  f.PICTURE = "@N-14.2";
  std::vector<DictionaryEntry> dictionary;
  long position = 0, modified = 0, result = -1;
  // The thread works on the test's locals by reference, so they are checked, and go out of scope,
  // after WaitAllEnded.
  drv_.Start([&] { result = ObjectPropertiesWindow(f, dictionary, position, modified); });
  ASSERT_TRUE(drv_.Settle());
  const rt::WindowId frame = drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  ASSERT_NE(frame, 0u);
  ASSERT_TRUE(drv_.Press(frame, "?PICTUREWIZARD"));
  const rt::WindowId w = drv_.Find(kMaskWizardLabel);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Type(w, "?NUMERIC:DECIMALDIGITS", "0"));
  ASSERT_TRUE(drv_.Press(w, "?OK"));
  EXPECT_FALSE(drv_.IsOpen(w));
  // The wizard's OK reaches the control of the frame window at once; the frame itself is checked
  // after Save has closed that window.
  EXPECT_EQ(drv_.Read(frame, "?PICTURE"), "@N-14");
  ASSERT_TRUE(drv_.Press(frame, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(f.PICTURE, "@N-14");
}

TEST_F(MaskWizardTest, UserVariableWindowShowsTheWizardsPicture) {
  InstallMaskWizard();
  DictionaryQueue q;
  AddUserVariableGroups(q);
  std::size_t position = 1;
  long modified = 0;
  bool saved = false;
  drv_.Start([&] {
    saved = UpdateTotalWindow(q, position, 1, modified);
    // Runs on the window's own thread once it has returned, so no name stays bound after the
    // test's queue is gone.
    expr::UnbindAll();
  });
  ASSERT_TRUE(drv_.Settle());
  const rt::WindowId uv = drv_.Find(kUpdateTotalLabel);
  ASSERT_NE(uv, 0u);
  ASSERT_TRUE(drv_.Type(uv, "?UTWFIELDNAME", "Cost"));
  ASSERT_TRUE(drv_.Press(uv, "?UTWCALLMASKWIZARD"));
  const rt::WindowId w = drv_.Find(kMaskWizardLabel);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(drv_.Press(w, "?TYPE:RADIO7"));
  ASSERT_TRUE(drv_.Press(w, "?NEXT"));
  ASSERT_TRUE(drv_.Type(w, "?STRING:LENGTH", "12"));
  ASSERT_TRUE(drv_.Press(w, "?OK"));
  EXPECT_EQ(drv_.Read(uv, "?UTWFIELDPICTURE"), "@S12");
  EXPECT_EQ(drv_.Read(uv, "?UTWFIELDNAME"), "Cost");  // what was typed before stays
  ASSERT_TRUE(drv_.Press(uv, "?UTWOKBUTTON"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  ASSERT_TRUE(saved);
  ASSERT_EQ(position, 2u);
  EXPECT_EQ(q[position - 1].FIELDPICTURE, "@S12");
}

}  // namespace
}  // namespace kest::designer
