/*
 * Works on UTF-8 text by characters: measuring, clipping, padding, changing case, comparing keys
 * and converting to and from Windows-1251. DecodeAt is the base of it, reading one character and
 * moving the position on, with AppendUtf8 as its reverse. Case mapping goes through MapOne, which
 * whole-string folding and the byte-by-byte key comparison share, so both give the same order.
 * Malformed bytes never stop a pass: case mapping keeps them, and conversion to Windows-1251
 * replaces them.
 */
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>

#include <array>

namespace kest::text {
namespace {

// Code points of the Windows-1251 bytes 0x80..0xBF; 0 marks the one byte
// (0x98) that has no character. 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

}  // namespace

// Needs pos < s.size(). Each malformed case returns U+FFFD and moves pos by exactly one byte, so a
// caller's loop always advances and tries again at the next byte. MapOne relies on that single
// step to recognise a stray byte.
char32_t DecodeAt(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  // The last byte needed is at pos + extra. For "\xE2\x82" at 0 that is index 2 in a text of size
  // 2, so the lead byte alone is passed over as malformed.
  if (pos + static_cast<std::size_t>(extra) >= s.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest code point that needs each length, indexed by extra. It refuses overlong forms:
  // 0xC0 0x80 decodes to 0, below 0x80. Surrogates and values above 0x10FFFF are refused as well.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

// Writes c in the shortest form and does not check that it is a valid code point. U+0401 gives
// 0xC0 | 0x10 and 0x80 | 0x01, the bytes 0xD0 0x81.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    DecodeAt(s, pos);
    ++n;
  }
  return n;
}

// Moves pos over at most n whole characters and cuts there, so a character is never split; a stray
// byte counts as one. "Привет!" clipped to 5 keeps 10 bytes.
std::string Clip(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
    } else {
      DecodeAt(s, pos);
    }
  }
  return std::string(s.substr(0, pos));
}

std::string Pad(std::string_view s, std::size_t n) {
  std::string out = Clip(s, n);
  // Counted in characters, not bytes: "Ёжик" takes 8 bytes but has length 4, so padding to 6 adds
  // two blanks.
  const std::size_t len = Length(out);
  if (len < n) out.append(n - len, ' ');
  return out;
}

std::string_view TrimRight(std::string_view s) {
  const auto end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  const auto begin = s.find_first_not_of(' ');
  return begin == std::string_view::npos ? std::string_view{} : s.substr(begin);
}

bool Equal(std::string_view a, std::string_view b) { return TrimRight(a) == TrimRight(b); }

int Compare(std::string_view a, std::string_view b) {
  const int r = TrimRight(a).compare(TrimRight(b));
  // compare() promises only a sign, so the result is brought to -1, 0 or 1.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

char32_t UpperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;  // а..я
  // This block's capitals lie 0x50 below, not 0x20 as for а..я: ё is 0x0451 and Ё is 0x0401.
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;  // ѐ..џ, ё among them
  if (c == 0x0491) return 0x0490;                   // ґ
  return c;
}

char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  if (c == 0x0490) return 0x0491;
  return c;
}

namespace {
// The character of s at pos mapped by f, as UTF-8 into out (at most four
// bytes), pos moved past it: its byte count. ASCII stays ASCII, two-byte
// characters (Cyrillic among them) are decoded in place, and a stray byte
// is kept as it is.
template <typename F>
std::size_t MapOne(std::string_view s, std::size_t& pos, F f, char* out) {
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) {
    ++pos;
    out[0] = static_cast<char>(f(b));
    return 1;
  }
  char32_t c = 0;
  const std::size_t start = pos;
  // At the end of the text b1 is 0, which fails the continuation test below, so a cut character
  // falls through to DecodeAt.
  const auto b1 = pos + 1 < s.size() ? static_cast<unsigned char>(s[pos + 1]) : 0;
  // The final >= 0x80 keeps overlong pairs (leads 0xC0 and 0xC1) out of the short path; DecodeAt
  // then reports them as stray.
  if ((b & 0xE0) == 0xC0 && (b1 & 0xC0) == 0x80 && (static_cast<char32_t>(b & 0x1F) << 6 | (b1 & 0x3F)) >= 0x80) {
    c = static_cast<char32_t>(b & 0x1F) << 6 | (b1 & 0x3F);
    pos += 2;
  } else {
    c = DecodeAt(s, pos);
    // A real U+FFFD in the text is three bytes long, so U+FFFD after a step of one byte can only
    // mean a malformed byte.
    if (c == 0xFFFD && pos == start + 1) {
      out[0] = s[start];
      return 1;
    }
  }
  const char32_t m = f(c);
  if (m >= 0x80 && m < 0x800) {
    out[0] = static_cast<char>(0xC0 | (m >> 6));
    out[1] = static_cast<char>(0x80 | (m & 0x3F));
    return 2;
  }
  std::string other;
  AppendUtf8(other, m);
  std::memcpy(out, other.data(), other.size());
  return other.size();
}

// s with every character mapped by f, into out (its room kept): written in
// place, a mapped character mostly being as long as the one it maps.
template <typename F>
void MapCharsInto(std::string_view s, F f, std::string& out) {
  // s must not view out: out is resized and overwritten while s is still being read.
  out.resize(s.size());
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    // MapOne may write four bytes, so that much room is kept ahead of n even when the character
    // turns out shorter.
    if (n + 4 > out.size()) out.resize(std::max(out.size() * 2, n + 4));
    n += MapOne(s, pos, f, out.data() + n);
  }
  out.resize(n);
}

// The bytes of FoldKey(s), one at a time: two values compare in key order
// without either being folded whole.
class FoldedBytes {
 public:
  explicit FoldedBytes(std::string_view s) : s_(TrimRight(s)) {}
  // The next byte (0-255), -1 past the end.
  int Next() {
    // Both are 0 at the start, so the first call already maps a character; after that buf_ is
    // refilled only when its bytes are used up.
    if (at_ == len_) {
      if (pos_ >= s_.size()) return -1;
      len_ = MapOne(s_, pos_, [](char32_t c) { return UpperChar(c); }, buf_);
      at_ = 0;
    }
    return static_cast<unsigned char>(buf_[at_++]);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0, at_ = 0, len_ = 0;
  char buf_[4] = {};
};

template <typename F>
std::string MapChars(std::string_view s, F f) {
  std::string out;
  MapCharsInto(s, f, out);
  return out;
}
}  // namespace

// (the casings as lambdas: called in place for every character)
std::string Upper(std::string_view s) { return MapChars(s, [](char32_t c) { return UpperChar(c); }); }
std::string Lower(std::string_view s) { return MapChars(s, [](char32_t c) { return LowerChar(c); }); }

std::string FoldKey(std::string_view s) { return Upper(TrimRight(s)); }
// Reusing one out string across many keys saves an allocation for each, as its capacity stays.
void FoldKeyInto(std::string_view s, std::string* out) { MapCharsInto(TrimRight(s), [](char32_t c) { return UpperChar(c); }, *out); }

bool KeyEqual(std::string_view a, std::string_view b) { return KeyCompare(a, b) == 0; }

// Gives the order of the FoldKey forms without building them. "Hard" and "HARD   " are both
// trimmed to four letters, match in the loop, and then both run out at once, giving 0.
int KeyCompare(std::string_view a, std::string_view b) {
  a = TrimRight(a);
  b = TrimRight(b);
  // the ASCII they begin with (all of most keys) compared in place
  std::size_t i = 0;
  for (const std::size_t n = std::min(a.size(), b.size()); i < n; ++i) {
    auto p = static_cast<unsigned char>(a[i]), q = static_cast<unsigned char>(b[i]);
    // Stops at the first non-ASCII byte in either text. What came before was ASCII in both, so i
    // is the start of a character in each and the rest can be decoded from there.
    if ((p | q) >= 0x80) break;
    if (p >= 'a' && p <= 'z') p = static_cast<unsigned char>(p - 32);
    if (q >= 'a' && q <= 'z') q = static_cast<unsigned char>(q - 32);
    if (p != q) return p < q ? -1 : 1;
  }
  FoldedBytes x(a.substr(i)), y(b.substr(i));
  for (;;) {
    const int p = x.Next(), q = y.Next();
    // The end counts as -1, below any byte, so a key that is a prefix of another sorts first:
    // "Hard" before "Hard1".
    if (p != q) return p < q ? -1 : 1;
    if (p < 0) return 0;
  }
}

// Returns -1 for a character without a byte. А..я are computed and the rest searched for in kHigh,
// whose index is the byte less 0x80: № is at 57, so its byte is 0xB9.
int Cp1251Byte(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(c - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == c) return static_cast<int>(0x80 + i);
  return -1;
}

std::string ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    // A malformed byte decodes to U+FFFD, which has no Windows-1251 byte, so each one becomes a
    // replacement too.
    const int b = Cp1251Byte(DecodeAt(utf8, pos));
    out.push_back(b < 0 ? kReplacement : static_cast<char>(b));
  }
  return out;
}

std::string FromCp1251(std::string_view bytes) {
  std::string out;
  // Room for two bytes a character, enough for Cyrillic; signs such as € and № take three, and the
  // string grows if they need it.
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    char32_t c = b;
    if (b >= 0xC0) {
      c = 0x0410 + (b - 0xC0);
    } else if (b >= 0x80) {
      c = kHigh[b - 0x80];
      if (c == 0) c = static_cast<unsigned char>(kReplacement);
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsCp1251(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();)
    if (Cp1251Byte(DecodeAt(utf8, pos)) < 0) return false;
  return true;
}

std::string FitCp1251(std::string_view utf8) {
  if (IsCp1251(utf8)) return std::string(utf8);
  // The round trip turns each character that has no byte into one replacement and leaves the
  // others as they were, so the length in characters is kept.
  return FromCp1251(ToCp1251(utf8));
}

}  // namespace kest::text
