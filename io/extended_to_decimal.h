// x87 extended values from their bit patterns: classification and decimal
// digits (io/extended_to_decimal.cpp).
#pragma once

#include "io/binary_to_decimal.h"

// The class, sign and magnitude of an x87 extended value from its 64-bit significand (explicit integer bit) and its 16 bits of sign and
// exponent, the 10 bytes of the value in memory.
unpacked_real unpack_extended(uint64_t significand, uint16_t sign_exponent) QL_INTERNAL(unpack_extended);

// The digits of the magnitude of a finite x87 extended value (its sign is
// ignored), as binary_to_decimal gives them.
bool extended_to_decimal(uint64_t significand, uint16_t sign_exponent, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(extended_to_decimal);
