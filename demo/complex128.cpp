#include "complex128.h"

#include <cstring>

namespace {

// |x|: the sign bit cleared, as fabsq does, without the library that has it.
__float128 magnitude(__float128 x) {
  unsigned char b[sizeof x];
  std::memcpy(b, &x, sizeof x);
  b[sizeof x - 1] &= 0x7F;  // little-endian: the sign bit is in the last byte
  std::memcpy(&x, b, sizeof x);
  return x;
}

}  // namespace

// The smaller part of the divisor is scaled by the larger one, so no
// intermediate overflows where the quotient does not.  The dividend's real
// part 1 is folded into the formulas; its imaginary part 0 is kept, because
// its products decide the sign of zeros and carry NaNs and infinities.
complex128 smith_reciprocal(complex128 c) {
  const __float128 zero = 0, one = 1;
  complex128 r;
  if (magnitude(c.re) < magnitude(c.im)) {  // ordered: false when either is a NaN
    __float128 ratio = c.re / c.im;
    __float128 denom = c.re * ratio + c.im;
    __float128 re_num = ratio + zero;
    __float128 im_num = ratio * zero - one;
    r.re = re_num / denom;
    r.im = im_num / denom;
  } else {
    __float128 ratio = c.im / c.re;
    __float128 denom = c.im * ratio + c.re;
    __float128 re_num = ratio * zero + one;
    __float128 im_num = zero - ratio;
    r.re = re_num / denom;
    r.im = im_num / denom;
  }
  return r;
}

complex128 complex_multiply(complex128 x, complex128 y) {
  __float128 rr = x.re * y.re;
  __float128 ii = x.im * y.im;
  __float128 ri = x.re * y.im;
  __float128 ir = x.im * y.re;
  return {rr - ii, ri + ir};
}
