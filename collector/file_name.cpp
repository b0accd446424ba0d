/*
 * Works on strings alone: a settings path is built by cutting the last path component at its last
 * dot, and a switch value is judged character by character, so no number of digits can overflow.
 */
#include "collector/file_name.h"

#include "platform/text/text.h"

namespace kest::collector {

std::string SplitFileName(std::string_view name, std::string* extension) {
  const std::string_view clipped = text::TrimRight(name);
  const std::size_t dot = clipped.rfind('.');
  if (dot == std::string_view::npos) {
    if (extension) *extension = std::string(clipped);
    return std::string(clipped);
  }
  if (extension) *extension = std::string(clipped.substr(dot + 1));
  return std::string(clipped.substr(0, dot));
}

std::string SettingsPathFor(std::string_view program_path) {
  const std::string_view path = text::TrimRight(program_path);
  const std::size_t sep = path.find_last_of("/\\");
  const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  const std::string_view last = path.substr(start);
  std::string out(path.substr(0, start));
  if (last.find('.') == std::string_view::npos) {
    out += last;
  } else {
    // The last dot counts: "a.b.exe" becomes "a.b.ini".
    out += SplitFileName(last, nullptr);
  }
  out += ".ini";
  return out;
}

bool HaltAllowsRun(std::string_view value) {
  std::string_view v = text::Trim(value);
  // One sign at most is dropped: "-0" passes, "+" alone is left empty and refuses, and "+-0" fails
  // at its '-'.
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) v.remove_prefix(1);
  if (v.empty()) return false;
  for (char c : v) {
    if (c != '0') return false;
  }
  return true;
}

}  // namespace kest::collector
