// binary128 values from their bit patterns: classification and decimal
// digits (io/binary128_to_decimal.cpp).
#pragma once

#include "io/binary_to_decimal.h"

// The class, sign and magnitude of a binary128 value from its 128 bits, the most significant 64 first.
unpacked_real unpack_binary128(uint64_t high, uint64_t low) QL_INTERNAL(unpack_binary128);

// The digits of the magnitude of a finite binary128 value (its sign is
// ignored), as binary_to_decimal gives them.
bool binary128_to_decimal(uint64_t high, uint64_t low, decimal_format format, int count, char *digits,
                          int *exponent) QL_INTERNAL(binary128_to_decimal);
