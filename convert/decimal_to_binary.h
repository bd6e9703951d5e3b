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

// How a number read from the start of a text may end, as flags: with an
// exponent, and without one (an 'e' then ends the number).
enum number_ending { with_exponent = 1, without_exponent = 2 };

// The quick reading of the decimal number at the start of [first, last),
// its sign already taken (`negative`), in the usual form (the exponent as
// `ending` allows or needs it)
//     digits [. [digits]] [(e|E) [+|-] digits]   or   . digits
// as the longest such prefix: an exponent marker without digits behind it
// ends the number before it.  The end of the number, with *out set, when it
// has at most 19 significant digits (two such runs, some 35 to 38 digits,
// for kinds 10 and 16), one product decides its rounding and the result is
// zero or a normal finite value above the smallest one.  Null, with *out
// untouched, for every other text and value: decimal_to_binary then reads
// it the general way.  Never reads a byte at or past `last`.
const char *read_plain_decimal(const char *first, const char *last, int kind, bool negative,
                               int ending, binary_bits *out) QL_INTERNAL(read_plain_decimal);
