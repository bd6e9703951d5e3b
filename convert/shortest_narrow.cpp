// Shortest digits of c x 2^q (c < 2^53) in the manner of Schubfach.
//
// The values that read back as v = c x 2^q form the interval R between the
// halfway points to the neighbours, (4c - 2) x 2^(q-2) and (4c + 2) x
// 2^(q-2) ((4c - 1) x 2^(q-2) below when the lower neighbour lies half as
// far), both ends included when c is even (reading ties to even).  Scaled
// by 10^-k, k = floor(log10 of R's width), R is at least 1 and less than 10
// wide: it holds an integer, and at most one multiple of 10.  If it holds a
// multiple of 10, that one is the shortest decimal (a shorter one is a
// multiple of 10 too), and it is the one just below v or just above (R
// holds v).  Else the integers s = floor(v 10^-k) and s + 1, the nearest
// to v on either side, are the candidates: one in R is the answer, two are
// decided by nearness, ties to even.
//
// Each bound (and v) is a numerator x (4c - 2, 4c, 4c + 2) over 4: the
// conversion needs X = x x 2^q x 10^-k (four times the scaled value) only
// as round to odd, floor(X) when X is an integer, else floor(X) | 1.  That
// keeps every comparison with an even integer E (4 sp10, 4 tp10, 4s + 2) as
// it is with the exact X: X < E, X = E, X > E each give the same answer for
// the rounded value.
//
// X = (x << h) x T / 2^128 with T = 10^-k / 2^r in [2^127, 2^128) and h =
// narrow_shift(q, k) (shortest_narrow.h).  The product takes g instead,
// 0 < g - T <= narrow_power_margin: with cp = x << h, cp x margin < 2^64,
// cp x g / 2^64 lies above cp x T / 2^64 = X x 2^64 by less than 1.  So y = floor(cp g / 2^64)
// (exact: cp x high + the upper word of cp x low) is floor(X x 2^64) or one
// more, and as long as y's low word is not 0, X lies strictly between y's
// high word and the next integer: the round to odd is that word | 1.  A low
// word of 0 is the rare case: X is an integer (then it is y's high word),
// or lies within 2^-64 of it on either side; an exact test decides.
//
// tests/verify proves for every q of both formats and both widths that k is
// the exact floor, that cp x narrow_power_margin stays below 2^64, and that
// the power taken from the table lies above T by at most the margin.

#include "convert/shortest_narrow.h"

#include "convert/decimal_exact.h"

namespace {

// x 2^q 10^-k = x 2^(q - k) 5^-k is an integer: for k > 0, 5^k divides x
// (never for k >= 28: 5^28 > 2^64 > x), and the power of two is not
// negative or x's trailing zeros make up for it (5^-k, 5^k are odd).
bool scaled_is_integer(uint64_t x, int q, int k) {
  if (k > 0 && (k >= pow10_step || x % pow5_64.v[k] != 0)) return false;
  return q - k >= 0 || __builtin_ctzll(x) >= k - q;
}

// The round to odd of X when y's low word is 0: X = y1 exactly if X is an
// integer, else X against y1 exactly.
__attribute__((noinline)) uint64_t round_to_odd_near(uint64_t x, int q, int k, uint64_t y1) {
  if (scaled_is_integer(x, q, k)) return y1;
  const int c = compare_scaled_exactly(binary_value{0, x, q}, -k, uint128(y1) << 1);
  return c > 0 ? y1 | 1 : (y1 - 1) | 1;  // c == 0 only for an integer
}

// X = x 2^q 10^-k rounded to odd, from one 64 x 128-bit product.
inline uint64_t round_to_odd(const narrow_power &g, uint64_t x, int h, int q, int k) {
  const uint64_t cp = x << h;
  uint64_t unused, y0;
  const uint64_t carry_in = multiply_high_low(cp, g.low, &unused);
  uint64_t y1 = multiply_high_low(cp, g.high, &y0);
  y0 += carry_in;
  y1 += uint64_t(y0 < carry_in);
  if (__builtin_expect(y0 != 0, 1)) return y1 | 1;
  return round_to_odd_near(x, q, k, y1);
}

// The inverse of an odd a modulo 2^64 (Newton's iteration doubles the
// correct low bits, from 3).
constexpr uint64_t inverse_mod_2_64(uint64_t a) {
  uint64_t y = a;
  for (int i = 0; i < 5; ++i) y *= 2 - a * y;
  return y;
}

constexpr uint64_t rotate_right(uint64_t v, int s) { return v >> s | v << (64 - s); }

// Trailing zeros removed by multiplication: f x 25^-1 mod 2^64, rotated
// right by 2, maps the multiples of 100 one to one onto [0, (2^64 - 1) /
// 100] (each 100m to m), so f is a multiple of 100 exactly when the result
// lies there, and then it is f / 100; the same with 5 and one bit for 10.
int remove_trailing_zeros(uint64_t &f) {
  constexpr uint64_t inverse_25 = inverse_mod_2_64(25), inverse_5 = inverse_mod_2_64(5);
  static_assert(inverse_25 * 25 == 1 && inverse_5 * 5 == 1);
  int zeros = 0;
  for (;;) {
    const uint64_t q = rotate_right(f * inverse_25, 2);
    if (q > ~uint64_t(0) / 100) break;
    f = q;
    zeros += 2;
  }
  const uint64_t q = rotate_right(f * inverse_5, 1);
  if (q <= ~uint64_t(0) / 10) {
    f = q;
    ++zeros;
  }
  return zeros;
}

// f x 10^k, f >= 1, as the result.
__attribute__((always_inline)) inline narrow_decimal finish(uint64_t f, int k) {
  k += remove_trailing_zeros(f);
  const int count = decimal_length(f);
  return {f, count, k + count - 1};
}

}  // namespace

narrow_decimal shortest_narrow(uint64_t c, int q, bool lower_closer) {
  const int k = narrow_decimal_exponent(q, lower_closer);
  const narrow_power g = narrow_power_of_ten(-k);
  const int h = narrow_shift(q, k);
  const uint64_t cb = c << 2, cbl = cb - (lower_closer ? 1 : 2), cbr = cb + 2;
  const uint64_t vb = round_to_odd(g, cb, h, q, k), vbl = round_to_odd(g, cbl, h, q, k),
                 vbr = round_to_odd(g, cbr, h, q, k);
  // An odd c: the bounds read as the neighbours, so they are left out.
  const uint64_t out = c & 1;
  const uint64_t s = vb >> 2;
  if (s >= 10) {
    const uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
    const bool u_in = vbl + out <= sp10 << 2, w_in = (tp10 << 2) + out <= vbr;
    if (u_in != w_in) return finish(u_in ? sp10 : tp10, k);
  }
  const uint64_t t = s + 1;
  const bool u_in = vbl + out <= s << 2, w_in = (t << 2) + out <= vbr;
  if (u_in != w_in) return finish(u_in ? s : t, k);
  // Both in R: the nearer, ties to even (v x 10^-k against s + 1/2).
  const uint64_t middle = (s << 2) + 2;
  return finish(vb < middle || (vb == middle && (s & 1) == 0) ? s : t, k);
}
