/* The demonstration's 13 records written the plain C way: the same values,
   computed the same way at run time, laid out with quadmath_snprintf and
   snprintf and printed with printf.  The start-up benchmark counts the
   instructions it executes beside those of quaddemo.  */
#include "list_fields.h"

/* Volatile inputs keep the compiler from folding the run-time arithmetic.  */
static volatile __float128 one_in = 1;
static volatile __float128 three_in = 3;
static volatile double three_d_in = 3;

/* (a + b i) / (c + d i), Smith's range-reduced division.  */
static void smith_divide(__float128 a, __float128 b, __float128 c, __float128 d, __float128 *re,
                         __float128 *im) {
  if (fabsq(c) < fabsq(d)) {
    __float128 ratio = c / d;
    __float128 denom = c * ratio + d;
    *re = (a * ratio + b) / denom;
    *im = (b * ratio - a) / denom;
  } else {
    __float128 ratio = d / c;
    __float128 denom = d * ratio + c;
    *re = (b * ratio + a) / denom;
    *im = (b - a * ratio) / denom;
  }
}

static const char *r16(char *buf, __float128 x) {
  buf[lf_real(buf, &lf_r16, x, 1)] = '\0';
  return buf;
}

int main(void) {
  char f1[64], f2[64], c[128];
  __float128 one_q = one_in;
  __float128 third_q = 0x1.5555555555555555555555555555p-2Q;
  __float128 three_q = one_q * three_in;
  float three_s = (float)(three_q / one_q);
  double three_d = three_d_in;
  double third_d = 1 / three_d;
  double product_d = three_d * third_d;
  __float128 z_re = one_in, z_im = three_in;
  __float128 inv_re, inv_im;
  smith_divide(1, 0, z_re, z_im, &inv_re, &inv_im);
  __float128 prod_re = z_re * inv_re - z_im * inv_im;
  __float128 prod_im = z_re * inv_im + z_im * inv_re;

  printf(" %s %s\r\n", "1/3?", r16(f1, third_q));
  printf(" %s %s\r\n", "1.0?", r16(f1, one_q));
  printf(" %s %s\r\n", "3.0?", r16(f1, three_q));
  f1[lf_real(f1, &lf_r4, three_s, 0)] = '\0';
  printf(" %s %s\r\n", "3.0?", f1);
  printf(" %s %s\r\n", "3.0?", r16(f1, third_q));
  printf("\r\n");
  f1[lf_real(f1, &lf_r8, three_d, 0)] = '\0';
  printf(" %s\r\n", f1);
  f1[lf_real(f1, &lf_r8, third_d, 0)] = '\0';
  printf(" %s\r\n", f1);
  f1[lf_real(f1, &lf_r8, product_d, 0)] = '\0';
  printf(" %s\r\n", f1);
  printf("\r\n");
  c[lf_complex16(c, z_re, z_im)] = '\0';
  printf(" %s\r\n", c);
  c[lf_complex16(c, inv_re, inv_im)] = '\0';
  printf(" %s %s %s\r\n", c, r16(f1, inv_re), r16(f2, inv_im));
  c[lf_complex16(c, prod_re, prod_im)] = '\0';
  printf(" %s\r\n", c);
  return 0;
}
