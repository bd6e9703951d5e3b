// Counts the calls of the exact slow path of binary-to-decimal conversion:
// the test programs link with -Wl,--wrap=quadlisti_compare_scaled_exactly,
// which sends the run-time's calls here.
#include "convert/decimal_exact.h"
#include "tests/support/binary_to_decimal_check.h"

long b2d_check::slow_path_calls = 0;

extern "C" int real_compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary)
    __asm__("__real_quadlisti_compare_scaled_exactly");
extern "C" int counted_compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary)
    __asm__("__wrap_quadlisti_compare_scaled_exactly");

int counted_compare_scaled_exactly(binary_value m, int p, uint128 twice_boundary) {
  ++b2d_check::slow_path_calls;
  return real_compare_scaled_exactly(m, p, twice_boundary);
}
