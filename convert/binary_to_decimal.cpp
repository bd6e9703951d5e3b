// Binary to decimal by one multiplication with a power of ten.
//
// m = M x 2^e (M below 2^113) times 10^p is V = M x T x 2^(e + b), where
// T x 2^b = 10^p.  convert/pow10_table.h recovers a 192-bit P with
// P <= T < P + pow10_error_units (3), exact for 0 <= p <= 82.  The product
// M x P is formed exactly (at most 5 words) and the fraction cut after 64
// bits, so the computed V never lies above the exact one and falls short of
// it by less than 3 x M x 2^(e + b) + 2^-64 = 3 V / T + 2^-64 < 3 x 2^127 /
// 2^191 + 2^-64 = 4 x 2^-64 (V < 2^127): the integer part of V and the first
// 64 bits of its fraction are right to within 4 units of 2^-64, far finer
// than a rounding decision needs, except when V lies within a few units of
// 2^-64 of the boundary the decision is about (see near).  Then an exact test
// decides: one on the trailing zeros of M, which settles every exact tie and
// exact integer of a value whose scaled fraction has few bits, else the exact
// big-integer comparison of convert/decimal_exact.cpp.  The latter needs a V
// within 2^-61 of a boundary without lying on it, which random values all
// but never are; exact ties come from short values and take the first.
//
// Significant digits take p = s - 1 - x with x an estimate of floor(log10 m)
// that is exact or one less: V then has s digits, or s + 1 and the last is
// rounded off in the same step.
//
// Two-word significands (binary128) whose scale has 0 <= p <= 54 take no
// table power at all: V = M x 5^p x 2^(e + p) is formed exactly from 5^p
// on two words, and rounded from the product's own words (see "The exact
// scaling of two-word significands" below).

#include "convert/binary_to_decimal.h"

#include "convert/copy_bytes.h"
#include "convert/decimal_exact.h"
#include "convert/digit_pairs.h"
#include "convert/pow10_table.h"
#include "convert/uint128.h"

// The conversions binary_to_decimal hands a request to take its own
// arguments in the same registers, so that handing over is one jump: GCC
// would otherwise drop or specialise parameters of these file-local
// functions and move every argument at the entry.
#if defined(__GNUC__) && !defined(__clang__)
#define SAME_ARGUMENTS __attribute__((noinline, noipa))
#else
#define SAME_ARGUMENTS __attribute__((noinline))
#endif

namespace {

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

// The three digits of each number below 1000, and a fourth byte, so that
// each is moved with one 4-byte copy.
constexpr auto digit_triples = [] {
  struct table {
    char text[4000];
  } t{};
  for (int i = 0; i < 1000; ++i) {
    t.text[4 * i] = char('0' + i / 100);
    t.text[4 * i + 1] = char('0' + i / 10 % 10);
    t.text[4 * i + 2] = char('0' + i % 10);
  }
  return t;
}();

constexpr uint64_t ten18 = 1000000000000000000ull;

// Writes v < 10^(3k) as exactly 3k digits (k = 2, 4 or 6), and one byte
// more unless `exact_end`.  f = v / 10^(3k) in 0.64 fixed point (the factor
// is ceil(2^(63 + L) / 10^(3k)) with 10^(3k) < 2^L), never below it and less
// than 3 units above; each multiplication by 1000 moves the next three
// digits into the upper word.  The error grows to less than
// 3 x 10^18 / 2^64 < 1/5 of a unit of the last digit, which the exact
// value's distance to the next digit (a whole unit) leaves unharmed.
template <int k, bool exact_end = false>
inline void put_triples(uint64_t v, char *out) {
  static_assert(k == 2 || k == 4 || k == 6);
  constexpr uint64_t factor = k == 2 ? 0x8637BD05AF6C69B6ull
                              : k == 4 ? 0x8CBCCC096F5088CCull
                                       : 0x9392EE8E921D5D08ull;
  constexpr int shift = k == 2 ? 19 : k == 4 ? 39 : 59;
  uint64_t f = low64(multiply_64(v, factor) >> shift) + 1;
#pragma GCC unroll 6
  for (int i = 0; i < 3 * k; i += 3) {
    const char *triple = digit_triples.text + 4 * multiply_high_low(f, 1000, &f);
    if (exact_end && i == 3 * k - 3) {
      __builtin_memcpy(out + i, triple, 2);
      out[i + 2] = triple[2];
    } else {
      __builtin_memcpy(out + i, triple, 4);
    }
  }
}

// v = high x 10^18 + low for v < 10^37, by the normalized divisor
// 2^4 x 10^18.
inline uint64_t split_ten18(uint128 v, uint64_t *low) {
  constexpr uint64_t d = 0xDE0B6B3A76400000ull, reciprocal = 0x2725DD1D243ABA0Eull;
  uint128 u = v << 4;
  uint64_t high = divide_normalized(high64(u), low64(u), d, reciprocal, low);
  *low >>= 4;
  return high;
}

// v = high x 10^18 + low for v < 10^36 < 2^120, by one product: with
// u = floor(v / 2^56) < 2^64 and R = floor(2^122 / 10^18) = 2^122 / 10^18 -
// r (0 <= r < 1), q = floor(u x R / 2^66) lies below v / 10^18 by less than
// 2^56 / 10^18 + u x r / 2^66 < 0.08 + 0.25, so it is the high part or one
// less, and the remainder's one comparison settles which.  The remainder
// is below 2 x 10^18 < 2^64: its low word is all of it.
inline uint64_t split_ten18_below_ten36(uint128 v, uint64_t *low) {
  constexpr uint64_t reciprocal = 0x49C97747490EAE83ull;  // floor(2^122 / 10^18)
  const uint64_t u = shift_right_pair(high64(v), low64(v), 56);
  uint64_t q = high64(multiply_64(u, reciprocal)) >> 2;
  uint64_t r = low64(v) - q * ten18;
  if (r >= ten18) {
    r -= ten18;
    ++q;
  }
  *low = r;
  return q;
}

// Writes v < 10^36 as exactly 36 digits (all that binary128 asks for),
// straight to `out` as two pieces of 18.
__attribute__((always_inline)) inline void put_36_digits(uint128 v, char *out) {
  uint64_t low;
  uint64_t high = split_ten18_below_ten36(v, &low);
  put_triples<6>(high, out);  // its spare byte falls on the low piece's first
  put_triples<6, true>(low, out + 18);
}

// Writes v < 10^n as exactly n <= 37 digits: 36 by put_36_digits, any other
// count as pieces of 6, 12 or 18 digits into a buffer aligned at its end
// (leading zeros where a piece holds more than it needs), then the last n
// characters.
__attribute__((always_inline)) inline void put_digits(uint128 v, int n, char *out) {
  if (n == 36) return put_36_digits(v, out);
  char text[41];
  char *end = text + 40;
  if (n <= 12) {
    put_triples<4>(low64(v), end - 12);
  } else if (n <= 18) {
    put_triples<6>(low64(v), end - 18);
  } else {
    uint64_t low;
    uint64_t high = n <= 36 ? split_ten18_below_ten36(v, &low) : split_ten18(v, &low);
    // The high piece first: its spare byte falls on the low one's first.
    if (n <= 24) {
      put_triples<2>(high, end - 24);
    } else {
      if (n > 36) {  // one digit more than two pieces hold
        end[-37] = char('0' + high / ten18);
        high %= ten18;
      }
      put_triples<6>(high, end - 36);
    }
    put_triples<6>(low, end - 18);
  }
  copy_bytes(out, end - n, size_t(n));
}

inline int bit_length(uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

inline int bit_length(uint128 v) {
  return high64(v) != 0 ? 64 + bit_length(high64(v)) : bit_length(low64(v));
}

inline int trailing_zeros(binary_value m) {
  return m.low != 0 ? __builtin_ctzll(m.low) : 64 + __builtin_ctzll(m.high);
}

// floor(log10 m) or one less, for m > 0 with `bits` significant bits.
// log2 m lies in [l + t, l + t + 0.0862), l = floor(log2 m), t the first 16
// bits of the significand after its leading one (log2(1 + t) >= t), so
// (l + t) x log10 2 falls short of log10 m by less than 0.026: one less only
// when log10 m lies that close above an integer.  (The constant is log10 2 x
// 2^32 rounded down.)
template <bool wide>
inline int decimal_exponent_estimate(const binary_value &m, int bits) {
  // the bits after the leading one, from bit 63 down: one double-word shift
  // when wide (65 <= bits <= 128, so the count stays below 64)
  uint64_t after = wide ? shift_right_pair(m.high, m.low, bits - 65) : m.low << (64 - bits) << 1;
  int64_t log2m = int64_t(m.exponent + bits - 1) * 65536 + int64_t(after >> 48);
  return int((log2m * 1292913986ll) >> 48);
}

// V = m x 10^p as fixed point: the integer part and the first 64 bits of the
// fraction.  Never above the exact V; below it by less than 4 x 2^-64.
struct scaled {
  uint128 integer;
  uint64_t fraction;
};

// Requires V < 2^127 and pow10_min <= p <= pow10_max; a significand of two
// words when wide.  `at_least_one`: V >= 1 (significant digits), so that
// V below 2^-64 need not be looked for.
template <bool wide, bool at_least_one>
__attribute__((always_inline)) inline scaled scale(const binary_value &m, int p) {
  // Two-word significands come with binary128's exponent range, whose table
  // lookups spread over the whole table.
  const pow10_192 power = pow10_significand<wide>(p);
  // M x P in words z[0] (least significant) to z[4]; z[4] = 0 unless wide
  // (M x P < 2^(64 + 192)).
  uint64_t z[5];
  if (wide) multiply_128_by_192(m.high, m.low, power.w, z);
  else multiply_by_192<false>(m.high, m.low, power.w, z);
  // V = M x P x 2^-shift; the fraction's 64 bits begin at bit shift - 64,
  // which is never negative while V < 2^127 (M x P >= 2^191), and lies in
  // z1 for all but the smallest significands.
  int first = 191 - m.exponent - floor_log2_pow10(p) - 64;
  if (!at_least_one && first >= 5 * 64) return {0, 0};  // V below 2^-64
  for (; first >= 64; first -= 64) {
    z[0] = z[1];
    z[1] = z[2];
    z[2] = z[3];
    z[3] = z[4];
    z[4] = 0;
  }
  auto bits_at = [first](uint64_t high, uint64_t low) {
    return shift_right_pair(high, low, first);
  };
  return {make_uint128(bits_at(z[3], z[2]), bits_at(z[2], z[1])), bits_at(z[1], z[0])};
}

constexpr uint64_t half = 1ull << 63;

// Whether the computed fraction lies so close to `boundary` (in units of
// 2^-64) that the exact V may lie on its other side.  The computed V lies in
// (V - 4, V] (see the top of this file), so it can be on the other side only
// from within 4 units below the boundary; the window takes 4 on either side.
// The exact V is then within 4 + 4 units, less than 2^-61, of the boundary.
inline bool near(uint64_t fraction, uint64_t boundary) { return fraction - boundary + 4 <= 8; }

// The sign of V - B for a boundary B = twice_boundary / 2 that V lies near:
// rare, so kept out of the way of the common path.
// The significand comes in words, so that the common path keeps it in
// registers rather than storing it for the call.
__attribute__((noinline, cold)) int side_of_boundary(uint64_t high, uint64_t low, int exponent,
                                                     int p, uint128 twice_boundary) {
  const binary_value m{high, low, exponent};
  if (p >= 0) {
    // V = M x 5^p x 2^(e + p) is a multiple of 2^-g.  On a grid that coarse,
    // lying within 2^-61 of a boundary on the grid means lying on it.
    int g = -(m.exponent + p) - trailing_zeros(m);
    if (g <= 56 && (g >= 1 || (low64(twice_boundary) & 1) == 0)) return 0;
  }
  return compare_scaled_exactly(m, p, twice_boundary);
}

// round(V) to nearest, ties to even.
uint128 round_scaled(binary_value m, int p, scaled v) {
  bool up;
  if (near(v.fraction, half)) {
    int c = side_of_boundary(m.high, m.low, m.exponent, p, (v.integer << 1) + 1);
    up = c > 0 || (c == 0 && (low64(v.integer) & 1));
  } else {  // the fraction is not within 4 of a half: its top bit says which side
    up = v.fraction >> 63;
  }
  return v.integer + uint128(up);
}

// round(V / 10) to nearest, ties to even.  The boundaries are the integers
// ending in 5.
uint128 round_scaled_tenth(binary_value m, int p, scaled v) {
  unsigned r;
  uint128 q = divide_10(v.integer, &r);
  if (near(v.fraction, 0)) {
    // The integer V lies close to: v.integer, or the next one.
    bool next = v.fraction >= half;
    unsigned last = next ? (r + 1) % 10 : r;
    if (last == 5) {
      uint128 nearest = v.integer + uint128(next);
      int c = side_of_boundary(m.high, m.low, m.exponent, p, nearest << 1);
      return q + uint128(c > 0 || (c == 0 && (low64(q) & 1)));
    }
  }
  return q + uint128(r >= 5);
}

// The conversion, for a nonzero significand of one word (wide false) or two
// (wide true: the upper word is not zero).
template <bool wide>
__attribute__((always_inline)) inline decimal_result convert(const binary_value &m,
                                                             decimal_format format, int count,
                                                             char *digits) {
  int bits = wide ? 128 - __builtin_clzll(m.high) : 64 - __builtin_clzll(m.low);
  if (format == DECIMAL_SIGNIFICANT) {
    if (count < 1 || count > 37) return {0, false};
    int x = decimal_exponent_estimate<wide>(m, bits);
    int p = count - 1 - x;
    if (p < pow10_min || p > pow10_max) return {0, false};
    scaled v = scale<wide, true>(m, p);
    uint128 limit = pow10_128.v[count];
    uint128 n;
    if (v.integer < limit) {
      n = round_scaled(m, p, v);
    } else {  // s + 1 digits: 10^x lies below m
      n = round_scaled_tenth(m, p, v);
      ++x;
    }
    if (n == limit) {  // carried over to the next power of ten
      n = pow10_128.v[count - 1];
      ++x;
    }
    put_digits(n, count, digits);
    return {x, true};
  }

  if (count < 0 || count > 37) return {0, false};
  // V < 2^(floor(log2 m) + 1) x 2^(floor(log2 10^q) + 1) must stay below
  // 2^126, so that rounding cannot overflow; at most 37 digits are written.
  if (m.exponent + bits + floor_log2_pow10(count) + 1 > 126) return {0, false};
  uint128 n = round_scaled(m, count, scale<wide, false>(m, count));
  int length = decimal_length(n);
  if (length > decimal_max_digits) return {0, false};
  int integer_digits = length > count ? length - count : 0;
  put_digits(n, integer_digits + count, digits);
  return {integer_digits, true};
}

// ---- The exact scaling of two-word significands. ----
//
// For 0 <= p <= exact_p_max, V = M x 2^e x 10^p = M x 5^p x 2^(e + p) is
// formed exactly: with M' = M x 2^(128 - bits) and F = 5^p x 2^k, both with
// their top bit at bit 127 (k = 127 - floor(p log2 5)), the product
// T = M' x F lies in [2^254, 2^256) and V = T / 2^t with
// t = 254 - floor(log2 m) - floor(p log2 10), as p + floor(p log2 5) =
// floor(p log2 10).  The integer part and the remainder come from T's words
// with no table error, so rounding (ties to even) is decided exactly.

// The largest p taken exactly: 5^p fits two words (convert/pow10_table.h).
constexpr int exact_p_max = pow5_top_max;

// V = T / 2^t, split at the point: the integer part, the 64 bits after the
// point, and the bits below those (rest(): whether any is set), asked for
// only when the fraction alone cannot decide.
struct exact_scaled {
  uint128 integer;
  uint64_t fraction;
  uint64_t next_word, below;  // the bits below: next_word's low `cut` bits and all of below
  int cut;
  bool rest() const { return ((next_word << 1 << (63 - cut)) | below) != 0; }
};

// The shift t for a significand of `bits` bits at exponent e and the power
// 10^p: V = T / 2^t.
inline int exact_shift(int e, int bits, int p) { return 254 - (e + bits - 1) - floor_log2_pow10(p); }

// T = M' x F in words w[0] (least significant) to w[3]: M' the two-word
// significand high:low lifted by `lift` bits (0 .. 63), so that its top bit
// is bit 127, and F = pow5_top(p), whose lower word is zero for
// p < pow10_step.
__attribute__((always_inline)) inline void exact_product(uint64_t high, uint64_t low, int lift,
                                                         int p, uint64_t w[4]) {
  const uint64_t mh = shift_left_pair(high, low, lift), ml = low << lift;
  const uint128 f = pow5_top(p);
  if (p < pow10_step) {
    multiply_128_64(mh, ml, high64(f), w + 1);
    w[0] = 0;
  } else {
    multiply_128(mh, ml, high64(f), low64(f), w);
  }
}

// Requires a two-word significand (65 <= bits <= 128), 0 <= p <= exact_p_max
// and 128 <= t < 256 (then V < 2^128 and its fraction's 64 bits lie in T).
__attribute__((always_inline)) inline exact_scaled scale_exactly(const binary_value &m, int bits,
                                                                int p, int t) {
  uint64_t w[4];
  exact_product(m.high, m.low, 128 - bits, p, w);
  uint64_t t0 = w[0], t1 = w[1], t2 = w[2], t3 = w[3];
  int b = t - 128;
  uint64_t below = t0;
  if (b >= 64) {  // V below 2^64: the words move down by one
    below |= t1;
    t1 = t2;
    t2 = t3;
    t3 = 0;
    b -= 64;
  }
  // V's integer part is (t3:t2) >> b, its fraction's 64 bits (t2:t1) >> b,
  // and below them lie t1's low b bits and `below`.
  return {make_uint128(t3 >> b, shift_right_pair(t3, t2, b)), shift_right_pair(t2, t1, b), t1,
          below, b};
}

// round(V) to nearest, ties to even.
inline uint128 round_exactly(const exact_scaled &v) {
  bool up = v.fraction >> 63;
  if (v.fraction == half) up = v.rest() || (low64(v.integer) & 1);
  return v.integer + uint128(up);
}

// round(V / 10) to nearest, ties to even: V / 10 = q + (r + fraction) / 10.
inline uint128 round_exactly_tenth(const exact_scaled &v) {
  unsigned r;
  const uint128 q = divide_10(v.integer, &r);
  bool up = r > 5 || (r == 5 && (v.fraction != 0 || v.rest() || (low64(q) & 1)));
  return q + uint128(up);
}

// The table path for a two-word significand.
SAME_ARGUMENTS decimal_result convert_wide_by_table(uint64_t high, uint64_t low,
                                                               int exponent,
                                                               decimal_format format, int count,
                                                               char *digits) {
  return convert<true>(binary_value{high, low, exponent}, format, count, digits);
}

// Any count but 36, out of the exact path's way.
__attribute__((noinline)) void put_other_digits(uint128 v, int n, char *out) {
  put_digits(v, n, out);
}

// The exact path's decimal exponent estimate from l = floor(log2 m) alone:
// floor(l log10 2) = floor(log10 2^l) (log10 2 from 78913 / 2^18, exact
// over the exponents the path takes), so floor(log10 m) is the estimate or
// one more (m < 2^(l + 1) < 10^(estimate + 2)).  The one more costs a
// division by 10 in the rounding; the significand's leading bits, which
// would make it rare, cost more than that in every conversion.
inline int exact_exponent_estimate(int l) { return (l * 78913) >> 18; }

// Whether a two-word significand of binary exponent l is sent to
// convert_exactly: digits after the point always, significant digits where
// p = count - 1 - exact_exponent_estimate(l) lies in [0, exact_p_max].
// Both paths convert every request; this keeps the table path's requests
// out of the exact path's frame.
inline bool exact_path_likely(int l, decimal_format format, int count) {
  return format != DECIMAL_SIGNIFICANT ||
         unsigned(count - 1 - exact_exponent_estimate(l)) <= unsigned(exact_p_max);
}

// The conversion of a nonzero two-word significand: exact where the scale
// 10^p has 0 <= p <= exact_p_max and the shift t lies in [128, 256), by the
// table elsewhere.  The same requests are refused as by convert().
SAME_ARGUMENTS decimal_result convert_exactly(uint64_t high, uint64_t low, int exponent,
                                              decimal_format format, int count, char *digits) {
  const binary_value m{high, low, exponent};
  const int bits = 128 - __builtin_clzll(high);
  int x = 0, p = count;
  if (format == DECIMAL_SIGNIFICANT) {
    if (unsigned(count - 1) > 36u) return {0, false};
    x = exact_exponent_estimate(exponent + bits - 1);
    p = count - 1 - x;
  } else {
    if (unsigned(count) > 37u) return {0, false};
    // the size guard of convert()
    if (exponent + bits + floor_log2_pow10(count) + 1 > 126) return {0, false};
  }
  const int t = exact_shift(exponent, bits, p);
  if (unsigned(p) > unsigned(exact_p_max) || unsigned(t - 128) >= 128u)
    return convert_wide_by_table(high, low, exponent, format, count, digits);
  const exact_scaled v = scale_exactly(m, bits, p, t);
  uint128 n;
  int n_digits = count;
  if (format == DECIMAL_SIGNIFICANT) {
    const uint128 limit = pow10_128.v[count];
    if (v.integer < limit) {
      n = round_exactly(v);
    } else {  // s + 1 digits: 10^x lies below m
      n = round_exactly_tenth(v);
      ++x;
    }
    if (n == limit) {  // carried over to the next power of ten
      n = pow10_128.v[count - 1];
      ++x;
    }
  } else {
    n = round_exactly(v);
    const int length = decimal_length(n);
    if (length > decimal_max_digits) return {0, false};
    x = length > count ? length - count : 0;  // the integer digits
    n_digits += x;
  }
  if (n_digits == 36) put_36_digits(n, digits);
  else put_other_digits(n, n_digits, digits);
  return {x, true};
}

}  // namespace

namespace {

// n < 10^count (1 <= count <= 18) as count digits for a scientific layout:
// the first at out[0], the others at out[2] to out[count].  Counts of 2 to 6,
// 8 to 12 and 14 to 18 write n x 10^(3k - count), its digits moved to the
// front, as 3k digits from out[1] (k = 2, 4, 6, the least with 3k >= count),
// then move the first digit down: 3k - count <= 4 bytes of scratch after
// out[count].  Counts of 7 and 13, which would need five, take the first
// digit apart and write the other 6 or 12 in place.
__attribute__((always_inline)) inline void put_spaced(uint64_t n, int count, char *out) {
  if (count >= 14) {  // the longest first: 17 digits are the most asked for
    put_triples<6, true>(n * pow10_u64[18 - count], out + 1);
    out[0] = out[1];
  } else if (count == 7 || count == 13) {
    const uint64_t unit = pow10_u64[count - 1];
    const uint64_t first = n / unit;
    out[0] = char('0' + first);
    if (count == 7) put_triples<2, true>(n - first * unit, out + 2);
    else put_triples<4, true>(n - first * unit, out + 2);
  } else if (count == 1) {
    out[0] = char('0' + n);
  } else {
    if (count < 7) put_triples<2, true>(n * pow10_u64[6 - count], out + 1);
    else put_triples<4, true>(n * pow10_u64[12 - count], out + 1);
    out[0] = out[1];
  }
}

}  // namespace

int binary_to_decimal_spaced(uint64_t significand, int exponent, int count, char *out) {
  const binary_value m{0, significand, exponent};
  int x = decimal_exponent_estimate<false>(m, 64 - __builtin_clzll(significand));
  const int p = count - 1 - x;
  // V = m x 10^p has count or count + 1 digits: below 10^19 < 2^64, so the
  // integer part is its low word.
  const scaled v = scale<false, true>(m, p);
  const uint64_t limit = pow10_u64[count];
  uint64_t n;
  if (low64(v.integer) < limit) {
    n = low64(round_scaled(m, p, v));
  } else {  // count + 1 digits: 10^x lies below m
    n = low64(round_scaled_tenth(m, p, v));
    ++x;
  }
  if (n == limit) {  // carried over to the next power of ten
    n = pow10_u64[count - 1];
    ++x;
  }
  put_spaced(n, count, out);
  return x;
}

namespace {

// One word or zero (the upper word is zero), in the same registers as
// binary_to_decimal's.
SAME_ARGUMENTS decimal_result convert_one_word(uint64_t, uint64_t low, int exponent,
                                                          decimal_format format, int count,
                                                          char *digits) {
  if (low != 0) return convert<false>(binary_value{0, low, exponent}, format, count, digits);
  // zero: all digits 0
  if (count < (format == DECIMAL_SIGNIFICANT ? 1 : 0) || count > 37) return {0, false};
  static constexpr char zeros[decimal_max_digits + 1] = "0000000000000000000000000000000000000";
  copy_bytes(digits, zeros, size_t(count));
  return {0, true};
}

}  // namespace

decimal_result binary_to_decimal(uint64_t high, uint64_t low, int exponent, decimal_format format,
                                 int count, char *digits) {
  if (high != 0) {
    if (exact_path_likely(exponent + 127 - __builtin_clzll(high), format, count))
      return convert_exactly(high, low, exponent, format, count, digits);
    return convert_wide_by_table(high, low, exponent, format, count, digits);
  }
  return convert_one_word(high, low, exponent, format, count, digits);
}

namespace {

// ---- 36 significant digits in scientific layout. ----
//
// printf's "%.35e" of the wide kinds: one request, so the exact path above
// without its format and count branches, its rounding against the constant
// 10^36, and the digits straight into their places around the point.

// Whether digits_36 takes a significand whose top word `top` (nonzero) has
// its bit 63 at 2^(exponent + 127): 0 <= p <= exact_p_max for p = 35 - x.
inline bool exact_36_reaches(uint64_t top, int exponent) {
  const int bits = 128 - __builtin_clzll(top);
  return unsigned(35 - exact_exponent_estimate(exponent + bits - 1)) <= unsigned(exact_p_max);
}

// binary_to_decimal_36's digits at out, the decimal exponent returned (in
// [-19, 36]: x = 35 - p, plus one for V >= 10^36).
//
// For 0 <= p <= exact_p_max the shift t of V = T / 2^t lies in [129, 191]
// at this count (tests/verify/verify_conversions.cpp proves it for every
// exponent of both formats), so V's integer part is T's top two words
// shifted right by b = t - 128 in [1, 63], the fraction's first bit is bit
// b - 1 of the third word, and the bits below it are the rest of that word
// and the lowest two.  No other window check and no shift of whole words.
// Requires high != 0 and exact_36_reaches(high, exponent).
__attribute__((always_inline)) inline int digits_36(uint64_t high, uint64_t low, int exponent,
                                                    char *out) {
  const int lead = __builtin_clzll(high);
  const int bits = 128 - lead;
  // x = floor(l log10 2) and V = m x 10^(35 - x): 10^x <= 2^l <= m <
  // 2^(l + 1) < 2 x 10^(x + 1), so 10^35 <= V < 2 x 10^36, 36 or 37 digits.
  int x = exact_exponent_estimate(exponent + bits - 1);
  const int p = 35 - x;
  const int b = exact_shift(exponent, bits, p) - 128;
  uint64_t w[4];
  exact_product(high, low, lead, p, w);
  const uint128 integer = make_uint128(w[3] >> b, shift_right_pair(w[3], w[2], b));
  const uint64_t first = w[2] << (64 - b);  // the fraction from its first bit, in w[2]
  const bool below = (w[1] | w[0]) != 0;    // any bit of the fraction in the lower words
  uint128 n;
  if (integer < pow10_128.v[36]) {  // round(V), ties to even
    n = integer + uint128(first > half || (first == half && (below || (low64(integer) & 1))));
  } else {  // 37 digits, 10^(x + 1) below m: round(V / 10) = q + (r + fraction) / 10
    unsigned r;
    const uint128 q = divide_10(integer, &r);
    n = q + uint128(r > 5 || (r == 5 && (first != 0 || below || (low64(q) & 1))));
    ++x;
  }
  uint64_t low_piece;
  uint64_t high_piece = split_ten18_below_ten36(n, &low_piece);  // 10^36 too: q = 10^18, r = 0
  if (high_piece == ten18) {  // carried over to the next power of ten: 10^35 written
    high_piece = ten18 / 10;
    ++x;
  }
  // The high piece of 18 from out[1], its first digit then moved before the point.
  put_triples<6>(high_piece, out + 1);  // its spare byte falls on the low piece's first
  put_triples<6, true>(low_piece, out + 19);
  out[0] = out[1];
  out[1] = '.';
  return x;
}

// The exact path's digits and the general conversion's each in a frame of
// its own, so that binary_to_decimal_36 chooses before any register is saved.
__attribute__((noinline)) int exact_36(uint64_t high, uint64_t low, int exponent, char *out) {
  return digits_36(high, low, exponent, out);
}

// The request where the exact path does not reach: the general conversion of
// the significand as given (its table path is proven for significands below
// 2^113, not for lifted ones), its first digit then moved before the point.
__attribute__((noinline)) int by_table_36(uint64_t high, uint64_t low, int exponent, char *out) {
  const decimal_result r =
      high != 0 ? convert_wide_by_table(high, low, exponent, DECIMAL_SIGNIFICANT, 36, out + 1)
                : convert_one_word(high, low, exponent, DECIMAL_SIGNIFICANT, 36, out + 1);
  out[0] = out[1];
  out[1] = '.';
  return r.exponent;
}

}  // namespace

int binary_to_decimal_36(uint64_t high, uint64_t low, int exponent, char *out) {
  if (high != 0) {
    if (exact_36_reaches(high, exponent)) return exact_36(high, low, exponent, out);
  } else if (exact_36_reaches(low, exponent - 64)) {  // one word (x87): the same value on two
    return exact_36(low, 0, exponent - 64, out);
  }
  return by_table_36(high, low, exponent, out);
}

namespace {
template <const real_format &f>
bool format_to_decimal(binary_bits bits, decimal_format format, int count, char *digits,
                       int *exponent) {
  unpacked_real v = unpack(f, bits);
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  const binary_value &m = v.magnitude;
  decimal_result r = binary_to_decimal(m.high, m.low, m.exponent, format, count, digits);
  *exponent = r.exponent;
  return r.ok;
}
}  // namespace

bool real_to_decimal(int kind, binary_bits bits, decimal_format format, int count, char *digits,
                     int *exponent) {
  switch (kind) {
    case 4: return format_to_decimal<binary32_format>(bits, format, count, digits, exponent);
    case 8: return format_to_decimal<binary64_format>(bits, format, count, digits, exponent);
    case 10: return format_to_decimal<extended_format>(bits, format, count, digits, exponent);
    case 16: return format_to_decimal<binary128_format>(bits, format, count, digits, exponent);
    default: return false;
  }
}

scaled_fixed binary_times_pow10(const binary_value &m, int p) {
  scaled v = m.high != 0 ? scale<true, false>(m, p) : scale<false, false>(m, p);
  return {v.integer, v.fraction};
}

namespace {
// 36 digits in a frame of their own: the two pieces' registers would
// otherwise be saved and restored around every other count too.
__attribute__((noinline)) void write_36_digits(uint128 v, char *out) { put_36_digits(v, out); }
}  // namespace

void decimal_digits_write(uint128 v, int n, char *out) {
  if (n == 36) return write_36_digits(v, out);
  put_digits(v, n, out);
}

