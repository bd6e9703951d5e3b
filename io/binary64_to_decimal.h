// binary64 values from their bit patterns: classification and decimal
// digits (io/binary64_to_decimal.cpp).
#pragma once

#include "io/binary_to_decimal.h"

// The class, sign and magnitude of a binary64 value from its 64 bits.
unpacked_real unpack_binary64(uint64_t bits) QL_INTERNAL(unpack_binary64);

// The digits of the magnitude of a finite binary64 value (its sign is
// ignored), as binary_to_decimal gives them.
bool binary64_to_decimal(uint64_t bits, decimal_format format, int count, char *digits,
                         int *exponent) QL_INTERNAL(binary64_to_decimal);
