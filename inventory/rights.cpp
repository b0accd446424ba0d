/*
 * Decides whether the logged-in user may do what a right guards, and words the refusal. HasRight
 * feeds RightRefusal, which feeds RequireRight, so an empty refusal string is the sign that the
 * right is held.
 */
#include "inventory/rights.h"

#include "core/accounts.h"
#include "core/window_texts.h"
#include "platform/runtime/dialogs.h"

namespace kest::inventory {

namespace rt = kest::runtime;

namespace {
constexpr long kNoRightText = 1919;
constexpr long kFirstRightName = 1514;  // [1] administrator ... [5] reference lists
constexpr long kCaption = 17;
}  // namespace

bool HasRight(int right) {
  return core::CurrentUserHasRight(core::right::Administrator) || core::CurrentUserHasRight(right);
}

std::string RightName(int right) {
  if (right < core::right::Administrator || right > core::right::References) return {};
  // Rights count from 1, so right 5 reads text 1514 + 5 - 1 = 1518.
  return core::WindowText(kFirstRightName + right - 1);
}

std::string RightRefusal(int right) {
  if (HasRight(right)) return {};
  return core::WindowText(kNoRightText) + " " + RightName(right);
}

bool RequireRight(int right) {
  const std::string refusal = RightRefusal(right);
  if (refusal.empty()) return true;
  rt::ShowMessage(refusal, core::WindowText(kCaption), rt::icon::Hand, rt::button::Ok);
  return false;
}

}  // namespace kest::inventory
