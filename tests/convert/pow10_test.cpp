// The recovered powers of ten against exact big integers, for every exponent
// the conversions use: P <= 10^p / 2^b < P + pow10_error_units, P exact for
// 0 <= p <= pow10_exact_max, and 2^191 <= P < 2^192.
#include "convert/pow10_table.h"
#include "tests/support/exact_decimal.h"

#include <gtest/gtest.h>

namespace {

using exact::natural;

natural from_words(const uint64_t w[3], uint64_t add) {
  natural n(exact::u128(w[1]) << 64 | w[0]);
  natural top(w[2]);
  top.shift_left(128);
  n.add(top);
  n.add(natural(add));
  return n;
}

// x times the natural y.
natural times(const natural &x, const natural &y) {
  natural sum;
  for (size_t i = 0; i < y.w.size(); ++i) {
    natural part = x;
    part.times(y.w[i]).shift_left(int(64 * i));
    sum.add(part);
  }
  return sum;
}

struct bounds {
  natural low, high;  // P and P + pow10_error_units
  int b;
};

bounds recovered(int p) {
  pow10_192 P = pow10_significand(p);
  return {from_words(P.w, 0), from_words(P.w, pow10_error_units), floor_log2_pow10(p) - 191};
}

void check(int p, int c_low, int c_high) {
  EXPECT_LE(c_low, 0) << "P above 10^" << p;
  EXPECT_GT(c_high, 0) << "P + error at or below 10^" << p;
  if (p >= 0 && p <= pow10_exact_max) EXPECT_EQ(c_low, 0) << "10^" << p << " not exact";
}

TEST(Pow10, NonNegativeExponents) {
  natural ten_p(1);  // 10^p
  for (int p = 0; p <= pow10_max; ++p, ten_p.times(10)) {
    bounds r = recovered(p);
    ASSERT_EQ(r.low.bits(), 192) << p;
    // P x 2^b against 10^p: the side with the negative power of two shifted.
    natural lo = r.low, hi = r.high, v = ten_p;
    if (r.b >= 0) {
      lo.shift_left(r.b);
      hi.shift_left(r.b);
    } else {
      v.shift_left(-r.b);
    }
    check(p, compare(lo, v), compare(hi, v));
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(Pow10, NegativeExponents) {
  natural ten_n(10);  // 10^-p
  for (int p = -1; p >= pow10_min; --p, ten_n.times(10)) {
    bounds r = recovered(p);
    ASSERT_EQ(r.low.bits(), 192) << p;
    // P x 2^b <= 10^p  <=>  P x 10^-p <= 2^-b (b < 0 here).
    natural two(1);
    two.shift_left(-r.b);
    check(p, compare(times(r.low, ten_n), two), compare(times(r.high, ten_n), two));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
