// The C11 forms of the value API (generic.c): quadlist_format_flags with the
// kind picked from the argument's type, one function per type.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
// Each reads a value of its type from `value` and formats it through the
// _Generic macro.
int generic_float(char *buf, size_t size, const void *value, unsigned flags);
int generic_double(char *buf, size_t size, const void *value, unsigned flags);
int generic_long_double(char *buf, size_t size, const void *value, unsigned flags);
int generic_float128(char *buf, size_t size, const void *value, unsigned flags);
int generic_complex_float(char *buf, size_t size, const void *value, unsigned flags);
int generic_complex_double(char *buf, size_t size, const void *value, unsigned flags);
int generic_complex_long_double(char *buf, size_t size, const void *value, unsigned flags);
int generic_complex128(char *buf, size_t size, const void *value, unsigned flags);
#ifdef __cplusplus
}
#endif
