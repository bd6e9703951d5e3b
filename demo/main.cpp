// Program entry of the demonstration: register the argument vector and the
// compiled-in run-time options, run the sequence, end with status 0.  The
// run-time's initialiser has already run; close_units runs from the exit hooks.

#include <quadlist/quadlist.h>

extern "C" void MAIN__();

namespace {
// warn_std, allow_std, pedantic, backtrace, sign_zero, bounds_check, fpe_summary
const int32_t compiled_options[7] = {10308, 16383, 0, 1, 1, 0, 31};
}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  set_options(7, compiled_options);
  MAIN__();
  return 0;
}
