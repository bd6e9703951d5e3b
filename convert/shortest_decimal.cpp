// Shortest digits in one scaling.  The value v and the bounds of the values
// that read back as v, v- and v+ (halfway to the neighbours), are each
// multiplied by 10^k with the table of io/pow10_table.h, k chosen so that
// v x 10^k has max_digits or max_digits + 1 digits: the integers between
// the scaled bounds are then the decimals of that length that read back,
// and there is at least one (max_digits always suffice).  Dividing both
// bounds by 10 while a multiple of 10 lies between them gives the shortest
// length; the scaled v rounded to it (half to even), kept between the
// bounds, is the nearest such decimal.  The products are right to within
// 2^-64; a bound or a half within that distance of an integer is settled by
// the exact comparison of io/decimal_exact.h.

#include "convert/shortest_decimal.h"

#include "io/decimal_exact.h"
#include "io/pow10_table.h"

namespace {

binary_value from_uint128(uint128 v, int exponent) { return {high64(v), low64(v), exponent}; }

int bit_length(uint128 v) {
  return high64(v) != 0 ? 128 - __builtin_clzll(high64(v))
                        : low64(v) != 0 ? 64 - __builtin_clzll(low64(v)) : 0;
}

// floor(e x log10 2) for |e| < 2^20 (log10 2 x 2^32 rounded down).
inline int floor_log10_pow2(int e) { return int((int64_t(e) * 1292913986ll) >> 32); }

constexpr uint64_t near_units = 4;  // the product's error and truncation, in units of 2^-64

// The integers strictly above the scaled bound are wanted from `ceil`, from
// `floor` the ones below: the scaled bound's integer and whether the bound
// is an integer itself.
struct bound {
  uint128 value;
  bool integer;
};

bound ceiling(const binary_value &b, int k) {
  scaled_fixed s = binary_times_pow10(b, k);
  if (s.fraction > near_units) return {s.integer + 1, false};
  int c = compare_scaled_exactly(b, k, s.integer << 1);
  if (c > 0) return {s.integer + 1, false};
  return {s.integer, c == 0};
}

bound floor_of(const binary_value &b, int k) {
  scaled_fixed s = binary_times_pow10(b, k);
  if (s.fraction > near_units) return {s.integer, false};
  int c = compare_scaled_exactly(b, k, s.integer << 1);
  if (c < 0) return {s.integer - 1, false};
  return {s.integer, c == 0};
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
  int j = 0;
  for (;;) {
    unsigned r;
    uint128 l = divide_10(low, &r);
    l += uint128(r != 0);
    uint128 h = divide_10(high, &r);
    if (l > h) return j;
    low = l;
    high = h;
    ++j;
  }
}

}  // namespace

shortest_result shortest_decimal(const binary_value &m, bool lower_closer, int max_digits,
                                 char *digits) {
  uint128 significand = make_uint128(m.high, m.low);
  int bits = bit_length(significand);
  int k = max_digits - 1 - floor_log10_pow2(m.exponent + bits - 1);

  bound low = ceiling(from_uint128((significand << 2) - (lower_closer ? 1 : 2), m.exponent - 2), k);
  bound high = floor_of(from_uint128((significand << 2) + 2, m.exponent - 2), k);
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

  // v x 10^(k - j) rounded to nearest, ties to even.
  scaled_fixed v = binary_times_pow10(m, k - j);
  constexpr uint64_t half = 1ull << 63;
  bool up;
  if (v.fraction - half + near_units <= 2 * near_units) {
    int c = compare_scaled_exactly(m, k - j, (v.integer << 1) + 1);
    up = c > 0 || (c == 0 && (low64(v.integer) & 1));
  } else {
    up = v.fraction > half;
  }
  uint128 n = v.integer + uint128(up);
  if (n < l) n = l;
  if (n > h) n = h;
  int count = decimal_digit_count(n);
  decimal_digits_write(n, count, digits);
  return {count, count - 1 - (k - j)};
}
