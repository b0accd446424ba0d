// The record toolbar: the window that claims it last sets its buttons and
// gets their presses on its own thread; a disabled button or a toolbar
// nobody holds takes no press; the frame's controls show the state.
#include "core/record_toolbar.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/describe.h"
#include "platform/runtime/headless.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;

// A child window that claims the toolbar, enables 2004 and 2008 and notes
// every control number it gets as EVENT:Accepted.
struct Holder {
  std::vector<int> accepted;
  rt::ThreadId thread = 0;
  void Run() {
    thread = rt::CurrentThread();
    rt::WindowDesc d;
    d.label = "HOLDER";
    d.kind = rt::WindowKind::MdiChild;
    d.at = rt::Rect{0, 0, 100, 40};
    rt::AddControl(d, "?OK", rt::ControlType::Button, rt::Rect{5, 5, 40, 12}, "OK");
    rt::Window w(d);
    w.Open();
    ClaimRecordToolbar(w);
    EnableRecordButton(record_button::Last, true);
    EnableRecordButton(record_button::NextRecord, true);
    SetRecordButtonTip(record_button::Last, "to the last");
    while (w.Accept()) {
      if (w.event().code == rt::EventCode::Accepted) {
        accepted.push_back(w.event().control);
        EXPECT_EQ(rt::CurrentThread(), thread);
      }
    }
    ReleaseRecordToolbar(w);
    w.Close();
  }
};

TEST(RecordToolbar, PressesReachTheHolderOnItsThreadWhileEnabled) {
  rt::HeadlessDriver drv;
  Holder holder;
  drv.Start([&] { holder.Run(); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_TRUE(RecordButtonEnabled(record_button::Last));
  EXPECT_FALSE(RecordButtonEnabled(record_button::Insert));
  EXPECT_EQ(RecordButtonTip(record_button::Last), "to the last");

  EXPECT_TRUE(PressRecordButton(record_button::Last));
  EXPECT_FALSE(PressRecordButton(record_button::Insert));  // disabled
  EXPECT_FALSE(PressRecordButton(1234));                   // no such button
  EXPECT_TRUE(PressRecordButton(record_button::NextRecord));
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(holder.accepted, (std::vector<int>{2004, 2008}));

  drv.Close(drv.Find("HOLDER"));
  ASSERT_TRUE(drv.WaitAllEnded());
  // given up at closing: nothing enabled, no press goes anywhere
  for (int b : RecordButtons()) EXPECT_FALSE(RecordButtonEnabled(b)) << b;
  EXPECT_EQ(RecordButtonTip(record_button::Last), "");
  EXPECT_FALSE(PressRecordButton(record_button::Last));
}

TEST(RecordToolbar, TheLastClaimWinsAndAnOldHolderCannotClearIt) {
  rt::HeadlessDriver drv;
  Holder first, second;
  drv.Start([&] { first.Run(); });
  ASSERT_TRUE(drv.Settle());
  drv.Start([&] { second.Run(); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_TRUE(PressRecordButton(record_button::Last));
  ASSERT_TRUE(drv.Settle());
  EXPECT_TRUE(first.accepted.empty());
  EXPECT_EQ(second.accepted, std::vector<int>{2004});

  // the first one closing leaves the second one's buttons as they are
  drv.Close(drv.Top(first.thread));
  ASSERT_TRUE(drv.Settle());
  EXPECT_TRUE(RecordButtonEnabled(record_button::Last));
  drv.Close(drv.Top(second.thread));
  ASSERT_TRUE(drv.WaitAllEnded());
}

TEST(RecordToolbar, TheFrameShowsTheButtonsAndHandsTheirPressesOn) {
  rt::HeadlessDriver drv;
  Holder holder;
  rt::ThreadId frameThread = drv.Start([] {
    rt::WindowDesc d;
    d.label = "FRAME";
    d.kind = rt::WindowKind::Frame;
    d.at = rt::Rect{0, 0, 300, 200};
    d.controls = RecordToolbarControls();
    rt::Window w(d);
    w.Open();
    ShowRecordToolbar();
    while (w.Accept())
      if (w.event().code == rt::EventCode::Accepted && w.event().control > 0)
        ForwardRecordButton(RecordButtonOfUse(w.control(w.event().control)->use));
    w.Close();
  });
  ASSERT_TRUE(drv.Settle());
  const rt::WindowId frame = drv.Top(frameThread);
  EXPECT_EQ(drv.Read(frame, "?TBREC2004", rt::Prop::Disable), "1");
  drv.Start([&] { holder.Run(); });
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(drv.Read(frame, "?TBREC2004", rt::Prop::Disable), "0");
  EXPECT_EQ(drv.Read(frame, "?TBREC2004", rt::Prop::Tip), "to the last");
  EXPECT_EQ(drv.Read(frame, "?TBREC2000", rt::Prop::Disable), "1");
  EXPECT_TRUE(drv.Press(frame, "?TBREC2004"));
  EXPECT_EQ(holder.accepted, std::vector<int>{2004});
  drv.Close(drv.Top(holder.thread));
  ASSERT_TRUE(drv.Settle());
  EXPECT_EQ(drv.Read(frame, "?TBREC2004", rt::Prop::Disable), "1");
  drv.Close(frame);
  ASSERT_TRUE(drv.WaitAllEnded());
}

}  // namespace
}  // namespace kest::core
