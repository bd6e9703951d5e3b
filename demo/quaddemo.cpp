// The demonstration sequence: one third, one and three in binary128, 3 after
// a binary128 division narrowed to binary32, one third and three times one
// third in binary64, and a complex binary128 number with its reciprocal
// (Smith's algorithm) and the product of the two, written as 13 list records
// on unit 6.
//
// Every operation is one correctly rounded IEEE operation: the demonstration
// is built without contraction into fused multiply-adds and without wider
// intermediates (see the top CMakeLists.txt), and the inputs of the run-time
// steps go through at_run_time() so the compiler cannot fold them away.

#include <quadlist/runtime.h>

#include "complex128.h"

extern "C" void MAIN__();

namespace {

const char source_file[] = "demo/quaddemo.cpp";

// The value, read back from memory the compiler must assume was changed.
template <typename T>
T at_run_time(T v) {
  asm volatile("" : "+m"(v));
  return v;
}

// Refills the statement block's head for the statement at `line`.
void head(st_parameter_dt &dt, int line) {
  dt.common.flags = LIST_FORMAT;
  dt.common.unit = 6;
  dt.common.filename = source_file;
  dt.common.line = line;
}

}  // namespace

extern "C" void MAIN__() {
  // The binary128 value nearest to 1/3, fixed when the program is built.
  static constexpr binary128_t third_q = binary128_t(1) / 3;
  static const double three_constant = 3;
  static const complex128 z_constant = {1, 3};

  st_parameter_dt dt = {};

  binary128_t one_q = at_run_time<binary128_t>(1);
  head(dt, 8);
  st_write(&dt);
  transfer_character_write(&dt, "1/3?", 4);
  transfer_real128_write(&dt, &third_q, 16);
  st_write_done(&dt);

  binary128_t three_q = one_q * 3;
  float three_s = float(three_q / one_q);
  head(dt, 11);
  st_write(&dt);
  transfer_character_write(&dt, "1.0?", 4);
  transfer_real128_write(&dt, &one_q, 16);
  st_write_done(&dt);
  head(dt, 12);
  st_write(&dt);
  transfer_character_write(&dt, "3.0?", 4);
  transfer_real128_write(&dt, &three_q, 16);
  st_write_done(&dt);
  head(dt, 13);
  st_write(&dt);
  transfer_character_write(&dt, "3.0?", 4);
  transfer_real_write(&dt, &three_s, 4);
  st_write_done(&dt);
  head(dt, 14);
  st_write(&dt);
  transfer_character_write(&dt, "3.0?", 4);
  transfer_real128_write(&dt, &third_q, 16);
  st_write_done(&dt);
  head(dt, 16);
  st_write(&dt);
  st_write_done(&dt);

  double three_d = at_run_time(three_constant);
  double third_d = 1 / three_d;
  double product_d = three_d * third_d;  // 1 - 2^-54 exactly, a tie: rounds to 1
  head(dt, 20);
  st_write(&dt);
  transfer_real_write(&dt, &three_d, 8);
  st_write_done(&dt);
  head(dt, 21);
  st_write(&dt);
  transfer_real_write(&dt, &third_d, 8);
  st_write_done(&dt);
  head(dt, 22);
  st_write(&dt);
  transfer_real_write(&dt, &product_d, 8);
  st_write_done(&dt);
  head(dt, 24);
  st_write(&dt);
  st_write_done(&dt);

  complex128 z = at_run_time(z_constant);
  complex128 z_inv = smith_reciprocal(z);
  complex128 z_prod = complex_multiply(z, z_inv);
  head(dt, 28);
  st_write(&dt);
  transfer_complex128_write(&dt, &z, 16);
  st_write_done(&dt);
  head(dt, 29);
  st_write(&dt);
  transfer_complex128_write(&dt, &z_inv, 16);
  transfer_real128_write(&dt, &z_inv.re, 16);
  transfer_real128_write(&dt, &z_inv.im, 16);
  st_write_done(&dt);
  head(dt, 30);
  st_write(&dt);
  transfer_complex128_write(&dt, &z_prod, 16);
  st_write_done(&dt);
}
