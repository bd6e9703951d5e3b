/* The _Generic forms, compiled as C: each function loads a value of one
   type and lets quadlist_format_flags pick the kind from that type.  */
#include "generic.h"

#include <quadlist/quadlist.h>

#include <string.h>

#define GENERIC(name, type)                                                 \
  int name(char *buf, size_t size, const void *value, unsigned flags) {     \
    type x;                                                                 \
    memcpy(&x, value, sizeof x);                                            \
    return quadlist_format_flags(buf, size, x, flags);                      \
  }

GENERIC(generic_float, float)
GENERIC(generic_double, double)
GENERIC(generic_long_double, long double)
GENERIC(generic_float128, __float128)
GENERIC(generic_complex_float, float _Complex)
GENERIC(generic_complex_double, double _Complex)
GENERIC(generic_complex_long_double, long double _Complex)
GENERIC(generic_complex128, quadlist_complex128)
