// The stack-walking calls of libbacktrace, with its signatures, for the
// Windows build, which has no libbacktrace.  They are implemented by
// runtime/platform_win32_backtrace.cpp; this folder is on the include path of
// the Windows build only.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct backtrace_state;

typedef void (*backtrace_error_callback)(void *data, const char *msg, int errnum);
typedef int (*backtrace_full_callback)(void *data, uintptr_t pc, const char *filename,
                                       int lineno, const char *function);
typedef int (*backtrace_simple_callback)(void *data, uintptr_t pc);
typedef void (*backtrace_syminfo_callback)(void *data, uintptr_t pc, const char *symname,
                                           uintptr_t symval, uintptr_t symsize);

struct backtrace_state *backtrace_create_state(const char *filename, int threaded,
                                               backtrace_error_callback error_callback,
                                               void *data);
int backtrace_full(struct backtrace_state *state, int skip, backtrace_full_callback callback,
                   backtrace_error_callback error_callback, void *data);
int backtrace_simple(struct backtrace_state *state, int skip,
                     backtrace_simple_callback callback,
                     backtrace_error_callback error_callback, void *data);
int backtrace_syminfo(struct backtrace_state *state, uintptr_t addr,
                      backtrace_syminfo_callback callback,
                      backtrace_error_callback error_callback, void *data);

#ifdef __cplusplus
}
#endif
