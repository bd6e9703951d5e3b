// x87 extended values from their bit patterns: classification (here) and
// decimal digits (convert/extended_to_decimal.cpp).
#pragma once

#include "convert/binary_to_decimal.h"

// The class, sign and magnitude of an x87 extended value from its 64-bit significand (explicit integer bit) and its 16 bits of sign and
// exponent, the 10 bytes of the value in memory.
inline unpacked_real unpack_extended(uint64_t significand, uint16_t sign_exponent) {
  unpacked_real v{REAL_FINITE, (sign_exponent >> 15) != 0, {0, significand, 0}};
  int biased = sign_exponent & 0x7FFF;
  bool integer_bit = (significand >> 63) != 0;
  if (biased == 0x7FFF) {
    // Only the integer bit alone is an infinity; without the integer bit
    // (pseudo-infinities, pseudo-NaNs) the processor refuses the operand.
    v.category = significand == 1ull << 63 ? REAL_INFINITE : REAL_NAN;
  } else if (biased != 0 && !integer_bit) {
    v.category = REAL_NAN;  // an unnormal: refused like a NaN
  } else {
    // Exponent 0 weighs like exponent 1: denormals, and pseudo-denormals
    // (exponent 0 with the integer bit), which mean the same value.
    v.category = significand != 0 ? REAL_FINITE : REAL_ZERO;
    v.magnitude.exponent = (biased != 0 ? biased : 1) - 16383 - 63;
  }
  return v;
}

// The digits of the magnitude of a finite x87 extended value (its sign is
// ignored), as binary_to_decimal gives them; false
// for infinities, NaNs and requests outside its bounds.
bool extended_to_decimal(uint64_t significand, uint16_t sign_exponent, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(extended_to_decimal);
