// The exact comparison that binary-to-decimal conversion falls back on when
// its scaled product lies too close to a rounding boundary to decide
// (convert/decimal_exact.cpp).
#pragma once

#include "convert/binary_to_decimal.h"
#include "convert/uint128.h"

// The sign (-1, 0, 1) of 2 x m x 10^p - twice_boundary, in exact integer
// arithmetic, for the magnitudes and exponents of convert/pow10_table.h.
int compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary)
    QL_INTERNAL(compare_scaled_exactly);
