#include "complex128.h"

#include "convert/real_formats.h"

// The smaller part of the divisor is scaled by the larger one, so no
// intermediate overflows where the quotient does not.  The dividend's real
// part 1 is folded into the formulas; its imaginary part 0 is kept, because
// its products decide the sign of zeros and carry NaNs and infinities.
complex128 smith_reciprocal(complex128 c) {
  const binary128_t zero = 0, one = 1;
  complex128 r;
  if (binary128_abs(c.re) < binary128_abs(c.im)) {  // ordered: false when either is a NaN
    binary128_t ratio = c.re / c.im;
    binary128_t denom = c.re * ratio + c.im;
    binary128_t re_num = ratio + zero;
    binary128_t im_num = ratio * zero - one;
    r.re = re_num / denom;
    r.im = im_num / denom;
  } else {
    binary128_t ratio = c.im / c.re;
    binary128_t denom = c.im * ratio + c.re;
    binary128_t re_num = ratio * zero + one;
    binary128_t im_num = zero - ratio;
    r.re = re_num / denom;
    r.im = im_num / denom;
  }
  return r;
}

complex128 complex_multiply(complex128 x, complex128 y) {
  binary128_t rr = x.re * y.re;
  binary128_t ii = x.im * y.im;
  binary128_t ri = x.re * y.im;
  binary128_t ir = x.im * y.re;
  return {rr - ii, ri + ir};
}
