// binary32 to decimal: the value unpacked from its bits, then the shared
// table-driven conversion.

#include "io/binary32_to_decimal.h"

unpacked_real unpack_binary32(uint32_t bits) {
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

bool binary32_to_decimal(uint32_t bits, decimal_format format, int count, char *digits,
                         int *exponent) {
  unpacked_real v = unpack_binary32(bits);
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  return binary_to_decimal(v.magnitude, format, count, digits, exponent);
}
