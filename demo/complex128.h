// Complex binary128 arithmetic of the demonstration, each step one correctly
// rounded binary128 operation in the order written (this code is built
// without fused multiply-adds).
#pragma once

#include "convert/real_formats.h"

struct complex128 {
  binary128_t re, im;  // in memory: real part, then imaginary part
};

// (1, 0) / c by Smith's algorithm.
complex128 smith_reciprocal(complex128 c);

// x * y from four separately rounded products, with no recovery from NaNs.
complex128 complex_multiply(complex128 x, complex128 y);
