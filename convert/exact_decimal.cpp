// The exact decimal expansion: the integer part converted whole by
// division by 10^19 word by word (its digits are needed first, most
// significant first, and it has at most 256 words); the fraction F / 2^(64w)
// multiplied by 10^19 at each step, the word carried out of the top being
// the next 19 digits.  Each step adds 19 zero bits at the bottom, so F's
// lowest words fall away as zeros and the steps get cheaper; a fraction of
// a few words (any value near 1) costs a few multiplications per 19 digits.
// Both numbers are convert/big_natural.h's, on the caller's stack.
//
// The fixed layout of a value whose expansion is short (the usual ones: an
// integer part below 2^126, at most 256 fraction bits) skips that state: a
// fraction of s bits has exactly s digits, made from the fraction in a few
// words (two per product from one word), the rounding decided by what is
// left of it, and the zeros after the exact digits written in one fill.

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

typedef char zero_block __attribute__((vector_size(16)));

// `blocks` 16-byte stores of the register from `at` on.
template <int blocks>
__attribute__((always_inline)) inline void put_blocks(char *at, zero_block zeros) {
#pragma GCC unroll 16
  for (int i = 0; i < blocks; ++i) __builtin_memcpy(at + 16 * i, &zeros, 16);
}

// n bytes of '0' in 16-byte stores of one register: 256 bytes a step, then
// the last 256 (or, for fewer, the first and the last half) overlapping
// what is already written; the layer calls no C library function.
void fill_zeros(char *to, size_t n) {
  zero_block zeros = {};
  zeros += '0';
  char *const end = to + n;
  if (n >= 256) {
    for (; end - to > 256; to += 256) put_blocks<16>(to, zeros);
    put_blocks<16>(end - 256, zeros);
  } else if (n >= 128) {
    put_blocks<8>(to, zeros);
    put_blocks<8>(end - 128, zeros);
  } else if (n >= 64) {
    put_blocks<4>(to, zeros);
    put_blocks<4>(end - 64, zeros);
  } else if (n >= 32) {
    put_blocks<2>(to, zeros);
    put_blocks<2>(end - 32, zeros);
  } else if (n >= 16) {
    put_blocks<1>(to, zeros);
    put_blocks<1>(end - 16, zeros);
  } else {
    char short_zeros[16];
    __builtin_memcpy(short_zeros, &zeros, 16);
    copy_bytes(to, short_zeros, n);
  }
}

// The digits of an integer part, "0" (one digit) for zero: u | 1 has u's
// decimal length otherwise, as every power of ten past 1 is even.
template <class U>
int integer_length(U u) {
  return decimal_length(u | 1);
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
  const int lead = 19 - decimal_length(chunks[count - 1]);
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

// The short expansion's limits: fraction words, and the integer part's bits
// (below 2^126 its upper word is below 10^19, so one division splits it).
constexpr int short_fraction_words = 4;
constexpr int short_integer_bits = 126;

// u as exactly n digits (n <= 20, u < 10^n), two at a time from the end.
void put_integer(uint64_t u, int n, char *out) {
  char *p = out + n;
  for (; n >= 2; n -= 2, u /= 100) {
    p -= 2;
    __builtin_memcpy(p, digit_pairs.text + 2 * (u % 100), 2);
  }
  if (n != 0) p[-1] = char('0' + u);
}

// u as exactly n digits, n its decimal length.
void put_integer(uint128 u, int n, char *out) {
  if (n <= 19) return put_integer(low64(u), n, out);
  uint64_t rest;
  const uint64_t top = divide_normalized(high64(u), low64(u), ten19, ten19_reciprocal, &rest);
  put_integer(top, n - 19, out);
  put_19(rest, out + n - 19);
}

// A fraction of a few words, f[0 .. words - 1] / 2^(64 words), its words
// below `low` zero (low == words: the fraction is zero).
struct short_fraction {
  uint64_t f[short_fraction_words];
  int words;
  int low;

  // The fraction times c: the integer carried out returned, the fraction
  // kept.  Each factor 10^k adds k zero bits at the bottom, so the low
  // words fall away.
  uint64_t times(uint64_t c) {
    uint64_t carry = 0;
    for (int k = low; k < words; ++k) {
      const uint128 t = multiply_64(f[k], c) + carry;
      f[k] = low64(t);
      carry = high64(t);
    }
    while (low < words && f[low] == 0) ++low;
    return carry;
  }

  // Above one half, or exactly one half: the rounding of what remains.
  bool above_half() const {
    const uint64_t top = f[words - 1], half = uint64_t(1) << 63;
    return top > half || (top == half && low < words - 1);
  }
  bool is_half() const { return f[words - 1] == uint64_t(1) << 63 && low == words - 1; }
};

// The first n digits of a one-word fraction f / 2^64 into out, two per
// product: f x 100 carries the next pair out of the word and keeps the rest
// exact in it.  Returns the rest.
uint64_t one_word_digits(uint64_t f, int n, char *out) {
#pragma GCC unroll 4
  for (; n >= 2; n -= 2, out += 2) {
    const uint64_t pair = multiply_high_low(f, 100, &f);
    __builtin_memcpy(out, digit_pairs.text + 2 * pair, 2);
  }
  if (n != 0) *out = char('0' + multiply_high_low(f, 10, &f));
  return f;
}

// The first n digits of a two-word fraction (f[1] x 2^64 + f[0]) / 2^128,
// two per pair of products while the lower word has bits, then from the
// upper word alone; the rest into f.  Each factor 100 adds two zero bits
// at the bottom, so the lower word is used up after at most 64 digits.
void two_word_digits(uint64_t f[2], int n, char *out) {
  uint64_t f0 = f[0], f1 = f[1];
  auto times = [&](uint64_t c) {
    uint64_t l0, l1;
    const uint64_t h0 = multiply_high_low(f0, c, &l0);
    const uint64_t h1 = multiply_high_low(f1, c, &l1);
    unsigned char carry = 0;
    f1 = add_carry(l1, h0, &carry);
    f0 = l0;
    return h1 + carry;
  };
  for (; n >= 2 && f0 != 0; n -= 2, out += 2)
    __builtin_memcpy(out, digit_pairs.text + 2 * times(100), 2);
  if (f0 == 0) {
    f1 = one_word_digits(f1, n, out);
  } else if (n == 1) {
    *out = char('0' + times(10));
  }
  f[0] = f0;
  f[1] = f1;
}

// Up to count fraction digits of x into out, 19 at a time, stopping when
// the fraction is zero; returns how many were written.
int short_fraction_digits(short_fraction &x, int count, char *out) {
  char *p = out;
  for (int n = count; n > 0 && x.low < x.words; n -= 19, p += 19) {
    if (n < 19) {  // the last digits, the fraction after them exact
      char d[19];
      put_19(x.times(pow10_u64[n]), d);
      copy_bytes(p, d + 19 - n, size_t(n));
      return int(p + n - out);
    }
    put_19(x.times(ten19), p);
  }
  return int(p - out);
}

// The text of a short expansion once its fraction digits are made: `up`
// adds one unit of the last digit (a carry out of them goes to the integer
// part, which may gain a digit, the zeros moving up one place), the zeros
// after the `written` digits, the integer digits.  Returns the integer
// digits, or -1 without room.
template <class Integer>
int finish_fixed(Integer integer, int length, bool up, int count, int written, char *out,
                 long long room, long long tail) {
  char *fraction = out + length + 1;
  if (up) {
    char *q = fraction + count - 1;
    for (; q >= fraction && *q == '9'; --q) *q = '0';
    if (q >= fraction) {
      ++*q;
    } else {  // .99...9 became 1.00...0
      integer += 1;
      if (integer_length(integer) > length) {  // 99 became 100
        if (++length + tail > room) return -1;
        ++fraction;
        written = 0;
      }
    }
  }
  fill_zeros(fraction + written, size_t(count - written));
  put_integer(integer, length, out);
  return length;
}

// s fraction bits (1 to 64) of a one-word significand: everything in words.
int fixed_one_word(uint64_t significand, int s, int count, char *out, long long room,
                   long long tail) {
  const uint64_t integer = s == 64 ? 0 : significand >> s;
  const int length = integer_length(integer);
  if (length + tail > room) return -1;
  char *fraction = out + length + 1;
  const int written = count < s ? count : s;
  const uint64_t rest = one_word_digits(significand << (64 - s), written, fraction);
  bool up = false;
  if (rest != 0) {  // digits remain past the cut: written == count
    const uint64_t half = uint64_t(1) << 63;
    const bool odd = ((count > 0 ? fraction[count - 1] : char(integer)) & 1) != 0;
    up = rest > half || (rest == half && odd);
  }
  return finish_fixed(integer, length, up, count, written, out, room, tail);
}

}  // namespace

int exact_decimal_fixed(const binary_value &m, int count, char *out, long long room,
                        long long tail) {
  if (m.high == 0 && m.exponent < 0 && m.exponent >= -64)
    return fixed_one_word(m.low, -m.exponent, count, out, room, tail);
  const uint128 significand = make_uint128(m.high, m.low);
  const int bits = m.high != 0 ? 128 - __builtin_clzll(m.high) : 64 - __builtin_clzll(m.low | 1);
  uint128 integer = significand;
  short_fraction x{{0, 0, 0, 0}, 0, 0};
  if (m.exponent >= 0) {
    if (bits + m.exponent > short_integer_bits) return 0;
    integer <<= m.exponent;
  } else {
    const int s = -m.exponent;
    if (s > 64 * short_fraction_words) return 0;
    integer = s >= 128 ? uint128(0) : significand >> s;
    const uint128 fraction = s >= 128 ? significand : significand - (integer << s);
    // F / 2^s = (F x 2^t) / 2^(64 words), t = 64 words - s < 64; F < 2^113
    // spreads over at most three words.
    x.words = (s + 63) / 64;
    const int t = 64 * x.words - s;
    x.f[0] = low64(fraction) << t;
    x.f[1] = shift_left_pair(high64(fraction), low64(fraction), t);
    x.f[2] = t == 0 ? 0 : high64(fraction) >> (64 - t);
    while (x.low < x.words && x.f[x.low] == 0) ++x.low;
  }
  const int length = integer_length(integer);
  if (length + tail > room) return -1;
  char *fraction = out + length + 1;
  int written;
  if (x.words == 2) {  // exactly s digits
    written = count < -m.exponent ? count : -m.exponent;
    two_word_digits(x.f, written, fraction);
    x.low = x.f[0] != 0 ? 0 : x.f[1] != 0 ? 1 : 2;
  } else {
    written = short_fraction_digits(x, count, fraction);
  }
  bool up = false;
  if (written == count && x.low < x.words) {  // digits remain past the cut
    const bool odd = ((count > 0 ? fraction[count - 1] : char(low64(integer))) & 1) != 0;
    up = x.above_half() || (x.is_half() && odd);
  }
  return finish_fixed(integer, length, up, count, written, out, room, tail);
}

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
