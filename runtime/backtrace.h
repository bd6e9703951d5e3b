// Fatal-signal reports and backtraces (runtime/backtrace.cpp).
#pragma once

#include "runtime/libquadlist.h"

extern "C" {
// Prints one backtrace on standard error: the simple form (addresses only,
// safe in a signal handler) when in_signal_handler is true, otherwise the full
// form with names and positions, falling back to the simple form.
void show_backtrace(bool in_signal_handler) QL_INTERNAL(show_backtrace);

void backtrace_handler(int signum) QL_INTERNAL(backtrace_handler);
void show_signal(int signum) QL_INTERNAL(show_signal);
}
