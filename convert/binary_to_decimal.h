// Correctly rounded decimal digits of binary floating-point magnitudes, and
// of the four formats' bit patterns unpacked into them (convert/formats.h).
//
// The digits are the exact value rounded to nearest, ties to even, whatever
// the floating-point environment says: no floating-point operation is used.
#pragma once

#include "convert/formats.h"
#include "convert/symbols.h"
#include "convert/uint128.h"

#include <cstdint>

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

// The same significant digits of a nonzero m = significand x 2^exponent of
// one word, 1 <= count <= 18, written for a scientific layout: the first
// digit at out[0], the others at out[2] to out[count]; out[1] and up to four
// bytes after out[count] may be overwritten (out needs room for count + 5
// bytes).  Returns the decimal exponent.  m must lie within the range of the
// one-word formats (binary32, binary64, x87 extended: 2^-16445 <= m <
// 2^16384), where the power of ten it takes is in the table.
int binary_to_decimal_spaced(uint64_t significand, int exponent, int count, char *out)
    QL_INTERNAL(binary_to_decimal_spaced);

// The 36 significant digits of a nonzero m = (high x 2^64 + low) x 2^exponent
// in scientific layout, the one that printf's "%.35e" of the wide kinds asks
// for: the first digit at out[0], '.' at out[1], the other 35 at out[2] to
// out[36] (out needs room for those 37 bytes).  Returns the decimal exponent.
// Any significand of up to 128 bits (one-word ones are lifted to the upper
// word); the digits are binary_to_decimal's at count 36.
int binary_to_decimal_36(uint64_t high, uint64_t low, int exponent, char *out)
    QL_INTERNAL(binary_to_decimal_36);

// The digits of the magnitude of a finite value of the kind (4, 8, 10 or 16)
// from its bit pattern (its sign is ignored), as binary_to_decimal gives
// them, the decimal exponent into *exponent; false for infinities, NaNs,
// other kinds and requests outside those bounds.
bool real_to_decimal(int kind, binary_bits bits, decimal_format format, int count, char *digits,
                     int *exponent) QL_INTERNAL(real_to_decimal);

// V = m x 10^p as fixed point, for the layouts built on the same table: the
// integer part and the first 64 bits of the fraction, never above the exact
// V and below it by less than (pow10_error_units + 1) x 2^-64 = 4 x 2^-64
// (the recovered power's error, at most 3 units of 2^-64 for V < 2^127,
// and the cut).  Requires V < 2^127, a significand below 2^113 and
// pow10_min <= p <= pow10_max.
struct scaled_fixed {
  uint128 integer;
  uint64_t fraction;
};
scaled_fixed binary_times_pow10(const binary_value &m, int p) QL_INTERNAL(binary_times_pow10);

// Writes v < 10^n as exactly n <= 37 digits.
void decimal_digits_write(uint128 v, int n, char *out) QL_INTERNAL(decimal_digits_write);

