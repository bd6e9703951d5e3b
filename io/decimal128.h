// Exact decimal digits of binary floating-point values with up to 113
// significant bits: binary128, x87 extended (64 bits), binary64 and binary32.
// The digits are the exact value correctly rounded to nearest, ties to even,
// whatever the floating-point environment says.
//
// The conversion scales the value by a power of ten in exact integer
// arithmetic of at most 512 bits.  That covers magnitudes from about 1e-80
// to 1e150 (more than that for fewer digits); beyond it the functions refuse,
// and the caller takes a general conversion instead.
#pragma once

#include <cstdint>

// The value significand x 2^exponent, significand = high x 2^64 + low below
// 2^113.  A zero significand is the value zero.
struct binary_value {
  uint64_t high;
  uint64_t low;
  int exponent;
};

// The magnitude of a finite binary128 value, from its 128 bits.
inline binary_value binary128_magnitude(uint64_t high_bits, uint64_t low_bits) {
  int biased = int(high_bits >> 48) & 0x7FFF;
  uint64_t high = high_bits & 0xFFFFFFFFFFFFull;
  if (biased != 0) high |= 1ull << 48;  // the implicit integer bit
  return {high, low_bits, (biased != 0 ? biased : 1) - 16383 - 112};
}

// The magnitude of a finite x87 extended value from its 64-bit significand
// (explicit integer bit) and 15-bit biased exponent.  Exponent 0 weighs like
// exponent 1, which also gives pseudo-denormals their value.
inline binary_value extended_magnitude(uint64_t significand, int biased) {
  return {0, significand, (biased != 0 ? biased : 1) - 16383 - 63};
}

// The magnitude of a finite binary64 value from its 64 bits (a binary32
// value widens to binary64 exactly).
inline binary_value binary64_magnitude(uint64_t bits) {
  int biased = int(bits >> 52) & 0x7FF;
  uint64_t significand = bits & 0xFFFFFFFFFFFFFull;
  if (biased != 0) significand |= 1ull << 52;
  return {0, significand, (biased != 0 ? biased : 1) - 1023 - 52};
}

// Most digits either function writes.
constexpr int decimal128_max_digits = 40;

// The digits of m rounded to q >= 0 digits after the decimal point: the
// integer digits (none when the rounded value is below 1), then exactly q
// fraction digits.  Returns the number of integer digits, or -1 when the
// value lies outside the exact range or would need more than
// decimal128_max_digits digits.
int decimal128_fixed(binary_value m, int q, char *digits);

// The first s significant digits of m (1 <= s <= decimal128_max_digits) and
// the decimal exponent X with m close to D1.D2...Ds x 10^X.  A rounding
// carry to the next power of ten gives 1 and zeros, and X one higher; zero
// gives s zeros and X = 0.  False when the value lies outside the exact range
// or s is out of bounds.
bool decimal128_exponential(binary_value m, int s, char *digits, int *exponent);
