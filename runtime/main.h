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
// Runs the start-up once, if it has not run yet: a statement can come before
// the static initialiser (from a program's own).
void ensure_started() QL_INTERNAL(ensure_started);
void cleanup() QL_INTERNAL(cleanup);
}
