/* List-formatted fields written the way a hand-written C program would: one
   printf-family conversion per value (snprintf for binary32/64,
   quadmath_snprintf for binary128), then the digits placed by hand.  The
   comparison programs of bench/ share it; it follows the default settings
   (no plus sign, a negative zero keeps its minus sign, "," between the parts
   of a complex value).  */
#ifndef QUADLIST_BENCH_LIST_FIELDS_H
#define QUADLIST_BENCH_LIST_FIELDS_H

#include <quadmath.h>
#include <stdio.h>
#include <string.h>

/* Field width, significant digits and exponent digits of one kind, and the
   smallest magnitude shown in F layout (the kind's value nearest to 0.1 for
   binary32, the binary64 one for the wider kinds).  */
struct lf_kind {
  int w, d, e;
  double lower;
};

static const struct lf_kind lf_r4 = {16, 9, 2, 0.1f};
static const struct lf_kind lf_r8 = {25, 17, 3, 0.1};
static const struct lf_kind lf_r10 = {30, 21, 4, 0.1};
static const struct lf_kind lf_r16 = {45, 36, 4, 0.1};

/* Number of digits of the integer part of m (0 below 1), up to limit + 1:
   F layout ends at m = 10^d.  A binary search over the powers of ten, which
   are all binary128 values up to 10^48, so the comparisons are exact.  */
static inline int lf_int_digits(__float128 m, int limit) {
  static __float128 pow10[40];
  if (pow10[0] == 0) {
    pow10[0] = 1;
    for (int i = 1; i < 40; ++i) pow10[i] = pow10[i - 1] * 10;
  }
  int lo = 0, hi = limit + 1; /* the answer k is the least with m < 10^k */
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (m < pow10[mid])
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

/* F layout (true) or E layout for a finite magnitude m; *q receives the
   digits after the point of F layout.  */
static inline int lf_f_layout(const struct lf_kind *k, __float128 m, int *q) {
  if (m == 0) {
    *q = k->d - 1;
    return 1;
  }
  if (m < (__float128)k->lower) return 0;
  int digits = lf_int_digits(m, k->d);
  *q = k->d - digits;
  return digits <= k->d;
}

/* The text of one finite or non-finite value, without padding; its length.
   `binary128` picks quadmath_snprintf over snprintf (which gets the value
   as a double: binary32 and binary64 widen exactly).  `part` is 1 for a
   part of a complex value: one more significant digit in E layout and
   "Inf" instead of "Infinity".  *f_layout tells the caller whether the
   text needs the trailing blanks of F layout.  */
static inline int lf_text(char *out, const struct lf_kind *k, __float128 x, int binary128, int part,
                   int *f_layout) {
  char conv[128];
  int neg = signbitq(x) != 0;
  __float128 m = fabsq(x);
  int n = 0;
  *f_layout = 0;
  if (isnanq(x)) {
    memcpy(out, "NaN", 3);
    return 3;
  }
  if (neg) out[n++] = '-';
  if (isinfq(x)) {
    const char *t = part ? "Inf" : "Infinity";
    size_t len = strlen(t);
    memcpy(out + n, t, len);
    return n + (int)len;
  }
  int q;
  if (lf_f_layout(k, m, &q)) {
    int len = binary128 ? quadmath_snprintf(conv, sizeof conv, "%+-#.*Qf", q, m)
                        : snprintf(conv, sizeof conv, "%+-#.*f", q, (double)m);
    memcpy(out + n, conv + 1, (size_t)len - 1); /* the conversion's own sign dropped */
    *f_layout = 1;
    return n + len - 1;
  }
  int s = k->d + part;
  if (binary128)
    quadmath_snprintf(conv, sizeof conv, "%+-#.*Qe", s - 1, m);
  else
    snprintf(conv, sizeof conv, "%+-#.*e", s - 1, (double)m);
  /* conv: sign, digit, '.', s - 1 digits, 'e', exponent sign, digits */
  memcpy(out + n, conv + 1, (size_t)s + 1);
  n += s + 1;
  const char *ex = conv + s + 2;
  out[n++] = 'E';
  out[n++] = ex[1];
  int xlen = (int)strlen(ex + 2);
  for (int i = xlen; i < k->e; ++i) out[n++] = '0';
  memcpy(out + n, ex + 2, (size_t)xlen);
  return n + xlen;
}

/* A real item: exactly w characters.  */
static inline int lf_real(char *out, const struct lf_kind *k, __float128 x, int binary128) {
  char t[128];
  int f;
  int len = lf_text(t, k, x, binary128, 0, &f);
  int width = f ? k->w - k->e - 2 : k->w;
  memset(out, ' ', (size_t)k->w);
  memcpy(out + width - len, t, (size_t)len);
  return k->w;
}

/* A complex binary128 item: exactly 2w + 3 characters.  */
static inline int lf_complex16(char *out, __float128 re, __float128 im) {
  char a[64], b[64];
  int f;
  int la = lf_text(a, &lf_r16, re, 1, 1, &f);
  int lb = lf_text(b, &lf_r16, im, 1, 1, &f);
  int width = 2 * lf_r16.w + 3;
  int n = width - la - lb - 3;
  memset(out, ' ', (size_t)n);
  out[n++] = '(';
  memcpy(out + n, a, (size_t)la);
  n += la;
  out[n++] = ',';
  memcpy(out + n, b, (size_t)lb);
  n += lb;
  out[n++] = ')';
  return n;
}

#endif
