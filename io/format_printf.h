// One printf conversion of a real value given by its kind, for callers
// that have a value's bytes rather than its type (quadfmt --format).
#pragma once

#include "runtime/libquadlist.h"

#include <cstddef>

// `spec` is one conversion without a length and without '*':
// "%" [-+ #0]... [width] [.precision] and one of e E f F g G a A.  The
// value of the kind (4, 8, 10, 16) at `value` in it, with snprintf's
// contract; -1 for any other spec.
int format_real_conversion(char *buf, size_t size, const char *spec, const void *value, int kind)
    QL_INTERNAL(format_real_conversion);
