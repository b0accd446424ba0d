/*
 * Drives the print, display and jump dialogs of the preview without a screen and checks what they
 * hand back. Each dialog blocks its caller, so it runs on a thread started by the driver while the
 * test finds its window by label, types and presses. Results go into fixture members or locals
 * that the dialog's thread writes, so they are read only after the driver reports that all threads
 * have ended.
 */
#include "reports/preview_dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/startup_fixture.h"
#include "platform/print/printer.h"
#include "platform/runtime/headless.h"

namespace kest::reports {
namespace {

namespace rt = kest::runtime;

class PreviewDialogsTest : public core::testing::Station {
 protected:
  void SetUp() override {
    Station::SetUp();
    InstallTable();
    UseTable();
    // With no current printer set, the dialog shows "PDF" as the printer name, which the first
    // test relies on.
    print::SetCurrentPrinterName("");
  }
  // Runs the print dialog on a thread of its own and returns its window.
  rt::WindowId StartPrint(long page_count, bool askCopies = true) {
    // The page count and the flag are captured by value because this function returns while the
    // dialog is still open; the options live in the fixture and outlast it.
    driver_->Start([this, page_count, askCopies] {
      printed_ = PreviewPrintDialog(options_, page_count, askCopies) ? 1 : 0;
    });
    EXPECT_TRUE(driver_->Settle());
    return driver_->Find("P23$REPORTWINDOW");
  }
  PreviewPrintOptions options_{1, 5, 1, 1, 0};
  // Stays -1 until the dialog has returned, then becomes 1 for OK and 0 for cancel.
  int printed_ = -1;
};

TEST_F(PreviewDialogsTest, PrintDialogChoosesPagesCopiesAndCollation) {
  const rt::WindowId w = StartPrint(5);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(driver_->Read(w, "?PRINTERNAME"), "PDF");
  EXPECT_EQ(driver_->Read(w, "?OPTIONPAGE"), "1");
  EXPECT_EQ(driver_->Read(w, "?COLLATE"), "1");
  // The range fields stay disabled until the page range is chosen.
  EXPECT_EQ(driver_->ReadLong(w, "?PRINTPAGE1", rt::Prop::Disable), 1);
  ASSERT_TRUE(driver_->Press(w, "?OPTIONPAGE:RADIO6"));  // even pages
  ASSERT_TRUE(driver_->Type(w, "?COPYREPORT", "2"));
  EXPECT_EQ(driver_->ReadLong(w, "?COLLATE", rt::Prop::Disable), 0);
  ASSERT_TRUE(driver_->Press(w, "?COLLATE"));  // off
  EXPECT_EQ(driver_->Read(w, "?PAGE1"), "  1");
  // With collation off, the fourth sample sheet shows page 2; the numbers are padded to three
  // characters.
  EXPECT_EQ(driver_->Read(w, "?PAGE4"), "  2");
  ASSERT_TRUE(driver_->Press(w, "?OKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(printed_, 1);
  EXPECT_EQ(options_.option, kEvenPages);
  EXPECT_EQ(options_.copies, 2);
  EXPECT_EQ(options_.collate, 0);
  // Choosing even pages leaves the range as it was given, 1 to 5.
  EXPECT_EQ(options_.from, 1);
  EXPECT_EQ(options_.to, 5);
}

TEST_F(PreviewDialogsTest, RangeIsKeptWithinItsBounds) {
  const rt::WindowId w = StartPrint(5);
  ASSERT_TRUE(driver_->Press(w, "?OPTIONPAGE:RADIO5"));
  EXPECT_EQ(driver_->ReadLong(w, "?PRINTPAGE1", rt::Prop::Disable), 0);
  ASSERT_TRUE(driver_->Type(w, "?PRINTPAGE1", "3"));
  // The first page typed becomes the lower limit of the last page, so the range cannot run
  // backwards.
  EXPECT_EQ(driver_->ReadLong(w, "?PRINTPAGE2", rt::Prop::RangeLow), 3);
  ASSERT_TRUE(driver_->Type(w, "?PRINTPAGE2", "9"));  // beyond the page count
  // The 9 is cut to the page count of 5 as soon as it is typed, before OK.
  EXPECT_EQ(driver_->Read(w, "?PRINTPAGE2"), "5");
  ASSERT_TRUE(driver_->Press(w, "?OKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(options_.option, kPageRange);
  EXPECT_EQ(options_.from, 3);
  EXPECT_EQ(options_.to, 5);
}

TEST_F(PreviewDialogsTest, CancelChangesNothingAndOnePageHasNoChoice) {
  options_ = {2, 4, 3, 3, 1};
  rt::WindowId w = StartPrint(5);
  ASSERT_TRUE(driver_->Type(w, "?COPYREPORT", "7"));
  ASSERT_TRUE(driver_->Press(w, "?CANCELBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(printed_, 0);
  // The 7 typed above lives only in the dialog; cancel leaves the caller's 3 copies.
  EXPECT_EQ(options_.copies, 3);
  EXPECT_EQ(options_.option, 3);

  // The options may be replaced here only because the first dialog's thread has ended; it worked
  // on the same member.
  options_ = {1, 1, 1, 1, 0};
  w = StartPrint(1);
  // A document of one page leaves nothing to choose, so the page option is disabled and the answer
  // stays at all pages.
  EXPECT_EQ(driver_->ReadLong(w, "?OPTIONPAGE", rt::Prop::Disable), 1);
  ASSERT_TRUE(driver_->Type(w, "?COPYREPORT", "1"));
  EXPECT_EQ(driver_->ReadLong(w, "?COLLATE", rt::Prop::Disable), 1);
  ASSERT_TRUE(driver_->Press(w, "?OKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(options_.option, kAllPages);
}

// For a caller whose own dialog asks the copies, the dialog asks only
// which pages: its copies are not shown, and whatever copies it was given
// it answers one, uncollated, so nothing is printed copies times copies.
TEST_F(PreviewDialogsTest, WithoutItsCopiesItAsksOnlyWhichPages) {
  options_ = {1, 5, 1, 3, 1};
  const rt::WindowId w = StartPrint(5, false);
  ASSERT_NE(w, 0u);
  for (const char* use : {"?GROUPPRINTCOPY", "?PROMPT:COPYREPORT", "?COPYREPORT", "?COLLATE", "?PAGE1", "?PAGE9"})
    EXPECT_EQ(driver_->ReadLong(w, use, rt::Prop::Hide), 1) << use;
  for (const char* use : {"?OPTIONPAGE", "?OPTIONPAGE:RADIO3", "?OKBUTTON", "?CANCELBUTTON", "?PRINTERNAME"})
    EXPECT_EQ(driver_->ReadLong(w, use, rt::Prop::Hide), 0) << use;
  {
    // the page choice and the buttons lie inside the narrower window
    rt::BatonLock lock;
    rt::Window* win = rt::FindWindow(w);
    ASSERT_NE(win, nullptr);
    // Control 0 is the window itself; its width bounds the right edge of each control checked
    // below.
    const long width = win->GetPosition(0).w;
    for (const char* use : {"?PANEL1", "?OPTIONPAGE", "?PRINTPAGE2", "?CANCELBUTTON"}) {
      const rt::Rect at = win->GetPosition(win->Control(use));
      EXPECT_GE(at.x, 0) << use;
      EXPECT_LE(at.x + at.w, width) << use;
    }
  }
  ASSERT_TRUE(driver_->Press(w, "?OPTIONPAGE:RADIO3"));  // the marked pages
  ASSERT_TRUE(driver_->Press(w, "?OKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(printed_, 1);
  EXPECT_EQ(options_.option, kMarkedPages);
  EXPECT_EQ(options_.copies, 1);
  EXPECT_EQ(options_.collate, 0);
}

TEST_F(PreviewDialogsTest, DisplayAndJumpDialogs) {
  // The threads write to these locals by reference, so each has to end before its values are read
  // and before the test returns.
  long across = 1, down = 1;
  driver_->Start([&] { PreviewDisplayDialog(across, down); });
  ASSERT_TRUE(driver_->Settle());
  rt::WindowId w = driver_->Find("P22$SELECTWINDOW");
  ASSERT_TRUE(driver_->Type(w, "?INPUT:PAGESACROSS", "3"));
  ASSERT_TRUE(driver_->Type(w, "?INPUT:PAGESDOWN", "12"));
  ASSERT_TRUE(driver_->Close(w));  // no cancel: the values stand
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(across, 3);
  // The 12 typed for the pages down is held to 10, while 3 across is within bounds and stands.
  EXPECT_EQ(down, 10);

  long page = 0;
  driver_->Start([&] { page = PreviewJumpDialog(4, 9); });
  ASSERT_TRUE(driver_->Settle());
  w = driver_->Find("P21$JUMPWINDOW");
  ASSERT_TRUE(driver_->Type(w, "?JUMPPAGE", "20"));
  EXPECT_EQ(driver_->Read(w, "?JUMPPAGE"), "9");
  ASSERT_TRUE(driver_->Press(w, "?CANCELBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  // Cancel returns the page passed in, not the 9 in the field; page started at 0, so the 4 must
  // have come from the dialog.
  EXPECT_EQ(page, 4);
  driver_->Start([&] { page = PreviewJumpDialog(4, 9); });
  ASSERT_TRUE(driver_->Settle());
  w = driver_->Find("P21$JUMPWINDOW");
  ASSERT_TRUE(driver_->Type(w, "?JUMPPAGE", "7"));
  ASSERT_TRUE(driver_->Press(w, "?OKBUTTON"));
  ASSERT_TRUE(driver_->WaitAllEnded());
  EXPECT_EQ(page, 7);
}

}  // namespace
}  // namespace kest::reports
