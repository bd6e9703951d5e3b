// binary128 values from their bit patterns: classification (here) and
// decimal digits (convert/binary128_to_decimal.cpp).
#pragma once

#include "convert/binary_to_decimal.h"

// The class, sign and magnitude of a binary128 value from its 128 bits, the most significant 64 first.
inline unpacked_real unpack_binary128(uint64_t high, uint64_t low) {
  unpacked_real v{REAL_FINITE, (high >> 63) != 0, {high & 0xFFFFFFFFFFFFull, low, 0}};
  int biased = int(high >> 48) & 0x7FFF;
  bool fraction = (v.magnitude.high | low) != 0;
  if (biased == 0x7FFF) {
    v.category = fraction ? REAL_NAN : REAL_INFINITE;
  } else if (biased == 0) {
    v.category = fraction ? REAL_FINITE : REAL_ZERO;
    v.magnitude.exponent = 1 - 16383 - 112;
  } else {
    v.magnitude.high |= 1ull << 48;  // the implicit integer bit
    v.magnitude.exponent = biased - 16383 - 112;
  }
  return v;
}

// The digits of the magnitude of a finite binary128 value (its sign is
// ignored), as binary_to_decimal gives them; false
// for infinities, NaNs and requests outside its bounds.
bool binary128_to_decimal(uint64_t high, uint64_t low, decimal_format format, int count, char *digits,
                          int *exponent) QL_INTERNAL(binary128_to_decimal);
