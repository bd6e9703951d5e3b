// binary64 to decimal: edge classes, random patterns and exact ties against
// the exact reference, and the values of list editing's examples.
#include "tests/support/binary_to_decimal_check.h"

namespace {

using namespace b2d_check;

// A binary64 pattern fills the low word exactly; the cast drops whatever lies above bit 63.
bool convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  return real_to_decimal(8, {uint64_t(bits), 0}, format, n, digits, exponent);
}

// 17 digits tell any two binary64 values apart; the 53 bits again include the implicit one.
const format_case binary64{"binary64", 53, 11, 17, false, convert};

// The bound is the binary64 nearest to 0.1, a little above it: with 17 digits after the point it
// reads 10000000000000001.
TEST(Binary64ToDecimal, EdgeClasses) { check_edge_classes(binary64, 0x3FB999999999999Aull); }
TEST(Binary64ToDecimal, RandomPatterns) { check_random(binary64, count()); }
TEST(Binary64ToDecimal, ExactTiesAndNeighbours) { check_ties(binary64, count()); }

// The same through the one-word conversion of the scientific layouts.
const format_case binary64_spaced{"binary64 spaced", 53, 11, 17, false, spaced_convert<binary64_format>};
TEST(Binary64ToDecimal, SpacedDigitsForScientificLayouts) {
  check_edge_classes(binary64_spaced, 0x3FB999999999999Aull);
  check_random(binary64_spaced, count());
  check_ties(binary64_spaced, count());
}

TEST(Binary64ToDecimal, Examples) {
  struct row {
    uint64_t bits;
    decimal_format format;
    int n;
    const char *digits;
    int exponent;
  };
  // The two patterns around 10^17 are neighbours 16 apart, and both rows expect 17 for different
  // reasons: 99999999999999984 has 17 digits before the point, while 10^17 has its first digit at
  // that power. Pattern 1 is the smallest subnormal, 2^-1074.
  const row rows[] = {
      {0x3FD5555555555555ull, DECIMAL_FRACTION, 17, "33333333333333331", 0},
      {0x3FB999999999999Aull, DECIMAL_FRACTION, 17, "10000000000000001", 0},
      {0x4376345785D89FFFull, DECIMAL_FRACTION, 0, "99999999999999984", 17},
      {0x4376345785D8A000ull, DECIMAL_SIGNIFICANT, 17, "10000000000000000", 17},
      {0x7FEFFFFFFFFFFFFFull, DECIMAL_SIGNIFICANT, 17, "17976931348623157", 308},
      {0x0000000000000001ull, DECIMAL_SIGNIFICANT, 17, "49406564584124654", -324},
      {0x3EE4F8B588E368F1ull, DECIMAL_SIGNIFICANT, 17, "10000000000000001", -5},
  };
  for (const row &r : rows) {
    char got[decimal_max_digits];
    int x;
    // x starts uninitialised and the lines below read it, so a refusal has to end the test here.
    ASSERT_TRUE(real_to_decimal(8, {r.bits, 0}, r.format, r.n, got, &x));
    // For the 1/3 row x is 0, so the length is 0 + 17: no digit is written for the zero before the
    // point.
    size_t len = r.format == DECIMAL_SIGNIFICANT ? size_t(r.n) : size_t(x + r.n);
    EXPECT_EQ(std::string(got, len), r.digits) << std::hex << r.bits;
    EXPECT_EQ(x, r.exponent) << std::hex << r.bits;
  }
}

}  // namespace
