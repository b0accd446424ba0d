// The collector's window as Windows shows it (platform/win32), caught while
// the software poll waits for a file another collector holds: title,
// version, build number, the current step and the logo, saved as a PNG a
// person can look at. Run on an X display under wine (label desktop).
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "collector/collect_workstation.h"
#include "collector/startup.h"
#include "collector/tests/run_fixture.h"
#include "collector/tests/workstations.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/wide.h"
#include "platform/win32/win32.h"

namespace kest::collector {
namespace {
using namespace testing;

// Plays the other collector. Lock requests of level 2 and above on ws.tps get SQLite's busy code
// 5; lower levels pass, so reading still works.
class HoldWs : public files::Faults {
 public:
  std::atomic<bool> holding{true};
  int Before(files::FaultOp op, std::string_view path, std::int64_t, std::int64_t amount) override {
    if (holding && op == files::FaultOp::Lock && amount >= 2 && path.ends_with("ws.tps")) return 5;
    return 0;
  }
};

// Collects what the direct children show, without trailing blanks; hidden and blank controls are
// left out. The buffer holds 255 characters and the terminator, so longer texts come back cut.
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

// Compares whole texts, so "0101" must stand in a control of its own: finding "1.0.0101" does not
// satisfy it.
bool Shows(HWND hwnd, const std::string& s) {
  const std::vector<std::string> t = Texts(hwnd);
  return std::find(t.begin(), t.end(), s) != t.end();
}

// A static control answers STM_GETIMAGE with its bitmap's handle, or 0 when it has none.
// SendMessageW waits until the window's own thread has replied, so that thread must be handling
// messages.
bool AnyPicture(HWND hwnd) {
  for (HWND c = ::GetWindow(hwnd, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT))
    if (::IsWindowVisible(c) && ::SendMessageW(c, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0) return true;
  return false;
}

// The window as it lies on the screen, written as a PNG through WIC.
bool SavePng(HWND hwnd, const fs::path& file) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  // The window rectangle is in screen coordinates and includes the frame and title bar, so these
  // are in the picture too.
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  // Made from the screen's context, not from dc: a new memory context holds a monochrome bitmap,
  // and a bitmap compatible with it would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  // The previous bitmap is kept to be selected back, because a bitmap still selected into a
  // context cannot be deleted.
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  ::BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // The interface pointers start null so that the release loop can run whichever step failed.
  IWICImagingFactory* factory = nullptr;
  IWICBitmap* picture = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  // Each step uses what the one before it produced, and && stops at the first failure. The frame
  // is committed before the encoder, which then finishes the PNG.
  bool ok = SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &picture)) &&
            SUCCEEDED(factory->CreateStream(&stream)) &&
            SUCCEEDED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE)) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
            SUCCEEDED(frame->WriteSource(picture, nullptr)) && SUCCEEDED(frame->Commit()) &&
            SUCCEEDED(encoder->Commit());
  // The objects are released from the frame back to the factory, and before CoUninitialize, after
  // which COM objects must not be used.
  for (IUnknown* u : std::initializer_list<IUnknown*>{frame, encoder, stream, picture, factory})
    if (u != nullptr) u->Release();
  ::DeleteObject(bitmap);
  ::CoUninitialize();
  return ok;
}

TEST_F(CollectorRun, ProgressWindowOnWindowsShowsVersionStepAndLogo) {
  // Without a desktop there is no window to find or copy, so the test is skipped, not failed.
  if (!win32::DesktopAvailable()) GTEST_SKIP() << "no desktop to show windows on";
  UseDataDir();
  RememberNames();
  PrepareCollector();
  fs::copy_file(fs::path(KEST_SOURCE_DIR) / "resources" / "krms.jpg", dir_ / "bin" / "Krms.jpg");
  runtime::SetResourceDir(text::Utf8Of(dir_ / "bin") + "\\");
  const fs::path store = WriteStore(dir_ / "alpha.store", BuildAlpha);
  settings::FileStoreSource source(text::Utf8Of(store), true);
  StoreRegistry reg(source);
  // Done before SetFaults, so creating the files does not run into the simulated lock.
  for (const files::Declaration* f : {&W, &WS, &WH}) {
    files::Create(*f);
    ASSERT_EQ(files::ErrorCode(), 0);
  }
  std::atomic<bool> waiting{false}, resume{false};
  files::SetClock([this] { return files_ms_.load(); },
                  [&](int ms) {
                    // At step 4 the collector's thread parks here until resume is set. files_ms_
                    // does not advance meanwhile, so a slow screen cannot use up the poll's time.
                    if (ThisRun.step == 4) {
                      waiting = true;
                      while (!resume) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    files_ms_ += ms;
                  });
  HoldWs hold;
  files::SetFaults(&hold);

  const std::string program = program_;
  runtime::RegisterProcedure("Test:Collect", [&] { CollectWorkstation(program, reg); });
  // The windows live on this second thread, which leaves the test's thread free to look at them
  // from outside and to release the poll.
  std::thread view([] { win32::RunWithWin32("Test:Collect"); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  HWND hwnd = nullptr;
  const std::string step = "Опрос программного обеспечения...";
  // waiting may be set before the window has drawn the step or the logo, so the loop looks for all
  // of them together, every 20 ms for at most 20 seconds.
  while (std::chrono::steady_clock::now() < limit) {
    hwnd = ::FindWindowW(L"KestWindow", text::Wide(kCollectorTitle).c_str());
    if (waiting && hwnd != nullptr && Shows(hwnd, step) && AnyPicture(hwnd)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(waiting);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(Shows(hwnd, step));
  EXPECT_TRUE(Shows(hwnd, "1.0.0101"));
  EXPECT_TRUE(Shows(hwnd, "0101"));
  EXPECT_TRUE(Shows(hwnd, "Версия:"));
  EXPECT_TRUE(Shows(hwnd, kCollectorTitle));
  EXPECT_TRUE(AnyPicture(hwnd));  // the logo, decoded by WIC
  // SavePng copies pixels from the screen, and a control can already report its text before it has
  // been painted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted on the screen
  EXPECT_TRUE(SavePng(hwnd, text::PathOf(std::string(KEST_TEST_OUTPUT_DIR) + "/dranvel_window_win.png")));

  // The lock is lifted before the thread is woken, so its next attempt succeeds.
  hold.holding = false;
  resume = true;
  // The procedure uses program, reg and the two flags by reference, so its thread must end before
  // they go out of scope. The checks below also need the finished run.
  view.join();
  files::SetFaults(nullptr);
  runtime::SetResourceDir("");
  EXPECT_TRUE(ThisRun.finished);
  // No window of this class and title may remain once the run has ended.
  EXPECT_EQ(::FindWindowW(L"KestWindow", text::Wide(kCollectorTitle).c_str()), nullptr);
  const Contents c = ReadContents();
  ASSERT_EQ(c.runs.size(), 1u);
  EXPECT_EQ(c.software.at(1), 4);
}

}  // namespace
}  // namespace kest::collector
