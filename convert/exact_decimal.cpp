// The exact decimal expansion: the integer part converted whole by
// division by 10^19 word by word (its digits are needed first, most
// significant first, and it has at most 258 words); the fraction F / 2^(64w)
// multiplied by 10^19 at each step, the word carried out of the top being
// the next 19 digits.  Each step adds 19 zero bits at the bottom, so F's
// lowest words fall away as zeros and the steps get cheaper; a fraction of
// a few words (any value near 1) costs a few multiplications per 19 digits.

#include "convert/exact_decimal.h"

#include "convert/digit_pairs.h"
#include "io/uint128.h"

#include <cstring>

namespace {

constexpr uint64_t ten19 = 10000000000000000000ull;  // has its top bit set
constexpr uint64_t ten19_reciprocal = 0xD83C94FB6D2AC34Aull;

// p < 10^9 as exactly 9 digits.
void put_9(uint32_t p, char *out) {
  out[0] = char('0' + p / 100000000u);
  p %= 100000000u;
  for (int i = 0; i < 4; ++i) {
    uint32_t pair = p / 1000000u;
    std::memcpy(out + 1 + 2 * i, digit_pairs.text + 2 * pair, 2);
    p = (p % 1000000u) * 100u;
  }
}

// v < 10^19 as exactly 19 digits.
void put_19(uint64_t v, char *out) {
  out[0] = char('0' + v / 1000000000000000000ull);
  v %= 1000000000000000000ull;
  put_9(uint32_t(v / 1000000000u), out + 1);
  put_9(uint32_t(v % 1000000000u), out + 10);
}

// The integer part N (n words, least significant first, destroyed) as
// decimal digits into x.integer.
void convert_integer(exact_decimal &x, uint64_t *n, int words) {
  uint64_t chunks[exact_integer_digits_max / 19 + 2];
  int count = 0;
  while (words > 0 && n[words - 1] == 0) --words;
  while (words > 0) {
    uint64_t r = 0;
    for (int i = words - 1; i >= 0; --i) n[i] = divide_normalized(r, n[i], ten19, ten19_reciprocal, &r);
    chunks[count++] = r;
    while (words > 0 && n[words - 1] == 0) --words;
  }
  if (count == 0) {
    x.integer_count = 0;
    return;
  }
  char first[19];
  put_19(chunks[count - 1], first);
  int lead = 0;
  while (first[lead] == '0') ++lead;
  std::memcpy(x.integer, first + lead, size_t(19 - lead));
  char *out = x.integer + 19 - lead;
  for (int i = count - 2; i >= 0; --i, out += 19) put_19(chunks[i], out);
  x.integer_count = int(out - x.integer);
}

// The next 19 fraction digits into x.chunk.
void next_chunk(exact_decimal &x) {
  x.chunk_next = 0;
  if (x.low == x.top) {
    std::memset(x.chunk, '0', sizeof x.chunk);
    return;
  }
  uint64_t carry = 0;
  for (int i = x.low; i < x.top; ++i) {
    uint128 t = multiply_64(x.fraction[i], ten19) + carry;
    x.fraction[i] = low64(t);
    carry = high64(t);
  }
  if (x.top < x.words) {
    if (carry != 0) x.fraction[x.top++] = carry;
    carry = 0;
  }
  while (x.low < x.top && x.fraction[x.low] == 0) ++x.low;
  while (x.top > x.low && x.fraction[x.top - 1] == 0) --x.top;
  put_19(carry, x.chunk);
}

}  // namespace

void exact_decimal_start(exact_decimal &x, const binary_value &m) {
  x.integer_next = 0;
  x.chunk_next = 19;
  x.low = x.top = x.words = 0;
  uint64_t big[exact_fraction_words_max];
  if (m.exponent >= 0) {
    // N = M x 2^e: the significand's two words shifted into place.
    int w = m.exponent / 64, r = m.exponent % 64;
    std::memset(big, 0, sizeof(uint64_t) * size_t(w + 3));
    big[w] = m.low << r;
    big[w + 1] = r == 0 ? m.high : (m.high << r | m.low >> (64 - r));
    big[w + 2] = r == 0 ? 0 : m.high >> (64 - r);
    convert_integer(x, big, w + 3);
    return;
  }
  int s = -m.exponent;
  uint128 significand = make_uint128(m.high, m.low);
  uint128 integer = s >= 128 ? uint128(0) : significand >> s;
  uint128 fraction = s >= 128 ? significand : significand - (integer << s);
  big[0] = low64(integer);
  big[1] = high64(integer);
  convert_integer(x, big, 2);
  // F / 2^s = (F x 2^t) / 2^(64 words), t = 64 words - s.
  x.words = (s + 63) / 64;
  int t = 64 * x.words - s;
  std::memset(x.fraction, 0, sizeof(uint64_t) * size_t(x.words));
  uint64_t f0 = low64(fraction), f1 = high64(fraction);
  x.fraction[0] = f0 << t;
  if (x.words > 1) x.fraction[1] = t == 0 ? f1 : (f1 << t | f0 >> (64 - t));
  if (x.words > 2) x.fraction[2] = t == 0 ? 0 : f1 >> (64 - t);
  x.top = x.words < 3 ? x.words : 3;
  while (x.low < x.top && x.fraction[x.low] == 0) ++x.low;
  while (x.top > x.low && x.fraction[x.top - 1] == 0) --x.top;
}

void exact_decimal_take(exact_decimal &x, char *out, size_t n) {
  if (x.integer_next < x.integer_count) {
    size_t k = size_t(x.integer_count - x.integer_next);
    if (k > n) k = n;
    std::memcpy(out, x.integer + x.integer_next, k);
    x.integer_next += int(k);
    out += k;
    n -= k;
  }
  while (n > 0) {
    if (x.chunk_next == 19) {
      if (x.low == x.top) {  // nothing but zeros from here on
        std::memset(out, '0', n);
        return;
      }
      next_chunk(x);
    }
    size_t k = size_t(19 - x.chunk_next);
    if (k > n) k = n;
    std::memcpy(out, x.chunk + x.chunk_next, k);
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
  if (x.integer_next < x.integer_count) return (last & 1) != 0;  // the fraction is zero too?
  for (int i = x.chunk_next; i < 19; ++i)
    if (x.chunk[i] != '0') return true;
  if (x.low != x.top) return true;
  return (last & 1) != 0;
}
