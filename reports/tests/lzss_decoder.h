// The LZSS decoder matching CompressFile, for tests only (the program
// itself never reads an archive back).
#pragma once

#include <vector>

namespace kest::reports::testing {

// Blank-filled ring, the first byte at 4078.
inline std::vector<unsigned char> Decode(const std::vector<unsigned char>& code) {
  std::vector<unsigned char> ring(4096, ' ');
  int r = 4078;
  std::vector<unsigned char> out;
  size_t i = 0;
  while (i < code.size()) {
    const unsigned flags = code[i++];
    for (int bit = 0; bit < 8 && i < code.size(); ++bit) {
      if (flags & (1u << bit)) {
        const unsigned char c = code[i++];
        out.push_back(c);
        ring[static_cast<size_t>(r)] = c;
        r = (r + 1) & 4095;
      } else {
        if (i + 1 >= code.size()) return out;
        const int position = code[i] | ((code[i + 1] & 0xF0) << 4);
        const int length = (code[i + 1] & 0x0F) + 3;
        i += 2;
        for (int k = 0; k < length; ++k) {
          const unsigned char c = ring[static_cast<size_t>((position + k) & 4095)];
          out.push_back(c);
          ring[static_cast<size_t>(r)] = c;
          r = (r + 1) & 4095;
        }
      }
    }
  }
  return out;
}

}  // namespace kest::reports::testing
