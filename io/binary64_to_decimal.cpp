// binary64 to decimal: the value unpacked from its bits, then the shared
// table-driven conversion.

#include "io/binary64_to_decimal.h"

unpacked_real unpack_binary64(uint64_t bits) {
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

bool binary64_to_decimal(uint64_t bits, decimal_format format, int count, char *digits,
                         int *exponent) {
  unpacked_real v = unpack_binary64(bits);
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  return binary_to_decimal(v.magnitude, format, count, digits, exponent);
}
