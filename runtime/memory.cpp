// Allocation for the run-time's own data (record buffers, units, streams,
// names).  There is no way to continue without the memory, so exhaustion is
// an operating-system failure: os_error with status 1.

#include "runtime/memory.h"

#include "runtime/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {

// A request for zero bytes still gets a block of its own, so that a null
// result always means failure.

void *xmalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (p == nullptr) os_error("Memory allocation failed");
  return p;
}

void *xmallocarray(size_t nmemb, size_t size) {
  if (nmemb == 0 || size == 0) nmemb = size = 1;
  size_t bytes;
  if (__builtin_mul_overflow(nmemb, size, &bytes)) {
    errno = ENOMEM;
    os_error("Integer overflow in xmallocarray");
  }
  void *p = malloc(bytes);
  if (p == nullptr) os_error("Memory allocation failed in xmallocarray");
  return p;
}

void *xcalloc(size_t nmemb, size_t size) {
  if (nmemb == 0 || size == 0) nmemb = size = 1;
  void *p = calloc(nmemb, size);
  if (p == nullptr) os_error("Allocating cleared memory failed");
  return p;
}

void *xrealloc(void *ptr, size_t size) {
  void *p = realloc(ptr, size ? size : 1);
  if (p == nullptr) os_error("Memory allocation failure in xrealloc");
  return p;
}

// A zero-terminated copy of a fixed-length name: at most `len` bytes, ending
// early at a zero byte, without the blanks that pad the name to its length.
char *fc_strdup(const char *src, size_t len) {
  const char *nul = static_cast<const char *>(memchr(src, '\0', len));
  size_t n = nul != nullptr ? static_cast<size_t>(nul - src) : len;
  while (n > 0 && src[n - 1] == ' ') n--;
  char *p = static_cast<char *>(malloc(n + 1));
  if (p == nullptr) os_error("Memory allocation failed in fc_strdup");
  memcpy(p, src, n);
  p[n] = '\0';
  return p;
}

}  // extern "C"
