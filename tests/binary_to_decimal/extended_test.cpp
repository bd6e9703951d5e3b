// x87 extended to decimal from the 80-bit pattern alone: edge classes,
// random patterns and exact ties against the exact reference, and the
// encodings that have no x87 meaning as a number.
#include "tests/support/binary_to_decimal_check.h"

namespace {

using namespace b2d_check;

bool convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  return real_to_decimal(10, {uint64_t(bits), uint64_t(bits >> 64)}, format, n, digits, exponent);
}

const format_case extended{"x87 extended", 64, 15, 21, true, convert};

// The binary64 value nearest to 0.1, widened: the lower bound of F layout.
const u128 lower_bound = u128(0x3FFB) << 64 | 0xCCCCCCCCCCCCD000ull;

TEST(ExtendedToDecimal, EdgeClasses) { check_edge_classes(extended, lower_bound); }
TEST(ExtendedToDecimal, RandomPatterns) { check_random(extended, count()); }
TEST(ExtendedToDecimal, ExactTiesAndNeighbours) { check_ties(extended, count()); }

// The same through the one-word conversion of the scientific layouts, with
// 17 and 18 digits in place of list editing's 21 and 22, which it does not
// serve.
const format_case extended_spaced{"x87 extended spaced", 64, 15, 17, true, spaced_convert<extended_format>};
TEST(ExtendedToDecimal, SpacedDigitsForScientificLayouts) {
  check_edge_classes(extended_spaced, lower_bound);
  check_random(extended_spaced, count());
  check_ties(extended_spaced, count());
}

// The same through the conversion of printf's "%.35Le" (its significand
// lifted to the upper word), with 35 and 36 digits.
const format_case extended_36{"x87 extended %.35Le", 64, 15, 35, true, scientific_36_convert<extended_format>};
TEST(ExtendedToDecimal, ThirtySixDigitsForScientificLayout) {
  check_edge_classes(extended_36, lower_bound);
  check_random(extended_36, count());
  check_ties(extended_36, count());
}

TEST(ExtendedToDecimal, UnpacksEveryEncoding) {
  struct row {
    uint16_t sign_exponent;
    uint64_t significand;
    real_class category;
  };
  const row rows[] = {
      {0x0000, 0, REAL_ZERO},
      {0x8000, 0, REAL_ZERO},
      {0x0000, 1, REAL_FINITE},                       // smallest denormal
      {0x0000, 0x8000000000000000ull, REAL_FINITE},   // pseudo-denormal
      {0x3FFF, 0x8000000000000000ull, REAL_FINITE},   // 1
      {0x3FFF, 0x4000000000000000ull, REAL_NAN},      // unnormal
      {0x7FFF, 0x8000000000000000ull, REAL_INFINITE},
      {0xFFFF, 0x8000000000000000ull, REAL_INFINITE},
      {0x7FFF, 0xC000000000000000ull, REAL_NAN},
      {0x7FFF, 0x0000000000000000ull, REAL_NAN},      // pseudo-infinity
      {0x7FFF, 0x4000000000000000ull, REAL_NAN},      // pseudo-NaN
  };
  for (const row &r : rows) {
    unpacked_real v = unpack(extended_format, {r.significand, r.sign_exponent});
    EXPECT_EQ(v.category, r.category) << std::hex << r.sign_exponent << " " << r.significand;
    EXPECT_EQ(v.negative, (r.sign_exponent >> 15) != 0);
  }
  // A pseudo-denormal means the same value as the normal of exponent 1.
  char a[decimal_max_digits], b[decimal_max_digits];
  int xa, xb;
  ASSERT_TRUE(real_to_decimal(10, {0x8000000000000000ull, 0x0000}, DECIMAL_SIGNIFICANT, 21, a, &xa));
  ASSERT_TRUE(real_to_decimal(10, {0x8000000000000000ull, 0x0001}, DECIMAL_SIGNIFICANT, 21, b, &xb));
  EXPECT_EQ(std::string(a, 21), std::string(b, 21));
  EXPECT_EQ(xa, xb);
  EXPECT_EQ(xa, -4932);
}

}  // namespace
