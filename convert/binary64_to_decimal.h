// binary64 values from their bit patterns: classification (here) and
// decimal digits (convert/binary64_to_decimal.cpp).
#pragma once

#include "convert/binary_to_decimal.h"

// The class, sign and magnitude of a binary64 value from its 64 bits.
inline unpacked_real unpack_binary64(uint64_t bits) {
  unpacked_real v{REAL_FINITE, (bits >> 63) != 0, {0, bits & 0xFFFFFFFFFFFFFull, 0}};
  int biased = int(bits >> 52) & 0x7FF;
  if (biased == 0x7FF) {
    v.category = v.magnitude.low != 0 ? REAL_NAN : REAL_INFINITE;
  } else if (biased == 0) {
    v.category = v.magnitude.low != 0 ? REAL_FINITE : REAL_ZERO;
    v.magnitude.exponent = 1 - 1023 - 52;
  } else {
    v.magnitude.low |= 1ull << 52;  // the implicit integer bit
    v.magnitude.exponent = biased - 1023 - 52;
  }
  return v;
}

// The digits of the magnitude of a finite binary64 value (its sign is
// ignored), as binary_to_decimal gives them; false
// for infinities, NaNs and requests outside its bounds.
bool binary64_to_decimal(uint64_t bits, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(binary64_to_decimal);
