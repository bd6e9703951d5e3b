// Allocation for the run-time's own data (runtime/memory.cpp).
#pragma once

#include "runtime/libquadlist.h"

extern "C" {
// Allocation that reports exhaustion through os_error with status 1.
void *xmalloc(size_t n) QL_INTERNAL(xmalloc);
void *xcalloc(size_t nmemb, size_t size) QL_INTERNAL(xcalloc);
void *xrealloc(void *ptr, size_t size) QL_INTERNAL(xrealloc);
void *xmallocarray(size_t nmemb, size_t size) QL_INTERNAL(xmallocarray);
// A zero-terminated copy of a name of `len` bytes without its padding blanks.
char *fc_strdup(const char *src, size_t len) QL_INTERNAL(fc_strdup);
}
