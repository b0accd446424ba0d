// What a refused action showed the user: the reason as the message of the
// control it points to (the frame's status bar shows it while the control
// has the focus), or the reason in a box with the information icon.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"
#include "platform/runtime/headless.h"
#include "platform/runtime/props.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"

namespace kest::core::testing {

// The control of window w holds the focus and says the text numbered text.
inline ::testing::AssertionResult SaysWhy(runtime::HeadlessDriver& d, runtime::WindowId w, const char* use, long text) {
  const std::string want = WindowText(text);
  const std::string shown = d.Read(w, use, runtime::Prop::Msg);
  if (shown != want) return ::testing::AssertionFailure() << use << " says \"" << shown << "\", not \"" << want << "\"";
  runtime::BatonLock lock;
  runtime::Window* win = runtime::FindWindow(w);
  if (!win) return ::testing::AssertionFailure() << "the window is gone";
  if (win->Focus() != win->Control(use)) return ::testing::AssertionFailure() << use << " does not have the focus";
  return ::testing::AssertionSuccess();
}

// Answers the next box at once with OK; Said then tells whether that box
// was the one refusal box since, with its reason.
class RefusalBox {
 public:
  explicit RefusalBox(runtime::HeadlessDriver& d) : d_(d), before_(d.messages().size()) {
    d.QueueMessageAnswer(runtime::button::Ok);
  }
  ::testing::AssertionResult Said(long text) const { return Said(WindowText(text)); }
  ::testing::AssertionResult Said(const std::string& text) const {
    const auto shown = d_.messages();
    if (shown.size() != before_ + 1)
      return ::testing::AssertionFailure() << shown.size() - before_ << " boxes shown, not one";
    const runtime::MessageArgs& box = shown.back();
    if (box.text != text) return ::testing::AssertionFailure() << "the box says \"" << box.text << "\"";
    if (box.icon != runtime::icon::Asterisk) return ::testing::AssertionFailure() << "the box bears " << box.icon;
    return ::testing::AssertionSuccess();
  }

 private:
  runtime::HeadlessDriver& d_;
  std::size_t before_;
};

}  // namespace kest::core::testing
