// An exact reference for decimal to binary conversion, and exact decimal
// texts of binary values, for tests and fuzzers.  Plain big-integer
// arithmetic, slow and simple: the quotient of the decimal value by a power
// of two, bit by bit, and its remainder.
#pragma once

#include <cstdint>
#include <string>

namespace reference {

struct bits {
  uint64_t low, high;  // the layout of decimal_to_binary's binary_bits
  bool operator==(const bits &) const = default;
};

// Significand bits (integer bit included) of kind 4, 8, 10, 16.
int precision(int kind);

// The correctly rounded value (to nearest, ties to even) of a decimal text
// [+|-] digits [. digits] [e|E [+|-] digits]; false if the text is not one.
bool decimal_to_binary(const std::string &text, int kind, bits *out);

// A finite value of the kind as m x 2^e, m < 2^p, e the exponent of its last
// significand bit (so that the next value up is (m + 1) x 2^e).
struct value {
  bool negative;
  unsigned __int128 m;
  int e;
};
value decode(int kind, bits b);
bits encode(int kind, value v);  // v exactly representable (or m = 2^p)

// The exact value of h x 2^f as decimal digits D and exponent x, h x 2^f =
// D x 10^x.
struct decimal {
  std::string digits;
  int64_t exponent;
};
decimal exact_decimal(unsigned __int128 h, int f);

// D x 10^x as text with the point after `point` digits of D (0 <= point <=
// size), the exponent adjusted to keep the value.
std::string text(const decimal &d, size_t point, bool negative);

}  // namespace reference
