// 128-bit unsigned integers for the exact decimal conversions: the
// compiler's own type where it has one (64-bit targets), else a pair of
// 64-bit words with the few operations the conversions use, so that a 32-bit
// build produces the same digits.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

// a + b + *carry (0 or 1), the carry out into *carry: a chain of these
// becomes add-with-carry instructions where the target has them.
inline uint64_t add_carry(uint64_t a, uint64_t b, unsigned char *carry) {
#if defined(__x86_64__)
  unsigned long long sum;
  *carry = _addcarry_u64(*carry, a, b, &sum);
  return sum;
#else
  uint64_t sum = a + b;
  unsigned char out = sum < a;
  uint64_t total = sum + *carry;
  *carry = out | (total < sum);
  return total;
#endif
}

// The low word of (high x 2^64 + low) >> s for 0 <= s < 64: one
// double-word shift (compilers do not see that s stays below 64 and guard
// the shift by 64 and more).
inline uint64_t shift_right_pair(uint64_t high, uint64_t low, int s) {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("shrdq %%cl, %1, %0" : "+r"(low) : "r"(high), "c"(s) : "cc");
  return low;
#else
  return s == 0 ? low : low >> s | high << (64 - s);
#endif
}

#if defined(__SIZEOF_INT128__) && !defined(QUADLIST_NO_INT128)

using uint128 = unsigned __int128;

constexpr uint128 make_uint128(uint64_t high, uint64_t low) { return uint128(high) << 64 | low; }
constexpr uint64_t high64(uint128 v) { return uint64_t(v >> 64); }
constexpr uint64_t low64(uint128 v) { return uint64_t(v); }
// The full product of two words.
constexpr uint128 multiply_64(uint64_t a, uint64_t b) { return uint128(a) * b; }

#else

struct uint128 {
  uint64_t lo = 0, hi = 0;
  constexpr uint128() = default;
  constexpr uint128(uint64_t v) : lo(v) {}
  constexpr uint128(uint64_t h, uint64_t l, int) : lo(l), hi(h) {}
  constexpr explicit operator uint64_t() const { return lo; }
  constexpr explicit operator bool() const { return (lo | hi) != 0; }

  friend constexpr uint128 operator+(uint128 a, uint128 b) {
    uint64_t l = a.lo + b.lo;
    return {a.hi + b.hi + (l < a.lo), l, 0};
  }
  friend constexpr uint128 operator-(uint128 a, uint128 b) {
    return {a.hi - b.hi - (a.lo < b.lo), a.lo - b.lo, 0};
  }
  friend constexpr uint128 operator|(uint128 a, uint128 b) { return {a.hi | b.hi, a.lo | b.lo, 0}; }
  friend constexpr uint128 operator&(uint128 a, uint128 b) { return {a.hi & b.hi, a.lo & b.lo, 0}; }
  friend constexpr uint128 operator<<(uint128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return {a.lo << (s - 64), 0, 0};
    return {a.hi << s | a.lo >> (64 - s), a.lo << s, 0};
  }
  friend constexpr uint128 operator>>(uint128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return {0, a.hi >> (s - 64), 0};
    return {a.hi >> s, a.lo >> s | a.hi << (64 - s), 0};
  }
  friend constexpr bool operator==(uint128 a, uint128 b) { return a.hi == b.hi && a.lo == b.lo; }
  friend constexpr bool operator<(uint128 a, uint128 b) {
    return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo);
  }
  friend constexpr bool operator>(uint128 a, uint128 b) { return b < a; }
  friend constexpr bool operator<=(uint128 a, uint128 b) { return !(b < a); }
  friend constexpr bool operator>=(uint128 a, uint128 b) { return !(a < b); }
  uint128 &operator+=(uint128 b) { return *this = *this + b; }
  uint128 &operator-=(uint128 b) { return *this = *this - b; }
  uint128 &operator>>=(int s) { return *this = *this >> s; }
  uint128 &operator<<=(int s) { return *this = *this << s; }
};

constexpr uint128 make_uint128(uint64_t high, uint64_t low) { return {high, low, 0}; }
constexpr uint64_t high64(uint128 v) { return v.hi; }
constexpr uint64_t low64(uint128 v) { return v.lo; }
constexpr uint128 multiply_64(uint64_t a, uint64_t b) {
  uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), mid << 32 | (p00 & 0xFFFFFFFFu), 0};
}

#endif

// The full product a x b: its upper word returned, the lower into *low.
// A chain of these (f = low, again and again) keeps f in place; GCC moves the
// 128-bit product's lower half out and back at every step.
inline uint64_t multiply_high_low(uint64_t a, uint64_t b, uint64_t *low) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t high;
  __asm__("mulq %3" : "=a"(*low), "=d"(high) : "0"(a), "rm"(b) : "cc");
  return high;
#else
  uint128 p = multiply_64(a, b);
  *low = low64(p);
  return high64(p);
#endif
}

// (u1 x 2^64 + u0) / d for a divisor d with its top bit set and u1 < d, the
// remainder into *r: division by an invariant integer (Moeller and Granlund,
// 2011) with v = floor((2^128 - 1) / d) - 2^64.
inline uint64_t divide_normalized(uint64_t u1, uint64_t u0, uint64_t d, uint64_t v, uint64_t *r) {
  uint128 q = multiply_64(v, u1);
  uint64_t q0 = low64(q) + u0;
  uint64_t q1 = high64(q) + u1 + (q0 < u0) + 1;
  uint64_t rem = u0 - q1 * d;
  if (rem > q0) {
    --q1;
    rem += d;
  }
  if (rem >= d) {
    ++q1;
    rem -= d;
  }
  *r = rem;
  return q1;
}

// v / 10 and v % 10 in 64-bit steps: 2^64 = 10 x 1844674407370955161 + 6.
inline uint128 divide_10(uint128 v, unsigned *remainder) {
  constexpr uint64_t tenth = 1844674407370955161ull;
  uint64_t hi = high64(v), lo = low64(v);
  uint64_t qh = hi / 10, rh = hi % 10;
  uint64_t t = lo + 6 * rh;
  uint64_t ql = rh * tenth;
  if (t < lo) {  // the sum carried 2^64 out
    ql += tenth;
    t += 6;
  }
  ql += t / 10;
  *remainder = unsigned(t % 10);
  return make_uint128(qh, ql);
}
