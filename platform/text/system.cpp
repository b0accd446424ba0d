/*
 * Converts between UTF-8 strings and filesystem paths by way of u8string, and wipes strings.
 */
#include "platform/text/system.h"

namespace kest::text {

std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string u = path.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

void Wipe(std::string& s) {
  // Must come before clear(), which sets the size to zero but need not overwrite the characters.
  if (!s.empty()) Wipe(s.data(), s.size());
  s.clear();
}

}  // namespace kest::text
