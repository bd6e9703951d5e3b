// Shortest decimals of binary32 and binary64 magnitudes with one 64 x 128-bit
// product per bound (convert/shortest_narrow.cpp), and the per-exponent
// quantities its correctness rests on, which tests/verify proves for every
// exponent.
#pragma once

#include "convert/pow10_table.h"
#include "convert/symbols.h"

#include <cstdint>

// d1 d2 ... dn x 10^(exponent - n + 1): `digits` holds d1...dn (n = count),
// dn not 0.
struct narrow_decimal {
  uint64_t digits;
  int count;
  int exponent;
};

// The magnitudes the conversion takes: c x 2^q with 1 <= c < 2^53 and q in
// [narrow_min_q, narrow_max_q] (every binary32 and binary64 value).
constexpr int narrow_significand_bits = 53;
constexpr int narrow_min_q = -1074, narrow_max_q = 971;

// The power of the conversion: g, 10^p / 2^r < g <= 10^p / 2^r +
// narrow_power_margin, r = floor_log2_pow10(p) - 127 (10^p / 2^r lies in
// [2^127, 2^128)), high word and low word.  From the table entry's top two
// words times the aligned power of five (two products where the 192-bit
// power takes three), cut to its top 128 bits: the entry's top words lie
// below their exact value by less than 2 units, times 5^j x 2^k < 2^64 and
// cut by 63 or 64 bits less than 4 units, the cut itself 1 more, so the
// margin of 5 puts g above the exact value.  tests/verify measures the
// distance exactly for every p the conversion takes.
constexpr int narrow_power_margin = 5;

struct narrow_power {
  uint64_t high, low;
};

__attribute__((always_inline)) inline narrow_power narrow_power_of_ten(int p) {
  const unsigned offset = unsigned(p - pow10_first);
  const uint64_t *t = pow10_sparse[offset / pow10_step];
  const uint64_t f = pow5_aligned.v[offset % pow10_step];
  uint64_t w0, w1;
  const uint64_t carry_word = multiply_high_low(f, t[1], &w0);
  uint64_t w2 = multiply_high_low(f, t[2], &w1);
  w1 += carry_word;
  w2 += uint64_t(w1 < carry_word);
  const int s = int(~w2 >> 63);  // 1 when bit 191 is clear
  const uint64_t low = shift_left_pair(w1, w0, s) + narrow_power_margin;
  return {shift_left_pair(w2, w1, s) + uint64_t(low < narrow_power_margin), low};
}

// k = floor(log10 w) for the width w of the values that read back as
// c x 2^q: 2^q, or 3/4 x 2^q when the next value below lies half as far as
// the next one above (`lower_closer`).  log10 2 x 2^41 and log10(3/4) x 2^41
// rounded down.
constexpr int narrow_decimal_exponent(int q, bool lower_closer) {
  return int((int64_t(q) * 661971961083ll + (lower_closer ? -274743187321ll : 0)) >> 41);
}

// The shift h of a bound's numerator x (the bound is x x 2^(q - 2)) before
// the product with g for 10^-k: (x << h) x g / 2^128 is then x x 2^q x
// 10^-k, four times the bound scaled by 10^-k.
constexpr int narrow_shift(int q, int k) { return q + floor_log2_pow10(-k) + 1; }

// The shortest decimal that reads back as c x 2^q (reading rounds to
// nearest, ties to even) and of those the nearest, ties to even digits;
// `lower_closer` as above.
narrow_decimal shortest_narrow(uint64_t c, int q, bool lower_closer) QL_INTERNAL(shortest_narrow);
