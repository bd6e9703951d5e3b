// The exact comparison of 2 x m x 10^p with an integer, for the rare values
// the table-driven conversion cannot decide.
//
// m x 10^p = M x 2^e x 5^p x 2^p.  The power of five goes to the side it
// multiplies (M for p >= 0, the boundary for p < 0), the power of two is left
// to compare_scaled, which compares lengths first and shifts only a side as
// long as the other.  Slow (thousands of instructions for large |p|) and
// exact.

#include "convert/decimal_exact.h"

#include "convert/big_natural.h"

namespace {

// The longest side: M x 5^p < 2^113 x 5^5003, or the boundary (below 2^128)
// times 5^4967, each under 11,730 bits, so 184 words; a side shifted to the
// other's length is no longer.  One word more for the shift's spare word.
constexpr int capacity = 192;
static_assert((113 + int64_t(pow10_max) * 2322 / 1000 + 1) / 64 + 2 < capacity);
static_assert((128 + int64_t(-pow10_min) * 2322 / 1000 + 1) / 64 + 2 < capacity);

}  // namespace

int compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary) {
  big_natural<capacity> left(make_uint128(m.high, m.low)), right(twice_boundary);
  if (p >= 0)
    left.multiply_pow5(p);  // M x 5^p x 2^(e + p + 1) against the boundary
  else
    right.multiply_pow5(-p);  // M x 2^(e + 1 + p) against the boundary x 5^-p
  return compare_scaled(left, int64_t(m.exponent) + p + 1, right);
}
