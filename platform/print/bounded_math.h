// Arithmetic on positions and sizes of layouts and pages. A stored layout field holds 32
// bits, but a model built or changed in memory holds any long, and a sum or
// scale of a few such values must not overflow: each step stops at the
// nearest bound instead, so a size beyond every paper stays beyond it
// rather than wrapping to a small or negative one.
#pragma once

#include <limits>

namespace kest::print {

inline long SatAdd(long a, long b) {
  long r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
  return r;
}

inline long SatSub(long a, long b) {
  long r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
  return r;
}

inline long SatMul(long a, long b) {
  long r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) != (b < 0) ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
  return r;
}

// a + b + ... and a - b - ..., each step bounded.
template <typename... T>
long SatAdd(long a, long b, long c, T... rest) {
  return SatAdd(SatAdd(a, b), c, rest...);
}
template <typename... T>
long SatSub(long a, long b, long c, T... rest) {
  return SatSub(SatSub(a, b), c, rest...);
}

}  // namespace kest::print
