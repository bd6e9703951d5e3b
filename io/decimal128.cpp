// Exact binary-to-decimal conversion for values of up to 113 significant
// bits.
//
// m = M x 2^e is multiplied by 10^p (p >= 0) exactly, the product shifted by
// e bits, and the bits shifted out kept as a rounding class (exact, below,
// at or above one half).  The integer part then becomes decimal digits by
// repeated division by 10^19, and the digits are rounded, in decimal, to the
// number asked for: half to even, the class of the binary remainder counting
// as the digits beyond the last.
//
// Digits with q after the point take p = q: the integer is the answer,
// rounded once.  s significant digits take p from a lower bound of log10 m
// that may be a digit or two short, so the integer may have up to three
// digits more than s; rounding them off in decimal is exact because the
// binary remainder travels along as a class.
//
// Only 64-bit integer operations are used (a 64 x 64 -> 128-bit product is
// built from 32-bit halves where the compiler has no 128-bit type), so the
// 32-bit build produces the same digits.
#include "io/decimal128.h"

#include <cstring>

namespace {

constexpr int capacity = 8;  // limbs of the exact integers: 512 bits

// A natural number in 64-bit limbs, least significant first; `n` limbs are
// in use and the top one is not zero (n = 0 for zero).
struct natural {
  uint64_t limb[capacity];
  int n;
};

// The bits shifted out below an integer, as rounding to nearest needs them.
enum remainder { EXACT, BELOW_HALF, HALF, ABOVE_HALF };

constexpr uint64_t pow10_64[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// 10^19 has its top bit set, so it divides by a precomputed reciprocal:
// floor((2^128 - 1) / 10^19) - 2^64.
constexpr uint64_t ten19 = pow10_64[19];
constexpr uint64_t ten19_reciprocal = 0xD83C94FB6D2AC34Aull;

// Low half of a x b; the high half into *high.
inline uint64_t multiply_64(uint64_t a, uint64_t b, uint64_t *high) {
#if defined(__SIZEOF_INT128__)
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  *high = static_cast<uint64_t>(p >> 64);
  return static_cast<uint64_t>(p);
#else
  uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  *high = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return mid << 32 | (p00 & 0xFFFFFFFFu);
#endif
}

// (u1 x 2^64 + u0) / 10^19 for u1 < 10^19: the quotient, the remainder into
// *r.  Division by an invariant integer (Moeller and Granlund, 2011).
inline uint64_t divide_ten19(uint64_t u1, uint64_t u0, uint64_t *r) {
  uint64_t q1;
  uint64_t q0 = multiply_64(ten19_reciprocal, u1, &q1);
  q0 += u0;
  q1 += u1 + (q0 < u0) + 1;
  uint64_t rem = u0 - q1 * ten19;
  if (rem > q0) {
    --q1;
    rem += ten19;
  }
  if (rem >= ten19) {
    ++q1;
    rem -= ten19;
  }
  *r = rem;
  return q1;
}

void trim(natural &x) {
  while (x.n > 0 && x.limb[x.n - 1] == 0) --x.n;
}

int bit_length(uint64_t v) { return v == 0 ? 0 : 64 - __builtin_clzll(v); }

int bit_length(const natural &x) { return x.n == 0 ? 0 : 64 * (x.n - 1) + bit_length(x.limb[x.n - 1]); }

// x *= f; false when the product does not fit.
bool multiply(natural &x, uint64_t f) {
  uint64_t carry = 0;
  for (int i = 0; i < x.n; ++i) {
    uint64_t high;
    uint64_t low = multiply_64(x.limb[i], f, &high);
    low += carry;
    carry = high + (low < carry);
    x.limb[i] = low;
  }
  if (carry == 0) return true;
  if (x.n == capacity) return false;
  x.limb[x.n++] = carry;
  return true;
}

// x += 1; false when the sum does not fit.
bool increment(natural &x) {
  for (int i = 0; i < x.n; ++i)
    if (++x.limb[i] != 0) return true;
  if (x.n == capacity) return false;
  x.limb[x.n++] = 1;
  return true;
}

// x <<= s; false when the result does not fit.
bool shift_left(natural &x, int s) {
  if (x.n == 0 || s == 0) return true;
  if (bit_length(x) + s > 64 * capacity) return false;
  int words = s / 64, bits = s % 64;
  int n = x.n + words + 1 <= capacity ? x.n + words + 1 : capacity;  // the result fits
  for (int i = n - 1; i >= words; --i) {
    int from = i - words;
    uint64_t v = from < x.n ? x.limb[from] << bits : 0;
    if (bits != 0 && from >= 1 && from - 1 < x.n) v |= x.limb[from - 1] >> (64 - bits);
    x.limb[i] = v;
  }
  for (int i = 0; i < words; ++i) x.limb[i] = 0;
  x.n = n;
  trim(x);
  return true;
}

// x >>= s (s >= 1); returns the class of the bits shifted out.
remainder shift_right(natural &x, int s) {
  // The bit at s - 1 weighs one half; any bit below it makes the rest sticky.
  int half_word = (s - 1) / 64, half_bit = (s - 1) % 64;
  bool half = half_word < x.n && (x.limb[half_word] >> half_bit & 1);
  bool sticky = false;
  for (int i = 0; i < half_word && i < x.n && !sticky; ++i) sticky = x.limb[i] != 0;
  if (!sticky && half_word < x.n) sticky = (x.limb[half_word] & ((1ull << half_bit) - 1)) != 0;
  remainder rest = half ? (sticky ? ABOVE_HALF : HALF) : (sticky ? BELOW_HALF : EXACT);

  int words = s / 64, bits = s % 64;
  if (words >= x.n) {
    x.n = 0;
    return rest;
  }
  int n = x.n - words;
  for (int i = 0; i < n; ++i) {
    uint64_t v = x.limb[i + words] >> bits;
    if (bits != 0 && i + words + 1 < x.n) v |= x.limb[i + words + 1] << (64 - bits);
    x.limb[i] = v;
  }
  x.n = n;
  trim(x);
  return rest;
}

// floor(m x 10^p) for p >= 0 into y, the class of the cut-off part into
// *rest; false when the exact product does not fit.
bool scale(binary_value m, int p, natural &y, remainder *rest) {
  y.limb[0] = m.low;
  y.limb[1] = m.high;
  y.n = 2;
  trim(y);
  for (; p > 0; p -= 19)
    if (!multiply(y, pow10_64[p < 19 ? p : 19])) return false;
  if (m.exponent >= 0) {
    *rest = EXACT;
    return shift_left(y, m.exponent);
  }
  *rest = shift_right(y, -m.exponent);
  return true;
}

const char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v < 10^8 as exactly 8 digits ending at `end`, in 32-bit steps.
void put_8_digits(uint32_t v, char *end) {
  uint32_t high = v / 10000, low = v % 10000;
  std::memcpy(end - 8, digit_pairs + 2 * (high / 100), 2);
  std::memcpy(end - 6, digit_pairs + 2 * (high % 100), 2);
  std::memcpy(end - 4, digit_pairs + 2 * (low / 100), 2);
  std::memcpy(end - 2, digit_pairs + 2 * (low % 100), 2);
}

// Writes v < 10^19 as exactly 19 digits (leading zeros included) ending at
// `end`: two pieces of 8 and the top 3.
void put_19_digits(uint64_t v, char *end) {
  uint64_t upper = v / 100000000;
  put_8_digits(uint32_t(v - upper * 100000000), end);
  uint32_t top = uint32_t(upper / 100000000);
  put_8_digits(uint32_t(upper - uint64_t(top) * 100000000), end - 8);
  std::memcpy(end - 18, digit_pairs + 2 * (top % 100), 2);
  end[-19] = char('0' + top / 100);
}

// Number of decimal digits of v > 0: about bit length x log10 2, corrected.
int decimal_length(uint64_t v) {
  int t = (bit_length(v) * 1233) >> 12;
  return t + (v >= pow10_64[t]);
}

// Longest integer of the exact arithmetic in decimal digits.
constexpr int max_integer_digits = capacity * 64 * 30103 / 100000 + 1;

// Room for the digits of the longest integer, whose leading piece is written
// as 19 digits with leading zeros.
constexpr int digit_buffer_size = max_integer_digits + 19;

// The decimal digits of x (which is used up), without leading zeros, placed
// so that they end at `end`, with digit_buffer_size bytes before it; returns
// where they begin (at `end` for zero).
char *decimal_digits(natural &x, char *end) {
  while (x.n > 1 || (x.n == 1 && x.limb[0] >= ten19)) {
    uint64_t r = 0;
    for (int i = x.n - 1; i >= 0; --i) x.limb[i] = divide_ten19(r, x.limb[i], &r);
    trim(x);
    put_19_digits(r, end);
    end -= 19;
  }
  if (x.n == 0) return end;
  put_19_digits(x.limb[0], end);
  return end - decimal_length(x.limb[0]);
}

// Rounds the n >= keep >= 1 digits d (followed by a binary remainder of class
// `rest`) to their first `keep`, to nearest, ties to even.  True on a carry
// out of the first digit: d then begins with 1 and zeros.
bool round_digits(char *d, int n, int keep, remainder rest) {
  remainder cut = rest;
  if (keep < n) {
    bool tail = rest != EXACT;
    for (int i = keep + 1; i < n && !tail; ++i) tail = d[i] != '0';
    char first = d[keep];
    cut = first > '5' ? ABOVE_HALF : first < '5' ? BELOW_HALF : tail ? ABOVE_HALF : HALF;
  }
  bool odd = (d[keep - 1] - '0') & 1;
  if (!(cut == ABOVE_HALF || (cut == HALF && odd))) return false;
  for (int i = keep - 1; i >= 0; --i) {
    if (d[i] != '9') {
      ++d[i];
      return false;
    }
    d[i] = '0';
  }
  d[0] = '1';
  return true;
}

bool is_zero(binary_value m) { return m.high == 0 && m.low == 0; }

}  // namespace

int decimal128_fixed(binary_value m, int q, char *digits) {
  if (q < 0 || q > decimal128_max_digits) return -1;
  if (is_zero(m)) {
    std::memset(digits, '0', size_t(q));
    return 0;
  }
  natural y;
  remainder rest;
  if (!scale(m, q, y, &rest)) return -1;
  bool odd = y.n > 0 && (y.limb[0] & 1);
  if ((rest == ABOVE_HALF || (rest == HALF && odd)) && !increment(y)) return -1;

  char buf[digit_buffer_size];
  char *end = buf + sizeof buf;
  char *start = decimal_digits(y, end);
  int len = int(end - start);
  int integer_digits = len > q ? len - q : 0;
  if (integer_digits + q > decimal128_max_digits) return -1;
  int zeros = integer_digits + q - len;  // between the point and the first digit
  std::memset(digits, '0', size_t(zeros));
  std::memcpy(digits + zeros, start, size_t(len));
  return integer_digits;
}

bool decimal128_exponential(binary_value m, int s, char *digits, int *exponent) {
  if (s < 1 || s > decimal128_max_digits) return false;
  if (is_zero(m)) {
    std::memset(digits, '0', size_t(s));
    *exponent = 0;
    return true;
  }
  // x <= floor(log10 m): floor(log2 m) times a fraction just below log10 2
  // (78913 / 2^18) for a positive factor, just above it (78914 / 2^18) for a
  // negative one.  The integer then has s digits or up to three more.
  int64_t log2m = int64_t(m.exponent) + (m.high != 0 ? 64 + bit_length(m.high) : bit_length(m.low)) - 1;
  int x = int((log2m * (log2m >= 0 ? 78913 : 78914)) >> 18);
  int p = s - 1 - x > 0 ? s - 1 - x : 0;

  natural y;
  remainder rest;
  if (!scale(m, p, y, &rest)) return false;
  char buf[digit_buffer_size];
  char *end = buf + sizeof buf;
  char *start = decimal_digits(y, end);
  int len = int(end - start);
  if (len < s) return false;  // x was no lower bound after all
  bool carry = round_digits(start, len, s, rest);
  std::memcpy(digits, start, size_t(s));
  *exponent = len - 1 - p + (carry ? 1 : 0);
  return true;
}
