// 128-bit unsigned integers for the exact decimal conversions: the
// compiler's own type where it has one (64-bit targets), else a pair of
// 64-bit words with the few operations the conversions use, so that a 32-bit
// build produces the same digits.
#pragma once

#include <cstdint>

// a + b + *carry (0 or 1), the carry out into *carry: a chain of these
// becomes add-with-carry instructions where the target has them.
inline uint64_t add_carry(uint64_t a, uint64_t b, unsigned char *carry) {
#if defined(__x86_64__)
  unsigned long long sum;
  *carry = __builtin_ia32_addcarryx_u64(*carry, a, b, &sum);
  return sum;
#else
  uint64_t sum = a + b;
  unsigned char out = sum < a;
  uint64_t total = sum + *carry;
  *carry = out | (total < sum);
  return total;
#endif
}

// The pair high x 2^64 + low plus v, in place (a carry out of high is
// lost): one add and one add with carry, where the carry built-in above
// leaves GCC storing the sum to memory.
inline void add_to_pair(uint64_t *high, uint64_t *low, uint64_t v) {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("addq %2, %1\n\tadcq $0, %0" : "+r"(*high), "+r"(*low) : "r"(v) : "cc");
#else
  *low += v;
  *high += *low < v;
#endif
}

// The low word of (high x 2^64 + low) >> s for 0 <= s < 64: one
// double-word shift (compilers do not see that s stays below 64 and guard
// the shift by 64 and more), by a constant where s is one.
inline uint64_t shift_right_pair(uint64_t high, uint64_t low, int s) {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("shrdq %b2, %1, %0" : "+r"(low) : "r"(high), "ci"(s) : "cc");
  return low;
#else
  return s == 0 ? low : low >> s | high << (64 - s);
#endif
}

// The high word of (high x 2^64 + low) << s for 0 <= s < 64.
inline uint64_t shift_left_pair(uint64_t high, uint64_t low, int s) {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__("shldq %%cl, %1, %0" : "+r"(high) : "r"(low), "c"(s) : "cc");
  return high;
#else
  return s == 0 ? high : high << s | low >> (64 - s);
#endif
}

#if defined(__SIZEOF_INT128__) && !defined(QUADLIST_NO_INT128)

__extension__ typedef unsigned __int128 uint128;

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

// The one wide product: (high x 2^64 + low) times the 192-bit p (least
// significant word first), exactly, into z[0..4], least significant first.
// Without `wide` the upper word is taken as zero: three multiplications, and
// z[4] = 0 (the product is below 2^256).
template <bool wide>
__attribute__((always_inline)) inline void multiply_by_192(uint64_t high, uint64_t low,
                                                           const uint64_t p[3], uint64_t z[5]) {
  uint64_t a1, b1, c1;
  const uint64_t a2 = multiply_high_low(low, p[0], &a1);
  const uint64_t b2 = multiply_high_low(low, p[1], &b1);
  const uint64_t c2 = multiply_high_low(low, p[2], &c1);
  unsigned char carry = 0;
  z[0] = a1;
  z[1] = add_carry(a2, b1, &carry);
  z[2] = add_carry(b2, c1, &carry);
  z[3] = c2 + carry;
  z[4] = 0;
  if (wide) {
    uint64_t d1, e1, f1;
    const uint64_t d2 = multiply_high_low(high, p[0], &d1);
    const uint64_t e2 = multiply_high_low(high, p[1], &e1);
    const uint64_t f2 = multiply_high_low(high, p[2], &f1);
    carry = 0;
    z[1] = add_carry(z[1], d1, &carry);
    z[2] = add_carry(z[2], e1, &carry);
    z[3] = add_carry(z[3], f1, &carry);
    z[4] = f2 + carry;
    carry = 0;
    z[2] = add_carry(z[2], d2, &carry);
    z[3] = add_carry(z[3], e2, &carry);
    z[4] += carry;
  }
}

// The full product of (a1 x 2^64 + a0) and (b1 x 2^64 + b0) in z[0..3],
// least significant first.  GCC spills and zero-extends its way through the
// carries of the same sums in 128-bit arithmetic; one chain of adds with
// carry needs no spare register.
inline void multiply_128(uint64_t a1, uint64_t a0, uint64_t b1, uint64_t b0, uint64_t z[4]) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t z0, z1, z2, z3;
  __asm__(
      "movq %[a0], %%rax\n\t"
      "mulq %[b0]\n\t"
      "movq %%rax, %[z0]\n\t"
      "movq %%rdx, %[z1]\n\t"
      "movq %[a0], %%rax\n\t"
      "mulq %[b1]\n\t"
      "addq %%rax, %[z1]\n\t"
      "adcq $0, %%rdx\n\t"
      "movq %%rdx, %[z2]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[b0]\n\t"
      "movl $0, %k[z3]\n\t"
      "addq %%rax, %[z1]\n\t"
      "adcq %%rdx, %[z2]\n\t"
      "adcq $0, %[z3]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[b1]\n\t"
      "addq %%rax, %[z2]\n\t"
      "adcq %%rdx, %[z3]"
      : [z0] "=&r"(z0), [z1] "=&r"(z1), [z2] "=&r"(z2), [z3] "=&r"(z3)
      : [a1] "r"(a1), [a0] "r"(a0), [b1] "r"(b1), [b0] "r"(b0)
      : "rax", "rdx", "cc");
  z[0] = z0;
  z[1] = z1;
  z[2] = z2;
  z[3] = z3;
#else
  const uint128 p00 = multiply_64(a0, b0), p01 = multiply_64(a0, b1);
  const uint128 p10 = multiply_64(a1, b0), p11 = multiply_64(a1, b1);
  const uint128 middle = uint128(high64(p00)) + low64(p01) + low64(p10);  // below 3 x 2^64
  const uint128 top = p11 + high64(p01) + high64(p10) + high64(middle);   // the product < 2^256
  z[0] = low64(p00);
  z[1] = low64(middle);
  z[2] = low64(top);
  z[3] = high64(top);
#endif
}

// The full product of (a1 x 2^64 + a0) and b in z[0..2].
inline void multiply_128_64(uint64_t a1, uint64_t a0, uint64_t b, uint64_t z[3]) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t z0, z1, z2;
  __asm__(
      "movq %[a0], %%rax\n\t"
      "mulq %[b]\n\t"
      "movq %%rax, %[z0]\n\t"
      "movq %%rdx, %[z1]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[b]\n\t"
      "addq %%rax, %[z1]\n\t"
      "adcq $0, %%rdx\n\t"
      "movq %%rdx, %[z2]"
      : [z0] "=&r"(z0), [z1] "=&r"(z1), [z2] "=&r"(z2)
      : [a1] "r"(a1), [a0] "r"(a0), [b] "r"(b)
      : "rax", "rdx", "cc");
  z[0] = z0;
  z[1] = z1;
  z[2] = z2;
#else
  const uint128 low = multiply_64(a0, b);
  const uint128 high = multiply_64(a1, b) + high64(low);  // below 2^128
  z[0] = low64(low);
  z[1] = low64(high);
  z[2] = high64(high);
#endif
}

// The full product of (a1 x 2^64 + a0) and the 192-bit p (least
// significant word first) in z[0..4]: multiply_by_192<true> in one chain of
// adds with carry, for the callers that keep their operands in registers.
inline void multiply_128_by_192(uint64_t a1, uint64_t a0, const uint64_t p[3], uint64_t z[5]) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t z0, z1, z2, z3, z4;
  __asm__(
      "movq %[a0], %%rax\n\t"
      "mulq %[p0]\n\t"
      "movq %%rax, %[z0]\n\t"
      "movq %%rdx, %[z1]\n\t"
      "movq %[a0], %%rax\n\t"
      "mulq %[p1]\n\t"
      "addq %%rax, %[z1]\n\t"
      "adcq $0, %%rdx\n\t"
      "movq %%rdx, %[z2]\n\t"
      "movq %[a0], %%rax\n\t"
      "mulq %[p2]\n\t"
      "addq %%rax, %[z2]\n\t"
      "adcq $0, %%rdx\n\t"
      "movq %%rdx, %[z3]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[p0]\n\t"
      "movl $0, %k[z4]\n\t"
      "addq %%rax, %[z1]\n\t"
      "adcq %%rdx, %[z2]\n\t"
      "adcq $0, %[z3]\n\t"
      "adcq $0, %[z4]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[p1]\n\t"
      "addq %%rax, %[z2]\n\t"
      "adcq %%rdx, %[z3]\n\t"
      "adcq $0, %[z4]\n\t"
      "movq %[a1], %%rax\n\t"
      "mulq %[p2]\n\t"
      "addq %%rax, %[z3]\n\t"
      "adcq %%rdx, %[z4]"
      : [z0] "=&r"(z0), [z1] "=&r"(z1), [z2] "=&r"(z2), [z3] "=&r"(z3), [z4] "=&r"(z4)
      : [a1] "r"(a1), [a0] "r"(a0), [p0] "m"(p[0]), [p1] "m"(p[1]), [p2] "m"(p[2])
      : "rax", "rdx", "cc");
  z[0] = z0;
  z[1] = z1;
  z[2] = z2;
  z[3] = z3;
  z[4] = z4;
#else
  multiply_by_192<true>(a1, a0, p, z);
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
