/*
 * Drives the frame and band property windows without a screen and checks what they show, refuse
 * and write back. A test builds a model object, starts the window call on a thread of the driver,
 * works the controls by their use names and then looks at the object. The arguments and the return
 * value live in the fixture, because the call is still running on the driver's thread while the
 * test goes on. The return value is read after WaitAllEnded, when the call has come back: 1 for
 * Save, 0 for Cancel.
 */
#include "designer/windows/property_windows.h"

#include "designer/base/startup.h"
#include "designer/tests/model_fixture.h"
#include "platform/runtime/headless.h"

namespace kest::designer {
namespace {

namespace rt = kest::runtime;

class PropertyWindows : public testing::ModelFixture {
 protected:
  void SetUp() override {
    testing::ModelFixture::SetUp();
    // Paired with the call passing true in TearDown, which comes after the windows' threads have
    // ended.
    ReportKitModuleInit(false);
    SetDesignWindow(nullptr);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave windows open, so they are closed from the top
    // down. The break matters: a window that refuses to close stays on top, and the loop would
    // meet it again without end.
    for (rt::WindowId w = drv_.Top(); w != 0 && drv_.IsOpen(w); w = drv_.Top())
      if (!drv_.Close(w)) break;
    // The window calls hold references to the fixture's members, so their threads must be gone
    // before the handlers are reset and the base fixture is taken down.
    drv_.WaitAllEnded();
    SetNameSearchHandler(nullptr);
    SetPictureWizardHandler(nullptr);
    ReportKitModuleInit(true);
    testing::ModelFixture::TearDown();
  }
  // Opens the frame window on a thread of its own; the result lands in result_.
  rt::WindowId OpenFrame(ReportFrame& f) {
    // The frame is captured by reference and edited in place, so it must outlive the window call,
    // not just this helper.
    drv_.Start([this, &f] { result_ = ObjectPropertiesWindow(f, dictionary_, position_, modified_); });
    // Start returns while the window may still be opening; the label is looked up after things
    // have settled. Find gives 0 when no such window is open.
    EXPECT_TRUE(drv_.Settle());
    return drv_.Find("P42$OBJECTPROPERTIESWINDOW");
  }
  rt::WindowId OpenBand(ReportBand& b) {
    drv_.Start([this, &b] { result_ = GroupPropertiesWindow(b, dictionary_, position_, modified_); });
    EXPECT_TRUE(drv_.Settle());
    const rt::WindowId w = drv_.Find("P32$GROUPPROPERTIESWINDOW");
    // A band is edited in one of two windows with different labels, depending on its type. The
    // first label is tried, then the other, so callers need not know which one came up.
    return w != 0 ? w : drv_.Find("P32$BREAKPROPERTIESWINDOW");
  }
  std::unique_ptr<ReportFrame> Frame() {
    auto f = std::make_unique<ReportFrame>();
    FrameInit(*f);
    f->WIDTH = 48;
    f->HEIGHT = 9;
    return f;
  }
  // Properties are read as text, hence the comparison with "1" instead of a number.
  bool Disabled(rt::WindowId w, const char* use) { return drv_.Read(w, use, rt::Prop::Disable) == "1"; }

  rt::HeadlessDriver drv_;
  std::vector<DictionaryEntry> dictionary_;
  long position_ = 0;
  long modified_ = 0;
  // Neither 1 (saved) nor 0 (cancelled), so a check of the result cannot pass on a call that has
  // not returned.
  long result_ = -1;
};

TEST_F(PropertyWindows, FrameWindowTextsByLanguage) {
  auto f = Frame();
  rt::WindowId w = OpenFrame(*f);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Frame properties");
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTH", rt::Prop::From), "Left|Center|Right|Both");
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV", rt::Prop::From), "Top|Middle|Bottom");  // no split: no Spread
  EXPECT_EQ(drv_.Read(w, "?NAMESEARCH", rt::Prop::Tip), "Name search - F2");
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  ReportKitLanguage = "Russian";
  w = OpenFrame(*f);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Свойства кадра");
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
}

// The alignment is the row number in its list: 1 Top, 2 Middle, 3 Bottom, 4 Spread. Unticking the
// split takes row 4 out of the list, so the value 4 would point past its end; it falls back to 2
// and is saved as 2.
TEST_F(PropertyWindows, UntickingSplitTurnsSpreadIntoMiddle) {
  auto f = Frame();
  f->SPLITENABLE = 1;
  f->ALIGNMENTV = 4;
  const rt::WindowId w = OpenFrame(*f);
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV"), "Spread");
  ASSERT_TRUE(drv_.Press(w, "?SPLITENABLE"));
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV"), "Middle");
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV", rt::Prop::From), "Top|Middle|Bottom");
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(f->ALIGNMENTV, 2);
  EXPECT_EQ(f->SPLITENABLE, 0);
  EXPECT_EQ(modified_, 1);
}

// A frame that spreads its lines but does not split opens on "Middle", as
// unticking the split makes it, and saving keeps that.
TEST_F(PropertyWindows, SpreadWithoutSplitOpensOnMiddle) {
  auto f = Frame();
  f->SPLITENABLE = 0;
  f->ALIGNMENTV = 4;
  const rt::WindowId w = OpenFrame(*f);
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV"), "Middle");
  // No control was touched, so the 2 stored below comes from the correction made on opening, and
  // Save overwrites the 4.
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(f->ALIGNMENTV, 2);
}

TEST_F(PropertyWindows, ImageFrameSplitsAndLosesItsPicture) {
  auto f = Frame();
  f->PICTURE = "@N8";
  const rt::WindowId w = OpenFrame(*f);
  ASSERT_TRUE(drv_.Press(w, "?IMAGEFRAME"));
  // Read from the frame while the window is still open: the tick is written through at once,
  // without waiting for Save.
  EXPECT_EQ(f->SPLITENABLE, 1);
  for (const char* use : {"?PICTUREPROMPT", "?PICTURE", "?PICTUREWIZARD", "?SPLITENABLE"}) EXPECT_TRUE(Disabled(w, use)) << use;
  // The image tick has turned splitting on, so the fourth row is offered, though the split box
  // itself is now disabled.
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTV", rt::Prop::From), "Top|Middle|Bottom|Spread");
  // off again: splitting goes off with it
  ASSERT_TRUE(drv_.Press(w, "?IMAGEFRAME"));
  EXPECT_EQ(f->SPLITENABLE, 0);
  EXPECT_FALSE(Disabled(w, "?PICTURE"));
  // The third press leaves the box ticked, so that Save meets an image frame that still had the
  // picture "@N8".
  ASSERT_TRUE(drv_.Press(w, "?IMAGEFRAME"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(f->PICTURE, "");
  EXPECT_EQ(f->IMAGEFRAME, 1);
}

// A fill colour of -1 means no fill. The flag starts ticked because the frame comes with a colour;
// the first press therefore removes the colour, and the second opens the colour button again
// without bringing the old value back.
TEST_F(PropertyWindows, FillFlagAndDialogs) {
  auto f = Frame();
  f->FILLCOLOR = 0xC0C0C0;
  f->FONT->NAME = "Arial";
  f->FONT->SIZE = 10;
  f->FONT->STYLE = 400;
  const rt::WindowId w = OpenFrame(*f);
  EXPECT_FALSE(Disabled(w, "?FILLCOLOR"));
  ASSERT_TRUE(drv_.Press(w, "?FILLFLAG"));
  EXPECT_EQ(f->FILLCOLOR, -1);  // at once
  EXPECT_TRUE(Disabled(w, "?FILLCOLOR"));
  ASSERT_TRUE(drv_.Press(w, "?FILLFLAG"));
  EXPECT_EQ(f->FILLCOLOR, -1);  // on again: no colour until one is chosen
  EXPECT_FALSE(Disabled(w, "?FILLCOLOR"));
  // a colour chosen as 0x0000FF (red) is stored as 255
  drv_.QueueColorChoice(0x0000FF);
  ASSERT_TRUE(drv_.Press(w, "?FILLCOLOR"));
  EXPECT_EQ(f->FILLCOLOR, 255);
  // cancelled dialogs put the old values back
  ASSERT_TRUE(drv_.Press(w, "?BORDERCOLOR"));
  EXPECT_EQ(f->BORDERCOLOR, 0);
  ASSERT_TRUE(drv_.Press(w, "?FONT"));
  EXPECT_EQ(f->FONT->NAME, "Arial");
  EXPECT_EQ(f->FONT->SIZE, 10);
  drv_.QueueFontChoice(rt::FontChoice{"Courier New", 12, 0xFF0000, 700 | 0x1000});
  ASSERT_TRUE(drv_.Press(w, "?FONT"));
  EXPECT_EQ(f->FONT->NAME, "Courier New");
  EXPECT_EQ(f->FONT->SIZE, 12);
  EXPECT_EQ(f->FONT->STYLE, 700 | 0x1000);
  // The cancelled font dialog is recorded as well as the accepted one. Among the colour dialogs
  // the fill came first, so index 0 is the fill and not the border.
  ASSERT_EQ(drv_.fontDialogs().size(), 2u);
  EXPECT_EQ(drv_.fontDialogs()[0].title, "Select Font");
  EXPECT_EQ(drv_.colorDialogs()[0].title, "Select Fill color");
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 0);
  // The dialogs wrote into the frame while the window was open, yet leaving by Cancel does not
  // count as a modification.
  EXPECT_EQ(modified_, 0);
}

TEST_F(PropertyWindows, NameSearchFillsContentsAndPicture) {
  // the dictionary window's part, as it answers for the field HRD:NAME
  SetNameSearchHandler([](NameSearchRequest& r) {
    ASSERT_TRUE(r.formula_mode);
    ASSERT_NE(r.picture, nullptr);
    EXPECT_EQ(r.target_control, 2);
    *r.target = "=HRD:NAME ";
    *r.picture = "@s40";
  });
  auto f = Frame();
  const rt::WindowId w = OpenFrame(*f);
  // Function key codes follow one another, so F1 + 1 is F2, the key named in the button's tip.
  ASSERT_TRUE(drv_.Key(w, "?CONTENTS", rt::key::F1 + 1));
  EXPECT_EQ(f->CONTENTS, "=HRD:NAME ");
  // back in the contents, the cursor stands behind the "="
  ASSERT_TRUE(drv_.Post(w, rt::EventCode::Selected, "?CONTENTS"));
  // Positions count from 1: the "=" is at 1, so the place behind it is 2.
  EXPECT_EQ(drv_.Read(w, "?CONTENTS", rt::Prop::SelStart), "2");
  EXPECT_EQ(drv_.Read(w, "?PICTURE"), "@s40");
  EXPECT_EQ(f->PICTURE, "@s40");
  // typing then Cancel answers 0
  ASSERT_TRUE(drv_.Type(w, "?CONTENTS", "Итого"));
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 0);
}

// Values outside the list on both sides: 7 is above the four rows and 0 below the first. Both open
// as row 1 and are saved as 1. This differs from a Spread without a split, where the 4 becomes
// Middle.
TEST_F(PropertyWindows, HandEditedAlignmentOpensAsRowOne) {
  auto f = Frame();
  f->ALIGNMENTH = 7;
  f->ALIGNMENTV = 0;
  const rt::WindowId w = OpenFrame(*f);
  EXPECT_EQ(drv_.Read(w, "?ALIGNMENTH"), "Left");
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(f->ALIGNMENTH, 1);
  EXPECT_EQ(f->ALIGNMENTV, 1);
}

// The lengths of the expression and the trailing text are added up, quotes included. 200 + 55 =
// 255 is already refused; 200 + 54 = 254 passes, and so does 0 + 254.
TEST_F(PropertyWindows, BandLengthRule) {
  auto b = MakeBand(kDetail, 0, 20);
  rt::WindowId w = OpenBand(*b);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Band properties");
  // the trailing-text entry: 5 right of its prompt, up to the box's right edge
  {
    // The window's model belongs to its own thread, so the baton is held while it is read, and
    // given back at the end of the block before the driver goes on.
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    const rt::Rect prompt = win->GetPosition(10), box = win->GetPosition(2), entry = win->GetPosition(11);
    EXPECT_EQ(entry.x, prompt.x + prompt.w + 5);
    EXPECT_EQ(entry.x + entry.w, box.x + box.w);
  }
  // 198 digits and "+1" make 200 characters that still form a valid expression, so the length
  // alone decides.
  std::string e200 = std::string(198, '1') + "+1";
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", e200));
  ASSERT_TRUE(drv_.Type(w, "?TRAILINGTEXT", "'" + std::string(53, 'x') + "'"));  // 55
  drv_.QueueMessageAnswer(rt::button::Ok);
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_EQ(drv_.messages().size(), 1u);
  EXPECT_EQ(drv_.messages()[0].caption, "Warning");
  EXPECT_EQ(drv_.messages()[0].text, "The total length of two expressions exceed the limit of 255 bytes: \"" + e200 +
                                         "\" and \"'" + std::string(53, 'x') + "'\".");
  EXPECT_EQ(drv_.messages()[0].icon, rt::icon::Question);
  EXPECT_TRUE(drv_.IsOpen(w));
  {
    rt::BatonLock lock;
    // Control 11 is the trailing text entry measured above; the refusal sends the user there.
    EXPECT_EQ(rt::FindWindow(w)->Focus(), 11);
  }
  // The refused Save has written nothing, not even the expression that came first.
  EXPECT_EQ(b->BANDEXPRESSION, "");
  // 54 characters fit
  ASSERT_TRUE(drv_.Type(w, "?TRAILINGTEXT", "'" + std::string(52, 'x') + "'"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(b->BANDEXPRESSION, e200);
  EXPECT_EQ(modified_, 1);
  // a blank expression with 254 characters of trailing text is saved
  w = OpenBand(*b);
  // The band now holds the 200 characters saved before, so the entry must be emptied for the
  // trailing text to stand alone.
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", ""));
  ASSERT_TRUE(drv_.Type(w, "?TRAILINGTEXT", "'" + std::string(252, 'y') + "'"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(b->TRAILINGTEXT.size(), 254u);
}

TEST_F(PropertyWindows, RejectedExpressionKeepsTheWindowOpen) {
  auto b = MakeBand(kDetail, 0, 20);
  const rt::WindowId w = OpenBand(*b);
  // The plus has no right operand, so the expression cannot be evaluated.
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", "1+"));
  // Both answers must leave the window open and the band unchanged; neither one forces the faulty
  // expression through.
  for (long answer : {rt::button::Abort, rt::button::Ignore}) {
    drv_.QueueMessageAnswer(answer);
    ASSERT_TRUE(drv_.Press(w, "?SAVE"));
    EXPECT_TRUE(drv_.IsOpen(w));
  }
  ASSERT_EQ(drv_.messages().size(), 2u);
  EXPECT_NE(drv_.messages()[0].caption.find("800"), std::string::npos) << drv_.messages()[0].caption;
  EXPECT_EQ(b->BANDEXPRESSION, "");
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 0);
}

TEST_F(PropertyWindows, BandTypesAndExclusions) {
  auto footer = MakeBand(kReportFooter, 0, 20);
  // Set although a report footer does not offer it: the box must open unticked, and Save must
  // write the 0 back.
  footer->PAGEAFTER = 1;
  rt::WindowId w = OpenBand(*footer);
  EXPECT_EQ(drv_.Read(w, "?PAGEAFTER", rt::Prop::Checked), "0");
  EXPECT_TRUE(Disabled(w, "?PAGEAFTER"));
  EXPECT_TRUE(Disabled(w, "?WITHNEXT"));
  EXPECT_FALSE(Disabled(w, "?WITHPRIOR"));
  EXPECT_EQ(drv_.Read(w, "?FIXEDPOSITION", rt::Prop::Hide), "1");
  // With Prior clears and disables Before Band printing; unticked it comes back, unticked
  ASSERT_TRUE(drv_.Press(w, "?PAGEBEFORE"));
  ASSERT_TRUE(drv_.Press(w, "?PAGEBEFORE"));
  ASSERT_TRUE(drv_.Press(w, "?WITHPRIOR"));
  EXPECT_TRUE(Disabled(w, "?PAGEBEFORE"));
  EXPECT_EQ(drv_.Read(w, "?PAGEBEFORE", rt::Prop::Checked), "0");
  ASSERT_TRUE(drv_.Press(w, "?WITHPRIOR"));
  EXPECT_FALSE(Disabled(w, "?PAGEBEFORE"));
  EXPECT_EQ(drv_.Read(w, "?PAGEBEFORE", rt::Prop::Checked), "0");
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(footer->PAGEAFTER, 0);

  for (Byte type : {kPageHeader, kPageFooter}) {
    auto b = MakeBand(type, 0, 20);
    // Both flags start at 1, so the sum of 0 after Save shows that each was cleared, not merely
    // greyed out.
    b->PAGEBEFORE = b->PAGEAFTER = 1;
    w = OpenBand(*b);
    for (const char* use : {"?PAGEOVERFLOW", "?PAGEBEFORE", "?PAGEAFTER", "?SAMEPAGE", "?WITHPRIOR", "?WITHNEXT",
                            "?TRAILINGPROMPT", "?TRAILINGTEXT", "?TRAILINGSEARCH"})
      EXPECT_TRUE(Disabled(w, use)) << use << " of type " << int(type);
    EXPECT_EQ(drv_.Read(w, "?FIXEDPOSITION", rt::Prop::Hide), type == kPageFooter ? "0" : "1");
    ASSERT_TRUE(drv_.Press(w, "?SAVE"));
    ASSERT_TRUE(drv_.WaitAllEnded());
    EXPECT_EQ(b->PAGEBEFORE + b->PAGEAFTER, 0) << int(type);
  }
  // Unlike the report footer, which may still be kept with the band before it, the report header
  // has both neighbour options closed.
  auto header = MakeBand(kReportHeader, 0, 20);
  w = OpenBand(*header);
  EXPECT_TRUE(Disabled(w, "?WITHPRIOR"));
  EXPECT_TRUE(Disabled(w, "?WITHNEXT"));
  EXPECT_TRUE(Disabled(w, "?PAGEBEFORE"));
  ASSERT_TRUE(drv_.Press(w, "?CANCEL"));
}

TEST_F(PropertyWindows, SortingBandEditsOnlyItsExpression) {
  auto b = MakeBand(kGroupBreak, 0, 0);
  // These two values have no entry in the sorting window. They must survive Save, where the full
  // band window would clear or rewrite fields its type does not allow.
  b->PAGEBEFORE = 1;
  b->TRAILINGTEXT = "'x'";
  const rt::WindowId w = OpenBand(*b);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(drv_.Read(w, "", rt::Prop::Text), "Sort Expression");
  ASSERT_TRUE(drv_.Type(w, "?EXPRESSION", "'abc'"));
  ASSERT_TRUE(drv_.Press(w, "?SAVE"));
  ASSERT_TRUE(drv_.WaitAllEnded());
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(b->BANDEXPRESSION, "'abc'");
  EXPECT_EQ(b->PAGEBEFORE, 1);
  EXPECT_EQ(b->TRAILINGTEXT, "'x'");
}

}  // namespace
}  // namespace kest::designer
