// The compiled-in run-time options: defaults at start-up, then the values the
// program's `main` registers with set_options.
#include "runtime/compile_options.h"

#include "runtime/backtrace.h"
#include "runtime/platform.h"

namespace {

// The fatal-signal handlers, in reporting order.  Everything their backtrace
// needs is made ready first, so that a signal arriving inside the heap's code
// finds a handler that makes no heap call.  A signal the platform lacks
// is -1; a registration the platform refuses is skipped all the same.
void register_signal_handlers() {
  prepare_backtrace();
  const plat_signals s = plat_signal_numbers();
  const int fatal[] = {s.sigquit, s.sigill, s.sigabrt, s.sigfpe,
                       s.sigsegv, s.sigbus, s.sigsys,  s.sigtrap};
  plat_catch_signals(fatal, sizeof fatal / sizeof fatal[0], backtrace_handler);
}

}  // namespace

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

  if (compile_options.backtrace != 0) register_signal_handlers();
}

}  // extern "C"
