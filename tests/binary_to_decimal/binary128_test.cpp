// binary128 to decimal: edge classes, random patterns and exact ties against
// the exact reference, and the values of list editing's examples.
#include "tests/support/binary_to_decimal_check.h"

namespace {

using namespace b2d_check;

bool convert(u128 bits, decimal_format format, int n, char *digits, int *exponent) {
  return real_to_decimal(16, {uint64_t(bits), uint64_t(bits >> 64)}, format, n, digits, exponent);
}

const format_case binary128{"binary128", 113, 15, 36, false, convert};

const u128 lower_bound = u128(0x3FFB999999999999ull) << 64 | 0xA000000000000000ull;

TEST(Binary128ToDecimal, EdgeClasses) { check_edge_classes(binary128, lower_bound); }
TEST(Binary128ToDecimal, RandomPatterns) { check_random(binary128, count()); }
TEST(Binary128ToDecimal, ExactTiesAndNeighbours) { check_ties(binary128, count()); }

TEST(Binary128ToDecimal, Examples) {
  struct row {
    uint64_t high, low;
    decimal_format format;
    int n;
    const char *digits;
    int exponent;
  };
  const row rows[] = {
      {0x3FFD555555555555ull, 0x5555555555555555ull, DECIMAL_FRACTION, 36,
       "333333333333333333333333333333333317", 0},
      {0x3FFB999999999999ull, 0x9999999999999999ull, DECIMAL_SIGNIFICANT, 37,
       "9999999999999999999999999999999999278", -2},
      {0x3FFB999999999999ull, 0xA000000000000000ull, DECIMAL_FRACTION, 36,
       "100000000000000005551115123125782702", 0},
      {0x7FFEFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, DECIMAL_SIGNIFICANT, 36,
       "118973149535723176508575932662800702", 4932},
      {0, 1, DECIMAL_SIGNIFICANT, 36, "647517511943802511092443895822764655", -4966},
      {0x3FFF000000000000ull, 0, DECIMAL_FRACTION, 35, "100000000000000000000000000000000000", 1},
  };
  for (const row &r : rows) {
    char got[decimal_max_digits];
    int x;
    ASSERT_TRUE(real_to_decimal(16, {r.low, r.high}, r.format, r.n, got, &x));
    size_t len = r.format == DECIMAL_SIGNIFICANT ? size_t(r.n) : size_t(x + r.n);
    EXPECT_EQ(std::string(got, len), r.digits) << std::hex << r.high << " " << r.low;
    EXPECT_EQ(x, r.exponent);
  }
}

// Significands of two words of every length, 65 to 128 bits (beyond any
// format's 113 too: the conversion takes any two words), at significant
// digit counts 1 to 37, then one 128-bit significand at 20 exponents: the
// exponent estimate reads the bits after the leading one with a
// double-word shift whose count must stay below 64.
TEST(Binary128ToDecimal, TwoWordSignificandsOfEveryLength) {
  std::mt19937_64 rng(seed() + 2);
  for (int bits = 65; bits <= 129; ++bits) {
    for (int i = 0; i < 20; ++i) {
      u128 sig = u128(1) << 127 | ~uint64_t(0);
      int e = -140 + i, s = 37;
      if (bits <= 128) {
        sig = (u128(rng()) << 64 | rng()) >> (128 - bits) | u128(1) << (bits - 1);
        e = std::uniform_int_distribution<int>(-400, 300)(rng) - bits;
        s = i == 0 ? 37 : std::uniform_int_distribution<int>(1, 37)(rng);
      }
      // else 2^127 + 2^64 - 1, at 20 exponents in a row: only zeros after the leading one
      // in the upper word, only ones in the lower; a shift count of 64 would read the
      // lower word and take the value for nearly twice its size
      char got[decimal_max_digits];
      decimal_result r =
          binary_to_decimal(uint64_t(sig >> 64), uint64_t(sig), e, DECIMAL_SIGNIFICANT, s, got);
      exact::digits want = exact::significant(sig, e, s);
      ASSERT_TRUE(r.ok) << bits << " bits, 2^" << e;
      EXPECT_EQ(std::string(got, size_t(s)), want.text) << bits << " bits, 2^" << e << ", " << s;
      EXPECT_EQ(r.exponent, want.exponent) << bits << " bits, 2^" << e << ", " << s;
    }
  }
}

}  // namespace
