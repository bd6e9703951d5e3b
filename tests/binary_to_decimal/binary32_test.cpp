// binary32 to decimal: edge classes, random patterns and exact ties against
// the exact reference, and the values of list editing's examples.
#include "tests/support/binary_to_decimal_check.h"

namespace {

using namespace b2d_check;

// Adapts real_to_decimal to the signature that format_case takes. The words go low first, so a
// 32-bit pattern fits the first one and the second is 0.
bool convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  return real_to_decimal(4, {uint64_t(bits), 0}, format, n, digits, exponent);
}

// The 24 significand bits count the implicit leading one, and 9 digits are enough to tell any two
// binary32 values apart.
const format_case binary32{"binary32", 24, 8, 9, false, convert};

// 0x3DCCCCCD is the binary32 nearest to 0.1 and lies just above it; its neighbour 0x3DCCCCCC is
// already below, as its row in Examples shows.
TEST(Binary32ToDecimal, EdgeClasses) { check_edge_classes(binary32, 0x3DCCCCCD); }
TEST(Binary32ToDecimal, RandomPatterns) { check_random(binary32, count()); }
TEST(Binary32ToDecimal, ExactTiesAndNeighbours) { check_ties(binary32, count()); }

// The same through the one-word conversion of the scientific layouts.
const format_case binary32_spaced{"binary32 spaced", 24, 8, 9, false, spaced_convert<binary32_format>};
TEST(Binary32ToDecimal, SpacedDigitsForScientificLayouts) {
  check_edge_classes(binary32_spaced, 0x3DCCCCCD);
  check_random(binary32_spaced, count());
  check_ties(binary32_spaced, count());
}

// The expected digits are written out, so this test does not lean on the exact reference.
TEST(Binary32ToDecimal, Examples) {
  struct row {
    uint32_t bits;
    decimal_format format;
    int n;
    const char *digits;
    int exponent;
  };
  const row rows[] = {
      {0x4996B439, DECIMAL_FRACTION, 2, "123456712", 7},     // 1234567.125, a tie: even
      {0x4996B43B, DECIMAL_FRACTION, 2, "123456738", 7},     // 1234567.375, a tie: up
      {0x3C280000, DECIMAL_SIGNIFICANT, 9, "102539062", -2},  // 21/2048, a tie
      {0x7F7FFFFF, DECIMAL_SIGNIFICANT, 9, "340282347", 38},
      {0x00000001, DECIMAL_SIGNIFICANT, 9, "140129846", -45},
      {0x3DCCCCCC, DECIMAL_SIGNIFICANT, 9, "999999940", -2},
      {0x4E6E6B27, DECIMAL_FRACTION, 0, "999999936", 9},
      {0x00000000, DECIMAL_SIGNIFICANT, 9, "000000000", 0},
  };
  for (const row &r : rows) {
    char got[decimal_max_digits];
    int x;
    ASSERT_TRUE(real_to_decimal(4, {r.bits, 0}, r.format, r.n, got, &x));
    // The exponent differs in meaning between the formats. For DECIMAL_FRACTION it counts the
    // digits before the point, so 1234567.125 with n = 2 gives 7 + 2 = 9 digits; for
    // DECIMAL_SIGNIFICANT it is the power of ten of the first digit, and the length is n.
    size_t len = r.format == DECIMAL_SIGNIFICANT ? size_t(r.n) : size_t(x + r.n);
    EXPECT_EQ(std::string(got, len), r.digits) << std::hex << r.bits;
    EXPECT_EQ(x, r.exponent) << std::hex << r.bits;
  }
}

TEST(Binary32ToDecimal, RefusesInfinitiesNaNsAndCountsOutOfRange) {
  char got[decimal_max_digits];
  int x;
  // Both patterns have an exponent field of all ones: plus infinity, then a NaN with its sign bit
  // set.
  EXPECT_FALSE(real_to_decimal(4, {0x7F800000, 0}, DECIMAL_SIGNIFICANT, 9, got, &x));
  EXPECT_FALSE(real_to_decimal(4, {0xFFC00000, 0}, DECIMAL_SIGNIFICANT, 9, got, &x));
  // The value is 1, so just the count can cause the refusal: 0 and 38 lie right outside 1 to 37.
  EXPECT_FALSE(real_to_decimal(4, {0x3F800000, 0}, DECIMAL_SIGNIFICANT, 0, got, &x));
  EXPECT_FALSE(real_to_decimal(4, {0x3F800000, 0}, DECIMAL_SIGNIFICANT, 38, got, &x));
  EXPECT_FALSE(real_to_decimal(4, {0x3F800000, 0}, DECIMAL_FRACTION, -1, got, &x));
  // 3.4e38 with 9 digits after the point: more than 38 digits
  EXPECT_FALSE(real_to_decimal(4, {0x7F7FFFFF, 0}, DECIMAL_FRACTION, 9, got, &x));
  EXPECT_FALSE(real_to_decimal(4, {0xBF800000, 0}, DECIMAL_FRACTION, 37, got, &x));  // 38 digits
  EXPECT_TRUE(real_to_decimal(4, {0xBF800000, 0}, DECIMAL_FRACTION, 36, got, &x));  // -1: sign ignored
  // One digit stands before the point, hence 1 and not the power 0.
  EXPECT_EQ(x, 1);
}

}  // namespace
