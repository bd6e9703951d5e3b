// binary32 values from their bit patterns: classification (here) and
// decimal digits (convert/binary32_to_decimal.cpp).
#pragma once

#include "convert/binary_to_decimal.h"

// The class, sign and magnitude of a binary32 value from its 32 bits.
inline unpacked_real unpack_binary32(uint32_t bits) {
  unpacked_real v{REAL_FINITE, (bits >> 31) != 0, {0, bits & 0x7FFFFFu, 0}};
  int biased = int(bits >> 23) & 0xFF;
  if (biased == 0xFF) {
    v.category = v.magnitude.low != 0 ? REAL_NAN : REAL_INFINITE;
  } else if (biased == 0) {
    v.category = v.magnitude.low != 0 ? REAL_FINITE : REAL_ZERO;
    v.magnitude.exponent = 1 - 127 - 23;
  } else {
    v.magnitude.low |= 1u << 23;  // the implicit integer bit
    v.magnitude.exponent = biased - 127 - 23;
  }
  return v;
}

// The digits of the magnitude of a finite binary32 value (its sign is
// ignored), as binary_to_decimal gives them; false
// for infinities, NaNs and requests outside its bounds.
bool binary32_to_decimal(uint32_t bits, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(binary32_to_decimal);
