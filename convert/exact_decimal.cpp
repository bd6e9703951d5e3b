// The exact decimal expansion: the integer part converted whole by
// division by 10^19 word by word (its digits are needed first, most
// significant first, and it has at most 256 words); the fraction F / 2^(64w)
// multiplied by 10^19 at each step, the word carried out of the top being
// the next 19 digits.  Each step adds 19 zero bits at the bottom, so F's
// lowest words fall away as zeros and the steps get cheaper; a fraction of
// a few words (any value near 1) costs a few multiplications per 19 digits.
// Both numbers are convert/big_natural.h's, on the caller's stack.

#include "convert/exact_decimal.h"

#include "convert/copy_bytes.h"
#include "convert/digit_pairs.h"
#include "convert/uint128.h"

namespace {

constexpr uint64_t ten19 = 10000000000000000000ull;  // has its top bit set
constexpr uint64_t ten19_reciprocal = 0xD83C94FB6D2AC34Aull;

// p < 10^9 as exactly 9 digits: y = p x ceil(2^57 / 10^8) is p / 10^8 in
// fixed point with 57 fraction bits, its integer part the first digit; each
// multiplication of the fraction by 100 brings up the next two.  The factor
// exceeds 2^57 / 10^8 by less than 1, so y exceeds the exact value by less
// than 10^9 units of 2^-57, which grows to less than 10^9 x 10^8 / 2^57 <
// 0.7 of a unit of the last pair: the exact fractions, multiples of 10^-8,
// are never pushed over an integer (checked for every p below 10^9).
void put_9(uint32_t p, char *out) {
  constexpr uint64_t mask = (uint64_t(1) << 57) - 1;
  uint64_t y = uint64_t(p) * 1441151881ull;
  out[0] = char('0' + (y >> 57));
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    y = (y & mask) * 100;
    __builtin_memcpy(out + 1 + 2 * i, digit_pairs.text + 2 * (y >> 57), 2);
  }
}

// v < 10^19 as exactly 19 digits.
void put_19(uint64_t v, char *out) {
  out[0] = char('0' + v / 1000000000000000000ull);
  v %= 1000000000000000000ull;
  put_9(uint32_t(v / 1000000000u), out + 1);
  put_9(uint32_t(v % 1000000000u), out + 10);
}

// n bytes of any length, 32 at a time and the rest in one short copy (the
// layer calls no C library function).
void copy_long(char *to, const char *from, size_t n) {
  for (; n > 64; n -= 32, to += 32, from += 32) __builtin_memcpy(to, from, 32);
  copy_bytes(to, from, n);
}

void fill_zeros(char *to, size_t n) {
  char zeros[64];
  for (char &c : zeros) c = '0';
  for (; n > 64; n -= 64, to += 64) __builtin_memcpy(to, zeros, 64);
  copy_bytes(to, zeros, n);
}

// The integer part N (destroyed) as decimal digits into x.integer.
template <int capacity>
void convert_integer(exact_decimal &x, big_natural<capacity> &n) {
  uint64_t chunks[exact_integer_digits_max / 19 + 2];
  int count = 0;
  while (n.n > 0) chunks[count++] = n.divide_normalized_word(ten19, ten19_reciprocal);
  if (count == 0) {
    x.integer_count = 0;
    return;
  }
  char first[19];
  put_19(chunks[count - 1], first);
  // The top chunk is not zero: its digits from its bit length (floor(bits x
  // log10 2), at most one short).
  const uint64_t top = chunks[count - 1];
  const int t = ((64 - __builtin_clzll(top)) * 1233) >> 12;
  const int lead = 19 - (t + (top >= pow10_u64[t]));
  copy_bytes(x.integer, first + lead, size_t(19 - lead));
  char *out = x.integer + 19 - lead;
  for (int i = count - 2; i >= 0; --i, out += 19) put_19(chunks[i], out);
  x.integer_count = int(out - x.integer);
}

void skip_low_zeros(exact_decimal &x) {
  while (x.low < x.fraction.n && x.fraction.word[x.low] == 0) ++x.low;
  if (x.low > x.fraction.n) x.low = x.fraction.n;
}

// The next 19 fraction digits into x.chunk.
void next_chunk(exact_decimal &x) {
  x.chunk_next = 0;
  if (x.low == x.fraction.n) {
    fill_zeros(x.chunk, sizeof x.chunk);
    return;
  }
  const uint64_t carry = x.fraction.multiply_fraction(ten19, x.low, x.words);
  skip_low_zeros(x);
  put_19(carry, x.chunk);
}

}  // namespace

void exact_decimal_start(exact_decimal &x, const binary_value &m) {
  x.integer_next = 0;
  x.chunk_next = 19;
  x.low = 0;
  x.words = 0;
  x.fraction.set(0);
  const uint128 significand = make_uint128(m.high, m.low);
  if (m.exponent >= 0) {  // N = M x 2^e
    big_natural<exact_integer_words_max> n(significand);
    n.shift_left(m.exponent);
    convert_integer(x, n);
    return;
  }
  const int s = -m.exponent;
  const uint128 integer = s >= 128 ? uint128(0) : significand >> s;
  big_natural<2> n(integer);
  convert_integer(x, n);
  // F / 2^s = (F x 2^t) / 2^(64 words), t = 64 words - s.
  x.words = (s + 63) / 64;
  x.fraction.set(s >= 128 ? significand : significand - (integer << s));
  x.fraction.shift_left(64 * x.words - s);
  skip_low_zeros(x);
}

void exact_decimal_take(exact_decimal &x, char *out, size_t n) {
  if (x.integer_next < x.integer_count) {
    size_t k = size_t(x.integer_count - x.integer_next);
    if (k > n) k = n;
    copy_long(out, x.integer + x.integer_next, k);
    x.integer_next += int(k);
    out += k;
    n -= k;
  }
  while (n > 0) {
    if (x.chunk_next == 19) {
      if (x.low == x.fraction.n) {  // nothing but zeros from here on
        fill_zeros(out, n);
        return;
      }
      if (n >= 19) {  // a whole chunk: straight into the caller's range
        const uint64_t carry = x.fraction.multiply_fraction(ten19, x.low, x.words);
        skip_low_zeros(x);
        put_19(carry, out);
        out += 19;
        n -= 19;
        continue;
      }
      next_chunk(x);
    }
    size_t k = size_t(19 - x.chunk_next);
    if (k > n) k = n;
    copy_bytes(out, x.chunk + x.chunk_next, k);
    x.chunk_next += int(k);
    out += k;
    n -= k;
  }
}

int exact_decimal_skip_zeros(exact_decimal &x) {
  int zeros = 0;
  for (;;) {
    if (x.chunk_next == 19) next_chunk(x);
    while (x.chunk_next < 19 && x.chunk[x.chunk_next] == '0') ++x.chunk_next, ++zeros;
    if (x.chunk_next < 19) return zeros;
  }
}

bool exact_decimal_rounds_up(exact_decimal &x, char last) {
  char next;
  exact_decimal_take(x, &next, 1);
  if (next != '5') return next > '5';
  for (int i = x.integer_next; i < x.integer_count; ++i)
    if (x.integer[i] != '0') return true;
  for (int i = x.chunk_next; i < 19; ++i)
    if (x.chunk[i] != '0') return true;
  if (x.low != x.fraction.n) return true;
  return (last & 1) != 0;
}
