/*
 * Unpacks an LZSS code stream by replaying it into a ring of the last 4096 bytes, from which later
 * matches are copied. The file version reads the whole stream into memory and decodes it there
 * before it opens the target.
 */
#include "reports/lzss.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kest::reports {

namespace {
constexpr std::size_t kRing = 4096;
constexpr std::size_t kStart = kRing - 18;  // where the compressor writes its first byte
constexpr std::size_t kThreshold = 2;       // a match is one more than this at least
}  // namespace

bool DecodeLzss(std::string_view code, std::string& out) {
  std::array<char, kRing> ring;
  ring.fill(' ');
  std::size_t r = kStart;
  out.clear();
  out.reserve(code.size() * 2);
  std::size_t i = 0;
  while (i < code.size()) {
    const unsigned flags = static_cast<unsigned char>(code[i++]);
    // Flag bits are taken lowest first, 1 for a plain byte and 0 for a match; the size test ends a
    // last group of fewer than eight items.
    for (int bit = 0; bit < 8 && i < code.size(); ++bit) {
      if ((flags & (1u << bit)) != 0) {
        const char c = code[i++];
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) & (kRing - 1);
        continue;
      }
      if (i + 1 >= code.size()) return false;
      const unsigned lo = static_cast<unsigned char>(code[i]);
      const unsigned hi = static_cast<unsigned char>(code[i + 1]);
      i += 2;
      // Bytes EE F0 give position 0xFEE, which is 4078, and length 0 + 3 = 3.
      const std::size_t position = lo | ((hi & 0xF0u) << 4);
      const std::size_t length = (hi & 0x0Fu) + kThreshold + 1;
      // Copying byte by byte lets a match run into bytes it has just written: a position one
      // behind r repeats the last byte.
      for (std::size_t k = 0; k < length; ++k) {
        const char c = ring[(position + k) & (kRing - 1)];
        out.push_back(c);
        ring[r] = c;
        r = (r + 1) & (kRing - 1);
      }
    }
  }
  return true;
}

int DecodeFile(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return -1;
  const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return -1;
  std::string plain;
  const bool whole = DecodeLzss(code, plain);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return -1;
  if (whole) out.write(plain.data(), static_cast<std::streamsize>(plain.size()));
  out.close();
  if (!out) return -1;
  return whole ? 0 : -2;
}

}  // namespace kest::reports
