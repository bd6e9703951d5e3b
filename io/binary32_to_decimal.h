// binary32 values from their bit patterns: classification and decimal
// digits (io/binary32_to_decimal.cpp).
#pragma once

#include "io/binary_to_decimal.h"

// The class, sign and magnitude of a binary32 value from its 32 bits.
unpacked_real unpack_binary32(uint32_t bits) QL_INTERNAL(unpack_binary32);

// The digits of the magnitude of a finite binary32 value (its sign is
// ignored), as binary_to_decimal gives them.
bool binary32_to_decimal(uint32_t bits, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(binary32_to_decimal);
