// The shortest decimal that reads back as the same binary value (reading
// rounds to nearest, ties to even), and of those the nearest to it.
#pragma once

#include "convert/binary_to_decimal.h"

// Digits d1 d2 ... dn (n = count, d1 and dn not 0) of the value
// d1.d2...dn x 10^exponent.
struct shortest_result {
  int count;
  int exponent;
};

// m: a finite nonzero magnitude M x 2^e (M below 2^113) of a format in which
// `max_digits` significant digits always read back (9, 17, 21 or 36);
// `lower_closer`: the next value below lies half as far as the next one
// above (M is the least significand of a normal binade above the lowest).
// At most max_digits + 1 digits are written.
shortest_result shortest_decimal(const binary_value &m, bool lower_closer, int max_digits,
                                 char *digits) QL_INTERNAL(shortest_decimal);
