// The pieces of the scientific layout that printf's usual conversion
// inlines as well as io/real_chars.cpp: the digits of a wide kind (x87,
// binary128) at a precision of up to 36 straight into place around the
// point, and the exponent from the pair table (convert/digit_pairs.h).
#pragma once

#include "convert/binary_to_decimal.h"
#include "convert/digit_pairs.h"
#include "convert/formats.h"

// count <= decimal_max_digits significant digits of a nonzero magnitude
// (high x 2^64 + low) x 2^exponent (of any kind: its decimal exponent below
// 10^4) in scientific layout, at out with room for count + 7 bytes: the
// digits one byte on, the first then moved before the point (without a
// point, the exponent's first byte falls on the place of the point); no
// room checks.
__attribute__((always_inline)) inline char *scientific_digits(uint64_t high, uint64_t low,
                                                              int exponent, int count, bool point,
                                                              char e, char *out) {
  char *const end = out + count + point;
  if (count == 36 && point)  // "%.35e", the usual request of the wide kinds
    return put_exponent_short(end, binary_to_decimal_36(high, low, exponent, out), e);
  const int x = binary_to_decimal(high, low, exponent, DECIMAL_SIGNIFICANT, count, out + 1).exponent;
  out[0] = out[1];
  out[1] = '.';
  return put_exponent_short(end, x, e);
}

// The value of the wide kind f (x87, binary128) at `value` in scientific
// layout at a precision without '#', e the exponent's letter, into
// [first, last), when it is finite and nonzero, the precision at most 36 and
// the range has room for the longest text (a sign, 37 digits, the point and
// six bytes of exponent); else nullptr, with nothing written, for the
// general way.
template <const real_format &f>
__attribute__((always_inline)) inline char *wide_scientific_usual(char *first, char *last,
                                                                  const void *value, int precision,
                                                                  char e) {
  const unpacked_real u = unpack(f, load_real(f, value));
  char *const out = first + u.negative;
  constexpr long longest = 1 + decimal_max_digits + 1 + 6;  // no more to check when the range holds it
  if (u.category != REAL_FINITE || unsigned(precision) >= unsigned(decimal_max_digits) ||
      (last - first < longest && last - out < precision + 8))
    return nullptr;
  *first = '-';  // a positive value's first digit takes its place
  const binary_value &m = u.magnitude;
  return scientific_digits(m.high, m.low, m.exponent, precision + 1, precision > 0, e, out);
}
