// Internal conventions of the run-time.
//
// Every function of the run-time that can stand on the stack while a backtrace
// is printed carries a symbol under the run-time's prefix: "quadlist_" for the
// public entry points (declared in <quadlist/quadlist.h> and
// <quadlist/runtime.h>), "quadlisti_" for the internal ones.  The full
// backtrace leaves such frames out by that prefix, so internal functions that
// may reach an error report must have external linkage and be declared with
// QL_INTERNAL; file-local helpers are fine only where they never report.
#pragma once

#include <quadlist/runtime.h>

#include <cstddef>
#include <cstdint>

#define QL_INTERNAL(name) __asm__("quadlisti_" #name)
#define QL_PUBLIC(name) __asm__("quadlist_" #name)

#if defined(__GNUC__)
#define QL_NORETURN __attribute__((noreturn))
#define QL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define QL_NORETURN
#define QL_PRINTF(f, a)
#endif
