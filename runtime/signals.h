// The fatal-signal handlers of the run-time (runtime/signals.cpp): their
// registration, an alternate signal stack for every thread that issues
// statements while they are registered, and their release when the run-time
// is unloaded.
#pragma once

#include "runtime/libquadlist.h"

extern "C" {
// Registers backtrace_handler for the fatal signals whose disposition is
// still the default, in reporting order, after making ready what its
// backtrace needs.
void register_fatal_signal_handlers() QL_INTERNAL(register_fatal_signal_handlers);

// 1 once the handlers are registered where the platform has alternate
// signal stacks, else 0.
extern int fatal_handlers_epoch QL_INTERNAL(fatal_handlers_epoch);

// Sets the calling thread's alternate stack up and records the epoch.
void thread_signal_stack_slow() QL_INTERNAL(thread_signal_stack_slow);
}

// The epoch the calling thread has seen: its alternate signal stack is set up
// when it differs from fatal_handlers_epoch.  In line, so that a statement's
// test reads it directly.  Named by its namespace rather than an assembler
// name, which the emulated thread-local storage of the Windows build cannot
// take.
namespace quadlisti {
inline thread_local int thread_handlers_epoch = 0;
}

// Gives the calling thread an alternate signal stack once the handlers are
// registered, so that an overflow of its stack is reported too.  Every
// statement asks: a load, and while handlers are registered a thread-local
// load and a compare.
inline void ensure_thread_signal_stack() {
  int epoch = __atomic_load_n(&fatal_handlers_epoch, __ATOMIC_RELAXED);
  if (epoch != 0 && __builtin_expect(quadlisti::thread_handlers_epoch != epoch, 0))
    thread_signal_stack_slow();
}
