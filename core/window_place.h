// Window places: every window keeps the position, size and maximized state
// it had when it last closed, in the settings file under a section named
// after its procedure (keys Maximize, XPosit, YPosit, Width, Height).
//
//   open routine:  w.Open(); RestoreWindowPlace(SettingsFile, "Browse:Tree");
//   close routine: SaveWindowPlace(SettingsFile, "Browse:Tree"); w.Close();
//
// Both work on the current window of the calling thread and report no
// failure: an unreadable file reads as "no place", an unwritable one keeps
// the old values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/window.h"

namespace kest::core {

void SaveWindowPlace(std::string_view file, std::string_view section);
void RestoreWindowPlace(std::string_view file, std::string_view section);

// The rules, apart from the window and the file.
struct StoredPlace {  // the values as read, missing keys empty
  std::string maximize, xposit, yposit, width, height;
};
struct PlaceChange {
  bool touched = false;             // false: nothing at all changes
  std::optional<runtime::Rect> at;  // the new position and size, if any
  bool maximize = false;            // the maximized state to set (when touched)
};
// What RestoreWindowPlace does to a window that now stands at `current`
// (maximized or not, resizable or not) with these stored values.
PlaceChange RestoreRule(const StoredPlace& stored, const runtime::Rect& current, bool maximized, bool resizable);

// The values SaveWindowPlace writes, in writing order; nothing when the
// window is minimized. `normal` is the window's place once it is no longer
// maximized.
struct SavedPlace {
  std::string maximize;  // "Yes" / "No"
  runtime::Rect normal;
};
std::optional<SavedPlace> SaveRule(bool maximized, bool iconized, const runtime::Rect& normal);

}  // namespace kest::core
