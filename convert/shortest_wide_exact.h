// The choice of the shortest digits of binary128 and x87 extended values
// near 1 by exact integer arithmetic, in line for the writers that call it
// on their usual path (convert/shortest_decimal.cpp finishes it for every
// caller; io/real_chars.cpp writes binary128 values in [1, 8) from it
// directly).
//
// For the unit exponents q of [wide_exact_q_min, wide_exact_q_max] the
// scale 10^k, k = wide_shortest_scale(q) = -floor(q log10 2), has
// 0 <= k <= 54 and q + k >= -123, so that D = 5^k x 2^(q + k + 124), the
// scaled unit U = 2^q x 10^k times 2^124, is an integer below 10 x 2^124 <
// 2^128.  The scaled value v x 10^k = M x U is then Y = M x D exactly, read
// with its point at bit wide_exact_point = 124: its integer part A = 10 a +
// r and fraction F.  The values that read back lie within half a scaled
// unit, W = D / 2 (D is even), of Y, the ends included for an even M: the
// multiple of 10 below or at Y, 10 a, lies r x 2^124 + F from it, the one
// above (10 - r) x 2^124 - F, and at most one of them lies within W, as
// 2W < 10 x 2^124.  So one division of A by 10 and two comparisons of
// two-word numbers decide, with no table power, no error bound and no exact
// test.  5^k is the product of two entries of pow5_64 (k / 2 and k - k / 2,
// at most 27 each).  As U lies in [1, 10), Y rounded lies in the interval
// whenever the interval holds no multiple of 10: within half a unit of Y,
// and W at least a half (equal only when U = 1, at k = q = 0, where Y is
// the integer M itself).  tests/verify/verify_conversions.cpp proves the
// widths for every q of the range.
#pragma once

#include "convert/formats.h"
#include "convert/pow10_table.h"
#include "convert/uint128.h"

// floor(e x log10 2) for |e| < 2^20 (log10 2 x 2^32 rounded down).
inline int floor_log10_pow2(int e) { return int((int64_t(e) * 1292913986ll) >> 32); }

// The scale of the wide formats' shortest digits for the unit 2^q: 10^k
// puts the scaled unit in [1, 10).
inline int wide_shortest_scale(int q) { return -floor_log10_pow2(q); }

constexpr int wide_exact_q_min = -177, wide_exact_q_max = 3;
constexpr int wide_exact_point = 124;

// v / d and v % d for d below 2^64: the upper word's quotient, then the
// 128-by-64-bit division whose quotient fits a word.
inline uint128 divide_by(uint128 v, uint64_t d, uint64_t *r) {
  uint64_t hi = high64(v), lo = low64(v);
  uint64_t qh = hi / d, rh = hi % d;
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t ql;
  __asm__("divq %4" : "=a"(ql), "=d"(*r) : "a"(lo), "d"(rh), "rm"(d) : "cc");
  return make_uint128(qh, ql);
#else
  // Long division by bits: only for targets without the instruction.
  uint64_t q = 0;
  for (int i = 63; i >= 0; --i) {
    bool top = (rh >> 63) != 0;
    rh = rh << 1 | (lo >> i & 1);
    q <<= 1;
    if (top || rh >= d) {
      rh -= d;
      q |= 1;
    }
  }
  *r = rh;
  return make_uint128(qh, q);
#endif
}

// Takes the trailing zeros of n > 0 away; returns how many.
inline int strip_zeros(uint128 &n) {
  int zeros = 0;
  uint64_t r;
  for (uint128 u = divide_by(n, 10, &r); r == 0; u = divide_by(n, 10, &r)) {
    n = u;
    ++zeros;
  }
  return zeros;
}

// The integer chosen at the scale 10^k: the multiple of 10 within the
// interval when there is one (`tens`; `tenths` is it divided by 10), else
// Y rounded to nearest, ties to even.
struct wide_exact_choice {
  uint128 value;
  uint128 tenths;
  bool tens;
};

// The scaled unit D = 5^k x 2^(q + k + 124) for q in the range above.
constexpr uint128 wide_exact_unit(int q, int k) {
  return multiply_64(pow5_64.v[k >> 1], pow5_64.v[k - (k >> 1)]) << (q + k + wide_exact_point);
}

// The choice for m = M x 2^q, q in [wide_exact_q_min, wide_exact_q_max],
// k = wide_shortest_scale(q), d = wide_exact_unit(q, k) (which callers
// that know q may pass as a constant).
__attribute__((always_inline)) inline wide_exact_choice wide_exact_choose(const binary_value &m,
                                                                          uint128 d) {
  const uint64_t d1 = high64(d), d0 = low64(d);
  // Y = M x D in four words: the low and high products' words in place,
  // the two cross products added at word 1 by one carry chain each; the
  // x87's M is one word.
  uint64_t y0, y1, y2, y3 = 0, b1;
  y1 = multiply_high_low(m.low, d0, &y0);
  const uint64_t b2 = multiply_high_low(m.low, d1, &b1);
  unsigned char carry = 0;
  if (m.high != 0) {
    uint64_t c1;
    y3 = multiply_high_low(m.high, d1, &y2);
    const uint64_t c2 = multiply_high_low(m.high, d0, &c1);
    y1 = add_carry(y1, b1, &carry);
    y2 = add_carry(y2, b2, &carry);
    y3 += carry;
    carry = 0;
    y1 = add_carry(y1, c1, &carry);
    y2 = add_carry(y2, c2, &carry);
    y3 += carry;
  } else {
    y1 = add_carry(y1, b1, &carry);
    y2 = b2 + carry;
  }
  constexpr int r = wide_exact_point - 64;
  constexpr uint64_t below = (uint64_t(1) << r) - 1;  // the bits of word 1 below the point
  const uint128 a = make_uint128(shift_right_pair(y3, y2, r), shift_right_pair(y2, y1, r));
  uint64_t digit;
  const uint128 n = divide_by(a, 10, &digit);
  // The distance to the lower multiple, against W, or W + 1 for an even M
  // (the ends read back as v too): the lower one lies within when below
  // it, the upper one, 10 x 2^124 minus the distance away, when the
  // distance lies above 10 x 2^124 less it.
  const uint128 to_lower = make_uint128(digit << r | (y1 & below), y0);
  const uint128 reach = (d >> 1) + uint128((m.low & 1) == 0);
  const bool upper = to_lower > (uint128(10) << wide_exact_point) - reach;
  if (to_lower < reach || upper) {
    const uint128 lower = a - digit;
    return {upper ? lower + 10 : lower, n + uint128(upper), true};
  }
  // Y rounded at the point, half to even.
  constexpr uint64_t half = uint64_t(1) << (r - 1);
  const uint64_t rest = y1 & below;
  return {a + uint128(rest > half || (rest == half && (y0 != 0 || (low64(a) & 1) != 0))), 0, false};
}
