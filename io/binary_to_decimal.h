// Correctly rounded decimal digits of binary floating-point magnitudes: the
// engine that the per-format conversions (io/binary32_to_decimal.h,
// io/binary64_to_decimal.h, io/extended_to_decimal.h,
// io/binary128_to_decimal.h) unpack their bit patterns into.
//
// The digits are the exact value rounded to nearest, ties to even, whatever
// the floating-point environment says: no floating-point operation is used.
#pragma once

#include "io/uint128.h"
#include "runtime/libquadlist.h"

#include <cstdint>

// A finite magnitude significand x 2^exponent, significand = high x 2^64 +
// low below 2^113.  A zero significand is the value zero.
struct binary_value {
  uint64_t high;
  uint64_t low;
  int exponent;
};

enum real_class { REAL_ZERO, REAL_FINITE, REAL_INFINITE, REAL_NAN };

// A value unpacked from its bit pattern: class, sign bit and, for zeros and
// finite values, the magnitude.
struct unpacked_real {
  real_class category;
  bool negative;
  binary_value magnitude;
};

// What the digit count of a conversion counts.
enum decimal_format {
  DECIMAL_SIGNIFICANT,  // significant digits: d1.d2...dn x 10^exponent
  DECIMAL_FRACTION,     // digits after the decimal point
};

// Most digits a conversion writes.
constexpr int decimal_max_digits = 37;

// The decimal exponent a conversion gives, or ok false.
struct decimal_result {
  int exponent;
  bool ok;
};

// The digits of m = (high x 2^64 + low) x 2^exponent rounded to `count`
// significant digits (1 to 37) or to `count` digits after the point (0 to
// 37).
//
// Significant: exactly `count` digits, the first not 0 (zero: all 0), and
// the decimal exponent X, m close to d1.d2...dn x 10^X; a carry to the next
// power of ten gives 1 and zeros with X one higher.
//
// Fraction: the integer digits of the rounded value (none when it is below
// 1), then exactly `count` fraction digits; the exponent is the number of
// integer digits.  The rounded value must have at most decimal_max_digits
// digits.
//
// Not ok, with nothing written, for a count or a magnitude outside these
// bounds.
decimal_result binary_to_decimal(uint64_t high, uint64_t low, int exponent, decimal_format format,
                                 int count, char *digits) QL_INTERNAL(binary_to_decimal);

// V = m x 10^p as fixed point, for the layouts built on the same table: the
// integer part and the first 64 bits of the fraction, never below the exact
// V and above it by less than 2^-64.  Requires V < 2^127, a significand
// below 2^128 and pow10_min <= p <= pow10_max.
struct scaled_fixed {
  uint128 integer;
  uint64_t fraction;
};
scaled_fixed binary_times_pow10(const binary_value &m, int p) QL_INTERNAL(binary_times_pow10);

// Writes v < 10^n as exactly n <= 37 digits.
void decimal_digits_write(uint128 v, int n, char *out) QL_INTERNAL(decimal_digits_write);

// Number of decimal digits of v < 10^38, 0 for 0.
int decimal_digit_count(uint128 v) QL_INTERNAL(decimal_digit_count);
