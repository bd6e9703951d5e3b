// Checks of one binary-to-decimal conversion against the exact reference of
// tests/support/exact_decimal.h: single patterns, the edge classes of a
// format, random patterns over its whole range and exact ties with their
// neighbours.  Each format's test describes its format in a format_case.
//
// QUADLIST_B2D_COUNT sets the number of random patterns and of ties per test
// (default 2000), QUADLIST_B2D_SEED the seed (default fixed).
#pragma once

#include "convert/binary_to_decimal.h"
#include "tests/support/exact_decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace b2d_check {

using exact::u128;

// Calls of the exact slow path, counted by a wrapper the test programs link
// in its place (-Wl,--wrap).
extern long slow_path_calls;

inline long env_number(const char *name, long fallback) {
  const char *v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

inline long count() { return env_number("QUADLIST_B2D_COUNT", 2000); }
inline unsigned long seed() { return static_cast<unsigned long>(env_number("QUADLIST_B2D_SEED", 20261220)); }

struct format_case {
  const char *name;
  int precision;      // significand bits, the integer bit included
  int exponent_bits;
  int digits;         // d of list editing
  bool explicit_integer_bit;  // x87 extended
  bool (*convert)(u128 bits, decimal_format format, int count, char *digits, int *exponent);

  int bias() const { return (1 << (exponent_bits - 1)) - 1; }
  int fraction_bits() const { return explicit_integer_bit ? 64 : precision - 1; }
  int max_biased() const { return (1 << exponent_bits) - 2; }  // largest finite
  // exponent of the unit of the significand for biased exponent 0 and 1
  int min_exponent() const { return 1 - bias() - (precision - 1); }

  u128 compose(int biased, u128 fraction) const {
    if (explicit_integer_bit) {
      uint64_t s = uint64_t(fraction) | (biased != 0 ? 1ull << 63 : 0);
      return u128(biased) << 64 | s;
    }
    return u128(biased) << fraction_bits() | (fraction & ((u128(1) << fraction_bits()) - 1));
  }
  exact::magnitude magnitude(u128 bits) const {
    return explicit_integer_bit ? exact::extended(bits)
                                : exact::ieee(bits, exponent_bits, fraction_bits());
  }
  // The pattern of sig x 2^e for sig < 2^precision, e >= min_exponent, where
  // sig has its top bit set unless e is the minimum (subnormals).
  u128 pattern(u128 sig, int e) const {
    bool normal = sig >> (precision - 1) != 0;
    int biased = normal ? e - min_exponent() + 1 : 0;
    return compose(biased, sig);
  }
  // The next pattern up or down (magnitude, no wrap across zero or infinity).
  u128 step(u128 bits, int delta) const {
    if (!explicit_integer_bit) return bits + u128(__int128(delta));
    exact::magnitude m = magnitude(bits);
    u128 sig = m.sig + u128(__int128(delta));
    int e = m.e;
    if (sig >> precision != 0) {
      sig >>= 1;
      ++e;
    } else if (sig >> (precision - 1) == 0 && e > min_exponent()) {
      sig = sig << 1 | 1;
      --e;
    }
    return pattern(sig, e);
  }
  // The pattern nearest to mant x 10^k (inside the finite range).
  u128 nearest(u128 mant, int k) const {
    exact::natural num, den;
    exact::fraction(mant, 0, k, &num, &den);
    int l = num.bits() - den.bits();  // floor(log2) is l or l - 1
    exact::natural t = den;
    t.shift_left(l > 0 ? l : 0);
    exact::natural n2 = num;
    n2.shift_left(l < 0 ? -l : 0);
    if (compare(n2, t) < 0) --l;
    int e = l - (precision - 1);
    if (e < min_exponent()) e = min_exponent();
    u128 sig = exact::rounded(mant, -e, k);
    if (sig >> precision != 0) {
      sig >>= 1;
      ++e;
    }
    return pattern(sig, e);
  }
};

inline std::string hex(u128 v) {
  char s[40];
  std::snprintf(s, sizeof s, "%016llX%016llX", (unsigned long long)(v >> 64),
                (unsigned long long)v);
  return s;
}

// One conversion against the reference; false (with a failure) on a
// difference.
inline bool check(const format_case &f, u128 bits, decimal_format format, int n) {
  exact::magnitude m = f.magnitude(bits);
  char got[decimal_max_digits + 8];
  int got_x = 0;
  bool ok = f.convert(bits, format, n, got, &got_x);
  exact::digits want = format == DECIMAL_SIGNIFICANT ? exact::significant(m.sig, m.e, n)
                                                     : exact::fixed(m.sig, m.e, n);
  if (!ok) {
    ADD_FAILURE() << f.name << " " << hex(bits) << " refused, " << (format ? "q=" : "s=") << n;
    return false;
  }
  size_t len = format == DECIMAL_SIGNIFICANT ? size_t(n) : size_t(got_x + n);
  std::string text(got, len);
  if (text != want.text || got_x != want.exponent) {
    ADD_FAILURE() << f.name << " " << hex(bits) << (format ? " q=" : " s=") << n << ": got "
                  << text << " x " << got_x << ", want " << want.text << " x " << want.exponent;
    return false;
  }
  return true;
}

// binary_to_decimal_spaced in place of real_to_decimal where it applies (1
// to 18 significant digits of a nonzero value of a one-word kind), its
// digits gathered from either side of the gap at out[1]; a byte written past
// the four of scratch after the digits is a failure.
template <const real_format &rf>
bool spaced_convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  const binary_bits b{uint64_t(bits), uint64_t(bits >> 64)};
  const unpacked_real u = unpack(rf, b);
  if (format != DECIMAL_SIGNIFICANT || n < 1 || n > 18 || u.category != REAL_FINITE)
    return real_to_decimal(rf.kind, b, format, n, digits, exponent);
  char out[40];
  std::memset(out, '#', sizeof out);
  *exponent = binary_to_decimal_spaced(u.magnitude.low, u.magnitude.exponent, n, out);
  const std::string past(out + n + 5, sizeof out - size_t(n) - 5);
  if (past != std::string(past.size(), '#')) {
    ADD_FAILURE() << hex(bits) << " s=" << n << ": written past the scratch: " << past;
    return false;
  }
  digits[0] = out[0];
  std::memcpy(digits + 1, out + 2, size_t(n - 1));
  return true;
}

// binary_to_decimal_36 in place of real_to_decimal where it applies (36
// significant digits of a nonzero finite value of a wide kind, x87 extended
// or binary128), its digits gathered from either side of the point at
// out[1]; a point elsewhere or a byte written past out[36] is a failure.
template <const real_format &rf>
bool scientific_36_convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  const binary_bits b{uint64_t(bits), uint64_t(bits >> 64)};
  const unpacked_real u = unpack(rf, b);
  if (format != DECIMAL_SIGNIFICANT || n != 36 || u.category != REAL_FINITE)
    return real_to_decimal(rf.kind, b, format, n, digits, exponent);
  char out[48];
  std::memset(out, '#', sizeof out);
  const binary_value &m = u.magnitude;
  *exponent = binary_to_decimal_36(m.high, m.low, m.exponent, out);
  const std::string past(out + 37, sizeof out - 37);
  if (out[1] != '.' || past != std::string(past.size(), '#')) {
    ADD_FAILURE() << hex(bits) << ": not d.ddd in 37 bytes: " << std::string(out, sizeof out);
    return false;
  }
  digits[0] = out[0];
  std::memcpy(digits + 1, out + 2, 35);
  return true;
}

// The conversions list editing asks for: d and d + 1 significant digits, and
// d - k digits after the point where F layout may hold the value
// (0.1 <= m < 10^d, k integer digits).
inline bool check_list_counts(const format_case &f, u128 bits) {
  bool ok = check(f, bits, DECIMAL_SIGNIFICANT, f.digits) &&
            check(f, bits, DECIMAL_SIGNIFICANT, f.digits + 1);
  exact::magnitude m = f.magnitude(bits);
  if (ok && m.sig != 0) {
    int x = exact::decimal_exponent(m.sig, m.e);
    if (x >= -1 && x < f.digits) ok = check(f, bits, DECIMAL_FRACTION, f.digits - (x + 1));
  }
  return ok;
}

inline bool check_around(const format_case &f, u128 bits, int reach) {
  for (int d = -reach; d <= reach; ++d)
    if (!check_list_counts(f, f.step(bits, d))) return false;
  return true;
}

// Powers of ten and their neighbours over the whole range, the values that
// carry into them at d and d + 1 digits, the extremes, the F/E bounds.
inline void check_edge_classes(const format_case &f, u128 lower_bound) {
  u128 smallest = f.compose(0, 1);
  u128 largest_subnormal = f.compose(0, (u128(1) << f.fraction_bits()) - 1 -
                                           (f.explicit_integer_bit ? u128(1) << 63 : 0));
  u128 largest = f.compose(f.max_biased(), ~u128(0));
  for (u128 b : {u128(0), smallest, largest_subnormal, f.compose(1, 0), largest})
    ASSERT_TRUE(check_list_counts(f, b)) << hex(b);
  // Every count at the ends of the range, where the powers of ten run out.
  for (int s = 1; s <= 37; ++s)
    for (u128 b : {smallest, smallest + 1, largest, largest - 1, f.nearest(1, f.digits)})
      ASSERT_TRUE(check(f, b, DECIMAL_SIGNIFICANT, s)) << hex(b);
  ASSERT_TRUE(check_around(f, smallest + 1, 1));
  ASSERT_TRUE(check_around(f, largest - 2, 2));
  ASSERT_TRUE(check_around(f, lower_bound, 2));
  ASSERT_TRUE(check_around(f, f.nearest(1, 0), 2));
  ASSERT_TRUE(check_around(f, f.nearest(1, f.digits), 3));

  exact::magnitude lo = f.magnitude(smallest), hi = f.magnitude(largest);
  int kmin = exact::decimal_exponent(lo.sig, lo.e) + 1;
  int kmax = exact::decimal_exponent(hi.sig, hi.e);
  int stride = (kmax - kmin) / 300 + 1;  // some 300 decades
  for (int k = kmin; k <= kmax; k += (k > -40 && k < 40) ? 1 : stride) {
    ASSERT_TRUE(check_around(f, f.nearest(1, k), 2)) << "10^" << k;
    // 9.99...95 x 10^(k-1) at d and d + 1 digits rounds up to 10^k.
    for (int s : {f.digits, f.digits + 1}) {
      u128 nines = 1;
      for (int i = 0; i <= s; ++i) nines *= 10;
      nines -= 5;  // s nines and a 5
      if (k - s - 1 >= -4966 - 40)
        ASSERT_TRUE(check_around(f, f.nearest(nines, k - s - 1), 1)) << "carry 10^" << k;
    }
  }
}

// Random patterns over the whole finite range, subnormals included.
inline void check_random(const format_case &f, long n) {
  std::mt19937_64 rng(seed());
  long slow_before = slow_path_calls;
  for (long i = 0; i < n; ++i) {
    int biased = std::uniform_int_distribution<int>(0, f.max_biased())(rng);
    u128 frac = u128(rng()) << 64 | rng();
    u128 bits = f.compose(biased, frac);
    if (!check_list_counts(f, bits)) return;
    // now and then another count
    if (i % 8 == 0) {
      int s = std::uniform_int_distribution<int>(1, 37)(rng);
      if (!check(f, bits, DECIMAL_SIGNIFICANT, s)) return;
    }
  }
  long slow = slow_path_calls - slow_before;
  ::testing::Test::RecordProperty("slow_path_calls", std::to_string(slow));
  std::printf("%s: %ld random patterns, %ld conversions took the exact slow path\n", f.name, n,
              slow);
  EXPECT_LE(slow, n / 1000 + 2) << "the exact slow path is not rare";
}

// Exact ties: m = M x 2^(-1-p), M odd, lies halfway between two multiples of
// 10^-p.  M is drawn so that the tie falls at d or d + 1 significant digits
// (and at the p fraction digits of F layout); n ties, each with its two
// neighbours.
inline void check_ties(const format_case &f, long n) {
  std::mt19937_64 rng(seed() + 1);
  long made = 0;
  for (long i = 0; made < n && i < 4 * n; ++i) {  // about a third of the draws make a tie
    int s = f.digits + int(i % 2);
    int p = std::uniform_int_distribution<int>(1, 3 * f.precision / 2)(rng);
    // M x 5^p / 2 in [10^(s-1), 10^s): M in [2 x 10^(s-1) / 5^p, 2 x 10^s / 5^p)
    exact::natural five(1), low_n, high_n, rest;
    for (int j = 0; j < p; ++j) five.times(5);
    exact::natural a(2), b(2);
    a.times_pow10(s - 1);
    b.times_pow10(s);
    if (five.bits() > 120) continue;
    u128 lo = exact::divide(a, five, &rest) + 1, hi = exact::divide(b, five, &rest);
    u128 cap = u128(1) << f.precision;
    if (hi > cap) hi = cap;
    if (lo >= hi) continue;
    u128 span = hi - lo;
    u128 r = (u128(rng()) << 64 | rng()) % span;
    u128 m = (lo + r) | 1;
    if (m >= hi) continue;
    int bits_m = 0;
    for (u128 t = m; t != 0; t >>= 1) ++bits_m;
    int e = -1 - p;
    // normalise to the format: shift the significand up while it fits
    u128 sig = m;
    while (bits_m < f.precision && e > f.min_exponent()) {
      sig <<= 1;
      --e;
      ++bits_m;
    }
    if (e < f.min_exponent()) continue;
    u128 bits = f.pattern(sig, e);
    ++made;
    if (!check_around(f, bits, 1)) return;
    if (p <= 37 && !check(f, bits, DECIMAL_FRACTION, p)) return;
  }
  std::printf("%s: %ld exact ties, each with its two neighbours\n", f.name, made);
  EXPECT_GE(made, n / 2);
}

}  // namespace b2d_check
