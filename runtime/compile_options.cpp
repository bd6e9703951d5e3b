// The compiled-in run-time options: defaults at start-up, then the values the
// program's `main` registers with set_options.
#include "runtime/compile_options.h"

#include "runtime/signals.h"

extern "C" {

void init_compile_options() {
  compile_options.warn_std = 68;
  compile_options.allow_std = 511;
  compile_options.pedantic = 0;
  compile_options.backtrace = 0;
  compile_options.sign_zero = 1;
  compile_options.fpe_summary = 0;
}

void set_options(int num, const int32_t opts[]) {
  // By position, not by the record's layout; convert, record_marker and
  // max_subrecord_length are no options of this call.
  int32_t compile_options_t::*const fields[] = {
      &compile_options_t::warn_std,  &compile_options_t::allow_std,
      &compile_options_t::pedantic,  &compile_options_t::backtrace,
      &compile_options_t::sign_zero, &compile_options_t::bounds_check,
      &compile_options_t::fpe_summary,
  };
  for (int i = 0; i < num && i < 7; i++) compile_options.*fields[i] = opts[i];

  if (compile_options.backtrace != 0) register_fatal_signal_handlers();
}

}  // extern "C"
