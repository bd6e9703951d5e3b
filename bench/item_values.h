/* The binary64 values of the per-item instruction benchmark, shared by
   bench/item_cost.cpp and bench/item_cost_stdio.c: random sign and
   significand, binary exponent uniform in [-70, 70], so both layouts occur.
   For the C program, also the one snprintf conversion each value's list
   layout needs (F with the digits after the point, or E), chosen here, ahead
   of the measured loop.  */
#ifndef QUADLIST_BENCH_ITEM_VALUES_H
#define QUADLIST_BENCH_ITEM_VALUES_H

#include <stdint.h>
#include <string.h>

enum { item_value_count = 1024 };

struct item_values {
  double x[item_value_count];
  int f_layout[item_value_count];  /* F layout (1) or E layout (0) */
  int precision[item_value_count]; /* digits after the point */
};

static inline void fill_item_values(struct item_values *v) {
  uint64_t state = 0x9E3779B97F4A7C15ull; /* xorshift64: the same values every run */
  for (int i = 0; i < item_value_count; ++i) {
    uint64_t r, s;
    state ^= state << 13, state ^= state >> 7, state ^= state << 17, r = state;
    state ^= state << 13, state ^= state >> 7, state ^= state << 17, s = state;
    int e = (int)(r % 141) - 70;
    uint64_t bits = (r >> 63) << 63 | (uint64_t)(1023 + e) << 52 | (s & 0xFFFFFFFFFFFFFull);
    memcpy(&v->x[i], &bits, 8);
    /* 17 significant digits: F layout from 0.1 up to 10^17, with 17 minus
       the integer digits after the point.  */
    double m = v->x[i] < 0 ? -v->x[i] : v->x[i];
    int digits = 0;
    for (double p = 1; m >= p && digits <= 17; p *= 10) ++digits;
    v->f_layout[i] = m >= 0.1 && digits <= 17;
    v->precision[i] = v->f_layout[i] ? 17 - digits : 16;
  }
}

#endif
