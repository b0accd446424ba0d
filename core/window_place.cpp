/*
 * Keeps a window's place in a section of a settings file and puts it back later. SaveWindowPlace
 * and RestoreWindowPlace work on the top window of the calling thread and do nothing when there is
 * none open. They do the reading and writing, while SaveRule and RestoreRule decide from plain
 * values what is stored or applied.
 */
#include "core/window_place.h"

#include "core/settings_file.h"
#include "platform/runtime/thread.h"
#include "platform/text/text.h"

namespace kest::core {

namespace {
// Saving and restoring share these keys; a changed name leaves places already stored under the old
// one unread.
constexpr const char* kMaximize = "Maximize";
constexpr const char* kXPosit = "XPosit";
constexpr const char* kYPosit = "YPosit";
constexpr const char* kWidth = "Width";
constexpr const char* kHeight = "Height";

runtime::Window* CurrentWindow() { return runtime::ThreadContext::current().topWindow(); }
}  // namespace

// An iconized window gives no place, so the values stored earlier stay as they are.
std::optional<SavedPlace> SaveRule(bool maximized, bool iconized, const runtime::Rect& normal) {
  if (iconized) return std::nullopt;
  return SavedPlace{maximized ? "Yes" : "No", normal};
}

// Position and maximized state are decided separately. With x 40 and y 0 the window is not moved,
// yet the stored maximized state still applies.
PlaceChange RestoreRule(const StoredPlace& stored, const runtime::Rect& current, bool maximized, bool resizable) {
  PlaceChange change;
  const long x = IniNumber(stored.xposit);
  // A stored x of 0 counts as no stored place: the maximized state is not
  // taken either.
  if (x == 0) return change;
  change.touched = true;
  if (!maximized) {
    const long y = IniNumber(stored.yposit);
    if (y != 0) {
      if (resizable) {
        const long w = IniNumber(stored.width), h = IniNumber(stored.height);
        // A resizable window needs all four values: without a width or height it is not moved
        // either.
        if (w != 0 && h != 0) change.at = runtime::Rect{x, y, w, h};
      } else {
        change.at = runtime::Rect{x, y, current.w, current.h};
      }
    }
  }
  // The value is looked at as the 20 characters a caller's variable holds.
  change.maximize = text::TrimRight(text::Clip(stored.maximize, 20)) == "Yes";
  return change;
}

void SaveWindowPlace(std::string_view file, std::string_view section) {
  runtime::Window* w = CurrentWindow();
  if (!w || !w->IsOpen()) return;
  // Read before the Set below, which would lose the state. The window is not maximized again
  // afterwards.
  const bool maximized = w->maximized();
  // back to the normal size first, so that the values are the normal window's
  w->Set(0, runtime::Prop::Maximize, 0L);
  const auto saved = SaveRule(maximized, w->iconized(), w->GetPosition(0));
  if (!saved) return;
  WriteIni(section, kMaximize, saved->maximize, file);
  WriteIni(section, kXPosit, saved->normal.x, file);
  WriteIni(section, kYPosit, saved->normal.y, file);
  WriteIni(section, kWidth, saved->normal.w, file);
  WriteIni(section, kHeight, saved->normal.h, file);
}

void RestoreWindowPlace(std::string_view file, std::string_view section) {
  runtime::Window* w = CurrentWindow();
  if (!w || !w->IsOpen()) return;
  StoredPlace stored;
  stored.xposit = GETINI(section, kXPosit, "", file);
  if (IniNumber(stored.xposit) == 0) return;  // nothing else is read then
  stored.yposit = GETINI(section, kYPosit, "", file);
  stored.width = GETINI(section, kWidth, "", file);
  stored.height = GETINI(section, kHeight, "", file);
  stored.maximize = GETINI(section, kMaximize, "", file);
  const PlaceChange change = RestoreRule(stored, w->GetPosition(0), w->maximized(), w->resizable());
  if (!change.touched) return;
  // The stored rectangle is that of the normal window, so it is applied before maximizing. A
  // missing Maximize value counts as No.
  if (change.at) w->SetPosition(0, *change.at);
  w->Set(0, runtime::Prop::Maximize, change.maximize ? 1L : 0L);
}

}  // namespace kest::core
