// Start-up and exit of the run-time (runtime/main.cpp).
#pragma once

#include "runtime/libquadlist.h"

extern "C" {
// The argument vector registered by set_args.
extern int32_t argc_save QL_INTERNAL(argc_save);
extern char **argv_save QL_INTERNAL(argv_save);

// The run-time's start-up and exit work, run by its static initialiser and
// finaliser.
void init() QL_INTERNAL(init);
// True once start-up is complete.
extern bool runtime_started QL_INTERNAL(runtime_started);
// Runs the start-up unless another thread has run it meanwhile.
void start_once() QL_INTERNAL(start_once);
void cleanup() QL_INTERNAL(cleanup);
}

// Runs the start-up once, if it has not run yet: a statement can come before
// the static initialiser (from a program's own).  Every statement asks, so
// the question is asked in line.
inline void ensure_started() {
  if (!__atomic_load_n(&runtime_started, __ATOMIC_ACQUIRE)) start_once();
}
