// The shortest decimal that reads back as the same binary value (reading
// rounds to nearest, ties to even), and of those the nearest to it.
#pragma once

#include "convert/binary_to_decimal.h"

// The decimal d1.d2...dn x 10^exponent as the integer `digits` = d1 d2 ...
// dn of n = count digits (d1 and dn not 0), for the caller to write where
// its layout puts them (decimal_digits_write).
struct shortest_result {
  uint128 digits;
  int count;
  int exponent;
};

// m: a finite nonzero magnitude M x 2^e (M below 2^113) of a format in which
// `max_digits` significant digits always read back (9, 17, 21 or 36);
// `lower_closer`: the next value below lies half as far as the next one
// above (M is the least significand of a normal binade above the lowest).
// The result has at most max_digits + 1 digits.
shortest_result shortest_decimal(const binary_value &m, bool lower_closer, int max_digits)
    QL_INTERNAL(shortest_decimal);

// shortest_decimal of an x87 extended or binary128 magnitude whose
// neighbours lie at equal distances (lower_closer false): the wide formats'
// ways alone, for a caller that knows its kind.
shortest_result shortest_wide_decimal(const binary_value &m) QL_INTERNAL(shortest_wide_decimal);
