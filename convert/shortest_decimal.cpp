// Shortest digits in one scaling.  The value v and the bounds of the values
// that read back as v, v- and v+ (halfway to the neighbours), are each
// multiplied by 10^k with the recovered power of convert/pow10_table.h, k
// chosen so that v x 10^k has max_digits or max_digits + 1 digits: the
// integers between the scaled bounds are then the decimals of that length
// that read back, and there is at least one (max_digits always suffice).
// Dividing both bounds by 10 while a multiple of 10 lies between them gives
// the shortest length; the scaled v rounded to it (half to even), kept
// between the bounds, is the nearest such decimal.  Binary128 and x87
// values whose neighbours lie at equal distances choose k from the unit
// instead and need no division loop (shortest_wide); near 1 (units 2^-177
// to 2^3) that scaling is an exact integer product, with no table power and
// no error bound (convert/shortest_wide_exact.h).
//
// The error bound: the power P lies below 10^k / 2^b by less than
// pow10_error_units (3) units of its last bit, so x P (x the significand or
// a bound's 4M -+ c, the scaled value below 10^37 < 2^127) falls short of the
// exact x 10^k by less than 3 x 2^127 / 2^191 = 3 units of 2^-64, and the
// cut after 64 fraction bits by less than one more: each scaled value is
// never above its exact value and below it by less than near_units = 4
// units of 2^-64.  A scaled value whose fraction lies within that distance of
// an integer (or of a half, for rounding) is settled by the exact comparison
// of convert/decimal_exact.h.
//
// binary32 and binary64 magnitudes take convert/shortest_narrow.cpp instead,
// in word arithmetic with one product per bound.

#include "convert/shortest_decimal.h"

#include "convert/decimal_exact.h"
#include "convert/pow10_table.h"
#include "convert/shortest_narrow.h"
#include "convert/shortest_wide_exact.h"

namespace {

binary_value from_uint128(uint128 v, int exponent) { return {high64(v), low64(v), exponent}; }

int bit_length(uint128 v) {
  return high64(v) != 0 ? 128 - __builtin_clzll(high64(v))
                        : low64(v) != 0 ? 64 - __builtin_clzll(low64(v)) : 0;
}

// The product's error (pow10_error_units) and the cut, in units of 2^-64.
constexpr uint64_t near_units = pow10_error_units + 1;

// The exact integer part of x 10^k (x = b's significand, the scaled value s
// falling short of it by less than near_units) and whether its fraction is
// zero.  Only a fraction of 0 or within near_units of 1 leaves either in
// doubt.
struct exact_integer {
  uint128 value;
  bool fraction_zero;
};

__attribute__((noinline)) exact_integer integer_part_exactly(const binary_value &b, int k,
                                                            scaled_fixed s) {
  // The exact value lies in [I, I + 1 + near_units x 2^-64): n is I, or I + 1
  // when the fraction may have carried.
  const uint128 n = s.fraction == 0 ? s.integer : s.integer + 1;
  const int c = compare_scaled_exactly(b, k, n << 1);
  if (c < 0) return {n - 1, false};
  return {n, c == 0};
}

inline exact_integer integer_part(const binary_value &b, int k, scaled_fixed s) {
  if (s.fraction != 0 && s.fraction <= ~uint64_t(0) - near_units + 1) return {s.integer, false};
  return integer_part_exactly(b, k, s);
}

// The integers strictly above the scaled bound are wanted from `ceil`, from
// `floor` the ones below: the scaled bound's integer and whether the bound
// is an integer itself.
struct bound {
  uint128 value;
  bool integer;
};

bound ceiling(const binary_value &b, int k, scaled_fixed s) {
  const exact_integer e = integer_part(b, k, s);
  return e.fraction_zero ? bound{e.value, true} : bound{e.value + 1, false};
}

bound floor_of(const binary_value &b, int k, scaled_fixed s) {
  const exact_integer e = integer_part(b, k, s);
  return {e.value, e.fraction_zero};
}

// The scaled v rounded to nearest, ties to even, at the unit 10^j (j >= 1),
// from its exact integer part.
inline uint128 round_at_unit(const binary_value &m, int k, scaled_fixed s, uint64_t unit) {
  const exact_integer e = integer_part(m, k, s);
  uint64_t r;
  uint128 q;
  if (high64(e.value) == 0) {
    r = low64(e.value) % unit;
    q = low64(e.value) / unit;
  } else {
    q = divide_by(e.value, unit, &r);
  }
  const bool up = r != unit / 2 ? r > unit / 2 : !e.fraction_zero || (low64(q) & 1) != 0;
  return q + uint128(up);
}

// The scaled v rounded to nearest integer, ties to even: a fraction within
// near_units below a half (the exact one lies at or above the scaled one)
// is decided exactly.
uint128 round_to_integer(const binary_value &m, int k, scaled_fixed v) {
  constexpr uint64_t half = 1ull << 63;
  bool up;
  if (v.fraction - half + near_units <= 2 * near_units) {
    int c = compare_scaled_exactly(m, k, (v.integer << 1) + 1);
    up = c > 0 || (c == 0 && (low64(v.integer) & 1));
  } else {
    up = v.fraction > half;
  }
  return v.integer + uint128(up);
}

// 5-word numbers, least significant word first.
struct wide5 {
  uint64_t w[5];
};

// a + b x f for f = 1 or 2 (shifted), or a - b x f (a + ~(b x f) + 1).
__attribute__((always_inline)) inline wide5 add_scaled(const wide5 &a, const uint64_t *p, int f,
                                                      bool subtract) {
  uint64_t b[4] = {p[0], p[1], p[2], 0};
  if (f == 2) {
    b[3] = p[2] >> 63;
    b[2] = p[2] << 1 | p[1] >> 63;
    b[1] = p[1] << 1 | p[0] >> 63;
    b[0] = p[0] << 1;
  }
  uint64_t flip = subtract ? ~uint64_t(0) : 0;
  wide5 r;
  unsigned char carry = subtract;
  for (int i = 0; i < 4; ++i) r.w[i] = add_carry(a.w[i], b[i] ^ flip, &carry);
  r.w[4] = a.w[4] + flip + carry;
  return r;
}

// The integer part (128 bits) and 64 fraction bits of z x 2^-(first + 64).
inline scaled_fixed extract(const wide5 &z, int first) {
  int skip = first >> 6, r = first & 63;
  uint64_t w0 = skip < 5 ? z.w[skip] : 0, w1 = skip + 1 < 5 ? z.w[skip + 1] : 0,
           w2 = skip + 2 < 5 ? z.w[skip + 2] : 0, w3 = skip + 3 < 5 ? z.w[skip + 3] : 0;
  return {make_uint128(shift_right_pair(w3, w2, r), shift_right_pair(w2, w1, r)),
          shift_right_pair(w1, w0, r)};
}

// v- x 10^k, v x 10^k and v+ x 10^k from one product with the table's 10^k:
// the bounds are (4M - c) x 2^(e - 2) and (4M + 2) x 2^(e - 2), so their
// products are 4 M P - c P and 4 M P + 2 P, taken at two bits further up.
// The results are those binary_times_pow10 gives for each.
void scale_three(const binary_value &m, int k, int c, scaled_fixed *low, scaled_fixed *value,
                 scaled_fixed *high) {
  const pow10_192 power = pow10_significand(k);
  const uint64_t *p = power.w;
  wide5 z;  // M x P, M in two words
  multiply_by_192<true>(m.high, m.low, p, z.w);
  int first = 191 - m.exponent - floor_log2_pow10(k) - 64;
  *value = extract(z, first);
  wide5 z4;  // 4 M P
  z4.w[4] = z.w[4] << 2 | z.w[3] >> 62;
  for (int i = 3; i > 0; --i) z4.w[i] = z.w[i] << 2 | z.w[i - 1] >> 62;
  z4.w[0] = z.w[0] << 2;
  *low = extract(add_scaled(z4, p, c, true), first + 2);
  *high = extract(add_scaled(z4, p, 2, false), first + 2);
}

// The wide formats (binary128, x87 extended) when the neighbours lie at
// equal distances: the scale 10^k, k = -floor(q log10 2) for the unit 2^q of
// the significand, makes the unit 2^q x 10^k lie in [1, 10), and the
// interval of values that read back, one unit wide, then holds at least one
// integer and at most one multiple of 10 (the bounds lie less than 10
// apart).  That multiple, when there is one, is the shortest decimal once
// its trailing zeros are gone; else every integer in the interval has the
// same length and the nearest is v x 10^k rounded.  So no digits are
// stripped one by one and no length is searched for.  The scaled values
// stay below 10 x 2^113 < 2^127, within the error bound above.
//
// The product M x P x 2^-(first + 64) is the scaled v, and the scale puts
// `first` (the fraction's first bit) within [wide_first_min, 128] for every
// exponent: the integer and fraction are then the top three words of
// M x P shifted left by 128 - first (0 to 4), one double-word shift each.
// The bounds' products (2M -+ 1) x P at first + 1 are, at first, M x P +
// floor(P / 2) and M x P - ceil(P / 2) (2 M P is even, and the bits below
// the fraction's are cut either way).  tests/verify/verify_conversions.cpp
// proves the scale, the range of `first` and of the scaled values for every
// exponent of both formats.
constexpr int wide_first_min = 124;

// The integer and 64 fraction bits of z x 2^-(first + 64), first in
// [wide_first_min, 128]: the top words of z x 2^(128 - first).
inline scaled_fixed extract_wide(const uint64_t z[5], int t) {
  return {make_uint128(shift_left_pair(z[4], z[3], t), shift_left_pair(z[3], z[2], t)),
          shift_left_pair(z[2], z[1], t)};
}

// The shortest of the integers in [low, high] (an interval less than 10
// wide): the one multiple of 10 there, its trailing zeros gone, when there
// is one (true, n and the zeros counted in *j); else false, and every integer
// there has the same length.
inline bool multiple_of_ten(uint128 low, uint128 high, uint128 *n, int *j) {
  uint64_t r;
  uint128 q = divide_by(high, 10, &r);
  if (high - r < low) return false;
  *j = 1 + strip_zeros(q);
  *n = q;
  return true;
}

shortest_result wide_result(uint128 n, int k) {
  const int count = decimal_length(n);
  return {n, count, count - 1 - k};
}

__attribute__((noinline)) shortest_result shortest_wide(const binary_value &m, int k) {
  const pow10_192 power = pow10_significand(k);
  const uint64_t *p = power.w;
  uint64_t z[5];  // M x P, M in two words
  multiply_by_192<true>(m.high, m.low, p, z);
  const int t = 128 - (191 - m.exponent - floor_log2_pow10(k) - 64);
  const scaled_fixed value_scaled = extract_wide(z, t);
  // M x P -+ P / 2, P / 2 rounded up for the lower bound and down for the upper.
  const uint64_t h0 = shift_right_pair(p[1], p[0], 1), h1 = shift_right_pair(p[2], p[1], 1),
                 h2 = p[2] >> 1;
  uint64_t low_z[5], high_z[5];
  unsigned char carry = 0;
  high_z[0] = add_carry(z[0], h0, &carry);
  high_z[1] = add_carry(z[1], h1, &carry);
  high_z[2] = add_carry(z[2], h2, &carry);
  high_z[3] = add_carry(z[3], 0, &carry);
  high_z[4] = z[4] + carry;
  carry = (p[0] & 1) ^ 1;  // z - h - (p & 1) = z + ~h + 1 - (p & 1)
  low_z[0] = add_carry(z[0], ~h0, &carry);
  low_z[1] = add_carry(z[1], ~h1, &carry);
  low_z[2] = add_carry(z[2], ~h2, &carry);
  low_z[3] = add_carry(z[3], ~uint64_t(0), &carry);
  low_z[4] = z[4] + ~uint64_t(0) + carry;
  const uint128 twice = make_uint128(m.high, m.low) << 1;
  bound low = ceiling(from_uint128(twice - 1, m.exponent - 1), k, extract_wide(low_z, t));
  bound high = floor_of(from_uint128(twice + 1, m.exponent - 1), k, extract_wide(high_z, t));
  if ((m.low & 1) != 0) {  // an odd significand: the bounds themselves read as the neighbours
    if (low.integer) low.value += 1;
    if (high.integer) high.value -= 1;
  }
  uint128 n;
  int j;
  if (multiple_of_ten(low.value, high.value, &n, &j)) return wide_result(n, k - j);
  n = round_to_integer(m, k, value_scaled);
  if (n < low.value) n = low.value;
  if (n > high.value) n = high.value;
  return wide_result(n, k);
}

// The same choice by exact arithmetic near 1 (convert/shortest_wide_exact.h),
// the multiple of 10 there without its trailing zeros.
shortest_result shortest_wide_exact(const binary_value &m, int k) {
  const wide_exact_choice c = wide_exact_choose(m, wide_exact_unit(m.exponent, k));
  if (!c.tens) return wide_result(c.value, k);
  uint128 n = c.tenths;
  const int zeros = 1 + strip_zeros(n);
  return wide_result(n, k - zeros);
}

// Strips digits from [low, high] while a multiple of 10 lies in it; returns
// how many.  One-word bounds take word arithmetic.
int strip(uint64_t &low, uint64_t &high) {
  int j = 0;
  for (;;) {
    uint64_t l = low / 10 + (low % 10 != 0), h = high / 10;
    if (l > h) return j;
    low = l;
    high = h;
    ++j;
  }
}

int strip(uint128 &low, uint128 &high) {
  // An interval of 10^t integers or more holds a multiple of 10^t: those
  // digits go in one step, the rest one by one.
  int j = decimal_length(high - low + 1) - 1;
  if (j > 19) j = 19;
  uint64_t r;
  if (j > 0) {
    uint128 l = divide_by(low, pow10_u64[j], &r);
    low = l + uint128(r != 0);
    high = divide_by(high, pow10_u64[j], &r);
  }
  for (;;) {
    uint128 l = divide_by(low, 10, &r);
    l += uint128(r != 0);
    uint128 h = divide_by(high, 10, &r);
    if (l > h) return j;
    low = l;
    high = h;
    ++j;
  }
}

// The general way: the scale for max_digits, the bounds divided by 10 while
// a multiple of 10 lies between them.  Out of line, as only the least
// significands of binades take it.
__attribute__((noinline)) shortest_result shortest_general(const binary_value &m,
                                                           bool lower_closer, int max_digits) {
  uint128 significand = make_uint128(m.high, m.low);
  int bits = bit_length(significand);
  int k = max_digits - 1 - floor_log10_pow2(m.exponent + bits - 1);

  binary_value low_bound = from_uint128((significand << 2) - (lower_closer ? 1 : 2), m.exponent - 2);
  binary_value high_bound = from_uint128((significand << 2) + 2, m.exponent - 2);
  scaled_fixed low_scaled, value_scaled, high_scaled;
  scale_three(m, k, lower_closer ? 1 : 2, &low_scaled, &value_scaled, &high_scaled);
  bound low = ceiling(low_bound, k, low_scaled);
  bound high = floor_of(high_bound, k, high_scaled);
  if ((m.low & 1) != 0) {  // an odd significand: the bounds themselves read as the neighbours
    if (low.integer) low.value += 1;
    if (high.integer) high.value -= 1;
  }
  uint128 l = low.value, h = high.value;
  int j;
  if (high64(h) == 0) {
    uint64_t l64 = low64(l), h64 = low64(h);
    j = strip(l64, h64);
    l = l64;
    h = h64;
  } else {
    j = strip(l, h);
  }

  // v x 10^(k - j) rounded to nearest, ties to even: from v x 10^k when
  // the unit is one word, else from a product of its own.
  uint128 n;
  if (j > 0 && j < 20) {
    n = round_at_unit(m, k, value_scaled, pow10_u64[j]);
  } else {
    n = round_to_integer(m, k - j, j == 0 ? value_scaled : binary_times_pow10(m, k - j));
  }
  if (n < l) n = l;
  if (n > h) n = h;
  int count = decimal_length(n);
  return {n, count, count - 1 - (k - j)};
}

}  // namespace

shortest_result shortest_decimal(const binary_value &m, bool lower_closer, int max_digits) {
  if (max_digits <= 17 && m.high == 0 && m.low >> narrow_significand_bits == 0 &&
      m.exponent >= narrow_min_q && m.exponent <= narrow_max_q) {
    const narrow_decimal d = shortest_narrow(m.low, m.exponent, lower_closer);
    return {d.digits, d.count, d.exponent};
  }
  if (lower_closer) return shortest_general(m, lower_closer, max_digits);
  return shortest_wide_decimal(m);
}

shortest_result shortest_wide_decimal(const binary_value &m) {
  const int k = wide_shortest_scale(m.exponent);
  if (m.exponent >= wide_exact_q_min && m.exponent <= wide_exact_q_max)
    return shortest_wide_exact(m, k);
  return shortest_wide(m, k);
}
