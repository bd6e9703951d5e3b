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

// g = floor(10^p / 2^r) + 1, r = floor_log2_pow10(p) - 127 (the floor lies
// in [2^127, 2^128)), high word and low word.  The recovered 192-bit power
// lies below 10^p / 2^(r - 64) by less than pow10_error_units units, so the
// floor is its top 128 bits unless its low word lies within that distance
// of wrapping: then ok is false and the power is not used.
struct narrow_power {
  uint64_t high, low;
  bool ok;
};

inline narrow_power narrow_power_of_ten(int p) {
  const pow10_192 t = pow10_significand(p);
  const uint64_t low = t.w[1] + 1;
  return {t.w[2] + (low == 0), low, t.w[0] <= ~uint64_t(0) - (pow10_error_units - 1)};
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
// `lower_closer` as above.  False, with nothing done, when the power for
// its scale cannot be taken from the table (the caller then takes the
// general conversion).
bool shortest_narrow(uint64_t c, int q, bool lower_closer, narrow_decimal *result)
    QL_INTERNAL(shortest_narrow);
