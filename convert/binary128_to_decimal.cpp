// binary128 to decimal: the value unpacked from its bits, then the shared
// table-driven conversion.

#include "convert/binary128_to_decimal.h"

bool binary128_to_decimal(uint64_t high, uint64_t low, decimal_format format, int count, char *digits,
                          int *exponent) {
  unpacked_real v = unpack_binary128(high, low);
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  decimal_result r = binary_to_decimal(v.magnitude.high, v.magnitude.low, v.magnitude.exponent,
                                       format, count, digits);
  *exponent = r.exponent;
  return r.ok;
}
