/*
 * Checks the frame through which procedures receive a request and give back a response. A frame
 * takes the thread's request when it is built and publishes its own response when it is left,
 * while the caller sets the request before the call and reads the response after it. These call
 * values belong to one thread, so the tests run their steps inside procedures started by the
 * headless driver and copy the results out for checking once the threads have ended.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/procedure_frame.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/runtime.h"

namespace kest::core {
namespace {

namespace rt = kest::runtime;

// A form as every form is framed: it answers what it is told to.
long formAnswer = 0;
// No test sends -1, so finding it here means the form did not run.
long formSawRequest = -1;
// The response is published by the frame's destructor, so callers may read it only after this
// function returns.
void Form() {
  ProcedureFrame frame;
  formSawRequest = frame.request;
  frame.response = formAnswer;
}

// An answer of 0 means nothing was set and comes back as 2: the case {3, 0, 2} sends request 3,
// sets no answer and expects 2. Other answers pass unchanged.
TEST(ProcedureFrame, TakesTheRequestAndAnswersTwoWhenNothingWasSet) {
  struct Case {
    long request;
    long answer;
    long expected;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 0, 2}, {4, 1, 1}, {0, 0, 2}};
  rt::HeadlessDriver drv;
  for (const auto& c : cases) {
    std::atomic<long> seen{-1}, response{-1}, request{-1};
    drv.Start([&] {
      formAnswer = c.answer;
      CallRequest() = c.request;
      // A leftover value that no case expects, so a frame that failed to write its response would
      // be noticed.
      CallResponse() = 7;
      Form();
      seen = formSawRequest;
      request = CallRequest();
      response = CallResponse();
    });
    ASSERT_TRUE(drv.WaitAllEnded());
    EXPECT_EQ(seen, c.request);
    EXPECT_EQ(request, 0);
    EXPECT_EQ(response, c.expected);
  }
}

TEST(ProcedureFrame, ANewThreadFindsNoRequest) {
  rt::HeadlessDriver drv;
  std::atomic<long> seen{-1};
  drv.Start([&] {
    CallRequest() = 4;  // the starter's values stay its own
    // The new thread must start with request 0 and not inherit the 4.
    rt::StartThread([&] {
      ProcedureFrame frame;
      seen = frame.request;
    });
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(seen, 0);
}

TEST(ProcedureFrame, EntryRequestSurvivesCallsInBetween) {
  rt::HeadlessDriver drv;
  std::atomic<long> entry{-1}, formResponse{-1};
  drv.Start([&] {
    CallRequest() = request::Select;
    ProcedureFrame browse;  // a selector
    // A selector changes its request while it works, and the form called next uses up the thread's
    // value. Only entryRequest still tells how the selector itself was called.
    browse.request = request::Change;
    CallRequest() = request::Change;
    formAnswer = 1;
    Form();
    formResponse = CallResponse();
    entry = browse.entryRequest;
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(entry, request::Select);
  EXPECT_EQ(formResponse, 1);
}

TEST(ProcedureFrame, AfterAnyMessageBoxTheCallerSeesZeroAndTwo) {
  rt::HeadlessDriver drv;
  // the runtime's own box, answered by the user
  std::atomic<long> req{-1}, resp{-1};
  drv.Start([&] {
    CallRequest() = 2;
    CallResponse() = 1;
    rt::ShowMessage("Текст", "Заголовок", rt::icon::Exclamation, rt::button::Ok);
    req = CallRequest();
    resp = CallResponse();
  });
  ASSERT_TRUE(drv.Settle());
  ASSERT_TRUE(drv.AnswerMessage(rt::button::Ok));
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(req, 0);
  EXPECT_EQ(resp, 2);
  // an installed box that is itself a framed procedure answering 1
  rt::SetMessageHandler([](const rt::MessageArgs&) -> long {
    // The handler's frame publishes 1 on the caller's own thread. The caller must still see 2, so
    // the box has to reset the call values after the handler returns. The chosen button comes back
    // as the return value and is not affected.
    ProcedureFrame frame;
    frame.response = 1;
    return rt::button::Yes;
  });
  std::atomic<long> answer{-1};
  drv.Start([&] {
    CallRequest() = 3;
    answer = rt::ShowMessage("Удалить?", "", rt::icon::Question, rt::button::Yes | rt::button::No);
    req = CallRequest();
    resp = CallResponse();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  // The handler stays installed beyond this driver, so it is removed to give later tests the
  // runtime's own box again.
  rt::SetMessageHandler(nullptr);
  EXPECT_EQ(answer, rt::button::Yes);
  EXPECT_EQ(req, 0);
  EXPECT_EQ(resp, 2);
}

TEST(ProcedureFrame, TwoThreadsCallValuesAreIndependent) {
  rt::HeadlessDriver drv;
  std::atomic<long> a{-1}, b{-1};
  drv.Start([&] {
    CallRequest() = 3;
    CallNavigation() = 0;
    // The first thread stays in this wait until the driver's clock is advanced by 500. The second
    // one runs its form in between, and the 3 set here must survive that.
    rt::WaitMs(500);  // the other thread runs a procedure meanwhile
    a = CallRequest();
  });
  ASSERT_TRUE(drv.Settle());
  drv.Start([&] {
    CallRequest() = 1;
    formAnswer = 1;
    Form();
    b = CallResponse();
  });
  ASSERT_TRUE(drv.Settle());
  drv.Advance(500);
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 1);
}

// The frame clears a right-button key code to 0, while Enter is still there afterwards.
TEST(ProcedureFrame, DropsARightButtonKeyCodeOnly) {
  rt::HeadlessDriver drv;
  std::atomic<long> afterRight{-1}, afterEnter{-1};
  drv.Start([&] {
    rt::SetKeycode(rt::key::MouseRight);
    { ProcedureFrame f; }
    afterRight = rt::Keycode();
    rt::SetKeycode(rt::key::Enter);
    { ProcedureFrame f; }
    afterEnter = rt::Keycode();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(afterRight, 0);
  EXPECT_EQ(afterEnter, rt::key::Enter);
}

TEST(ProcedureFrame, LeaveRunsOnce) {
  rt::HeadlessDriver drv;
  std::atomic<long> resp{-1};
  drv.Start([&] {
    {
      ProcedureFrame f;
      f.response = 1;
      // Leave publishes 1 at once, and the 5 written next stands for a later value. The destructor
      // still runs at the end of the block and must not publish again, or the 5 would be lost.
      f.Leave();
      CallResponse() = 5;  // set by something after the exit, e.g. the caller
    }
    resp = CallResponse();
  });
  ASSERT_TRUE(drv.WaitAllEnded());
  EXPECT_EQ(resp, 5);
}

}  // namespace
}  // namespace kest::core
