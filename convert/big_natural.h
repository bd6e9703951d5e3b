// Natural numbers of a bounded number of 64-bit words, on the stack, for the
// exact comparisons both conversions fall back on: products with powers of
// five and ten, shifts, and the sign of a x 2^g - b.  The capacity is the
// caller's bound, derived where it is chosen; nothing here allocates.
#pragma once

#include "convert/pow10_table.h"
#include "convert/uint128.h"

#include <cstdint>

template <int capacity>
struct big_natural {
  int n;  // words in use, least significant first, the top one not zero
  uint64_t word[capacity];

  explicit big_natural(uint128 v = 0) { set(v); }

  void set(uint128 v) {
    word[0] = low64(v);
    word[1] = high64(v);
    n = word[1] != 0 ? 2 : word[0] != 0 ? 1 : 0;
  }

  int bit_length() const { return n == 0 ? 0 : 64 * n - __builtin_clzll(word[n - 1]); }

  // this = this x factor + addend.
  void multiply_add(uint64_t factor, uint64_t addend) {
    uint64_t carry = addend;
    for (int k = 0; k < n; ++k) {
      const uint128 t = multiply_64(word[k], factor) + carry;
      word[k] = low64(t);
      carry = high64(t);
    }
    if (carry != 0) word[n++] = carry;
  }

  // this = this x 5^k, by the largest powers of five in a word.
  void multiply_pow5(int64_t k) {
    constexpr int step = pow10_step - 1;  // 5^27 < 2^63
    for (; k >= step; k -= step) multiply_add(pow5_64.v[step], 0);
    multiply_add(pow5_64.v[k], 0);
  }

  // this = floor(this / d), the remainder returned, for a divisor d with
  // its top bit set and v its reciprocal as divide_normalized takes it.
  uint64_t divide_normalized_word(uint64_t d, uint64_t v) {
    uint64_t r = 0;
    for (int k = n - 1; k >= 0; --k) word[k] = divide_normalized(r, word[k], d, v, &r);
    while (n > 0 && word[n - 1] == 0) --n;
    return r;
  }

  // For a fraction this / 2^(64 limit) (this below 2^(64 limit), its words
  // below `from` zero): this = this x factor mod 2^(64 limit), the integer
  // carried out of it returned.  The zero words below `from` are skipped.
  uint64_t multiply_fraction(uint64_t factor, int from, int limit) {
    uint64_t carry = 0;
    for (int k = from; k < n; ++k) {
      const uint128 t = multiply_64(word[k], factor) + carry;
      word[k] = low64(t);
      carry = high64(t);
    }
    if (n < limit) {
      if (carry != 0) word[n++] = carry;
      carry = 0;
    }
    while (n > 0 && word[n - 1] == 0) --n;
    return carry;
  }

  void shift_left(int64_t bits) {
    if (n == 0 || bits == 0) return;
    const int words = int(bits / 64), shift = int(bits % 64);
    if (shift != 0) {
      word[n] = 0;
      for (int k = n; k > 0; --k) word[k] = word[k] << shift | word[k - 1] >> (64 - shift);
      word[0] <<= shift;
      if (word[n] != 0) ++n;
    }
    if (words != 0) {
      for (int k = n - 1; k >= 0; --k) word[k + words] = word[k];
      for (int k = 0; k < words; ++k) word[k] = 0;
      n += words;
    }
  }
};

template <int capacity>
int compare(const big_natural<capacity> &a, const big_natural<capacity> &b) {
  if (a.n != b.n) return a.n < b.n ? -1 : 1;
  for (int k = a.n - 1; k >= 0; --k)
    if (a.word[k] != b.word[k]) return a.word[k] < b.word[k] ? -1 : 1;
  return 0;
}

// The sign of a x 2^g - b.  The lengths decide first; only when they are
// equal is one side shifted, to the other's length, so a and b need room for
// no more than the longer of them.  Changes a or b.
template <int capacity>
int compare_scaled(big_natural<capacity> &a, int64_t g, big_natural<capacity> &b) {
  if (a.n == 0 || b.n == 0) return a.n != 0 ? 1 : b.n != 0 ? -1 : 0;
  const int64_t la = a.bit_length() + g, lb = b.bit_length();
  if (la != lb) return la < lb ? -1 : 1;
  if (g >= 0)
    a.shift_left(g);
  else
    b.shift_left(-g);
  return compare(a, b);
}
