// Program entry of the demonstration: register the argument vector and the
// compiled-in run-time options, run the sequence, end with status 0.  The
// run-time's initialiser has already run; close_units runs from the exit hooks.

#include <quadlist/runtime.h>

extern "C" void MAIN__();

namespace {
// warn_std, allow_std, pedantic, backtrace, sign_zero, bounds_check, fpe_summary
const int32_t compiled_options[QUADLIST_OPTION_COUNT] = QUADLIST_DEFAULT_OPTIONS;
}  // namespace

int main(int argc, char **argv) {
  set_args(argc, argv);
  set_options(QUADLIST_OPTION_COUNT, compiled_options);
  MAIN__();
  return 0;
}
