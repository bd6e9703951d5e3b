// The exact comparison of 2 x m x 10^p with an integer, for the rare values
// the table-driven conversion cannot decide.
//
// m x 10^p = M x 2^e x 5^p x 2^p.  The power of five goes to the side it
// multiplies (M for p >= 0, the boundary for p < 0) as a big integer of at
// most 184 words; the power of two is then taken care of by comparing the
// other side with that big integer cut at the right bit, and the bits cut
// off.  Slow (thousands of instructions for large |p|) and exact.

#include "convert/decimal_exact.h"

namespace {

constexpr int capacity = 192;  // words: 5^5002 x 2^128 needs 184

// A natural number, least significant word first, `n` words in use.
struct natural {
  uint64_t word[capacity];
  int n;
};

void multiply(natural &x, uint64_t f) {
  uint64_t carry = 0;
  for (int i = 0; i < x.n; ++i) {
    uint128 t = multiply_64(x.word[i], f) + carry;
    x.word[i] = low64(t);
    carry = high64(t);
  }
  if (carry != 0) x.word[x.n++] = carry;
}

// x = v x 5^k.
void set_times_power_of_5(natural &x, uint128 v, int k) {
  x.word[0] = low64(v);
  x.word[1] = high64(v);
  x.n = x.word[1] != 0 ? 2 : x.word[0] != 0 ? 1 : 0;
  constexpr uint64_t five27 = 7450580596923828125ull;  // the largest power of 5 in a word
  uint64_t small = 1;
  for (int i = 0; i < k % 27; ++i) small *= 5;
  for (int i = 0; i < k / 27; ++i) multiply(x, five27);
  multiply(x, small);
}

int bit_length(const natural &x) {
  return x.n == 0 ? 0 : 64 * (x.n - 1) + 64 - __builtin_clzll(x.word[x.n - 1]);
}

// floor(x / 2^s) when it fits 128 bits (*fits), and whether the bits below
// bit s are all zero.
uint128 shifted_down(const natural &x, int s, bool *fits, bool *exact) {
  *fits = bit_length(x) - s <= 128;
  int w = s / 64, r = s % 64;
  bool zero = true;
  for (int i = 0; i < w && i < x.n && zero; ++i) zero = x.word[i] == 0;
  if (zero && w < x.n && r != 0) zero = (x.word[w] & ((1ull << r) - 1)) == 0;
  *exact = zero;
  auto word = [&](int i) { return i < x.n ? x.word[i] : 0; };
  auto bits = [&](int i) { return low64(make_uint128(word(i + 1), word(i)) >> r); };
  return make_uint128(bits(w + 1), bits(w));
}

int sign(uint128 a, uint128 b) { return a < b ? -1 : a > b ? 1 : 0; }

// The sign of x - y x 2^s (s >= 0) for a 128-bit y.
int compare_big_with_shifted(const natural &x, uint128 y, int s) {
  bool fits, exact;
  uint128 top = shifted_down(x, s, &fits, &exact);
  if (!fits) return 1;
  int c = sign(top, y);
  return c != 0 ? c : exact ? 0 : 1;
}

// The sign of x x 2^s - y (s >= 0) for a 128-bit y.
int compare_shifted_big(const natural &x, int s, uint128 y) {
  if (bit_length(x) + s > 128) return 1;
  return sign(make_uint128(x.n > 1 ? x.word[1] : 0, x.n > 0 ? x.word[0] : 0) << s, y);
}

}  // namespace

int compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary) {
  uint128 significand = make_uint128(m.high, m.low);
  natural big;
  if (p >= 0) {
    // M x 5^p x 2^(e + p + 1) against the boundary.
    set_times_power_of_5(big, significand, p);
    int a = m.exponent + p + 1;
    return a >= 0 ? compare_shifted_big(big, a, twice_boundary)
                  : compare_big_with_shifted(big, twice_boundary, -a);
  }
  // M x 2^(e + 1 - n) against the boundary x 5^n, n = -p.
  set_times_power_of_5(big, twice_boundary, -p);
  int a = m.exponent + 1 + p;
  return a >= 0 ? -compare_big_with_shifted(big, significand, a)
                : -compare_shifted_big(big, -a, significand);
}
