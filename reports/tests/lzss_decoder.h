// The decoder the tests of the compressor read its output back with: the
// program's own page decoder, over byte vectors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reports/lzss.h"

namespace kest::reports::testing {

inline std::vector<unsigned char> Decode(const std::vector<unsigned char>& code) {
  std::string out;
  DecodeLzss(std::string_view(reinterpret_cast<const char*>(code.data()), code.size()), out);
  return std::vector<unsigned char>(out.begin(), out.end());
}

}  // namespace kest::reports::testing
