// The Win32 view of a window model, run under wine in CI on an X display of
// its own (scripts/test-display; wine makes no window without a display,
// and the test is skipped then).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/describe.h"
#include "platform/runtime/jpeg.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/wide.h"
#include "platform/win32/win32.h"

namespace kest::win32 {
namespace {

constexpr wchar_t kTitle[] = L"Сбор сведений о рабочей станции";

// Waits (up to 10 s) until the condition holds; the baton is given away
// meanwhile, as a waiting program would.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    runtime::BatonYield away;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

HWND Shown() { return ::FindWindowW(L"KestWindow", kTitle); }

std::vector<std::string> Texts(HWND hwnd) {
  std::vector<std::string> texts;
  for (HWND c = ::GetWindow(hwnd, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
    wchar_t buf[256] = {};
    ::GetWindowTextW(c, buf, 256);
    // (a string control's value keeps the blanks its picture pads it with)
    std::string shown = text::Narrow(buf);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    if (!shown.empty() && ::IsWindowVisible(c)) texts.push_back(shown);
  }
  return texts;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(Win32View, AWindowModelIsShownWithItsTextsAndPictureAndFollowsItsChanges) {
  if (!DesktopAvailable()) GTEST_SKIP() << "no desktop to show windows on";
  runtime::RgbPicture red;
  red.width = 4;
  red.height = 2;
  red.pixels.assign(4 * 2 * 3, 0);
  for (std::size_t i = 0; i < red.pixels.size(); i += 3) red.pixels[i] = 255;
  const std::string picture = runtime::ToPpm(red);
  bool checked = false;
  runtime::RegisterProcedure("Test:Win32View", [&] {
    std::string step = "Чтение настроек";
    runtime::WindowDesc d;
    d.label = "P1$WINDOW";
    d.title = text::Narrow(kTitle);
    d.at = {0, 0, 220, 92};
    d.centered = true;
    runtime::AddControl(d, "?IMAGE1", runtime::ControlType::Image, {6, 6, 60, 60});
    runtime::AddControl(d, "?PROMPT", runtime::ControlType::Prompt, {72, 32, 60, 10}).text = "Версия:";
    runtime::ControlDesc& action = runtime::AddControl(d, "?ACTION", runtime::ControlType::String, {6, 72, 208, 10});
    action.picture = "@s80";
    action.variable = runtime::Bind(step);
    runtime::Window w(d);
    w.Open();
    w.Set(w.Control("?IMAGE1"), runtime::Prop::ImageBlob, picture);
    ASSERT_TRUE(WaitFor([] { return Shown() != nullptr; }));
    HWND hwnd = Shown();
    ASSERT_TRUE(WaitFor([&] { return Has(Texts(hwnd), "Чтение настроек"); }));
    EXPECT_TRUE(Has(Texts(hwnd), "Версия:"));
    // The picture is the image control's bitmap, fitted to its place.
    HWND image = ::GetDlgItem(hwnd, w.Control("?IMAGE1"));
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageW(image, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0; }));
    BITMAP bm{};
    ::GetObjectW(reinterpret_cast<HBITMAP>(::SendMessageW(image, STM_GETIMAGE, IMAGE_BITMAP, 0)), sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, runtime::DuToPxX(60));
    EXPECT_EQ(bm.bmHeight, runtime::DuToPxY(60));
    EXPECT_TRUE(::IsWindowVisible(image));
    // A new step shown by the model is shown by the window.
    step = "Опрос программ";
    w.Display();
    EXPECT_TRUE(WaitFor([&] { return Has(Texts(hwnd), "Опрос программ"); }));
    EXPECT_FALSE(Has(Texts(hwnd), "Чтение настроек"));
    w.Set(w.Control("?IMAGE1"), runtime::Prop::Hide, 1L);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(image); }));
    w.Close();
    EXPECT_TRUE(WaitFor([] { return Shown() == nullptr; }));
    checked = true;
  });
  EXPECT_EQ(RunWithWin32("Test:Win32View"), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Shown(), nullptr);
  EXPECT_EQ(RunWithWin32("Test:NoSuchProcedure"), 1);
}

}  // namespace
}  // namespace kest::win32
