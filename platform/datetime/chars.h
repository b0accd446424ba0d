// Pictures and values are read character by character: a currency symbol or
// a month name may be Cyrillic. Private to platform/datetime.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/text.h"

namespace kest::datetime::chars {

inline std::u32string Decode(std::string_view s) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < s.size()) out += text::DecodeAt(s, pos);
  return out;
}

inline std::string Encode(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) text::AppendUtf8(out, c);
  return out;
}

inline bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

inline char32_t Upper(char32_t c) { return text::UpperChar(c); }

}  // namespace kest::datetime::chars
