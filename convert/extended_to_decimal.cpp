// x87 extended to decimal: the value unpacked from its bits, then the shared
// table-driven conversion.

#include "convert/extended_to_decimal.h"

bool extended_to_decimal(uint64_t significand, uint16_t sign_exponent, decimal_format format, int count, char *digits,
                         int *exponent) {
  unpacked_real v = unpack_extended(significand, sign_exponent);
  if (v.category != REAL_ZERO && v.category != REAL_FINITE) return false;
  decimal_result r = binary_to_decimal(v.magnitude.high, v.magnitude.low, v.magnitude.exponent,
                                       format, count, digits);
  *exponent = r.exponent;
  return r.ok;
}
