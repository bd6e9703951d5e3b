// The exact slow path on its own: 2 x m x 10^p against the integers just
// below and above it, over the whole range of exponents, for inexact values
// and for exact ones (where the comparison must say equal).
#include "convert/decimal_exact.h"
#include "tests/support/binary_to_decimal_check.h"

namespace {

using namespace b2d_check;

// floor(2 x sig x 2^e x 10^p) and whether it is exact.
u128 floor_twice(u128 sig, int e, int p, bool *exact_value) {
  exact::natural num, den, rest;
  exact::fraction(sig, e + 1, p, &num, &den);
  u128 q = exact::divide(num, den, &rest);
  *exact_value = rest.zero();
  return q;
}

uint128 to_uint128(u128 v) { return make_uint128(uint64_t(v >> 64), uint64_t(v)); }

TEST(DecimalExact, AgainstTheNeighbouringIntegers) {
  std::mt19937_64 rng(seed() + 2);
  long exact_seen = 0;
  for (long i = 0; i < count() / 4; ++i) {
    // A binary128 magnitude anywhere in the range, p so that V has 1 to 37
    // digits; every fourth one an integer multiple of a power of 10 (exact).
    int bits = std::uniform_int_distribution<int>(1, 113)(rng);
    u128 sig = (u128(rng()) << 64 | rng()) >> (128 - bits) | u128(1) << (bits - 1);
    int e = std::uniform_int_distribution<int>(-16494, 16271)(rng);
    if (i % 4 == 0) e = std::uniform_int_distribution<int>(-40, 40)(rng);
    int x = exact::decimal_exponent(sig, e);
    int p = std::uniform_int_distribution<int>(0, 36)(rng) - x;
    if (p < -4931 || p > 5002) continue;
    bool is_exact;
    u128 b = floor_twice(sig, e, p, &is_exact);
    binary_value m{uint64_t(sig >> 64), uint64_t(sig), e};
    exact_seen += is_exact;
    ASSERT_EQ(compare_scaled_exactly(m, p, to_uint128(b)), is_exact ? 0 : 1)
        << hex(sig) << " e=" << e << " p=" << p;
    ASSERT_EQ(compare_scaled_exactly(m, p, to_uint128(b + 1)), -1)
        << hex(sig) << " e=" << e << " p=" << p;
    if (b > 0) ASSERT_EQ(compare_scaled_exactly(m, p, to_uint128(b - 1)), 1);
  }
  EXPECT_GT(exact_seen, 0);
}

}  // namespace
