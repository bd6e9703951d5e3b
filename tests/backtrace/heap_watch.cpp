// Linked into bt_child with the linker's --wrap for the heap calls: every
// call of malloc, calloc, realloc, posix_memalign or free made while a fatal
// signal is being reported leaves a line on standard error, unless the
// calling thread is marked as one whose heap calls go on regardless (a
// thread that keeps allocating while another one reports).  Inside the
// handler the heap may be half-updated or its lock held by the very code the
// signal interrupted, so the report must never get here.  The line breaks
// the report's frame lines, which is how the drivers see it.
#include "runtime/backtrace.h"

#include <unistd.h>

#include <cstddef>
#include <cstring>

// Defined by the program, so that it links without this file too.
extern thread_local volatile bool heap_unwatched;

namespace {

void watch(const char *name) {
  if (!fatal_error_in_progress || heap_unwatched) return;
  char line[64] = "heap call inside the signal handler: ";
  std::strcat(line, name);
  std::strcat(line, "\n");
  if (write(2, line, std::strlen(line)) < 0) _exit(96);
}

}  // namespace

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
int __real_posix_memalign(void **, size_t, size_t);
void __real_free(void *);

void *__wrap_malloc(size_t n) {
  watch("malloc");
  return __real_malloc(n);
}
void *__wrap_calloc(size_t count, size_t n) {
  watch("calloc");
  return __real_calloc(count, n);
}
void *__wrap_realloc(void *p, size_t n) {
  watch("realloc");
  return __real_realloc(p, n);
}
int __wrap_posix_memalign(void **p, size_t align, size_t n) {
  watch("posix_memalign");
  return __real_posix_memalign(p, align, n);
}
void __wrap_free(void *p) {
  watch("free");
  __real_free(p);
}
}
