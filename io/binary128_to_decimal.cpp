// binary128 to decimal: the value unpacked from its bits, then the shared
// table-driven conversion.

#include "io/binary128_to_decimal.h"

// Splits the bit pattern into sign, class and integer significand, which the conversion below uses
// to turn away infinities and NaNs.
unpacked_real unpack_binary128(uint64_t high, uint64_t low) {
  unpacked_real v{REAL_FINITE, (high >> 63) != 0, {high & 0xFFFFFFFFFFFFull, low, 0}};
  int biased = int(high >> 48) & 0x7FFF;
  bool fraction = (v.magnitude.high | low) != 0;
  if (biased == 0x7FFF) {
    v.category = fraction ? REAL_NAN : REAL_INFINITE;
  } else if (biased == 0) {
    v.category = fraction ? REAL_FINITE : REAL_ZERO;
    // Subnormals take the exponent of biased 1 without the integer bit, so low = 1 alone means
    // 2^-16494.
    v.magnitude.exponent = 1 - 16383 - 112;
  } else {
    v.magnitude.high |= 1ull << 48;  // the implicit integer bit
    // The 112 makes the significand an integer: 1.0, biased 16383, becomes 2^112 x 2^-112.
    v.magnitude.exponent = biased - 16383 - 112;
  }
  return v;
}

bool binary128_to_decimal(uint64_t high, uint64_t low, decimal_format format, int count, char *digits,
                          int *exponent) {
  unpacked_real v = unpack_binary128(high, low);
  // Returns before digits or *exponent is written.
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  return binary_to_decimal(v.magnitude, format, count, digits, exponent);
}
