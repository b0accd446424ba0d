// The Win32 view of the runtime's windows (win32.h). The observer is told
// of every change on the logical thread that made it, with the baton held:
// it copies what is shown (titles, texts, pictures) at once and posts a
// message to this thread, which alone makes and changes the Win32 windows
// and never waits for the baton.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/jpeg.h"
#include "platform/runtime/renderer.h"
#include "platform/runtime/thread.h"
#include "platform/runtime/window.h"
#include "platform/text/wide.h"
#include "platform/win32/win32.h"

namespace kest::win32 {

namespace {

// Shows window models as real windows made of STATIC controls, and runs the program on a second
// thread beside the message loop. A change travels as a full snapshot from Observer into Pending;
// a posted message then makes PostProc hand the waiting views to Windows, which creates, updates
// or destroys the real ones. Pending is shared under its mutex, while the handles and bitmaps in
// Windows belong to the window thread and need no lock. RegisterClasses must run before a window
// is made, since it also sets the font and the dialog unit base. ShowMessageBox works apart from
// all this.
constexpr UINT kUpdate = WM_APP + 1;  // models changed: see the pending views
constexpr UINT kDone = WM_APP + 2;    // the program has ended
constexpr wchar_t kWindowClass[] = L"KestWindow";
constexpr wchar_t kPostClass[] = L"KestWindowPost";

// What one control shows.
struct ControlView {
  int number = 0;
  runtime::ControlType type = runtime::ControlType::None;
  runtime::Rect at;
  std::string text;
  std::string picture;  // image controls: the picture's bytes (a PPM or a JPEG)
  bool shown = true;
};

// What one window shows, as its model had it at the last change.
struct WindowView {
  runtime::WindowId id = 0;
  // When set, only id is filled in besides it; the other fields keep their defaults and must not
  // be read.
  bool closed = false;
  std::string title;
  runtime::Rect at;
  runtime::WindowUnit unit = runtime::WindowUnit::Dialog;
  bool centered = false;
  std::vector<ControlView> controls;
};

bool Shows(runtime::ControlType type) {
  return type == runtime::ControlType::Prompt || type == runtime::ControlType::String ||
         type == runtime::ControlType::Image;
}

// Copies everything the window thread will need, so that it never touches the model itself. The
// result is complete whatever changed, which is what lets a newer view replace a waiting one
// without loss.
WindowView Snapshot(runtime::Window& w) {
  WindowView v;
  v.id = w.id();
  v.title = w.title();
  v.at = w.position();
  v.unit = w.unit();
  v.centered = w.desc().centered;
  for (const runtime::ControlState& c : w.controls()) {
    if (!Shows(c.type)) continue;
    ControlView cv;
    cv.number = c.number;
    cv.type = c.type;
    cv.at = c.at;
    cv.shown = w.Shown(c.number);
    if (c.type == runtime::ControlType::Image) {
      cv.picture = c.imageBlob;
    } else {
      // A String control shows the current value of its variable, a Prompt its fixed text.
      cv.text = c.type == runtime::ControlType::String ? c.value : c.text;
    }
    v.controls.push_back(std::move(cv));
  }
  return v;
}

// The views waiting for the window thread, newest per window.
struct Pending {
  std::mutex mutex;
  std::map<runtime::WindowId, WindowView> views;
  // Set before the observer is added and the program thread starts, and left unchanged while they
  // run, so Put reads it without the mutex.
  HWND post = nullptr;
};

class Observer final : public runtime::WindowObserver {
 public:
  explicit Observer(Pending& pending) : pending_(pending) {}
  void windowOpened(runtime::Window& w) override { Put(Snapshot(w)); }
  void windowChanged(runtime::Window& w, int, runtime::Prop) override { Put(Snapshot(w)); }
  void windowClosed(runtime::Window& w) override {
    WindowView v;
    v.id = w.id();
    v.closed = true;
    Put(std::move(v));
  }

 private:
  // Replaces a view of the same window that still waits. Three quick changes thus leave one view
  // and three messages: the first message applies the view and the others find the map empty. A
  // window opened and closed before the window thread wakes leaves only its closed view, and is
  // never made.
  void Put(WindowView v) {
    {
      std::lock_guard lock(pending_.mutex);
      pending_.views[v.id] = std::move(v);
    }
    ::PostMessageW(pending_.post, kUpdate, 0, 0);
  }
  Pending& pending_;
};

// ------------------------------------------------------------ the windows

struct Shown {
  // The maps below are keyed by control number. texts and pictures remember what was last given to
  // each control, so that Update can skip unchanged ones; bitmaps holds handles owned here, which
  // must be deleted here.
  HWND hwnd = nullptr;
  std::map<int, HWND> controls;
  std::map<int, std::string> texts;
  std::map<int, std::string> pictures;
  std::map<int, HBITMAP> bitmaps;
};

// One font shared by all the controls, so it must not be deleted along with a window.
HFONT g_font = nullptr;

void UseMessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    g_font = ::CreateFontIndirectW(&metrics.lfMessageFont);
  if (g_font == nullptr) g_font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // Dialog units from the font, as a dialog of the system takes them.
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, g_font);
  TEXTMETRICW tm{};
  SIZE size{};
  ::GetTextMetricsW(dc, &tm);
  const wchar_t sample[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  ::GetTextExtentPoint32W(dc, sample, 52, &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  if (size.cx > 0 && tm.tmHeight > 0) runtime::SetDialogUnitBase((size.cx / 26.0 + 1) / 2.0, tm.tmHeight);
}

// Width and height are converted on their own rather than from the far edge, so that controls of
// equal size get equal pixels wherever they stand.
RECT Pixels(const runtime::Rect& r, runtime::WindowUnit unit) {
  const long x = runtime::UnitToPxX(unit, r.x), y = runtime::UnitToPxY(unit, r.y);
  return RECT{x, y, x + runtime::UnitToPxX(unit, r.w), y + runtime::UnitToPxY(unit, r.h)};
}

// The picture fitted into w x h pixels, its shape kept, on the window's
// colour.
HBITMAP PictureBitmap(const std::string& bytes, int w, int h) {
  // Runs on the window thread, so decoding a large picture does not hold the baton. The caller
  // owns the bitmap returned, which measures exactly w x h; bytes that cannot be decoded give
  // nullptr.
  const auto rgb = runtime::DecodeToRgb(bytes);
  if (!rgb || w <= 0 || h <= 0) return nullptr;
  // The picture as a top-down 24-bit DIB (rows padded to four bytes).
  const int pw = static_cast<int>(rgb->width), ph = static_cast<int>(rgb->height);
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 = 16.
  const int stride = (pw * 3 + 3) & ~3;
  std::vector<unsigned char> bgr(static_cast<std::size_t>(stride) * ph);
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) {
      const unsigned char* p = &rgb->pixels[(static_cast<std::size_t>(y) * pw + x) * 3];
      unsigned char* q = &bgr[static_cast<std::size_t>(y) * stride + x * 3];
      // A 24-bit DIB stores blue first, the decoded picture red first.
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pw;
  // A negative height marks the rows as running from the top down; a positive one would show the
  // picture upside down.
  info.bmiHeader.biHeight = -ph;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // The smaller ratio makes both sides fit. A 4 x 2 picture in 90 x 90 has ratios 22.5 and 45, so
  // it is drawn 90 x 45 with 22 pixels left free above it. The lower bound of 1 keeps a very flat
  // picture visible: 1000 x 1 in 50 x 50 would otherwise get a height of 0.
  const double scale = std::min(static_cast<double>(w) / pw, static_cast<double>(h) / ph);
  const int dw = std::max(1, static_cast<int>(pw * scale)), dh = std::max(1, static_cast<int>(ph * scale));
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchDIBits(dc, (w - dw) / 2, (h - dh) / 2, dw, dh, 0, 0, pw, ph, bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return bitmap;
}

// Used on the window thread alone: Windows lets only the thread that created a window destroy it.
class Windows {
 public:
  void Apply(const WindowView& v) {
    auto it = shown_.find(v.id);
    if (v.closed) {
      if (it != shown_.end()) Destroy(it->second);
      if (it != shown_.end()) shown_.erase(it);
      return;
    }
    // The entry is kept even when Make got no window, so a failed window is not tried again with
    // every change; its later views stop at the null handle until the closed one removes the
    // entry.
    if (it == shown_.end()) it = shown_.emplace(v.id, Make(v)).first;
    Shown& s = it->second;
    if (s.hwnd == nullptr) return;
    ::SetWindowTextW(s.hwnd, text::Wide(v.title).c_str());
    for (const ControlView& c : v.controls) Update(s, v, c);
  }
  void DestroyAll() {
    for (auto& [id, s] : shown_) Destroy(s);
    shown_.clear();
  }

 private:
  Shown Make(const WindowView& v) {
    Shown s;
    RECT client = Pixels(runtime::Rect{0, 0, v.at.w, v.at.h}, v.unit);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The model gives the size of the client area; the frame and caption are added around it, so
    // that the controls keep their full room.
    RECT outer = client;
    ::AdjustWindowRectEx(&outer, style, FALSE, 0);
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    int x = runtime::UnitToPxX(v.unit, v.at.x), y = runtime::UnitToPxY(v.unit, v.at.y);
    // Centring ignores the model's position and uses the work area, which leaves out the taskbar.
    // The full screen set beforehand serves if the query fails. With a work area 1920 wide and a
    // window of 400, x is 760.
    if (v.centered) {
      RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      x = work.left + (work.right - work.left - w) / 2;
      y = work.top + (work.bottom - work.top - h) / 2;
    }
    s.hwnd = ::CreateWindowExW(0, kWindowClass, text::Wide(v.title).c_str(), style, x, y, w, h, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (s.hwnd == nullptr) return s;
    ::ShowWindow(s.hwnd, SW_SHOWNORMAL);
    ::SetForegroundWindow(s.hwnd);
    return s;
  }

  void Update(Shown& s, const WindowView& v, const ControlView& c) {
    // A reference into the map, so the handle made below is stored at once. If creation fails the
    // slot stays null, and the next view tries again.
    HWND& child = s.controls[c.number];
    const RECT r = Pixels(c.at, v.unit);
    const bool image = c.type == runtime::ControlType::Image;
    if (child == nullptr) {
      // WS_VISIBLE is left out, so the control appears only at the end of Update, with its font
      // and content in place. SS_NOPREFIX shows an & in a text as it is.
      const DWORD style = WS_CHILD | SS_NOPREFIX | (image ? SS_BITMAP | SS_CENTERIMAGE : SS_LEFTNOWORDWRAP);
      child = ::CreateWindowExW(0, L"STATIC", L"", style, r.left, r.top, r.right - r.left, r.bottom - r.top, s.hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.number)), ::GetModuleHandleW(nullptr),
                                nullptr);
      if (child == nullptr) return;
      ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(g_font), FALSE);
    }
    if (image) {
      std::string& had = s.pictures[c.number];
      HBITMAP& mine = s.bitmaps[c.number];
      // A missing bitmap also leads here, so a picture that could not be decoded is tried again
      // with every view.
      if (had != c.picture || mine == nullptr) {
        had = c.picture;
        HBITMAP bitmap = PictureBitmap(c.picture, r.right - r.left, r.bottom - r.top);
        HBITMAP old = reinterpret_cast<HBITMAP>(
            ::SendMessageW(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
        // The one given before, and a copy the control may have made of it.
        if (old != nullptr && old != mine && old != bitmap) ::DeleteObject(old);
        // Deleted only after the control was given the new bitmap, so it never holds a handle
        // already freed.
        if (mine != nullptr) ::DeleteObject(mine);
        mine = bitmap;
        // (a static of SS_BITMAP takes the bitmap's size: put it back)
        ::MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
      }
    } else if (auto t = s.texts.find(c.number); t == s.texts.end() || t->second != c.text) {
      s.texts[c.number] = c.text;
      ::SetWindowTextW(child, text::Wide(c.text).c_str());
    }
    // An image control without a bitmap stays hidden. The order of the test matters: a text
    // control never reaches the lookup, which would add an empty entry for it.
    const bool visible = c.shown && (!image || s.bitmaps[c.number] != nullptr);
    ::ShowWindow(child, visible ? SW_SHOWNA : SW_HIDE);
  }

  static void Destroy(Shown& s) {
    if (s.hwnd != nullptr) ::DestroyWindow(s.hwnd);
    // The controls went with their parent window, so their bitmaps are no longer in use and can be
    // deleted.
    for (auto& [n, b] : s.bitmaps)
      if (b != nullptr) ::DeleteObject(b);
    s = Shown{};
  }

  std::map<runtime::WindowId, Shown> shown_;
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // The model decides when its window closes; the close box does nothing.
  if (message == WM_CLOSE) return 0;
  return ::DefWindowProcW(hwnd, message, w, l);
}

// What PostProc works on, reached through the window's user data; it must outlive that window.
struct Thread {
  Pending* pending = nullptr;
  Windows* windows = nullptr;
};

LRESULT CALLBACK PostProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // Null for the messages sent while the window is still being created, before RunWithWin32 stores
  // the pointer.
  auto* t = reinterpret_cast<Thread*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (t != nullptr && message == kUpdate) {
    std::map<runtime::WindowId, WindowView> views;
    {
      std::lock_guard lock(t->pending->mutex);
      // Taking the whole map at once keeps the lock short: the program can store new views while
      // these are being applied outside it.
      views.swap(t->pending->views);
    }
    for (const auto& [id, v] : views) t->windows->Apply(v);
    return 0;
  }
  // Posted by the program thread after its updates, and so handled after them. Windows the program
  // left open are destroyed here, and the quit message then ends the loop in RunWithWin32.
  if (t != nullptr && message == kDone) {
    t->windows->DestroyAll();
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, w, l);
}

void RegisterClasses() {
  // Both DesktopAvailable and each run of RunWithWin32 come here, and a class name can be
  // registered only once.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    // Windows expects a system colour plus one here. It is the same colour PictureBitmap fills
    // around a picture, so the margins do not show.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    ::RegisterClassExW(&wc);
    WNDCLASSEXW post{};
    post.cbSize = sizeof post;
    post.lpfnWndProc = PostProc;
    post.hInstance = ::GetModuleHandleW(nullptr);
    post.lpszClassName = kPostClass;
    ::RegisterClassExW(&post);
    ::SetProcessDPIAware();
    // Comes after the process is made DPI aware, so that the font and the units taken from it are
    // measured in real pixels.
    UseMessageFont();
  });
}

}  // namespace

bool DesktopAvailable() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  HWINSTA station = ::GetProcessWindowStation();
  if (station == nullptr ||
      !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) ||
      (flags.dwFlags & WSF_VISIBLE) == 0)
    return false;
  RegisterClasses();
  // A visible station may still be unable to make windows, so one is tried; it is never shown.
  HWND probe = ::CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
  if (probe == nullptr) return false;
  ::DestroyWindow(probe);
  return true;
}

// Returns 1 when the message window cannot be made or the procedure is not found, otherwise 0. The
// calling thread becomes the window thread and stays in the loop until the program ends.
int RunWithWin32(std::string_view start_procedure) {
  RegisterClasses();
  Pending pending;
  Windows windows;
  Thread state{&pending, &windows};
  pending.post = ::CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
  if (pending.post == nullptr) return 1;
  ::SetWindowLongPtrW(pending.post, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  Observer observer(pending);
  runtime::AddObserver(&observer);

  // A copy, because the view need not end in the zero that the %s below relies on.
  const std::string name(start_procedure);
  std::atomic<int> status{0};
  std::thread program([&] {
    runtime::RunProgram([&] {
      const runtime::Procedure* p = runtime::FindProcedure(name);
      if (p == nullptr) {
        std::fprintf(stderr, "no procedure named %s\n", name.c_str());
        status = 1;
        return;
      }
      (*p)();
    });
    ::PostMessageW(pending.post, kDone, 0, 0);
  });
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // The observer, the views and the status are locals the program thread uses, so it must have
  // ended before they are taken down.
  program.join();
  runtime::RemoveObserver(&observer);
  ::DestroyWindow(pending.post);
  return status.load();
}

long ShowMessageBox(const runtime::MessageArgs& m) {
  using runtime::button::Abort, runtime::button::Cancel, runtime::button::Ignore, runtime::button::No,
      runtime::button::Ok, runtime::button::Retry, runtime::button::Yes;
  // Text without a number gives 0, which matches no set and so ends as a plain OK box.
  long wanted = m.buttonsOmitted ? Ok : std::atol(m.buttons.c_str());
  // No set below has a Help button; without this, Yes, No and Help together would match nothing
  // and lose the Yes and No.
  wanted &= ~runtime::button::Help;
  struct Set {
    long buttons;
    UINT type;
    long order[3];
  };
  const Set sets[] = {
      {Ok, MB_OK, {Ok}},
      {Ok | Cancel, MB_OKCANCEL, {Ok, Cancel}},
      {Yes | No, MB_YESNO, {Yes, No}},
      {Yes | No | Cancel, MB_YESNOCANCEL, {Yes, No, Cancel}},
      {Retry | Cancel, MB_RETRYCANCEL, {Retry, Cancel}},
      {Abort | Retry | Ignore, MB_ABORTRETRYIGNORE, {Abort, Retry, Ignore}},
  };
  const Set* set = &sets[0];
  for (const Set& s : sets)
    if (s.buttons == wanted) set = &s;
  UINT type = set->type | MB_SETFOREGROUND | MB_TASKMODAL;
  for (int i = 0; i < 3; ++i) {
    // The first button is the default anyway and needs no flag. Cancel in Yes, No, Cancel stands
    // at index 2 and gives MB_DEFBUTTON3. The test for 0 keeps an unset default from matching the
    // empty places of a shorter set.
    if (set->order[i] == m.defaultButton && m.defaultButton != 0) type |= i == 1 ? MB_DEFBUTTON2 : i == 2 ? MB_DEFBUTTON3 : 0;
  }
  if (m.icon == runtime::icon::Hand) type |= MB_ICONHAND;
  else if (m.icon == runtime::icon::Question) type |= MB_ICONQUESTION;
  else if (m.icon == runtime::icon::Exclamation) type |= MB_ICONEXCLAMATION;
  else if (m.icon == runtime::icon::Asterisk) type |= MB_ICONASTERISK;
  std::string lines;
  for (char c : m.text) {
    // A bar in the text is a line break: "a|b" is shown on two lines.
    if (c == '|')
      lines += "\r\n";
    else
      lines += c;
  }
  switch (::MessageBoxW(nullptr, text::Wide(lines).c_str(), text::Wide(m.caption).c_str(), type)) {
    case IDOK: return Ok;
    case IDYES: return Yes;
    case IDNO: return No;
    case IDABORT: return Abort;
    case IDRETRY: return Retry;
    case IDIGNORE: return Ignore;
    // Cancel is reported only if the box offered it; otherwise the answer is 0, as when the box
    // could not be shown.
    case IDCANCEL: return set->buttons & Cancel ? Cancel : 0;
    default: return 0;
  }
}

}  // namespace kest::win32
