/*
 * Builds a Windows machine's product name and version text from registry values, choosing the
 * fullest version that fits the width. Values are trimmed first, and an empty one gives way to the
 * next source.
 */
#include "collector/windows_version.h"

#include <charconv>

#include "platform/text/text.h"

namespace kest::collector {
namespace {

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + " " + std::string(b);
}

}  // namespace

WindowsVersionText ComposeWindowsVersion(const WindowsVersionValues& v, std::size_t width) {
  WindowsVersionText out;
  out.product = std::string(text::Trim(v.product_name));
  if (out.product.empty()) out.product = Join("Windows", text::Trim(v.edition_id));
  const std::string build(text::Trim(v.build));
  unsigned long number = 0;
  const auto [end, error] = std::from_chars(build.data(), build.data() + build.size(), number);
  constexpr std::string_view kTen = "Windows 10";
  // The whole build text must be a number, and the 10 must be followed by a space or the end, so a
  // longer number does not match.
  if (error == std::errc() && end == build.data() + build.size() && number >= 22000 &&
      out.product.starts_with(kTen) && (out.product.size() == kTen.size() || out.product[kTen.size()] == ' ')) {
    out.product = "Windows 11" + out.product.substr(kTen.size());
  }
  std::string release(text::Trim(v.display_version));
  if (release.empty()) release = std::string(text::Trim(v.release_id));
  if (release.empty()) release = std::string(text::Trim(v.csd_version));
  const std::string revised = build.empty() || !v.ubr ? build : build + "." + std::to_string(*v.ubr);
  // Tried from fullest to barest: with "Windows 10 Pro", 22H2, 19045 and 3803, width 30 keeps
  // everything, 28 drops the revision and 24 leaves "19045". The empty last one ends the search
  // when nothing else fits.
  for (const std::string& version :
       {Join(release, revised), Join(release, build), revised, build, std::string()}) {
    if (version.empty() || text::Length(Join(out.product, version)) <= width) {
      out.version = version;
      break;
    }
  }
  return out;
}

}  // namespace kest::collector
