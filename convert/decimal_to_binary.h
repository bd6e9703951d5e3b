// Decimal text to binary floating point, correctly rounded to nearest, ties
// to even, for binary32, binary64, x87 extended and binary128.
//
// The text is  [+|-] digits [. [digits]] [(e|E) [+|-] digits]  or the same
// with the digits only after the point (".5"); it is read whole, with any
// number of digits and any exponent (values beyond the kind's range give
// zero or infinity, rounded like any other value).  No locale, no
// allocation: the rare inputs that need exact arithmetic use a bounded
// buffer on the stack (10 KiB).
//
// The result is the bit pattern of the kind (convert/formats.h), never a
// host floating-point value, so that every kind exists on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/formats.h"
#include "convert/symbols.h"

// Reads text[0, len) as a decimal number of the given kind (4, 8, 10 or 16)
// into *out.  False, with *out untouched, when the text is not such a number
// as a whole or the kind is not one of the four.
bool decimal_to_binary(const char *text, size_t len, int kind, binary_bits *out)
    QL_INTERNAL(decimal_to_binary);
